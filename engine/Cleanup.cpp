#include "Cleanup.h"

#include "ModuleState.h"
#include "common/LogFile.h"
#include "platform/Platform.h"

CCleanup::CCleanup() = default;

CCleanup::CCleanup(std::wstring configPath) : configPath(std::move(configPath)) {}

CCleanup::~CCleanup() = default;

int CCleanup::ValidateConfigXMLExists() {
  try {
    if (!platform::Files().PathFileExistsW(configPath)) return 0;
    g_parser = std::make_unique<CParseXML>();
    // A document that exists but cannot be read is no configuration: report it
    // rather than succeed over nothing.
    if (!g_parser->LoadXML(configPath)) return 0;
    if (g_parser) {
      WriteLog(L"Success", L"ValidateConfigXMLExists", L"XML Loaded Sucessfully");
      return 1;
    }
  } catch (...) {
    WriteLog(L"Exception", L"CCleanup::ValidateConfigXMLExists", L"Inside Catch");
  }
  return 0;
}

std::list<std::wstring> CCleanup::GetStandaloneDrvInfo() {
  std::list<std::wstring> result;
  try {
    if (g_parser) result = g_parser->GetStandaloneDrvServices();
  } catch (...) {
    WriteLog(L"Exception", L"CCleanup::GetStandaloneDrvInfo", L"Inside Catch");
  }
  return result;
}

std::list<std::wstring> CCleanup::GetStandaloneAppInfo() {
  std::list<std::wstring> result;
  try {
    if (g_parser) result = g_parser->GetStandaloneAppCodes();
  } catch (...) {
    // Both list operations log under the same context.
    WriteLog(L"Exception", L"CCleanup::GetStandaloneDrvInfo", L"Inside Catch");
  }
  return result;
}
