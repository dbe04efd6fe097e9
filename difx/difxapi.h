// Our difxapi.dll: the Driver Install Frameworks call the system makes,
// declared from its documented contract (mingw ships no header for it).
#pragma once
#include <windows.h>

#define DRIVER_PACKAGE_SILENT 0x00000002
#define DRIVER_PACKAGE_FORCE 0x00000004
#define DRIVER_PACKAGE_DELETE_FILES 0x00000020

#ifdef DIFXAPI_EXPORTS
// The library's export list is difxapi.def.
#define DIFXAPI_DECL
#else
#define DIFXAPI_DECL __declspec(dllimport)
#endif

#ifdef __cplusplus
extern "C" {
#endif

// Takes the driver package whose INF is at DriverPackageInfPath off the system: its published
// copy in the INF folder and its driver-store folder. Without DRIVER_PACKAGE_FORCE a package
// that a present device uses stays, as Windows keeps it. ERROR_SUCCESS, or an error code:
// ERROR_FILE_NOT_FOUND when no INF file is there, ERROR_DRIVER_PACKAGE_NOT_IN_STORE when the
// package was never published, ERROR_INF_IN_USE_BY_DEVICES when a present device uses it (and
// no force was asked for), the setup error when the uninstall is refused.
DIFXAPI_DECL DWORD WINAPI DriverPackageUninstallW(PCWSTR DriverPackageInfPath, DWORD Flags, PVOID pInstallerInfo,
                                                 BOOL* pNeedReboot);

#ifdef __cplusplus
}
#endif
