// The registry file of a bundle: the text regedit and `reg import` read (Windows Registry
// Editor Version 5.00, UTF-16LE with its byte-order mark, CR LF), written from the keys and
// values saved before a removal and read back by restore, which imports it through the
// registry port. Every value type is kept: strings that read back as they are stand quoted,
// four-byte DWORDs as dword:, everything else as hex(N): bytes. A comment line "; item N"
// names the bundle item the sections below it belong to.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace undo {

struct RegValue {
  std::wstring name;  // empty: the key's default value (@)
  std::uint32_t type = 0;
  std::string data;  // the raw bytes, as RegQueryValueExW answers them
};

struct RegSection {
  int item = -1;      // the bundle item, -1 when no "; item" line came before it
  std::wstring path;  // full path from the root's name: HKEY_LOCAL_MACHINE\SOFTWARE\...
  std::vector<RegValue> values;
};

// The whole file's bytes: the byte-order mark, the header line, one block per section.
std::string WriteRegFile(const std::vector<RegSection>& sections);
// The sections of a file written in this format (continued hex lines, comments and blank lines
// read as regedit reads them); false with the line and what was wrong in `error`.
bool ReadRegFile(const std::string& bytes, std::vector<RegSection>& sections, std::wstring& error);

// UTF-16LE bytes of text (no terminating null) and back; an unpaired surrogate is kept as it is.
std::wstring FromUtf16Le(const std::string& bytes);

}  // namespace undo
