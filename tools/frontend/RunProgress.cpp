#include "RunProgress.h"

namespace frontend {
namespace {

struct Parts {
  std::string level, context, message;
};

// level::context::message; a context may itself hold "::" (Class::Operation).
bool Split(const std::string& line, Parts& p) {
  const std::size_t first = line.find("::");
  const std::size_t last = line.rfind("::");
  if (first == std::string::npos || last == first) return false;
  p.level = line.substr(0, first);
  p.context = line.substr(first + 2, last - first - 2);
  p.message = line.substr(last + 2);
  return true;
}

bool StartsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

std::string FinishSentence(int result) {
  switch (result) {
    case -1:
      return "The TarvoCleanupUtility has not completed successfully.";
    case 0:
      return "The TarvoCleanupUtility has completed with warnings.";
    case 1:
      return "The TarvoCleanupUtility has successfully completed.";
    default:
      return {};
  }
}

std::vector<std::string> RunProgress::Feed(const std::string& log) {
  std::vector<std::string> out;
  while (consumed_ < log.size()) {
    const std::size_t end = log.find('\n', consumed_);
    if (end == std::string::npos) break;
    std::string line = log.substr(consumed_, end - consumed_);
    consumed_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    for (auto& progress : Line(line)) out.push_back(std::move(progress));
  }
  return out;
}

std::vector<std::string> RunProgress::Line(const std::string& line) {
  std::vector<std::string> out;
  Parts p;
  if (line.empty()) return out;
  if (!Split(line, p)) {
    // The run's start line is the only one without the level and context.
    out.push_back("Run started: " + line);
    return out;
  }
  auto step = [&](const std::string& name) {
    if (step_ != name) out.push_back("Step: " + name);
    step_ = name;
  };
  const std::string& m = p.message;
  const std::string& c = p.context;
  if (c == "Main" && StartsWith(m, "ONDIXCONFIGXML Path is:")) {
    step("payload");
    out.push_back("  configuration document written: " + m.substr(23));
  } else if (c == "Main" && m == "Ondix Exists") {
    step("install manager");
    out.push_back("  found; running its uninstaller");
  } else if (c == "Main" && m == "Ondix Removed Successfully") {
    out.push_back("  removed by its uninstaller");
  } else if (c == "Main" && m == "Ondix Not Removed Successfully") {
    out.push_back("  NOT removed: the run stops here");
  } else if (c == "Main" && StartsWith(m, "Ondix and its corresponding")) {
    step("install manager");
    out.push_back("  not installed");
  } else if (c == "DriverHelperUtility::IsDriverInstalled") {
    step("installed drivers");
    out.push_back(m == "Path file exists" ? "  a driver of the document is installed"
                                          : "  a driver's service names no image file");
  } else if (StartsWith(c, "DriverHelperUtility::UnInstallDriver. INFFile Path is")) {
    step("driver packages");
    out.push_back("  uninstalling " + m);
  } else if (c == "DriverHelperUtility::UnInstallDriver" && p.level == "Success") {
    out.push_back("  uninstalled");
  } else if (StartsWith(c, "DriverHelperUtility::UnInstallDriver. Driver NOT uninstalled")) {
    out.push_back("  NOT uninstalled, code " + m);
  } else if (c == "Main" && (StartsWith(m, "Added (") || StartsWith(m, "Already this ID"))) {
    step("in-box drivers");
    out.push_back("  " + m);
  } else if (StartsWith(c, "StandaloneHelperUtility::DoesStandaloneInstallersExist")) {
    step("standalone products");
    out.push_back("  installed: " + m);
  } else if (c == "StandaloneHelperUtility::RemoveStandaloneInstallers") {
    step("standalone products");
    out.push_back(p.level == "Success" ? "  removed" : "  running " + m);
  } else if (c == "PerformCleanup" && m == "Entered PerformCleanup") {
    step("cleanup");
  } else if (c == "CCleanup::PerformCleanup. Performing Cleanup for Component") {
    inComponent_ = true;
    out.push_back("  component " + m);
  } else if (c == "CCleanupHelper::IsthisInBoxDriver. InboxDriverName is") {
    inComponent_ = false;
    out.push_back("  component " + m + ": skipped, its class has an in-box driver");
  } else if (p.level == "Error" || p.level == "Exception") {
    out.push_back((inComponent_ ? "    " : "  ") + p.level + " in " + c + ": " + m);
  }
  return out;
}

}  // namespace frontend
