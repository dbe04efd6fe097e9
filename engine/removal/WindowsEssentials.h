// The services, drivers and processes Windows needs to run, in one table: no
// SERVICESTOP or SERVICEDELETE entry stops or deletes one of them, and no PROCESSSTOP
// entry ends one (nor the program itself). A configuration entry is plain text, so a
// wrong or hostile document could otherwise stop the machine under the user.
#pragma once
#include <string>

namespace WindowsEssentials {

// True for a service or driver that a Windows 7 to 11 installation needs (RpcSs, PlugPlay,
// Tcpip, disk, ...), by its service name.
bool IsEssentialService(const std::wstring& name);

// True for a process Windows needs (System, csrss.exe, lsass.exe, svchost.exe, explorer.exe, ...),
// by the base name of its executable as the process list shows it.
bool IsEssentialProcess(const std::wstring& name);

}  // namespace WindowsEssentials
