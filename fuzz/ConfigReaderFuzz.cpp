// The configuration reader over the simulated DOM, whatever the document: it
// loads or says why not (a reason that is never empty), and every key it reads
// makes valid queries that select exactly that key's own entries, so no
// component's items are lost to a query that failed or matched another entry.
#include "FuzzSupport.h"
#include "ParseXML.h"
#include "common/LogFile.h"

namespace {

const wchar_t kPath[] = L"C:\\Users\\someone\\AppData\\Local\\Temp\\\\ONDIXCONFIG.XML";
const std::size_t kKeysChecked = 16;

const wchar_t* const kItemSuffixes[] = {
    L"']//FILES//FILE",
    L"']//DIRECTORIES//DIRECTORY",
    L"']//REGISTRY//RVAL",
    L"']//REGISTRY//KVAL",
    L"']//SERVICES//SERVICESTOP",
    L"']//SERVICES//SERVICESTART",
    L"']//SERVICES//SERVICEDELETE",
    L"']//PROCESSES//PROCESSSTOP",
    L"']//@productver",
    L"']//@size",
};

// Checks that every key of a group selects its own Key attributes, and runs the item queries.
void CheckKeys(CParseXML& parser, const std::list<XmlNodeInfo>& records, const std::wstring& keys,
               const std::wstring& entry) {
  std::size_t checked = 0;
  for (const XmlNodeInfo& record : records) {
    if (++checked > kKeysChecked) break;
    FUZZ_CHECK(record.name == L"Key" && record.attributes.empty(), record.name);
    const std::wstring& key = record.text;
    const std::wstring literal = CParseXML::KeyLiteral(key);
    const std::list<std::wstring> selected = parser.GetNodeValues(keys + L"[.=" + literal + L"]");
    for (const std::wstring& value : selected) FUZZ_CHECK(value == key, key);
    // Every key selects exactly the records that read as it.
    std::size_t same = 0;
    for (const XmlNodeInfo& r : records) same += r.text == key;
    FUZZ_CHECK(selected.size() == same, key);
    // The engine's own queries, built the way it builds them, with the key as a literal.
    for (const wchar_t* suffix : kItemSuffixes) {
      std::wstring query = entry + literal + (suffix + 1);
      parser.GetNodeValues(query);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes = fuzz::Bytes(data, size);
  fuzz::Sandbox sandbox;
  sim::Machine& machine = sandbox.machine;
  machine.files.PlantFile(kPath, bytes);
  const std::wstring log = LogFilePath();

  CParseXML parser;
  if (!parser.LoadXML(kPath)) {
    const std::string text = machine.files.Content(log);
    const std::string prefix = "Error::CParseXML::LoadXML::Did not load the xml file because: ";
    FUZZ_CHECK(text.compare(0, prefix.size(), prefix) == 0, text::FromUtf8(text));
    FUZZ_CHECK(text.size() > prefix.size() + 2 && text.compare(prefix.size(), 2, "\r\n") != 0, text::FromUtf8(text));
    return 0;
  }
  const std::list<XmlNodeInfo> drivers = parser.ReadDrivers();
  const std::list<XmlNodeInfo> apps = parser.ReadApps();
  CheckKeys(parser, drivers, L"ROOT//TarvoDrivers//@Key", L"ROOT//TarvoDrivers//Drivers[@Key=");
  CheckKeys(parser, apps, L"ROOT//TarvoApplications//Applications//@Key",
            L"ROOT//TarvoApplications//Applications[@Key=");
  parser.GetStandaloneAppCodes();
  parser.GetStandaloneDrvServices();

  // An empty in-box entry matches every id: each driver key once, in document order.
  std::list<std::wstring> keys;
  for (const XmlNodeInfo& r : drivers) keys.push_back(r.text);
  FUZZ_CHECK(parser.GetInboxDriverKeys({L""}) == keys, L"");
  FUZZ_CHECK(parser.GetInboxDriverKeys({}).empty(), L"");

  // No query the reader made from the document failed.
  const std::string text = machine.files.Content(log);
  FUZZ_CHECK(text.find("Exception::") == std::string::npos, text::FromUtf8(text));
  return 0;
}
