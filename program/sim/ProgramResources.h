// The program's resources in a simulated machine, as the .rc files give them
// to the shipped program: strings, icons, accelerators, status pictures,
// dialogs (their sizes in pixels as measured under Wine) and the three
// payloads of the program's own module.
#pragma once
#include <string>

#include "Machine.h"

namespace sim {

// Plants every resource; `configDocument` becomes payload 133, and the two DIFxAPI payloads
// are small stand-ins whose bytes name their architecture.
void PlantProgramResources(Machine& machine, const std::string& configDocument);

// The stand-in bytes of payloads 134 and 140.
extern const char kDifxPayloadX86[];
extern const char kDifxPayloadX64[];

}  // namespace sim
