// A driver package laid into the machine through the ports: a folder in the
// driver store holding a tiny valid INF, and (unless told otherwise) its
// published copy as oemN.inf in the Windows INF folder. Whatever is still there
// is taken away when the object goes.
#pragma once
#include <string>

#include "ContractEnv.h"
#include "platform/Platform.h"

namespace contract {

inline std::wstring SystemDirectory() {
  std::wstring dir;
  // A failure leaves the buffer empty, and the name below is taken as it is.
  (void)platform::FileSystemPort().GetSystemDirectoryW(255, dir);
  return dir;
}

// The driver store's package folders (under the 32-bit system folder for a 32-bit process).
inline std::wstring DriverStoreFolder() { return SystemDirectory() + L"\\DriverStore\\FileRepository"; }

inline std::wstring InfFolder() {
  const std::wstring system = SystemDirectory();
  return system.substr(0, system.find_last_of(L'\\')) + L"\\INF";
}

// A valid INF whose bytes are unique to `tag`.
inline std::string TinyInf(const std::wstring& tag) {
  return "; " + std::string(tag.begin(), tag.end()) +
         "\r\n[Version]\r\nSignature=\"$Windows NT$\"\r\nClass=Sample\r\n"
         "ClassGuid={78A1C341-4539-11D3-B88D-00C04FAD5171}\r\nProvider=Tarvo\r\nDriverVer=03/05/2013,1.0.0.0\r\n";
}

class PlantedPackage {
 public:
  PlantedPackage(const std::wstring& folderName, const std::wstring& infName, const std::string& content,
                 bool publish = true)
      : folder(DriverStoreFolder() + L"\\" + folderName), inf(folder + L"\\" + infName) {
    auto& files = platform::FileSystemPort();
    // The folder may be there already.
    (void)files.SHCreateDirectoryExW(folder);
    ok = WriteWholeFile(inf, content);
    if (!publish) return;
    // The folder may be there already.
    (void)files.SHCreateDirectoryExW(InfFolder());
    // Numbers far above what a test machine has published already.
    for (int n = 900; n < 1000; ++n) {
      const std::wstring candidate = InfFolder() + L"\\oem" + std::to_wstring(n) + L".inf";
      if (files.GetFileAttributesW(candidate) != platform::kInvalidFileAttributes) continue;
      published = candidate;
      ok = ok && WriteWholeFile(published, content);
      return;
    }
    ok = false;
  }
  ~PlantedPackage() {
    RemoveTree(folder);
    if (!published.empty()) {
      // Cleanup: the file may be gone already.
      (void)platform::FileSystemPort().DeleteFileW(published);
      (void)platform::FileSystemPort().DeleteFileW(published.substr(0, published.size() - 4) + L".pnf");
    }
  }
  PlantedPackage(const PlantedPackage&) = delete;
  PlantedPackage& operator=(const PlantedPackage&) = delete;

  bool ok = false;
  std::wstring folder;     // the package's store folder
  std::wstring inf;        // its INF
  std::wstring published;  // the published copy; empty when not published
};

inline bool Exists(const std::wstring& path) {
  return platform::FileSystemPort().GetFileAttributesW(path) != platform::kInvalidFileAttributes;
}

}  // namespace contract
