/*
 * Checks the text form of a security descriptor and gives out a handle for each accepted text,
 * which stays in blocks_ until LocalFree erases it. Conversion takes a scripted fault first, then
 * tests the revision, then the text, and takes a handle last, so a refused call leaves no block
 * behind. Check walks the parts, IsAce one entry of a list, IsTrustee the name inside it.
 */
#include "SimSecurity.h"

#include <set>

#include "SimRegistry.h"

namespace sim {
namespace {


// Case matters: "SY" passes and "sy" does not. A SID is judged by shape alone, so "S-1-5-18"
// passes, while "S-1-" is too short and "S-1-5-" ends in a dash.
bool IsTrustee(const std::wstring& s) {
  static const std::set<std::wstring> kAbbreviations = {L"SY", L"BA", L"CO", L"CG", L"WD", L"AU", L"BU",
                                                        L"BG", L"LS", L"NS", L"IU", L"NU", L"SU", L"OW"};
  if (kAbbreviations.count(s) != 0) return true;
  if (s.size() < 5 || s.compare(0, 4, L"S-1-") != 0) return false;
  for (wchar_t c : s.substr(4))
    if (!(c == L'-' || (c >= L'0' && c <= L'9'))) return false;
  return s.back() != L'-';
}

// Fields of one "(type;flags;rights;object;inherited object;trustee)" entry.
bool IsAce(const std::wstring& ace) {
  std::wstring fields[6];
  std::size_t n = 0, start = 0;
  // Runs one step past the end so that the last field, which no semicolon follows, is stored too.
  // "A;;GA;;;SY" gives A, empty, GA, empty, empty, SY.
  for (std::size_t i = 0; i <= ace.size(); ++i) {
    if (i == ace.size() || ace[i] == L';') {
      // A seventh field is refused before it could be written past the array.
      if (n == 6) return false;
      fields[n++] = ace.substr(start, i - start);
      start = i + 1;
    }
  }
  if (n != 6) return false;
  static const std::set<std::wstring> kTypes = {L"A", L"D", L"OA", L"OD", L"AU", L"AL"};
  return kTypes.count(fields[0]) != 0 && !fields[2].empty() && IsTrustee(fields[5]);
}

// 0 when the text is a descriptor; otherwise the error Windows gives.
std::uint32_t Check(const std::wstring& sddl) {
  std::size_t i = 0;
  while (i < sddl.size()) {
    if (i + 1 >= sddl.size() || sddl[i + 1] != L':') return platform::err::kInvalidParameter;
    const wchar_t part = sddl[i];
    i += 2;
    if (part == L'O' || part == L'G') {
      // The trustee ends at the letter before the next colon: in "O:SYG:BA" the scan starts at 2
      // and stops at 4, leaving "SY".
      std::size_t end = i;
      while (end < sddl.size() && !(end + 1 < sddl.size() && sddl[end + 1] == L':')) ++end;
      if (!IsTrustee(sddl.substr(i, end - i))) return platform::err::kInvalidParameter;
      i = end;
    } else if (part == L'D' || part == L'S') {
      while (i < sddl.size() && sddl[i] != L'(' && !(i + 1 < sddl.size() && sddl[i + 1] == L':')) ++i;  // flags
      // A list may be empty, as in "D:".
      while (i < sddl.size() && sddl[i] == L'(') {
        const std::size_t close = sddl.find(L')', i);
        if (close == std::wstring::npos || !IsAce(sddl.substr(i + 1, close - i - 1))) return platform::err::kInvalidAcl;
        i = close + 1;
      }
    } else {
      return platform::err::kInvalidParameter;
    }
  }
  return 0;
}

}  // namespace

std::wstring SimSecurity::TextOf(platform::Handle descriptor) const {
  auto it = blocks_.find(descriptor);
  return it == blocks_.end() ? std::wstring() : it->second;
}

bool SimSecurity::ConvertStringSecurityDescriptorToSecurityDescriptorW(const std::wstring& sddl, std::uint32_t revision,
                                                                      platform::Handle& descriptor) {
  descriptor = platform::kNullHandle;
  if (auto code = kernel_.TakeFault("ConvertStringSecurityDescriptorToSecurityDescriptorW", sddl))
    return kernel_.FailWith(*code);
  if (revision != platform::kSddlRevision1) return kernel_.FailWith(platform::err::kUnknownRevision);
  if (const std::uint32_t code = Check(sddl)) return kernel_.FailWith(code);
  descriptor = kernel_.NewHandle();
  blocks_[descriptor] = sddl;
  return true;
}

platform::Handle SimSecurity::LocalFree(platform::Handle memory) {
  if (memory == platform::kNullHandle) return platform::kNullHandle;
  if (blocks_.erase(memory) == 0) {
    kernel_.lastError = platform::err::kInvalidHandle;
    return memory;
  }
  return platform::kNullHandle;
}

bool SimSecurity::GetTokenUserSidString(std::wstring& sid) {
  sid.clear();
  if (auto code = kernel_.TakeFault("GetTokenUserSidString", L"")) {
    kernel_.lastError = *code;
    return false;
  }
  sid = SimRegistry::kUserSid;
  return true;
}

}  // namespace sim
