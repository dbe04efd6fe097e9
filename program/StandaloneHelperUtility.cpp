#include "StandaloneHelperUtility.h"

#include <sstream>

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

int StandaloneHelperUtility::RemoveStandaloneInstallers(std::list<std::wstring>& products) {
  int result = -1;
  try {
    std::wstring systemFolder;
    // A failure leaves the buffer empty, and the name below is taken as it is.
    (void)platform::FileSystemPort().GetSystemDirectoryW(260, systemFolder);
    for (const std::wstring& product : products) {
      std::wostringstream line;
      line << systemFolder << L"\\msiexec.exe" << L" /x " << product << L" /qn" << L" REBOOT=ReallySuppress";
      const std::wstring commandLine = line.str();
      WriteLog(L"Info", kRemoveContext, commandLine);
      std::uint32_t exitCode = 0;
      if (CommonHelperUtility().LaunchExeByCreateProcess(commandLine, exitCode)) {
        WriteLog(L"Success", kRemoveContext, L"Sucessfully Removed the MSI");
        result = 0;
      }
    }
  } catch (...) {
    WriteCatchLog(kRemoveContext);
  }
  return result;
}
