// The driver-id tokenizer: whatever the id, its tokens are the runs of text
// between the delimiters, in order, each as it stands in the id; the class text
// converts to a GUID only when it is that GUID's text; and the installed-driver
// entry rebuilt from the first two tokens splits back into them.
#include "common/Names.h"
#include "FuzzSupport.h"
#include "common/LogFile.h"
#include "DeviceClasses.h"

namespace {
const wchar_t kDelimiters[] = L" ;\t\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Sandbox sandbox;
  const std::wstring id = fuzz::Text(data, size);
  const std::vector<std::wstring> tokens = program::DriverIdTokens(id);

  std::size_t at = 0;
  for (const std::wstring& token : tokens) {
    FUZZ_CHECK(!token.empty() && token.find_first_of(kDelimiters) == std::wstring::npos, id);
    at = id.find_first_not_of(kDelimiters, at);
    FUZZ_CHECK(at != std::wstring::npos && fuzz::At(id, at, token), id);
    at += token.size();
    FUZZ_CHECK(at == id.size() || std::wstring(kDelimiters).find(id[at]) != std::wstring::npos, id);
  }
  FUZZ_CHECK(id.find_first_not_of(kDelimiters, at) == std::wstring::npos, id);

  if (tokens.size() >= 2) {
    const std::vector<std::wstring> rebuilt = program::DriverIdTokens(tokens[0] + L";" + tokens[1]);
    FUZZ_CHECK(rebuilt.size() == 2 && rebuilt[0] == tokens[0] && rebuilt[1] == tokens[1], id);
  }
  if (!tokens.empty()) {
    const std::wstring log = LogFilePath();
    const platform::Guid guid = WString2Guid(tokens[0]);
    if (sandbox.machine.files.Content(log).empty()) {
      std::wstring text;
      FUZZ_CHECK(platform::GuidTextPort().StringFromCLSID(guid, text) == 0 && names::Same(text, tokens[0]), tokens[0]);
    }
  }
  return 0;
}
