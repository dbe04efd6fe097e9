/*
 * Remembers which products msiexec command lines would have uninstalled and leaves them out of
 * later answers. Started picks the product codes out of a command line into a set of folded names,
 * and both queries check that set, so a product disappears only once its command line has passed
 * through Started.
 */
#include "PreviewInstaller.h"

#include <sstream>

#include "Folding.h"

namespace preview {

PreviewInstaller::PreviewInstaller(platform::Installer& below, Record& record) : below_(below), record_(record) {}

std::vector<std::wstring> PreviewInstaller::Started(const std::wstring& commandLine) {
  std::vector<std::wstring> products;
  std::wistringstream words(commandLine);
  std::wstring word, program;
  bool uninstall = false;
  words >> program;
  const std::wstring folded = FoldName(program);
  const std::wstring name = L"MSIEXEC.EXE";
  // A longer path must have a slash just before the name, so "notmsiexec.exe" does not match; the
  // size test keeps that index in range.
  const bool msiexec = folded == L"MSIEXEC" || folded == name ||
                       (folded.size() > name.size() && folded.compare(folded.size() - name.size(), name.size(), name) == 0 &&
                        (folded[folded.size() - name.size() - 1] == L'\\' || folded[folded.size() - name.size() - 1] == L'/'));
  if (!msiexec) return products;
  while (words >> word) {
    const std::wstring f = FoldName(word);
    if (uninstall) {
      removed_.insert(f);
      record_.Change(L"uninstall product " + word);
      products.push_back(word);
      uninstall = false;
    } else {
      uninstall = f == L"/X" || f == L"-X";
    }
  }
  return products;
}

std::uint32_t PreviewInstaller::MsiEnumRelatedProductsW(const std::wstring& upgradeCode, std::uint32_t reserved,
                                                        std::uint32_t index, std::wstring& product) {
  std::uint32_t seen = 0;
  for (std::uint32_t below = 0;; ++below) {
    std::wstring found;
    const std::uint32_t rc = below_.MsiEnumRelatedProductsW(upgradeCode, reserved, below, found);
    if (rc != 0) return rc;
    // The index counts surviving products only, so callers still see consecutive positions. With
    // A, B, C below and B removed, index 1 skips B and returns C; index 2 gets the code that ended
    // the list below.
    if (removed_.count(FoldName(found)) != 0) continue;
    if (seen++ == index) {
      product = found;
      return 0;
    }
  }
}

int PreviewInstaller::MsiQueryProductStateW(const std::wstring& product) {
  if (removed_.count(FoldName(product)) != 0) return platform::kInstallStateUnknown;
  return below_.MsiQueryProductStateW(product);
}

}  // namespace preview
