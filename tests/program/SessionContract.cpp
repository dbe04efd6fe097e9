// The program's windows and the session calls it makes, against the simulated
// machine on Linux and the real calls under Wine, over the program's own
// resources. Nothing here shows a message box or restarts anything.
#include "ContractEnv.h"
#include "Wine.h"
#include "FinishDialog.h"
#include "MainWindow.h"
#include "ProgramState.h"
#include "Restart.h"
#include "resource.h"

#ifndef _WIN32
#include "Documents.h"
#include "ProgramResources.h"
#endif

namespace {

using contract::ContractTest;

class SessionContract : public ContractTest {
 protected:
  void SetUp() override {
    ResetProgramState();
#ifndef _WIN32
    sim::PlantProgramResources(env.Machine(), fixtures::AsShipped(fixtures::kApplicationsOnly));
#endif
    instance = platform::ResourcesPort().GetModuleHandleW(L"");
  }
  void TearDown() override { ResetProgramState(); }
  platform::Handle instance = platform::kNullHandle;
};

TEST_F(SessionContract, StringResourcesNameTheWindowAndItsClass) {
  std::wstring title, name;
  EXPECT_EQ(platform::WindowingPort().LoadStringW(instance, IDS_APP_TITLE, 100, title), 19);
  EXPECT_EQ(title, L"TarvoCleanupUtility");
  EXPECT_EQ(platform::WindowingPort().LoadStringW(instance, IDC_TARVOCLEANUPUTILITY, 100, name), 19);
  EXPECT_EQ(name, L"TARVOCLEANUPUTILITY");
  // A buffer too short keeps what fits and its terminating null.
  EXPECT_EQ(platform::WindowingPort().LoadStringW(instance, IDS_APP_TITLE, 6, title), 5);
  EXPECT_EQ(title, L"Tarvo");
}

TEST_F(SessionContract, EveryPictureIconAndTableLoads) {
  auto& win = platform::WindowingPort();
  for (int id : {IDI_TARVOCLEANUPUTILITY, IDI_SMALL}) EXPECT_NE(win.LoadIconW(instance, id), platform::kNullHandle) << id;
  EXPECT_NE(win.LoadAcceleratorsW(instance, IDC_TARVOCLEANUPUTILITY), platform::kNullHandle);
  EXPECT_NE(win.LoadCursorW(platform::kNullHandle, platform::kIdcArrow), platform::kNullHandle);
  for (int id : {IDB_FAILURE, IDB_SUCCESS, IDB_WARNING}) {
    const platform::Handle bitmap = win.LoadBitmapW(instance, id);
    EXPECT_NE(bitmap, platform::kNullHandle) << id;
    EXPECT_TRUE(win.DeleteObject(bitmap));
  }
  EXPECT_EQ(win.LoadBitmapW(instance, 139), platform::kNullHandle);
}

TEST_F(SessionContract, SecondMutexOfTheNameReportsThatItExists) {
  const std::wstring name = env.UniqueName(L"TarvoContractMutex");
  EXPECT_NE(platform::MutexesPort().CreateMutexW(true, name), platform::kNullHandle);
  EXPECT_EQ(platform::SystemPort().GetLastError(), 0u);
  EXPECT_NE(platform::MutexesPort().CreateMutexW(true, name), platform::kNullHandle);
  EXPECT_EQ(platform::SystemPort().GetLastError(), platform::err::kAlreadyExists);
}

TEST_F(SessionContract, FinishDialogIsMadeHiddenWithItsControlsAndCentred) {
  auto& win = platform::WindowingPort();
  const platform::Handle dialog = CreateFinishDialog(instance);
  ASSERT_NE(dialog, platform::kNullHandle);
  for (int id : {platform::kIdOk, platform::kIdCancel, IDC_VIEW_REPORT, IDC_STATUS_TEXT})
    EXPECT_NE(win.GetDlgItem(dialog, id), platform::kNullHandle) << id;
  EXPECT_EQ(win.GetDlgItem(dialog, 1002), platform::kNullHandle);
  platform::Rect desk, rect;
  ASSERT_TRUE(win.GetWindowRect(win.GetDesktopWindow(), desk));
  ASSERT_TRUE(win.GetWindowRect(dialog, rect));
  // The size follows the dialog font (389 x 86 units); the placement follows the size.
  const std::int32_t width = rect.right - rect.left, height = rect.bottom - rect.top;
  EXPECT_GT(width, 389);
  EXPECT_GT(height, 86);
  EXPECT_EQ(rect.left, desk.left + (desk.right - desk.left - width) / 2);
  EXPECT_EQ(rect.top, desk.top + (desk.bottom - desk.top - height) / 2);
  // Created hidden: the first ShowWindow finds it invisible, the second visible; the
  // Cancel button is never visible.
  EXPECT_FALSE(win.ShowWindow(win.GetDlgItem(dialog, platform::kIdCancel), 0));
  EXPECT_TRUE(win.ShowWindow(win.GetDlgItem(dialog, platform::kIdOk), 1));
  EXPECT_FALSE(win.ShowWindow(dialog, platform::kSwShowNormal));
  EXPECT_TRUE(win.ShowWindow(dialog, 0));
  EXPECT_TRUE(win.EndDialog(dialog, 1));
}

TEST_F(SessionContract, DrawingTheStatusSetsTheSentence) {
  auto& win = platform::WindowingPort();
  for (int result : {-1, 0, 1}) {
    CleanupResult = result;
    const platform::Handle dialog = CreateFinishDialog(instance);
    ASSERT_NE(dialog, platform::kNullHandle);
    DrawStatus(dialog);
    std::wstring text;
    // The expectation below says what was read.
    (void)win.GetWindowTextW(win.GetDlgItem(dialog, IDC_STATUS_TEXT), text);
    EXPECT_EQ(text, StatusFor(result).text);
    EXPECT_TRUE(win.EndDialog(dialog, 1));
  }
}

TEST_F(SessionContract, QuitRequestEndsTheLoopWithItsCode) {
  auto& win = platform::WindowingPort();
  win.PostQuitMessage(7);
  platform::Message m;
  // Messages the earlier cases left in this thread's queue come first.
  int got = 1;
  for (int i = 0; i < 1000 && got > 0; ++i) {
    got = win.GetMessageW(m, platform::kNullHandle, 0, 0);
    if (got > 0) (void)win.DispatchMessageW(m);  // the window procedure's answer is of no use to the loop
  }
  EXPECT_EQ(got, 0);
  EXPECT_EQ(m.message, platform::msg::kQuit);
  EXPECT_EQ(m.wParam, 7u);
}

TEST_F(SessionContract, TrayIconOfTheMainWindowIsAddedAndRemovedOnce) {
  auto& win = platform::WindowingPort();
  // A missing string leaves the buffer empty.
  (void)win.LoadStringW(instance, IDS_APP_TITLE, 100, TitleText);
  (void)win.LoadStringW(instance, IDC_TARVOCLEANUPUTILITY, 100, WindowClassName);
  RegisterMainWindowClass(instance);
  // The mutex of this test process, not of a running program.
  ASSERT_TRUE(CreateMainWindow(instance));
  auto& tray = platform::TrayIconPort();
  EXPECT_TRUE(tray.Shell_NotifyIconW(platform::kNimAdd, TrayIconData));
  EXPECT_TRUE(tray.Shell_NotifyIconW(platform::kNimDelete, TrayIconData));
  EXPECT_FALSE(tray.Shell_NotifyIconW(platform::kNimDelete, TrayIconData));
  EXPECT_TRUE(win.DestroyWindow(TrayIconData.hWnd));
}

TEST_F(SessionContract, AnEmptyTrayRecordShowsNoIcon) {
  // A silent run's record: no window, no size. Windows shows no icon for it; Wine's tray
  // keeps one (so the silent run does not ask).
  const platform::NotifyIconData empty{};
  auto& tray = platform::TrayIconPort();
  EXPECT_EQ(tray.Shell_NotifyIconW(platform::kNimAdd, empty), contract::WindowsOrWine(false, true))
      << contract::WineMark("the tray keeps an icon of a record without a window");
  if (contract::UnderWine()) {
    EXPECT_TRUE(tray.Shell_NotifyIconW(platform::kNimDelete, empty));
  }
  EXPECT_FALSE(tray.Shell_NotifyIconW(platform::kNimDelete, empty));
}

TEST_F(SessionContract, ShutdownPrivilegeOfAnAdministratorIsEnabled) {
  auto& power = platform::ShutdownPort();
  platform::Handle token = platform::kNullHandle;
  ASSERT_TRUE(power.OpenProcessToken(platform::kTokenAdjustPrivileges | platform::kTokenQuery, token));
  platform::Luid luid;
  EXPECT_TRUE(power.LookupPrivilegeValueW(L"SeShutdownPrivilege", luid));
  EXPECT_FALSE(power.LookupPrivilegeValueW(L"SeNoSuchPrivilege", luid));
  EXPECT_EQ(platform::SystemPort().GetLastError(), platform::err::kNoSuchPrivilege);
  ASSERT_TRUE(power.LookupPrivilegeValueW(L"SeShutdownPrivilege", luid));
  EXPECT_TRUE(power.AdjustTokenPrivileges(token, luid, platform::kSePrivilegeEnabled));
  EXPECT_EQ(platform::SystemPort().GetLastError(), 0u);
  EXPECT_TRUE(power.CloseToken(token));
}

TEST_F(SessionContract, RunOnceKeyTakesAValueAsTheProgramWritesIt) {
  platform::RegKey key;
  ASSERT_EQ(platform::RegistryPort().RegOpenKeyExW(platform::kHkeyLocalMachine, kRunOnceKey, 0, platform::kKeySetValue,
                                          key.Receive()),
            0);
  const std::wstring name = env.UniqueName(L"TarvoContract");
  EXPECT_EQ(platform::RegistryPort().RegSetValueExW(key.Get(), name, platform::kRegSz, "x\0\0\0"), 0);
  EXPECT_EQ(platform::RegistryPort().RegDeleteValueW(key.Get(), name), 0);
}

TEST_F(SessionContract, ShellReportsAFileThatIsNotThere) {
  const std::wstring missing = L"\"" + env.Scratch() + L"\\no such report.xml\"";
  EXPECT_LE(platform::ShellPort().ShellExecuteW(platform::kNullHandle, L"open", missing, L"", L"", 1), 32);
}

}  // namespace
