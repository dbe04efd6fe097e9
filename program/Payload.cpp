#include "Payload.h"

#include "resource.h"

namespace {

bool ResourceBytes(platform::Handle instance, int id, std::string& bytes) {
  auto& res = platform::ResourcesPort();
  const platform::Handle found =
      res.FindResourceW(instance, platform::ResourceId::Int(id), platform::ResourceId::Str(L"BINARY"));
  return found != platform::kNullHandle && res.LoadResourceBytes(instance, found, bytes);
}

bool WriteNew(const std::wstring& path, std::uint32_t share, const std::string& bytes) {
  auto& files = platform::FileSystemPort();
  platform::FileHandle file(files.CreateFileW(path, platform::kGenericRead | platform::kGenericWrite, share,
                                              platform::kCreateAlways, platform::kFileAttributeNormal));
  return file && files.WriteFile(file.Get(), bytes);
}

}  // namespace

bool ExtractPayloadResource(platform::Handle instance, int id, const std::wstring& path) {
  try {
    std::string bytes;
    return ResourceBytes(instance, id, bytes) && WriteNew(path, 0, bytes);
  } catch (...) {
    return false;
  }
}

bool ExtractAndHoldConfigDocument(platform::Handle instance, const std::wstring& path, platform::FileHandle& hold) {
  hold.Reset();
  try {
    std::string bytes;
    if (!ResourceBytes(instance, IDR_CONFIGXML, bytes)) return false;
    // Readers only while it is written; then one read handle that shares reading alone, so
    // nobody can write or delete it. What is held must be what was written: someone who got
    // in between the two opens shows up in the bytes.
    if (!WriteNew(path, platform::kFileShareRead, bytes)) return false;
    auto& files = platform::FileSystemPort();
    platform::FileHandle reader(
        files.CreateFileW(path, platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0));
    std::string held;
    if (!reader || !files.ReadFile(reader.Get(), held) || held != bytes) return false;
    hold = std::move(reader);
    return true;
  } catch (...) {
    return false;
  }
}

bool IsNativeX64() {
  return platform::SystemPort().GetNativeProcessorArchitecture() == platform::kProcessorArchitectureAmd64;
}
