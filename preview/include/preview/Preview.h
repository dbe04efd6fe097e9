// A preview of a run over the real machine: a copy-on-write view of every port.
// Reads go to the machine below until the preview itself has changed that object;
// every change is kept in memory and never reaches the machine; programs are never
// started (their command lines are kept as "would run").
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace preview {

struct Options {
  // Files written for real all the same (the program's log), compared as names.
  std::vector<std::wstring> realFiles;
  // Folders written for real (the results folder); also where a file the preview wrote is
  // copied when MSXML must read it from disk.
  std::vector<std::wstring> realFolders;
  // A program that, had it run, would have taken registry keys away (an uninstaller takes its
  // own registration): once its start is kept as "would run", the preview takes them away too,
  // so that what the run looks at afterwards reads as after a successful uninstall. Keys are
  // below HKEY_LOCAL_MACHINE, in the process's view; `keysIfEmpty` go only when nothing is
  // left in them then.
  struct Uninstaller {
    std::wstring program;  // the file the command line starts, compared as names
    std::vector<std::wstring> keys;
    std::vector<std::wstring> keysIfEmpty;
  };
  std::vector<Uninstaller> uninstallers = {};
};

class Overlay;

class Preview {
 public:
  Preview(const platform::Platform& below, Options options);
  ~Preview();
  Preview(const Preview&) = delete;
  Preview& operator=(const Preview&) = delete;

  // The decorated ports; install with platform::ScopedPlatform.
  const platform::Platform& Ports() const;
  // Every change the preview kept, one line each, in order ("delete key HKLM\...").
  std::vector<std::wstring> Changes() const;
  // Every program a run would have started, by its command line.
  std::vector<std::wstring> WouldRun() const;

 private:
  std::unique_ptr<Overlay> overlay_;
};

}  // namespace preview
