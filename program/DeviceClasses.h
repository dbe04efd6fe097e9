// Device setup classes: class texts as GUIDs, present devices by their
// description, the class an INF names, and the display class's basic adapter.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "platform/Types.h"

// The GUID of a class text in braces. Every call overwrites the one result the program keeps;
// a text that is not a GUID logs "Inside Catch" and gives the GUID as the conversion left it.
platform::Guid WString2Guid(std::wstring text);
// True when a present device of the class is described as a Microsoft basic display adapter.
bool CheckforMSBasicDispAdapter(const platform::Guid& classGuid);
// Takes every entry naming the display class off the list when a basic display adapter is
// present (the others keep their order); true when one was taken off.
bool RemoveBasicDisplayClass(std::vector<std::wstring>& inboxDriverList);
// True when the driver key's INF file exists and names the class of the key path's last "{...}".
bool IsInfClassMatching(const std::wstring& driverKey);

namespace program {

// Whether `matches` holds for the lower-cased description of a present device of the class
// (read into a buffer of 260 characters; longer and unreadable ones are passed over). False
// when the class cannot be enumerated.
bool AnyPresentDeviceDescription(const platform::Guid& classGuid,
                                 const std::function<bool(const std::wstring& description)>& matches);

// The Windows folder, "\inf\" and a driver key's InfPath value; empty when the value is not a
// plain file name or the path would not fit 260 characters.
std::wstring InfPathOf(const std::wstring& infPathValue);

// The tokens of a driver id or installed-driver entry, split at " ;\t\n" as wcstok does.
std::vector<std::wstring> DriverIdTokens(const std::wstring& id);

}  // namespace program
