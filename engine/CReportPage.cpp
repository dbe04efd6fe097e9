#include "CReportPage.h"

#include <cwchar>
#include <memory>

#include "text/Text.h"
#include "platform/Owners.h"
#include "platform/Platform.h"

namespace {

std::unique_ptr<platform::XmlDocument> Load(const std::wstring& path) {
  std::unique_ptr<platform::XmlDocument> document;
  if (platform::hr::Failed(platform::XmlDomPort().CreateDomDocument60(document)) || !document) return nullptr;
  // A document that keeps loading asynchronously fails its load, which is checked.
  (void)document->put_async(false);
  bool loaded = false;
  if (platform::hr::Failed(document->load(path, loaded)) || !loaded) return nullptr;
  return document;
}

}  // namespace

std::string CReportPage::AsUtf8Page(const std::wstring& html) {
  // A processor that returns its result as a string may declare the string's own
  // encoding (UTF-16) in the page's head; the file is UTF-8, so say that instead.
  std::wstring page = html;
  for (const wchar_t* declared : {L"charset=UTF-16", L"charset=utf-16"}) {
    for (std::size_t at = page.find(declared); at != std::wstring::npos; at = page.find(declared, at))
      page.replace(at, std::wcslen(declared), L"charset=UTF-8");
  }
  return text::ToUtf8(page);
}

bool CReportPage::Write(const std::wstring& reportPath, const std::wstring& stylesheetPath,
                        const std::wstring& pagePath) {
  // The page is an addition to the report: whatever goes wrong here stays here.
  bool written = false;
  try {
    written = WritePage(reportPath, stylesheetPath, pagePath);
  } catch (...) {
  }
  if (written) return true;
  try {
    // An earlier run's page, or a part of this one's, would pass for this run's results.
    (void)platform::FileSystemPort().DeleteFileW(pagePath);
  } catch (...) {
  }
  return false;
}

bool CReportPage::WritePage(const std::wstring& reportPath, const std::wstring& stylesheetPath,
                            const std::wstring& pagePath) {
  auto& files = platform::FileSystemPort();
  const auto report = Load(reportPath);
  const auto stylesheet = Load(stylesheetPath);
  std::wstring html;
  if (!report || !stylesheet || platform::hr::Failed(report->transformNode(*stylesheet, html)) || html.empty())
    return false;
  const std::string bytes = AsUtf8Page(html);
  platform::Stream page;
  if (files.StreamOpen(pagePath, L"wb", page.Receive()) != 0 || !page) return false;
  const bool written = files.StreamWrite(page.Get(), bytes) == bytes.size();
  return files.StreamClose(page.Release()) == 0 && written;
}
