// The cleanup engine's one exported class. The program creates it over the
// configuration document, loads the document, reads the two id lists that
// drive its own pre-cleanup work, and then runs the cleanup.
//
// Strings and lists cross the module boundary by value in both directions, so
// the program and the library are built with the same compiler and runtime.
#pragma once
#include <atomic>
#include <list>
#include <string>
#include <vector>

#if defined(_WIN32) && !defined(CLEANUP_STATIC)
#ifdef CLEANUP_EXPORTS
#define CLEANUP_API __declspec(dllexport)
#else
#define CLEANUP_API __declspec(dllimport)
#endif
#else
#define CLEANUP_API
#endif

namespace results {
class Record;
}

// Hands the program's record of the run and its stop flag to this module (Cleanup.dll keeps
// its own copy of both otherwise), so that the engine's items join the pre-cleanup's in one
// record and a stop asked of the program reaches the engine. nullptr: the module's own again.
extern "C" CLEANUP_API void CleanupUseRecord(results::Record* record, std::atomic<bool>* stop);

class CLEANUP_API CCleanup {
 public:
  CCleanup();
  explicit CCleanup(std::wstring configPath);
  ~CCleanup();

  // 1 when the document exists and loaded; 0 when it is missing (nothing logged) or unreadable.
  int ValidateConfigXMLExists();
  // The id of every driver entry: a class GUID in braces, ";", a service name.
  std::list<std::wstring> GetStandaloneDrvInfo();
  // The id of every application entry: a Windows Installer upgrade code.
  std::list<std::wstring> GetStandaloneAppInfo();
  // Cleans every application entry and every driver entry whose id begins with no text of
  // the in-box list, writes the report and returns 1 (success), 0 (warnings) or -1 (failure).
  int PerformCleanup(std::vector<std::wstring> inboxList);

 private:
  std::wstring configPath;
};
