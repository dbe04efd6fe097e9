// The registry through a preview: keys and values copy-on-write. A handle the preview gives out
// names a path (root, subkeys, the view asked for) and, where the key is on the machine below and
// the preview has not hidden it, a handle opened below with read rights only. Creating, setting,
// deleting and emptying are kept in the overlay; opens, queries and enumerations see the machine
// below minus what the preview deleted plus what it created or set, with Windows' codes.
// HKEY_CURRENT_USER is the key HKEY_USERS\<the process's user>: the overlay keeps the two names
// of one key as one (when the user cannot be read, they stay apart).
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Record.h"
#include "platform/Registry.h"
#include "platform/Security.h"
#include "platform/System.h"

namespace preview {

class PreviewRegistry final : public platform::Registry {
 public:
  PreviewRegistry(platform::Registry& below, platform::System& system, platform::Security& security,
                  Record& record);
  ~PreviewRegistry() override;
  PreviewRegistry(const PreviewRegistry&) = delete;
  PreviewRegistry& operator=(const PreviewRegistry&) = delete;

  std::int32_t RegOpenKeyExW(platform::Handle root, const std::wstring& subKey, std::uint32_t options,
                             std::uint32_t sam, platform::Handle& out) override;
  std::int32_t RegCreateKeyExW(platform::Handle root, const std::wstring& subKey, std::uint32_t sam,
                               platform::Handle& out) override;
  // Kept in the overlay as RegCreateKeyExW keeps a key (the overlay lasts as long as the preview).
  std::int32_t RegCreateVolatileKeyW(platform::Handle root, const std::wstring& subKey, std::uint32_t sam,
                                     platform::Handle& out) override {
    return RegCreateKeyExW(root, subKey, sam, out);
  }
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

  // What a program would have taken away had it run: the key below HKEY_LOCAL_MACHINE with its
  // subtree (only when it holds no subkey and no value, when `onlyIfEmpty`), its change line
  // naming the program; false when it is not there.
  // `view` is the registry view asked for (platform::kKeyWow6464Key, kKeyWow6432Key, or 0 for the
  // process's own).
  bool TakeAway(const std::wstring& machineSubKey, bool onlyIfEmpty, const std::wstring& program,
                std::uint32_t view = 0);

  // Handles given out and not yet closed (the predefined roots are not counted).
  std::size_t OpenHandleCount() const { return open_.size(); }

 private:
  struct ValueChange {
    std::wstring name;  // as the caller named it
    bool deleted = false;
    std::uint32_t type = 0;
    std::string data;
  };
  // One key the preview changed, or a key on the way to one.
  struct Node {
    std::wstring name;
    bool gone = false;     // deleted by the preview (and not created again)
    bool created = false;  // made by the preview
    bool fresh = false;    // what the machine below holds at this key (subkeys, values) is hidden
    std::map<std::wstring, std::unique_ptr<Node>> children;  // by folded name
    std::vector<ValueChange> values;                          // in the order first changed
  };
  struct Open {
    std::wstring root;               // the root's name, HKEY_LOCAL_MACHINE
    std::vector<std::wstring> path;  // the components as named (after the view's redirection)
    std::vector<std::wstring> folded;
    platform::Handle below = platform::kNullHandle;
    std::uint32_t access = 0;
    std::uint64_t since = 0;  // deletions from this one on make the handle answer 1018
    // The merged lists of subkeys and values, and the overlay's generation they were made at.
    std::vector<std::wstring> subkeys, valueNames;
    std::uint64_t listedAt = ~std::uint64_t(0);
  };
  struct Deletion {
    std::wstring folded;  // root and path
    bool self;            // the key itself, or only what is below it
  };
  struct Look {
    bool exists = false;
    bool belowContent = false;  // the machine below's subkeys and values of the key count
    Node* node = nullptr;
  };

  std::int32_t DeleteKey(platform::Handle root, const std::wstring& subKey, const std::wstring& line,
                         std::uint32_t view = 0);
  // A key's root and folded components as the overlay keeps them: HKEY_USERS\<the user>\...
  // as HKEY_CURRENT_USER\... (`path`, the components as named, follows when given).
  void Canonical(std::wstring& root, std::vector<std::wstring>& folded, std::vector<std::wstring>* path) const;
  const Open* Resolve(platform::Handle h);
  std::int32_t Check(const Open* open, std::uint32_t right) const;
  bool Stale(const Open& open) const;
  // The components a call walks from `base`, redirected into the view `sam` asks for.
  std::vector<std::wstring> InView(const Open& base, std::vector<std::wstring> parts, std::uint32_t sam) const;
  // What the preview knows of the key `base` + `parts`; `belowSubKey` is opened below `base`'s
  // below handle when the overlay leaves the answer to the machine.
  Look Find(const Open& base, const std::vector<std::wstring>& folded, const std::wstring& belowSubKey,
            std::uint32_t sam, platform::Handle* keepBelow, std::int32_t* belowCode);
  Node& Ensure(const std::wstring& root, const std::vector<std::wstring>& path, const std::vector<std::wstring>& folded);
  Node* NodeOf(const Open& open) const;
  bool Touched(const Open& open) const;
  void List(Open& open);
  static std::wstring Display(const Open& open);
  static std::wstring FoldedKey(const Open& open);
  platform::Handle NewHandle(Open open);
  void Forget(Node& node);

  platform::Registry& below_;
  platform::System& system_;
  Record& record_;
  std::wstring userSid_;  // empty when the process's user could not be read
  mutable std::wstring foldedSid_;  // folded at first use (names fold through the installed platform)
  std::map<std::wstring, std::unique_ptr<Node>> roots_;
  std::map<platform::Handle, Open> rootOpens_;
  std::map<platform::Handle, Open> open_;
  std::vector<Deletion> deletions_;
  std::uint64_t generation_ = 0;
  platform::Handle next_ = 0x20000;
};

}  // namespace preview
