#include "removal/CommonHelperUtilities.h"

#include <cwchar>

#include "common/LogFile.h"
#include "platform/Platform.h"

namespace {
// In the order they are tested.
namespace err = platform::err;
const std::uint32_t kAcceptedCodes[] = {err::kSuccess, err::kAlreadyExists, err::kServiceDoesNotExist,
                                        err::kServiceMarkedForDelete, err::kAccessDenied};
}  // namespace

bool CommonHelperUtilities::IsAcceptableReturnCode(std::uint32_t code) {
  try {
    for (const std::uint32_t accepted : kAcceptedCodes) {
      if (code != accepted) continue;
      wchar_t buffer[260] = {};
      std::swprintf(buffer, 260, L"Inside Acceptable Return Code and return code is (%d).\n", static_cast<int>(code));
      WriteLog(L"Info", L"CommonHelperUtilities::IsAcceptableReturnCode", buffer);
      return false;
    }
  } catch (...) {
    WriteCatchLog(L"CommonHelperUtilities::IsAcceptableReturnCode");
  }
  return true;
}

std::wstring CommonHelperUtilities::GetOSDrive() {
  std::wstring drive;
  try {
    std::wstring systemDirectory;
    // A failure leaves the buffer empty, and the name below is taken as it is.
    (void)platform::FileSystemPort().GetSystemDirectoryW(255, systemDirectory);
    const std::size_t slash = systemDirectory.find(L'\\');
    drive = slash == std::wstring::npos ? systemDirectory : systemDirectory.substr(0, slash + 1);
    WriteLog(L"Info", L"CommonHelperUtilities::GetOSDrive", drive);
  } catch (...) {
    WriteCatchLogWithLastError(L"CommonHelperUtilities::GetOSDrive");
  }
  return drive;
}
