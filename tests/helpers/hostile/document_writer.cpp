// tarvo-document-writer.exe PATH REPLACEMENT OUT LOG: another program that waits
// until the run has taken its document (LOG gains the line naming the document's
// path) and then, once, tries to write into PATH, to delete it and to put
// REPLACEMENT in its place. OUT receives one line per attempt, "write N",
// "delete N", "replace N", N being 0 for success or the error code.
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

unsigned long Code(BOOL ok) { return ok ? 0 : ::GetLastError(); }

// LOG's bytes from `offset` on; empty when it cannot be read.
std::string ReadFrom(const wchar_t* log, DWORD offset) {
  HANDLE file = ::CreateFileW(log, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return {};
  std::string bytes;
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
  ::CloseHandle(file);
  return bytes.size() > offset ? bytes.substr(offset) : std::string();
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 5) return 2;
  const wchar_t* path = argv[1];
  const DWORD start = static_cast<DWORD>(ReadFrom(argv[4], 0).size());
  // Ten minutes at most: a run that never takes its document leaves the writer with nothing to do.
  for (int i = 0; i < 600000 && ReadFrom(argv[4], start).find("ONDIXCONFIGXML Path is:") == std::string::npos; ++i)
    ::Sleep(1);
  HANDLE file = ::CreateFileW(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  unsigned long write = 0;
  if (file == INVALID_HANDLE_VALUE) {
    write = ::GetLastError();
  } else {
    const char text[] = "<ROOT/>";
    DWORD written = 0;
    write = Code(::WriteFile(file, text, sizeof text - 1, &written, nullptr));
    ::CloseHandle(file);
  }
  const unsigned long removed = Code(::DeleteFileW(path));
  const unsigned long replaced = Code(::MoveFileExW(argv[2], path, MOVEFILE_REPLACE_EXISTING));
  FILE* out = ::_wfopen(argv[3], L"wb");
  if (out == nullptr) return 1;
  std::fprintf(out, "write %lu\ndelete %lu\nreplace %lu\n", write, removed, replaced);
  std::fclose(out);
  return 0;
}
