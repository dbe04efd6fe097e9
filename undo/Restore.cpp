/*
 * Puts a saved bundle back on the running system and reports the result item by item. Check reads
 * the manifest, the registry file and the saved files and compares their digests before the first
 * change is made. The restore steps then run in a fixed order and share one Outcomes record keyed
 * by item id; a failure is noted there and the other items go on. Some steps also consult it, so
 * that an item that already failed is not taken further. At the end Restore merges the manifest's
 * item states with those failures, and the exit code is derived from the merged list.
 */
#include "undo/Restore.h"

#include <algorithm>
#include <map>

#include "FileBytes.h"
#include "RegistryPaths.h"
#include "platform/Platform.h"
#include "undo/RegFile.h"
#include "undo/Sha256.h"

using platform::Handle;

namespace undo {
namespace {

constexpr int kExitAllRestored = 0;
constexpr int kExitSomeNot = 1;
constexpr int kExitBadInput = 87;

std::wstring Code(std::uint32_t code) { return L" (" + std::to_wstring(code) + L")"; }

// The first reason an item could not be restored, by its id; an item not named is restored.
class Outcomes {
 public:
  // emplace leaves an existing entry alone, so when two files of one item fail, the reason of the
  // first one stays.
  void Fail(int id, const std::wstring& reason) { failed_.emplace(id, reason); }
  // The pointer leads into the map and is valid as long as the Outcomes object; null means no
  // failure was noted.
  const std::wstring* Failure(int id) const {
    auto it = failed_.find(id);
    return it == failed_.end() ? nullptr : &it->second;
  }

 private:
  std::map<int, std::wstring> failed_;
};

bool Exists(const std::wstring& path) {
  // True for a file as well as a folder; a path whose attributes cannot be read counts as absent.
  return platform::FileSystemPort().GetFileAttributesW(path) != platform::kInvalidFileAttributes;
}

void RestoreFolders(const Manifest& m, Outcomes& out) {
  // Pointers are sorted, so the manifest keeps its own order. Length is enough to order them,
  // because a parent's path is always shorter than its child's: C:\A has 4 characters, C:\A\B has
  // 6.
  std::vector<const SavedFolder*> folders;
  for (const SavedFolder& f : m.folders) folders.push_back(&f);
  // Parents before their children.
  std::stable_sort(folders.begin(), folders.end(),
                   [](const SavedFolder* a, const SavedFolder* b) { return a->path.size() < b->path.size(); });
  platform::FileSystem& files = platform::FileSystemPort();
  for (const SavedFolder* f : folders) {
    if (Exists(f->path)) continue;
    const int rc = files.SHCreateDirectoryExW(f->path);
    // The call returns its error code directly, so GetLastError is not asked here.
    if (rc != 0) out.Fail(f->item, L"folder " + f->path + L" could not be made" + Code(static_cast<std::uint32_t>(rc)));
  }
}

void RestoreFiles(const std::wstring& bundle, const Manifest& m, bool force, Outcomes& out) {
  platform::FileSystem& files = platform::FileSystemPort();
  platform::System& system = platform::SystemPort();
  for (const SavedFile& f : m.files) {
    std::string bytes;
    if (const std::uint32_t code = ReadWholeFile(files, system, bundle + L"\\" + f.blob, bytes)) {
      out.Fail(f.item, L"its copy could not be read" + Code(code));
      continue;
    }
    // A file that is already there with the saved bytes is left entirely alone, its attributes and
    // write time included. One that cannot be read counts as different, so it is kept unless force
    // is set.
    const std::uint32_t attributes = files.GetFileAttributesW(f.path);
    if (attributes != platform::kInvalidFileAttributes) {
      std::string now;
      if (ReadWholeFile(files, system, f.path, now) == 0 && now == bytes) continue;  // there already
      if (!force) {
        out.Fail(f.item, f.path + L" exists now and differs (kept; /force replaces it)");
        continue;
      }
      // Windows refuses to open a read-only file for writing, so the attribute is cleared first;
      // the saved attributes are set after the write.
      if (attributes & platform::kFileAttributeReadOnly)
        (void)files.SetFileAttributesW(f.path, platform::kFileAttributeNormal);  // the write below says if it failed
    }
    // A file may have been saved on its own, with no folder record, so RestoreFolders need not
    // have made its parent.
    const std::wstring parent = f.path.substr(0, f.path.find_last_of(L'\\'));
    if (!Exists(parent)) (void)files.SHCreateDirectoryExW(parent);  // the write below says if it failed
    if (const std::uint32_t code = WriteWholeFile(files, system, f.path, bytes, &f.written)) {
      out.Fail(f.item, f.path + L" could not be written" + Code(code));
      continue;
    }
    // Set only after the write, because a saved read-only attribute would otherwise block it.
    if (!files.SetFileAttributesW(f.path, f.attributes))
      out.Fail(f.item, f.path + L": its attributes could not be set" + Code(system.GetLastError()));
  }
  for (const SavedFolder& f : m.folders)
    if (!out.Failure(f.item) && !files.SetFileAttributesW(f.path, f.attributes))
      out.Fail(f.item, f.path + L": its attributes could not be set" + Code(system.GetLastError()));
}

// Whether what the manager holds now is the saved configuration (no account is LocalSystem's).
bool SameConfig(const platform::ServiceConfig& a, const platform::ServiceConfig& b) {
  // Folds ASCII case and gives the empty account its name, so "" and "LocalSystem" both become
  // LOCALSYSTEM and compare equal. The other fields must match exactly, letter case included.
  auto account = [](const std::wstring& s) {
    std::wstring upper;
    for (wchar_t c : s) upper += (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
    return upper.empty() ? std::wstring(L"LOCALSYSTEM") : upper;
  };
  return a.serviceType == b.serviceType && a.startType == b.startType && a.errorControl == b.errorControl &&
         a.binaryPath == b.binaryPath && a.loadOrderGroup == b.loadOrderGroup && a.dependencies == b.dependencies &&
         a.displayName == b.displayName && account(a.account) == account(b.account);
}

// Takes no force flag: a service that exists now is never replaced, whatever the caller asked for.
void RestoreServices(const Manifest& m, Outcomes& out) {
  if (m.services.empty()) return;
  platform::Services& scm = platform::ServicesPort();
  const Handle manager = scm.OpenSCManagerW(platform::kScManagerCreateService | platform::kScManagerConnect);
  if (manager == platform::kNullHandle) {
    const std::uint32_t code = platform::SystemPort().GetLastError();
    // Without the manager no service can be checked or made, so each one gets the same reason, and
    // the later steps still run.
    for (const SavedService& s : m.services) out.Fail(s.item, L"the service manager refused" + Code(code));
    return;
  }
  for (const SavedService& s : m.services) {
    const Handle there = scm.OpenServiceW(manager, s.name, platform::kServiceQueryConfig);
    if (there != platform::kNullHandle) {
      platform::ServiceConfig now;
      // A configuration that cannot be queried counts as different, so the item is not reported as
      // restored on a guess.
      const bool same = scm.QueryServiceConfigW(there, now) && SameConfig(now, s.config);
      (void)scm.CloseServiceHandle(there);  // only asked what is there
      if (!same) out.Fail(s.item, L"a service " + s.name + L" exists now with another configuration (kept)");
      continue;  // the same service is there: restored
    }
    const Handle made = scm.CreateServiceWithConfigW(manager, s.name, s.config, platform::kServiceQueryStatus);
    if (made == platform::kNullHandle)
      out.Fail(s.item, L"the service could not be created" + Code(platform::SystemPort().GetLastError()));
    else
      (void)scm.CloseServiceHandle(made);  // the service stays; the handle was ours
  }
  (void)scm.CloseServiceHandle(manager);  // ours
}

// Values are handled one by one: one that is kept or fails does not stop the rest of its section.
// Values the section does not name are left as they are.
void RestoreRegistry(const std::vector<RegSection>& sections, bool force, Outcomes& out) {
  platform::Registry& reg = platform::RegistryPort();
  for (const RegSection& s : sections) {
    Handle root = platform::kNullHandle;
    std::wstring subKey;
    if (!SplitRoot(s.path, root, subKey)) {
      out.Fail(s.item, s.path + L" names no registry root");
      continue;
    }
    Handle key = platform::kNullHandle;
    // The path names the view it was stored in: reach it as it is named.
    const std::uint32_t sam = platform::kKeyRead | platform::kKeyWrite | platform::kKeyWow6464Key;
    // This call opens a key that already exists and makes missing parents on the way, so sections
    // need no order by depth.
    std::int32_t rc = reg.RegCreateKeyExW(root, subKey, sam, key);
    // Below a volatile key (HKEY_CURRENT_CONFIG's) only a volatile one can be made, as it was.
    if (rc == static_cast<std::int32_t>(platform::err::kChildMustBeVolatile))
      rc = reg.RegCreateVolatileKeyW(root, subKey, sam, key);
    if (rc != 0) {
      out.Fail(s.item, s.path + L" could not be made" + Code(static_cast<std::uint32_t>(rc)));
      continue;
    }
    for (const RegValue& v : s.values) {
      std::uint32_t type = 0;
      std::string data;
      if (reg.RegQueryValueExW(key, v.name, type, data) == 0) {
        // Type and data must both match: the same bytes under another type count as a different
        // value.
        if (type == v.type && data == v.data) continue;  // there already
        if (!force) {
          out.Fail(s.item, s.path + L"\\" + v.name + L" exists now and differs (kept; /force replaces it)");
          continue;
        }
      }
      const std::int32_t set = reg.RegSetValueExW(key, v.name, v.type, v.data);
      if (set != 0) out.Fail(s.item, s.path + L"\\" + v.name + L" could not be set" + Code(static_cast<std::uint32_t>(set)));
    }
    // For a section that names a root itself, the key can be the predefined handle, which was not
    // opened here.
    if (!platform::IsPredefinedRoot(key)) (void)reg.RegCloseKey(key);  // ours
  }
}

void RestorePackages(const Manifest& m, Outcomes& out) {
  for (const SavedPackage& p : m.packages) {
    // The INF lies in the package's store folder, which the folder and file steps had to bring
    // back first. Skipping here also leaves their reason in place.
    if (out.Failure(p.item)) continue;  // its folder is not back
    // Receives the name the store gives the INF now. It is not compared with the saved
    // publishedInf, as the store may pick another number.
    std::wstring published;
    if (!platform::DriverPackagesPort().SetupCopyOEMInfW(p.storeInf, published))
      out.Fail(p.item, L"the package could not be added to the store" + Code(platform::SystemPort().GetLastError()));
  }
}

// Every digest first: one mismatch and nothing is restored.
bool Check(const std::wstring& bundle, Manifest& m, std::vector<RegSection>& sections, std::wstring& error) {
  platform::FileSystem& files = platform::FileSystemPort();
  platform::System& system = platform::SystemPort();
  std::string bytes;
  if (const std::uint32_t code = ReadWholeFile(files, system, bundle + L"\\manifest.txt", bytes)) {
    error = bundle + L"\\manifest.txt could not be read" + Code(code);
    return false;
  }
  // error is first filled by the reader and then prefixed with the file's path, so the message
  // names both file and line.
  if (!ReadManifest(bytes, m, error)) {
    error = bundle + L"\\manifest.txt: " + error;
    return false;
  }
  // An empty digest means no registry item was saved: undo.reg is not opened, and sections stays
  // empty, which makes RestoreRegistry do nothing.
  if (!m.registrySha256.empty()) {
    std::string reg;
    if (const std::uint32_t code = ReadWholeFile(files, system, bundle + L"\\undo.reg", reg)) {
      error = bundle + L"\\undo.reg could not be read" + Code(code);
      return false;
    }
    // The size is compared first, so a truncated file is turned away without being hashed.
    if (reg.size() != m.registrySize || Sha256::Hex(reg) != m.registrySha256) {
      error = bundle + L"\\undo.reg does not match its digest in the manifest";
      return false;
    }
    // Parsed here rather than during the restore, so that a file with a bad line also refuses the
    // bundle before anything is changed.
    if (!ReadRegFile(reg, sections, error)) {
      error = bundle + L"\\undo.reg: " + error;
      return false;
    }
  }
  for (const SavedFile& f : m.files) {
    std::string blob;
    if (const std::uint32_t code = ReadWholeFile(files, system, bundle + L"\\" + f.blob, blob)) {
      error = bundle + L"\\" + f.blob + L" (" + f.path + L") could not be read" + Code(code);
      return false;
    }
    if (blob.size() != f.size || Sha256::Hex(blob) != f.sha256) {
      error = bundle + L"\\" + f.blob + L" (" + f.path + L") does not match its digest in the manifest";
      return false;
    }
  }
  return true;
}

}  // namespace

int RestoreReport::ExitCode() const {
  // Must come before the loop: a refused report holds no items and would otherwise end as fully
  // restored. For the rest, two restored items and an ended process give 0; one more item that was
  // not saved gives 1.
  if (refused) return kExitBadInput;
  for (const RestoredItem& i : items)
    if (!i.restored && !i.cannotComeBack) return kExitSomeNot;
  return kExitAllRestored;
}

RestoreReport Restore(const std::wstring& bundleFolder, bool force) {
  RestoreReport report;
  Manifest m;
  std::vector<RegSection> sections;
  if (!Check(bundleFolder, m, sections, report.error)) {
    report.refused = true;
    return report;
  }
  Outcomes out;
  // Services first: a registry file that holds a service's own key then finds it made.
  RestoreServices(m, out);
  // Folders come before the files they hold, and packages last, because they need both.
  RestoreFolders(m, out);
  RestoreFiles(bundleFolder, m, force, out);
  RestoreRegistry(sections, force, out);
  RestorePackages(m, out);
  // No step reports success: a saved item counts as restored when none of them noted a failure for
  // its id. The manifest's own state is looked at first, so an item that was never saved does not
  // pass as restored.
  for (const Item& i : m.items) {
    RestoredItem r{i.id, i.kind, i.target, false, {}, false};
    if (i.state == State::CannotRestore) {
      r.cannotComeBack = true;
      r.reason = i.note;
    } else if (i.state == State::NotSaved) {
      r.reason = L"not saved by the run: " + i.note;
    } else if (const std::wstring* why = out.Failure(i.id)) {
      r.reason = *why;
    } else {
      r.restored = true;
    }
    report.items.push_back(r);
  }
  return report;
}

}  // namespace undo
