// The registry entry splitters: whatever the entry, every part is a piece of the
// entry at its own place, the parts never overlap, and together with the separator
// they skip they are the entry again. A part that is not a piece of the entry, or
// two parts that share text, would make the removal name a key or value the entry
// does not name.
#include "FuzzSupport.h"
#include "removal/CDeleteRegistry.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox sandbox;
  const std::wstring given = fuzz::Text(data, size);
  CDeleteRegistry registry;
  // Separators at the end name nothing: a key entry is split without its trailing
  // backslashes, a value entry also without trailing forward slashes.
  std::wstring entry = given.substr(0, given.find_last_not_of(L'\\') + 1);
  std::size_t pos = entry.find(L'\\');

  const std::vector<std::wstring> key = registry.SeperateHKEYandKey(given);
  FUZZ_CHECK(key.size() <= 2, entry);
  if (pos == 0) FUZZ_CHECK(key.empty(), entry);
  if (!key.empty()) {
    // The hive name is all the text before the first separator, and only that.
    FUZZ_CHECK(key[0] == entry.substr(0, pos == std::wstring::npos ? entry.size() : pos), entry);
  }
  if (key.size() == 2) {
    // The key path is the rest after the two separator characters: a tail of the entry.
    FUZZ_CHECK(pos != std::wstring::npos && pos + 2 + key[1].size() == entry.size(), entry);
    FUZZ_CHECK(fuzz::At(entry, pos + 2, key[1]), entry);
  }

  entry = given.substr(0, given.find_last_not_of(L"\\/") + 1);
  pos = entry.find(L'\\');
  const std::vector<std::wstring> value = registry.SeperateHKEYKeyandVal(given);
  FUZZ_CHECK(value.size() <= 3, entry);
  if (value.size() == 3) {
    // hive, the separator after it, key path, value name: the entry again, piece by piece.
    const std::wstring& hive = value[0];
    const std::wstring& keyPath = value[1];
    const std::wstring& name = value[2];
    FUZZ_CHECK(pos != std::wstring::npos && hive == entry.substr(0, pos), entry);
    FUZZ_CHECK(pos + 2 + keyPath.size() + name.size() == entry.size(), entry);
    FUZZ_CHECK(fuzz::At(entry, pos + 2, keyPath), entry);
    FUZZ_CHECK(fuzz::At(entry, entry.size() - name.size(), name), entry);
    // The value name holds no separator: it is the text after the last one.
    FUZZ_CHECK(name.find_first_of(L"\\/") == std::wstring::npos, entry);
    // A non-empty key path ends in the separator that stood before the value name.
    if (!keyPath.empty()) FUZZ_CHECK(keyPath.back() == L'\\' || keyPath.back() == L'/', entry);
  }
  if (value.size() == 2) {
    // No hive (the entry begins with a separator): key path and value name, as a tail.
    FUZZ_CHECK(pos == 0 && value[0].size() + value[1].size() + 2 == entry.size(), entry);
    FUZZ_CHECK(fuzz::At(entry, 2, value[0]) && fuzz::At(entry, entry.size() - value[1].size(), value[1]), entry);
  }
  if (value.size() == 1)
    FUZZ_CHECK(pos == std::wstring::npos ? value[0] == entry : value[0] == entry.substr(0, pos), entry);
  return 0;
}
