// Loaded modules and their resources (kernel32 GetModuleHandleW, GetModuleFileNameW,
// FindResourceW / LoadResource).
#pragma once
#include <cstdint>
#include <string>

#include "platform/Types.h"

namespace platform {

// A resource name or type: an integer id or a string.
struct ResourceId {
  int id = 0;
  std::wstring name;
  static ResourceId Int(int value) { return ResourceId{value, {}}; }
  static ResourceId Str(std::wstring value) { return ResourceId{0, std::move(value)}; }
};

constexpr int kRtRcData = 10;

class Resources {
 public:
  virtual ~Resources() = default;
  // GetModuleHandleW: kNullHandle with the last error set when the module is not loaded;
  // an empty name gives the program's own module.
  [[nodiscard]] virtual Handle GetModuleHandleW(const std::wstring& moduleName) = 0;
  // GetModuleFileNameW: the module's full path (kNullHandle: the program's own) and its
  // length in characters; 0 with the last error set when the module is unknown.
  [[nodiscard]] virtual std::uint32_t GetModuleFileNameW(Handle module, std::wstring& out) = 0;
  // FindResourceW: kNullHandle with the last error set when the resource is missing.
  [[nodiscard]] virtual Handle FindResourceW(Handle module, const ResourceId& name, const ResourceId& type) = 0;
  // SizeofResource: 0 on failure.
  [[nodiscard]] virtual std::uint32_t SizeofResource(Handle module, Handle resource) = 0;
  // LoadResource and LockResource, copying SizeofResource bytes: false on failure.
  [[nodiscard]] virtual bool LoadResourceBytes(Handle module, Handle resource, std::string& bytes) = 0;
};

}  // namespace platform
