// The INF path of a driver key: whatever its InfPath value, the path is the
// Windows folder's "inf" folder and a file name in it, the value itself, which
// Windows reads as a name (trailing dots and blanks dropped) other than the folder.
#include "FuzzSupport.h"
#include "DeviceClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox sandbox;
  const std::wstring value = fuzz::Text(data, size);
  const std::wstring path = program::InfPathOf(value);
  if (path.empty()) return 0;
  std::wstring windows;
  // A failure leaves the buffer empty, and the name below is taken as it is.
  (void)platform::FileSystemPort().GetWindowsDirectoryW(260, windows);
  FUZZ_CHECK(path == windows + L"\\inf\\" + value, value);
  std::wstring name = value.substr(0, value.find(L'\0'));
  while (!name.empty() && (name.back() == L'.' || name.back() == L' ')) name.pop_back();
  FUZZ_CHECK(!name.empty() && name.find_first_of(L"\\/:") == std::wstring::npos, value);
  return 0;
}
