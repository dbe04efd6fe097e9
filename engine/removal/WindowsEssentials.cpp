#include "removal/WindowsEssentials.h"

#include "common/Names.h"
#include "text/Text.h"

namespace WindowsEssentials {
namespace {

// Services and drivers of a Windows installation whose loss stops the machine from
// starting, from reaching its disks, its network or its desktop, or from being repaired.
const wchar_t* const kServices[] = {
    // The service host's foundation, security and session services.
    L"RpcSs", L"RpcEptMapper", L"DcomLaunch", L"EventLog", L"PlugPlay", L"Winmgmt", L"LSM", L"SamSs", L"Power",
    L"BFE", L"nsi", L"Dhcp", L"Dnscache", L"BrokerInfrastructure", L"SystemEventsBroker", L"CoreMessagingRegistrar",
    L"ProfSvc", L"Schedule", L"gpsvc", L"CryptSvc", L"mpssvc", L"WinDefend", L"TrustedInstaller", L"msiserver",
    L"EventSystem", L"SENS", L"UserManager", L"Themes", L"AudioSrv", L"AudioEndpointBuilder", L"LanmanWorkstation",
    L"NlaSvc", L"netprofm", L"Wcmsvc", L"WinHttpAutoProxySvc", L"KeyIso", L"VaultSvc", L"Appinfo", L"TimeBrokerSvc",
    L"StateRepository", L"DeviceInstall", L"DsmSvc", L"wuauserv", L"BITS", L"UsoSvc", L"VSS", L"swprv", L"Netlogon",
    L"W32Time", L"SgrmBroker", L"WdNisSvc", L"SecurityHealthService", L"wscsvc", L"Sense",
    // Boot, storage and file-system drivers.
    L"disk", L"volmgr", L"volmgrx", L"volsnap", L"partmgr", L"ntfs", L"fastfat", L"exfat", L"refs", L"acpi", L"pci",
    L"pcw", L"mountmgr", L"storport", L"stornvme", L"storahci", L"msahci", L"atapi", L"ataport",
    L"pciide", L"msisadrv", L"vdrvroot", L"spaceport", L"fvevol", L"iorate", L"EhStorClass", L"Wof",
    L"CLFS", L"Wdf01000", L"WdfLdr", L"fltmgr", L"FileInfo", L"FileCrypt", L"rdyboost", L"mup", L"Null",
    L"Beep", L"volume", L"WdFilter", L"WdBoot", L"ksecpkg", L"KSecDD", L"cng", L"CI", L"msrpc", L"Wmilib",
    L"ACPIEx", L"CmBatt", L"hwpolicy", L"bam", L"dam", L"condrv",
    // Network drivers.
    L"Tcpip", L"Tcpip6", L"NDIS", L"afd", L"http", L"NetBT", L"netbios", L"tdx", L"nsiproxy", L"WFPLWFS",
    L"mrxsmb", L"mrxsmb20", L"rdbss", L"srv2", L"srvnet", L"lanmanserver", L"Ndu", L"vwififlt", L"NdisVirtualBus",
    // Input, buses and display.
    L"kbdclass", L"mouclass", L"kbdhid", L"mouhid", L"i8042prt", L"usbhub", L"usbhub3", L"USBXHCI", L"usbehci",
    L"usbohci", L"usbuhci", L"usbccgp", L"UsbStor", L"HidUsb", L"hidclass", L"HidBth", L"hidi2c", L"BasicDisplay",
    L"BasicRender", L"DXGKrnl", L"monitor", L"Vid", L"swenum", L"ks", L"ksthunk", L"umbus", L"CompositeBus",
    L"UEFI", L"GPIOClx0101", L"SerCx2", L"spb"};

// Processes of every running Windows: the kernel's own, the session's and the shell.
const wchar_t* const kProcesses[] = {
    L"System", L"System Idle Process", L"Idle", L"Registry", L"Memory Compression", L"Secure System",
    L"smss.exe", L"csrss.exe", L"wininit.exe", L"winlogon.exe", L"services.exe", L"lsass.exe", L"lsaiso.exe",
    L"svchost.exe", L"dwm.exe", L"fontdrvhost.exe", L"explorer.exe", L"sihost.exe", L"ctfmon.exe",
    L"taskhostw.exe", L"taskhost.exe", L"taskhostex.exe", L"RuntimeBroker.exe", L"spoolsv.exe", L"audiodg.exe",
    L"conhost.exe", L"dllhost.exe", L"userinit.exe", L"logonui.exe", L"lsm.exe", L"wudfhost.exe",
    L"SearchIndexer.exe", L"MsMpEng.exe", L"NisSrv.exe", L"SecurityHealthService.exe", L"TrustedInstaller.exe",
    L"TiWorker.exe", L"StartMenuExperienceHost.exe", L"ShellExperienceHost.exe", L"SearchHost.exe",
    L"TextInputHost.exe", L"dasHost.exe", L"WmiPrvSE.exe"};

template <std::size_t N>
bool Listed(const wchar_t* const (&table)[N], const std::wstring& name) {
  for (const wchar_t* listed : table)
    if (names::Same(name, listed)) return true;
  return false;
}

}  // namespace

bool IsEssentialService(const std::wstring& name) { return Listed(kServices, name); }

bool IsEssentialProcess(const std::wstring& name) { return Listed(kProcesses, name); }

}  // namespace WindowsEssentials
