// The run's record as items.json: UTF-8, one shape for every command and for the program's
// report.items.json, so that scripts and fleet tools can read any of them the same way.
//
//   { "command": ..., "started": ..., "finished": ..., "computer": ..., "build": ...,
//     "exitCode": 0, "counts": { "removed": 3, "absent": 1, ... every outcome },
//     "preCleanup": [ item, ... ],
//     "components": [ { "key": ..., "type": "driver", "status": ..., "items": [ item, ... ] } ] }
//   item: { "kind": ..., "entry": ..., "target": ..., "outcome": ..., "reason": ..., "code": 0 }
//
// Members and lists always come in this order; the items in the order the run met them.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "common/ItemResults.h"
#include "platform/System.h"

namespace results {

struct RunInfo {
  std::wstring command;   // "TarvoCleanupUtil silent", "tarvoclean run", ...
  std::wstring started;   // ISO 8601 with the offset from UTC: 2013-03-05T14:07:09+01:00
  std::wstring finished;
  std::wstring computer;  // %COMPUTERNAME%
  std::wstring build;     // Windows' version and build: 6.1.7601
  std::int64_t exitCode = 0;
};

// How many items of the record have each outcome (the command line's exit code is read from them).
struct Counts {
  std::array<std::size_t, kOutcomeCount> byOutcome{};
  std::size_t Of(Outcome outcome) const { return byOutcome[static_cast<std::size_t>(outcome)]; }
  std::size_t Total() const;
};
Counts CountsOf(const Record& record);

// "2013-03-05T14:07:09+01:00".
std::wstring IsoTime(const platform::LocalTime& time, std::int32_t offsetMinutes);
// The current time so, through the System port.
std::wstring IsoTimeNow();
// A run's information as it starts: the command, its start time, the computer and the build.
RunInfo StartRun(const std::wstring& command);

// The JSON string for `text`, quotes included: quotes, backslashes and control characters
// escaped, characters outside the BMP from their UTF-16 surrogate pair, a surrogate without
// its partner as \uXXXX (no UTF-8 can carry it), everything else as UTF-8.
std::string JsonString(const std::wstring& text);
// The whole document, UTF-8, ending in a line break.
std::string ItemsJson(const RunInfo& run, const Record& record);
// Writes the document to `path` (replacing what is there); false when it cannot be written.
bool WriteItemsJson(const std::wstring& path, const RunInfo& run, const Record& record);

}  // namespace results
