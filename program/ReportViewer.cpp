#include "ReportViewer.h"

#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Owners.h"

namespace {
constexpr std::uint32_t kMaxPath = 260;
constexpr std::size_t kBrowserBufferBytes = 520;
}  // namespace

std::wstring GetDefaultBrowser() {
  std::wstring browser;
  try {
    platform::RegKey key;
    if (platform::RegistryPort().RegOpenKeyExW(platform::kHkeyClassesRoot, L"HTTP\\shell\\open\\ddeexec\\Application",
                                               0, platform::kKeyRead, key.Receive()) != 0)
      return browser;
    std::uint32_t type = 0;
    std::string data;
    // The default value, whatever its type, as far as a buffer of 260 characters holds it.
    if (platform::RegistryPort().RegQueryValueExW(key.Get(), L"", type, data) == 0 &&
        data.size() <= kBrowserBufferBytes)
      browser = text::FromUtf16Bytes(data);
  } catch (...) {
    WriteCatchLog(L"GetDefaultBrowser", L"Info");
  }
  return browser;
}

void onViewReport() {
  try {
    const std::wstring browser = GetDefaultBrowser();
    std::wstring temp;
    // A failure leaves the buffer empty, and the name below is taken as it is.
    (void)platform::FileSystemPort().GetTempPathW(kMaxPath, temp);
    // Browsers no longer apply a local report's stylesheet: the engine's rendered page comes first.
    std::wstring report = temp + L"report.html";
    if (!platform::FileSystemPort().PathFileExistsW(report)) report = temp + L"report.xml";
    const std::wstring quoted = L"\"" + report + L"\"";
    auto& shell = platform::ShellPort();
    if (!browser.empty()) {
      (void)shell.ShellExecuteW(platform::kNullHandle, L"open", browser, quoted, L"", 1);
    } else {
      (void)shell.ShellExecuteW(platform::kNullHandle, L"open", quoted, L"", L"", 1);
    }
  } catch (...) {
    WriteCatchLog(L"onViewReport", L"Info");
  }
}
