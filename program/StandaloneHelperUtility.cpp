/*
 * Finds the installed products that belong to given upgrade codes and removes them through
 * msiexec. DoesStandaloneInstallersExist comes first: it fills the product list and notes in
 * upgradeCodeOf which code led to each product. RemoveStandaloneInstallers then launches msiexec
 * per product and hands the outcome to RecordProduct for the run's record. Both calls need the
 * same object, or the entries name the product code in place of the upgrade code.
 */
#include "StandaloneHelperUtility.h"

#include <sstream>

#include "common/ItemResults.h"
#include "common/LogFile.h"
#include "text/Text.h"
#include "platform/Platform.h"
#include "CommonHelperUtility.h"

namespace {
const wchar_t kFindContext[] = L"StandaloneHelperUtility::DoesStandaloneInstallersExist";
const wchar_t kRemoveContext[] = L"StandaloneHelperUtility::RemoveStandaloneInstallers";
}  // namespace

int StandaloneHelperUtility::DoesStandaloneInstallersExist(std::list<std::wstring> upgradeCodes,
                                                           std::list<std::wstring>& products) {
  bool appended = false;
  try {
    auto& msi = platform::InstallerPort();
    for (const std::wstring& upgradeCode : upgradeCodes) {
      // One upgrade code can have several products, so the index counts up from 0 until
      // kNoMoreItems.
      for (std::uint32_t index = 0;; ++index) {
        std::wstring product;
        const std::uint32_t rc = msi.MsiEnumRelatedProductsW(upgradeCode, 0, index, product);
        if (rc == platform::err::kNoMoreItems) break;
        if (rc != platform::err::kSuccess) {
          // Asking again would give the same answer: this upgrade code is done.
          WriteLog(L"Error", kFindContext,
                   L"MsiEnumRelatedProductsW failed (" + text::SignedDecimal(rc) + L") for " + upgradeCode);
          break;
        }
        products.push_back(product);
        // emplace keeps the first pair: a product reached through two upgrade codes is listed
        // twice but stays filed under the first.
        upgradeCodeOf.emplace(product, upgradeCode);
        appended = true;
        WriteLog(L"Info", L"StandaloneHelperUtility::DoesStandaloneInstallersExist. ProductCode is", product);
      }
    }
  } catch (...) {
    WriteCatchLog(kFindContext);
  }
  upgradeCodes.clear();
  return appended ? 1 : 0;
}

void StandaloneHelperUtility::RecordProduct(const std::wstring& product, bool launched, std::uint32_t exitCode) {
  results::Item item;
  item.kind = results::Kind::kProduct;
  const auto found = upgradeCodeOf.find(product);
  item.entry = found == upgradeCodeOf.end() ? product : found->second;
  item.target = product;
  item.code = exitCode;
  // msiexec's answer first, then Windows Installer's own word on the product.
  if (exitCode == platform::err::kUnknownProduct) {
    item.outcome = results::Outcome::kAbsent;
  } else if (exitCode == platform::err::kSuccessRebootRequired || exitCode == platform::err::kSuccessRebootInitiated) {
    // Tested before `launched`, so a restart code (3010 or 1641) counts as pending even when the
    // launch helper answered false.
    item.outcome = results::Outcome::kPendingRestart;
    item.reason = L"Windows Installer completes the removal at the next start";
  } else if (!launched) {
    item.outcome = results::Outcome::kFailed;
    item.reason = exitCode == 0 ? L"msiexec could not be started" : L"msiexec failed";
  } else if (platform::InstallerPort().MsiQueryProductStateW(product) == platform::kInstallStateDefault) {
    // The launch succeeded, yet Windows Installer still reports the product as installed, so
    // success alone is not taken as proof.
    item.outcome = results::Outcome::kFailed;
    item.reason = L"still installed after msiexec";
  } else {
    item.outcome = results::Outcome::kRemoved;
  }
  results::CurrentRecord().Add(std::move(item));
}

int StandaloneHelperUtility::RemoveStandaloneInstallers(std::list<std::wstring>& products) {
  // Turns 0 with the first successful launch and stays so: one success and two failures give 0, an
  // empty list gives -1.
  int result = -1;
  try {
    std::wstring systemFolder;
    // A failure leaves the buffer empty, and the name below is taken as it is.
    (void)platform::FileSystemPort().GetSystemDirectoryW(260, systemFolder);
    for (const std::wstring& product : products) {
      // Products left over after a stop get no record entry.
      if (results::StopRequested()) break;
      std::wostringstream line;
      line << systemFolder << L"\\msiexec.exe" << L" /x " << product << L" /qn" << L" REBOOT=ReallySuppress";
      const std::wstring commandLine = line.str();
      WriteLog(L"Info", kRemoveContext, commandLine);
      // Starts at 0 for each product, because RecordProduct reads a failed launch with code 0 as
      // msiexec not started.
      std::uint32_t exitCode = 0;
      const bool launched = CommonHelperUtility().LaunchExeByCreateProcess(commandLine, exitCode);
      if (launched) {
        WriteLog(L"Success", kRemoveContext, L"Sucessfully Removed the MSI");
        result = 0;
      }
      RecordProduct(product, launched, exitCode);
    }
  } catch (...) {
    WriteCatchLog(kRemoveContext);
  }
  return result;
}
