/*
 * Turns a run's record into a JSON report and writes it to a file. StartRun fills the facts known
 * at the start, the caller adds the finish time and exit code, and WriteItemsJson then builds the
 * whole text through ItemsJson before opening the file. Strings go through JsonString, which makes
 * them valid JSON in UTF-8.
 */
#include "common/ItemsJson.h"

#include <cstdio>

#include "platform/Owners.h"
#include "platform/Platform.h"
#include "text/Text.h"

namespace results {

namespace {


void AppendEscape(std::string& out, std::uint32_t unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
  out += buffer;
}

bool IsHigh(std::uint32_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(std::uint32_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

void AppendItem(std::string& out, const Item& item, const char* indent) {
  const std::string in(indent);
  out += in + "{\"kind\": " + JsonString(KindName(item.kind)) + ", \"entry\": " + JsonString(item.entry) +
         ", \"target\": " + JsonString(item.target) + ", \"outcome\": " + JsonString(OutcomeName(item.outcome)) +
         ", \"reason\": " + JsonString(item.reason) + ", \"code\": " + std::to_string(item.code) + "}";
}

void AppendItems(std::string& out, const std::vector<Item>& items, const char* indent, const char* closeIndent) {
  if (items.empty()) {
    out += "[]";
    return;
  }
  out += "[\n";
  for (std::size_t i = 0; i < items.size(); ++i) {
    AppendItem(out, items[i], indent);
    // JSON allows no comma after the last element, so the final item gets only the line break.
    out += i + 1 < items.size() ? ",\n" : "\n";
  }
  out += std::string(closeIndent) + "]";
}

}  // namespace

std::size_t Counts::Total() const {
  std::size_t total = 0;
  for (const std::size_t n : byOutcome) total += n;
  return total;
}

Counts CountsOf(const Record& record) {
  Counts counts;
  // The outcome's numeric value is the index, so the enum must stay in step with the size of the
  // array.
  ForEachItem(record, [&counts](const Item& item) { ++counts.byOutcome[static_cast<std::size_t>(item.outcome)]; });
  return counts;
}

std::wstring IsoTime(const platform::LocalTime& t, std::int32_t offsetMinutes) {
  // The sign is taken off first because division and remainder keep it: -330 minutes gives 330,
  // then 5 and 30, printed as "-05:30". The month is counted from zero, hence the one added below.
  const std::int32_t magnitude = offsetMinutes < 0 ? -offsetMinutes : offsetMinutes;
  char buffer[96];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", t.year, t.month + 1, t.day, t.hour,
                t.minute, t.second, offsetMinutes < 0 ? '-' : '+', static_cast<int>(magnitude / 60),
                static_cast<int>(magnitude % 60));
  return text::FromUtf8(buffer);
}

std::wstring IsoTimeNow() {
  auto& system = platform::SystemPort();
  const platform::LocalTime now = system.CurrentLocalTime();
  return IsoTime(now, system.LocalTimeOffsetMinutes());
}

// The finish time and exit code are not set here. Computer and build stay empty when the system
// does not supply them.
RunInfo StartRun(const std::wstring& command) {
  RunInfo run;
  run.command = command;
  run.started = IsoTimeNow();
  auto& system = platform::SystemPort();
  std::wstring computer;
  // A computer without the variable keeps it as written: no name is known then.
  if (system.ExpandEnvironmentStringsW(L"%COMPUTERNAME%", 256, computer) != 0 && computer != L"%COMPUTERNAME%")
    run.computer = computer;
  platform::OsVersion version;
  if (system.GetVersionExW(version))
    run.build = std::to_wstring(version.major) + L"." + std::to_wstring(version.minor) + L"." +
                std::to_wstring(version.build);
  return run;
}

std::string JsonString(const std::wstring& textIn) {
  std::string out = "\"";
  for (std::size_t i = 0; i < textIn.size(); ++i) {
    // wchar_t is 16 or 32 bits wide depending on the platform; the branches below handle both
    // surrogate pairs and whole code points.
    const std::uint32_t c = static_cast<std::uint32_t>(textIn[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\b': out += "\\b"; continue;
      case '\f': out += "\\f"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7F) {
      AppendEscape(out, c);
    } else if (IsHigh(c) && i + 1 < textIn.size() && IsLow(static_cast<std::uint32_t>(textIn[i + 1]))) {
      // The low half is consumed here so the loop does not meet it again. 0xD83D with 0xDE00 gives
      // 0x10000 + 0xF400 + 0x200, that is 0x1F600, written as one UTF-8 character.
      const std::uint32_t low = static_cast<std::uint32_t>(textIn[++i]);
      text::AppendUtf8(0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00), out);
    } else if (IsHigh(c) || IsLow(c)) {
      AppendEscape(out, c);  // no partner: the code unit itself, as JSON allows
    } else if (c > 0x10FFFF) {
      // Reachable only with a 32-bit wchar_t: a value beyond Unicode is replaced by U+FFFD.
      AppendEscape(out, 0xFFFD);
    } else {
      text::AppendUtf8(c, out);
    }
  }
  out += "\"";
  return out;
}

std::string ItemsJson(const RunInfo& run, const Record& record) {
  std::string out = "{\n";
  out += "  \"command\": " + JsonString(run.command) + ",\n";
  out += "  \"started\": " + JsonString(run.started) + ",\n";
  out += "  \"finished\": " + JsonString(run.finished) + ",\n";
  out += "  \"computer\": " + JsonString(run.computer) + ",\n";
  out += "  \"build\": " + JsonString(run.build) + ",\n";
  out += "  \"exitCode\": " + std::to_string(run.exitCode) + ",\n";
  const Counts counts = CountsOf(record);
  out += "  \"counts\": {";
  // Each outcome in kAllOutcomes is listed, even at zero, so the keys are the same in every
  // report.
  for (std::size_t i = 0; i < kOutcomeCount; ++i) {
    out += (i == 0 ? "" : ", ") + JsonString(OutcomeName(kAllOutcomes[i])) + ": " +
           std::to_string(counts.Of(kAllOutcomes[i]));
  }
  out += "},\n";
  out += "  \"preCleanup\": ";
  AppendItems(out, record.preCleanup, "    ", "  ");
  out += ",\n  \"components\": ";
  if (record.components.empty()) {
    out += "[]";
  } else {
    out += "[\n";
    for (std::size_t c = 0; c < record.components.size(); ++c) {
      const Component& component = record.components[c];
      out += "    {\"key\": " + JsonString(component.key) + ", \"type\": " + JsonString(component.type) +
             ", \"status\": " + JsonString(component.status) + ", \"items\": ";
      AppendItems(out, component.items, "      ", "    ");
      out += c + 1 < record.components.size() ? "},\n" : "}\n";
    }
    out += "  ]";
  }
  out += "\n}\n";
  return out;
}

bool WriteItemsJson(const std::wstring& path, const RunInfo& run, const Record& record) {
  try {
    // The text is complete before the file is opened, so a failure while building it leaves an
    // existing report untouched.
    const std::string bytes = ItemsJson(run, record);
    auto& files = platform::FileSystemPort();
    platform::Stream stream;
    if (files.StreamOpen(path, L"wb", stream.Receive()) != 0 || !stream) return false;
    const bool written = files.StreamWrite(stream.Get(), bytes) == bytes.size();
    // Buffered bytes may fail only at the close, so its result counts as well. The close stands
    // first in the condition so that it also runs after a short write, and Release gives up
    // ownership so the stream is not closed twice.
    return files.StreamClose(stream.Release()) == 0 && written;
  } catch (...) {
    return false;
  }
}

}  // namespace results
