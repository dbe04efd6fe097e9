// The DOM wrapper under the configuration reader: one loaded document and
// the records of the nodes a query selects.
#pragma once
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "platform/XmlDom.h"

struct XmlAttributeInfo {
  std::wstring value;
  std::wstring name;
};

struct XmlNodeInfo {
  std::wstring xml;
  std::wstring text;
  std::wstring name;
  std::list<XmlAttributeInfo> attributes;
};

// A failing DOM call, carrying its HRESULT.
struct XmlDomError {
  std::int32_t hresult;
};

class CXmlDocument {
 public:
  // Initialises COM, creates the DOM document and loads the file; a document
  // that cannot be created or parsed leaves the wrapper empty and says why.
  explicit CXmlDocument(const std::wstring& path);

  // Every selected node, in document order; throws XmlDomError when a call fails.
  std::list<XmlNodeInfo> SelectNodes(const std::wstring& query);
  // The first selected node; an empty record when nothing matches or a call fails.
  XmlNodeInfo SelectSingleNode(const std::wstring& query);
  // The selected nodes themselves, without records (no text or XML of their subtrees is
  // built); throws XmlDomError when a call fails.
  std::vector<std::unique_ptr<platform::XmlNode>> SelectElements(const std::wstring& query);
  // Every node the query selects with `context` as its context node, as records.
  static std::list<XmlNodeInfo> SelectNodesIn(platform::XmlNode& context, const std::wstring& query);
  // The value of the element's attribute of that name; empty when it has none.
  static std::wstring AttributeValue(platform::XmlNode& element, const std::wstring& name);

  // True when the file parsed into the document.
  bool Loaded() const { return loaded; }
  // Why the document is empty: the parser's reason, or the failed creation.
  const std::wstring& LoadError() const { return loadError; }

 private:
  static XmlNodeInfo Record(platform::XmlNode& node);
  // The records of every item of a node list, its length read again before every item.
  static std::list<XmlNodeInfo> Records(platform::XmlNodeList& list);

  std::unique_ptr<platform::XmlDocument> document;
  std::list<XmlNodeInfo> lastResult;
  bool loaded = false;
  std::wstring loadError;
};
