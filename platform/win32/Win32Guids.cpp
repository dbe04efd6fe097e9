// Win32 GUID text: one forwarding call per operation.
#include "Win32Guids.h"

#include <windows.h>
#include <objbase.h>

#include "Win32GuidConvert.h"

namespace platform::win32 {

std::int32_t Win32GuidText::CLSIDFromString(const std::wstring& text, Guid& guid) {
  // What the call leaves in the GUID is the caller's to see, as on Windows.
  CLSID clsid = ToWindowsGuid(guid);
  const HRESULT rc = ::CLSIDFromString(text.c_str(), &clsid);
  guid = FromWindowsGuid(clsid);
  return rc;
}

std::int32_t Win32GuidText::StringFromCLSID(const Guid& guid, std::wstring& text) {
  const CLSID clsid = ToWindowsGuid(guid);
  LPOLESTR out = nullptr;
  const HRESULT rc = ::StringFromCLSID(clsid, &out);
  if (SUCCEEDED(rc) && out != nullptr) {
    text.assign(out);
    ::CoTaskMemFree(out);
  }
  return rc;
}

}  // namespace platform::win32
