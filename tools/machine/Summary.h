// What a run did to a machine, item by item: removed, or kept and why. Built
// from the machine's description, its inventories before and after the run,
// the configuration document (which component names what), the run's log and
// its report. The Linux front end and the main job print it.
#pragma once
#include <string>
#include <vector>

#include "Inventory.h"
#include "MachineDescription.h"

class CParseXML;

namespace machine {

// One entry of the configuration document with its items as written.
struct DocumentEntry {
  std::wstring key;
  bool driver = false;
  std::wstring id;
  std::vector<std::wstring> keys, values, files, folders, patterns, services, processes;
};

// Every entry of the document, in document order (applications, then drivers).
std::vector<DocumentEntry> ReadDocument(CParseXML& parser);

enum class Fate { Removed, Kept, Taken, NotThere, Unknown };

struct ItemFate {
  ItemRef item;
  Fate fate;
  std::wstring why;  // who removed it, or why it stays
};

struct RunRecord {
  std::uint32_t major = 6, minor = 1;
  std::string log;     // the run's lines of the log (UTF-8)
  std::string report;  // report.xml as UTF-8 text; empty when none was written
};

std::vector<ItemFate> Summarize(const Description& description, const std::vector<InventoryLine>& before,
                                const std::vector<InventoryLine>& after, const std::vector<DocumentEntry>& document,
                                const RunRecord& run);

// The printed summary: components with their results, then removed and kept items by kind,
// each kept or taken item with its reason, and one closing count line.
std::string FormatSummary(const std::vector<ItemFate>& fates, const std::vector<DocumentEntry>& document,
                          const RunRecord& run);

// Reads an inventory printed by FormatInventory back, against the description it was taken
// of; false when it does not belong to that description.
bool ParseInventory(const Description& description, const std::string& text, std::vector<InventoryLine>& lines);

// report.xml's text (UTF-16LE with a byte order mark) as UTF-8.
std::string ReportText(const std::string& bytes);

// The component results report.xml lists: (name, result) in its order.
std::vector<std::pair<std::string, std::string>> ReportResults(const std::string& reportText);

}  // namespace machine
