/*
 * Turns a line-based text description of a machine into typed lists, and supplies the path and
 * name rules that users of those lists share. Parse takes each line apart, sends header lines to
 * their own readers and other lines to ReadItem, which finds the kind in kKinds, splits the fields
 * and calls that kind's reader. A reader stores its entry and returns an index, which ReadItem
 * records in an ItemRef. Errors gather in the ParseResult while parsing goes on, so a caller must
 * look at them before relying on the description.
 */
#include "MachineDescription.h"

#include <cwctype>
#include <map>
#include <sstream>
#include <utility>

#include "text/Text.h"

namespace machine {
namespace {

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Runs of backslashes become one; no trailing backslash.
std::wstring SingleSeparators(const std::wstring& path) {
  std::wstring out;
  for (wchar_t c : path) {
    if (c == L'\\' && !out.empty() && out.back() == L'\\') continue;
    out += c;
  }
  while (!out.empty() && out.back() == L'\\') out.pop_back();
  return out;
}

// Splits at space, bar, space, so a bar without both spaces stays in its field: "a | b|c" gives
// "a" and "b|c". There is always at least one field, and spaces beyond the separator are kept.
std::vector<std::wstring> SplitFields(const std::wstring& rest) {
  std::vector<std::wstring> fields;
  const std::wstring bar = L" | ";
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = rest.find(bar, start);
    fields.push_back(rest.substr(start, at == std::wstring::npos ? std::wstring::npos : at - start));
    if (at == std::wstring::npos) break;
    start = at + bar.size();
  }
  return fields;
}

std::wstring Trim(const std::wstring& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && (s[b] == L' ' || s[b] == L'\t' || s[b] == L'\r')) ++b;
  while (e > b && (s[e - 1] == L' ' || s[e - 1] == L'\t' || s[e - 1] == L'\r')) --e;
  return s.substr(b, e - b);
}

// Base 0 lets the prefix choose the base: 16, 0x10 and 020 all give 16. Trailing characters,
// values above 32 bits and exceptions from stoull give false and leave out untouched.
bool ParseNumber(const std::wstring& text, std::uint32_t& out) {
  if (text.empty()) return false;
  try {
    std::size_t used = 0;
    const unsigned long long v = std::stoull(text, &used, 0);
    if (used != text.size() || v > 0xFFFFFFFFull) return false;
    out = static_cast<std::uint32_t>(v);
    return true;
  } catch (...) {
    return false;
  }
}

// Encodes a value's text as the bytes the registry stores and sets typeCode to the Windows type
// number. Type names match in any case. A false return can leave data partly filled, as when a
// late digit pair in binary text is bad, so data counts only on true.
bool RegistryData(const std::wstring& type, const std::wstring& text, std::uint32_t& typeCode, std::string& data) {
  const std::wstring t = Lower(type);
  if (t == L"sz" || t == L"expand_sz") {
    typeCode = t == L"sz" ? 1 : 2;
    data = text::ToUtf16Bytes(text);
    return true;
  }
  if (t == L"dword") {
    std::uint32_t v = 0;
    if (!ParseNumber(text, v)) return false;
    typeCode = 4;
    data.clear();
    for (int i = 0; i < 4; ++i) data += static_cast<char>((v >> (8 * i)) & 0xFF);
    return true;
  }
  if (t == L"binary") {
    if (text.size() % 2 != 0) return false;
    data.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
      std::uint32_t byte = 0;
      // The prefix makes ParseNumber read the pair as hexadecimal and refuse it if a character is
      // left over: 0aff gives the bytes 0A and FF, while 0g fails.
      if (!ParseNumber(L"0x" + text.substr(i, 2), byte)) return false;
      data += static_cast<char>(byte);
    }
    typeCode = 3;
    return true;
  }
  return false;
}

const std::map<std::wstring, std::wstring>& RootNames() {
  static const std::map<std::wstring, std::wstring> names = {
      {L"hkey_local_machine", L"HKEY_LOCAL_MACHINE"},
      {L"hklm", L"HKEY_LOCAL_MACHINE"},
      {L"hkey_current_user", L"HKEY_CURRENT_USER"},
      {L"hkcu", L"HKEY_CURRENT_USER"},
      {L"hkey_users", L"HKEY_USERS"},
      {L"hku", L"HKEY_USERS"},
      {L"hkey_classes_root", L"HKEY_CLASSES_ROOT"},
      {L"hkcr", L"HKEY_CLASSES_ROOT"},
      {L"hkey_current_config", L"HKEY_CURRENT_CONFIG"},
      {L"hkcc", L"HKEY_CURRENT_CONFIG"},
  };
  return names;
}

// The key with its root spelled in full; false when the root is unknown or no key follows.
bool NormaliseKey(const std::wstring& written, std::wstring& out) {
  const std::wstring path = SingleSeparators(written);
  const std::size_t cut = path.find(L'\\');
  const auto root = RootNames().find(Lower(path.substr(0, cut)));
  if (root == RootNames().end()) return false;
  out = root->second + (cut == std::wstring::npos ? std::wstring() : path.substr(cut));
  return cut != std::wstring::npos && cut + 1 < path.size();
}

// Checks the shape only: 38 characters with the braces, dashes at 9, 14, 19 and 24, and
// hexadecimal digits of either case elsewhere.
bool IsGuid(const std::wstring& s) {
  if (s.size() != 38 || s.front() != L'{' || s.back() != L'}') return false;
  for (std::size_t i = 1; i < 37; ++i) {
    const bool dash = i == 9 || i == 14 || i == 19 || i == 24;
    if (dash ? s[i] != L'-' : !std::iswxdigit(s[i])) return false;
  }
  return true;
}

// One line of a description being read: its place for the errors, and for an item line
// its positional fields and the options it still has to give to its kind.
class LineReader {
 public:
  // The reader keeps a reference to the result, which must outlive it. Parse makes a new reader
  // for each line, so options cannot leak into the next one.
  LineReader(ParseResult& result, int line) : result_(result), line_(line) {}
  void Error(const std::string& why) { result_.errors.push_back("line " + std::to_string(line_) + ": " + why); }
  std::size_t ErrorCount() const { return result_.errors.size(); }

  std::vector<std::wstring> fields;  // every field as written
  std::vector<std::wstring> pos;     // the positional ones, trimmed
  std::wstring label;                // names the item in inventories; the first field unless its kind says

  // Options: name=value or a bare flag; each known to the kind.
  void ReadOptions(std::size_t positional) {
    // Only the first equals sign splits, so content=a=b has the value a=b. Outer spaces are
    // trimmed but not those around the sign, and names are case-sensitive.
    for (std::size_t i = positional; i < fields.size(); ++i) {
      const std::wstring option = Trim(fields[i]);
      const std::size_t eq = option.find(L'=');
      const std::string name = text::ToUtf8(option.substr(0, eq));
      if (options_.count(name)) Error("option '" + name + "' given twice");
      options_[name] = eq == std::wstring::npos ? std::wstring() : option.substr(eq + 1);
    }
  }
  // Removes the option it hands over, so whatever is left once the kind's reader is done is what
  // RefuseUnknownOptions reports. When the option is missing, into keeps its old value, which is
  // how fields keep their defaults.
  bool Take(const char* name, std::wstring& into) {
    auto it = options_.find(name);
    if (it == options_.end()) return false;
    into = it->second;
    options_.erase(it);
    return true;
  }
  bool TakeFlag(const char* name) {
    auto it = options_.find(name);
    if (it == options_.end()) return false;
    if (!it->second.empty()) Error(std::string("'") + name + "' takes no value");
    options_.erase(it);
    return true;
  }
  // An option of two words: true for `yes`, false for `no` or when it is missing; `why` for any other word.
  bool TakeEither(const char* name, const wchar_t* yes, const wchar_t* no, const std::string& why) {
    std::wstring value;
    if (!Take(name, value)) return false;
    if (value != yes && value != no) Error(why);
    return value == yes;
  }
  bool TakeView() {
    std::wstring view;
    if (!Take("view", view)) return false;
    // Another word, such as view=64, still returns true, but the error keeps ReadItem from listing
    // the item.
    if (view != L"32") Error("the only other view is view=32");
    return true;
  }
  // Every option the kind did not take is an error.
  void RefuseUnknownOptions(const std::string& word) {
    for (const auto& option : options_) Error("unknown option '" + option.first + "' for '" + word + "'");
  }

 private:
  ParseResult& result_;
  int line_;
  std::map<std::string, std::wstring> options_;
};

// ---- header lines --------------------------------------------------------------------

void ReadWindows(LineReader& line, const std::wstring& rest, Description& d, bool& seen) {
  std::uint32_t parts[3] = {0, 0, 0};
  std::wistringstream version(rest);
  std::wstring piece;
  int n = 0;
  bool good = true;
  while (std::getline(version, piece, L'.')) {
    // The n == 3 test comes first so that a fourth part never indexes past the array. 6.1.7601
    // fills all three parts; 6.1 leaves the build at 0.
    if (n == 3 || !ParseNumber(piece, parts[n])) good = false;
    ++n;
  }
  if (!good || n < 2) {
    line.Error("the Windows version is written major.minor[.build]");
    return;
  }
  if (seen) line.Error("a second 'windows' line");
  seen = true;
  d.major = parts[0];
  d.minor = parts[1];
  d.build = n == 3 ? parts[2] : 0;
}

void ReadArchitecture(LineReader& line, const std::wstring& rest, Description& d, bool& seen) {
  if (rest != L"x64" && rest != L"x86") {
    line.Error("the architecture is x64 or x86");
    return;
  }
  if (seen) line.Error("a second 'architecture' line");
  seen = true;
  d.x64 = rest == L"x64";
}

// ---- item lines: one reader a kind; each returns the item's place in its kind's list ----

template <typename Item>
std::size_t Add(std::vector<Item>& list, Item item) {
  // The index stays good because the readers only append to these lists.
  list.push_back(std::move(item));
  return list.size() - 1;
}

std::size_t ReadKey(LineReader& line, Description& d) {
  RegistryKey key;
  // After an error the reader carries on, so further mistakes in the same line are reported too;
  // ReadItem then leaves the item out.
  if (!NormaliseKey(line.pos[0], key.path)) line.Error("a key starts with a registry root and names a key below it");
  key.view32 = line.TakeView();
  line.label = key.path;
  return Add(d.keys, key);
}

std::size_t ReadValue(LineReader& line, Description& d) {
  const std::vector<std::wstring>& pos = line.pos;
  RegistryValue value;
  if (!NormaliseKey(pos[0], value.key)) line.Error("a key starts with a registry root and names a key below it");
  // Windows keeps a key's default value under the empty name; the label below still shows the @ as
  // written.
  value.name = pos[1] == L"@" ? std::wstring() : pos[1];
  if (pos[1].empty()) line.Error("a value needs a name ('@' for the default value)");
  // Taken from the untrimmed field, so leading spaces stay part of string data.
  value.text = line.fields[3];
  if (!RegistryData(pos[2], value.text, value.type, value.data))
    line.Error("value data does not fit type '" + text::ToUtf8(pos[2]) + "' (sz, expand_sz, dword, binary)");
  value.view32 = line.TakeView();
  line.label = value.key + L" | " + pos[1];
  return Add(d.values, value);
}

std::size_t ReadFile(LineReader& line, Description& d) {
  File file;
  file.path = SingleSeparators(line.pos[0]);
  std::wstring attributes;
  if (line.Take("attributes", attributes)) {
    std::wistringstream names(attributes);
    std::wstring a;
    while (std::getline(names, a, L'+')) {
      if (a == L"readonly")
        file.attributes |= 0x1;
      else if (a == L"hidden")
        file.attributes |= 0x2;
      else if (a == L"system")
        file.attributes |= 0x4;
      else
        line.Error("unknown file attribute '" + text::ToUtf8(a) + "'");
    }
  }
  file.held = line.TakeFlag("held");
  line.Take("content", file.content);
  line.label = file.path;
  return Add(d.files, file);
}

std::size_t ReadFolder(LineReader& line, Description& d) {
  line.label = SingleSeparators(line.pos[0]);
  return Add(d.folders, Folder{line.label});
}

std::size_t ReadService(LineReader& line, Description& d) {
  Service service;
  service.name = line.pos[0];
  if (!line.Take("image", service.image) || service.image.empty()) line.Error("a service needs image=PATH");
  service.kernel = line.TakeEither("type", L"kernel", L"own", "a service's type is own or kernel");
  std::wstring value;
  if (line.Take("start", value)) {
    // The position in this array is the Windows start type, so the order must stay: auto is 2 and
    // disabled is 4.
    const wchar_t* starts[] = {L"boot", L"system", L"auto", L"demand", L"disabled"};
    bool known = false;
    for (std::uint32_t i = 0; i < 5; ++i)
      if (value == starts[i]) {
        service.start = i;
        known = true;
      }
    if (!known) line.Error("a service starts boot, system, auto, demand or disabled");
  }
  service.running = line.TakeEither("state", L"running", L"stopped", "a service's state is running or stopped");
  if (service.running && service.kernel) line.Error("a kernel service cannot be planted running");
  if (!line.Take("display", service.display)) service.display = service.name;
  return Add(d.services, service);
}

std::size_t ReadProcess(LineReader& line, Description& d) {
  Process process{SingleSeparators(line.pos[0])};
  if (process.image.find(L'\\') == std::wstring::npos) line.Error("a process names the full path of its executable");
  line.label = process.image;
  return Add(d.processes, process);
}

std::size_t ReadProduct(LineReader& line, Description& d) {
  Product product;
  product.upgradeCode = line.pos[0];
  product.productCode = line.pos[1];
  product.name = line.pos[2];
  if (!IsGuid(product.upgradeCode) || !IsGuid(product.productCode))
    line.Error("upgrade and product codes are GUIDs in braces");
  line.Take("version", product.version);
  product.x64 = line.TakeEither("platform", L"x64", L"x86", "a product's platform is x64 or x86");
  line.label = product.upgradeCode + L" | " + product.productCode;
  return Add(d.products, product);
}

std::size_t ReadDevice(LineReader& line, Description& d) {
  Device device;
  device.classGuid = line.pos[0];
  device.description = line.pos[1];
  if (!IsGuid(device.classGuid)) line.Error("a device's class is a GUID in braces");
  line.Take("service", device.service);
  line.Take("driverkey", device.driverKey);
  line.Take("provider", device.provider);
  line.Take("hardwareid", device.hardwareId);
  line.Take("inf", device.inf);
  line.label = device.classGuid + L" | " + device.description;
  return Add(d.devices, device);
}

std::size_t ReadPackage(LineReader& line, Description& d) {
  Package package;
  package.folder = SingleSeparators(line.pos[0]);
  if (!line.Take("inf", package.inf) || package.inf.empty()) line.Error("a package needs inf=NAME.inf");
  if (!line.Take("published", package.published) || package.published.empty())
    line.Error("a package needs published=oemN.inf");
  line.Take("class", package.classGuid);
  if (!package.classGuid.empty() && !IsGuid(package.classGuid)) line.Error("a package's class is a GUID in braces");
  line.Take("provider", package.provider);
  line.label = package.folder;
  return Add(d.packages, package);
}

std::size_t ReadInstallManager(LineReader& line, Description& d) {
  InstallManager manager;
  manager.folder = line.pos[0];
  // Calling back() needs a non-empty string, and ReadItem has already refused empty fields for
  // this kind. SingleSeparators is not used here because it would strip the required backslash.
  if (manager.folder.back() != L'\\') line.Error("the install folder ends in a backslash");
  std::wstring code;
  if (line.Take("exitcode", code) && !ParseNumber(code, manager.exitCode)) line.Error("exitcode is a number");
  if (d.installManager) line.Error("a second install manager");
  d.installManager = manager;
  // There is one manager and no list, so the index is always 0 and selects nothing; a second
  // manager is an error but replaces the first.
  return 0;
}

// The positional count is how many leading fields a reader may index; ReadItem checks it first, so
// a reader that uses one more needs a higher count here. Fields after it are read as options.
struct KindRule {
  const char* word;
  Kind kind;
  std::size_t positional;
  std::size_t (*read)(LineReader&, Description&);
};

// Header lines ("windows", "architecture") are not items and are read apart.
const KindRule kKinds[] = {
    {"key", Kind::Key, 1, ReadKey},
    {"value", Kind::Value, 4, ReadValue},
    {"file", Kind::File, 1, ReadFile},
    {"folder", Kind::Folder, 1, ReadFolder},
    {"service", Kind::Service, 1, ReadService},
    {"process", Kind::Process, 1, ReadProcess},
    {"product", Kind::Product, 3, ReadProduct},
    {"device", Kind::Device, 2, ReadDevice},
    {"package", Kind::Package, 1, ReadPackage},
    {"installmanager", Kind::InstallManager, 1, ReadInstallManager},
};

// An item line: its fields checked against its kind's rule, then read by the kind.
void ReadItem(LineReader& line, const std::string& word, const std::wstring& rest, int lineNo, Description& d) {
  const KindRule* rule = nullptr;
  for (const auto& k : kKinds)
    if (word == k.word) rule = &k;
  if (rule == nullptr) {
    line.Error("unknown kind '" + word + "'");
    return;
  }
  line.fields = SplitFields(rest);
  if (line.fields.size() < rule->positional) {
    line.Error("'" + word + "' needs " + std::to_string(rule->positional) + " fields separated by ' | '");
    return;
  }
  line.pos.assign(line.fields.begin(), line.fields.begin() + static_cast<std::ptrdiff_t>(rule->positional));
  bool empty = false;
  for (auto& p : line.pos) {
    p = Trim(p);
    empty = empty || p.empty();
  }
  // A value's name may be empty here: its reader names what is missing.
  if (empty && rule->kind != Kind::Value) {
    line.Error("an empty field");
    return;
  }
  line.ReadOptions(rule->positional);
  const std::size_t errorsBefore = line.ErrorCount();
  line.label = line.pos[0];
  const std::size_t index = rule->read(line, d);
  line.RefuseUnknownOptions(word);
  // An item whose reader or leftover options raised an error may remain in its kind's list but
  // gets no ItemRef. Indexes of other items therefore hold, code that walks items never meets it,
  // and a list can have more entries than items refers to.
  if (line.ErrorCount() == errorsBefore) d.items.push_back(ItemRef{rule->kind, index, lineNo, line.label});
}

}  // namespace

const char* KindName(Kind kind) {
  for (const auto& rule : kKinds)
    if (rule.kind == kind) return rule.word;
  return "?";
}

// Splits at the last slash of either sort and returns a bare name whole. C:\Tools\app.exe gives
// app.exe, the form TakeInventory compares with the running processes.
std::wstring Process::Name() const {
  const std::size_t cut = image.find_last_of(L"\\/");
  return cut == std::wstring::npos ? image : image.substr(cut + 1);
}

std::string Package::InfText() const {
  // Without a backslash find_last_of gives npos, and adding 1 wraps to 0, so the whole folder text
  // is used.
  const std::string folderName = text::ToUtf8(folder.substr(folder.find_last_of(L'\\') + 1));
  std::ostringstream out;
  out << "; " << text::ToUtf8(inf) << " from driver-store package " << folderName << "\r\n"
      << "[Version]\r\n"
      << "Signature=\"$Windows NT$\"\r\n"
      << "ClassGuid=" << text::ToUtf8(classGuid.empty() ? L"{4d36e97d-e325-11ce-bfc1-08002be10318}" : classGuid)
      << "\r\n"
      << "Provider=" << text::ToUtf8(provider) << "\r\n"
      << "DriverVer=03/05/2013,1.0.0.0\r\n";
  return out.str();
}

ParseResult Parse(const std::string& utf8) {
  ParseResult result;
  Description& d = result.description;
  std::istringstream in(utf8);
  std::string raw;
  int lineNo = 0;
  bool sawWindows = false, sawArchitecture = false;
  while (std::getline(in, raw)) {
    ++lineNo;
    LineReader line(result, lineNo);
    // Trim also removes the carriage return that getline leaves on lines ending in CRLF.
    std::wstring text = Trim(text::FromUtf8(raw));
    // A byte order mark has to go before the tests for # and for the first word, which it would
    // otherwise defeat. The second Trim drops spaces that followed it.
    if (lineNo == 1 && !text.empty() && text.front() == 0xFEFF) text = Trim(text.substr(1));
    if (text.empty() || text.front() == L'#') continue;
    const std::size_t space = text.find(L' ');
    const std::string word = text::ToUtf8(text.substr(0, space));
    const std::wstring rest = space == std::wstring::npos ? std::wstring() : Trim(text.substr(space + 1));
    if (rest.empty())
      line.Error("'" + word + "' needs a value");
    else if (word == "windows")
      ReadWindows(line, rest, d, sawWindows);
    else if (word == "architecture")
      ReadArchitecture(line, rest, d, sawArchitecture);
    else
      ReadItem(line, word, rest, lineNo, d);
  }
  return result;
}

// %APPDATA% and %LOCALAPPDATA% count only at the start, in any case; %USERSID% is replaced
// anywhere, but only in capitals. With appData C:\A, %appdata%\X becomes C:\A\X. The 9 and 14
// below are the lengths of the first two with their percent signs.
std::wstring Resolve(const std::wstring& text, const Places& places) {
  std::wstring out = text;
  auto startsWith = [&](const std::wstring& prefix) {
    return out.size() >= prefix.size() && Lower(out.substr(0, prefix.size())) == Lower(prefix);
  };
  if (startsWith(L"%APPDATA%"))
    out = places.appData + out.substr(9);
  else if (startsWith(L"%LOCALAPPDATA%"))
    out = places.localAppData + out.substr(14);
  const std::wstring sid = L"%USERSID%";
  // The search resumes after the inserted text, so the loop ends even if the replacement contained
  // the token.
  for (std::size_t at = out.find(sid); at != std::wstring::npos; at = out.find(sid, at + places.userSid.size()))
    out.replace(at, sid.size(), places.userSid);
  return out;
}

// The path has no root; TakeInventory puts one in front. On x64 it names Wow6432Node outright, so
// it is meant for the 64-bit view that OpenKey uses.
std::wstring InstallManagerKey(bool x64) {
  return x64 ? L"SOFTWARE\\Wow6432Node\\Kelby Technologies\\Install\\Kelby Brisel Install Manager"
             : L"SOFTWARE\\Kelby Technologies\\Install\\Kelby Brisel Install Manager";
}

// Relative and without a leading backslash, to follow a folder that ends in one, as
// ReadInstallManager requires.
std::wstring InstallManagerUninstaller(bool x64) { return x64 ? L"Bin64\\Setup.exe" : L"Bin\\Setup.exe"; }

// Spells the 32-bit view as a path for use in the 64-bit view: HKEY_LOCAL_MACHINE\SOFTWARE\X
// becomes HKEY_LOCAL_MACHINE\SOFTWARE\Wow6432Node\X. Other keys, x86 machines and items without
// view=32 pass unchanged. The root must be spelled in full, as NormaliseKey leaves it.
std::wstring NativeViewPath(const std::wstring& path, bool view32, bool x64) {
  const std::wstring software = L"HKEY_LOCAL_MACHINE\\SOFTWARE";
  if (!view32 || !x64 || Lower(path.substr(0, software.size())) != Lower(software)) return path;
  // Keeps out a longer name that merely begins the same, such as HKEY_LOCAL_MACHINE\SOFTWARE2.
  if (path.size() > software.size() && path[software.size()] != L'\\') return path;
  const std::wstring rest = path.substr(software.size());
  // A path already under Wow6432Node is left alone, so a second application changes nothing.
  if (Lower(rest.substr(0, 13)) == L"\\wow6432node\\" || Lower(rest) == L"\\wow6432node") return path;
  return software + L"\\Wow6432Node" + rest;
}

}  // namespace machine
