#include "SimBasics.h"

#include <iterator>

#include "platform/Errors.h"

#include "text/Text.h"
#include "CaseTable.h"

namespace sim {
namespace {
// Resource names and types compare case-insensitively; integer ids as "#n".
std::wstring Key(const platform::ResourceId& id) {
  return id.name.empty() ? L"#" + std::to_wstring(id.id) : UpperName(id.name);
}
}  // namespace

int SimUi::MessageBoxW(platform::Handle, const std::wstring& text, const std::wstring& caption,
                       std::uint32_t type) {
  if (kernel_ != nullptr)
    if (auto code = kernel_->TakeFault("MessageBoxW", text)) {
      kernel_->lastError = *code;
      return 0;
    }
  shown.push_back(Box{text, caption, type});
  if (!answers.empty()) {
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return (type & 0xF) == platform::kMbYesNo ? platform::kIdYes : platform::kIdOk;
}

bool SimSystem::GetStandardOutputConsoleMode(std::uint32_t& mode) {
  if (!outputIsConsole) return kernel_.FailWith(platform::err::kInvalidHandle);
  mode = 3;
  return true;
}

bool SimSystem::SetConsoleCtrlHandler(platform::ConsoleCtrlHandler handler, bool add) {
  if (auto code = kernel_.TakeFault("SetConsoleCtrlHandler", L"")) return kernel_.FailWith(*code);
  if (add) {
    consoleHandlers.push_back(handler);
    return true;
  }
  for (auto it = consoleHandlers.rbegin(); it != consoleHandlers.rend(); ++it) {
    if (*it != handler) continue;
    consoleHandlers.erase(std::next(it).base());
    return true;
  }
  return kernel_.FailWith(platform::err::kInvalidParameter);
}

bool SimSystem::RaiseConsoleEvent(std::uint32_t ctrlType) {
  // A handler may remove itself while it runs: call over a copy.
  const std::vector<platform::ConsoleCtrlHandler> handlers = consoleHandlers;
  for (auto it = handlers.rbegin(); it != handlers.rend(); ++it)
    if (*it != nullptr && (*it)(ctrlType)) return true;
  return false;
}

bool SimSystem::GetVersionExW(platform::OsVersion& out) {
  if (auto code = kernel_.TakeFault("GetVersionExW", L"")) return kernel_.FailWith(*code);
  out = kernel_.version;
  return true;
}

std::uint32_t SimSystem::ExpandEnvironmentStringsW(const std::wstring& source, std::uint32_t bufferChars,
                                                   std::wstring& out) {
  if (auto code = kernel_.TakeFault("ExpandEnvironmentStringsW", source)) {
    kernel_.lastError = *code;
    return 0;
  }
  std::wstring expanded;
  std::size_t i = 0;
  while (i < source.size()) {
    const std::size_t open = source.find(L'%', i);
    const std::size_t close = open == std::wstring::npos ? open : source.find(L'%', open + 1);
    if (close == std::wstring::npos) {
      expanded += source.substr(i);
      break;
    }
    expanded += source.substr(i, open - i);
    const std::wstring name = source.substr(open + 1, close - open - 1);
    const std::wstring* value = nullptr;
    for (const auto& [known, text] : environment)
      if (!name.empty() && UpperName(known) == UpperName(name)) value = &text;
    if (value != nullptr) {
      expanded += *value;
      i = close + 1;
    } else {
      // Left as written, both signs with it (measured under Wine, whose conformance tests
      // follow Windows): "%%SystemDrive%" stays as it is.
      expanded += source.substr(open, close - open + 1);
      i = close + 1;
    }
  }
  const auto needed = static_cast<std::uint32_t>(expanded.size() + 1);
  if (needed <= bufferChars) out = expanded;
  return needed;
}

namespace {

// The UTF-16 code units of a name, as Windows compares them (a character beyond U+FFFF is a
// surrogate pair, below U+E000 in order).
std::vector<std::uint32_t> Utf16Units(const std::wstring& s) {
  std::vector<std::uint32_t> units;
  units.reserve(s.size());
  for (wchar_t ch : s) {
    const std::uint32_t c = static_cast<std::uint32_t>(ch);
    if (c >= 0x10000) {
      units.push_back(0xD800 + ((c - 0x10000) >> 10));
      units.push_back(0xDC00 + ((c - 0x10000) & 0x3FF));
    } else {
      units.push_back(c);
    }
  }
  return units;
}

}  // namespace

int SimSystem::CompareStringOrdinal(const std::wstring& a, const std::wstring& b, bool ignoreCase) {
  if (auto code = kernel_.TakeFault("CompareStringOrdinal", a)) {
    kernel_.lastError = *code;
    return 0;
  }
  const std::vector<std::uint32_t> x = Utf16Units(ignoreCase ? UpperName(a) : a);
  const std::vector<std::uint32_t> y = Utf16Units(ignoreCase ? UpperName(b) : b);
  if (x == y) return platform::kCstrEqual;
  return std::lexicographical_compare(x.begin(), x.end(), y.begin(), y.end()) ? platform::kCstrLessThan
                                                                              : platform::kCstrGreaterThan;
}

int SimSystem::LCMapStringExUppercase(const std::wstring& in, std::wstring& out) {
  std::optional<std::uint32_t> code = kernel_.TakeFault("LCMapStringEx", in);
  if (!code && in.empty()) code = platform::err::kInvalidParameter;
  if (code) {
    kernel_.lastError = *code;
    return 0;
  }
  out = UpperName(in);
  return static_cast<int>(out.size());
}

void SimResources::Plant(const std::wstring& module, const platform::ResourceId& name,
                         const platform::ResourceId& type, std::string bytes) {
  auto& handle = modules_[UpperName(module)];
  if (handle == platform::kNullHandle) {
    handle = kernel_.NewHandle();
    moduleNames_[handle] = module;
  }
  resources_[kernel_.NewHandle()] = Entry{handle, Key(name), Key(type), std::move(bytes)};
}

platform::Handle SimResources::GetModuleHandleW(const std::wstring& moduleName) {
  auto it = modules_.find(UpperName(moduleName));
  if (it == modules_.end()) {
    kernel_.lastError = platform::err::kModNotFound;
    return platform::kNullHandle;
  }
  return it->second;
}

std::uint32_t SimResources::GetModuleFileNameW(platform::Handle module, std::wstring& out) {
  std::wstring path;
  auto it = moduleNames_.find(module);
  if (module == platform::kNullHandle || (it != moduleNames_.end() && it->second.empty())) {
    path = programPath;
  } else if (it != moduleNames_.end()) {
    path = programPath.substr(0, programPath.find_last_of(L'\\') + 1) + it->second;
  } else {
    kernel_.lastError = platform::err::kModNotFound;
    return 0;
  }
  out = path;
  return static_cast<std::uint32_t>(path.size());
}

platform::Handle SimResources::FindResourceW(platform::Handle module, const platform::ResourceId& name,
                                             const platform::ResourceId& type) {
  if (auto code = kernel_.TakeFault("FindResourceW", Key(name))) {
    kernel_.lastError = *code;
    return platform::kNullHandle;
  }
  for (const auto& [h, e] : resources_)
    if (e.module == module && e.name == Key(name) && e.type == Key(type)) return h;
  kernel_.lastError = platform::err::kResourceTypeNotFound;
  return platform::kNullHandle;
}

std::uint32_t SimResources::SizeofResource(platform::Handle module, platform::Handle resource) {
  auto it = resources_.find(resource);
  if (it == resources_.end() || it->second.module != module) return 0;
  return static_cast<std::uint32_t>(it->second.bytes.size());
}

bool SimResources::LoadResourceBytes(platform::Handle module, platform::Handle resource, std::string& bytes) {
  auto it = resources_.find(resource);
  if (it == resources_.end() || it->second.module != module) return kernel_.FailWith(platform::err::kResourceDataNotFound);
  if (auto code = kernel_.TakeFault("LoadResource", it->second.name)) return kernel_.FailWith(*code);
  bytes = it->second.bytes;
  return true;
}

}  // namespace sim
