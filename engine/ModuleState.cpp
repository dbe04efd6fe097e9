#include "ModuleState.h"

std::unique_ptr<CParseXML> g_parser;
std::unique_ptr<CCleanupReport> g_report;
std::list<XmlNodeInfo> g_applications;
std::list<XmlNodeInfo> g_drivers;
std::map<std::wstring, int> g_componentStatus;
std::list<PackageData> g_packages;

void ResetModuleState() {
  g_parser.reset();
  g_report.reset();
  g_applications.clear();
  g_drivers.clear();
  g_componentStatus.clear();
  g_packages.clear();
}
