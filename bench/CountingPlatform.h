// Every port of a platform wrapped so that each call is counted before it is
// forwarded: the benchmark's measure of how many platform calls a run makes.
// (Changes the simulated machine records in its journal are the mutating ones.)
#pragma once
#include <cstdint>
#include <memory>

#include "platform/Platform.h"

namespace bench {

using namespace platform;  // the port declarations below are written in its names

// One tally for all the wrappers of a CountingPlatform: each holds a reference to the same object,
// so file, registry and XML calls add up in one figure and cannot be told apart afterwards. None
// of the wrappers sets it back, so to measure a stretch of work, take the difference of two
// readings: 120 before and 170 after means 50 calls.
struct CallCount {
  // A plain integer, not an atomic one: two threads calling through the wrappers at once would
  // race on it, even when they use different ports.
  std::uint64_t calls = 0;
};

// Works by delegation: arguments, results and out parameters pass through unchanged, so a caller
// sees what the inner port answers. A call that fails counts as much as one that succeeds, because
// the increment does not look at the outcome. Calls the inner port makes on itself do not pass
// through here and add nothing. The `override` on each method makes the compiler reject a wrapper
// whose signature no longer matches the interface.
class CountingFileSystem : public platform::FileSystem {
 public:
  // Both arguments are kept as references and neither is owned: the inner port and the counter
  // must outlive this object.
  CountingFileSystem(platform::FileSystem& inner, CallCount& count) : inner_(inner), count_(count) {}
  std::uint32_t GetTempPathW(std::uint32_t bufferChars, std::wstring& out) override {
    ++count_.calls;
    return inner_.GetTempPathW(bufferChars, out);
  }
  std::uint32_t GetSystemDirectoryW(std::uint32_t bufferChars, std::wstring& out) override {
    ++count_.calls;
    return inner_.GetSystemDirectoryW(bufferChars, out);
  }
  // A check followed by an action counts as two: testing a path here and then deleting it through
  // DeleteFileW adds 2, while deleting it straight away adds 1.
  bool PathFileExistsW(const std::wstring& path) override {
    ++count_.calls;
    return inner_.PathFileExistsW(path);
  }
  int SHCreateDirectoryExW(const std::wstring& path) override {
    ++count_.calls;
    return inner_.SHCreateDirectoryExW(path);
  }
  bool CreateDirectoryW(const std::wstring& path) override {
    ++count_.calls;
    return inner_.CreateDirectoryW(path);
  }
  bool RemoveDirectoryW(const std::wstring& path) override {
    ++count_.calls;
    return inner_.RemoveDirectoryW(path);
  }
  std::uint32_t GetFileAttributesW(const std::wstring& path) override {
    ++count_.calls;
    return inner_.GetFileAttributesW(path);
  }
  bool SetFileAttributesW(const std::wstring& path, std::uint32_t attributes) override {
    ++count_.calls;
    return inner_.SetFileAttributesW(path, attributes);
  }
  bool DeleteFileW(const std::wstring& path) override {
    ++count_.calls;
    return inner_.DeleteFileW(path);
  }
  // The handle returned is the inner port's own, not a wrapped one, so it must go back to
  // FindNextFileW and FindClose of a wrapper over the same inner port, or to that port itself.
  Handle FindFirstFileW(const std::wstring& pattern, FindData& data) override {
    ++count_.calls;
    return inner_.FindFirstFileW(pattern, data);
  }
  // The call that finds no further entry counts too. A caller that lists 3 entries in the usual
  // Win32 loop adds 5: one FindFirstFileW, three of these (two that succeed and the last that
  // fails) and one FindClose.
  bool FindNextFileW(Handle find, FindData& data) override {
    ++count_.calls;
    return inner_.FindNextFileW(find, data);
  }
  bool FindClose(Handle find) override {
    ++count_.calls;
    return inner_.FindClose(find);
  }
  // Adds 1 however many paths `fromList` names and however deep the folders are. Deleting a tree
  // this way therefore costs far fewer counted calls than walking it with FindNextFileW and
  // DeleteFileW, though the inner port may do as much work.
  int SHFileOperationW(std::uint32_t func, const std::wstring& fromList, std::uint16_t flags) override {
    ++count_.calls;
    return inner_.SHFileOperationW(func, fromList, flags);
  }
  std::int32_t SHGetFolderPathW(int csidl, std::uint32_t flags, std::wstring& out) override {
    ++count_.calls;
    return inner_.SHGetFolderPathW(csidl, flags, out);
  }
  Handle CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share, std::uint32_t disposition, std::uint32_t attributes) override {
    ++count_.calls;
    return inner_.CreateFileW(path, access, share, disposition, attributes);
  }
  // The amount of data plays no part: one write of 1000 bytes adds 1, while the same bytes written
  // one at a time add 1000.
  bool WriteFile(Handle file, const std::string& bytes) override {
    ++count_.calls;
    return inner_.WriteFile(file, bytes);
  }
  bool ReadFile(Handle file, std::string& bytes) override {
    ++count_.calls;
    return inner_.ReadFile(file, bytes);
  }
  bool CloseHandle(Handle file) override {
    ++count_.calls;
    return inner_.CloseHandle(file);
  }
  bool GetFileLastWriteLocalTime(Handle file, LocalTime& out) override {
    ++count_.calls;
    return inner_.GetFileLastWriteLocalTime(file, out);
  }
  bool MoveFileW(const std::wstring& from, const std::wstring& to) override {
    ++count_.calls;
    return inner_.MoveFileW(from, to);
  }
  // The stream is handed out through `stream` as the inner port set it, and the return value is
  // forwarded untouched, so the caller must judge success by the inner port's convention. Opening,
  // seeking to the end, writing once and closing add 4.
  int StreamOpen(const std::wstring& path, const std::wstring& mode, Handle& stream) override {
    ++count_.calls;
    return inner_.StreamOpen(path, mode, stream);
  }
  int StreamSeekEnd(Handle stream) override {
    ++count_.calls;
    return inner_.StreamSeekEnd(stream);
  }
  std::size_t StreamWrite(Handle stream, const std::string& bytes) override {
    ++count_.calls;
    return inner_.StreamWrite(stream, bytes);
  }
  int StreamClose(Handle stream) override {
    ++count_.calls;
    return inner_.StreamClose(stream);
  }
 private:
  platform::FileSystem& inner_;
  CallCount& count_;
};

// Showing a message is counted like any other port call, so a run with dialogs gives a higher
// figure than the same run without them.
class CountingUi : public platform::Ui {
 public:
  CountingUi(platform::Ui& inner, CallCount& count) : inner_(inner), count_(count) {}
  // The count goes up before the inner port is asked, so the call is already in the tally while a
  // dialog waits for its answer.
  int MessageBoxW(Handle owner, const std::wstring& text, const std::wstring& caption, std::uint32_t type) override {
    ++count_.calls;
    return inner_.MessageBoxW(owner, text, caption, type);
  }
 private:
  platform::Ui& inner_;
  CallCount& count_;
};

class CountingSystem : public platform::System {
 public:
  CountingSystem(platform::System& inner, CallCount& count) : inner_(inner), count_(count) {}
  // Nothing between a failed call and this one touches the platform, since the wrappers only add
  // to an integer, so the error code the inner port holds is still the failed call's. Asking for
  // it is a call of its own: a failed DeleteFileW followed by GetLastError adds 2.
  std::uint32_t GetLastError() override {
    ++count_.calls;
    return inner_.GetLastError();
  }
  void SetLastError(std::uint32_t code) override {
    // Returning the result of a void call is valid C++ in a void method; it keeps the same shape
    // as the other forwarders.
    ++count_.calls;
    return inner_.SetLastError(code);
  }
  bool GetVersionExW(OsVersion& out) override {
    ++count_.calls;
    return inner_.GetVersionExW(out);
  }
  std::uint16_t GetNativeProcessorArchitecture() override {
    ++count_.calls;
    return inner_.GetNativeProcessorArchitecture();
  }
  LocalTime CurrentLocalTime() override {
    ++count_.calls;
    return inner_.CurrentLocalTime();
  }
 private:
  platform::System& inner_;
  CallCount& count_;
};

// Module and resource handles pass through as the inner port gave them. Fetching one resource by
// way of GetModuleHandleW, FindResourceW, SizeofResource and LoadResourceBytes adds 4, whatever
// its size.
class CountingResources : public platform::Resources {
 public:
  CountingResources(platform::Resources& inner, CallCount& count) : inner_(inner), count_(count) {}
  Handle GetModuleHandleW(const std::wstring& moduleName) override {
    ++count_.calls;
    return inner_.GetModuleHandleW(moduleName);
  }
  std::uint32_t GetModuleFileNameW(Handle module, std::wstring& out) override {
    ++count_.calls;
    return inner_.GetModuleFileNameW(module, out);
  }
  Handle FindResourceW(Handle module, const ResourceId& name, const ResourceId& type) override {
    ++count_.calls;
    return inner_.FindResourceW(module, name, type);
  }
  std::uint32_t SizeofResource(Handle module, Handle resource) override {
    ++count_.calls;
    return inner_.SizeofResource(module, resource);
  }
  bool LoadResourceBytes(Handle module, Handle resource, std::string& bytes) override {
    ++count_.calls;
    return inner_.LoadResourceBytes(module, resource, bytes);
  }
 private:
  platform::Resources& inner_;
  CallCount& count_;
};

// Opened keys are the inner registry's handles, unwrapped, so a key opened here can be used by
// later calls without any translation. Opening a key, reading one value and closing it adds 3.
class CountingRegistry : public platform::Registry {
 public:
  CountingRegistry(platform::Registry& inner, CallCount& count) : inner_(inner), count_(count) {}
  std::int32_t RegOpenKeyExW(Handle root, const std::wstring& subKey, std::uint32_t options, std::uint32_t sam, Handle& out) override {
    ++count_.calls;
    return inner_.RegOpenKeyExW(root, subKey, options, sam, out);
  }
  std::int32_t RegCreateKeyExW(Handle root, const std::wstring& subKey, std::uint32_t sam, Handle& out) override {
    ++count_.calls;
    return inner_.RegCreateKeyExW(root, subKey, sam, out);
  }
  std::int32_t RegQueryInfoKeyW(Handle key, std::uint32_t& subKeys, std::uint32_t& values) override {
    ++count_.calls;
    return inner_.RegQueryInfoKeyW(key, subKeys, values);
  }
  // One call for each index asked, including the one past the end that a caller may use to notice
  // the last subkey. For 3 subkeys, that loop adds 4; asking RegQueryInfoKeyW first and then
  // reading indexes 0 to 2 adds 4 as well.
  std::int32_t RegEnumKeyExW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) override {
    ++count_.calls;
    return inner_.RegEnumKeyExW(key, index, maxChars, name);
  }
  std::int32_t RegEnumValueW(Handle key, std::uint32_t index, std::uint32_t maxChars, std::wstring& name) override {
    ++count_.calls;
    return inner_.RegEnumValueW(key, index, maxChars, name);
  }
  std::int32_t RegQueryValueExW(Handle key, const std::wstring& name, std::uint32_t& type, std::string& data) override {
    ++count_.calls;
    return inner_.RegQueryValueExW(key, name, type, data);
  }
  std::int32_t RegSetValueExW(Handle key, const std::wstring& name, std::uint32_t type, const std::string& data) override {
    ++count_.calls;
    return inner_.RegSetValueExW(key, name, type, data);
  }
  std::int32_t RegDeleteValueW(Handle key, const std::wstring& name) override {
    ++count_.calls;
    return inner_.RegDeleteValueW(key, name);
  }
  // One call for a whole subtree: the subkeys removed with it are not counted one by one.
  std::int32_t SHDeleteKeyW(Handle root, const std::wstring& subKey) override {
    ++count_.calls;
    return inner_.SHDeleteKeyW(root, subKey);
  }
  std::int32_t RegCloseKey(Handle key) override {
    ++count_.calls;
    return inner_.RegCloseKey(key);
  }
 private:
  platform::Registry& inner_;
  CallCount& count_;
};

// The service manager and the services share one handle type and one CloseServiceHandle, so each
// handle opened costs a second call to close. Stopping a service by opening the manager and the
// service, sending one control and closing both adds 5.
class CountingServices : public platform::Services {
 public:
  CountingServices(platform::Services& inner, CallCount& count) : inner_(inner), count_(count) {}
  Handle OpenSCManagerW(std::uint32_t access) override {
    ++count_.calls;
    return inner_.OpenSCManagerW(access);
  }
  Handle OpenServiceW(Handle manager, const std::wstring& name, std::uint32_t access) override {
    ++count_.calls;
    return inner_.OpenServiceW(manager, name, access);
  }
  Handle CreateServiceW(Handle manager, const std::wstring& name, const std::wstring& display, std::uint32_t access, std::uint32_t type, std::uint32_t start, const std::wstring& binaryPath) override {
    ++count_.calls;
    return inner_.CreateServiceW(manager, name, display, access, type, start, binaryPath);
  }
  bool DeleteService(Handle service) override {
    ++count_.calls;
    return inner_.DeleteService(service);
  }
  bool ControlService(Handle service, std::uint32_t control, ServiceStatus& status) override {
    ++count_.calls;
    return inner_.ControlService(service, control, status);
  }
  bool StartServiceW(Handle service) override {
    ++count_.calls;
    return inner_.StartServiceW(service);
  }
  // A caller that polls until a service reaches a state adds 1 for each poll, so this part of the
  // figure depends on how fast the state changes and not on the number of services alone.
  bool QueryServiceStatus(Handle service, ServiceStatus& status) override {
    ++count_.calls;
    return inner_.QueryServiceStatus(service, status);
  }
  bool CloseServiceHandle(Handle handle) override {
    ++count_.calls;
    return inner_.CloseServiceHandle(handle);
  }
 private:
  platform::Services& inner_;
  CallCount& count_;
};

// Looking up processes by name can dominate the tally. If a caller opens each of 50 processes,
// asks for its first module and base name and closes it, that is 4 calls for each, 201 with the
// EnumProcesses before them.
class CountingProcesses : public platform::Processes {
 public:
  CountingProcesses(platform::Processes& inner, CallCount& count) : inner_(inner), count_(count) {}
  // `bytes` and `bytesReturned` are forwarded as they stand; a caller that asks again with a
  // larger size is counted again.
  bool EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes, std::uint32_t& bytesReturned) override {
    ++count_.calls;
    return inner_.EnumProcesses(ids, bytes, bytesReturned);
  }
  Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) override {
    ++count_.calls;
    return inner_.OpenProcess(access, inherit, pid);
  }
  bool EnumProcessModulesFirst(Handle process, Handle& first) override {
    ++count_.calls;
    return inner_.EnumProcessModulesFirst(process, first);
  }
  std::uint32_t GetModuleBaseNameW(Handle process, Handle module, std::uint32_t maxChars, std::wstring& name) override {
    ++count_.calls;
    return inner_.GetModuleBaseNameW(process, module, maxChars, name);
  }
  bool GetExitCodeProcess(Handle process, std::uint32_t& code) override {
    ++count_.calls;
    return inner_.GetExitCodeProcess(process, code);
  }
  bool TerminateProcess(Handle process, std::uint32_t exitCode) override {
    ++count_.calls;
    return inner_.TerminateProcess(process, exitCode);
  }
  bool CreateProcessW(const std::wstring& commandLine, Handle& process, std::uint32_t& pid) override {
    ++count_.calls;
    return inner_.CreateProcessW(commandLine, process, pid);
  }
  // Time spent waiting does not show in the count: one wait of a minute adds 1, while sixty waits
  // of a second add 60.
  std::uint32_t WaitForSingleObject(Handle process, std::uint32_t milliseconds) override {
    ++count_.calls;
    return inner_.WaitForSingleObject(process, milliseconds);
  }
  std::uint32_t GetCurrentProcessId() override {
    ++count_.calls;
    return inner_.GetCurrentProcessId();
  }
  // Separate from CountingFileSystem::CloseHandle: a process handle must be closed through this
  // port, because each wrapper forwards to its own inner object.
  bool CloseHandle(Handle process) override {
    ++count_.calls;
    return inner_.CloseHandle(process);
  }
 private:
  platform::Processes& inner_;
  CallCount& count_;
};

// The tally gets 1 for each uninstall asked for, whatever the inner port does to carry it out;
// `needReboot` is passed on by reference, so what the inner port writes reaches the caller
// directly.
class CountingDriverPackages : public platform::DriverPackages {
 public:
  CountingDriverPackages(platform::DriverPackages& inner, CallCount& count) : inner_(inner), count_(count) {}
  std::uint32_t DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags, bool& needReboot) override {
    ++count_.calls;
    return inner_.DriverPackageUninstallW(infPath, flags, needReboot);
  }
 private:
  platform::DriverPackages& inner_;
  CallCount& count_;
};

// The DOM: the document calls are counted (node accessors are reads of a loaded tree).
class CountingDocument : public platform::XmlDocument {
 public:
  // Unlike the port wrappers, this one owns what it wraps: the inner document is destroyed with
  // it. The counter is still only referenced, so a document must not be used after the
  // CountingPlatform that holds the counter is gone.
  CountingDocument(std::unique_ptr<platform::XmlDocument> inner, CallCount& count)
      : inner_(std::move(inner)), count_(count) {}
  // The comma operator finishes the increment before its right side runs, and its value is that
  // right side, so the inner document's result is what is returned. The methods below use the same
  // form.
  platform::HRESULT32 put_async(bool async) override { return ++count_.calls, inner_->put_async(async); }
  platform::HRESULT32 load(const std::wstring& path, bool& success) override {
    return ++count_.calls, inner_->load(path, success);
  }
  platform::HRESULT32 get_parseErrorReason(std::wstring& out) override {
    return ++count_.calls, inner_->get_parseErrorReason(out);
  }
  // The list comes from the inner document without a wrapper, which is why walking a result of 200
  // nodes adds nothing beyond the 1 for the query.
  platform::HRESULT32 selectNodes(const std::wstring& query, std::unique_ptr<platform::XmlNodeList>& out) override {
    return ++count_.calls, inner_->selectNodes(query, out);
  }
  platform::HRESULT32 selectSingleNode(const std::wstring& query, std::unique_ptr<platform::XmlNode>& out) override {
    return ++count_.calls, inner_->selectSingleNode(query, out);
  }
  platform::HRESULT32 transformNode(platform::XmlDocument& stylesheet, std::wstring& out) override {
    // The inner document gets the stylesheet's own inner document, not the wrapper around it. The
    // cast is unchecked, so `stylesheet` must be a CountingDocument; that holds for documents
    // obtained from CountingXmlDom, and passing another kind is undefined behaviour.
    return ++count_.calls, inner_->transformNode(*static_cast<CountingDocument&>(stylesheet).inner_, out);
  }

 private:
  std::unique_ptr<platform::XmlDocument> inner_;
  CallCount& count_;
};

class CountingXmlDom : public platform::XmlDom {
 public:
  CountingXmlDom(platform::XmlDom& inner, CallCount& count) : inner_(inner), count_(count) {}
  platform::HRESULT32 CoInitialize() override { return ++count_.calls, inner_.CoInitialize(); }
  // Replaces whatever `out` held. The new document is created into a local pointer first, so that
  // it can be wrapped before the caller sees it.
  platform::HRESULT32 CreateDomDocument60(std::unique_ptr<platform::XmlDocument>& out) override {
    ++count_.calls;
    std::unique_ptr<platform::XmlDocument> inner;
    const platform::HRESULT32 rc = inner_.CreateDomDocument60(inner);
    // When the inner port gives no document, `out` becomes null instead of a wrapper around
    // nothing, so a caller's null test still works. The result code is passed on in both cases.
    out.reset(inner ? new CountingDocument(std::move(inner), count_) : nullptr);
    return rc;
  }

 private:
  platform::XmlDom& inner_;
  CallCount& count_;
};

// The counting ports over `inner`.
class CountingPlatform {
 public:
  // Each port pointer in `inner` is dereferenced here, so none may be null. The Platform struct
  // itself is not kept and may be a temporary, but the ports it points to must outlive this
  // object.
  explicit CountingPlatform(const platform::Platform& inner)
      : files_(*inner.files, count), ui_(*inner.ui, count), system_(*inner.system, count),
        resources_(*inner.resources, count), registry_(*inner.registry, count), services_(*inner.services, count),
        processes_(*inner.processes, count), driverPackages_(*inner.driverPackages, count), xml_(*inner.xml, count) {}

  // The struct returned holds pointers to members of this object, so it is valid only while this
  // object lives and stays in place. Calling it again gives the same pointers and does not reset
  // the tally.
  platform::Platform Ports() {
    platform::Platform p;
    p.files = &files_;
    p.ui = &ui_;
    p.system = &system_;
    p.resources = &resources_;
    p.registry = &registry_;
    p.services = &services_;
    p.processes = &processes_;
    p.driverPackages = &driverPackages_;
    p.xml = &xml_;
    return p;
  }

  // Declared ahead of the wrappers, so it is already 0 when they are constructed with a reference
  // to it. It is public for the caller to read, and may be set back to 0 between measurements.
  CallCount count;

 private:
  CountingFileSystem files_;
  CountingUi ui_;
  CountingSystem system_;
  CountingResources resources_;
  CountingRegistry registry_;
  CountingServices services_;
  CountingProcesses processes_;
  CountingDriverPackages driverPackages_;
  CountingXmlDom xml_;
};

}  // namespace bench
