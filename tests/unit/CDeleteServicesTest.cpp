/*
 * Checks how services are deleted, stopped and started, singly and as lists, against a simulated
 * service manager. Tests compare the return value, the log text, the state the service is left in
 * and the handles closed. For one service 1 means done or nothing to do and 0 means not done; a
 * list gives 1 when all its entries are done, 0 when some are and -1 when none is. Larger tables
 * install a new machine per row, so that no state passes between rows. Exceptions come from a
 * wrapper that stands in for the simulated manager.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "Machine.h"
#include "common/LogFile.h"
#include "removal/CDeleteServices.h"

namespace {

namespace err = platform::err;
using Names = std::list<std::wstring>;

// The context opens a log line and, in failure lines, is repeated directly before the message text
// with no space. Both uses must match the class's output character for character.
const std::string kDeleteEach = "CDeleteServices::DeleteeachService";
const std::string kStopEach = "CDeleteServices::StopeachService";

std::string Opening(const std::string& context, const std::string& name) {
  return "Info::" + context + "::Opening the Service: " + name + "\r\n";
}
// Despite its wording, this line belongs to a service that could not be opened: the tests expect
// it with 1060 for a missing service and with 5 for a refused open.
std::string NotRunning(const std::string& context, const std::string& name, int code) {
  return "Info::" + context + "::" + context + "Service not Running :" + name +
         "Error Code is:" + std::to_string(code) + "\r\n";
}
// Ends in two line breaks, so the log has an empty line after it. Leaving one out would fail the
// comparisons of the whole log.
std::string Accepted(int code) {
  return "Info::CommonHelperUtilities::IsAcceptableReturnCode::Inside Acceptable Return Code and return code is (" +
         std::to_string(code) + ").\r\n\r\n";
}
std::string Deleted(const std::string& name) {
  return "Success::" + kDeleteEach + "::Successfully Deleted the Service: " + name + "\r\n";
}
std::string Stopped(const std::string& name) {
  return "Success::" + kStopEach + "::Successfully Stopped the Service: " + name + "\r\n";
}

// The members depend on their order. The machine is built first and destroyed last, so the
// installed platform does not outlive what it points to, and the guard is in place before the
// service object is created.
class CDeleteServicesTest : public ::testing::Test {
 protected:
  sim::Machine machine;
  std::unique_ptr<platform::ScopedPlatform> guard = machine.Install();
  CDeleteServices services;
  std::string Log() { return machine.files.Content(LogFilePath()); }
};

enum class Op { Delete, Stop, Start };

// Lets a table row pick the operation, so that one loop can test all three with the same checks.
int RunOp(CDeleteServices& s, Op op, const std::wstring& name) {
  switch (op) {
    case Op::Delete:
      return s.DeleteeachService(name);
    case Op::Stop:
      return s.StopeachService(name);
    case Op::Start:
      return s.StarteachService(name);
  }
  // Reached just for a value outside the enumeration. No row expects -2, so such a value would
  // fail the comparison.
  return -2;
}

// Each row plants a service, runs one operation and compares result, log and remaining state. The
// three helpers below return the setup as a function, because the machine it works on does not
// exist until the loop creates it. They capture by copy, since their parameters are gone by the
// time the setup runs.
TEST_F(CDeleteServicesTest, EachServiceResultLogAndState) {
  using Setup = std::function<void(sim::Machine&)>;
  auto plant = [](std::uint32_t state) {
    return [state](sim::Machine& m) { m.services.PlantService(L"TvAudio", state); };
  };
  // Plants the service and makes one named call on it fail with the given code. The fault is tied
  // to TvAudio, so calls that do not name that service still succeed.
  auto fail = [](std::uint32_t state, const char* call, std::uint32_t code) {
    return [=](sim::Machine& m) {
      m.services.PlantService(L"TvAudio", state);
      m.kernel.Fail(call, L"TvAudio", code);
    };
  };
  // Leaves a service marked for deletion. Both handles close when the setup returns, so whether it
  // stays depends on its state: a running service stays in the database, a stopped one would be
  // removed at that close.
  auto marked = [](std::uint32_t state) {
    return [state](sim::Machine& m) {
      m.services.PlantService(L"TvAudio", state);
      auto& scm = m.services;
      platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
      platform::ServiceHandle service(scm.OpenServiceW(manager.Get(), L"TvAudio", platform::kServiceAllAccess));
      ASSERT_TRUE(scm.DeleteService(service.Get()));
    };
  };
  const std::uint32_t kRunning = platform::kServiceRunning, kStopped = platform::kServiceStopped;
  struct Case {
    const char* what;
    Op op;
    Setup setup;
    std::wstring name;
    int result;
    std::string log;
    std::optional<std::uint32_t> stateAfter;  // nullopt: the service is gone
    bool markedAfter;
  };
  // The same code can mean different things for different operations. Codes 5 and 1072 are
  // accepted and give 1. Stopping a stopped service gives 0 with 1062 and an error line, though
  // the service is in the wanted state. Starting a running one also gives 0, but without a line: a
  // start logs accepted codes and exceptions, not its other refusals.
  const Case cases[] = {
      {"delete missing", Op::Delete, [](sim::Machine&) {}, L"TvGhost", 1,
       Opening(kDeleteEach, "TvGhost") + NotRunning(kDeleteEach, "TvGhost", 1060), std::nullopt, false},
      {"delete stopped: removed once its handle closes", Op::Delete, plant(kStopped), L"TvAudio", 1,
       Opening(kDeleteEach, "TvAudio") + Deleted("TvAudio"), std::nullopt, false},
      {"delete by another case", Op::Delete, plant(kStopped), L"TVAUDIO", 1,
       Opening(kDeleteEach, "TVAUDIO") + Deleted("TVAUDIO"), std::nullopt, false},
      {"delete running: marked, stays until stopped", Op::Delete, plant(kRunning), L"TvAudio", 1,
       Opening(kDeleteEach, "TvAudio") + Deleted("TvAudio"), kRunning, true},
      {"delete twice: 1072 accepted", Op::Delete, marked(kRunning), L"TvAudio", 1,
       Opening(kDeleteEach, "TvAudio") + Accepted(1072), kRunning, true},
      {"delete refused with 5: accepted", Op::Delete, fail(kStopped, "DeleteService", err::kAccessDenied), L"TvAudio",
       1, Opening(kDeleteEach, "TvAudio") + Accepted(5), kStopped, false},
      {"delete refused with another code", Op::Delete, fail(kStopped, "DeleteService", err::kShutdownInProgress), L"TvAudio", 0,
       Opening(kDeleteEach, "TvAudio") + "Error::" + kDeleteEach + "::" + kDeleteEach +
           "Service not Deleted :TvAudioError Code is:1115\r\n",
       kStopped, false},
      {"delete, service cannot be opened", Op::Delete, fail(kStopped, "OpenServiceW", err::kAccessDenied), L"TvAudio",
       1, Opening(kDeleteEach, "TvAudio") + NotRunning(kDeleteEach, "TvAudio", 5), kStopped, false},
      {"stop running", Op::Stop, plant(kRunning), L"TvAudio", 1, Opening(kStopEach, "TvAudio") + Stopped("TvAudio"),
       kStopped, false},
      {"stop stopped: 1062 is a failure", Op::Stop, plant(kStopped), L"TvAudio", 0,
       Opening(kStopEach, "TvAudio") + "Error::" + kStopEach + "::" + kStopEach +
           "Service not Stopped :TvAudioError Code is:1062\r\n",
       kStopped, false},
      {"stop while it starts: 1061 is a failure", Op::Stop, plant(platform::kServiceStartPending), L"TvAudio", 0,
       Opening(kStopEach, "TvAudio") + "Error::" + kStopEach + "::" + kStopEach +
           "Service not Stopped :TvAudioError Code is:1061\r\n",
       platform::kServiceStartPending, false},
      {"stop refused with 5: accepted", Op::Stop, fail(kRunning, "ControlService", err::kAccessDenied), L"TvAudio", 1,
       Opening(kStopEach, "TvAudio") + Accepted(5), kRunning, false},
      {"stop missing", Op::Stop, [](sim::Machine&) {}, L"TvGhost", 1,
       Opening(kStopEach, "TvGhost") + NotRunning(kStopEach, "TvGhost", 1060), std::nullopt, false},
      {"stop a marked running service: it goes", Op::Stop, marked(kRunning), L"TvAudio", 1,
       Opening(kStopEach, "TvAudio") + Stopped("TvAudio"), std::nullopt, false},
      {"start stopped", Op::Start, plant(kStopped), L"TvAudio", 1, "", kRunning, false},
      {"start running: 1056, no line", Op::Start, plant(kRunning), L"TvAudio", 0, "", kRunning, false},
      {"start missing: no line", Op::Start, [](sim::Machine&) {}, L"TvGhost", 1, "", std::nullopt, false},
      {"start refused with 5: accepted", Op::Start, fail(kStopped, "StartServiceW", err::kAccessDenied), L"TvAudio", 1,
       Accepted(5), kStopped, false},
      {"start refused with 2 (binary gone)", Op::Start, fail(kStopped, "StartServiceW", err::kFileNotFound), L"TvAudio",
       0, "", kStopped, false},
  };
  for (const auto& c : cases) {
    // A new machine for each row, installed over the fixture's, so that services, faults and log
    // lines of one row do not reach the next.
    sim::Machine m;
    auto installed = m.Install();
    c.setup(m);
    m.services.closed.clear();
    CDeleteServices s;
    EXPECT_EQ(RunOp(s, c.op, c.name), c.result) << c.what;
    EXPECT_EQ(m.files.Content(LogFilePath()), c.log) << c.what;
    // The state of TvAudio is read even in the TvGhost rows. No service is planted there, so an
    // empty state and no mark are the expected answer.
    EXPECT_EQ(m.services.State(L"TvAudio"), c.stateAfter) << c.what;
    EXPECT_EQ(m.services.MarkedForDelete(L"TvAudio"), c.markedAfter) << c.what;
    // Whatever path the operation took, failed opens and refusals included, it must have closed
    // the handles it opened.
    EXPECT_EQ(m.services.OpenHandles(), 0u) << c.what;
  }
}

TEST_F(CDeleteServicesTest, StartOfAServiceMarkedForDeletionIsRefusedWith1072WhichIsAccepted) {
  machine.services.PlantService(L"TvAudio", platform::kServiceStopped);
  auto& scm = machine.services;
  // Another program's handle keeps the marked service in the database.
  platform::ServiceHandle manager(scm.OpenSCManagerW(platform::kScManagerAllAccess));
  // As long as this handle is open, the mark does not remove the stopped service. StarteachService
  // can therefore still open it and gets 1072 from the start request itself, not 1060 from the
  // open.
  platform::ServiceHandle held(scm.OpenServiceW(manager.Get(), L"TvAudio", platform::kServiceAllAccess));
  ASSERT_TRUE(scm.DeleteService(held.Get()));
  // The result is 1 although the service was not started; the state check below shows that it
  // stays stopped.
  EXPECT_EQ(services.StarteachService(L"TvAudio"), 1);
  EXPECT_EQ(Log(), Accepted(1072));
  EXPECT_EQ(scm.State(L"TvAudio"), platform::kServiceStopped);
  // Closing the last service handle completes the deletion. The manager handle is still open at
  // this point and does not hold the service back.
  held.Reset();
  EXPECT_FALSE(scm.Exists(L"TvAudio"));
}

// Four requests give five journal lines. The last comes from the simulation: the deletion only
// marked the running service, and it is removed once the final stop has ended it and that call's
// handle closes. The order of the four calls is therefore part of what is tested.
TEST_F(CDeleteServicesTest, JournalShowsEachRequestAndTheRemovalAtTheLastClose) {
  machine.services.PlantService(L"TvAudio", platform::kServiceRunning);
  services.StopeachService(L"TvAudio");
  services.StarteachService(L"TvAudio");
  services.DeleteeachService(L"TvAudio");  // marked while running: it stays
  services.StopeachService(L"TvAudio");    // stopped, and its last handle closes: gone
  EXPECT_EQ(machine.kernel.journal, (std::vector<std::wstring>{L"ControlService stop TvAudio", L"StartServiceW TvAudio",
                                                               L"DeleteService TvAudio", L"ControlService stop TvAudio",
                                                               L"service removed TvAudio"}));
  EXPECT_FALSE(machine.services.Exists(L"TvAudio"));
}

TEST_F(CDeleteServicesTest, ServiceHandleClosesBeforeTheManager) {
  machine.services.PlantService(L"TvAudio", platform::kServiceRunning);
  for (Op op : {Op::Stop, Op::Start, Op::Delete}) {
    machine.services.closed.clear();
    RunOp(services, op, L"TvAudio");
    // The closed list names a service handle by its service and the manager by an empty string.
    // The service must come first.
    EXPECT_EQ(machine.services.closed, (std::vector<std::wstring>{L"TvAudio", L""}));
  }
  machine.services.closed.clear();
  // A missing service gives no service handle, so the manager is the one handle to close. It must
  // be closed on this early return too.
  RunOp(services, Op::Delete, L"TvGhost");
  EXPECT_EQ(machine.services.closed, std::vector<std::wstring>{L""});
}

// Without the manager no service can be looked at, and each one counts as done. A list result of 1
// thus does not show that anything was changed; the state checks and the empty journal confirm
// that nothing was.
TEST_F(CDeleteServicesTest, ManagerThatCannotBeOpenedCountsEveryServiceAsDoneAndLogsNothingOfItsOwn) {
  machine.services.PlantService(L"TvAudio", platform::kServiceStopped);
  machine.services.PlantService(L"TvVideo", platform::kServiceRunning);
  machine.kernel.Fail("OpenSCManagerW", L"", err::kAccessDenied);
  const Names names{L"TvAudio", L"TvVideo"};
  EXPECT_EQ(services.DeleteTarvoServices(names), 1);
  EXPECT_EQ(services.StopTarvoServices(names), 1);
  EXPECT_EQ(services.StartTarvoServices(names), 1);
  // These lines come from the list methods, which announce a name before working on it. The
  // per-service lines are missing because they follow the opening of the manager, and the start
  // list announces nothing.
  EXPECT_EQ(Log(),
            "Info::CDeleteServices::DeleteTarvoServices::Entered DeleteTarvoServices\r\n"
            "Info::CDeleteServices::DeleteTarvoServices::Deleting the service:TvAudio\r\n"
            "Info::CDeleteServices::DeleteTarvoServices::Deleting the service:TvVideo\r\n"
            "Info::CDeleteServices::StopTarvoServices::Stopping the service:TvAudio\r\n"
            "Info::CDeleteServices::StopTarvoServices::Stopping the service:TvVideo\r\n");
  EXPECT_EQ(machine.services.State(L"TvAudio"), platform::kServiceStopped);
  EXPECT_EQ(machine.services.State(L"TvVideo"), platform::kServiceRunning);
  EXPECT_FALSE(machine.services.MarkedForDelete(L"TvAudio"));
  EXPECT_TRUE(machine.kernel.journal.empty());
}

// With no entries nothing has failed, so the result is 1, not the -1 of a list in which no entry
// was done.
TEST_F(CDeleteServicesTest, EmptyListsGiveOneAndOnlyDeleteSaysItEntered) {
  EXPECT_EQ(services.StopTarvoServices({}), 1);
  EXPECT_EQ(services.StartTarvoServices({}), 1);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(services.DeleteTarvoServices({}), 1);
  EXPECT_EQ(Log(), "Info::CDeleteServices::DeleteTarvoServices::Entered DeleteTarvoServices\r\n");
}

// Traced for the second row: TvRun stops and gives 1, TvIdle is already stopped and gives 0, so
// one of two is done and the list gives 0. With two stopped services none is done and it gives -1.
// A missing service counts as done, which lifts the third row to 1.
TEST_F(CDeleteServicesTest, ListResultCountsEntriesDone) {
  struct Case {
    const char* what;
    Op op;
    Names names;
    int result;
  };
  // TvRun runs, TvIdle and TvIdle2 are stopped, TvGhost does not exist.
  const Case cases[] = {
      {"stop: all stopped already", Op::Stop, {L"TvIdle", L"TvIdle2"}, -1},
      {"stop: one of two", Op::Stop, {L"TvRun", L"TvIdle"}, 0},
      {"stop: running and missing", Op::Stop, {L"TvRun", L"TvGhost"}, 1},
      {"start: one running, one stopped", Op::Start, {L"TvRun", L"TvIdle"}, 0},
      {"start: only running", Op::Start, {L"TvRun"}, -1},
      {"start: stopped and missing", Op::Start, {L"TvIdle", L"TvGhost"}, 1},
      {"delete: everything, missing included", Op::Delete, {L"TvRun", L"TvIdle", L"TvGhost"}, 1},
  };
  for (const auto& c : cases) {
    sim::Machine m;
    auto installed = m.Install();
    m.services.PlantService(L"TvRun", platform::kServiceRunning);
    m.services.PlantService(L"TvIdle", platform::kServiceStopped);
    m.services.PlantService(L"TvIdle2", platform::kServiceStopped);
    CDeleteServices s;
    // Each row runs against its own machine with the same three services, so the starting states
    // named in the table hold for each of them.
    const int result = c.op == Op::Stop    ? s.StopTarvoServices(c.names)
                       : c.op == Op::Start ? s.StartTarvoServices(c.names)
                                           : s.DeleteTarvoServices(c.names);
    EXPECT_EQ(result, c.result) << c.what;
  }
}

// The service that fails stands first, so the test also shows that a failure does not end the
// list: TvRun is still stopped, and the result is 0 because one of two was done.
TEST_F(CDeleteServicesTest, StopListWritesALinePerNameInListOrder) {
  machine.services.PlantService(L"TvRun", platform::kServiceRunning);
  machine.services.PlantService(L"TvIdle", platform::kServiceStopped);
  EXPECT_EQ(services.StopTarvoServices({L"TvIdle", L"TvRun"}), 0);
  EXPECT_EQ(Log(), "Info::CDeleteServices::StopTarvoServices::Stopping the service:TvIdle\r\n" +
                       Opening(kStopEach, "TvIdle") + "Error::" + kStopEach + "::" + kStopEach +
                       "Service not Stopped :TvIdleError Code is:1062\r\n" +
                       "Info::CDeleteServices::StopTarvoServices::Stopping the service:TvRun\r\n" +
                       Opening(kStopEach, "TvRun") + Stopped("TvRun"));
  EXPECT_EQ(machine.services.State(L"TvRun"), platform::kServiceStopped);
}

TEST_F(CDeleteServicesTest, DeleteListOfOneDeletedAndOneRefusedWithAccessDeniedGivesOne) {
  machine.services.PlantService(L"TvAudio", platform::kServiceStopped);
  machine.services.PlantService(L"TvVideo", platform::kServiceStopped);
  // Tied to TvVideo, so TvAudio is deleted normally. Code 5 is accepted and counts as done, which
  // is why the list gives 1 while TvVideo still exists.
  machine.kernel.Fail("DeleteService", L"TvVideo", err::kAccessDenied);
  EXPECT_EQ(services.DeleteTarvoServices({L"TvAudio", L"TvVideo"}), 1);
  EXPECT_EQ(Log(),
            "Info::CDeleteServices::DeleteTarvoServices::Entered DeleteTarvoServices\r\n"
            "Info::CDeleteServices::DeleteTarvoServices::Deleting the service:TvAudio\r\n" +
                Opening(kDeleteEach, "TvAudio") + Deleted("TvAudio") +
                "Info::CDeleteServices::DeleteTarvoServices::Deleting the service:TvVideo\r\n" +
                Opening(kDeleteEach, "TvVideo") + Accepted(5));
  EXPECT_FALSE(machine.services.Exists(L"TvAudio"));
  EXPECT_TRUE(machine.services.Exists(L"TvVideo"));
}

// The two spellings name one service. The first deletion marks it, and since it is running it
// stays, so the second opens it again and gets 1072, which is accepted. A stopped service would be
// gone by then and give 1060 in the second pass.
TEST_F(CDeleteServicesTest, SameRunningServiceListedTwiceIsMarkedOnceAndAcceptedTheSecondTime) {
  machine.services.PlantService(L"TvAudio", platform::kServiceRunning);
  EXPECT_EQ(services.DeleteTarvoServices({L"TvAudio", L"tvaudio"}), 1);
  // Searches for the lines as one piece of text, so it checks their order and that nothing is
  // written between them. The second round logs the name in the spelling of the list.
  EXPECT_NE(
      Log().find(Deleted("TvAudio") + "Info::CDeleteServices::DeleteTarvoServices::Deleting the service:tvaudio\r\n" +
                 Opening(kDeleteEach, "tvaudio") + Accepted(1072)),
      std::string::npos)
      << Log();
  EXPECT_EQ(Log().find("Error::"), std::string::npos);
  EXPECT_TRUE(machine.services.MarkedForDelete(L"TvAudio"));
}

// Forwards to the simulated manager and throws from one chosen call, after
// leaving a last error behind as a failing platform call would.
class ThrowingServices : public platform::Services {
 public:
  // Keeps a reference to the machine, which must outlive this object. The name given as call must
  // equal one of the names passed to Maybe, or nothing is thrown.
  ThrowingServices(sim::Machine& m, std::string call) : m_(m), call_(std::move(call)) {}
  platform::Handle OpenSCManagerW(std::uint32_t access) override {
    Maybe("OpenSCManagerW");
    return m_.services.OpenSCManagerW(access);
  }
  platform::Handle OpenServiceW(platform::Handle manager, const std::wstring& name, std::uint32_t access) override {
    Maybe("OpenServiceW");
    return m_.services.OpenServiceW(manager, name, access);
  }
  platform::Handle CreateServiceW(platform::Handle manager, const std::wstring& name, const std::wstring& display,
                                  std::uint32_t access, std::uint32_t type, std::uint32_t start,
                                  const std::wstring& binaryPath) override {
    return m_.services.CreateServiceW(manager, name, display, access, type, start, binaryPath);
  }
  bool DeleteService(platform::Handle service) override {
    Maybe("DeleteService");
    return m_.services.DeleteService(service);
  }
  bool ControlService(platform::Handle service, std::uint32_t control, platform::ServiceStatus& status) override {
    Maybe("ControlService");
    return m_.services.ControlService(service, control, status);
  }
  bool StartServiceW(platform::Handle service) override {
    Maybe("StartServiceW");
    return m_.services.StartServiceW(service);
  }
  bool QueryServiceStatus(platform::Handle service, platform::ServiceStatus& status) override {
    return m_.services.QueryServiceStatus(service, status);
  }
  // Forwarded without a chance to throw. The handle wrappers close while an exception unwinds the
  // stack, and a second exception escaping from a destructor then would end the program.
  bool CloseServiceHandle(platform::Handle handle) override { return m_.services.CloseServiceHandle(handle); }

 private:
  // Runs before the call is forwarded, so the simulated manager does not see the request and the
  // service keeps its state. The last error is set first, because the catch block of the class
  // under test reads it for the log line.
  void Maybe(const char* call) {
    if (call_ != call) return;
    m_.kernel.lastError = err::kNoSystemResources;
    throw std::runtime_error(call);
  }
  sim::Machine& m_;
  std::string call_;
};

TEST_F(CDeleteServicesTest, ExceptionIsCaughtLoggedWithTheLastErrorCountsAsNotDoneAndHandlesStillClose) {
  // The request may not have been made: the service may still run or still exist.
  struct Case {
    const char* call;
    Op op;
    int result;
    std::string log;
    std::vector<std::wstring> closed;
  };
  const std::string catchLine = "::Inside Catch :Error Code is:1450\r\n";
  // The handles expected follow from where the throw happens. At DeleteService both are open, so
  // the service and then the manager are closed. At OpenServiceW just the manager is open, and at
  // OpenSCManagerW nothing is. The start rows have no opening line, since StarteachService writes
  // none.
  const Case cases[] = {
      {"DeleteService",
       Op::Delete,
       0,
       Opening(kDeleteEach, "TvAudio") + "Exception::" + kDeleteEach + catchLine,
       {L"TvAudio", L""}},
      {"OpenServiceW", Op::Delete, 0, Opening(kDeleteEach, "TvAudio") + "Exception::" + kDeleteEach + catchLine, {L""}},
      {"ControlService",
       Op::Stop,
       0,
       Opening(kStopEach, "TvAudio") + "Exception::" + kStopEach + catchLine,
       {L"TvAudio", L""}},
      {"StartServiceW", Op::Start, 0, "Exception::CDeleteServices::StarteachService" + catchLine, {L"TvAudio", L""}},
      {"OpenSCManagerW", Op::Start, 0, "Exception::CDeleteServices::StarteachService" + catchLine, {}},
  };
  for (const auto& c : cases) {
    sim::Machine m;
    m.services.PlantService(L"TvAudio", platform::kServiceRunning);
    // Declared before the installed platform below, so it is destroyed after it and the platform
    // does not point to a dead object.
    ThrowingServices throwing(m, c.call);
    platform::Platform ports = m.Ports();
    // Replaces the service port alone. The log still goes to this machine's files, and the last
    // error is still read from its kernel.
    ports.services = &throwing;
    platform::ScopedPlatform installed(ports);
    CDeleteServices s;
    EXPECT_EQ(RunOp(s, c.op, L"TvAudio"), c.result) << c.call;
    EXPECT_EQ(m.files.Content(LogFilePath()), c.log) << c.call;
    EXPECT_EQ(m.services.closed, c.closed) << c.call;
    EXPECT_EQ(m.services.OpenHandles(), 0u) << c.call;
    EXPECT_EQ(m.services.State(L"TvAudio"), platform::kServiceRunning) << c.call;
  }
}

// Both services run, so without the exception both would be stopped and the list would give 1.
TEST_F(CDeleteServicesTest, ExceptionInOneServiceLeavesTheListGoingOn) {
  machine.services.PlantService(L"TvAudio", platform::kServiceRunning);
  machine.services.PlantService(L"TvVideo", platform::kServiceRunning);
  ThrowingServices throwing(machine, "ControlService");
  platform::Platform ports = machine.Ports();
  ports.services = &throwing;
  platform::ScopedPlatform installed(ports);
  // Each per-service operation catches its own exception and answers 0: neither was stopped.
  EXPECT_EQ(services.StopTarvoServices({L"TvAudio", L"TvVideo"}), -1);
  // The exception does not reach the list method, so no line carries its context. The line for
  // TvVideo shows that the loop went on after TvAudio had failed.
  EXPECT_EQ(Log().find("Exception::CDeleteServices::StopTarvoServices"), std::string::npos);
  EXPECT_NE(Log().find("Stopping the service:TvVideo"), std::string::npos);
}

}  // namespace
