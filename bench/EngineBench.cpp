// PerformCleanup over the simulated machine: the shipped document on a
// machine planted with everything it names, and generated documents (with
// their machines) 10x and 100x larger: more components and more items per
// component. Reports CPU time per run, platform calls per configured item
// (all calls, and the mutating ones the machine's journal records) and the
// process's peak memory. It measures; it never fails on a time, but it fails
// (exit code 1) when a run leaves any configured item on its machine, or ends
// with another result than 1. `--smoke` runs every case once: the test
// command's check that each run finishes and removes what it should.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "Cleanup.h"
#include "Machine.h"
#include "ModuleState.h"
#include "text/Text.h"
#include "platform/Profile.h"
#include "preview/Preview.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

const char* const kItems[] = {"RVAL", "KVAL", "FILE", "DIRECTORY", "SERVICESTOP", "SERVICESTART", "SERVICEDELETE",
                              "PROCESSSTOP"};

bool IsItem(const pugi::xml_node& n) {
  for (const char* name : kItems)
    if (std::string(n.name()) == name) return true;
  return false;
}

// An item's text made distinct for copy `j`, in the form its kind expects.
std::string Variant(const std::string& kind, const std::string& text, int j) {
  const std::string tag = "_i" + std::to_string(j);
  if (kind == "DIRECTORY" && !text.empty() && text.back() == '*') return text.substr(0, text.size() - 1) + tag + "*";
  if (kind == "PROCESSSTOP" && text.size() > 4) return text.substr(0, text.size() - 4) + tag + text.substr(text.size() - 4);
  return text + tag;
}

// The shipped document with every entry copied `entryCopies` times (keys made unique) and every
// item copied `itemCopies` times (values made unique).
std::string Scaled(const std::string& shipped, int entryCopies, int itemCopies) {
  pugi::xml_document doc;
  doc.load_buffer(shipped.data(), shipped.size());
  for (const char* group : {"TarvoDrivers", "TarvoApplications"}) {
    pugi::xml_node parent = doc.child("ROOT").child(group);
    std::vector<pugi::xml_node> entries;
    for (pugi::xml_node e : parent.children()) entries.push_back(e);
    for (pugi::xml_node e : entries) {
      std::vector<pugi::xml_node> items;
      for (const pugi::xpath_node& n : e.select_nodes(".//*"))
        if (IsItem(n.node())) items.push_back(n.node());
      for (pugi::xml_node item : items) {
        for (int j = 1; j < itemCopies; ++j) {
          pugi::xml_node copy = item.parent().insert_copy_after(item, item);
          copy.text().set(Variant(item.name(), item.text().get(), j).c_str());
        }
      }
      for (int r = 1; r < entryCopies; ++r) {
        pugi::xml_node copy = parent.append_copy(e);
        copy.attribute("Key").set_value((std::string(e.attribute("Key").value()) + "_r" + std::to_string(r)).c_str());
      }
    }
  }
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

std::wstring Wide(const pugi::xml_node& n) { return text::FromUtf8(n.text().get()); }

// One configured item as planted: what it is, and whether the machine still holds it.
struct Planted {
  std::wstring what;
  std::function<bool(const sim::Machine&)> present;
};

// Lays everything the document names into the machine; one record per configured item.
std::vector<Planted> Plant(sim::Machine& m, const std::string& document) {
  pugi::xml_document doc;
  doc.load_buffer(document.data(), document.size());
  std::vector<Planted> planted;
  std::map<std::wstring, std::wstring> packages;  // pattern's stem: the package's published INF
  for (const pugi::xpath_node& x : doc.select_nodes("//*")) {
    const pugi::xml_node n = x.node();
    if (!IsItem(n)) continue;
    const std::string kind = n.name();
    std::wstring value = Wide(n);
    if (kind == "RVAL") {
      const std::size_t cut = value.find(L'\\');
      const std::wstring hive = value.substr(0, cut);
      std::wstring path = value.substr(cut + 2);
      const std::size_t star = path.find(L"S-1-5-21-***");
      if (star != std::wstring::npos) path.replace(star, 12, sim::SimRegistry::kUserSid);
      const platform::Handle root = hive == L"HKEY_LOCAL_MACHINE" ? platform::kHkeyLocalMachine
                                    : hive == L"HKEY_CURRENT_USER" ? platform::kHkeyCurrentUser
                                    : hive == L"HKEY_USERS"        ? platform::kHkeyUsers
                                    : hive == L"HKEY_CLASSES_ROOT" ? platform::kHkeyClassesRoot
                                                                   : platform::kHkeyCurrentConfig;
      m.registry.PlantKey(root, path);
      planted.push_back({value, [root, path](const sim::Machine& mm) { return mm.registry.KeyExists(root, path); }});
    } else if (kind == "FILE" || kind == "DIRECTORY") {
      std::wstring path;
      if (value.rfind(L"%APPDATA%", 0) == 0) path = m.files.appData + value.substr(9);
      else if (value.rfind(L"%LOCALAPPDATA%", 0) == 0) path = m.files.localAppData + value.substr(14);
      else path = L"C:\\" + value;
      if (kind == "FILE") {
        m.files.PlantFile(path, "x");
      } else if (value.back() == L'*') {
        const std::wstring segment = value.substr(value.find_last_of(L'\\') + 1, std::wstring::npos);
        const std::wstring stem = segment.substr(0, segment.size() - 1);
        // One package per pattern, however many entries name it; it is gone when its published INF is.
        auto known = packages.find(stem);
        if (known == packages.end())
          // Each package's INF has bytes of its own: the store finds a package by its INF's bytes.
          known = packages
                      .emplace(stem, m.driverPackages.PlantPackage(stem + L"amd64_0001", stem + L".inf",
                                                                   "[Version]\r\nProvider=Tarvo\r\n; " +
                                                                       text::ToUtf8(stem) + "\r\n"))
                      .first;
        path = known->second;
      } else {
        m.files.PlantFile(path + L"\\planted.txt", "x");
      }
      planted.push_back({value, [path](const sim::Machine& mm) { return mm.files.Exists(path); }});
    } else if (kind == "SERVICESTOP" || kind == "SERVICESTART" || kind == "SERVICEDELETE") {
      if (!m.services.Exists(value)) m.services.PlantService(value);
      // Stopping and starting leave the service; only a deletion takes it.
      if (kind == "SERVICEDELETE")
        planted.push_back({value, [value](const sim::Machine& mm) { return mm.services.Exists(value); }});
    } else if (kind == "PROCESSSTOP") {
      m.processes.Start(value);
      planted.push_back({value, [value](const sim::Machine& mm) { return mm.processes.Running(value) > 0; }});
    }
  }
  return planted;
}

// Set when a run left something or answered another result than 1: the process then ends with 1.
bool runFailed = false;

// `kept`: the configured items a run leaves by design (each named once). `throughPreview`: the
// same run through the preview (preview/Preview.h): the machine must then keep every item and
// record no change at all, while the preview keeps the run's changes.
void RunCleanup(benchmark::State& state, const char* name, const std::string& document,
                const std::set<std::wstring>& kept = {}, bool throughPreview = false) {
  const std::string stylesheet = ReadFile(TARVO_DATA_DIR "/report.xsl");
  std::uint64_t calls = 0, mutating = 0, runs = 0, changes = 0;
  std::size_t items = 0;
  std::set<std::wstring> left;
  for (auto _ : state) {
    state.PauseTiming();
    auto machine = std::make_unique<sim::Machine>();
    machine->resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                             stylesheet);
    const std::wstring config = machine->files.tempPath + L"\\ONDIXCONFIG.XML";
    machine->files.PlantFile(config, document);
    const std::vector<Planted> planted = Plant(*machine, document);
    items = planted.size();
    // The profile's decorators count every call the run makes.
    platform::profile::Recorder recorder;
    const platform::Platform ports = machine->Ports();
    std::unique_ptr<preview::Preview> pv;
    if (throughPreview) pv = std::make_unique<preview::Preview>(ports, preview::Options{});
    platform::profile::Wrapped counting(pv ? pv->Ports() : ports, recorder);
    platform::ScopedPlatform guard(counting.platform());
    // The document is loaded before the run, as the program loads it: the run alone is measured.
    CCleanup cleanup(config);
    cleanup.ValidateConfigXMLExists();
    const std::uint64_t callsBefore = recorder.Total();
    const std::size_t journalBefore = machine->kernel.journal.size();
    int result = 0;
    // The registry's user-key listing goes to the simulated machine's standard output.
    state.ResumeTiming();
    result = cleanup.PerformCleanup({});
    state.PauseTiming();
    benchmark::DoNotOptimize(result);
    calls += recorder.Total() - callsBefore;
    mutating += machine->kernel.journal.size() - journalBefore;
    if (pv) {
      changes += pv->Changes().size();
      if (machine->kernel.journal.size() != journalBefore && !runFailed) {
        runFailed = true;
        std::fprintf(stderr, "%s: the machine below the preview changed: %s\n", name,
                     text::ToUtf8(machine->kernel.journal[journalBefore]).c_str());
      }
    }
    ++runs;
    // Every configured item is planted, and none is one the engine must spare: all must go.
    if (result != 1 && !runFailed) {
      runFailed = true;
      std::fprintf(stderr, "%s: PerformCleanup answered %d; the log's first errors:\n", name, result);
      std::istringstream log(machine->files.Content(machine->files.tempPath + L"\\TarvoCleanupUtility.log"));
      int shown = 0;
      for (std::string line; shown < 10 && std::getline(log, line);)
        if (line.rfind("Error::", 0) == 0 || line.rfind("Exception::", 0) == 0) {
          std::fprintf(stderr, "  %s\n", line.c_str());
          ++shown;
        }
    }
    for (const Planted& p : planted)
      if (p.present(*machine)) left.insert(p.what);
    // Through the preview every item stays on the machine.
    if (pv) {
      std::set<std::wstring> all;
      for (const Planted& p : planted) all.insert(p.what);
      if (left == all) left = kept;
    }
    ResetModuleState();
    machine.reset();
    state.ResumeTiming();
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["items"] = static_cast<double>(items);
  state.counters["calls_per_item"] = static_cast<double>(calls) / static_cast<double>(runs * items);
  state.counters["mutating_per_item"] = static_cast<double>(mutating) / static_cast<double>(runs * items);
  state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  state.counters["items_left"] = static_cast<double>(left.size());
  if (throughPreview) {
    state.counters["preview_changes_per_item"] = static_cast<double>(changes) / static_cast<double>(runs * items);
    if (changes == 0 && !runFailed) {
      runFailed = true;
      std::fprintf(stderr, "%s: the preview kept %llu changes for %zu items\n", name,
                   static_cast<unsigned long long>(changes), items);
    }
  }
  if (left != kept) {
    runFailed = true;
    std::fprintf(stderr, "%s: the run left %zu configured items, %zu expected; left:\n", name, left.size(), kept.size());
    std::size_t shown = 0;
    for (const std::wstring& what : left)
      if (shown++ < 10) std::fprintf(stderr, "  %s\n", text::ToUtf8(what).c_str());
  }
}

const std::string& Shipped() {
  static const std::string doc = ReadFile(TARVO_DATA_DIR "/ONDIXCONFIG.XML");
  return doc;
}

// Every configured item goes: a vendor key is named again after the last product whose keys it
// holds, so it is empty by then.
void BM_Shipped(benchmark::State& state) { RunCleanup(state, "BM_Shipped", Shipped()); }
// The same run through the preview: what it costs to tell what the run would do.
void BM_ShippedPreview(benchmark::State& state) { RunCleanup(state, "BM_ShippedPreview", Shipped(), {}, true); }
void BM_Generated10x(benchmark::State& state) {
  static const std::string doc = Scaled(Shipped(), 5, 2);
  RunCleanup(state, "BM_Generated10x", doc);
}
void BM_Generated100x(benchmark::State& state) {
  static const std::string doc = Scaled(Shipped(), 10, 10);
  RunCleanup(state, "BM_Generated100x", doc);
}

}  // namespace

int main(int argc, char** argv) {
  // "--smoke": every case once (the benchmark library would refuse the unknown flag).
  bool smoke = false;
  int kept = 0;
  for (int i = 0; i < argc; ++i) {
    if (i > 0 && std::strcmp(argv[i], "--smoke") == 0) {
      smoke = true;
      continue;
    }
    argv[kept++] = argv[i];
  }
  argc = kept;
  struct Case {
    const char* name;
    void (*run)(benchmark::State&);
    int iterations;  // 0: as many as the library chooses
  };
  const Case cases[] = {{"BM_Shipped", BM_Shipped, 0}, {"BM_ShippedPreview", BM_ShippedPreview, 0},
                        {"BM_Generated10x", BM_Generated10x, 0},
                        {"BM_Generated100x", BM_Generated100x, 3}};
  for (const Case& c : cases) {
    auto* b = benchmark::RegisterBenchmark(c.name, c.run)->Unit(benchmark::kMillisecond);
    if (smoke || c.iterations > 0) b->Iterations(smoke ? 1 : c.iterations);
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return runFailed ? 1 : 0;
}
