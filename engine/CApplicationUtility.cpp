/*
 * Hands the five cleanup operations of an application entry on to routines shared with
 * CDriverUtility, adding this class's name to each call. Lists and modes pass through unchanged.
 * Registry work spares no Windows 8 key here, where the driver class does.
 */
#include "CApplicationUtility.h"

#include "common/LogFile.h"

namespace {
const std::wstring kClass = L"CApplicationUtility";
}  // namespace

int CApplicationUtility::ClearProcesses(std::list<std::wstring> items, int mode) { return Processes(items, mode, kClass); }

int CApplicationUtility::ClearServices(std::list<std::wstring> items, int mode) {
  WriteLog(L"Info", L"CApplicationUtility::ClearServices", L"Entered Apputility ClearServices");
  return Services(items, mode, kClass);
}

int CApplicationUtility::ClearFiles(std::list<std::wstring> items) { return Files(items, kClass); }

int CApplicationUtility::ClearDirectories(std::list<std::wstring> items) { return Directories(items, kClass); }

int CApplicationUtility::CleanupRegisrty(std::list<std::wstring> items, int mode) {
  return Registry(items, mode, kClass, /*spareWindows8Key=*/false);
}
