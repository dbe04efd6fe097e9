// The report writer: whatever the components' keys, versions, sizes and results,
// report.xml is well-formed XML (parsed by libxml2, which refuses what XML 1.0
// refuses) and lists every package once in each section with the values it was
// given, read back as text.
#include <libxml/parser.h>
#include <libxml/tree.h>

#include "CCleanupReport.h"
#include "FuzzSupport.h"

namespace {

struct Package {
  std::wstring name, version;
  std::int32_t size = 0;
  int status = 2;
};

// Records separated by 0x1E; in each, name, version, size and status separated by 0x1F.
std::vector<Package> Packages(const std::string& input) {
  std::vector<Package> packages;
  std::size_t start = 0;
  while (start <= input.size() && packages.size() < 16) {
    const std::size_t end = std::min(input.find('\x1e', start), input.size());
    std::vector<std::string> fields;
    std::size_t from = start;
    for (int i = 0; i < 3; ++i) {
      const std::size_t cut = std::min(input.find('\x1f', from), end);
      fields.push_back(input.substr(from, cut - from));
      from = std::min(cut + 1, end);
    }
    fields.push_back(input.substr(from, end - from));
    Package p;
    p.name = text::FromUtf8(fields[0]);
    p.version = text::FromUtf8(fields[1]);
    p.size = static_cast<std::int32_t>(std::strtol(fields[2].c_str(), nullptr, 10));
    p.status = static_cast<int>(std::strtol(fields[3].c_str(), nullptr, 10));
    packages.push_back(p);
    start = end + 1;
  }
  return packages;
}

// A value as the report's reader gets it back: a character XML cannot carry as U+FFFD,
// and line ends as XML reads them (CR LF and a lone CR as LF).
std::string AsRead(const std::wstring& value) {
  std::wstring out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<std::uint32_t>(value[i]);
    const bool xmlChar = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
                         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
    if (c == 0xD) {
      out += L'\n';
      if (i + 1 < value.size() && value[i + 1] == L'\n') ++i;
    } else {
      out += xmlChar ? value[i] : L'\uFFFD';
    }
  }
  return text::ToUtf8(out);
}

std::string Text(xmlNode* node) {
  xmlChar* content = xmlNodeGetContent(node);
  std::string out = content ? reinterpret_cast<const char*>(content) : "";
  xmlFree(content);
  return out;
}

std::vector<xmlNode*> Children(xmlNode* parent, const char* name) {
  std::vector<xmlNode*> out;
  for (xmlNode* n = parent ? parent->children : nullptr; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE && std::string(reinterpret_cast<const char*>(n->name)) == name) out.push_back(n);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox sandbox;
  const std::vector<Package> given = Packages(fuzz::Bytes(data, size));
  CCleanupReport report;
  std::vector<Package> listed;  // the first package of each name, with the last result set for it
  for (const Package& p : given) {
    PackageData d;
    d.size = p.size;
    d.description = p.name;
    d.version = p.version;
    d.name = p.name;
    report.AddPackage(d);
    bool known = false;
    for (const Package& l : listed) known = known || l.name == p.name;
    if (!known) listed.push_back(p);
  }
  for (Package& l : listed) l.status = 2;
  for (const Package& p : given) {
    report.SetPackageResult(p.name, p.status);
    if (p.status < -1 || p.status > 1) continue;
    for (Package& l : listed)
      if (l.name == p.name) l.status = p.status;
  }

  const std::wstring path = L"C:\\Users\\someone\\AppData\\Local\\Temp\\\\report.xml";
  FUZZ_CHECK(report.WriteReport(platform::kNullHandle, path), L"WriteReport");
  const std::string bytes = sandbox.machine.files.Content(path);
  FUZZ_CHECK(bytes.compare(0, 2, "\xFF\xFE", 2) == 0, L"byte-order mark");
  xmlDocPtr doc = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "report.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  FUZZ_CHECK(doc != nullptr, text::FromUtf8(std::string(reinterpret_cast<const char*>(data), size)));
  xmlNode* root = xmlDocGetRootElement(doc);
  FUZZ_CHECK(root && std::string(reinterpret_cast<const char*>(root->name)) == "dorvenreport", L"root");
  for (const char* section : {"exist", "uninstall"}) {
    const std::vector<xmlNode*> sections = Children(root, section);
    FUZZ_CHECK(sections.size() == 1, L"section");
    const std::vector<xmlNode*> packages = Children(sections[0], "package");
    FUZZ_CHECK(packages.size() == listed.size(), L"package count");
    for (std::size_t i = 0; i < packages.size(); ++i) {
      const Package& p = listed[i];
      const char* result = p.status == 1 ? "Succeed" : p.status == 0 ? "Warn" : p.status == -1 ? "Fail" : "";
      FUZZ_CHECK(Text(Children(packages[i], "description").at(0)) == AsRead(p.name), p.name);
      FUZZ_CHECK(Text(Children(packages[i], "version").at(0)) == AsRead(p.version), p.version);
      FUZZ_CHECK(Text(Children(packages[i], "result").at(0)) == result, p.name);
      FUZZ_CHECK(Text(Children(packages[i], "size").at(0)) == std::to_string(p.size == 0 ? 1 : p.size) + " ", p.name);
    }
  }
  xmlFreeDoc(doc);
  return 0;
}
