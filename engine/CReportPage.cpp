/*
 * Turns a finished report and its stylesheet into an HTML page, adding the run's item results and
 * its error lines from the log. Write wraps WritePage, keeps exceptions from the caller and
 * deletes the page when it could not be completed. WritePage loads both XML files, runs the
 * transformation, passes the HTML through WithItemsAndErrors and AsUtf8Page and stores the bytes.
 * The report and stylesheet must already be on disk, and the items come from the shared
 * results::CurrentRecord.
 */
#include "CReportPage.h"

#include <cwchar>
#include <memory>

#include <algorithm>

#include "common/ItemResults.h"
#include "common/LogFile.h"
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
  // Both the call's result and the loaded flag have to be good; otherwise the caller gets null.
  if (platform::hr::Failed(document->load(path, loaded)) || !loaded) return nullptr;
  return document;
}

// Apostrophes stay as they are: the results are placed only in element content, where they have no
// special meaning.
std::wstring Escaped(const std::wstring& in) {
  std::wstring out;
  for (const wchar_t c : in) {
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// Failures first: what needs a look before what went as meant.
int Rank(results::Outcome outcome) {
  switch (outcome) {
    case results::Outcome::kFailed: return 0;
    case results::Outcome::kPendingRestart: return 1;
    case results::Outcome::kRefused: return 2;
    case results::Outcome::kKept: return 3;
    case results::Outcome::kWouldRemove: return 4;
    case results::Outcome::kRemoved: return 5;
    case results::Outcome::kAbsent: return 6;
  }
  // A value outside the named outcomes sorts last.
  return 7;
}

std::wstring ItemRows(const std::wstring& title, std::vector<results::Item> items) {
  // The list is a copy, so the record keeps its own order. The stable sort keeps items of equal
  // rank in the order they were recorded: removed A, failed B, removed C becomes B, A, C.
  std::stable_sort(items.begin(), items.end(),
                   [](const results::Item& a, const results::Item& b) { return Rank(a.outcome) < Rank(b.outcome); });
  std::wstring out = L"<table class=\"items\" width=\"100%\" style=\"border: 1px solid #000000;\">\n<tr><th class=\"component\" colspan=\"5\">" +
                     Escaped(title) + L"</th></tr>\n";
  for (const results::Item& item : items) {
    out += L"<tr><td class=\"outcome\">" + std::wstring(results::OutcomeName(item.outcome)) +
           L"</td><td class=\"kind\">" + results::KindName(item.kind) + L"</td><td class=\"target\">" +
           Escaped(item.target.empty() ? item.entry : item.target) + L"</td><td class=\"reason\">" +
           Escaped(item.reason) + L"</td><td class=\"code\">" + std::to_wstring(item.code) + L"</td></tr>\n";
  }
  return out + L"</table>\n";
}

}  // namespace

std::vector<std::wstring> CReportPage::ErrorLinesOfThisRun(const std::string& log) {
  // This run's part: from its start line (the last one) to the end.
  const std::size_t start = log.rfind("--- Start Time:");
  // Without a start line the whole log is scanned.
  std::size_t at = 0;
  if (start != std::string::npos) {
    const std::size_t lineStart = log.rfind('\n', start);
    // No line break before the marker means that it stands on the log's first line, so reading
    // begins at 0. With "old\n" ahead of it the break is at 3 and reading begins at 4.
    at = lineStart == std::string::npos ? 0 : lineStart + 1;
  }
  std::vector<std::wstring> lines;
  while (at < log.size()) {
    std::size_t end = log.find('\n', at);
    // A last line without a line break runs to the end of the log; the step to end + 1 then ends
    // the loop.
    if (end == std::string::npos) end = log.size();
    std::string line = log.substr(at, end - at);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Searching backwards from position 0 can match only at the start, so a line that merely
    // mentions "Error::" further on is not taken.
    if (line.rfind("Error::", 0) == 0) lines.push_back(text::FromUtf8(line));
    at = end + 1;
  }
  return lines;
}

std::wstring CReportPage::WithItemsAndErrors(const std::wstring& html, const results::Record& record,
                                             const std::vector<std::wstring>& errors) {
  std::wstring page = html;
  // The error lines go into the section's own table, where the Fail and Warn links point.
  const std::size_t anchor = page.find(L"name=\"errmsg\"");
  // The rows go right behind the opening tag of the first table after the anchor. If the anchor,
  // the table or the end of its tag is not found, the page stays without them.
  if (anchor != std::wstring::npos && !errors.empty()) {
    const std::size_t table = page.find(L"<table", anchor);
    const std::size_t open = table == std::wstring::npos ? table : page.find(L'>', table);
    if (open != std::wstring::npos) {
      std::wstring rows;
      for (const std::wstring& line : errors) rows += L"<tr><td class=\"error\">" + Escaped(line) + L"</td></tr>\n";
      page.insert(open + 1, rows);
    }
  }
  // With no items recorded the page is returned here, with the error rows if there were any.
  if (record.preCleanup.empty() && record.components.empty()) return page;
  std::wstring items = L"<div id=\"items\">\n<h3>Items</h3>\n";
  if (!record.preCleanup.empty()) items += ItemRows(L"Before the components", record.preCleanup);
  for (const results::Component& component : record.components)
    items += ItemRows(component.key + L" (" + component.type + L"): " + component.status, component.items);
  items += L"</div>\n";
  // Looked up after the error rows went in, since that insertion moves the position. A page
  // without a closing body tag gets the items at its end.
  const std::size_t body = page.rfind(L"</body>");
  if (body == std::wstring::npos)
    page += items;
  else
    page.insert(body, items);
  return page;
}

std::string CReportPage::AsUtf8Page(const std::wstring& html) {
  // A processor that returns its result as a string may declare the string's own
  // encoding (UTF-16) in the page's head; the file is UTF-8, so say that instead.
  std::wstring page = html;
  for (const wchar_t* declared : {L"charset=UTF-16", L"charset=utf-16"}) {
    // The search can resume at the same position because the replacement no longer contains the
    // text looked for.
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

std::string CReportPage::ReadLog() {
  auto& files = platform::FileSystemPort();
  // Sharing for writing lets this open succeed while another handle still has the log open for
  // writing.
  platform::FileHandle file(files.CreateFileW(LogFilePath(), platform::kGenericRead,
                                              platform::kFileShareRead | platform::kFileShareWrite,
                                              platform::kOpenExisting, platform::kFileAttributeNormal));
  std::string bytes;
  if (!file || !files.ReadFile(file.Get(), bytes)) return {};
  return bytes;
}

bool CReportPage::WritePage(const std::wstring& reportPath, const std::wstring& stylesheetPath,
                            const std::wstring& pagePath) {
  auto& files = platform::FileSystemPort();
  const auto report = Load(reportPath);
  const auto stylesheet = Load(stylesheetPath);
  std::wstring html;
  // An empty result counts as a failure, and no page file has been opened at this point.
  if (!report || !stylesheet || platform::hr::Failed(report->transformNode(*stylesheet, html)) || html.empty())
    return false;
  // After the stylesheet's output: the run's items and its error lines.
  std::string log;
  // The log is an extra: if reading it throws, the page is still written, without error lines.
  try {
    log = ReadLog();
  } catch (...) {
    log.clear();
  }
  const std::string bytes = AsUtf8Page(WithItemsAndErrors(html, results::CurrentRecord(), ErrorLinesOfThisRun(log)));
  platform::Stream page;
  if (files.StreamOpen(pagePath, L"wb", page.Receive()) != 0 || !page) return false;
  const bool written = files.StreamWrite(page.Get(), bytes) == bytes.size();
  // The close is checked as well as the write, because buffered bytes may reach the file only
  // then. Release passes the stream on so that it is closed just once.
  return files.StreamClose(page.Release()) == 0 && written;
}
