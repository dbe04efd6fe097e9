// The report of a run: report.xml in the temporary folder, one package per
// processed component with its final status, and the stylesheet beside it
// (report.xml.xsl) that turns it into a page. The previous report is moved
// aside under the time it was last written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "PackageData.h"
#include "platform/System.h"
#include "platform/Types.h"

struct ReportPackage {
  std::wstring name;         // the component key, written as the package's description
  std::wstring description;  // also the component key; not written
  std::wstring result;       // "Succeed", "Warn", "Fail", or empty while no status was set
  std::wstring version;
  std::int32_t size = 0;
};

class CCleanupReport {
 public:
  // Appends a package unless one of that name (exact) is already listed.
  void AddPackage(const PackageData& data);
  // Status 1 "Succeed", 0 "Warn", -1 "Fail" for every package of that name; other statuses
  // and unknown names change nothing.
  void SetPackageResult(std::wstring name, int status);
  // Writes path + ".xsl" from the module's REPORT.XSL resource, moves the previous report
  // aside and writes the report. False when the stylesheet file or the report cannot be
  // written; nothing is logged here.
  bool WriteReport(platform::Handle module, const std::wstring& path);
  // False when the last WriteReport could not write all of the stylesheet resource's bytes
  // (a missing resource leaves the file empty and is no failure).
  bool StylesheetCopied() const { return stylesheetCopied; }

  const std::vector<ReportPackage>& Packages() const { return packages; }

 private:
  // The report document's text for the stylesheet file name given.
  std::wstring Document(const std::wstring& stylesheetName) const;
  // The name the previous report is moved to when it was last written at `t`.
  static std::wstring TimeStampedName(const std::wstring& path, const platform::LocalTime& t);
  // One package section: the element, a block per package, the closing element.
  void WritePackageList(std::wstring& out, const wchar_t* element) const;
  // Copies the stylesheet resource into an open file; a missing resource leaves it empty.
  // False when the write comes up short.
  static bool CopyStylesheet(platform::Handle module, platform::Handle stream);
  // Moves the report at `path` aside when its time can be read; otherwise leaves it.
  static void KeepPreviousReport(const std::wstring& path);

  std::wstring commandLine;  // nothing sets it; the element stays empty
  std::wstring action;
  std::vector<ReportPackage> packages;
  bool stylesheetCopied = true;
};
