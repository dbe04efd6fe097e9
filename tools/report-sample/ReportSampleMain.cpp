// report-sample OUTDIR: runs the cleanup over a small document on a simulated
// machine where one component fails, one warns and the rest succeed, and
// copies the report, its stylesheet and its page into OUTDIR. Prints one line
// per reported package: its name, the result label the page must show, and its
// version, separated by tabs.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Cleanup.h"
#include "common/ItemResults.h"
#include "common/LogFile.h"
#include "Machine.h"
#include "ModuleState.h"
#include "text/Text.h"

namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary);
  out << bytes;
  return static_cast<bool>(out);
}

const char kDocument[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoDrivers>
    <Drivers Key="TarvoDisplayDriver" id="{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp" productver="8.1.0.0" size="90">
      <FILES><FILE>Windows\\System32\\drivers\\tvdisp.sys</FILE></FILES>
    </Drivers>
    <Drivers Key="TarvoAudioDriver" id="{4D36E96C-E325-11CE-BFC1-08002BE10318};tvaudio" productver="6.0.1.7" size="40">
      <FILES><FILE>Windows\\System32\\drivers\\tvaudio.sys</FILE><FILE>Windows\\System32\\tvaudapo.dll</FILE></FILES>
    </Drivers>
  </TarvoDrivers>
  <TarvoApplications>
    <Applications Key="TarvoControlCentre" id="{8F83EC19-A06B-5E57-A2AB-D78EF320F662}" productver="4.2 &amp; later" size="12">
      <REGISTRY><RVAL>HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\ControlCentre</RVAL></REGISTRY>
    </Applications>
    <Applications Key="Ondix" id="{D36FCB94-A5F9-5AC9-A5BF-24C644B103F7}" productver="3.2" size="0"/>
  </TarvoApplications>
</ROOT>
)";

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: report-sample STYLESHEET OUTDIR\n";
    return 2;
  }
  const std::string out = argv[2];
  sim::Machine machine;
  auto guard = machine.Install();
  machine.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"), platform::ResourceId::Int(2110),
                          ReadFile(argv[1]));
  const std::wstring temp = machine.files.tempPath;
  const std::wstring config = temp + L"\\ONDIXCONFIG.XML";
  machine.files.PlantFile(config, kDocument);
  // The display driver's file is held open: its one file stays, the component fails.
  machine.files.PlantFile(L"C:\\Windows\\System32\\drivers\\tvdisp.sys", "x");
  machine.files.HoldOpen(L"C:\\Windows\\System32\\drivers\\tvdisp.sys");
  // One of the audio driver's two files is held: that component warns.
  machine.files.PlantFile(L"C:\\Windows\\System32\\drivers\\tvaudio.sys", "x");
  machine.files.PlantFile(L"C:\\Windows\\System32\\tvaudapo.dll", "x");
  machine.files.HoldOpen(L"C:\\Windows\\System32\\tvaudapo.dll");

  CCleanup cleanup(config);
  if (cleanup.ValidateConfigXMLExists() != 1) return 1;
  const int result = cleanup.PerformCleanup({});
  std::cerr << "PerformCleanup: " << result << "\n";

  for (const auto& [name, path] : {std::pair<const char*, std::wstring>{"report.xml", temp + L"\\report.xml"},
                                   {"report.xml.xsl", temp + L"\\report.xml.xsl"},
                                   {"report.html", temp + L"\\report.html"}}) {
    if (!machine.files.Exists(path) || !WriteFile(out + "/" + name, machine.files.Content(path))) {
      std::cerr << "not written: " << name << "\n";
      return 1;
    }
  }
  // What the page must show besides: each component's items (component, outcome, target) in
  // the record's order, and the run's error lines.
  std::ostringstream items;
  for (const results::Component& component : results::CurrentRecord().components)
    for (const results::Item& item : component.items)
      items << text::ToUtf8(component.key) << '\t' << text::ToUtf8(results::OutcomeName(item.outcome)) << '\t'
            << text::ToUtf8(item.target.empty() ? item.entry : item.target) << '\n';
  std::ostringstream errors;
  std::istringstream log(machine.files.Content(LogFilePath()));
  for (std::string line; std::getline(log, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.rfind("Error::", 0) == 0) errors << line << '\n';
  }
  if (!WriteFile(out + "/items.tsv", items.str()) || !WriteFile(out + "/errors.txt", errors.str())) return 1;
  for (const PackageData& p : g_packages) {
    const auto status = g_componentStatus.find(p.name);
    const char* label = status == g_componentStatus.end() ? ""
                        : status->second == 1             ? "Success"
                        : status->second == 0             ? "Warn"
                                                          : "Fail";
    std::cout << text::ToUtf8(p.name) << '\t' << label << '\t' << text::ToUtf8(p.version) << '\n';
  }
  return 0;
}
