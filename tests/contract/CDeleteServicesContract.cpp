// CDeleteServices over the machine's own Service Control Manager: real
// services of tarvo-test-service.exe under Wine, the simulated manager on Linux.
#include "ContractEnv.h"
#include "TestService.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "removal/CDeleteServices.h"

namespace {

using contract::ContractTest;
namespace err = platform::err;

// Registers real services and drives the class through start, stop and delete, checking its
// answers, its log and the state the manager itself reports. Log() reads the whole file, so the
// log is removed before each case, and again inside a case where a later check must not see
// earlier lines.
class CDeleteServicesContract : public ContractTest {
 protected:
  void SetUp() override { ClearLog(); }
  void ClearLog() { (void)platform::FileSystemPort().DeleteFileW(LogFilePath()); }  // cleanup: the file may be gone already
  std::string Log() { return contract::ReadWholeFile(LogFilePath()); }
  static std::string U(const std::wstring& s) { return text::ToUtf8(s); }

  contract::TestServices registered;
  CDeleteServices services;
};

// The steps build on each other: the second start needs a running service, the second stop a
// stopped one, and the deletion comes last.
TEST_F(CDeleteServicesContract, StartStopAndDeleteARegisteredService) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  const std::string n = U(name);
  ASSERT_TRUE(registered.Create(name)) << platform::SystemPort().GetLastError();

  EXPECT_EQ(services.StartTarvoServices({name}), 1);
  platform::ServiceHandle watch = registered.Open(name);
  ASSERT_TRUE(watch);
  // A start request returns before the service is up. Without this wait the second start could
  // meet a service still starting, and the stop after it could be refused.
  EXPECT_TRUE(contract::WaitForState(watch.Get(), platform::kServiceRunning));
  // Already running: 1056 is a failure, and the start writes no line either way.
  EXPECT_EQ(services.StartTarvoServices({name}), -1);
  EXPECT_EQ(Log(), "");

  EXPECT_EQ(services.StopTarvoServices({name}), 1);
  EXPECT_EQ(Log(), "Info::CDeleteServices::StopTarvoServices::Stopping the service:" + n +
                       "\r\n"
                       "Info::CDeleteServices::StopeachService::Opening the Service: " +
                       n +
                       "\r\n"
                       "Success::CDeleteServices::StopeachService::Successfully Stopped the Service: " +
                       n + "\r\n");
  // A stop request also returns early. The next stop gets 1062 (not active) only once the service
  // has really stopped.
  EXPECT_TRUE(contract::WaitForState(watch.Get(), platform::kServiceStopped));

  ClearLog();
  EXPECT_EQ(services.StopTarvoServices({name}), -1);
  // Looks for the error line alone, since the usual lines about stopping and opening come before
  // it.
  EXPECT_NE(
      Log().find("Error::CDeleteServices::StopeachService::CDeleteServices::StopeachServiceService not Stopped :" + n +
                 "Error Code is:1062\r\n"),
      std::string::npos)
      << Log();

  ClearLog();
  // The manager removes a deleted service only after its last handle is closed. With this one open
  // the service would stay marked for deletion and WaitUntilGone would fail.
  watch.Reset();
  EXPECT_EQ(services.DeleteTarvoServices({name}), 1);
  EXPECT_EQ(Log(),
            "Info::CDeleteServices::DeleteTarvoServices::Entered DeleteTarvoServices\r\n"
            "Info::CDeleteServices::DeleteTarvoServices::Deleting the service:" +
                n +
                "\r\n"
                "Info::CDeleteServices::DeleteeachService::Opening the Service: " +
                n +
                "\r\n"
                "Success::CDeleteServices::DeleteeachService::Successfully Deleted the Service: " +
                n + "\r\n");
  EXPECT_TRUE(contract::WaitUntilGone(name));
}

TEST_F(CDeleteServicesContract, RunningServiceDeletedThenStoppedIsGone) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  ASSERT_TRUE(registered.Create(name)) << platform::SystemPort().GetLastError();
  ASSERT_EQ(services.StartTarvoServices({name}), 1);
  {
    // The block closes the handle before the deletion, for otherwise it would keep the service
    // alive after the stop at the end.
    platform::ServiceHandle watch = registered.Open(name);
    ASSERT_TRUE(contract::WaitForState(watch.Get(), platform::kServiceRunning));
  }
  // Deleted while running and listed twice: marked once, the second answer 1072 is accepted.
  EXPECT_EQ(services.DeleteTarvoServices({name, name}), 1);
  EXPECT_NE(Log().find("Success::CDeleteServices::DeleteeachService::Successfully Deleted the Service: " + U(name)),
            std::string::npos);
  // The second deletion gets 1072 (already marked for deletion). The code is logged, but without
  // an Error line, and the call still answers 1.
  EXPECT_NE(Log().find("return code is (1072)."), std::string::npos) << Log();
  EXPECT_EQ(Log().find("Error::"), std::string::npos) << Log();
  // The code 0 means that the service can still be opened: the mark takes effect only when it
  // stops, which the next call brings about.
  EXPECT_EQ(contract::OpenCode(name), 0u);  // still there while it runs
  EXPECT_EQ(services.StopTarvoServices({name}), 1);
  EXPECT_TRUE(contract::WaitUntilGone(name));
}

// For all three calls a missing service gives 1, whereas starting one that already runs gives -1.
TEST_F(CDeleteServicesContract, MissingServiceCountsAsDone) {
  const std::wstring name = env.UniqueName(L"TarvoNone");
  const std::string n = U(name);
  EXPECT_EQ(services.DeleteTarvoServices({name}), 1);
  EXPECT_EQ(services.StopTarvoServices({name}), 1);
  EXPECT_EQ(services.StartTarvoServices({name}), 1);
  // One comparison covers the three calls in order. Deleting and stopping report 1060 (no such
  // service) as Info, not Error, and the start adds nothing, so the text ends with the line of the
  // stop.
  EXPECT_EQ(Log(),
            "Info::CDeleteServices::DeleteTarvoServices::Entered DeleteTarvoServices\r\n"
            "Info::CDeleteServices::DeleteTarvoServices::Deleting the service:" +
                n +
                "\r\n"
                "Info::CDeleteServices::DeleteeachService::Opening the Service: " +
                n +
                "\r\n"
                "Info::CDeleteServices::DeleteeachService::CDeleteServices::DeleteeachServiceService not Running :" +
                n +
                "Error Code is:1060\r\n"
                "Info::CDeleteServices::StopTarvoServices::Stopping the service:" +
                n +
                "\r\n"
                "Info::CDeleteServices::StopeachService::Opening the Service: " +
                n +
                "\r\n"
                "Info::CDeleteServices::StopeachService::CDeleteServices::StopeachServiceService not Running :" +
                n + "Error Code is:1060\r\n");
}

}  // namespace
