// tarvo-rule-tables [--check FILE]: prints the engine's removal rules as data, from the
// engine's own tables: the maker's names (the vendor-key rule), the protected folders below
// the system drive of a machine whose Windows folder is C:\WINDOWS, the data folders of a
// profile, and the Windows-owned keys. tools/gen_batch.py judges entries by this data
// (data/removal-rules.txt), so the batch file refuses what the engine refuses. With --check
// it compares FILE with what it would print and says whether FILE is current.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "Machine.h"
#include "text/Text.h"
#include "removal/MakerNames.h"
#include "removal/ProtectedLocations.h"

namespace {

const wchar_t kSystemFolder[] = L"C:\\WINDOWS\\SYSTEM32";

std::string Tables() {
  std::ostringstream out;
  out << "# The engine's removal rules as data; tools/gen_batch.py judges entries by them.\n"
         "# Printed by tarvo-rule-tables from the engine's own tables: do not edit; after a change\n"
         "# to the engine's tables run build/linux/bin/tarvo-rule-tables > data/removal-rules.txt\n"
         "# (the test rule_tables_current fails while this file is behind).\n"
         "#\n"
         "# maker NAME: a key whose last name is NAME (case-blind) goes only while no subkey is left.\n"
         "# folder PATH [profiles]: a protected folder below the system drive, upper case; with\n"
         "#   \"profiles\", every folder in it is a user's profile.\n"
         "# profile-data PATH: below a profile, a protected folder of its data.\n"
         "# key STORE PATH [values]: a Windows-owned key (machine, user, classes or a hardware profile)\n"
         "#   and every key that holds it; <ANY> is any one name; with \"values\" its own values are\n"
         "#   the products'.\n";
  for (const wchar_t* name : MakerNames::kNames) out << "maker\t" << text::ToUtf8(name) << "\n";
  const std::wstring drive = std::wstring(kSystemFolder).substr(0, 3);
  for (const auto& row : ProtectedLocations::FixedFolders(kSystemFolder))
    out << "folder\t" << text::ToUtf8(row.path.substr(drive.size())) << (row.holdsProfiles ? "\tprofiles" : "")
        << "\n";
  for (const std::wstring& path : ProtectedLocations::ProfileDataFolders())
    out << "profile-data\t" << text::ToUtf8(path) << "\n";
  for (const auto& row : ProtectedLocations::WindowsOwnedKeys())
    out << "key\t" << text::ToUtf8(row.store) << "\t" << text::ToUtf8(row.path) << (row.values ? "\tvalues" : "")
        << "\n";
  return out.str();
}

}  // namespace

int main(int argc, char** argv) {
  // The tables upper-case their paths by the platform's case table: the simulated machine's.
  sim::Machine machine;
  auto guard = machine.Install();
  const std::string tables = Tables();
  if (argc == 3 && std::string(argv[1]) == "--check") {
    std::ifstream in(argv[2], std::ios::binary);
    std::ostringstream file;
    file << in.rdbuf();
    if (file.str() == tables) return 0;
    std::cerr << argv[2] << " is not what the engine's tables say; run tarvo-rule-tables > " << argv[2] << "\n";
    return 1;
  }
  if (argc != 1) {
    std::cerr << "usage: tarvo-rule-tables [--check FILE]\n";
    return 2;
  }
  std::cout << tables;
  return 0;
}
