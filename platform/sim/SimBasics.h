// Simulated message boxes, system information and module resources.
#pragma once
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "Kernel.h"
#include "platform/Resources.h"
#include "platform/System.h"
#include "platform/Ui.h"

namespace sim {

class SimUi : public platform::Ui {
 public:
  // With a kernel, "MessageBoxW" (on the box's text) takes scripted faults: a fault answers 0
  // with its code as the last error, as a box that cannot be created does; a raise throws.
  explicit SimUi(Kernel* kernel = nullptr) : kernel_(kernel) {}
  struct Box {
    std::wstring text;
    std::wstring caption;
    std::uint32_t type;
  };
  std::vector<Box> shown;
  // Buttons the "user" presses, in order; IDOK (or IDYES for yes/no boxes) once they run out.
  std::deque<int> answers;

  int MessageBoxW(platform::Handle owner, const std::wstring& text, const std::wstring& caption,
                  std::uint32_t type) override;

 private:
  Kernel* kernel_;
};

class SimSystem : public platform::System {
 public:
  explicit SimSystem(Kernel& kernel) : kernel_(kernel) {}
  std::uint32_t GetLastError() override { return kernel_.lastError; }
  void SetLastError(std::uint32_t code) override { kernel_.lastError = code; }
  bool GetVersionExW(platform::OsVersion& out) override;
  std::uint16_t GetNativeProcessorArchitecture() override { return kernel_.architecture; }
  bool IsWow64Process() override { return kernel_.Wow64Process(); }
  platform::LocalTime CurrentLocalTime() override { return kernel_.clock; }
  std::int32_t LocalTimeOffsetMinutes() override { return utcOffsetMinutes; }
  // The time zone's offset from UTC in minutes (Central European Time until a test moves it).
  std::int32_t utcOffsetMinutes = 60;
  // Scripted fault: "ExpandEnvironmentStringsW" on the source text.
  std::uint32_t ExpandEnvironmentStringsW(const std::wstring& source, std::uint32_t bufferChars,
                                          std::wstring& out) override;

  // The process's environment: name as written, value.
  std::map<std::wstring, std::wstring> environment;
  // Both through the case table of CaseTable.h, which the simulated registry and file system
  // fold with too. Scripted faults: "CompareStringOrdinal" on `a`, "LCMapStringEx" on `in`.
  int CompareStringOrdinal(const std::wstring& a, const std::wstring& b, bool ignoreCase) override;
  int LCMapStringExUppercase(const std::wstring& in, std::wstring& out) override;
  // What the process printed on its standard output, kept for the test to read.
  std::string standardOutput;
  void PrintToStandardOutput(const std::string& text) override { standardOutput += text; }
  std::string standardError;
  void PrintToStandardError(const std::string& text) override { standardError += text; }
  // Whether standard output is a console (a test sets it); the mode answered is 3
  // (ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT).
  bool outputIsConsole = false;
  bool GetStandardOutputConsoleMode(std::uint32_t& mode) override;
  // The handlers added, last added first called, as Windows calls them. Scripted fault:
  // "SetConsoleCtrlHandler".
  std::vector<platform::ConsoleCtrlHandler> consoleHandlers;
  bool SetConsoleCtrlHandler(platform::ConsoleCtrlHandler handler, bool add) override;
  // The user presses Ctrl+C (or Ctrl+Break): the handlers are called, newest first, until one
  // answers that it handled the event. False when none did (Windows then ends the process).
  bool RaiseConsoleEvent(std::uint32_t ctrlType);

 private:
  Kernel& kernel_;
};

class SimResources : public platform::Resources {
 public:
  explicit SimResources(Kernel& kernel) : kernel_(kernel) {}
  // The program's own file; planted modules live in its folder, as the engine's DLL does.
  std::wstring programPath = L"C:\\Program Files\\Tarvo\\CleanupUtility\\TarvoCleanupUtil.exe";
  // Adds a resource to a module (the module is "loaded" once it has one); "" is the program.
  void Plant(const std::wstring& module, const platform::ResourceId& name, const platform::ResourceId& type,
             std::string bytes);
  // The modules and their resources made those of `other` (platform/sim/LastingState.cpp).
  void CopyStateOf(const SimResources& other);

  platform::Handle GetModuleHandleW(const std::wstring& moduleName) override;
  std::uint32_t GetModuleFileNameW(platform::Handle module, std::wstring& out) override;
  // Scripted faults: "FindResourceW" and "LoadResource" on the resource's name ("#133" for an id).
  platform::Handle FindResourceW(platform::Handle module, const platform::ResourceId& name,
                                 const platform::ResourceId& type) override;
  std::uint32_t SizeofResource(platform::Handle module, platform::Handle resource) override;
  bool LoadResourceBytes(platform::Handle module, platform::Handle resource, std::string& bytes) override;

 private:
  Kernel& kernel_;
  std::map<std::wstring, platform::Handle> modules_;  // folded name -> handle
  std::map<platform::Handle, std::wstring> moduleNames_;  // handle -> name as planted
  struct Entry {
    platform::Handle module;
    std::wstring name;
    std::wstring type;
    std::string bytes;
  };
  std::map<platform::Handle, Entry> resources_;
};

}  // namespace sim
