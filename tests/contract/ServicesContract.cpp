/*
 * Registers services with the service manager and checks the states and error codes its calls
 * answer, from creation and control to deletion, access rights and stored configuration. The
 * fixture's registered makes most of the services under unique names, and stops and deletes those
 * when the test ends. Requests are carried out after the calls return, so the cases wait for a
 * state, or for a name to vanish, before they go on. A failing call's code is read directly after
 * it, while it is still the last error. Where Wine is known to answer differently, the expectation
 * depends on the platform.
 */
#include <functional>

#include "ContractEnv.h"
#include "TestService.h"
#include "Wine.h"

namespace {

using contract::ContractTest;
namespace err = platform::err;

// Each test gets its own fixture, so registered starts with no names. Its destructor runs after
// the test body has closed its local handles, which matters because it waits for each service to
// vanish, and an open handle would hold a deleted one in place.
class ServicesContract : public ContractTest {
 protected:
  platform::Services& scm = platform::ServicesPort();
  contract::TestServices registered;
  // Call it before any other port call: the system keeps one last error per thread, and a later
  // call may overwrite it.
  std::uint32_t LastError() { return platform::SystemPort().GetLastError(); }
};

TEST_F(ServicesContract, ManagerOpensWithEveryRight) { EXPECT_NE(registered.Manager(), platform::kNullHandle); }

// One service is taken through start, stop, restart and deletion on a single handle. Each step
// relies on the state the step before it left, so the rows cannot be reordered or dropped one by
// one.
TEST_F(ServicesContract, LifecycleOfARealServiceAnswersWindowsCodes) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  platform::ServiceHandle service = registered.Create(name);
  ASSERT_TRUE(service) << LastError();
  platform::ServiceStatus status;
  ASSERT_TRUE(scm.QueryServiceStatus(service.Get(), status));
  EXPECT_EQ(status.currentState, platform::kServiceStopped);
  // The type is a set of bits. Masking first lets further bits be set without failing the
  // comparison.
  EXPECT_EQ(status.serviceType & platform::kServiceWin32OwnProcess, platform::kServiceWin32OwnProcess);

  // A plain copy for the lambdas below. service still owns the handle, so h is good only until
  // service.Reset().
  const platform::Handle h = service.Get();
  struct Step {
    const char* what;
    std::function<bool()> call;
    std::uint32_t code;     // 0: the call succeeds
    std::uint32_t settles;  // the state to wait for afterwards; 0: none
  };
  // The waits make the expected codes definite. "start again" must meet a running service and
  // "stop once stopped" a stopped one; without the waits they could meet a start or stop still
  // under way and get another code.
  const Step steps[] = {
      {"start", [&] { return scm.StartServiceW(h); }, 0, platform::kServiceRunning},
      {"start again", [&] { return scm.StartServiceW(h); }, err::kServiceAlreadyRunning, 0},
      {"stop", [&] { return scm.ControlService(h, platform::kServiceControlStop, status); }, 0,
       platform::kServiceStopped},
      {"stop once stopped", [&] { return scm.ControlService(h, platform::kServiceControlStop, status); },
       err::kServiceNotActive, 0},
      {"start after stop", [&] { return scm.StartServiceW(h); }, 0, platform::kServiceRunning},
      {"stop", [&] { return scm.ControlService(h, platform::kServiceControlStop, status); }, 0,
       platform::kServiceStopped},
      {"delete", [&] { return scm.DeleteService(h); }, 0, 0},
      {"delete again", [&] { return scm.DeleteService(h); }, err::kServiceMarkedForDelete, 0},
  };
  for (const auto& step : steps) {
    // Cleared so that a code left by an earlier step cannot pass for this step's answer.
    platform::SystemPort().SetLastError(0);
    const bool ok = step.call();
    // A code of 0 stands for success, so the call's result must be true exactly when the row's
    // code is 0.
    EXPECT_EQ(ok, step.code == 0) << step.what;
    if (!ok) {
      EXPECT_EQ(LastError(), step.code) << step.what;
    }
    if (step.settles != 0) {
      EXPECT_TRUE(contract::WaitForState(h, step.settles)) << step.what;
    }
  }
  // Deletion only marks the service, and the entry goes once the last handle closes. With this
  // handle still open, the wait below would run to its 20-second limit and fail.
  service.Reset();
  EXPECT_TRUE(contract::WaitUntilGone(name));
  EXPECT_EQ(contract::OpenCode(name), err::kServiceDoesNotExist);
}

TEST_F(ServicesContract, MissingServiceDoesNotOpen) {
  // The unique name is never registered, so the open fails for want of a service and not for want
  // of rights: the handle asks for all of them.
  EXPECT_EQ(scm.OpenServiceW(registered.Manager(), env.UniqueName(L"TarvoNone"), platform::kServiceAllAccess),
            platform::kNullHandle);
  EXPECT_EQ(LastError(), err::kServiceDoesNotExist);
}

TEST_F(ServicesContract, NamesCompareWithoutCaseAndAnExistingNameIsRefused) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  platform::ServiceHandle service = registered.Create(name);
  ASSERT_TRUE(service) << LastError();
  std::wstring upper = name;
  // Only the letters a to z change, so "TarvoSvc" becomes "TARVOSVC" while any other character in
  // the unique name stays as it is.
  for (auto& ch : upper)
    if (ch >= L'a' && ch <= L'z') ch = static_cast<wchar_t>(ch - L'a' + L'A');
  // Create notes each name before it tries to register it, so the cleanup meets this service
  // several times. The first removal deletes it, and the later ones find nothing to open and
  // return.
  for (const std::wstring& again : {name, upper}) {
    platform::ServiceHandle twice = registered.Create(again);
    EXPECT_FALSE(twice);
    EXPECT_EQ(LastError(), err::kServiceExists);
  }
  // Opening by the upper-case spelling shows that lookup ignores case too, not just the check for
  // duplicates. The temporary handle closes at the end of the statement.
  EXPECT_TRUE(registered.Open(upper));
}

// Two handles are held on one marked service and closed one after the other, to show that the last
// one decides when the entry goes.
TEST_F(ServicesContract, MarkedServiceStaysOpenableUntilItsLastHandleCloses) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  platform::ServiceHandle first = registered.Create(name);
  ASSERT_TRUE(first) << LastError();
  ASSERT_TRUE(scm.DeleteService(first.Get()));
  // Windows keeps the database entry while a handle is open and documents no
  // refusal for OpenServiceW (Wine agrees); a new registration is refused.
  platform::ServiceHandle second = registered.Open(name);
  EXPECT_TRUE(second) << LastError();
  // The answer differs from that for a live service of the same name, which is kServiceExists:
  // here the name is taken only until the mark takes effect.
  EXPECT_FALSE(registered.Create(name));
  EXPECT_EQ(LastError(), err::kServiceMarkedForDelete);
  first.Reset();
  // OpenCode opens and closes a handle of its own. The 0 shows that closing first was not enough,
  // since second still holds the entry.
  EXPECT_EQ(contract::OpenCode(name), 0u);
  // No handle is left after this, and the service never ran, so nothing keeps the entry any
  // longer.
  second.Reset();
  EXPECT_TRUE(contract::WaitUntilGone(name));
}

TEST_F(ServicesContract, MarkedServiceDoesNotStart) {
  // Windows documents 1072 for StartServiceW on a marked service; Wine 8 starts it.
  const std::string mark = contract::WineMark("a service marked for deletion starts");
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  platform::ServiceHandle service = registered.Create(name);
  ASSERT_TRUE(service) << LastError();
  ASSERT_TRUE(scm.DeleteService(service.Get()));
  // Either answer leads to the same end state: a refused start leaves the service stopped, and a
  // successful one is undone below, because a running service would keep its marked entry.
  const bool started = scm.StartServiceW(service.Get());
  EXPECT_EQ(started, contract::UnderWine()) << mark;
  if (!started) {
    EXPECT_EQ(LastError(), err::kServiceMarkedForDelete);
  } else {
    // Stopped through the handle held: a marked service can no longer be opened.
    contract::WaitForState(service.Get(), platform::kServiceRunning);
    platform::ServiceStatus status;
    // The wait below says whether the service stopped.
    (void)scm.ControlService(service.Get(), platform::kServiceControlStop, status);
    // The result is not needed here, because the check after the branches reads the state itself.
    contract::WaitForState(service.Get(), platform::kServiceStopped);
  }
  // CurrentState answers 0 when the query fails, so this also fails if the handle no longer
  // reaches the service.
  EXPECT_EQ(contract::CurrentState(service.Get()), platform::kServiceStopped);
}

// A marked service has two things that can hold it: open handles and its running process. The case
// closes the handles first, so that only the process is left to keep the entry.
TEST_F(ServicesContract, RunningServiceMarkedForDeletionGoesOnceItStops) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  platform::ServiceHandle service = registered.Create(name);
  ASSERT_TRUE(service) << LastError();
  ASSERT_TRUE(scm.StartServiceW(service.Get())) << LastError();
  ASSERT_TRUE(contract::WaitForState(service.Get(), platform::kServiceRunning));
  ASSERT_TRUE(scm.DeleteService(service.Get()));
  service.Reset();
  // Every handle is closed, but it still runs: it is still there.
  platform::ServiceHandle again = registered.Open(name);
  ASSERT_TRUE(again) << LastError();
  EXPECT_EQ(contract::CurrentState(again.Get()), platform::kServiceRunning);
  platform::ServiceStatus status;
  EXPECT_TRUE(scm.ControlService(again.Get(), platform::kServiceControlStop, status)) << LastError();
  EXPECT_TRUE(contract::WaitForState(again.Get(), platform::kServiceStopped));
  // Stopping is not sufficient while this handle is open, so it has to close before the wait.
  again.Reset();
  EXPECT_TRUE(contract::WaitUntilGone(name));
}

TEST_F(ServicesContract, HandleWithoutTheRightIsRefusedWithAccessDenied) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  // The full-access handle from Create is a temporary and closes here. The service stays
  // registered, and queryOnly below becomes the test's one handle to it.
  ASSERT_TRUE(registered.Create(name)) << LastError();
  // Opened through the port because registered.Open always asks for every right.
  platform::ServiceHandle queryOnly(scm.OpenServiceW(registered.Manager(), name, platform::kServiceQueryStatus));
  ASSERT_TRUE(queryOnly) << LastError();
  platform::ServiceStatus status;
  // Each call needs a right that queryOnly was not opened with, so each is refused for the handle,
  // even though the same account made the service with full access.
  const struct {
    const char* what;
    std::function<bool()> call;
  } refused[] = {
      {"delete", [&] { return scm.DeleteService(queryOnly.Get()); }},
      {"start", [&] { return scm.StartServiceW(queryOnly.Get()); }},
      {"stop", [&] { return scm.ControlService(queryOnly.Get(), platform::kServiceControlStop, status); }},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(c.call()) << c.what;
    EXPECT_EQ(LastError(), err::kAccessDenied) << c.what;
  }
  // The one right the handle has still works after the refusals, and the state shows that the
  // refused start had no effect.
  EXPECT_TRUE(scm.QueryServiceStatus(queryOnly.Get(), status));
  EXPECT_EQ(status.currentState, platform::kServiceStopped);
  EXPECT_EQ(contract::OpenCode(name), 0u);
}

TEST_F(ServicesContract, RunningServiceAnswersInterrogateAndRefusesAControlItDoesNotTake) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  platform::ServiceHandle service = registered.Create(name);
  ASSERT_TRUE(service) << LastError();
  ASSERT_TRUE(scm.StartServiceW(service.Get())) << LastError();
  // The service has to be running first. A stopped one answers a control with kServiceNotActive,
  // as the lifecycle case shows, and the checks below would then see the wrong code.
  ASSERT_TRUE(contract::WaitForState(service.Get(), platform::kServiceRunning));
  platform::ServiceStatus status;
  EXPECT_TRUE(scm.ControlService(service.Get(), platform::kServiceControlInterrogate, status)) << LastError();
  EXPECT_EQ(status.currentState, platform::kServiceRunning);
  const std::uint32_t kServiceControlPause = 2;  // the test service accepts stop only
  EXPECT_FALSE(scm.ControlService(service.Get(), kServiceControlPause, status));
  EXPECT_EQ(LastError(), err::kInvalidServiceControl);
}

TEST_F(ServicesContract, CreateRefusesADisplayNameInUseAndABadTypeOrStart) {
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  ASSERT_TRUE(registered.Create(name)) << LastError();
  // Every row tries this unused name, so no refusal can come from the service name itself.
  const std::wstring other = env.UniqueName(L"TarvoOther");
  // Each row has one thing wrong. The first must spell the display name just as
  // TestServices::Create builds it, suffix included, or nothing clashes. Start types run from 0
  // (boot, for drivers) to 4 (disabled), so 5 is the first value past the end.
  const struct {
    const char* what;
    std::wstring display;
    std::uint32_t type, start, code;
  } cases[] = {
      {"display name of another service", name + L" (Tarvo test)", platform::kServiceWin32OwnProcess,
       platform::kServiceDemandStart, err::kDuplicateServiceName},
      {"unknown type", L"", 0x40, platform::kServiceDemandStart, err::kInvalidParameter},
      {"boot start for a program", L"", platform::kServiceWin32OwnProcess, 0, err::kInvalidParameter},
      {"start type beyond disabled", L"", platform::kServiceWin32OwnProcess, 5, err::kInvalidParameter},
  };
  for (const auto& c : cases) {
    platform::ServiceHandle created(scm.CreateServiceW(registered.Manager(), other, c.display,
                                                       platform::kServiceAllAccess, c.type, c.start,
                                                       contract::TestServiceBinary()));
    EXPECT_FALSE(created) << c.what;
    // This service would not be known to registered, which removes only names passed to its own
    // Create, so it has to be deleted here.
    if (created) (void)scm.DeleteService(created.Get());  // cleanup: the service may be gone already
    EXPECT_EQ(LastError(), c.code) << c.what;
  }
  // No refused attempt may leave an entry behind.
  EXPECT_EQ(contract::OpenCode(other), err::kServiceDoesNotExist);
}

TEST_F(ServicesContract, CreateRefusesADisplayNameThatIsAnotherServicesName) {
  // Windows documents 1078 for a display name in use "as either a service name or
  // a display name"; Wine 8 checks display names only.
  const std::wstring name = env.UniqueName(L"TarvoSvc");
  // Create gives this service the display name with " (Tarvo test)" added, so the bare name used
  // below clashes with its service name alone.
  ASSERT_TRUE(registered.Create(name)) << LastError();
  const std::wstring other = env.UniqueName(L"TarvoOther");
  platform::ServiceHandle created(scm.CreateServiceW(registered.Manager(), other, name, platform::kServiceAllAccess,
                                                     platform::kServiceWin32OwnProcess, platform::kServiceDemandStart,
                                                     contract::TestServiceBinary()));
  // Creation is expected to fail on Windows and to succeed under Wine. Both sides are compared as
  // bool, so the test also fails if Wine begins to refuse the name.
  EXPECT_EQ(static_cast<bool>(created), contract::UnderWine())
      << contract::WineMark("another service's name is taken as a display name");
  if (created) {
    // Cleanup: the service may be gone already.
    (void)scm.DeleteService(created.Get());
  } else {
    EXPECT_EQ(LastError(), err::kDuplicateServiceName);
  }
}

TEST_F(ServicesContract, InvalidNamesAreRefused) {
  // A service name may hold neither kind of slash. The name is judged before any lookup, so the
  // answer is kInvalidName and not kServiceDoesNotExist, though no such service exists either.
  for (const std::wstring& bad : {std::wstring(L"Tarvo\\Svc"), std::wstring(L"Tarvo/Svc")}) {
    EXPECT_EQ(scm.OpenServiceW(registered.Manager(), bad, platform::kServiceAllAccess), platform::kNullHandle);
    EXPECT_EQ(LastError(), err::kInvalidName);
  }
}

TEST_F(ServicesContract, ManagerHandleIsNotAServiceHandle) {
  platform::ServiceStatus status;
  // The handle is open and valid, but of the wrong kind, which counts as an invalid handle and not
  // as missing access.
  EXPECT_FALSE(scm.QueryServiceStatus(registered.Manager(), status));
  EXPECT_EQ(LastError(), err::kInvalidHandle);
}

TEST_F(ServicesContract, AConfigurationMadeWholeReadsBackWhole) {
  const std::wstring name = env.UniqueName(L"TarvoCfg");
  platform::ServiceConfig made;
  made.serviceType = platform::kServiceWin32OwnProcess;
  made.startType = platform::kServiceDisabled;
  made.errorControl = 0;  // SERVICE_ERROR_IGNORE
  made.binaryPath = L"\"" + contract::TestServiceBinary() + L"\" -config";
  made.loadOrderGroup = L"TarvoGroup";
  // A leading "+" marks a load-order group; an entry without it names a service. The list must
  // come back with the prefix still in place.
  made.dependencies = {L"RpcSs", L"+TarvoOtherGroup"};
  // The Cyrillic part shows that the display name survives as wide text, without passing through a
  // narrow code page.
  made.displayName = name + L" Сервис";
  platform::ServiceHandle service(
      scm.CreateServiceWithConfigW(registered.Manager(), name, made, platform::kServiceAllAccess));
  ASSERT_TRUE(service) << LastError();
  platform::ServiceConfig read;
  ASSERT_TRUE(scm.QueryServiceConfigW(service.Get(), read)) << LastError();
  EXPECT_EQ(read.serviceType, made.serviceType);
  EXPECT_EQ(read.startType, made.startType);
  EXPECT_EQ(read.errorControl, made.errorControl);
  EXPECT_EQ(read.binaryPath, made.binaryPath);
  EXPECT_EQ(read.loadOrderGroup, made.loadOrderGroup);
  // WindowsOrWine picks the value for the platform in use: the full list on Windows, an empty one
  // under Wine.
  EXPECT_EQ(read.dependencies, contract::WindowsOrWine(made.dependencies, std::vector<std::wstring>{}))
      << contract::WineMark("QueryServiceConfigW answers no dependencies");
  EXPECT_EQ(read.account, L"LocalSystem");  // what no account means
  EXPECT_EQ(read.displayName, made.displayName);

  // The right to query the status does not include the right to query the configuration, so this
  // handle opens but is refused below.
  platform::ServiceHandle statusOnly(scm.OpenServiceW(registered.Manager(), name, platform::kServiceQueryStatus));
  ASSERT_TRUE(statusOnly);
  platform::ServiceConfig untouched;
  // Filled beforehand to show that a refused query leaves the caller's structure as it was.
  untouched.binaryPath = L"sentinel";
  EXPECT_FALSE(scm.QueryServiceConfigW(statusOnly.Get(), untouched));
  EXPECT_EQ(LastError(), err::kAccessDenied);
  EXPECT_EQ(untouched.binaryPath, L"sentinel");

  // Both the name and the display name are in use already. The service name decides the code:
  // kServiceExists, not kDuplicateServiceName.
  platform::ServiceHandle again(scm.CreateServiceWithConfigW(registered.Manager(), name, made, platform::kServiceAllAccess));
  EXPECT_FALSE(again);
  EXPECT_EQ(LastError(), err::kServiceExists);
  // Made through the port and unknown to registered, so the test deletes it itself. The entry goes
  // when service and statusOnly close at the end of the test.
  EXPECT_TRUE(scm.DeleteService(service.Get())) << LastError();
}

}  // namespace
