// The module the profile belongs to: the one that holds this code.
#include <windows.h>

#include "platform/Profile.h"

namespace platform::profile {

std::wstring OwnModulePath() {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<void*>(&OwnModulePath)), &module))
    return L"(unknown module)";
  wchar_t path[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameW(module, path, MAX_PATH);
  return std::wstring(path, n);
}

}  // namespace platform::profile
