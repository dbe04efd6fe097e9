// Every item of the shipped configuration document, removed one at a time on a
// fresh simulated machine that holds exactly what the item names: the safety net
// must refuse none of them, and each must take what it names.
#include <gtest/gtest.h>

#include "Documents.h"
#include "Machine.h"
#include "SimMachineFixture.h"
#include "ParseXML.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteFiles.h"
#include "removal/CDeleteRegistry.h"

namespace {

std::string ShippedBytes() { return fixtures::ReadHostFile(TARVO_SHIPPED_CONFIG); }

// The items of one kind, in document order, read by the engine's own reader.
std::list<std::wstring> Items(const std::wstring& tag) {
  sim::Machine machine;
  auto guard = machine.Install();
  const std::wstring path = machine.files.tempPath + L"ONDIXCONFIG.XML";
  machine.files.PlantFile(path, ShippedBytes());
  CParseXML reader;
  EXPECT_TRUE(reader.LoadXML(path));
  return reader.GetNodeValues(L"ROOT//" + tag);
}

// The configuration's separators as the platform reads them: a run of backslashes is one.
std::wstring Single(const std::wstring& path) {
  std::wstring out;
  for (wchar_t ch : path)
    if (ch != L'\\' || out.empty() || out.back() != L'\\') out += ch;
  return out;
}

// The one place a file or folder item names, composed independently of the engine.
std::wstring Target(const sim::Machine& m, const std::wstring& item) {
  if (item.rfind(L"%APPDATA%", 0) == 0) return m.files.appData + Single(item.substr(9));
  if (item.rfind(L"%LOCALAPPDATA%", 0) == 0) return m.files.localAppData + Single(item.substr(14));
  return L"C:\\" + Single(item);
}

class ShippedDocumentTest : public ::testing::Test {
 protected:
  // Runs one removal on a fresh machine prepared by `plant`; checks the machine afterwards.
  template <typename Plant, typename Remove, typename Check>
  void Each(const std::wstring& item, Plant plant, Remove remove, Check check) {
    sim::Machine m;
    auto guard = m.Install();
    plant(m);
    EXPECT_EQ(remove(), 1) << text::ToUtf8(item);
    check(m);
    const std::string log = m.files.Content(LogFilePath());
    EXPECT_EQ(log.find("Not deleted"), std::string::npos) << log;
    simtest::ExpectNothingLeftOpen(m, text::ToUtf8(item));
  }
};

TEST_F(ShippedDocumentTest, EveryKeyItemDeletesTheKeyItNames) {
  const std::list<std::wstring> items = Items(L"RVAL");
  ASSERT_EQ(items.size(), 332u);
  for (const std::wstring& item : items) {
    CDeleteRegistry registry;
    const std::vector<std::wstring> parts = registry.SeperateHKEYandKey(item);
    ASSERT_EQ(parts.size(), 2u) << text::ToUtf8(item);
    const platform::Handle root = registry.GetHKEY(parts[0]);
    ASSERT_NE(root, platform::kNullHandle) << text::ToUtf8(item);
    // The key the item plainly names, read from the item itself rather than from the split.
    std::wstring key = Single(item.substr(item.find(L'\\') + 1));
    if (!key.empty() && key[0] == L'\\') key.erase(0, 1);
    const std::size_t star = key.find(L"S-1-5-21-***");
    if (star != std::wstring::npos) key.replace(star, 12, sim::SimRegistry::kUserSid);
    Each(
        item, [&](sim::Machine& m) { m.registry.PlantValue(root, key, L"Level"); },
        [&] { return registry.DeleteRegKey(parts); },
        [&](sim::Machine& m) { EXPECT_FALSE(m.registry.KeyExists(root, key)) << text::ToUtf8(item); });
  }
}

TEST_F(ShippedDocumentTest, EveryFileItemDeletesTheFileItNames) {
  const std::list<std::wstring> items = Items(L"FILE");
  ASSERT_EQ(items.size(), 362u);
  for (const std::wstring& item : items) {
    std::wstring target;
    Each(
        item,
        [&](sim::Machine& m) {
          target = Target(m, item);
          m.files.PlantFile(target, "x");
        },
        [&] { return CDeleteFiles().DeleteFiles({item}); },
        [&](sim::Machine& m) { EXPECT_FALSE(m.files.Exists(target)) << text::ToUtf8(item); });
  }
}

TEST_F(ShippedDocumentTest, EveryFolderItemDeletesTheFolderOrUninstallsThePackageItNames) {
  const std::list<std::wstring> items = Items(L"DIRECTORY");
  ASSERT_EQ(items.size(), 134u);
  std::size_t packages = 0;
  for (const std::wstring& item : items) {
    std::wstring target, published;
    const std::size_t star = item.find(L'*');
    Each(
        item,
        [&](sim::Machine& m) {
          if (star == std::wstring::npos) {
            target = Target(m, item);
            m.files.PlantFile(target + L"\\inside.dat", "x");
            return;
          }
          // A package folder whose name begins as the pattern's last name does.
          const std::wstring pattern = Single(item.substr(0, star));
          const std::wstring prefix = pattern.substr(pattern.find_last_of(L'\\') + 1);
          target = m.driverPackages.StoreFolder() + L"\\" + prefix + L"x_amd64_0123";
          published = m.driverPackages.PlantPackage(prefix + L"x_amd64_0123", L"package.inf",
                                                    "; " + text::ToUtf8(item) + "\r\n[Version]\r\nProvider=Tarvo\r\n");
        },
        [&] { return CDeleteFiles().DeleteDirs({item}); },
        [&](sim::Machine& m) {
          EXPECT_FALSE(m.files.Exists(target)) << text::ToUtf8(item);
          if (!published.empty()) {
            EXPECT_FALSE(m.files.Exists(published)) << text::ToUtf8(item);
          }
        });
    if (star != std::wstring::npos) ++packages;
  }
  EXPECT_GT(packages, 0u);
}

}  // namespace
