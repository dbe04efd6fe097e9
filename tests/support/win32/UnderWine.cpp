// Wine's own loader exports wine_get_version from ntdll; Windows' does not.
#include <windows.h>

#include "ContractEnv.h"

namespace contract {

bool Env::UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace contract
