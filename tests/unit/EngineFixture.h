// A simulated machine with the engine's stylesheet resource in its Cleanup.dll,
// the configuration document in the temporary folder, and the engine's module
// state emptied after every test; nothing may be left open (simtest::MachineTest).
#pragma once
#include <gtest/gtest.h>

#include "Cleanup.h"
#include "Documents.h"
#include "Machine.h"
#include "SimMachineFixture.h"
#include "ModuleState.h"
#include "common/LogFile.h"
#include "text/Text.h"

namespace enginetest {

// UTF-16LE bytes (after a byte-order mark, which is dropped) as UTF-8.
inline std::string FromUtf16Le(const std::string& bytes) {
  std::wstring out;
  std::size_t i = bytes.rfind("\xFF\xFE", 0) == 0 ? 2 : 0;
  for (; i + 1 < bytes.size(); i += 2) {
    std::uint32_t u = static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8);
    if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
      const std::uint32_t d = static_cast<unsigned char>(bytes[i + 2]) | (static_cast<unsigned char>(bytes[i + 3]) << 8);
      u = 0x10000 + ((u - 0xD800) << 10) + (d - 0xDC00);
      i += 2;
    }
    out += static_cast<wchar_t>(u);
  }
  return text::ToUtf8(out);
}

// The log's lines without their CR LF.
inline std::vector<std::string> Lines(const std::string& log) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
    out.push_back(log.substr(start, end - start));
  return out;
}

// The positions of `wanted` in `lines`, in order; fails the test when one is missing.
inline void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& wanted) {
  std::size_t at = 0;
  for (const std::string& w : wanted) {
    while (at < lines.size() && lines[at] != w) ++at;
    ASSERT_LT(at, lines.size()) << "missing, or out of order: " << w;
    ++at;
  }
}

class EngineTest : public simtest::MachineTest {
 protected:
  sim::SimFileSystem& files = machine.files;
  const std::wstring temp = files.tempPath;
  const std::wstring config = temp + L"\\ONDIXCONFIG.XML";
  const std::wstring report = temp + L"\\report.xml";

  EngineTest() {
    machine.resources.Plant(L"Cleanup.dll", platform::ResourceId::Str(L"REPORT.XSL"),
                            platform::ResourceId::Int(2110), fixtures::ShippedStylesheet());
  }
  ~EngineTest() override {
    ResetModuleState();
  }

  // Loads the document (LF line ends, as shipped after conversion) and returns the reader's answer.
  int Load(const std::string& xml) {
    files.PlantFile(config, fixtures::AsShipped(xml));
    return CCleanup(config).ValidateConfigXMLExists();
  }
  // Loads the document and runs the cleanup over it.
  int Run(const std::string& xml, std::vector<std::wstring> inbox = {}) {
    EXPECT_EQ(Load(xml), 1);
    return CCleanup(config).PerformCleanup(std::move(inbox));
  }
  std::string Log() { return files.Content(LogFilePath()); }
  std::vector<std::string> LogLines() { return Lines(Log()); }
  void ClearLog() { files.PlantFile(LogFilePath(), ""); }
  std::string ReportText() { return FromUtf16Le(files.Content(report)); }
};

// <ROOT> with the two groups around the given entries.
inline std::string Document(const std::string& drivers, const std::string& applications) {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ROOT>\n<TarvoDrivers>\n" + drivers +
         "</TarvoDrivers>\n<TarvoApplications>\n" + applications + "</TarvoApplications>\n</ROOT>\n";
}

// One entry of the given element (Drivers or Applications) with its items' XML.
inline std::string Entry(const std::string& element, const std::string& key, const std::string& id,
                         const std::string& items, const std::string& version = "1.0", const std::string& size = "4") {
  return "<" + element + " Key=\"" + key + "\" id=\"" + id + "\" productver=\"" + version + "\" size=\"" + size +
         "\">" + items + "</" + element + ">\n";
}

}  // namespace enginetest
