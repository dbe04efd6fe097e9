// Simulated registry: the machine and user hives with keys, values, open
// handles and keys whose ACL only lets them be read.
//
// Modelled on Windows:
// - Names compare case-insensitively. Runs of backslashes and a trailing one inside a
//   path count as one separator; a path that begins with a backslash is refused (161),
//   except that RegOpenKeyExW and SHDeleteKeyW skip one leading backslash of a path below
//   the predefined HKEY_CLASSES_ROOT ("\CLSID" is CLSID; "\\CLSID" is refused). Not below a
//   handle of one of its keys, and not for RegCreateKeyExW (both measured under Wine).
//   A forward slash is an ordinary character of a key name.
// - Subkeys enumerate in the order of a hive's subkey index: ordinal order of the
//   upper-cased names (Wine sorts by the lower-cased names instead; the two differ only
//   for "[\]^_`" against letters). Values enumerate in creation order, as a hive stores them.
// - HKEY_CURRENT_USER is the key HKEY_USERS\<kUserSid>; HKEY_CLASSES_ROOT is
//   HKEY_LOCAL_MACHINE\SOFTWARE\Classes and HKEY_CURRENT_CONFIG is
//   HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Hardware Profiles\Current (the same keys).
// - Two views of HKEY_LOCAL_MACHINE\SOFTWARE on 64-bit Windows (the kernel's architecture):
//   a 32-bit process (the kernel's `process32`, the i686 build) that names a path from the machine
//   root through SOFTWARE reaches SOFTWARE\Wow6432Node instead, unless it asks for
//   KEY_WOW64_64KEY; a 64-bit process reaches it by asking for KEY_WOW64_32KEY. SHDeleteKeyW
//   asks for nothing and meets the process's view. SOFTWARE\Classes and SOFTWARE\Wow6432Node
//   themselves are not redirected (Windows 7 shares the classes key; its redirected classes
//   subkeys, and the view of HKEY_CLASSES_ROOT, are not modelled). Planting and inspection
//   name the keys as stored.
// - No call changes the last error. A scripted fault answers its code and changes nothing;
//   its object is the path as the caller named it: the root's name (or the path of the
//   handle's key), a backslash and the subkey, e.g. "HKEY_LOCAL_MACHINE\SOFTWARE\Tarvo";
//   for the value calls the key's path, a backslash and the value name.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Kernel.h"
#include "platform/Registry.h"

namespace sim {

class SimRegistry : public platform::Registry {
 public:
  // The signed-in user: HKEY_USERS holds ".Default", this user's key and its "_Classes" key.
  static constexpr const wchar_t* kUserSid = L"S-1-5-21-1111-2222-3333-1000";

  explicit SimRegistry(Kernel& kernel);

  // Planting and inspection for tests and the front end (no journal, no faults).
  // `root` is a predefined root; `path` may use doubled separators.
  void PlantKey(platform::Handle root, const std::wstring& path);
  void PlantValue(platform::Handle root, const std::wstring& path, const std::wstring& name,
                  std::uint32_t type = platform::kRegSz, const std::string& data = {});
  bool KeyExists(platform::Handle root, const std::wstring& path) const;
  bool ValueExists(platform::Handle root, const std::wstring& path, const std::wstring& name) const;
  // What a part of Windows itself deletes (the service manager a removed service's key, Windows
  // Installer a product's registration): the key as stored with its subtree, recorded in the
  // journal as `by` deleting it; false when it is not there.
  bool DeleteKeyAs(platform::Handle root, const std::wstring& path, const std::wstring& by);
  // Gives the key an ACL that only lets it be read: opens asking for more than KEY_READ,
  // creating under it and deleting it answer ERROR_ACCESS_DENIED (5).
  void Protect(platform::Handle root, const std::wstring& path);
  // Subkey names of an existing key in enumeration order; empty when missing.
  std::vector<std::wstring> SubKeyNames(platform::Handle root, const std::wstring& path) const;
  // Handles opened and not yet closed (predefined roots are not counted).
  std::size_t OpenHandleCount() const { return open_.size(); }
  // What outlives the process that made the changes (platform/sim/LastingState.cpp): this
  // port's lasting state made that of `other`, and described one line per item.
  // The hives are copied whole; the handles of the process that ended are gone with it.
  void CopyStateOf(const SimRegistry& other);
  void Describe(std::vector<std::wstring>& lines) const;

  std::int32_t RegOpenKeyExW(platform::Handle root, const std::wstring& subKey, std::uint32_t options,
                             std::uint32_t sam, platform::Handle& out) override;
  std::int32_t RegCreateKeyExW(platform::Handle root, const std::wstring& subKey, std::uint32_t sam,
                               platform::Handle& out) override {
    return Create(root, subKey, sam, out, false);
  }
  // The keys it makes are volatile: below one, RegCreateKeyExW's non-volatile keys are refused
  // (1021), as Windows refuses them. (What a restart would take is not modelled: they stay.)
  std::int32_t RegCreateVolatileKeyW(platform::Handle root, const std::wstring& subKey, std::uint32_t sam,
                                     platform::Handle& out) override;
  std::int32_t RegQueryInfoKeyW(platform::Handle key, std::uint32_t& subKeys, std::uint32_t& values) override;
  std::int32_t RegEnumKeyExW(platform::Handle key, std::uint32_t index, std::uint32_t maxChars,
                             std::wstring& name) override;
  std::int32_t RegEnumValueW(platform::Handle key, std::uint32_t index, std::uint32_t maxChars,
                             std::wstring& name) override;
  std::int32_t RegQueryValueExW(platform::Handle key, const std::wstring& name, std::uint32_t& type,
                                std::string& data) override;
  std::int32_t RegSetValueExW(platform::Handle key, const std::wstring& name, std::uint32_t type,
                              const std::string& data) override;
  std::int32_t RegDeleteValueW(platform::Handle key, const std::wstring& name) override;
  std::int32_t SHDeleteKeyW(platform::Handle root, const std::wstring& subKey) override;
  std::int32_t RegCloseKey(platform::Handle key) override;

 private:
  struct Value {
    std::wstring name;
    std::uint32_t type = platform::kRegSz;
    std::string data;
  };
  struct Key {
    std::wstring name;  // as created
    Key* parent = nullptr;
    std::map<std::wstring, std::shared_ptr<Key>> subkeys;  // by upper-cased name: the index order
    std::vector<Value> values;                             // creation order
    bool readOnly = false;
    bool deleted = false;
    bool isVolatile = false;  // lasts until Windows stops; takes only volatile subkeys
  };
  // What a handle (or a predefined root) stands for.
  struct Open {
    std::shared_ptr<Key> key;
    std::uint32_t access = 0;
    std::wstring path;  // as the caller named it, for faults and the journal
  };

  static std::wstring Upper(const std::wstring& name);
  // The components of a subkey path; false (161) when it begins with a backslash.
  static bool Split(const std::wstring& subKey, std::vector<std::wstring>& parts);
  // The subkey path as RegOpenKeyExW and SHDeleteKeyW read it below `root`.
  static std::wstring AsOpened(platform::Handle root, const std::wstring& subKey);
  static std::wstring Join(const std::wstring& base, const std::wstring& subKey);
  static std::shared_ptr<Key> Child(const Key& key, const std::wstring& name);
  static Value* FindValue(Key& key, const std::wstring& name);
  static void MarkDeleted(Key& key);

  bool IsPredefined(platform::Handle h) const;
  // The key a handle or predefined root stands for; nullptr for an unknown handle.
  const Open* Resolve(platform::Handle h) const;
  std::shared_ptr<Key> Walk(std::shared_ptr<Key> from, const std::vector<std::wstring>& parts) const;
  std::shared_ptr<Key> Find(platform::Handle root, const std::wstring& path) const;
  // The path components a call walks from `base`, redirected into the view `sam` asks for.
  std::vector<std::wstring> InView(const Open* base, std::vector<std::wstring> parts, std::uint32_t sam) const;
  std::shared_ptr<Key> Make(std::shared_ptr<Key> from, const std::vector<std::wstring>& parts);
  // RegCreateKeyExW, and with `isVolatile` RegCreateVolatileKeyW: the keys it makes are volatile.
  std::int32_t Create(platform::Handle root, const std::wstring& subKey, std::uint32_t sam, platform::Handle& out,
                      bool isVolatile);
  std::shared_ptr<Key> Make(platform::Handle root, const std::wstring& path);
  platform::Handle NewHandle(std::shared_ptr<Key> key, std::uint32_t access, std::wstring path);
  // Deletes the subkeys of `key` depth first in enumeration order; 5 at the first read-only one.
  std::int32_t DeleteSubtree(Key& key);
  // The status of a handle call that needs `right`: 6, 1018, 5 or 0.
  std::int32_t Check(const Open* open, std::uint32_t right) const;
  static std::shared_ptr<Key> CopyTree(const Key& from, Key* parent);
  static void DescribeTree(const Key& key, const std::wstring& path, std::vector<std::wstring>& lines);

  Kernel& kernel_;
  std::shared_ptr<Key> machine_;
  std::shared_ptr<Key> users_;
  std::map<platform::Handle, Open> roots_;
  std::map<platform::Handle, Open> open_;
};

}  // namespace sim
