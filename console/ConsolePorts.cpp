/*
 * Answers a message box without waiting; the low four bits of the type hold the button set, so
 * icon flags never hide a yes/no question.
 */
#include "ConsolePorts.h"

#include "text/Text.h"

namespace cli {

int ConsoleUi::MessageBoxW(platform::Handle, const std::wstring& text, const std::wstring& caption,
                           std::uint32_t type) {
  out_.PrintToStandardError(text::ToUtf8(caption) + ": " + text::ToUtf8(text) + "\n");
  return (type & 0xF) == platform::kMbYesNo ? platform::kIdNo : platform::kIdOk;
}

}  // namespace cli
