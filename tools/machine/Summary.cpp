/*
 * Works out what became of each described item and prints it with a reason. ReadDocument turns the
 * configuration document into entries, ParseInventory reads the two inventories back, and
 * Summarize pairs them by position and asks a Judge about each pair. The Judge finds the entries
 * that name an item, derives its fate from its presence before and after, and for a kept item
 * looks for a cause in the description, the later inventory and the log. FormatSummary then counts
 * the fates by kind and adds the component results taken from the report. Names are compared in
 * folded form, so both sides of a comparison must pass through the same helpers.
 */
#include "Summary.h"

#include <cwctype>
#include <map>
#include <set>
#include <sstream>

#include "ParseXML.h"
#include "common/Names.h"
#include "removal/MakerNames.h"
#include "text/Text.h"

namespace machine {
namespace {

// Lower case, single backslashes, no trailing backslash: how Windows compares names.
std::wstring Fold(const std::wstring& s) {
  // Forward slashes turn first, so mixed runs collapse as well: "C:/A//B\" becomes "c:\a\b". A
  // string of nothing but slashes becomes empty.
  std::wstring out;
  for (wchar_t c : s) {
    if (c == L'/') c = L'\\';
    if (c == L'\\' && !out.empty() && out.back() == L'\\') continue;
    out += static_cast<wchar_t>(std::towlower(c));
  }
  while (!out.empty() && out.back() == L'\\') out.pop_back();
  return out;
}

// Both arguments must already be folded. The test is strict: a path is not under itself, and
// "c:\ab" is not under "c:\a" because the character after the parent must be a backslash. The size
// check comes first and keeps that index in range.
bool Under(const std::wstring& folded, const std::wstring& parentFolded) {
  return folded.size() > parentFolded.size() && folded.compare(0, parentFolded.size(), parentFolded) == 0 &&
         folded[parentFolded.size()] == L'\\';
}

// A document path on disk as a description writes it: drive-relative paths on C:.
std::wstring DiskPath(const std::wstring& item) {
  // Paths that start with one of the two placeholders stay as they are, since descriptions write
  // them the same way. Anything else gets the drive: "Program Files\X" becomes "c:\program
  // files\x".
  const std::wstring f = Fold(item);
  if (f.rfind(L"%appdata%", 0) == 0 || f.rfind(L"%localappdata%", 0) == 0) return f;
  return L"c:\\" + f;
}

// A document key as a description writes it: the user placeholder becomes %USERSID%.
std::wstring KeyPath(const std::wstring& item) {
  std::wstring f = Fold(item);
  // Compared after folding, hence in lower case. "HKEY_USERS\S-1-5-21-***\Software\X" comes out as
  // "hkey_users\%usersid%\software\x".
  const std::wstring users = L"hkey_users\\s-1-5-21-***";
  if (f.rfind(users, 0) == 0) f = L"hkey_users\\%usersid%" + f.substr(users.size());
  return f;
}

// Without a backslash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is
// returned.
std::wstring LastName(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

// A key entry whose last name is a vendor name takes nothing below it: it goes only once
// nothing is left under it.
bool IsVendorKey(const std::wstring& path) { return MakerNames::MayBeMakersKey(path); }

std::wstring Lower(std::wstring s) {
  for (auto& c : s) c = static_cast<wchar_t>(std::towlower(c));
  return s;
}

// Builds one query from three pieces: the prefix ends in "[@Key=", the quoted key follows, and the
// suffix has to begin with the closing bracket.
std::vector<std::wstring> Values(CParseXML& parser, const std::wstring& prefix, const std::wstring& key,
                                 const wchar_t* suffix) {
  const auto list = parser.GetNodeValues(prefix + CParseXML::KeyLiteral(key) + suffix);
  return std::vector<std::wstring>(list.begin(), list.end());
}

// Just the start of the line counts; the same words further along do not make it a failure.
bool IsFailure(const std::string& line) { return line.rfind("Error::", 0) == 0 || line.rfind("Exception::", 0) == 0; }

// A log line with the name of the driver-store code it ends in, when it is one of theirs.
std::wstring Explained(const std::string& line) {
  const struct {
    const char* code;
    const wchar_t* name;
  } codes[] = {{"-536870329", L"ERROR_DRIVER_STORE_DELETE_FAILED"},
               {"-536870142", L"ERROR_DRIVER_PACKAGE_NOT_IN_STORE"}};
  std::wstring out = text::FromUtf8(line);
  // The code must be the very end of the line, so this depends on the Judge constructor having
  // stripped the carriage return.
  for (const auto& c : codes) {
    const std::string code = c.code;
    if (line.size() >= code.size() && line.compare(line.size() - code.size(), code.size(), code) == 0)
      out += std::wstring(L" (") + c.name + L")";
  }
  return out;
}

// The document's view of one description item: which entries name it, and how.
struct Naming {
  // Pointers into the document vector given to the Judge, which must stay alive and unchanged
  // while they are used.
  std::vector<const DocumentEntry*> entries;
  std::wstring how;  // "a key entry", "below a key entry", ...
};

// Keeps references to everything it is given, so those objects must outlive it; Summarize uses it
// as a local for that span. The log is read once, in the constructor, into its lines and the set
// of driver keys passed over.
class Judge {
 public:
  Judge(const Description& d, const std::vector<InventoryLine>& after, const std::vector<DocumentEntry>& doc,
        const RunRecord& run)
      : d_(d), after_(after), doc_(doc), run_(run) {
    // Driver entries the engine passed over because their class has an in-box driver.
    const std::string marker = "CCleanupHelper::IsthisInBoxDriver. InboxDriverName is::";
    std::istringstream log(run.log);
    std::string line;
    while (std::getline(log, line)) {
      // What follows the marker is the driver entry's key. It is later compared exactly with
      // DocumentEntry::key, so a line-end character left on it would make the lookup miss.
      const std::size_t at = line.find(marker);
      if (at != std::string::npos) {
        std::string key = line.substr(at + marker.size());
        while (!key.empty() && (key.back() == '\r' || key.back() == '\n')) key.pop_back();
        inbox_.insert(text::FromUtf8(key));
      }
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines_.push_back(line);
    }
  }

  // Collects the entries that name an item. Exact matches are searched across the whole document
  // before looser ones, because the first match added settles the wording in "how"; later ones
  // just add their entry.
  Naming Name(const ItemRef& item) const {
    Naming n;
    auto add = [&](const DocumentEntry& e, const wchar_t* how) {
      // An entry can match through several of its lines. Comparing addresses keeps it in the list
      // once, so the counts printed by Keys stay right.
      for (const auto* seen : n.entries)
        if (seen == &e) return;
      n.entries.push_back(&e);
      if (n.how.empty()) n.how = how;
    };
    switch (item.kind) {
      case Kind::Key: {
        const RegistryKey& k = d_.keys[item.index];
        // NativeViewPath takes the 32-bit view flag and the machine's architecture into account,
        // so the result can be compared with the paths in the document.
        const std::wstring p = Fold(NativeViewPath(k.path, k.view32, d_.x64));
        for (const auto& e : doc_)
          for (const auto& r : e.keys)
            if (KeyPath(r) == p) add(e, L"a key entry");
        // Vendor keys are left out here: an entry for one does not reach the keys below it, so it
        // does not name them.
        for (const auto& e : doc_)
          for (const auto& r : e.keys)
            if (!IsVendorKey(r) && Under(p, KeyPath(r))) add(e, L"below a key entry");
        break;
      }
      case Kind::Value: {
        const RegistryValue& v = d_.values[item.index];
        const std::wstring key = Fold(NativeViewPath(v.key, v.view32, d_.x64));
        // The document writes a value as its key path, a backslash and the value name, so the item
        // is joined the same way before comparing.
        for (const auto& e : doc_)
          for (const auto& r : e.values)
            if (KeyPath(r) == key + L"\\" + Lower(v.name)) add(e, L"a value entry");
        for (const auto& e : doc_)
          for (const auto& r : e.keys)
            if (KeyPath(r) == key || (!IsVendorKey(r) && Under(key, KeyPath(r)))) add(e, L"in a key entry");
        break;
      }
      case Kind::File:
      case Kind::Folder: {
        // Files and folders share this code. The flag picks the list for exact matches, while the
        // second search uses folder entries for both, since a folder entry covers what lies inside
        // it.
        const bool file = item.kind == Kind::File;
        const std::wstring p = Fold(file ? d_.files[item.index].path : d_.folders[item.index].path);
        for (const auto& e : doc_)
          for (const auto& f : file ? e.files : e.folders)
            if (DiskPath(f) == p) add(e, file ? L"a file entry" : L"a folder entry");
        for (const auto& e : doc_)
          for (const auto& f : e.folders)
            if (Under(p, DiskPath(f))) add(e, L"inside a folder entry");
        break;
      }
      case Kind::Package: {
        const std::wstring p = Fold(d_.packages[item.index].folder);
        for (const auto& e : doc_)
          for (const auto& pattern : e.patterns) {
            // Just the text before the first asterisk is compared, as a plain prefix without a
            // separator test. The pattern "Windows\Store\ab*" gives "c:\windows\store\ab", which
            // matches the folder "c:\windows\store\abc".
            const std::wstring prefix = DiskPath(pattern.substr(0, pattern.find(L'*')));
            if (p.compare(0, prefix.size(), prefix) == 0) add(e, L"a driver-store pattern");
          }
        break;
      }
      case Kind::Service: {
        const std::wstring name = Lower(d_.services[item.index].name);
        for (const auto& e : doc_)
          for (const auto& s : e.services)
            if (Lower(s) == name) add(e, L"a service entry");
        // Deleting a service's registry key also counts as naming the service, so key entries are
        // searched after the service lists.
        for (const auto& e : doc_)
          for (const auto& r : e.keys)
            if (KeyPath(r) == L"hkey_local_machine\\system\\currentcontrolset\\services\\" + name)
              add(e, L"its key entry");
        break;
      }
      case Kind::Process: {
        const std::wstring name = Lower(d_.processes[item.index].Name());
        for (const auto& e : doc_)
          for (const auto& p : e.processes)
            if (Lower(p) == name) add(e, L"a process entry");
        break;
      }
      // Application entries carry the upgrade code as their id; driver entries are skipped because
      // their id has another form, built from class GUID and service.
      case Kind::Product:
        for (const auto& e : doc_)
          if (!e.driver && Lower(e.id) == Lower(d_.products[item.index].upgradeCode)) add(e, L"its upgrade code");
        break;
      case Kind::Device: {
        const Device& dev = d_.devices[item.index];
        // A driver id is the class GUID, a semicolon and the service name, compared without regard
        // to case.
        for (const auto& e : doc_)
          if (e.driver && Lower(e.id) == Lower(dev.classGuid + L";" + dev.service)) add(e, L"its driver id");
        break;
      }
      // No document entry stands for the install manager, so the entry list stays empty. Callers
      // that ask whether an item is named have to test for this kind too, as Decide does.
      case Kind::InstallManager:
        n.how = L"the install manager";
        break;
    }
    return n;
  }

  // Both lines must be about the same item; the fate is filed under the first one's. The order of
  // tests matters: an unknown presence on either side rules out a verdict, and an item absent
  // before the run is reported as such whatever the second inventory says.
  ItemFate Decide(const InventoryLine& before, const InventoryLine& after) const {
    ItemFate fate{before.item, Fate::Unknown, {}};
    if (before.presence == Presence::Unknown || after.presence == Presence::Unknown) {
      fate.why = L"this machine cannot tell";
      return fate;
    }
    if (before.presence == Presence::Absent) {
      fate.fate = Fate::NotThere;
      fate.why = L"not there before the run";
      return fate;
    }
    const Naming naming = Name(before.item);
    const bool named = !naming.entries.empty() || before.item.kind == Kind::InstallManager;
    // Gone and named is an expected removal. Gone without any entry naming it is marked Taken, the
    // result that reports a loss the document does not account for.
    if (after.presence == Presence::Absent) {
      fate.fate = named ? Fate::Removed : Fate::Taken;
      fate.why = named ? Remover(before.item, naming) : L"REMOVED ALTHOUGH THE DOCUMENT DOES NOT NAME IT";
      return fate;
    }
    fate.fate = Fate::Kept;
    fate.why = named ? KeptBecause(before.item, naming, after) : L"not named by the configuration document";
    return fate;
  }

 private:
  // Prints at most two keys to keep the reason short: five entries give "A, B and 3 more".
  static std::wstring Keys(const Naming& n) {
    std::wstring out;
    for (std::size_t i = 0; i < n.entries.size() && i < 2; ++i) out += (i ? L", " : L"") + n.entries[i]->key;
    if (n.entries.size() > 2) out += L" and " + std::to_wstring(n.entries.size() - 2) + L" more";
    return out;
  }

  std::wstring Remover(const ItemRef& item, const Naming& n) const {
    switch (item.kind) {
      case Kind::Product:
        return L"uninstalled by msiexec before the cleanup (" + Keys(n) + L")";
      case Kind::InstallManager:
        return L"its own uninstaller ran first";
      case Kind::Process:
        return L"ended (" + n.how + L" of " + Keys(n) + L")";
      default:
        return n.how + L" of " + Keys(n);
    }
  }

  // False covers three cases: the item is absent, its presence is unknown, or the inventory does
  // not list it.
  bool PresentAfter(Kind kind, std::size_t index) const {
    for (const auto& line : after_)
      if (line.item.kind == kind && line.item.index == index) return line.presence == Presence::Present;
    return false;
  }

  // Tries causes from the most certain to the least: drivers passed over, then rules for the
  // item's kind, then the log. Cases that find nothing break out of the switch to reach the log
  // search. Decide calls this just for items that are named and still present.
  std::wstring KeptBecause(const ItemRef& item, const Naming& n, const InventoryLine& after) const {
    // One application entry, or one driver entry that was not passed over, is enough to reject
    // this reason, since that entry should have been processed. With no entries the flag would
    // stay true, hence the extra test for an empty list below.
    bool allInbox = true;
    for (const auto* e : n.entries)
      if (!e->driver || !inbox_.count(e->key)) allInbox = false;
    if (!n.entries.empty() && allInbox)
      return L"its driver class has an in-box driver, so " + Keys(n) + L" was not processed";
    switch (item.kind) {
      case Kind::Device:
        return L"a device stays: the program removes its driver package, not the device";
      case Kind::Key: {
        const RegistryKey& k = d_.keys[item.index];
        const std::wstring path = Fold(NativeViewPath(k.path, k.view32, d_.x64));
        // Tested ahead of the vendor key rule, so on version 6.2 this key gets its specific reason
        // and not the general one about subkeys.
        if (run_.major == 6 && run_.minor == 2 && path == L"hkey_local_machine\\software\\tarvo\\plosk")
          return L"kept on Windows 8: the display driver entries spare this key";
        if (IsVendorKey(k.path)) {
          // Name what keeps it: another maker's subkey first, else any that is left.
          for (int pass = 0; pass < 2; ++pass)
            for (const ItemRef& other : d_.items) {
              // The first pass accepts just surviving subkeys that no entry names; the second
              // accepts any survivor. Name runs in the first pass alone, and last of the tests,
              // because it walks the whole document.
              if (other.kind != Kind::Key || other.index == item.index) continue;
              const RegistryKey& sub = d_.keys[other.index];
              if (!Under(Fold(NativeViewPath(sub.path, sub.view32, d_.x64)), path) ||
                  !PresentAfter(Kind::Key, other.index) || (pass == 0 && !Name(other).entries.empty()))
                continue;
              return L"a vendor key stays while it has subkeys: " + sub.path + L" is left";
            }
          // Reached when the second inventory shows no described subkey left. The entry list
          // cannot be empty here, because Decide asks about a key just when some entry names it,
          // so back() is valid.
          return L"a vendor key goes only when it has no subkeys; it still had some when the last entry naming "
                 L"it (" +
                 n.entries.back()->key + L") was cleaned, and they went with later entries";
        }
        break;
      }
      case Kind::File:
        if (d_.files[item.index].held) return L"held open by another program";
        break;
      case Kind::Folder: {
        const std::wstring path = Fold(d_.folders[item.index].path);
        // The first surviving file under the folder is explanation enough; whether it was held
        // open is added because that in turn explains the file.
        for (std::size_t i = 0; i < d_.files.size(); ++i)
          if (Under(Fold(d_.files[i].path), path) && PresentAfter(Kind::File, i))
            return L"still holds " + d_.files[i].path + (d_.files[i].held ? L", held open" : L"");
        break;
      }
      case Kind::Service:
        // The state text comes from the second inventory, so it tells how the service stood after
        // the run.
        if (after.seen == L"running") return L"still running: the service manager deletes it once it stops";
        return L"the service manager still lists it (its registry key is gone; it goes at the next restart)";
      default:
        break;
    }
    // The log's own word on it: a failure line that names it, or the failure line right after
    // a line that names it (the driver-package step names the INF first, then fails).
    const std::string name = text::ToUtf8(LastName(item.label));
    // An empty name would be found in each line of the log and would blame the first failure
    // there, whatever it concerned.
    if (!name.empty())
      for (std::size_t i = 0; i < lines_.size(); ++i) {
        // The search is case-sensitive, on UTF-8 text. A line that has the name but no failure in
        // it or right after it does not end the search, so a later mention can still supply the
        // reason.
        if (lines_[i].find(name) == std::string::npos) continue;
        if (IsFailure(lines_[i])) return L"the log says: " + Explained(lines_[i]);
        if (i + 1 < lines_.size() && IsFailure(lines_[i + 1])) return L"the log says: " + Explained(lines_[i + 1]);
      }
    return L"left although " + n.how + L" of " + Keys(n) + L" names it; no log line says why";
  }

  const Description& d_;
  const std::vector<InventoryLine>& after_;
  const std::vector<DocumentEntry>& doc_;
  const RunRecord& run_;
  std::set<std::wstring> inbox_;
  std::vector<std::string> lines_;  // the log's lines
};

// Null means that FormatSummary may add an "s" to the kind's name; the kinds listed here need a
// wording of their own.
const char* Plural(Kind kind) {
  switch (kind) {
    case Kind::Process:
      return "processes";
    case Kind::InstallManager:
      return "install manager";
    default:
      return nullptr;
  }
}

// Taken is in capitals so that it stands out in a long summary.
const char* FateWord(Fate fate) {
  switch (fate) {
    case Fate::Removed:
      return "removed";
    case Fate::Kept:
      return "kept";
    case Fate::Taken:
      return "TAKEN";
    case Fate::NotThere:
      return "never there";
    default:
      return "unknown";
  }
}

}  // namespace

std::vector<DocumentEntry> ReadDocument(CParseXML& parser) {
  std::vector<DocumentEntry> out;
  const struct {
    bool driver;
    const wchar_t* prefix;
  } groups[] = {{false, L"ROOT//TarvoApplications//Applications[@Key="}, {true, L"ROOT//TarvoDrivers//Drivers[@Key="}};
  for (const auto& g : groups) {
    // The flag that picks the reader also picks the query prefix, so the keys read here are looked
    // up again in their own group.
    for (const auto& node : g.driver ? parser.ReadDrivers() : parser.ReadApps()) {
      DocumentEntry e;
      e.key = node.text;
      e.driver = g.driver;
      const auto ids = Values(parser, g.prefix, e.key, L"]//@id");
      // Just the first id is kept; an entry without one keeps an empty string.
      if (!ids.empty()) e.id = ids.front();
      // RVAL items name whole keys and KVAL items single values, which is how Judge::Name treats
      // the two lists.
      e.keys = Values(parser, g.prefix, e.key, L"]//REGISTRY//RVAL");
      e.values = Values(parser, g.prefix, e.key, L"]//REGISTRY//KVAL");
      e.files = Values(parser, g.prefix, e.key, L"]//FILES//FILE");
      for (const auto& dir : Values(parser, g.prefix, e.key, L"]//DIRECTORIES//DIRECTORY"))
        (dir.find(L'*') == std::wstring::npos ? e.folders : e.patterns).push_back(dir);
      // The three service lists are merged into one, so the entry no longer tells whether a
      // service is to be deleted, stopped or started.
      for (const wchar_t* kind :
           {L"]//SERVICES//SERVICEDELETE", L"]//SERVICES//SERVICESTOP", L"]//SERVICES//SERVICESTART"})
        for (const auto& s : Values(parser, g.prefix, e.key, kind)) e.services.push_back(s);
      e.processes = Values(parser, g.prefix, e.key, L"]//PROCESSES//PROCESSSTOP");
      out.push_back(e);
    }
  }
  return out;
}

std::vector<ItemFate> Summarize(const Description& d, const std::vector<InventoryLine>& before,
                                const std::vector<InventoryLine>& after, const std::vector<DocumentEntry>& document,
                                const RunRecord& run) {
  std::vector<ItemFate> fates;
  const Judge judge(d, after, document, run);
  // The lines are paired by index, so both inventories must follow the order of the description's
  // items, which ParseInventory checks. If one is shorter, the surplus of the other is ignored.
  for (std::size_t i = 0; i < before.size() && i < after.size(); ++i)
    fates.push_back(judge.Decide(before[i], after[i]));
  return fates;
}

std::string ReportText(const std::string& bytes) {
  // The size test comes first, so short input is not indexed past its end. Text without the mark
  // is decoded from its first byte.
  const bool bom = bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE';
  return text::ToUtf8(text::FromUtf16Bytes(bom ? bytes.substr(2) : bytes));
}

std::vector<std::pair<std::string, std::string>> ReportResults(const std::string& report) {
  std::vector<std::pair<std::string, std::string>> out;
  // Returns the text between two tags and moves "end" past the closing one. If either tag is
  // missing it returns an empty string and leaves "end" alone, which is how the loop below can
  // tell that nothing was found.
  auto between = [&](const std::string& open, const std::string& close, std::size_t from, std::size_t& end) {
    const std::size_t a = report.find(open, from);
    if (a == std::string::npos) return std::string();
    const std::size_t b = report.find(close, a + open.size());
    if (b == std::string::npos) return std::string();
    end = b + close.size();
    return report.substr(a + open.size(), b - a - open.size());
  };
  std::size_t at = 0;
  for (;;) {
    const std::size_t package = report.find("<package>", at);
    if (package == std::string::npos) break;
    std::size_t end = package;
    const std::string name = between("<description>", "</description>", package, end);
    const std::string result = between("<result>", "</result>", package, end);
    out.emplace_back(name, result);
    // The position must move forward or the loop would not end. When neither tag was found, it
    // steps over the 9 characters of "<package>" itself.
    at = end > package ? end : package + 9;
  }
  return out;
}

std::string FormatSummary(const std::vector<ItemFate>& fates, const std::vector<DocumentEntry>& document,
                          const RunRecord& run) {
  std::ostringstream out;
  const auto results = ReportResults(run.report);
  out << "Components: " << document.size() << " in the configuration document";
  if (run.report.empty()) {
    out << "; no report was written\n";
  } else {
    // The report lists each component once in each of its two package sections.
    std::map<std::string, std::string> byName(results.begin(), results.end());
    std::map<std::string, int> counts;
    // Building the map dropped repeated names, keeping the first result of each, so a component
    // listed in both sections counts once.
    for (const auto& r : byName) ++counts[r.second];
    out << ", " << byName.size() << " in the report (";
    bool first = true;
    for (const auto& [word, n] : counts) {
      out << (first ? "" : ", ") << n << " " << word;
      first = false;
    }
    out << ")\n";
    for (const auto& e : document) {
      // Stays in place when the report does not list the component. The loop below does not stop
      // at a match, so for a component listed twice the last result is shown.
      std::string result = "not processed";
      for (const auto& r : results)
        if (r.first == text::ToUtf8(e.key)) result = r.second;
      if (result != "Succeed") out << "  " << text::ToUtf8(e.key) << ": " << result << "\n";
    }
  }
  // This order is the order of the sections in the printed summary; a kind left out here would be
  // missing from both the sections and the totals.
  const Kind kinds[] = {Kind::Key,     Kind::Value,   Kind::File,    Kind::Folder, Kind::Service,
                        Kind::Process, Kind::Product, Kind::Package, Kind::Device, Kind::InstallManager};
  // A run that stopped before the cleanup kept everything for one reason: say it once.
  const bool cleaned = run.log.find("::PerformCleanup::Entered PerformCleanup") != std::string::npos;
  if (!cleaned) {
    out << "The cleanup did not run: ";
    // The specific line is tested first: it contains "Ondix" too, so the broader test would
    // otherwise claim this case.
    if (run.log.find("Error::Main::Ondix Not Removed Successfully") != std::string::npos)
      out << "the install manager's uninstaller failed, so the run stopped";
    else if (run.log.find("Ondix") != std::string::npos)
      out << "the run stopped after the install manager";
    else
      out << "the run stopped before it (consent refused, or the configuration document missing)";
    out << "\n";
  }
  std::map<Fate, int> totals;
  for (Kind kind : kinds) {
    std::map<Fate, int> counts;
    for (const auto& f : fates)
      if (f.item.kind == kind) ++counts[f.fate];
    // Counts appear just when an item of the kind exists, so an empty map means the description
    // has none and the heading is skipped.
    if (counts.empty()) continue;
    if (const char* plural = Plural(kind))
      out << plural << ":";
    else
      out << KindName(kind) << "s:";
    for (const auto& [fate, n] : counts) {
      out << " " << n << " " << FateWord(fate);
      totals[fate] += n;
    }
    out << "\n";
    // Removed items are counted but not listed. Kept ones are listed just when the cleanup ran,
    // because otherwise the line above already gives their common reason.
    for (const auto& f : fates)
      if (f.item.kind == kind && f.fate != Fate::Removed && (cleaned || f.fate != Fate::Kept))
        out << "  " << FateWord(f.fate) << ": " << text::ToUtf8(f.item.label) << " -- " << text::ToUtf8(f.why) << "\n";
  }
  // Removed and kept are printed even at zero, since operator[] creates a missing count as 0; the
  // other fates appear just when they occurred.
  out << "Items: " << totals[Fate::Removed] << " removed, " << totals[Fate::Kept] << " kept";
  if (totals[Fate::Taken]) out << ", " << totals[Fate::Taken] << " TAKEN THOUGH NOT NAMED";
  if (totals[Fate::NotThere]) out << ", " << totals[Fate::NotThere] << " never there";
  if (totals[Fate::Unknown]) out << ", " << totals[Fate::Unknown] << " unknown";
  out << "\n";
  return out.str();
}

// Expects one line per item in the description's order, with tab-separated presence, kind, label
// and an optional note. On false, "lines" may hold the part read so far, so callers should not use
// it.
bool ParseInventory(const Description& d, const std::string& text, std::vector<InventoryLine>& lines) {
  lines.clear();
  std::istringstream in(text);
  std::string raw;
  std::size_t i = 0;
  while (std::getline(in, raw)) {
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    if (raw.empty()) continue;
    if (i >= d.items.size()) return false;
    std::vector<std::string> fields;
    std::size_t start = 0;
    // The last field has no tab after it, so it is pushed before the loop breaks: "a", tab, "b",
    // tab, "c" gives three fields.
    for (std::size_t tab = raw.find('\t');; tab = raw.find('\t', start)) {
      fields.push_back(raw.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    const ItemRef& item = d.items[i];
    // Kind and label must match the item at the same position, which catches an inventory taken of
    // another description. The parameter "text" does not hide the namespace, because a name before
    // "::" is not looked up among variables.
    if (fields.size() < 3 || fields[1] != KindName(item.kind) || text::FromUtf8(fields[2]) != item.label) return false;
    // Any other word counts as unknown and does not reject the inventory.
    const Presence p = fields[0] == "present"  ? Presence::Present
                       : fields[0] == "absent" ? Presence::Absent
                                               : Presence::Unknown;
    lines.push_back(InventoryLine{p, item, fields.size() > 3 ? text::FromUtf8(fields[3]) : std::wstring()});
    ++i;
  }
  // Too few lines fail as well, so an inventory that was cut off is not taken for a complete one.
  return i == d.items.size();
}

}  // namespace machine
