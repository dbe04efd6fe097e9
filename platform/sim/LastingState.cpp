// What outlives the process that changed the machine: each simulated port's
// lasting state copied from another machine, and described one line per item.
// A copy taken while a program runs is what the machine holds when a power cut
// or task manager ends that program at that instant: every change made so far
// stays (each port records a change once it is made), whatever the program had
// open is closed by Windows, and nothing the program meant to do next happens.
#include <algorithm>
#include <cstdio>

#include "Machine.h"

namespace sim {
namespace {

std::wstring Hex(std::uint64_t v) {
  wchar_t buffer[24];
  std::swprintf(buffer, sizeof buffer / sizeof buffer[0], L"%llx", static_cast<unsigned long long>(v));
  return buffer;
}

// FNV-1a: the same bytes give the same digest in every run.
std::uint64_t Digest(const std::string& bytes) {
  std::uint64_t h = 14695981039346656037ull;
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  return h;
}

std::wstring GuidText(const platform::Guid& g) {
  std::wstring out = Hex(g.data1) + L"-" + Hex(g.data2) + L"-" + Hex(g.data3) + L"-";
  for (std::uint8_t b : g.data4) out += Hex(b);
  return out;
}

}  // namespace

void Kernel::CopyStateOf(const Kernel& other) {
  lastError = 0;
  version = other.version;
  architecture = other.architecture;
  process32 = other.process32;
  clock = other.clock;
  faults_ = other.faults_;
  journal = other.journal;
  // Handles of this machine never meet the copied ones.
  nextHandle_ = std::max(nextHandle_, other.nextHandle_);
}

void SimFileSystem::CopyStateOf(const SimFileSystem& other) {
  tempPath = other.tempPath;
  systemDirectory = other.systemDirectory;
  appData = other.appData;
  localAppData = other.localAppData;
  nodes_ = other.nodes_;
  open_.clear();
  searches_.clear();
  for (const auto& [handle, file] : other.open_)
    if (file.held) open_[handle] = file;
}

void SimFileSystem::Describe(std::vector<std::wstring>& lines) const {
  for (const auto& [key, node] : nodes_) {
    std::wstring line = (node.dir ? L"folder " : L"file ") + node.name + L" attributes " + Hex(node.attributes);
    if (!node.dir) line += L" bytes " + std::to_wstring(node.content.size()) + L" digest " + Hex(Digest(node.content));
    if (!node.linkTarget.empty()) line += L" link " + node.linkTarget;
    lines.push_back(line);
  }
}

std::shared_ptr<SimRegistry::Key> SimRegistry::CopyTree(const Key& from, Key* parent) {
  auto key = std::make_shared<Key>();
  key->name = from.name;
  key->parent = parent;
  key->values = from.values;
  key->readOnly = from.readOnly;
  key->deleted = from.deleted;
  key->isVolatile = from.isVolatile;
  for (const auto& [upper, child] : from.subkeys) key->subkeys[upper] = CopyTree(*child, key.get());
  return key;
}

void SimRegistry::CopyStateOf(const SimRegistry& other) {
  machine_ = CopyTree(*other.machine_, nullptr);
  users_ = CopyTree(*other.users_, nullptr);
  open_.clear();
  // Each predefined root stands for the copy of the key it stood for: found by its names from the hive.
  std::map<platform::Handle, Open> roots;
  for (const auto& [handle, open] : other.roots_) {
    std::vector<std::wstring> names;
    const Key* top = open.key.get();
    for (; top->parent != nullptr; top = top->parent) names.insert(names.begin(), top->name);
    auto key = Walk(top == other.users_.get() ? users_ : machine_, names);
    if (!key) key = Make(top == other.users_.get() ? users_ : machine_, names);
    roots[handle] = Open{key, open.access, open.path};
  }
  roots_ = roots;
}

void SimRegistry::DescribeTree(const Key& key, const std::wstring& path, std::vector<std::wstring>& lines) {
  lines.push_back(L"key " + path + (key.readOnly ? L" read-only" : L"") + (key.isVolatile ? L" volatile" : L""));
  for (const Value& v : key.values) {
    std::wstring data;
    for (unsigned char c : v.data) data += Hex(c) + L" ";
    lines.push_back(L"value " + path + L" | " + v.name + L" | " + std::to_wstring(v.type) + L" | " + data);
  }
  for (const auto& [upper, child] : key.subkeys) DescribeTree(*child, path + L"\\" + child->name, lines);
}

void SimRegistry::Describe(std::vector<std::wstring>& lines) const {
  DescribeTree(*machine_, machine_->name, lines);
  DescribeTree(*users_, users_->name, lines);
}

void SimServices::CopyStateOf(const SimServices& other) {
  services_ = other.services_;
  handles_.clear();
  std::vector<std::wstring> keys;
  for (const auto& [key, service] : services_) keys.push_back(key);
  for (const std::wstring& key : keys) RemoveIfDone(key);
}

// What a service holds beyond the plain CreateServiceW's configuration, named only when set.
std::wstring SimServices::Extra(const Service& s) {
  std::wstring out;
  if (s.errorControl != platform::kServiceErrorNormal) out += L" error control " + std::to_wstring(s.errorControl);
  if (!s.group.empty()) out += L" group " + s.group;
  for (const std::wstring& d : s.dependencies) out += L" depends on " + d;
  if (!s.account.empty()) out += L" account " + s.account;
  return out;
}

void SimServices::Describe(std::vector<std::wstring>& lines) const {
  for (const auto& [key, s] : services_)
    lines.push_back(L"service " + s.name + L" display " + s.display + L" type " + Hex(s.type) + L" start " +
                    std::to_wstring(s.start) + L" state " + std::to_wstring(s.state) + L" image " + s.binaryPath +
                    Extra(s) + (s.marked ? L" marked for deletion" : L""));
}

void SimProcesses::CopyStateOf(const SimProcesses& other) {
  table_ = other.table_;
  handles_.clear();
  launches.clear();
  nextPid_ = std::max(nextPid_, other.nextPid_);
  for (Process& p : table_)
    if (p.running && (p.pid == other.self_ || p.child)) {
      p.running = false;
      p.exitCode = 1;  // what TerminateProcess gives a process that task manager ends
    }
  self_ = Start(L"TarvoCleanupUtil.exe");
}

void SimProcesses::Describe(std::vector<std::wstring>& lines) const {
  std::vector<std::wstring> running;
  for (const Process& p : table_)
    if (p.running && p.pid != self_ && p.pid != 0) running.push_back(L"process " + p.name);
  std::sort(running.begin(), running.end());
  lines.insert(lines.end(), running.begin(), running.end());
}

void SimInstaller::Describe(std::vector<std::wstring>& lines) const {
  for (const Product& p : products_) lines.push_back(L"product " + p.code + L" upgrade code " + p.upgrade);
}

void SimDriverPackages::Describe(std::vector<std::wstring>& lines) const {
  for (const std::wstring& inf : inUse_) lines.push_back(L"package in use " + inf);
}

void SimDevices::Describe(std::vector<std::wstring>& lines) const {
  for (const Device& d : devices_)
    lines.push_back(L"device " + GuidText(d.classGuid) + L" description " + d.description.value_or(L"(none)") +
                    L" service " + d.service.value_or(L"(none)") + (d.present ? L" present" : L" not present"));
}

void SimResources::CopyStateOf(const SimResources& other) {
  programPath = other.programPath;
  modules_ = other.modules_;
  moduleNames_ = other.moduleNames_;
  resources_ = other.resources_;
}

void Machine::CopyStateOf(const Machine& other) {
  kernel.CopyStateOf(other.kernel);
  files.CopyStateOf(other.files);
  registry.CopyStateOf(other.registry);
  services.CopyStateOf(other.services);
  processes.CopyStateOf(other.processes);
  installer.CopyStateOf(other.installer);
  driverPackages.CopyStateOf(other.driverPackages);
  devices.CopyStateOf(other.devices);
  resources.CopyStateOf(other.resources);
  mutexes.CopyStateOf(other.mutexes);
  system.environment = other.system.environment;
  xml.msxmlInstalled = other.xml.msxmlInstalled;
  shutdown.tokenHasShutdownPrivilege = other.shutdown.tokenHasShutdownPrivilege;
}

std::vector<std::wstring> Machine::StateLines() const {
  std::vector<std::wstring> lines;
  files.Describe(lines);
  registry.Describe(lines);
  services.Describe(lines);
  processes.Describe(lines);
  installer.Describe(lines);
  devices.Describe(lines);
  driverPackages.Describe(lines);
  return lines;
}

}  // namespace sim
