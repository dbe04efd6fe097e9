/*
 * Hands the five cleanup operations of a driver entry on to routines shared with
 * CApplicationUtility, under this class's name. It differs in the registry call, which asks for
 * the Windows 8 key to be spared.
 */
#include "CDriverUtility.h"

namespace {
const std::wstring kClass = L"CDriverUtility";
}  // namespace

int CDriverUtility::ClearProcesses(std::list<std::wstring> items, int mode) { return Processes(items, mode, kClass); }

int CDriverUtility::ClearServices(std::list<std::wstring> items, int mode) { return Services(items, mode, kClass); }

int CDriverUtility::ClearFiles(std::list<std::wstring> items) { return Files(items, kClass); }

int CDriverUtility::ClearDirectories(std::list<std::wstring> items) { return Directories(items, kClass); }

int CDriverUtility::CleanupRegisrty(std::list<std::wstring> items, int mode) {
  return Registry(items, mode, kClass, /*spareWindows8Key=*/true);
}
