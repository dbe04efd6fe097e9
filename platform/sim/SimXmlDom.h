// Simulated COM and MSXML 6.0 DOM over pugixml, reading documents from the
// simulated file system.
#pragma once
#include "Kernel.h"
#include "SimFileSystem.h"
#include "platform/XmlDom.h"

namespace sim {

class SimXmlDom : public platform::XmlDom {
 public:
  SimXmlDom(Kernel& kernel, SimFileSystem& files) : kernel_(kernel), files_(files) {}
  // False makes the DOM class unregistered, as on a machine without MSXML 6.0.
  bool msxmlInstalled = true;
  int coInitializeCalls = 0;

  platform::HRESULT32 CoInitialize() override;
  platform::HRESULT32 CreateDomDocument60(std::unique_ptr<platform::XmlDocument>& out) override;

 private:
  Kernel& kernel_;
  SimFileSystem& files_;
};

}  // namespace sim
