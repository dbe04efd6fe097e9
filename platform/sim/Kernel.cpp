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

void Kernel::RaiseAfter(std::string call, std::wstring object, int skip, std::uint32_t lastError) {
  Fault fault{std::move(call), FoldPath(object), lastError, -1, true};
  fault.skip = skip;
  fault.setsLastError = true;
  faults_.push_back(std::move(fault));
}

std::optional<std::uint32_t> Kernel::TakeFault(const char* call, const std::wstring& object) {
  if (faults_.empty()) return std::nullopt;  // most machines script none: no path to fold
  const std::wstring folded = FoldPath(object);
  auto matches = [&](const Fault& f) {
    return f.call == call && f.remaining != 0 && (f.object.empty() || f.object == folded);
  };
  // Every fault still letting calls through counts this one, whichever fault answers it.
  std::vector<bool> waiting(faults_.size(), false);
  for (std::size_t i = 0; i < faults_.size(); ++i)
    if (matches(faults_[i]) && faults_[i].skip > 0) {
      --faults_[i].skip;
      waiting[i] = true;
    }
  for (std::size_t i = 0; i < faults_.size(); ++i) {
    Fault& f = faults_[i];
    if (waiting[i] || !matches(f)) continue;
    if (f.remaining > 0) --f.remaining;
    ++faultsTaken;
    if (f.raise) {
      if (f.setsLastError) lastError = f.code;
      throw std::runtime_error("scripted exception in " + f.call);
    }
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
