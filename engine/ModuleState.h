// The engine's working state, once per process and shared by every CCleanup.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>

#include "CCleanupReport.h"
#include "PackageData.h"
#include "ParseXML.h"

extern std::unique_ptr<CParseXML> g_parser;
extern std::unique_ptr<CCleanupReport> g_report;
extern std::list<XmlNodeInfo> g_applications;
extern std::list<XmlNodeInfo> g_drivers;
extern std::map<std::wstring, int> g_componentStatus;
extern std::list<PackageData> g_packages;

// Empties the whole state, as a fresh process has it: for tests and benchmarks
// that run the engine more than once in one process.
void ResetModuleState();
