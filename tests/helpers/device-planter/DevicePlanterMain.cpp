// tarvo-device-planter.exe: lays present devices into SetupAPI for the tests
// and takes them away again.
//   tarvo-device-planter.exe plant {class} "description" [service [oemN.inf]]
//   tarvo-device-planter.exe remove {class} "description"   (every device of the class so described)
// With an INF name the device gets a driver key of its class (Control\Class\{class}\NNNN, the
// lowest free number) whose InfPath is that name, and its Driver property names the key: the
// device then uses the package published under that name. An empty service is none.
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

const wchar_t kClassKey[] = L"SYSTEM\\CurrentControlSet\\Control\\Class\\";

// Lays a driver key of the class naming `inf`; its name below the Class key ("{class}\NNNN").
DWORD PlantDriverKey(const std::wstring& classText, const std::wstring& inf, std::wstring& driver) {
  for (int n = 0; n < 10000; ++n) {
    wchar_t number[8] = {};
    ::wsprintfW(number, L"%04d", n);
    const std::wstring name = classText + L"\\" + number;
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG rc = ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, (kClassKey + name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                &key, &disposition);
    if (rc != ERROR_SUCCESS) return static_cast<DWORD>(rc);
    if (disposition == REG_OPENED_EXISTING_KEY) {
      ::RegCloseKey(key);
      continue;
    }
    rc = ::RegSetValueExW(key, L"InfPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(inf.c_str()),
                          static_cast<DWORD>((inf.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
    driver = name;
    return static_cast<DWORD>(rc);
  }
  return ERROR_NO_MORE_ITEMS;
}

DWORD Plant(const GUID& classGuid, const std::wstring& classText, const std::wstring& description,
            const wchar_t* service, const wchar_t* inf) {
  std::wstring driver;
  if (inf != nullptr) {
    if (const DWORD rc = PlantDriverKey(classText, inf, driver); rc != ERROR_SUCCESS) return rc;
  }
  HDEVINFO set = ::SetupDiCreateDeviceInfoList(&classGuid, nullptr);
  if (set == INVALID_HANDLE_VALUE) return Fail();
  SP_DEVINFO_DATA device{};
  device.cbSize = sizeof device;
  DWORD rc = 0;
  if (!::SetupDiCreateDeviceInfoW(set, L"TarvoTestDevice", &classGuid, description.c_str(), nullptr,
                                  DICD_GENERATE_ID, &device) ||
      !::SetupDiRegisterDeviceInfo(set, &device, 0, nullptr, nullptr, nullptr) ||
      !SetText(set, device, SPDRP_DEVICEDESC, description) ||
      (service != nullptr && *service != 0 && !SetText(set, device, SPDRP_SERVICE, service)) ||
      (!driver.empty() && !SetText(set, device, SPDRP_DRIVER, driver)))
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
    wchar_t driver[512] = {};
    const bool hasDriver = ::SetupDiGetDeviceRegistryPropertyW(set, &device, SPDRP_DRIVER, nullptr,
                                                               reinterpret_cast<BYTE*>(driver),
                                                               sizeof driver - sizeof(wchar_t), nullptr) != FALSE;
    if (!::SetupDiCallClassInstaller(DIF_REMOVE, set, &device)) rc = Fail();
    // The driver key goes with the device (Windows' removal takes it; make sure).
    if (hasDriver && driver[0] != 0) ::RegDeleteKeyW(HKEY_LOCAL_MACHINE, (std::wstring(kClassKey) + driver).c_str());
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
  if (command == L"plant")
    return static_cast<int>(Plant(classGuid, argv[2], argv[3], argc > 4 ? argv[4] : nullptr, argc > 5 ? argv[5] : nullptr));
  if (command == L"remove") return static_cast<int>(Remove(classGuid, argv[3]));
  return ERROR_INVALID_PARAMETER;
}
