#include "ParseXML.h"

#include <sstream>

#include "common/LogFile.h"

namespace {
const wchar_t kAppKeys[] = L"ROOT//TarvoApplications//Applications//@Key";
const wchar_t kDriverKeys[] = L"ROOT//TarvoDrivers//@Key";
const wchar_t kAppCodes[] = L"ROOT//TarvoApplications//Applications//@id";
const wchar_t kDriverIds[] = L"ROOT//TarvoDrivers//Drivers//@id";

void LogCatch(const wchar_t* context) { WriteLog(L"Exception", context, L"Inside Catch"); }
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
  std::list<std::wstring> result;
  try {
    for (const auto& key : ReadDrivers()) {
      std::wostringstream query;
      query << L"ROOT//TarvoDrivers//Drivers[@Key=" << KeyLiteral(key.text) << L"]//@id";
      const std::wstring id = GetSingleNodeValue(query.str());
      for (const auto& inbox : inboxList) {
        if (id.compare(0, inbox.size(), inbox) == 0) result.push_back(key.text);
      }
    }
  } catch (...) {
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
