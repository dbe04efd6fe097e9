/*
 * Creates on the machine, through the platform ports, the registry keys, files, services and
 * processes that a description lists. A run first compares the processor architecture, then walks
 * the items once per kind in a fixed order and sends each to one switch. Keys and values share one
 * route to the registry, and written files share one helper that also makes their parent folders.
 * A failed item adds a line to the shared result and the run goes on, so one call reports many
 * failures and leaves in place what succeeded.
 */
#include "Plant.h"

#include <chrono>
#include <cwctype>
#include <thread>

#include "text/Text.h"
#include "platform/Owners.h"
#include "platform/Platform.h"

namespace machine {
namespace {

using platform::Handle;

// Serves one run: both inputs are held by reference and must outlive it, while errors and notes
// gather in result_.
class Planter {
 public:
  Planter(const Description& d, const PlantOptions& o) : d_(d), o_(o) {}

  PlantResult Run() {
    // This comes before any planting, so a mismatch leaves the machine untouched and gives a
    // single error without a line number.
    if ((platform::SystemPort().GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64) != d_.x64) {
      result_.errors.push_back(std::string("the description is for an ") + (d_.x64 ? "x64" : "x86") +
                               " machine; this one is not");
      return result_;
    }
    // In the order of docs/machine-description.md: what runs comes last, over the files.
    const Kind order[] = {Kind::Key,    Kind::Value,          Kind::Folder,  Kind::File,   Kind::Package,
                          Kind::Device, Kind::InstallManager, Kind::Service, Kind::Process};
    // The kind is the outer loop, so kinds follow the order above while items of one kind keep
    // their order in the description. A service written on the first line is still planted after a
    // file on the last. Product is not in the list, so its items are passed over.
    for (Kind kind : order)
      for (const ItemRef& item : d_.items)
        if (item.kind == kind) PlantItem(item);
    return result_;
  }

 private:
  // Only records the failure. Callers leave their own item with "return Fail(...)", and the loop
  // in Run then takes the next one.
  void Fail(const ItemRef& item, const std::string& why) {
    result_.errors.push_back("line " + std::to_string(item.line) + ": " + KindName(item.kind) + " " +
                             text::ToUtf8(item.label) + ": " + why);
  }
  // Notes do not touch errors, so a run with notes alone still counts as ok.
  void Note(const ItemRef& item, const std::string& what) {
    result_.notes.push_back("line " + std::to_string(item.line) + ": " + KindName(item.kind) + " " +
                            text::ToUtf8(item.label) + ": " + what);
  }
  static std::string Code(std::uint32_t code) { return "error " + std::to_string(code); }

  void PlantItem(const ItemRef& item) {
    switch (item.kind) {
      case Kind::Key: {
        const RegistryKey& k = d_.keys[item.index];
        platform::RegKey key;
        std::uint32_t rc = CreateKey(k.path, k.view32, key);
        // The code can only come from the registry call, which means CreateKey has already split
        // this same path successfully. That is why the result of the second SplitKey is not looked
        // at. rc is then replaced by the callback's answer, so a failure there is reported below
        // like any other.
        if (rc == platform::err::kChildMustBeVolatile && o_.createVolatileKey) {
          Handle root = platform::kNullHandle;
          std::wstring sub;
          SplitKey(Resolve(NativeViewPath(k.path, k.view32, d_.x64), o_.places), root, sub);
          rc = static_cast<std::uint32_t>(o_.createVolatileKey(root, sub));
          if (rc == 0) Note(item, "its parent takes only volatile keys: planted volatile (gone when the prefix stops)");
        }
        if (rc != 0) Fail(item, Code(rc));
        break;
      }
      case Kind::Value: {
        const RegistryValue& v = d_.values[item.index];
        platform::RegKey key;
        // A value needs no key item of its own, since its key is created here or opened if it
        // exists. Keys are planted before values, so a key that had to be made volatile is already
        // there to be opened.
        if (auto rc = CreateKey(v.key, v.view32, key)) return Fail(item, Code(rc));
        if (auto rc = platform::RegistryPort().RegSetValueExW(key.Get(), v.name, v.type, v.data))
          Fail(item, Code(static_cast<std::uint32_t>(rc)));
        break;
      }
      case Kind::Folder: {
        const std::wstring path = Resolve(d_.folders[item.index].path, o_.places);
        if (!MakeFolder(path)) Fail(item, Code(platform::SystemPort().GetLastError()));
        break;
      }
      case Kind::File: {
        const File& f = d_.files[item.index];
        const std::wstring path = Resolve(f.path, o_.places);
        // A file without content gets one line naming itself: C:\a\b.txt holds "Planted b.txt" and
        // a line end.
        const std::wstring content = f.content.empty() ? L"Planted " + FileName(path) + L"\r\n" : f.content;
        if (!WriteWhole(path, text::ToUtf8(content))) return Fail(item, Code(platform::SystemPort().GetLastError()));
        // Attributes go on last, because WriteWhole creates the file with normal ones and a
        // read-only bit set earlier would refuse the write.
        if (f.attributes != 0 && !platform::FileSystemPort().SetFileAttributesW(path, f.attributes))
          Fail(item, "attributes: " + Code(platform::SystemPort().GetLastError()));
        break;
      }
      case Kind::Package: {
        const Package& p = d_.packages[item.index];
        const std::string bytes = p.InfText();
        const std::wstring published = InfFolder() + L"\\" + p.published;
        std::string existing;
        // Planting the same package again finds identical bytes and goes on. Different bytes under
        // the same published name stop the item before either copy is written.
        if (ReadWhole(published, existing) && existing != bytes)
          return Fail(item, text::ToUtf8(p.published) + " is taken by another package");
        if (!WriteWhole(p.folder + L"\\" + p.inf, bytes) || !WriteWhole(published, bytes))
          Fail(item, Code(platform::SystemPort().GetLastError()));
        break;
      }
      case Kind::InstallManager: {
        // Relies on an item of this kind being listed only when installManager is set; the
        // optional is not tested.
        const InstallManager& m = *d_.installManager;
        platform::RegKey key;
        if (auto rc = CreateKey(L"HKEY_LOCAL_MACHINE\\" + InstallManagerKey(d_.x64), false, key))
          return Fail(item, Code(rc));
        if (auto rc = platform::RegistryPort().RegSetValueExW(key.Get(), L"InstallDir", platform::kRegSz,
                                                              text::ToUtf16Bytes(m.folder)))
          return Fail(item, Code(static_cast<std::uint32_t>(rc)));
        if (!MakeFolder(m.folder)) return Fail(item, Code(platform::SystemPort().GetLastError()));
        // With no image to write, the item ends with its key, InstallDir and folder; the exit code
        // file is left out too.
        if (o_.uninstallerImage.empty()) break;
        const std::wstring uninstaller = m.folder + InstallManagerUninstaller(d_.x64);
        if (!WriteWhole(uninstaller, o_.uninstallerImage) ||
            !WriteWhole(ExitCodeFile(uninstaller), std::to_string(m.exitCode) + "\r\n"))
          Fail(item, Code(platform::SystemPort().GetLastError()));
        break;
      }
      case Kind::Service:
        PlantService(item, d_.services[item.index]);
        break;
      case Kind::Process: {
        const Process& p = d_.processes[item.index];
        if (!o_.processImage.empty() && !WriteWhole(p.image, o_.processImage))
          return Fail(item, "image: " + Code(platform::SystemPort().GetLastError()));
        Handle process = platform::kNullHandle;
        std::uint32_t pid = 0;
        // The quotes keep a path with spaces in one piece: "C:\My App\a.exe" 3600 passes 3600 as
        // the argument.
        if (!platform::ProcessesPort().CreateProcessW(L"\"" + p.image + L"\" " + o_.processArguments, process, pid))
          return Fail(item, Code(platform::SystemPort().GetLastError()));
        // Takes over the handle so that it is released at the end of this block. Closing a process
        // handle does not end the process.
        platform::ProcessHandle owner(process);
        break;
      }
      case Kind::Device:
        PlantDriverKey(item, d_.devices[item.index]);
        break;
      case Kind::Product:
        break;  // the caller's
    }
  }

  // The device's driver key under its class key; the device itself is the caller's.
  void PlantDriverKey(const ItemRef& item, const Device& dev) {
    if (dev.driverKey.empty()) return;
    platform::RegKey key;
    const std::wstring path =
        L"HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Class\\" + dev.classGuid + L"\\" + dev.driverKey;
    if (auto rc = CreateKey(path, false, key)) return Fail(item, "driver key: " + Code(rc));
    std::wstring matching = dev.hardwareId;
    // The hardware ID is stored in lower case, so ROOT\ABC is written as root\abc.
    for (auto& c : matching) c = static_cast<wchar_t>(std::towlower(c));
    const std::pair<const wchar_t*, std::wstring> values[] = {{L"DriverDesc", dev.description},
                                                              {L"ProviderName", dev.provider},
                                                              {L"MatchingDeviceId", matching},
                                                              {L"InfPath", dev.inf}};
    for (const auto& [name, data] : values) {
      // An empty field leaves its value absent instead of storing an empty string.
      if (data.empty()) continue;
      if (auto rc =
              platform::RegistryPort().RegSetValueExW(key.Get(), name, platform::kRegSz, text::ToUtf16Bytes(data)))
        return Fail(item, "driver key: " + Code(static_cast<std::uint32_t>(rc)));
    }
  }

  void PlantService(const ItemRef& item, const Service& s) {
    auto& scm = platform::ServicesPort();
    std::wstring binary = s.image;
    // A kernel driver's image is neither written nor quoted; its path goes to the service manager
    // as the description gives it.
    if (!s.kernel) {
      if (!o_.serviceImage.empty() && !WriteWhole(s.image, o_.serviceImage))
        return Fail(item, "image: " + Code(platform::SystemPort().GetLastError()));
      // Quoting happens after the write, which needs the bare path. C:\My App\s.exe is registered
      // with quotes around it, since an unquoted path with a space can be read as a shorter
      // program name plus arguments.
      if (binary.find(L' ') != std::wstring::npos && binary.front() != L'"') binary = L"\"" + binary + L"\"";
    }
    platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
    if (!manager) return Fail(item, "service manager: " + Code(platform::SystemPort().GetLastError()));
    platform::ServiceHandle service(scm.CreateServiceW(
        manager.Get(), s.name, s.display, platform::kServiceAllAccess,
        s.kernel ? platform::kServiceKernelDriver : platform::kServiceWin32OwnProcess, s.start, binary));
    // CreateServiceW does not open an existing service, so a name that is already registered is
    // reported here as an error.
    if (!service) return Fail(item, Code(platform::SystemPort().GetLastError()));
    if (!s.running) return;
    if (!scm.StartServiceW(service.Get())) return Fail(item, "start: " + Code(platform::SystemPort().GetLastError()));
    // The manager starts it after the call returns; what follows expects it running.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    platform::ServiceStatus status;
    while (scm.QueryServiceStatus(service.Get(), status) && status.currentState != platform::kServiceRunning) {
      // The state is polled every 50 ms for about 20 seconds. A service that gives up early is
      // therefore reported only when the time runs out, and it stays registered.
      if (std::chrono::steady_clock::now() > end) return Fail(item, "did not reach the running state");
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  std::uint32_t CreateKey(const std::wstring& path, bool view32, platform::RegKey& key) {
    Handle root = platform::kNullHandle;
    std::wstring sub;
    // The 32-bit view is expressed in the path itself: on x64, HKEY_LOCAL_MACHINE\SOFTWARE\X with
    // view32 becomes HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\X. The key can then be opened in the
    // 64-bit view below whatever the planter's own bitness. An unknown root or a path without a
    // subkey gives kInvalidParameter.
    if (!SplitKey(Resolve(NativeViewPath(path, view32, d_.x64), o_.places), root, sub))
      return platform::err::kInvalidParameter;
    return static_cast<std::uint32_t>(
        platform::RegistryPort().RegCreateKeyExW(root, sub, platform::kKeyAllAccess | kKeyWow64_64Key, key.Receive()));
  }

  // Without a backslash, npos + 1 wraps to 0 and the whole path is returned.
  static std::wstring FileName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

  static bool MakeFolder(const std::wstring& path) {
    const int rc = platform::FileSystemPort().SHCreateDirectoryExW(path);
    // A folder that already exists counts as made, which lets items share parents and a
    // description be planted again.
    if (rc == 0 || rc == static_cast<int>(platform::err::kAlreadyExists) ||
        rc == static_cast<int>(platform::err::kFileExists))
      return true;
    // The shell call returns its code instead of setting the last error. Callers report
    // GetLastError, so the code is copied there.
    platform::SystemPort().SetLastError(static_cast<std::uint32_t>(rc));
    return false;
  }

  static bool WriteWhole(const std::wstring& path, const std::string& bytes) {
    auto& files = platform::FileSystemPort();
    const std::size_t cut = path.find_last_of(L'\\');
    if (cut != std::wstring::npos && !MakeFolder(path.substr(0, cut))) return false;
    // A read-only copy from an earlier planting would refuse the write.
    if (files.GetFileAttributesW(path) != platform::kInvalidFileAttributes)
      // A file that keeps its attributes refuses the write below, which is checked.
      (void)files.SetFileAttributesW(path, platform::kFileAttributeNormal);
    // Share mode 0 keeps others from opening the file during the write, and kCreateAlways drops
    // the old content, so a shorter text leaves no tail behind.
    platform::FileHandle file(
        files.CreateFileW(path, platform::kGenericWrite, 0, platform::kCreateAlways, platform::kFileAttributeNormal));
    return file && files.WriteFile(file.Get(), bytes);
  }

  // False covers a missing file as well as a failed read; the package check takes both as a free
  // name.
  static bool ReadWhole(const std::wstring& path, std::string& bytes) {
    auto& files = platform::FileSystemPort();
    platform::FileHandle file(
        files.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0));
    return file && files.ReadFile(file.Get(), bytes);
  }

  const Description& d_;
  const PlantOptions& o_;
  PlantResult result_;
};

}  // namespace

bool SplitKey(const std::wstring& key, Handle& root, std::wstring& subKey) {
  const struct {
    const wchar_t* name;
    Handle root;
  } roots[] = {{L"HKEY_LOCAL_MACHINE", platform::kHkeyLocalMachine},
               {L"HKEY_CURRENT_USER", platform::kHkeyCurrentUser},
               {L"HKEY_USERS", platform::kHkeyUsers},
               {L"HKEY_CLASSES_ROOT", platform::kHkeyClassesRoot},
               {L"HKEY_CURRENT_CONFIG", platform::kHkeyCurrentConfig}};
  const std::size_t cut = key.find(L'\\');
  if (cut == std::wstring::npos) return false;
  for (const auto& r : roots)
    if (key.compare(0, cut, r.name) == 0) {
      root = r.root;
      subKey = key.substr(cut + 1);
      // A root followed by a bare backslash is refused, although root and subKey have been
      // assigned by then.
      return !subKey.empty();
    }
  return false;
}

std::wstring InfFolder() {
  std::wstring system;
  // A failure leaves the buffer empty, and the name below is taken as it is.
  (void)platform::FileSystemPort().GetSystemDirectoryW(260, system);
  // Swaps the last folder of the system path: C:\Windows\System32 gives C:\Windows\INF.
  return system.substr(0, system.find_last_of(L'\\')) + L"\\INF";
}

// The suffix follows the full name, so u.exe is paired with u.exe.exitcode.
std::wstring ExitCodeFile(const std::wstring& uninstaller) { return uninstaller + L".exitcode"; }

PlantResult Plant(const Description& description, const PlantOptions& options) {
  return Planter(description, options).Run();
}

}  // namespace machine
