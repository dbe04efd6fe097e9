// The manifest of a bundle (manifest.txt): every item the run removed, what the bundle holds
// to give it back, and the SHA-256 of every saved file, of the registry file and of the
// manifest itself. UTF-8, one record a line, fields separated by tabs; a field's control
// characters and '%' are written as %XX.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/System.h"

namespace undo {

enum class Kind { RegistryKey, RegistryValue, File, Folder, Service, DriverPackage, Product, Program, Process };
// saved: the bundle holds what gives it back; not-saved: it could have, but did not (past the
// size bound, or unreadable), with the reason; cannot-restore: nothing gives it back (a product
// removed by msiexec, a program's own uninstall, an ended process).
enum class State { Saved, NotSaved, CannotRestore };

const wchar_t* KindName(Kind kind);
const wchar_t* StateName(State state);

struct Item {
  int id = 0;
  Kind kind = Kind::File;
  State state = State::Saved;
  std::wstring target;  // the path, key, service name, INF or command line the removal named
  std::wstring note;    // why it was not saved, or what cannot come back
  bool forwarded = false;
  std::uint32_t code = 0;  // what the removal call answered (0 for success, or its error)
};

struct SavedFolder {
  int item = 0;
  std::wstring path;
  std::uint32_t attributes = 0;
};

struct SavedFile {
  int item = 0;
  std::wstring blob;  // relative to the bundle: files\N
  std::wstring path;
  std::uint64_t size = 0;
  std::string sha256;
  std::uint32_t attributes = 0;
  platform::LocalTime written;
};

struct SavedService {
  int item = 0;
  std::wstring name;
  platform::ServiceConfig config;
};

struct SavedPackage {
  int item = 0;
  std::wstring uninstalledInf;  // the INF the uninstall named
  std::wstring publishedInf;    // Windows\INF\oemN.inf as it was
  std::wstring storeInf;        // the INF in the package's store folder, restored with its folder
};

struct Manifest {
  std::vector<Item> items;
  std::vector<SavedFolder> folders;
  std::vector<SavedFile> files;
  std::vector<SavedService> services;
  std::vector<SavedPackage> packages;
  std::uint64_t registrySize = 0;
  std::string registrySha256;  // of undo.reg; empty when the run saved no registry item
};

std::string WriteManifest(const Manifest& manifest);
// False with the line and what was wrong in `error`; the last line's digest must be that of
// every byte before it.
bool ReadManifest(const std::string& bytes, Manifest& manifest, std::wstring& error);

}  // namespace undo
