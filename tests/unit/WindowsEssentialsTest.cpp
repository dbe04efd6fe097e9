// Entries that name what Windows needs: a service or driver of the installation, a
// process of the system or the session, or the program itself. Each is refused with one
// "Error" line, counts as not done, and reaches neither the service manager nor the
// process (the journal stays empty); the maker's own names beside them are still handled.
#include <gtest/gtest.h>

#include "Machine.h"
#include "SimMachineFixture.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteProcesses.h"
#include "removal/CDeleteServices.h"
#include "removal/WindowsEssentials.h"

namespace {

std::string Utf8(const std::wstring& s) { return text::ToUtf8(s); }

class WindowsEssentialsTest : public simtest::MachineTest {
 protected:
  sim::Machine& m = machine;
  std::string Log() { return m.files.Content(LogFilePath()); }
  void ClearLog() { m.files.PlantFile(LogFilePath(), ""); }
};

const wchar_t* const kServices[] = {L"RpcSs",  L"rpcss",   L"RPCEPTMAPPER", L"DcomLaunch", L"PlugPlay",
                                    L"Winmgmt", L"BFE",     L"Dnscache",     L"msiserver",  L"TrustedInstaller",
                                    L"disk",    L"Tcpip",   L"NDIS",         L"KSecDD",     L"Wdf01000",
                                    L"mup",     L"USBXHCI", L"hidclass",     L"DXGKrnl",    L"BasicDisplay"};

TEST_F(WindowsEssentialsTest, ServicesWindowsNeedAreNeitherStoppedNorDeleted) {
  for (const wchar_t* name : kServices) {
    SCOPED_TRACE(Utf8(name));
    m.services.PlantService(name, platform::kServiceRunning);
    m.kernel.journal.clear();
    ClearLog();
    EXPECT_EQ(CDeleteServices().StopTarvoServices({name}), -1);
    EXPECT_EQ(CDeleteServices().DeleteTarvoServices({name}), -1);
    const std::string n = Utf8(name);
    EXPECT_EQ(Log(), "Info::CDeleteServices::StopTarvoServices::Stopping the service:" + n +
                         "\r\n"
                         "Error::CDeleteServices::StopeachService::Not stopped: " + n +
                         ", a service Windows needs\r\n"
                         "Info::CDeleteServices::DeleteTarvoServices::Entered DeleteTarvoServices\r\n"
                         "Info::CDeleteServices::DeleteTarvoServices::Deleting the service:" + n +
                         "\r\n"
                         "Error::CDeleteServices::DeleteeachService::Not deleted: " + n +
                         ", a service Windows needs\r\n");
    EXPECT_TRUE(m.kernel.journal.empty());
    EXPECT_TRUE(m.services.Exists(name));
  }
}

TEST_F(WindowsEssentialsTest, TheMakersServicesBesideThemAreStillHandled) {
  m.services.PlantService(L"TvUpdate", platform::kServiceRunning);
  m.services.PlantService(L"Schedule", platform::kServiceRunning);
  // A name that only begins as an essential one does is the maker's to take.
  m.services.PlantService(L"RpcSsTarvo", platform::kServiceStopped);
  EXPECT_EQ(CDeleteServices().DeleteTarvoServices({L"TvUpdate", L"Schedule", L"RpcSsTarvo"}), 0);
  EXPECT_NE(Log().find("Successfully Deleted the Service: TvUpdate"), std::string::npos);
  EXPECT_NE(Log().find("Successfully Deleted the Service: RpcSsTarvo"), std::string::npos);
  EXPECT_NE(Log().find("Not deleted: Schedule, a service Windows needs"), std::string::npos);
  EXPECT_FALSE(m.services.Exists(L"RpcSsTarvo"));
  EXPECT_EQ(m.services.State(L"Schedule"), platform::kServiceRunning);
}

TEST_F(WindowsEssentialsTest, ProcessesWindowsNeedAndTheProgramItselfAreNeverEnded) {
  const struct {
    std::wstring name;
    std::string reason;
  } cases[] = {
      {L"System", "a process Windows needs"},         {L"smss.exe", "a process Windows needs"},
      {L"CSRSS.EXE", "a process Windows needs"},      {L"wininit.exe", "a process Windows needs"},
      {L"winlogon.exe", "a process Windows needs"},   {L"services.exe", "a process Windows needs"},
      {L"lsass.exe", "a process Windows needs"},      {L"svchost.exe", "a process Windows needs"},
      {L"dwm.exe", "a process Windows needs"},        {L"fontdrvhost.exe", "a process Windows needs"},
      {L"Explorer.EXE", "a process Windows needs"},   {L"Registry", "a process Windows needs"},
      {L"Memory Compression", "a process Windows needs"}, {L"lsaiso.exe", "a process Windows needs"},
      {L"sihost.exe", "a process Windows needs"},     {L"ctfmon.exe", "a process Windows needs"},
      {L"TarvoCleanupUtil.exe", "the program itself"}, {L"tarvocleanuputil.EXE", "the program itself"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf8(c.name));
    const std::uint32_t pid = m.processes.Start(c.name);
    m.kernel.journal.clear();
    ClearLog();
    EXPECT_EQ(CDeleteProcesses().StopTarvoProcesses({c.name}), -1);
    EXPECT_EQ(Log(), "Info::CDeleteProcesses::StopTarvoProcesses::Stopping the Processes:" + Utf8(c.name) +
                         "\r\n"
                         "Error::CDeleteProcesses::StopeachProcess::Not stopped: " + Utf8(c.name) + ", " + c.reason +
                         "\r\n");
    EXPECT_TRUE(m.processes.IsRunning(pid));
    EXPECT_TRUE(m.kernel.journal.empty());
  }
  EXPECT_TRUE(m.processes.IsRunning(m.processes.GetCurrentProcessId()));
}

TEST_F(WindowsEssentialsTest, TheMakersProcessesBesideThemAreStillEnded) {
  const std::uint32_t panel = m.processes.Start(L"tvccpanel.exe");
  const std::uint32_t shell = m.processes.Start(L"explorer.exe");
  EXPECT_EQ(CDeleteProcesses().StopTarvoProcesses({L"tvccpanel.exe", L"explorer.exe"}), 0);
  EXPECT_FALSE(m.processes.IsRunning(panel));
  EXPECT_TRUE(m.processes.IsRunning(shell));
}

TEST_F(WindowsEssentialsTest, AProgramOfAnotherNameIsJudgedByItsOwnImageName) {
  // The program's name comes from the platform, not from a list.
  m.resources.programPath = L"C:\\Tools\\Renamed.exe";
  const std::uint32_t renamed = m.processes.Start(L"Renamed.exe");
  const std::uint32_t named = m.processes.Start(L"TarvoCleanupUtil2.exe");
  EXPECT_EQ(CDeleteProcesses().StopTarvoProcesses({L"renamed.exe", L"TarvoCleanupUtil2.exe"}), 0);
  EXPECT_TRUE(m.processes.IsRunning(renamed));
  EXPECT_FALSE(m.processes.IsRunning(named));
}

TEST(WindowsEssentialsTableTest, NamesCompareCaseBlindAndWhole) {
  // Names compare through the platform's case table.
  sim::Machine m;
  const auto guard = m.Install();
  EXPECT_TRUE(WindowsEssentials::IsEssentialService(L"rpcss"));
  EXPECT_TRUE(WindowsEssentials::IsEssentialService(L"NTFS"));
  EXPECT_FALSE(WindowsEssentials::IsEssentialService(L"RpcSs "));
  EXPECT_FALSE(WindowsEssentials::IsEssentialService(L"tvdisp"));
  EXPECT_FALSE(WindowsEssentials::IsEssentialService(L""));
  EXPECT_TRUE(WindowsEssentials::IsEssentialProcess(L"SVCHOST.exe"));
  EXPECT_FALSE(WindowsEssentials::IsEssentialProcess(L"svchost"));
  EXPECT_FALSE(WindowsEssentials::IsEssentialProcess(L"tvccpanel.exe"));
}

}  // namespace
