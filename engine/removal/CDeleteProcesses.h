// Ends the running programs a component names, found by the base name of
// their executable, before the component's services, registry entries and
// files are removed.
#pragma once
#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "common/ItemResults.h"

class CDeleteProcesses {
 public:
  // Ends the processes of every name: 1 when every name's processes are ended or count as
  // ended (also for an empty list), -1 when no name's are, 0 otherwise or on an exception.
  int StopTarvoProcesses(std::list<std::wstring> names);
  // Ends every running process whose executable has exactly this base name: 1 when each was
  // ended or refused with an accepted code (or none runs), 0 when any was not or the process
  // table could not be read.
  int StopeachProcess(std::wstring name);
  // True with the identifier of the first process (in table order) of that name; false when
  // none runs, when the process table cannot be read, or on an exception.
  bool IsProcessRunning(std::wstring name, std::uint32_t& processId);
  // The identifiers of every process of that name, in table order; empty when none runs or the
  // table cannot be read; on an exception, those found until then. `tableRead`, when given,
  // says whether the table was read.
  std::vector<std::uint32_t> FindRunningProcesses(std::wstring name, bool* tableRead = nullptr);

  // What the last StopeachProcess decided (the run's record; the list adds it).
  results::Item decided;
};
