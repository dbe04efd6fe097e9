// Driver packages through a preview: an uninstall never reaches the machine below. It answers
// as the driver store would (2 for an INF that is not there, 0xE0000302 for one whose package
// is not in the store), and a package it takes off is hidden as Windows removes it: its
// published oemN.inf with the .pnf beside it in the INF folder, and its FileRepository folder.
// The store is read through the preview's own files, so what the preview already hid stays hidden.
#pragma once
#include <string>

#include "PreviewFileSystem.h"
#include "Record.h"
#include "platform/DriverPackages.h"

namespace preview {

class PreviewDriverPackages final : public platform::DriverPackages {
 public:
  PreviewDriverPackages(PreviewFileSystem& files, platform::System& system, Record& record);

  std::uint32_t DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags, bool& needReboot) override;
  // Publishes into the preview's own files, as the simulated store does: the name of an oemN.inf
  // with the same bytes, or the lowest free oemN.inf written with them; nothing reaches the store.
  bool SetupCopyOEMInfW(const std::wstring& sourceInf, std::wstring& publishedPath) override;

 private:
  // The bytes of a file as the preview sees it; false when it cannot be read.
  bool Bytes(const std::wstring& path, std::string& bytes);
  // The names of a folder's entries matching `pattern`, files or folders as asked.
  std::vector<std::wstring> Names(const std::wstring& folder, const std::wstring& pattern, bool folders);

  PreviewFileSystem& files_;
  platform::System& system_;
  Record& record_;
};

}  // namespace preview
