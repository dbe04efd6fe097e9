// View Report: the report page (or the report itself) in the user's browser.
#pragma once
#include <string>

// The DDE application name of the http protocol's open verb; empty when none is registered.
std::wstring GetDefaultBrowser();
// Opens report.html from the temporary folder when the engine rendered it, else report.xml:
// in the registered browser, or through the shell's association for the file.
void onViewReport();
