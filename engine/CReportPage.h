// report.html beside the report: the report's own stylesheet applied by the
// XML DOM's processor, saved as a self-contained UTF-8 page. Browsers that no
// longer apply a local XML file's stylesheet still open this page.
#pragma once
#include <string>
#include <vector>

#include "common/ItemResults.h"

class CReportPage {
 public:
  // Transforms the report with the stylesheet beside it and writes the page; false when
  // either cannot be loaded, the transformation fails or the page cannot be written.
  bool Write(const std::wstring& reportPath, const std::wstring& stylesheetPath, const std::wstring& pagePath);

  // The page's bytes for the processor's text: UTF-8, declared as such.
  static std::string AsUtf8Page(const std::wstring& html);
  // The page with the record's items (per component, failures first) before its end, and the
  // error lines in the Error Messages section's table.
  static std::wstring WithItemsAndErrors(const std::wstring& html, const results::Record& record,
                                         const std::vector<std::wstring>& errors);
  // The "Error" lines of the log's last run (from its start line on).
  static std::vector<std::wstring> ErrorLinesOfThisRun(const std::string& log);

 private:
  // The log's bytes; empty when it cannot be read.
  static std::string ReadLog();
  bool WritePage(const std::wstring& reportPath, const std::wstring& stylesheetPath, const std::wstring& pagePath);
};
