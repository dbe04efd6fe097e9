#include "Kernel.h"

#include <stdexcept>

#include "text/Text.h"
#include "CaseTable.h"

namespace sim {

void Kernel::Fail(std::string call, std::wstring object, std::uint32_t code, int times) {
  faults_.push_back(Fault{std::move(call), FoldPath(object), code, times});
}

void Kernel::Raise(std::string call, std::wstring object, int times) {
  faults_.push_back(Fault{std::move(call), FoldPath(object), 0, times, true});
}

std::optional<std::uint32_t> Kernel::TakeFault(const char* call, const std::wstring& object) {
  if (faults_.empty()) return std::nullopt;  // most machines script none: no path to fold
  const std::wstring folded = FoldPath(object);
  for (auto& f : faults_) {
    if (f.call != call || f.remaining == 0) continue;
    if (!f.object.empty() && f.object != folded) continue;
    if (f.remaining > 0) --f.remaining;
    ++faultsTaken;
    if (f.raise) throw std::runtime_error("scripted exception in " + f.call);
    return f.code;
  }
  return std::nullopt;
}

std::wstring FoldPath(const std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  for (wchar_t ch : path) {
    if (ch == L'/') ch = L'\\';
    if (ch == L'\\' && !out.empty() && out.back() == L'\\') continue;
    out += ch;
  }
  if (out.size() > 1 && out.back() == L'\\' && !(out.size() == 3 && out[1] == L':')) out.pop_back();
  return UpperName(out);
}

}  // namespace sim
