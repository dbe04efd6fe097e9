// The log writer: every call appends exactly one line, level "::" context "::"
// message and CR LF (each line feed of the caller's own text also becomes CR LF),
// as valid UTF-8 that reads back as the text given (a character that has no
// UTF-8 form reads back as U+FFFD); nothing written before is changed, and the
// caller's last error survives the call.
#include "FuzzSupport.h"
#include "common/LogFile.h"

namespace {

// What the line reads as: code points (surrogate pairs joined where wide strings are
// UTF-16), those without a UTF-8 form as U+FFFD, every line feed as CR LF.
std::u32string Expected(const std::wstring& line) {
  std::u32string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char32_t c = static_cast<char32_t>(line[i]);
    if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < line.size() && line[i + 1] >= 0xDC00 &&
        line[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char32_t>(line[++i]) - 0xDC00);
    }
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c == U'\n') out += U'\r';
    out += c;
  }
  return out;
}

std::size_t LineEnds(const std::string& bytes) {
  std::size_t count = 0;
  for (std::size_t i = 0; i + 1 < bytes.size(); ++i) count += bytes[i] == '\r' && bytes[i + 1] == '\n';
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox sandbox;
  sim::Machine& machine = sandbox.machine;
  const std::vector<std::wstring> f = fuzz::Fields(data, size, 3);
  const std::wstring& level = f[0];
  const std::wstring& context = f[1];
  const std::wstring& message = f[2];
  const std::wstring detail = level + L"|" + context + L"|" + message;

  // The level is formatted into the line buffer of 520 characters; a longer one is replaced.
  const std::wstring line =
      level.size() >= 520 ? std::wstring(L"Buffer overflow\n") : level + L"::" + context + L"::" + message + L"\n";
  const std::u32string expected = Expected(line);
  std::size_t feeds = 0;
  for (wchar_t c : line) feeds += c == L'\n';

  const std::wstring path = LogFilePath();
  std::string before = machine.files.Content(path);
  for (int call = 0; call < 2; ++call) {
    machine.kernel.lastError = 1000u + static_cast<std::uint32_t>(size);
    WriteLog(level, context, message);
    FUZZ_CHECK(machine.kernel.lastError == 1000u + size, detail);
    const std::string after = machine.files.Content(path);
    // Appended, never rewritten.
    FUZZ_CHECK(after.size() > before.size() && after.compare(0, before.size(), before) == 0, detail);
    const std::string added = after.substr(before.size());
    std::u32string read;
    FUZZ_CHECK(fuzz::DecodeStrict(added, read), detail);
    FUZZ_CHECK(read == expected, detail);
    FUZZ_CHECK(added.size() >= 2 && added.compare(added.size() - 2, 2, "\r\n") == 0, detail);
    FUZZ_CHECK(LineEnds(added) == feeds, detail);
    before = after;
  }
  // The file is closed again after every call.
  platform::Handle stream = platform::kNullHandle;
  FUZZ_CHECK(machine.files.StreamOpen(path, L"a+b", stream) == 0, detail);
  machine.files.StreamClose(stream);
  return 0;
}
