/*
 * Runs a driver store made entirely of simulated files, keeping only the list of published INFs in
 * use as state of its own. A package's store folder and its published oemN.inf are tied together
 * by nothing but identical INF bytes, so both uninstalling and publishing find the counterpart by
 * comparing content. Publishing looks for an existing copy, stores the files if they come from
 * elsewhere, then takes a free name; uninstalling makes all its checks before it removes anything.
 */
#include "SimDriverPackages.h"

#include <algorithm>
#include <cstdio>

#include "text/Text.h"
#include "CaseTable.h"

namespace sim {
namespace {

std::wstring LastName(const std::wstring& path) {
  const auto cut = path.find_last_of(L"\\/");
  return cut == std::wstring::npos ? path : path.substr(cut + 1);
}

std::wstring FoldedParent(const std::wstring& path) {
  const std::wstring key = FoldPath(path);
  const auto cut = key.find_last_of(L'\\');
  if (cut == std::wstring::npos) return {};
  return cut == 2 ? key.substr(0, 3) : key.substr(0, cut);
}

// Compares case exactly, so callers fold the text first.
bool EndsWith(const std::wstring& s, const std::wstring& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// A published name: oem, digits, .inf.
bool IsPublishedName(const std::wstring& name) {
  const std::wstring n = UpperName(name);
  // Eight characters is the shortest published name: three for oem, one digit and four for .inf.
  // Without the length test oem.inf would pass, as it has no character left to fail the digit
  // check.
  if (n.size() < 8 || n.compare(0, 3, L"OEM") != 0 || !EndsWith(n, L".INF")) return false;
  for (std::size_t i = 3; i + 4 < n.size(); ++i)
    if (n[i] < L'0' || n[i] > L'9') return false;
  return true;
}

}  // namespace

SimDriverPackages::SimDriverPackages(Kernel& kernel, SimFileSystem& files) : kernel_(kernel), files_(files) {
  files_.PlantDir(StoreFolder());
  files_.PlantDir(InfFolder());
}

std::wstring SimDriverPackages::StoreFolder() const { return files_.systemDirectory + L"\\DriverStore\\FileRepository"; }

std::wstring SimDriverPackages::InfFolder() const {
  const std::wstring& system = files_.systemDirectory;
  // The last name of the system directory is replaced: C:\Windows\System32 gives C:\Windows\INF.
  return system.substr(0, system.find_last_of(L'\\')) + L"\\INF";
}

std::vector<std::wstring> SimDriverPackages::Entries(const std::wstring& folder, bool folders) const {
  const std::wstring key = FoldPath(folder);
  std::vector<std::wstring> out;
  // List answers with the folder itself and everything below it at any depth; comparing parents
  // leaves the direct children.
  for (const std::wstring& path : files_.List(folder))
    if (FoldedParent(path) == key && files_.IsDir(path) == folders) out.push_back(path);
  return out;
}

std::wstring SimDriverPackages::PlantPackage(const std::wstring& folderName, const std::wstring& infName,
                                             const std::string& content) {
  files_.PlantFile(StoreFolder() + L"\\" + folderName + L"\\" + infName, content);
  files_.PlantDir(InfFolder());
  // Counts from 0 to the first free name, so gaps are filled: with oem0 and oem2 there, the new
  // one is oem1. An INF with the same bytes is published again here, unlike in SetupCopyOEMInfW.
  for (int n = 0;; ++n) {
    const std::wstring published = InfFolder() + L"\\oem" + std::to_wstring(n) + L".inf";
    if (files_.Exists(published)) continue;
    files_.PlantFile(published, content);
    return published;
  }
}

void SimDriverPackages::PlantDeviceUsing(const std::wstring& publishedInf) { inUse_.push_back(FoldPath(publishedInf)); }

std::uint32_t SimDriverPackages::DriverPackageUninstallW(const std::wstring& infPath, std::uint32_t flags,
                                                         bool& needReboot) {
  needReboot = false;
  // Noted before the first check, so refused and failed attempts are in the list too.
  flagsSeen.push_back(flags);
  auto fail = [this](std::uint32_t code) {
    kernel_.lastError = code;
    return code;
  };
  if (auto code = kernel_.TakeFault("DriverPackageUninstallW", infPath)) return fail(*code);
  if (infPath.empty() || !files_.Exists(infPath) || files_.IsDir(infPath)) return fail(platform::err::kFileNotFound);
  const std::string content = files_.Content(infPath);

  std::wstring published;
  // The published copy is found by its bytes, so infPath may name the store's INF, the published
  // one or a copy anywhere else.
  for (const std::wstring& path : Entries(InfFolder(), false))
    if (IsPublishedName(LastName(path)) && files_.Content(path) == content) {
      published = path;
      break;
    }
  if (published.empty()) return fail(platform::err::kDriverPackageNotInStore);
  const bool used = std::find(inUse_.begin(), inUse_.end(), FoldPath(published)) != inUse_.end();
  if (used && (flags & platform::kDriverPackageForce) == 0) return fail(platform::err::kInfInUseByDevices);

  // The store folder whose INF has the published bytes is the package.
  std::wstring package;
  for (const std::wstring& folder : Entries(StoreFolder(), true)) {
    for (const std::wstring& file : Entries(folder, false))
      if (EndsWith(UpperName(file), L".INF") && files_.Content(file) == content) package = folder;
    if (!package.empty()) break;
  }

  files_.Remove(published);
  // Cuts the four characters of .inf to name the .pnf beside it; Remove does nothing when there is
  // none.
  files_.Remove(published.substr(0, published.size() - 4) + L".pnf");
  // Drops every mention of the name. Otherwise a later package published under the same free
  // number would count as in use from the start.
  inUse_.erase(std::remove(inUse_.begin(), inUse_.end(), FoldPath(published)), inUse_.end());
  kernel_.Record(L"DriverPackageUninstallW " + infPath + L" unpublished " + published);
  // A published INF without a store folder is still uninstalled with success.
  if (!package.empty()) {
    files_.Remove(package);
    kernel_.Record(L"DriverPackageUninstallW " + infPath + L" removed " + package);
  }
  kernel_.lastError = 0;
  return 0;
}

bool SimDriverPackages::SetupCopyOEMInfW(const std::wstring& sourceInf, std::wstring& publishedPath) {
  if (auto code = kernel_.TakeFault("SetupCopyOEMInfW", sourceInf)) return kernel_.FailWith(*code);
  if (sourceInf.empty() || !files_.Exists(sourceInf) || files_.IsDir(sourceInf))
    return kernel_.FailWith(platform::err::kFileNotFound);
  const std::string content = files_.Content(sourceInf);
  // Publishing the same bytes again changes nothing and answers with the name already given.
  for (const std::wstring& path : Entries(InfFolder(), false))
    if (IsPublishedName(LastName(path)) && files_.Content(path) == content) {
      publishedPath = path;
      kernel_.lastError = 0;
      return true;
    }
  // The closing separator keeps a folder whose name merely begins like the store's from counting
  // as inside it.
  const std::wstring store = FoldPath(StoreFolder()) + L"\\";
  if (FoldPath(sourceInf).compare(0, store.size(), store) != 0) {
    // The folder name depends on the INF's bytes, so the same INF leads to the same folder each
    // time and different versions under one name normally get separate folders. Only the low 32
    // bits are used, which print as eight hex digits.
    std::uint64_t digest = 14695981039346656037ull;
    for (unsigned char c : content) digest = (digest ^ c) * 1099511628211ull;
    wchar_t hex[24];
    std::swprintf(hex, sizeof hex / sizeof hex[0], L"%08llx", static_cast<unsigned long long>(digest & 0xFFFFFFFFu));
    const std::wstring folder = StoreFolder() + L"\\" + LastName(sourceInf) + L"_" + hex;
    const std::wstring from = sourceInf.substr(0, sourceInf.find_last_of(L"\\/"));
    // Direct files only; subfolders beside the source INF are not copied.
    for (const std::wstring& file : Entries(from, false))
      files_.PlantFile(folder + L"\\" + LastName(file), files_.Content(file));
    kernel_.Record(L"SetupCopyOEMInfW " + sourceInf + L" stored " + folder);
  }
  for (int n = 0;; ++n) {
    const std::wstring published = InfFolder() + L"\\oem" + std::to_wstring(n) + L".inf";
    if (files_.Exists(published)) continue;
    files_.PlantFile(published, content);
    kernel_.Record(L"SetupCopyOEMInfW " + sourceInf + L" published " + published);
    publishedPath = published;
    kernel_.lastError = 0;
    return true;
  }
}

}  // namespace sim
