// The program's run-wide state that the pre-cleanup works on. One run per
// process, one thread: no lock.
#pragma once
#include <string>
#include <vector>

// The class texts handed to the engine, whose driver entries it spares.
extern std::vector<std::wstring> InboxDriverList;
