#include "ParseXML.h"

#include <sstream>

#include "common/LogFile.h"
#include "common/Names.h"

namespace {
const wchar_t kAppKeys[] = L"ROOT//TarvoApplications//Applications//@Key";
const wchar_t kDriverKeys[] = L"ROOT//TarvoDrivers//@Key";
const wchar_t kAppCodes[] = L"ROOT//TarvoApplications//Applications//@id";
const wchar_t kDriverIds[] = L"ROOT//TarvoDrivers//Drivers//@id";
const wchar_t* const kEntries[] = {L"ROOT//TarvoApplications//Applications", L"ROOT//TarvoDrivers//Drivers"};

void LogCatch(const wchar_t* context) { WriteCatchLog(context); }
}  // namespace

bool CParseXML::LoadXML(const std::wstring& path) {
  try {
    auto created = std::make_unique<CXmlDocument>(path);
    const bool loaded = created->Loaded();
    if (!loaded) WriteLog(L"Error", L"CParseXML::LoadXML", L"Did not load the xml file because: " + created->LoadError());
    document = std::move(created);
    return loaded;
  } catch (...) {
    LogCatch(L" CParseXML::LoadXML");
  }
  return false;
}

std::list<XmlNodeInfo> CParseXML::ReadApps() {
  std::list<XmlNodeInfo> result;
  lastReadFailed = false;
  try {
    if (!document) throw XmlDomError{platform::hr::kPointer};
    result = document->SelectNodes(kAppKeys);
  } catch (...) {
    lastReadFailed = true;
    LogCatch(L"CParseXML::ReadApps");
  }
  return result;
}

std::list<XmlNodeInfo> CParseXML::ReadDrivers() {
  std::list<XmlNodeInfo> result;
  lastReadFailed = false;
  try {
    if (!document) throw XmlDomError{platform::hr::kPointer};
    result = document->SelectNodes(kDriverKeys);
  } catch (...) {
    lastReadFailed = true;
    LogCatch(L"CParseXML::ReadDrivers");
  }
  return result;
}

std::list<std::wstring> CParseXML::GetNodeValues(const std::wstring& query) {
  std::list<std::wstring> result;
  try {
    if (!document) throw XmlDomError{platform::hr::kPointer};
    for (const auto& node : document->SelectNodes(query)) result.push_back(node.text);
  } catch (...) {
    LogCatch(L"CParseXML::GetNodeValues");
  }
  return result;
}

std::wstring CParseXML::GetSingleNodeValue(const std::wstring& query) {
  try {
    if (document) return document->SelectSingleNode(query).text;
  } catch (...) {
  }
  return {};
}

std::list<std::wstring> CParseXML::GetStandaloneAppCodes() {
  std::list<std::wstring> result;
  try {
    for (const auto& value : GetNodeValues(kAppCodes)) result.push_back(value);
  } catch (...) {
    LogCatch(L"CParseXML::GetStandaloneAppCodes");
  }
  return result;
}

std::list<std::wstring> CParseXML::GetStandaloneDrvServices() {
  std::list<std::wstring> result;
  try {
    for (const auto& value : GetNodeValues(kDriverIds)) result.push_back(value);
  } catch (...) {
    LogCatch(L"CParseXML::GetStandaloneDrvServices");
  }
  return result;
}

std::list<std::wstring> CParseXML::GetInboxDriverKeys(const std::list<std::wstring>& inboxList) {
  // The document never changes, so neither does the answer for one in-box list.
  const auto cached = inboxKeys.find(inboxList);
  if (cached != inboxKeys.end()) return cached->second;
  std::list<std::wstring> result;
  try {
    const std::list<XmlNodeInfo> keys = ReadDrivers();
    const bool readFailed = lastReadFailed;
    for (const auto& key : keys) {
      std::wstring id;
      bool known = false;
      if (platform::XmlNode* entry = SoleEntry(true, key.text, known)) {
        try {
          const std::list<XmlNodeInfo> ids = CXmlDocument::SelectNodesIn(*entry, L".//@id");
          if (!ids.empty()) id = ids.front().text;
        } catch (...) {
          // As the single-node query: an id that cannot be read is empty.
        }
      } else if (!known) {
        std::wostringstream query;
        query << kEntries[1] << L"[@Key=" << KeyLiteral(key.text) << L"]//@id";
        id = GetSingleNodeValue(query.str());
      }
      for (const auto& inbox : inboxList) {
        // Class texts are GUIDs, which Windows reads without regard to case.
        if (names::StartsWith(id, inbox)) result.push_back(key.text);
      }
    }
    if (!readFailed) inboxKeys[inboxList] = result;
  } catch (...) {
  }
  return result;
}

platform::XmlNode* CParseXML::SoleEntry(bool driver, const std::wstring& key, bool& known) {
  known = false;
  EntryIndex& index = entries[driver ? 1 : 0];
  if (!index.built) {
    index.built = true;
    try {
      if (document) {
        index.elements = document->SelectElements(kEntries[driver ? 1 : 0]);
        for (const auto& element : index.elements)
          index.byKey[CXmlDocument::AttributeValue(*element, L"Key")].push_back(element.get());
        index.usable = true;
      }
    } catch (...) {
      // Without the index every entry is asked of the whole document.
      index.elements.clear();
      index.byKey.clear();
    }
  }
  if (!index.usable) return nullptr;
  const auto found = index.byKey.find(key);
  if (found == index.byKey.end()) {
    known = true;  // no entry of the group carries the key: nothing to select
    return nullptr;
  }
  return found->second.size() == 1 ? found->second.front() : nullptr;
}

std::list<std::wstring> CParseXML::GetEntryValues(bool driver, const std::wstring& key, const std::wstring& suffix) {
  bool known = false;
  platform::XmlNode* entry = SoleEntry(driver, key, known);
  if (!entry) {
    if (known) return {};
    return GetNodeValues(std::wstring(kEntries[driver ? 1 : 0]) + L"[@Key=" + KeyLiteral(key) + L"]" + suffix);
  }
  std::list<std::wstring> result;
  try {
    for (const auto& node : CXmlDocument::SelectNodesIn(*entry, L"." + suffix)) result.push_back(node.text);
  } catch (...) {
    LogCatch(L"CParseXML::GetNodeValues");
  }
  return result;
}

std::wstring CParseXML::KeyLiteral(const std::wstring& key) {
  if (key.find(L'\'') == std::wstring::npos) return L"'" + key + L"'";
  if (key.find(L'"') == std::wstring::npos) return L"\"" + key + L"\"";
  // Both quote kinds: XPath 1.0 has no escape, so join the pieces with concat().
  std::wstring out = L"concat(";
  std::size_t start = 0;
  while (start <= key.size()) {
    const std::size_t quote = key.find(L'\'', start);
    const std::wstring piece = key.substr(start, quote == std::wstring::npos ? std::wstring::npos : quote - start);
    if (!piece.empty()) out += L"'" + piece + L"',";
    if (quote == std::wstring::npos) break;
    out += L"\"'\",";
    start = quote + 1;
  }
  out.back() = L')';
  return out;
}
