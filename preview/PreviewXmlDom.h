// MSXML through a preview: a document the preview itself wrote (the report the engine writes
// and then loads for its page) is not on the disk below, so its bytes are copied to a scratch
// file in the first real folder (<results>\preview-scratch\) and that file is loaded. Every
// other call goes to the DOM below unchanged.
#pragma once
#include <memory>
#include <string>

#include "PreviewFileSystem.h"
#include "platform/XmlDom.h"

namespace preview {

class PreviewXmlDom final : public platform::XmlDom {
 public:
  PreviewXmlDom(platform::XmlDom& below, platform::FileSystem& belowFiles, PreviewFileSystem& files,
                std::wstring scratchFolder);

  platform::HRESULT32 CoInitialize() override;
  platform::HRESULT32 CreateDomDocument60(std::unique_ptr<platform::XmlDocument>& out) override;

  // The path MSXML below is to load for `path`: a scratch copy of a file the preview wrote,
  // else the path itself.
  std::wstring LoadablePath(const std::wstring& path);

 private:
  platform::XmlDom& below_;
  platform::FileSystem& belowFiles_;
  PreviewFileSystem& files_;
  std::wstring scratch_;
};

}  // namespace preview
