#include "program/ProgramState.h"

std::vector<std::wstring> InboxDriverList;
