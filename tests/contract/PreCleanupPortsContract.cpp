// The ports the program's pre-cleanup adds: security descriptors from text,
// child processes with attributes, the Windows folder, GUID text, Windows
// Installer's related products, SetupAPI's present devices and INF classes.
#include "common/Names.h"
#include "ContractEnv.h"
#include "PreCleanupPlanting.h"
#include "Wine.h"
#include "text/Text.h"

#include <map>

namespace {

using contract::ContractTest;
namespace err = platform::err;

// An access list with three allow entries: full access for the local system, the administrators
// and the creator owner, with OICI passing each on to files and folders below. The descriptor test
// uses it as its well-formed text, the child process test as the child's real security.
const wchar_t kChildSecurity[] = L"D:(A;OICI;GA;;;SY)(A;OICI;GA;;;BA)(A;OICI;GA;;;CO)";

// Call it directly after the call under test: the last error is one value per thread, and a later
// system call may replace it.
std::uint32_t LastError() { return platform::SystemPort().GetLastError(); }

TEST_F(ContractTest, SecurityDescriptorFromText) {
  struct Case {
    std::wstring text;
    std::uint32_t revision;
    std::uint32_t error;  // 0: built
  };
  // The fourth row lacks only its closing parenthesis, so it gets past the "D:" and fails as a bad
  // access list. The last row repeats the good text, so revision 2 alone is what gets refused.
  const Case cases[] = {
      {kChildSecurity, 1, 0},
      {L"", 1, 0},  // no parts at all is still a descriptor
      {L"garbage", 1, err::kInvalidParameter},
      {L"D:(A;OICI;GA;;;SY", 1, 1336},  // ERROR_INVALID_ACL
      {kChildSecurity, 2, err::kUnknownRevision},
  };
  auto& security = platform::SecurityPort();
  for (const Case& c : cases) {
    // Being non-null, it shows that a failed call writes null itself: an output left alone would
    // still hold 0x77 and fail the check below.
    platform::Handle descriptor = 0x77;  // sentinel
    // Cleared for each row, so an error code left by the row before cannot pass for this row's
    // answer.
    platform::SystemPort().SetLastError(0);
    const bool ok = security.ConvertStringSecurityDescriptorToSecurityDescriptorW(c.text, c.revision, descriptor);
    EXPECT_EQ(ok, c.error == 0) << text::ToUtf8(c.text) << " rev " << c.revision;
    if (ok) {
      EXPECT_NE(descriptor, platform::kNullHandle);
      // The caller owns the descriptor and gives it back here. LocalFree answers null on success
      // and the handle itself on failure.
      EXPECT_EQ(security.LocalFree(descriptor), platform::kNullHandle);
    } else {
      EXPECT_EQ(LastError(), c.error) << text::ToUtf8(c.text);
      EXPECT_EQ(descriptor, platform::kNullHandle);
    }
  }
}

TEST_F(ContractTest, ChildProcessWithADescriptorNoWindowAndItsExitCode) {
  auto& procs = platform::ProcessesPort();
  // Owns the descriptor until the test ends. The attributes below hold just its raw handle, so
  // this object has to outlive the call that creates the process.
  platform::LocalMemory descriptor;
  ASSERT_TRUE(platform::SecurityPort().ConvertStringSecurityDescriptorToSecurityDescriptorW(kChildSecurity, 1,
                                                                                  descriptor.Receive()));
  // The blank in the folder name is deliberate: the command line has to quote the path, and the
  // child has to get those quotes back unchanged.
  const std::wstring program = env.Scratch() + L"\\With Space\\child.exe";
  contract::PlantedProgram planted(env, program, err::kInstallFailure);
  ASSERT_TRUE(planted.ok);
  const platform::SecurityAttributes attributes{descriptor.Get(), true};
  platform::ProcessInformation info;
  ASSERT_TRUE(procs.CreateProcessWithAttributesW(L"\"" + program + L"\" a b", &attributes, false,
                                                 platform::kCreateNoWindow, info))
      << LastError();
  // Both handles get owners before the next check, so an ASSERT that leaves the test early still
  // closes them.
  platform::ProcessHandle process(info.process), thread(info.thread);
  EXPECT_NE(info.processId, 0u);
  // The exit code means something only once the process has ended; asked earlier, Windows answers
  // 259, still active. Hence the wait of up to a minute comes first, and a timeout stops the test.
  ASSERT_EQ(procs.WaitForSingleObject(process.Get(), 60000), platform::kWaitObject0);
  std::uint32_t code = 0;
  ASSERT_TRUE(procs.GetExitCodeProcess(process.Get(), code));
  EXPECT_EQ(code, err::kInstallFailure);
  // Release gives up ownership, so the explicit close is the only one and its result can be
  // checked. The process handle is left to its owner.
  EXPECT_TRUE(procs.CloseHandle(thread.Release()));
  // Comparing the whole list proves two things at once: the child ran exactly once, and quotes and
  // arguments reached it as written.
  EXPECT_EQ(planted.CommandLines(), std::vector<std::wstring>{L"\"" + program + L"\" a b"});
}

TEST_F(ContractTest, ChildProcessThatIsNotThereAnswers2) {
  // Four ways to name nothing: a missing file in a folder that exists, a missing folder (still 2,
  // not the path error 3), an unquoted path with a blank, and an empty line.
  for (const std::wstring& line : {L"\"" + env.Scratch() + L"\\absent.exe\"",
                                   L"\"" + env.Scratch() + L"\\absent\\deeper.exe\" -x",
                                   env.Scratch() + L"\\absent two.exe", std::wstring()}) {
    platform::ProcessInformation info;
    info.process = 0x55;  // sentinel
    platform::SystemPort().SetLastError(0);
    EXPECT_FALSE(platform::ProcessesPort().CreateProcessWithAttributesW(line, nullptr, false, platform::kCreateNoWindow, info));
    EXPECT_EQ(LastError(), err::kFileNotFound) << text::ToUtf8(line);
    // A failed start leaves the output as it was, unlike the descriptor call above, which sets its
    // output to null.
    EXPECT_EQ(info.process, platform::Handle(0x55));
  }
}

TEST_F(ContractTest, ChildProcessIsFoundAsWindowsSearchesACommandLine) {
  // Unquoted, the path is tried at every blank from the left until a file is there.
  const std::wstring program = env.Scratch() + L"\\Tarvo Tools\\un install.exe";
  // The exit code 7 serves as a signature: getting it back from the run means that this program
  // was found and not some other file.
  contract::PlantedProgram planted(env, program, 7);
  ASSERT_TRUE(planted.ok);
  const std::wstring unquoted = env.Scratch() + L"\\Tarvo Tools\\un install -q";
  EXPECT_EQ(contract::RunToEnd(unquoted), 7u);
  // Windows hands the child the command line as given; Wine puts the program it found in quotes.
  const std::wstring seen =
      contract::WindowsOrWine(unquoted, L"\"" + env.Scratch() + L"\\Tarvo Tools\\un install\" -q");
  EXPECT_EQ(planted.CommandLines(), std::vector<std::wstring>{seen});
  // A bare name is found in the system folder: Windows Installer's own tool, which knows no such product.
  EXPECT_EQ(contract::RunToEnd(L"msiexec.exe /x {5E0C7A41-2B6D-4C1E-9F3A-7C4E0000FF01} /qn"), err::kUnknownProduct);
}

TEST_F(ContractTest, WindowsFolderIsTheSystemFoldersParent) {
  auto& files = platform::FileSystemPort();
  std::wstring windows, system;
  const std::uint32_t n = files.GetWindowsDirectoryW(260, windows);
  // More than three characters means more than a bare drive root such as "C:\". It also guarantees
  // that the buffer of 3 used further down is too small.
  ASSERT_GT(n, 3u);
  EXPECT_EQ(n, windows.size());
  // A failure leaves the buffer empty, and the name below is taken as it is.
  (void)files.GetSystemDirectoryW(260, system);
  // Cuts the last part off, so "C:\Windows\system32" becomes "C:\Windows". If the call failed,
  // system is empty, find_last_of finds nothing, substr returns the empty text and the comparison
  // fails as it should.
  EXPECT_TRUE(names::Same(system.substr(0, system.find_last_of(L'\\')), windows));
  std::wstring untouched = L"sentinel";
  // Success counts the characters without the null, a short buffer counts it too: for "C:\Windows"
  // the first call answers 10 and this one 11.
  EXPECT_EQ(files.GetWindowsDirectoryW(3, untouched), n + 1);  // the size needed, its null included
  EXPECT_EQ(untouched, L"sentinel");
}

TEST_F(ContractTest, GuidText) {
  struct Case {
    std::wstring text;
    bool ok;
  };
  // The first two rows are one GUID in lower and upper case and must read the same. The third has
  // the right digits but no braces, which are required.
  const Case cases[] = {
      {L"{4d36e968-e325-11ce-bfc1-08002be10318}", true},
      {L"{4D36E968-E325-11CE-BFC1-08002BE10318}", true},
      {L"4D36E968-E325-11CE-BFC1-08002BE10318", false},
      {L"", false},
      {L"nonsense", false},
  };
  auto& guids = platform::GuidTextPort();
  for (const Case& c : cases) {
    platform::Guid guid;
    // On failure the whole GUID must come back zero. Starting from a non-zero field shows that the
    // call cleared it.
    guid.data1 = 0xABABABAB;  // sentinel
    const std::int32_t hr = guids.CLSIDFromString(c.text, guid);
    if (c.ok) {
      EXPECT_EQ(hr, platform::hr::kOk) << text::ToUtf8(c.text);
      EXPECT_EQ(guid.data1, 0x4D36E968u);
      // The last byte of the text, the 18 in 08002be10318. Together with data1 it checks both ends
      // of the GUID, the leading number and the trailing bytes.
      EXPECT_EQ(guid.data4[7], 0x18);
      std::wstring back;
      EXPECT_EQ(guids.StringFromCLSID(guid, back), platform::hr::kOk);
      // Upper case whichever way the input was written, so text made from a GUID can differ in
      // case from the text it was read from.
      EXPECT_EQ(back, L"{4D36E968-E325-11CE-BFC1-08002BE10318}");
    } else {
      EXPECT_EQ(hr, platform::hr::kClassString) << text::ToUtf8(c.text);
      EXPECT_EQ(guid, platform::Guid{}) << text::ToUtf8(c.text);
    }
  }
}

// Asks the same questions before the package is installed, while it is installed and after its
// removal. The order matters: the first answers hold only while no product with this upgrade code
// is on the machine.
TEST_F(ContractTest, RelatedProductsOfAnUpgradeCode) {
  auto& msi = platform::InstallerPort();
  std::wstring product = L"sentinel";
  EXPECT_EQ(msi.MsiEnumRelatedProductsW(contract::kPackageA.upgradeCode, 0, 0, product), err::kNoMoreItems);
  // Windows refuses what is no upgrade code; Wine answers as for an unknown one.
  const std::uint32_t refused = contract::WindowsOrWine(err::kInvalidParameter, err::kNoMoreItems);
  EXPECT_EQ(msi.MsiEnumRelatedProductsW(L"not-a-guid", 0, 0, product), refused);
  // The 1 goes into the reserved second parameter, which must be zero. The index is the third, as
  // in the later call that asks for product 1.
  EXPECT_EQ(msi.MsiEnumRelatedProductsW(contract::kPackageA.upgradeCode, 1, 0, product), refused);
  EXPECT_EQ(product, L"sentinel");
  EXPECT_EQ(msi.MsiQueryProductStateW(contract::kPackageA.productCode), platform::kInstallStateUnknown);

  contract::InstalledProduct a(env, contract::kPackageA);
  ASSERT_TRUE(a.ok);
  EXPECT_EQ(msi.MsiEnumRelatedProductsW(contract::kPackageA.upgradeCode, 0, 0, product), err::kSuccess);
  EXPECT_EQ(product, contract::kPackageA.productCode);
  // One product is related, so index 0 names it and index 1 is already past the end.
  EXPECT_EQ(msi.MsiEnumRelatedProductsW(contract::kPackageA.upgradeCode, 0, 1, product), err::kNoMoreItems);
  EXPECT_EQ(msi.MsiQueryProductStateW(contract::kPackageA.productCode), platform::kInstallStateDefault);
  EXPECT_EQ(contract::RunToEnd(contract::MsiexecPath() + L" /x " + contract::kPackageA.productCode +
                               L" /qn REBOOT=ReallySuppress"),
            0u);
  EXPECT_EQ(msi.MsiQueryProductStateW(contract::kPackageA.productCode), platform::kInstallStateUnknown);
  EXPECT_EQ(msi.MsiEnumRelatedProductsW(contract::kPackageA.upgradeCode, 0, 0, product), err::kNoMoreItems);
}

class DevicesContract : public ContractTest {
 protected:
  platform::Devices& setup = platform::DevicesPort();
  // Makes a class GUID from 40 bits of a hash, so tests do not see each other's devices. For h =
  // 0x1234ABCDEF the text is {7C4ECDEF-5B22-4A11-9C3D-0000001234AB}: 38 characters, hence the
  // buffer of 39. Keep the result when a test needs the class twice.
  std::wstring Class() {
    const auto h = std::hash<std::wstring>()(env.UniqueName(L""));
    wchar_t text[39];
    std::swprintf(text, 39, L"{7C4E%04X-5B22-4A11-9C3D-%012X}", static_cast<unsigned>(h & 0xFFFF),
                  static_cast<unsigned>((h >> 16) & 0xFFFFFF));
    return text;
  }
  platform::Guid GuidOf(const std::wstring& text) {
    platform::Guid g;
    // A failure leaves the null GUID, which no expectation accepts.
    (void)platform::GuidTextPort().CLSIDFromString(text, g);
    return g;
  }
};

TEST_F(DevicesContract, ClassWithoutDevicesIsAnEmptySet) {
  platform::DeviceInfoSet set(setup.SetupDiGetClassDevsW(GuidOf(Class()), platform::kDigcfPresent));
  // A class nobody has a device in still gives a valid set, not a failure. The emptiness shows
  // only when the first device is asked for.
  ASSERT_TRUE(set.Valid()) << LastError();
  platform::DeviceInfoData device;
  EXPECT_FALSE(setup.SetupDiEnumDeviceInfo(set.Get(), 0, device));
  EXPECT_EQ(LastError(), err::kNoMoreItems);
}

TEST_F(DevicesContract, PresentDeviceProperties) {
  const std::wstring cls = Class();
  contract::PlantedDevice withService(env, cls, L"Tarvo Sample Adapter", L"tvsample");
  contract::PlantedDevice without(env, cls, L"Tarvo Bare Adapter");
  ASSERT_TRUE(withService.ok && without.ok);
  platform::DeviceInfoSet set(setup.SetupDiGetClassDevsW(GuidOf(cls), platform::kDigcfPresent));
  ASSERT_TRUE(set.Valid());
  // Keyed by description because the order in which devices are enumerated is not fixed. A refused
  // service is stored as text, so one comparison at the end covers both devices.
  std::map<std::wstring, std::wstring> services;  // description -> service, or the error code
  platform::DeviceInfoData device;
  std::uint32_t index = 0;
  for (; setup.SetupDiEnumDeviceInfo(set.Get(), index, device); ++index) {
    EXPECT_EQ(device.classGuid, GuidOf(cls));
    std::uint32_t type = 0, required = 0;
    std::string data = "untouched";
    // Too small (no buffer at all): 122 and the size needed, the null included.
    EXPECT_FALSE(setup.SetupDiGetDeviceRegistryPropertyW(set.Get(), device, platform::kSpdrpDeviceDesc, 0, type, data,
                                                         required));
    EXPECT_EQ(LastError(), err::kInsufficientBuffer);
    EXPECT_EQ(data, "untouched");
    // Passes the size the refused call reported, which proves that this size is enough and not
    // merely plausible.
    ASSERT_TRUE(setup.SetupDiGetDeviceRegistryPropertyW(set.Get(), device, platform::kSpdrpDeviceDesc, required, type,
                                                        data, required));
    const std::wstring description = text::FromUtf16Bytes(data);
    // Sizes are in bytes of UTF-16 with a closing null: "Tarvo Bare Adapter" has 18 characters, so
    // 2 * 18 + 2 = 38.
    EXPECT_EQ(data.size(), 2 * description.size() + 2);
    EXPECT_EQ(type, platform::kRegSz);
    ASSERT_TRUE(setup.SetupDiGetDeviceRegistryPropertyW(set.Get(), device, platform::kSpdrpClassGuid, 520, type, data,
                                                        required));
    EXPECT_EQ(text::FromUtf16Bytes(data), cls);
    if (setup.SetupDiGetDeviceRegistryPropertyW(set.Get(), device, platform::kSpdrpService, 520, type, data, required))
      services[description] = text::FromUtf16Bytes(data);
    else
      services[description] = L"error " + std::to_wstring(LastError());
  }
  // The loop stops on any failure, so this check tells the ordinary end of the set from a real
  // error. It must come before other calls that could change the last error.
  EXPECT_EQ(LastError(), err::kNoMoreItems);
  EXPECT_EQ(index, 2u);
  // Error 13 is invalid data, SetupAPI's answer for a property the device does not have. A device
  // without a service is therefore told apart from one with an empty name.
  EXPECT_EQ(services, (std::map<std::wstring, std::wstring>{{L"Tarvo Sample Adapter", L"tvsample"},
                                                            {L"Tarvo Bare Adapter", L"error 13"}}));
}

TEST_F(DevicesContract, ClassOfAnInfFile) {
  const std::wstring folder = env.Scratch();
  // The part all three files share. Each file then differs only in its class lines, so those alone
  // decide the result.
  const std::string head = "[Version]\r\nSignature=\"$Windows NT$\"\r\n";
  ASSERT_TRUE(contract::WriteWholeFile(folder + L"\\full.inf",
                                       head + "Class=TarvoTest\r\nClassGuid={7c4e0001-5b22-4a11-9c3d-00000000abcd}\r\n"));
  ASSERT_TRUE(contract::WriteWholeFile(folder + L"\\nameonly.inf", head + "Class=TarvoNotInstalled\r\n"));
  ASSERT_TRUE(contract::WriteWholeFile(folder + L"\\none.inf", head));
  platform::Guid guid;
  std::wstring name;
  // 32 is the room for the class name in characters, its null included.
  ASSERT_TRUE(setup.SetupDiGetINFClassW(folder + L"\\full.inf", guid, 32, name)) << LastError();
  EXPECT_EQ(guid, GuidOf(L"{7C4E0001-5B22-4A11-9C3D-00000000ABCD}"));
  EXPECT_EQ(name, L"TarvoTest");
  // A class that is not installed has no GUID to look up.
  guid.data1 = 0xABABABAB;
  ASSERT_TRUE(setup.SetupDiGetINFClassW(folder + L"\\nameonly.inf", guid, 32, name));
  EXPECT_EQ(guid, platform::Guid{});
  // Without a class name the call fails, whereas the file before, with a name but no known GUID,
  // succeeds.
  EXPECT_FALSE(setup.SetupDiGetINFClassW(folder + L"\\none.inf", guid, 32, name));
  EXPECT_FALSE(setup.SetupDiGetINFClassW(folder + L"\\absent.inf", guid, 32, name));
  EXPECT_EQ(LastError(), err::kFileNotFound);
}

}  // namespace
