// Simulated process table: processes with their executable's base name,
// running or ended with an exit code, the rights each one grants, and the
// process handles open on them.
#pragma once
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Kernel.h"
#include "SimFileSystem.h"
#include "SimSecurity.h"
#include "platform/Processes.h"

namespace sim {

// How a simulated process answers the calls made on it.
struct ProcessTraits {
  // Rights OpenProcess grants; asking for any other answers 5. Every right by default.
  std::uint32_t grantable = 0x001FFFFF;
  // TerminateProcess answers 5 even on a handle with the right (a protected process).
  bool refusesTermination = false;
  // EnumProcessModules answers 299, so its name cannot be read (a 64-bit process seen by 32-bit code).
  bool modulesUnreadable = false;
  // Ending it starts it again at once with a new identifier (a watchdog restarts it), every time.
  bool restartsWhenEnded = false;
};

// Rights a protected process grants to an administrator: query-limited only.
constexpr std::uint32_t kProtectedRights = platform::kProcessQueryLimitedInformation | platform::kSynchronize;

// What a program laid on the machine does when it is started: it runs at once to its end and
// gives its exit code; it may change the machine meanwhile (an uninstaller does).
using ProgramBehaviour = std::function<std::uint32_t(const std::wstring& commandLine)>;

// One start through CreateProcessWithAttributesW, as the child saw it.
struct Launch {
  std::wstring commandLine;
  std::wstring program;        // the file that was started
  std::wstring securityText;   // the definition text of its descriptor; empty for default security
  bool inheritHandle = false;  // of the process attributes
  std::uint32_t flags = 0;
};

class SimProcesses : public platform::Processes {
 public:
  explicit SimProcesses(Kernel& kernel);

  // The machine's files (programs are files) and descriptors; set by the machine.
  SimFileSystem* files = nullptr;
  SimSecurity* security = nullptr;
  // Lays a program file at `path` that behaves as told when it is started.
  void InstallProgram(const std::wstring& path, ProgramBehaviour behaviour);
  // The behaviour alone, for a program file at `path` whether or not it is there (a copied machine).
  void Behave(const std::wstring& path, ProgramBehaviour behaviour) { programs_[FoldPath(path)] = std::move(behaviour); }
  // Every start through CreateProcessWithAttributesW, in order.
  std::vector<Launch> launches;

  // Planting and inspection for tests and the front end.
  // Starts a process whose executable has this base name (as on disk); its identifier.
  std::uint32_t Start(const std::wstring& name, const ProcessTraits& traits = {});
  // Running processes whose base name is exactly `name`.
  int Running(const std::wstring& name) const;
  bool IsRunning(std::uint32_t pid) const;
  // The exit code of an ended process, 259 while it runs; nullopt for an unknown identifier.
  std::optional<std::uint32_t> ExitCode(std::uint32_t pid) const;
  // Process handles not yet closed.
  std::size_t OpenHandleCount() const { return handles_.size(); }
  // What outlives the process that made the changes (platform/sim/LastingState.cpp): this
  // port's lasting state made that of `other`, and described one line per item.
  // The table is copied; the running program of `other` and every process it started that still
  // runs end with it (task manager's end of a process tree, a power cut), and this machine's
  // program starts afresh. Behaviours stay this machine's own: a program laid on `other` has
  // its file copied and must be laid again to behave. Described: the running processes other
  // than the program itself.
  void CopyStateOf(const SimProcesses& other);
  void Describe(std::vector<std::wstring>& lines) const;

  bool EnumProcesses(std::vector<std::uint32_t>& ids, std::uint32_t bytes, std::uint32_t& bytesReturned) override;
  platform::Handle OpenProcess(std::uint32_t access, bool inherit, std::uint32_t pid) override;
  bool EnumProcessModulesFirst(platform::Handle process, platform::Handle& first) override;
  std::uint32_t GetModuleBaseNameW(platform::Handle process, platform::Handle module, std::uint32_t maxChars,
                                   std::wstring& name) override;
  bool GetExitCodeProcess(platform::Handle process, std::uint32_t& code) override;
  bool TerminateProcess(platform::Handle process, std::uint32_t exitCode) override;
  bool CreateProcessW(const std::wstring& commandLine, platform::Handle& process, std::uint32_t& pid) override;
  // The program is found as Windows finds it: a quoted path as it stands; an unquoted one tried at
  // every blank from the left; ".exe" added to a name without extension; a bare name in the system
  // and Windows folders. 2 when no file is found, its folder missing included (measured). A file
  // laid without a behaviour runs until it is ended.
  bool CreateProcessWithAttributesW(const std::wstring& commandLine, const platform::SecurityAttributes* processAttributes,
                                    bool inheritHandles, std::uint32_t creationFlags,
                                    platform::ProcessInformation& info) override;
  std::uint32_t WaitForSingleObject(platform::Handle process, std::uint32_t milliseconds) override;
  std::uint32_t GetCurrentProcessId() override { return self_; }
  bool CloseHandle(platform::Handle process) override;

 private:
  struct Process {
    std::uint32_t pid = 0;
    std::wstring name;
    bool running = true;
    std::uint32_t exitCode = platform::kStillActive;
    ProcessTraits traits;
    platform::Handle module = platform::kNullHandle;  // the executable's module handle
    bool child = false;  // started by the running program (CreateProcessW and its kin)
  };
  struct OpenHandle {
    std::uint32_t pid = 0;
    std::uint32_t access = 0;
  };

  // The process a handle is open on, or nullptr; `name` receives its name for fault matching.
  Process* Resolve(platform::Handle process, std::wstring& name);
  Process* Find(std::uint32_t pid);
  const Process* Find(std::uint32_t pid) const;
  void End(Process& p, std::uint32_t exitCode);

  // The file a command line starts; empty when there is none.
  std::wstring FindProgram(const std::wstring& commandLine) const;

  Kernel& kernel_;
  std::map<std::wstring, ProgramBehaviour> programs_;  // folded path -> behaviour
  std::vector<Process> table_;  // in start order, which is the order EnumProcesses gives
  std::map<platform::Handle, OpenHandle> handles_;
  std::uint32_t nextPid_ = 0x100;
  std::uint32_t self_ = 0;
};

}  // namespace sim
