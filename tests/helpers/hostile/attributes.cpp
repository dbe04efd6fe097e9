// tarvo-attributes.exe PATH [readonly]: prints PATH's attributes (hex, as
// GetFileAttributesW returns them) after adding FILE_ATTRIBUTE_READONLY to them when
// asked; "error N" when a call fails. Wine's attrib leaves folders as they are.
#include <windows.h>

#include <cstdio>
#include <cwchar>

int wmain(int argc, wchar_t** argv) {
  if (argc < 2) return 2;
  DWORD attributes = ::GetFileAttributesW(argv[1]);
  if (attributes != INVALID_FILE_ATTRIBUTES && argc > 2 && std::wcscmp(argv[2], L"readonly") == 0 &&
      !::SetFileAttributesW(argv[1], attributes | FILE_ATTRIBUTE_READONLY)) {
    std::printf("error %lu\n", static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  attributes = ::GetFileAttributesW(argv[1]);
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    std::printf("error %lu\n", static_cast<unsigned long>(::GetLastError()));
    return 1;
  }
  std::printf("%lx\n", static_cast<unsigned long>(attributes));
  return 0;
}
