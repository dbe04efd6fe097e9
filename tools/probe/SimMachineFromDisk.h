// A simulated machine for the Linux front end, holding a document read from
// the real disk in its temporary folder.
#pragma once
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "Machine.h"
#include "common/LogFile.h"
#include "text/Text.h"

class SimMachineFromDisk : public sim::Machine {
 public:
  // Copies the file into the machine's temporary folder; returns its path there.
  std::wstring PlantDocument(const char* hostPath);
  // The machine's log file, as text.
  std::string LogText();
};
