// A machine description: what a Windows machine holds before a run, read
// from the plain text format of docs/machine-description.md. The same
// description is planted into a Wine prefix and loaded into a simulated machine.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace machine {

enum class Kind { Key, Value, File, Folder, Service, Process, Product, Device, Package, InstallManager };

// The kind's word in a description line ("key", "installmanager").
const char* KindName(Kind kind);

struct RegistryKey {
  std::wstring path;  // root name and key path, single separators
  bool view32 = false;
};

struct RegistryValue {
  std::wstring key;
  std::wstring name;  // empty for the default value
  std::uint32_t type = 1;
  std::string data;   // the bytes as the registry stores them
  std::wstring text;  // the data as written
  bool view32 = false;
};

struct File {
  std::wstring path;
  std::uint32_t attributes = 0;  // read-only, hidden, system bits; 0 for none
  bool held = false;
  std::wstring content;
};

struct Folder {
  std::wstring path;
};

struct Service {
  std::wstring name;
  std::wstring display;
  std::wstring image;
  bool kernel = false;
  std::uint32_t start = 3;  // demand
  bool running = false;
};

struct Process {
  std::wstring image;
  // The executable's file name, as a process list shows it.
  std::wstring Name() const;
};

struct Product {
  std::wstring upgradeCode;
  std::wstring productCode;
  std::wstring name;
  std::wstring version = L"1.0.0";
  bool x64 = false;
};

struct Device {
  std::wstring classGuid;
  std::wstring description;
  std::wstring service;
  std::wstring driverKey;  // the numbered subkey under the class key; empty for none
  std::wstring provider;
  std::wstring hardwareId;
  std::wstring inf;  // InfPath: the published INF's name
};

struct Package {
  std::wstring folder;     // full path of the store folder
  std::wstring inf;        // the INF's name inside it
  std::wstring published;  // oemN.inf
  std::wstring classGuid;
  std::wstring provider = L"Tarvo";
  // The INF's bytes: small, valid, and unique to this package.
  std::string InfText() const;
};

struct InstallManager {
  std::wstring folder;  // ends in a backslash
  std::uint32_t exitCode = 0;
};

// One item in file order: its kind, its place in the kind's list, its line and its
// text as written (kind and first field), which names it in inventories.
struct ItemRef {
  Kind kind;
  std::size_t index;
  int line;
  std::wstring label;
};

struct Description {
  std::uint32_t major = 6, minor = 1, build = 7601;
  bool x64 = true;
  std::vector<RegistryKey> keys;
  std::vector<RegistryValue> values;
  std::vector<File> files;
  std::vector<Folder> folders;
  std::vector<Service> services;
  std::vector<Process> processes;
  std::vector<Product> products;
  std::vector<Device> devices;
  std::vector<Package> packages;
  std::optional<InstallManager> installManager;
  std::vector<ItemRef> items;
};

struct ParseResult {
  Description description;
  std::vector<std::string> errors;  // "line N: why"; empty when the text is a valid description
  bool ok() const { return errors.empty(); }
};

// Reads a description from its UTF-8 text.
ParseResult Parse(const std::string& text);

// What stands for the machine's own places in a description (docs/machine-description.md).
struct Places {
  std::wstring appData;       // %APPDATA%
  std::wstring localAppData;  // %LOCALAPPDATA%
  std::wstring userSid;       // %USERSID%
};

// The text with a leading %APPDATA% or %LOCALAPPDATA% and any %USERSID% replaced.
std::wstring Resolve(const std::wstring& text, const Places& places);

// The install manager's key under HKEY_LOCAL_MACHINE and its uninstaller below the folder,
// as the program looks for them on a machine of that architecture.
std::wstring InstallManagerKey(bool x64);
std::wstring InstallManagerUninstaller(bool x64);

// A registry path in the view a 64-bit process sees: view32 keys of a 64-bit machine under
// HKEY_LOCAL_MACHINE\SOFTWARE move to its Wow6432Node.
std::wstring NativeViewPath(const std::wstring& path, bool view32, bool x64);

}  // namespace machine
