#include "ModuleState.h"

std::unique_ptr<CParseXML> g_parser;
std::unique_ptr<CCleanupReport> g_report;
std::list<XmlNodeInfo> g_applications;
std::list<XmlNodeInfo> g_drivers;
std::map<std::wstring, int> g_componentStatus;
std::list<PackageData> g_packages;
