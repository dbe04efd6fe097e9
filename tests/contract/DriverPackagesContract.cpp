// DriverPackageUninstallW: the simulated driver store on Linux, our own
// difxapi.dll over Wine's SetupAPI in the Windows builds.
#include "ContractEnv.h"
#include "PlantedPackage.h"
#include "PreCleanupPlanting.h"
#include "Wine.h"
#include "text/Text.h"

namespace {

using contract::ContractTest;
using contract::Exists;
using contract::PlantedPackage;

class DriverPackagesContract : public ContractTest {
 protected:
  platform::DriverPackages& difx = platform::DriverPackagesPort();
  std::wstring Unique() const { return env.UniqueName(L"tarvoctr"); }

  std::uint32_t Uninstall(const std::wstring& inf, std::uint32_t flags) {
    bool needReboot = true;  // sentinel: the call must fill it in
    const std::uint32_t rc = difx.DriverPackageUninstallW(inf, flags, needReboot);
    EXPECT_FALSE(needReboot);
    return rc;
  }
};

TEST_F(DriverPackagesContract, ForcedUninstallTakesThePublishedCopyAndTheStoreFolder) {
  PlantedPackage package(Unique() + L".inf_amd64_1a2b", L"tarvoexample.inf", contract::TinyInf(Unique()));
  ASSERT_TRUE(package.ok);
  EXPECT_EQ(Uninstall(package.inf, platform::kDriverPackageForce), 0u);
  EXPECT_FALSE(Exists(package.published));
  EXPECT_FALSE(Exists(package.published.substr(0, package.published.size() - 4) + L".pnf"));
  EXPECT_FALSE(Exists(package.folder));
}

TEST_F(DriverPackagesContract, StorePathWithDoubledSeparatorsIsTheSamePackage) {
  PlantedPackage package(Unique() + L".inf_amd64_1a2b", L"tarvoexample.inf", contract::TinyInf(Unique()));
  ASSERT_TRUE(package.ok);
  // As the driver-package step builds it from the configuration's pattern.
  std::wstring doubled;
  for (wchar_t ch : package.folder) doubled += ch == L'\\' ? std::wstring(L"\\\\") : std::wstring(1, ch);
  EXPECT_EQ(Uninstall(doubled + L"\\tarvoexample.inf", platform::kDriverPackageForce | platform::kDriverPackageSilent),
            0u);
  EXPECT_FALSE(Exists(package.published));
  EXPECT_FALSE(Exists(package.folder));
}

TEST_F(DriverPackagesContract, PackageNeverPublishedIsNotInTheStore) {
  PlantedPackage package(Unique() + L".inf_amd64_1a2b", L"tarvoexample.inf", contract::TinyInf(Unique()),
                         /*publish=*/false);
  ASSERT_TRUE(package.ok);
  EXPECT_EQ(Uninstall(package.inf, platform::kDriverPackageForce), platform::err::kDriverPackageNotInStore);
  EXPECT_TRUE(Exists(package.inf));
}

TEST_F(DriverPackagesContract, InfOutsideTheStoreFindsItsPackageAndLeavesItsOwnFile) {
  PlantedPackage package(Unique() + L".inf_amd64_1a2b", L"tarvoexample.inf", contract::TinyInf(Unique()));
  ASSERT_TRUE(package.ok);
  const std::wstring source = env.Scratch() + L"\\tarvoexample.inf";
  ASSERT_TRUE(contract::WriteWholeFile(source, contract::TinyInf(Unique())));
  EXPECT_EQ(Uninstall(source, platform::kDriverPackageForce), 0u);
  EXPECT_FALSE(Exists(package.published));
  EXPECT_FALSE(Exists(package.folder));
  EXPECT_TRUE(Exists(source));
}

TEST_F(DriverPackagesContract, NoInfFileThere) {
  const std::wstring base = env.Scratch();
  for (const std::wstring& inf : {std::wstring(), base + L"\\absent.inf", base + L"\\absent\\deeper.inf", base})
    EXPECT_EQ(Uninstall(inf, platform::kDriverPackageForce), platform::err::kFileNotFound)
        << std::string(inf.begin(), inf.end());
}

TEST_F(DriverPackagesContract, DefaultUninstallRemovesAPackageNoDeviceUsesAndKeepsOneADeviceUses) {
  // As Windows: without force a package goes when no present device's driver is it, and stays
  // (ERROR_INF_IN_USE_BY_DEVICES) while one is. Wine's SetupUninstallOEMInfW without
  // SUOI_FORCEDELETE deletes nothing whatever uses the package; our difxapi.dll looks at the
  // devices itself, so the same holds there.
  PlantedPackage unused(Unique() + L".inf_amd64_1a2b", L"tarvoexample.inf", contract::TinyInf(Unique() + L"u"));
  PlantedPackage used(Unique() + L".inf_amd64_3c4d", L"tarvoexample.inf", contract::TinyInf(Unique() + L"d"));
  ASSERT_TRUE(unused.ok && used.ok);
  contract::PlantedDevice device(env, L"{78A1C341-4539-11D3-B88D-00C04FAD5171}", Unique() + L" device", L"",
                                 used.published);
  ASSERT_TRUE(device.ok);

  EXPECT_EQ(Uninstall(unused.inf, 0), 0u);
  EXPECT_FALSE(Exists(unused.published));
  EXPECT_FALSE(Exists(unused.folder));

  EXPECT_EQ(Uninstall(used.inf, 0), platform::err::kInfInUseByDevices);
  EXPECT_EQ(Uninstall(used.inf, platform::kDriverPackageSilent), platform::err::kInfInUseByDevices);
  EXPECT_TRUE(Exists(used.published));
  EXPECT_TRUE(Exists(used.folder));

  // Forced, it goes all the same (the program's own uninstall asks for that).
  EXPECT_EQ(Uninstall(used.inf, platform::kDriverPackageForce | platform::kDriverPackageDeleteFiles), 0u);
  EXPECT_FALSE(Exists(used.published));
  EXPECT_FALSE(Exists(used.folder));
}

TEST_F(DriverPackagesContract, CopyIntoTheStorePublishesThePackageOnce) {
  const std::wstring unique = Unique();
  PlantedPackage package(unique + L".inf_amd64_0001", L"tarvoexample.inf", contract::TinyInf(unique), false);
  ASSERT_TRUE(package.ok);
  std::wstring published;
  ASSERT_TRUE(difx.SetupCopyOEMInfW(package.inf, published)) << platform::SystemPort().GetLastError();
  const std::wstring name = published.substr(published.find_last_of(L'\\') + 1);
  EXPECT_EQ(platform::SystemPort().CompareStringOrdinal(published.substr(0, published.size() - name.size() - 1),
                                                         contract::InfFolder(), true),
            2)  // CSTR_EQUAL: Wine names the folder "inf"
      << text::ToUtf8(published);
  // Windows publishes as the lowest free oemN.inf; Wine 8 keeps the INF's own name.
  EXPECT_EQ(name.compare(0, 3, L"oem") == 0, !contract::UnderWine())
      << contract::WineMark("SetupCopyOEMInfW publishes under the INF's own name") << text::ToUtf8(name);
  EXPECT_EQ(contract::ReadWholeFile(published), contract::TinyInf(unique));
  // The same bytes again: the name it has.
  std::wstring second;
  EXPECT_TRUE(difx.SetupCopyOEMInfW(package.inf, second));
  EXPECT_EQ(second, published);
  if (name.compare(0, 3, L"oem") == 0) {
    // Taken away as the uninstall takes any package.
    EXPECT_EQ(Uninstall(package.inf, platform::kDriverPackageForce), 0u);
  } else {
    (void)platform::FileSystemPort().DeleteFileW(published);  // cleanup of Wine's own name
  }
  EXPECT_FALSE(Exists(published));

  std::wstring none = L"sentinel";
  EXPECT_FALSE(difx.SetupCopyOEMInfW(env.Scratch() + L"\\missing.inf", none));
  EXPECT_EQ(platform::SystemPort().GetLastError(), platform::err::kFileNotFound);
}

}  // namespace
