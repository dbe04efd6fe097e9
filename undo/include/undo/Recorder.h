// The undo bundle of a run: a decorator over the ports that, before a removal call reaches
// the platform below, saves what gives the item back, then forwards the call unchanged.
//   registry keys (the whole subtree) and values  -> undo.reg
//   files and folders (with their whole tree)     -> files\N, with path, size, SHA-256,
//                                                    attributes and last-write time
//   services                                      -> their configuration
//   driver-store packages                         -> the store folder's files
//   msiexec, other programs, ended processes      -> listed as what cannot come back
// The copied bytes are bounded: an item past the bound is listed as not saved and its removal
// goes on. Finish writes undo.reg and manifest.txt (docs/undo.md describes the bundle).
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Platform.h"
#include "undo/Manifest.h"

namespace undo {

constexpr std::uint64_t kDefaultMaxBytes = 2ull * 1024 * 1024 * 1024;

struct Options {
  std::wstring bundleFolder;  // made by Begin, with its files\ folder
  std::uint64_t maxBytes = kDefaultMaxBytes;
  // Files and folders that are the run's own (the results folder, its report): not saved. The
  // bundle's folder is always among them.
  std::vector<std::wstring> ownPaths;
};

class Book;

class Recorder {
 public:
  Recorder(const platform::Platform& below, Options options);
  ~Recorder();
  Recorder(const Recorder&) = delete;
  Recorder& operator=(const Recorder&) = delete;

  // Makes the bundle's folder and its files\ folder: 0, or the Win32 code (nothing recorded then
  // can be kept; the caller decides whether to run).
  std::uint32_t Begin();
  // The decorated ports; install with platform::ScopedPlatform.
  const platform::Platform& Ports() const;
  // Writes undo.reg and manifest.txt into the bundle: 0, or the Win32 code of the write that failed.
  std::uint32_t Finish();
  // What has been recorded so far.
  const Manifest& Recorded() const;
  // Bytes copied into files\ so far.
  std::uint64_t CopiedBytes() const;

 private:
  std::unique_ptr<Book> book_;
};

}  // namespace undo
