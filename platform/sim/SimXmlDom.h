// Simulated COM and MSXML 6.0 DOM over pugixml, reading documents from the
// simulated file system.
//
// Modelled on MSXML 6:
// - load refuses what MSXML 6 refuses, with its reason: invalid UTF-8, characters XML does
//   not allow (control characters, also as character references), a DTD (prohibited by
//   default), an undeclared entity, two document elements or text beside one, and an
//   attribute given twice, a '<' inside an attribute value, and an element deeper than 256
//   levels (MSXML 6's default MaxElementDepth; Wine loads one level more). pugixml alone
//   accepts all of these. The depth is found by one pass over the text before pugixml
//   parses it, and nothing walks a document by recursion.
// - Encodings: a byte order mark (UTF-8, UTF-16 either way), UTF-16 without one when the
//   text begins with "<?", else the declaration's encoding: UTF-8 (also when none is
//   named), ISO-8859-1 and windows-1252; any other is refused, a declared UTF-16 in 8-bit
//   text too. Every rule above is checked on the characters, whatever carried them.
// - An attribute's text is its value as parsed (blanks around it kept, tabs and line ends
//   turned into blanks); an element's text is trimmed at both ends.
// - The document loads asynchronously until put_async(false): such a load answers success
//   at once and the document stays empty, as nothing here waits for it to complete.
// - Scripted faults: "CreateDomDocument60" and "get_parseErrorReason" answer their HRESULT.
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
