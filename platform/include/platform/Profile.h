// Counting and timing of platform calls: decorators (generated from the port
// headers by tools/gen_profiled_ports.py) that forward every call unchanged and
// record how often each call was made and how long it took. The tests and the
// benchmark wrap a platform in them directly. Only a profiled build
// (-DTARVO_PROFILE=ON, bin/profiled/) wraps a module's default platform: when
// the environment variable TARVO_PROFILE names a file, the module appends its
// summary to that file at exit. The shipped binaries read no such variable.
#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"

namespace platform::profile {

struct CallInfo {
  const char* port;
  const char* call;
  bool mutating;  // changes the machine (deletes, writes, stops, starts, ends, creates)
};

// Every call of every port the headers declare, in one table.
const CallInfo* Calls(std::size_t& count);

class Recorder {
 public:
  Recorder();
  void Add(std::size_t call, std::chrono::steady_clock::duration spent);
  std::uint64_t Count(std::size_t call) const { return counts_.at(call); }
  std::chrono::nanoseconds Spent(std::size_t call) const { return spent_.at(call); }
  // Calls made in all, and of them the mutating ones.
  std::uint64_t Total() const;
  std::uint64_t Mutating() const;
  // A table of the calls that were made, most time first, with totals per port.
  std::string Summary() const;

 private:
  std::vector<std::uint64_t> counts_;
  std::vector<std::chrono::nanoseconds> spent_;
};

// Times one call from its construction to its destruction.
class Timed {
 public:
  Timed(Recorder& recorder, std::size_t call)
      : recorder_(recorder), call_(call), start_(std::chrono::steady_clock::now()) {}
  ~Timed() { recorder_.Add(call_, std::chrono::steady_clock::now() - start_); }
  Timed(const Timed&) = delete;
  Timed& operator=(const Timed&) = delete;

 private:
  Recorder& recorder_;
  std::size_t call_;
  std::chrono::steady_clock::time_point start_;
};

// A platform whose every port records into `recorder` and forwards to `inner`'s.
class Wrapped {
 public:
  Wrapped(const Platform& inner, Recorder& recorder);
  ~Wrapped();
  Wrapped(const Wrapped&) = delete;
  Wrapped& operator=(const Wrapped&) = delete;
  const Platform& platform() const { return platform_; }

 private:
  struct Ports;
  std::unique_ptr<Ports> ports_;
  Platform platform_;
};

// A profiled build only: `inner` itself, or (with TARVO_PROFILE set) the module's one
// profiled copy of it.
const Platform& ProfiledDefault(const Platform& inner);

// The file name of the module this code is linked into (the adapter answers).
std::wstring OwnModulePath();

}  // namespace platform::profile
