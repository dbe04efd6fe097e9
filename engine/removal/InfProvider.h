// The provider a driver package's INF names: the Provider value of its [Version]
// section, with %strings% tokens resolved from its [Strings] section. The INF is read
// through the file-system port; it may be UTF-16LE with its byte-order mark, UTF-8
// (with or without one) or ANSI.
#pragma once
#include <cstdint>
#include <string>

namespace InfProvider {

// The provider named in the INF text `bytes`; empty when it names none.
std::wstring FromText(const std::string& bytes);

// The provider named in the INF at `path`. False, with the last error in `code`, when the
// file cannot be read.
bool FromFile(const std::wstring& path, std::wstring& provider, std::uint32_t& code);

}  // namespace InfProvider
