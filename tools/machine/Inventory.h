// What a machine holds of everything a description names: one line per item,
// present or absent, read through the ports.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "MachineDescription.h"

namespace machine {

enum class Presence { Present, Absent, Unknown };

struct InventoryLine {
  Presence presence;
  ItemRef item;
  std::wstring seen;  // services: running or stopped; processes: "N running"
};

// Answers a caller may give in place of the ports' (a platform that cannot tell answers nullopt).
struct InventoryHooks {
  // Whether Windows Installer lists the product.
  std::function<std::optional<bool>(const Product&)> product;
  // Whether a present device of the class has the description.
  std::function<std::optional<bool>(const Device&)> device;
};

std::vector<InventoryLine> TakeInventory(const Description& description, const Places& places,
                                         const InventoryHooks& hooks);

// The lines as text: presence, tab, kind, tab, item as written [, tab, what was seen].
std::string FormatInventory(const std::vector<InventoryLine>& lines);

const char* PresenceName(Presence presence);

}  // namespace machine
