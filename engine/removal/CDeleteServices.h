// Stops, starts and deletes the services a component names, one at a time
// through the Service Control Manager, logging every step.
#pragma once
#include <list>
#include <string>

#include "common/ItemResults.h"

class CDeleteServices {
 public:
  // 1 when every service counts as deleted (also for an empty list), 0 when some do, -1 when none do.
  int DeleteTarvoServices(std::list<std::wstring> names);
  // The same list result for stop requests.
  int StopTarvoServices(std::list<std::wstring> names);
  // The same list result for start requests; writes no line of its own.
  int StartTarvoServices(std::list<std::wstring> names);
  // 1 when the service is marked for deletion or counts as gone, 0 when the delete was refused.
  int DeleteeachService(std::wstring name);
  // 1 when the stop request was taken or counts as done, 0 when it was refused.
  int StopeachService(std::wstring name);
  // 1 when the start request was taken or counts as done, 0 when it was refused.
  int StarteachService(std::wstring name);

  // What the last DeleteeachService decided (the run's record; the list adds it).
  results::Item decided;
};
