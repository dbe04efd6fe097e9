// tarvo-device-planter.exe: lays present devices into SetupAPI for the tests
// and takes them away again.
//   tarvo-device-planter.exe plant {class} "description" [service]
//   tarvo-device-planter.exe remove {class} "description"   (every device of the class so described)
// Exit code 0 on success, otherwise the failing call's error.
#include <windows.h>
// setupapi.h and objbase.h need the types windows.h declares.
#include <objbase.h>
#include <setupapi.h>

#include <string>

namespace {

DWORD Fail() {
  const DWORD code = ::GetLastError();
  return code != 0 ? code : 1;
}

bool SetText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property, const std::wstring& text) {
  return ::SetupDiSetDeviceRegistryPropertyW(set, &device, property, reinterpret_cast<const BYTE*>(text.c_str()),
                                             static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) != FALSE;
}

DWORD Plant(const GUID& classGuid, const std::wstring& description, const wchar_t* service) {
  HDEVINFO set = ::SetupDiCreateDeviceInfoList(&classGuid, nullptr);
  if (set == INVALID_HANDLE_VALUE) return Fail();
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  DWORD rc = 0;
  if (!::SetupDiCreateDeviceInfoW(set, L"TarvoTestDevice", &classGuid, description.c_str(), nullptr,
                                  DICD_GENERATE_ID, &device) ||
      !::SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr) ||
      !SetText(set, device, SPDRP_DEVICEDESC, description) ||
      (service != nullptr && !SetText(set, device, SPDRP_SERVICE, service)))
    rc = Fail();
  ::SetupDiDestroyDeviceInfoList(set);
  return rc;
}

DWORD Remove(const GUID& classGuid, const std::wstring& description) {
  HDEVINFO set = ::SetupDiGetClassDevsW(&classGuid, nullptr, nullptr, 0);
  if (set == INVALID_HANDLE_VALUE) return Fail();
  DWORD rc = 0;
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  for (DWORD i = 0; ::SetupDiEnumDeviceInfo(set, i, &device); ++i) {
    wchar_t text[512] = {};
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DEVICEDESC, nullptr, reinterpret_cast<BYTE*>(text),
                                             sizeof text - sizeof(wchar_t), nullptr) ||
        description != text)
      continue;
    if (!::SetupDiCallClassInstaller(DIF_REMOVE, set, &device)) rc = Fail();
  }
  ::SetupDiDestroyDeviceInfoList(set);
  return rc;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 4) return ERROR_INVALID_PARAMETER;
  GUID classGuid{};
  if (FAILED(::CLSIDFromString(argv[2], &classGuid))) return ERROR_INVALID_PARAMETER;
  const std::wstring command = argv[1];
  if (command == L"plant") return static_cast<int>(Plant(classGuid, argv[3], argc > 4 ? argv[4] : nullptr));
  if (command == L"remove") return static_cast<int>(Remove(classGuid, argv[3]));
  return ERROR_INVALID_PARAMETER;
}
