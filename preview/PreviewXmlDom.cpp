/*
 * Wraps each document the DOM below creates so that its load can be given another path. The
 * wrapper asks LoadablePath, which copies a file the preview wrote into the scratch folder and
 * returns the copy's path. The copy is made anew at each load, so a later write is seen. Documents
 * refer back to the PreviewXmlDom that made them, which must outlive their loads.
 */
#include "PreviewXmlDom.h"

#include <utility>

namespace preview {
namespace {

// The document below, its load pointed at what the preview sees.
class PreviewDocument final : public platform::XmlDocument {
 public:
  PreviewDocument(std::unique_ptr<platform::XmlDocument> inner, PreviewXmlDom& dom)
      : inner_(std::move(inner)), dom_(dom) {}
  // The stylesheet given to transformNode may be a wrapper itself; the document below is then
  // handed the inner one. A document of another type passes as it is.
  static platform::XmlDocument& Unwrap(platform::XmlDocument& doc) {
    auto* wrapper = dynamic_cast<PreviewDocument*>(&doc);
    return wrapper ? *wrapper->inner_ : doc;
  }
  platform::HRESULT32 put_async(bool async) override { return inner_->put_async(async); }
  platform::HRESULT32 load(const std::wstring& path, bool& success) override {
    return inner_->load(dom_.LoadablePath(path), success);
  }
  platform::HRESULT32 get_parseErrorReason(std::wstring& out) override { return inner_->get_parseErrorReason(out); }
  platform::HRESULT32 selectNodes(const std::wstring& query, std::unique_ptr<platform::XmlNodeList>& out) override {
    return inner_->selectNodes(query, out);
  }
  platform::HRESULT32 selectSingleNode(const std::wstring& query, std::unique_ptr<platform::XmlNode>& out) override {
    return inner_->selectSingleNode(query, out);
  }
  platform::HRESULT32 transformNode(platform::XmlDocument& stylesheet, std::wstring& out) override {
    return inner_->transformNode(Unwrap(stylesheet), out);
  }

 private:
  std::unique_ptr<platform::XmlDocument> inner_;
  PreviewXmlDom& dom_;
};

}  // namespace

PreviewXmlDom::PreviewXmlDom(platform::XmlDom& below, platform::FileSystem& belowFiles, PreviewFileSystem& files,
                             std::wstring scratchFolder)
    : below_(below), belowFiles_(belowFiles), files_(files), scratch_(std::move(scratchFolder)) {}

platform::HRESULT32 PreviewXmlDom::CoInitialize() { return below_.CoInitialize(); }

platform::HRESULT32 PreviewXmlDom::CreateDomDocument60(std::unique_ptr<platform::XmlDocument>& out) {
  std::unique_ptr<platform::XmlDocument> inner;
  const platform::HRESULT32 hr = below_.CreateDomDocument60(inner);
  // Without a document `out` is left as it was, and the caller has the HRESULT to go by.
  if (inner) out = std::make_unique<PreviewDocument>(std::move(inner), *this);
  return hr;
}

std::wstring PreviewXmlDom::LoadablePath(const std::wstring& path) {
  std::string bytes;
  if (scratch_.empty() || !files_.WrittenHere(path, bytes)) return path;
  // C:\out\report.xml gives report.xml. Without a separator find_last_of returns npos, and npos +
  // 1 wraps to 0, so the whole path is the name.
  const std::wstring name = path.substr(path.find_last_of(L"\\/") + 1);
  const std::wstring copy = scratch_ + L"\\" + name;
  (void)belowFiles_.SHCreateDirectoryExW(scratch_);  // 183 when it is there already
  const platform::Handle h =
      belowFiles_.CreateFileW(copy, platform::kGenericWrite, 0, platform::kCreateAlways, platform::kFileAttributeNormal);
  if (h == platform::kInvalidHandle) return path;
  const bool written = belowFiles_.WriteFile(h, bytes);
  (void)belowFiles_.CloseHandle(h);  // its bytes are written
  // A copy that failed to write is not offered for loading; the original path goes down instead,
  // and load gives the result.
  return written ? copy : path;
}

}  // namespace preview
