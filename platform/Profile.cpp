/*
 * Counts platform calls and the time spent in them, then renders the tallies as a text table. The
 * table from Calls fixes each call's index: the constructor sizes both arrays by it, Add updates
 * one slot in each, and Summary pairs the slots with the table's names. Totals are summed from the
 * slots on demand, so no running sum has to be kept in step.
 */
#include "platform/Profile.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace platform::profile {

Recorder::Recorder() {
  std::size_t n = 0;
  Calls(n);
  counts_.assign(n, 0);
  spent_.assign(n, std::chrono::nanoseconds(0));
}

// The index must be below the count Calls gave the constructor; it is not checked here.
void Recorder::Add(std::size_t call, std::chrono::steady_clock::duration spent) {
  ++counts_[call];
  spent_[call] += std::chrono::duration_cast<std::chrono::nanoseconds>(spent);
}

std::uint64_t Recorder::Total() const {
  std::uint64_t total = 0;
  for (auto c : counts_) total += c;
  return total;
}

std::uint64_t Recorder::Mutating() const {
  std::size_t n = 0;
  const CallInfo* calls = Calls(n);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < n; ++i)
    if (calls[i].mutating) total += counts_[i];
  return total;
}

namespace {

std::string Milliseconds(std::chrono::nanoseconds ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ns.count()) / 1e6);
  return text;
}

std::string Row(const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                const std::string& e, const std::string& f) {
  // A row longer than 255 characters is cut, losing its newline.
  char text[256];
  std::snprintf(text, sizeof text, "%-16s %-34s %8s %12s %10s %s\n", a.c_str(), b.c_str(), c.c_str(), d.c_str(),
                e.c_str(), f.c_str());
  return text;
}

}  // namespace

std::string Recorder::Summary() const {
  std::size_t n = 0;
  const CallInfo* calls = Calls(n);
  std::vector<std::size_t> made;
  for (std::size_t i = 0; i < n; ++i)
    if (counts_[i] != 0) made.push_back(i);
  // Costliest first; equal times keep table order.
  std::stable_sort(made.begin(), made.end(), [&](std::size_t a, std::size_t b) { return spent_[a] > spent_[b]; });
  std::ostringstream out;
  out << Row("port", "call", "count", "total ms", "mean us", "");
  std::map<std::string, std::pair<std::uint64_t, std::chrono::nanoseconds>> ports;
  for (std::size_t i : made) {
    char mean[32];
    // Only calls with a nonzero count get here, so the division is defined: 3 calls in 4,500,000
    // ns give 1500.0.
    std::snprintf(mean, sizeof mean, "%.1f",
                  static_cast<double>(spent_[i].count()) / 1e3 / static_cast<double>(counts_[i]));
    out << Row(calls[i].port, calls[i].call, std::to_string(counts_[i]), Milliseconds(spent_[i]), mean,
               calls[i].mutating ? "mutating" : "");
    // A port's first lookup inserts a zeroed pair; the map later lists ports by name, not by time.
    auto& port = ports[calls[i].port];
    port.first += counts_[i];
    port.second += spent_[i];
  }
  out << "-- per port\n";
  for (const auto& [name, sums] : ports)
    out << Row(name, "", std::to_string(sums.first), Milliseconds(sums.second), "", "");
  out << "-- calls " << Total() << ", of them mutating " << Mutating() << "\n";
  return out.str();
}

}  // namespace platform::profile
