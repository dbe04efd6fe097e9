/*
 * Collects the processed packages and writes them as an XML report with its stylesheet beside it.
 * AddPackage must list a name before SetPackageResult can mark it; WriteReport then writes the
 * stylesheet, moves the previous report aside, builds the text in Document and stores it as
 * UTF-16. Document joins strings by hand, so variable text goes through Escaped to keep the XML
 * well formed. File, resource and clock access goes through the platform ports.
 */
#include "CCleanupReport.h"

#include <cstdio>

#include "platform/Owners.h"
#include "platform/Platform.h"
#include "removal/DriverHelperUtility.h"
#include "text/Text.h"

namespace {

const wchar_t kStylesheetResource[] = L"REPORT.XSL";
constexpr int kStylesheetType = 2110;

// The labels the stylesheet shows, in the order the report lists them.
const wchar_t* const kResourceTable[][2] = {
    {L"hwinfo", L"System Information"},
    {L"existpkg", L"Uninstalled packages"},
    {L"pkg2uninst", L"Packages for uninstall"},
    {L"errmsg", L"Error Messages"},
    {L"manufacture", L"Manufacturer"},
    {L"succeed", L"Success"},
    {L"fail", L"Fail"},
    {L"Warn", L"Warn"},
    {L"OS", L"OS"},
    {L"OSType", L"OSType"},
    {L"vendorid", L"Vendor Id"},
    {L"header1", L"Tarvo Clean Uninstall Utility"},
    {L"header2", L"Cleanup Report"},
    {L"finalstatus", L"Final Status:"},
    {L"versionofitem", L"Version of Item:"},
    {L"size", L"Size:"},
};

// A character XML 1.0 can carry (a surrogate only as half of a pair, checked by the caller).
bool IsXmlChar(std::uint32_t c) {
  // Surrogate values lie inside the range accepted here, so the caller has to deal with them
  // before asking.
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xFFFD && c != 0xFFFE) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Values go into element content and the stylesheet reference into an attribute: every
// character with a meaning in XML is written as its entity, and one that XML cannot carry
// (a control character, U+FFFE, U+FFFF, a lone surrogate) as U+FFFD, so any key or version
// still gives a well-formed report.
std::wstring Escaped(const std::wstring& value) {
  std::wstring out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const wchar_t c = value[i];
    const auto code = static_cast<std::uint32_t>(c);
    if (code >= 0xD800 && code <= 0xDFFF) {
      // Only a high half directly followed by a low half counts, and only where wchar_t has 16
      // bits. D83D DE00 is copied whole; D83D followed by "A" becomes U+FFFD, and the "A" is
      // handled in the next round.
      const bool pair = sizeof(wchar_t) == 2 && code <= 0xDBFF && i + 1 < value.size() &&
                        static_cast<std::uint32_t>(value[i + 1]) >= 0xDC00 &&
                        static_cast<std::uint32_t>(value[i + 1]) <= 0xDFFF;
      if (pair) {
        out += c;
        // Stepping over the low half here keeps the loop from meeting it alone and replacing it.
        out += value[++i];
      } else {
        out += L'\uFFFD';
      }
      continue;
    }
    if (!IsXmlChar(code)) {
      out += L'\uFFFD';
      continue;
    }
    switch (c) {
      case L'&': out += L"&amp;"; break;
      case L'<': out += L"&lt;"; break;
      case L'>': out += L"&gt;"; break;
      case L'"': out += L"&quot;"; break;
      case L'\'': out += L"&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Pads but never cuts: 7 gives "07" and 2013 stays "2013", which TimeStampedName relies on for the
// year. The buffer has room for any 32-bit int.
std::wstring TwoDigits(int value) {
  wchar_t buffer[16];
  std::swprintf(buffer, 16, L"%02d", value);
  return buffer;
}

// "%x %X" of the C locale: 03/05/13 14:07:09.
std::wstring ReportTime(const platform::LocalTime& t) {
  // The month field counts from 0, hence the added 1: month 2 is written as 03.
  return TwoDigits(t.month + 1) + L"/" + TwoDigits(t.day) + L"/" + TwoDigits(t.year % 100) + L" " +
         TwoDigits(t.hour) + L":" + TwoDigits(t.minute) + L":" + TwoDigits(t.second);
}

// The text as UTF-16LE code units behind the byte-order mark.
std::string Utf16LeWithBom(const std::wstring& text) { return std::string("\xFF\xFE", 2) + text::ToUtf16Le(text); }

}  // namespace

// The first record of a name wins, and a later one with another version or size is dropped. The
// result starts empty until SetPackageResult fills it.
void CCleanupReport::AddPackage(const PackageData& data) {
  for (const ReportPackage& p : packages)
    if (p.name == data.name) return;
  packages.push_back(ReportPackage{data.name, data.description, {}, data.version, data.size});
}

void CCleanupReport::SetPackageResult(std::wstring name, int status) {
  const wchar_t* result = status == 0 ? L"Warn" : status == 1 ? L"Succeed" : status == -1 ? L"Fail" : nullptr;
  if (!result) return;
  for (ReportPackage& p : packages)
    if (p.name == name) p.result = result;
}

// A size of 0 is written as 1. The description element carries the package's name field.
void CCleanupReport::WritePackageList(std::wstring& out, const wchar_t* element) const {
  out += L"  <" + std::wstring(element) + L">\n";
  for (const ReportPackage& p : packages) {
    out += L"<package>\n\t<description>" + Escaped(p.name) + L"</description>\n\t<result>" + Escaped(p.result) +
           L"</result>\n\t<version>" + Escaped(p.version) + L"</version>\n\t<size>" +
           std::to_wstring(p.size == 0 ? 1 : p.size) + L" </size>\n</package>\n";
  }
  out += L"  </" + std::wstring(element) + L">\n";
}

// The OS type and the resource labels go in without Escaped because they are fixed texts free of
// markup characters; a new label containing "&" or "<" would need it.
std::wstring CCleanupReport::Document(const std::wstring& stylesheetName) const {
  std::wstring out = L"<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"" + Escaped(stylesheetName) +
                     L"\"?>\n<dorvenreport xmlns:dt=\"urn:schemas-microsoft-com:datatypes\">\n  <general>\n    <cmdline>" +
                     Escaped(commandLine) + L"</cmdline>\n";
  out += L"    <time>" + Escaped(ReportTime(platform::SystemPort().CurrentLocalTime())) + L"</time>\n";
  out += L"    <action>" + Escaped(action) + L"</action>\n";
  out += L"  </general>\n  <dcm>\n";
  const std::wstring osType =
      platform::SystemPort().GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64
          ? L"Windows 64 bit OS"
          : L"Windows 32 bit OS";
  out += L"    <primary>\n     <OS>" + Escaped(engine::DriverHelperUtility().GetOSName()) + L"</OS>\n     <OSType>" + osType +
         L"</OSType>\n     <manufacture>Tarvo Technologies</manufacture>\n    </primary>\n";
  out += L"  </dcm>\n";
  // Both sections are filled from the same package list and differ only in their element name.
  WritePackageList(out, L"exist");
  WritePackageList(out, L"uninstall");
  out += L"  <resource>\n";
  // The first column becomes an element name, so it has to be a valid XML name without blanks.
  for (const auto& pair : kResourceTable)
    out += L"    <" + std::wstring(pair[0]) + L">" + pair[1] + L"</" + pair[0] + L">\n";
  out += L"  </resource>\n</dorvenreport>";
  return out;
}

// For path report.xml and the fields year 2013, month 2, day 5, 14:07:09 the name is
// report.xml.2013_03_05_14.07.09.xml.
std::wstring CCleanupReport::TimeStampedName(const std::wstring& path, const platform::LocalTime& t) {
  return path + L"." + TwoDigits(t.year) + L"_" + TwoDigits(t.month + 1) + L"_" + TwoDigits(t.day) + L"_" +
         TwoDigits(t.hour) + L"." + TwoDigits(t.minute) + L"." + TwoDigits(t.second) + L".xml";
}

bool CCleanupReport::CopyStylesheet(platform::Handle module, platform::Handle stream) {
  auto& res = platform::ResourcesPort();
  const platform::Handle resource = res.FindResourceW(module, platform::ResourceId::Str(kStylesheetResource),
                                                      platform::ResourceId::Int(kStylesheetType));
  if (resource == platform::kNullHandle) return true;
  std::string bytes;
  if (!res.LoadResourceBytes(module, resource, bytes)) return true;
  // The smaller of the two lengths is taken, so the resize can shorten the data to the resource's
  // size but never pads it with zeros.
  bytes.resize(std::min<std::size_t>(bytes.size(), res.SizeofResource(module, resource)));
  return platform::FileSystemPort().StreamWrite(stream, bytes) == bytes.size();
}

void CCleanupReport::KeepPreviousReport(const std::wstring& path) {
  auto& files = platform::FileSystemPort();
  platform::LocalTime written;
  {
    platform::FileHandle previous(files.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead,
                                                    platform::kOpenExisting, platform::kFileAttributeNormal));
    // With no earlier report, or one whose time cannot be read, nothing is moved.
    if (!previous || !files.GetFileLastWriteLocalTime(previous.Get(), written)) return;
  }
  // Closed before the rename, which its read-only sharing would refuse. A name already
  // taken (two reports within one second) leaves the previous report to be overwritten.
  (void)files.MoveFileW(path, TimeStampedName(path, written));
}

bool CCleanupReport::WriteReport(platform::Handle module, const std::wstring& path) {
  auto& files = platform::FileSystemPort();
  const std::wstring stylesheetPath = path + L".xsl";
  // Reset first, so that a short copy in an earlier call does not show as this one's result.
  stylesheetCopied = true;
  {
    platform::Stream stylesheet;
    if (files.StreamOpen(stylesheetPath, L"wb", stylesheet.Receive()) != 0 || !stylesheet) return false;
    stylesheetCopied = CopyStylesheet(module, stylesheet.Get());
  }
  // Done only once the stylesheet file could be opened, so a failure there leaves the previous
  // report in its place, and before the report is opened, because "wb" would empty the old one.
  KeepPreviousReport(path);

  // Document reads this field, so it must be set before the text is built.
  action = L"uninst";
  // The reference is the bare file name, which resolves beside the report. A path without a
  // backslash works too: npos + 1 is 0, so the whole string is taken.
  const std::string bytes = Utf16LeWithBom(Document(stylesheetPath.substr(stylesheetPath.find_last_of(L'\\') + 1)));
  platform::Stream report;
  if (files.StreamOpen(path, L"wb", report.Receive()) != 0 || !report) return false;
  const bool written = files.StreamWrite(report.Get(), bytes) == bytes.size();
  // Closing can still fail while flushing buffered data, so its result counts too. It comes first
  // in the condition so that the stream is closed even after a short write, and Release keeps the
  // owner from closing it again.
  return files.StreamClose(report.Release()) == 0 && written;
}
