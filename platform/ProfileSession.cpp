// The profile of a real run, in a profiled build only (TARVO_PROFILE=ON): with the
// environment variable TARVO_PROFILE naming a file, the module's default platform is wrapped
// in the counting decorators, and at exit the module appends its summary to that file.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/Profile.h"

namespace platform::profile {

namespace {

std::string Milliseconds(std::chrono::nanoseconds ns) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", static_cast<double>(ns.count()) / 1e6);
  return text;
}

struct Session {
  Session(const Platform& inner, std::string file)
      : path(std::move(file)), wrapped(inner, recorder), start(std::chrono::steady_clock::now()) {}
  std::string path;
  Recorder recorder;
  Wrapped wrapped;
  std::chrono::steady_clock::time_point start;
};

// Never destroyed: a call made while the module unloads must still find its ports.
Session* g_session = nullptr;

std::string Narrow(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}

void WriteSummary() {
  if (g_session == nullptr) return;
  const auto wall = std::chrono::steady_clock::now() - g_session->start;
  std::chrono::nanoseconds inside(0);
  std::size_t n = 0;
  Calls(n);
  for (std::size_t i = 0; i < n; ++i) inside += g_session->recorder.Spent(i);
  std::FILE* file = std::fopen(g_session->path.c_str(), "a");
  if (file == nullptr) return;
  const std::string head = "== " + Narrow(OwnModulePath()) + ": " +
                           Milliseconds(std::chrono::duration_cast<std::chrono::nanoseconds>(wall)) +
                           " ms from its first platform call to its exit, " + Milliseconds(inside) +
                           " ms inside platform calls\n";
  const std::string body = g_session->recorder.Summary();
  std::fputs(head.c_str(), file);
  std::fputs(body.c_str(), file);
  std::fputs("\n", file);
  std::fclose(file);
}

}  // namespace

const Platform& ProfiledDefault(const Platform& inner) {
  if (g_session == nullptr) {
    const char* path = std::getenv("TARVO_PROFILE");
    if (path == nullptr || *path == 0) return inner;
    g_session = new Session(inner, path);
    std::atexit(WriteSummary);
  }
  return g_session->wrapped.platform();
}

}  // namespace platform::profile
