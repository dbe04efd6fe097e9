#include "undo/Manifest.h"

#include <cstdio>

#include "text/Text.h"
#include "undo/Sha256.h"

namespace undo {
namespace {

const char kFirstLine[] = "tarvo-undo-bundle\t1\n";

struct KindText {
  Kind kind;
  const wchar_t* name;
};
const KindText kKinds[] = {
    {Kind::RegistryKey, L"registry-key"}, {Kind::RegistryValue, L"registry-value"}, {Kind::File, L"file"},
    {Kind::Folder, L"folder"},           {Kind::Service, L"service"},              {Kind::DriverPackage, L"driver-package"},
    {Kind::Product, L"product"},         {Kind::Program, L"program"},              {Kind::Process, L"process"},
};
struct StateText {
  State state;
  const wchar_t* name;
};
const StateText kStates[] = {{State::Saved, L"saved"}, {State::NotSaved, L"not-saved"}, {State::CannotRestore, L"cannot-restore"}};

std::string Field(const std::wstring& s) {
  const std::string utf8 = text::ToUtf8(s);
  std::string out;
  for (unsigned char c : utf8) {
    if (c < 0x20 || c == '%') {
      char buffer[4];
      std::snprintf(buffer, sizeof buffer, "%%%02X", c);
      out += buffer;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::wstring Unfield(const std::string& s) {
  std::string raw;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && HexDigit(s[i + 1]) >= 0 && HexDigit(s[i + 2]) >= 0) {
      raw += static_cast<char>(HexDigit(s[i + 1]) * 16 + HexDigit(s[i + 2]));
      i += 2;
    } else {
      raw += s[i];
    }
  }
  return text::FromUtf8(raw);
}

std::string Number(std::uint64_t n) { return std::to_string(n); }
std::string HexNumber(std::uint32_t n) {
  char buffer[12];
  std::snprintf(buffer, sizeof buffer, "%x", n);
  return buffer;
}
std::string Time(const platform::LocalTime& t) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d %d", t.year, t.month + 1, t.day, t.hour, t.minute,
                t.second, t.weekday);
  return buffer;
}

std::vector<std::string> Split(const std::string& line) {
  std::vector<std::string> out(1);
  for (char c : line) {
    if (c == '\t')
      out.emplace_back();
    else
      out.back() += c;
  }
  return out;
}

bool ReadNumber(const std::string& s, std::uint64_t& n, int base = 10) {
  if (s.empty() || s.size() > 20) return false;
  n = 0;
  for (char c : s) {
    int d = -1;
    if (c >= '0' && c <= '9') d = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    if (d < 0 || d >= base) return false;
    n = n * base + static_cast<std::uint64_t>(d);
  }
  return true;
}

bool ReadInt(const std::string& s, int& n) {
  std::uint64_t v = 0;
  if (!ReadNumber(s, v) || v > 0x7FFFFFFF) return false;
  n = static_cast<int>(v);
  return true;
}

bool ReadU32(const std::string& s, std::uint32_t& n, int base) {
  std::uint64_t v = 0;
  if (!ReadNumber(s, v, base) || v > 0xFFFFFFFFu) return false;
  n = static_cast<std::uint32_t>(v);
  return true;
}

bool ReadTime(const std::string& s, platform::LocalTime& t) {
  int month = 0;
  char tail = 0;
  if (std::sscanf(s.c_str(), "%4d-%2d-%2d %2d:%2d:%2d %d%c", &t.year, &month, &t.day, &t.hour, &t.minute, &t.second,
                  &t.weekday, &tail) != 7)
    return false;
  t.month = month - 1;
  return true;
}

bool IsDigest(const std::string& s) {
  if (s.size() != 64) return false;
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

const wchar_t* KindName(Kind kind) {
  for (const KindText& k : kKinds)
    if (k.kind == kind) return k.name;
  return L"?";
}

const wchar_t* StateName(State state) {
  for (const StateText& s : kStates)
    if (s.state == state) return s.name;
  return L"?";
}

std::string WriteManifest(const Manifest& m) {
  std::string out = kFirstLine;
  for (const Item& i : m.items)
    out += "item\t" + Number(i.id) + "\t" + Field(KindName(i.kind)) + "\t" + Field(StateName(i.state)) + "\t" +
           (i.forwarded ? "1" : "0") + "\t" + HexNumber(i.code) + "\t" + Field(i.target) + "\t" + Field(i.note) + "\n";
  for (const SavedFolder& f : m.folders)
    out += "folder\t" + Number(f.item) + "\t" + Field(f.path) + "\t" + HexNumber(f.attributes) + "\n";
  for (const SavedFile& f : m.files)
    out += "file\t" + Number(f.item) + "\t" + Field(f.blob) + "\t" + Field(f.path) + "\t" + Number(f.size) + "\t" +
           f.sha256 + "\t" + HexNumber(f.attributes) + "\t" + Time(f.written) + "\n";
  for (const SavedService& s : m.services) {
    const platform::ServiceConfig& c = s.config;
    out += "service\t" + Number(s.item) + "\t" + Field(s.name) + "\t" + Field(c.displayName) + "\t" +
           HexNumber(c.serviceType) + "\t" + HexNumber(c.startType) + "\t" + HexNumber(c.errorControl) + "\t" +
           Field(c.binaryPath) + "\t" + Field(c.loadOrderGroup) + "\t" + Field(c.account);
    for (const std::wstring& d : c.dependencies) out += "\t" + Field(d);
    out += "\n";
  }
  for (const SavedPackage& p : m.packages)
    out += "package\t" + Number(p.item) + "\t" + Field(p.uninstalledInf) + "\t" + Field(p.publishedInf) + "\t" +
           Field(p.storeInf) + "\n";
  if (!m.registrySha256.empty()) out += "registry\tundo.reg\t" + Number(m.registrySize) + "\t" + m.registrySha256 + "\n";
  out += "end\t" + Sha256::Hex(out) + "\n";
  return out;
}

bool ReadManifest(const std::string& bytes, Manifest& m, std::wstring& error) {
  m = Manifest{};
  if (bytes.compare(0, sizeof kFirstLine - 1, kFirstLine) != 0) {
    error = L"not a bundle manifest";
    return false;
  }
  const std::size_t endAt = bytes.rfind("end\t");
  if (endAt == std::string::npos || (endAt > 0 && bytes[endAt - 1] != '\n') ||
      bytes.compare(endAt + 4, std::string::npos, Sha256::Hex(bytes.substr(0, endAt)) + "\n") != 0) {
    error = L"the manifest's own digest does not match its contents";
    return false;
  }
  std::size_t lineNumber = 1;
  for (std::size_t start = sizeof kFirstLine - 1; start < endAt;) {
    const std::size_t end = bytes.find('\n', start);
    const std::vector<std::string> f = Split(bytes.substr(start, end - start));
    start = end + 1;
    ++lineNumber;
    auto fail = [&](const wchar_t* why) {
      error = L"manifest line " + std::to_wstring(lineNumber) + L": " + why;
      return false;
    };
    const std::string& kind = f[0];
    if (kind == "item") {
      Item i;
      if (f.size() != 8 || !ReadInt(f[1], i.id) || !ReadU32(f[5], i.code, 16)) return fail(L"bad item");
      bool known = false;
      for (const KindText& k : kKinds)
        if (Unfield(f[2]) == k.name) i.kind = k.kind, known = true;
      if (!known) return fail(L"unknown item kind");
      known = false;
      for (const StateText& s : kStates)
        if (Unfield(f[3]) == s.name) i.state = s.state, known = true;
      if (!known || (f[4] != "0" && f[4] != "1")) return fail(L"bad item state");
      i.forwarded = f[4] == "1";
      i.target = Unfield(f[6]);
      i.note = Unfield(f[7]);
      m.items.push_back(i);
    } else if (kind == "folder") {
      SavedFolder d;
      if (f.size() != 4 || !ReadInt(f[1], d.item) || !ReadU32(f[3], d.attributes, 16)) return fail(L"bad folder");
      d.path = Unfield(f[2]);
      m.folders.push_back(d);
    } else if (kind == "file") {
      SavedFile s;
      if (f.size() != 8 || !ReadInt(f[1], s.item) || !ReadNumber(f[4], s.size) || !IsDigest(f[5]) ||
          !ReadU32(f[6], s.attributes, 16) || !ReadTime(f[7], s.written))
        return fail(L"bad file");
      s.blob = Unfield(f[2]);
      s.path = Unfield(f[3]);
      s.sha256 = f[5];
      m.files.push_back(s);
    } else if (kind == "service") {
      SavedService s;
      platform::ServiceConfig& c = s.config;
      if (f.size() < 10 || !ReadInt(f[1], s.item) || !ReadU32(f[4], c.serviceType, 16) ||
          !ReadU32(f[5], c.startType, 16) || !ReadU32(f[6], c.errorControl, 16))
        return fail(L"bad service");
      s.name = Unfield(f[2]);
      c.displayName = Unfield(f[3]);
      c.binaryPath = Unfield(f[7]);
      c.loadOrderGroup = Unfield(f[8]);
      c.account = Unfield(f[9]);
      for (std::size_t k = 10; k < f.size(); ++k) c.dependencies.push_back(Unfield(f[k]));
      m.services.push_back(s);
    } else if (kind == "package") {
      SavedPackage p;
      if (f.size() != 5 || !ReadInt(f[1], p.item)) return fail(L"bad package");
      p.uninstalledInf = Unfield(f[2]);
      p.publishedInf = Unfield(f[3]);
      p.storeInf = Unfield(f[4]);
      m.packages.push_back(p);
    } else if (kind == "registry") {
      if (f.size() != 4 || f[1] != "undo.reg" || !ReadNumber(f[2], m.registrySize) || !IsDigest(f[3]))
        return fail(L"bad registry line");
      m.registrySha256 = f[3];
    } else {
      return fail(L"unknown record");
    }
  }
  return true;
}

}  // namespace undo
