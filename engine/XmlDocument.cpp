/*
 * Loads one configuration file into a DOM document and copies the nodes that XPath queries select
 * into plain records. The constructor either sets loaded or leaves a reason in loadError; the
 * member queries then all run against that one document. Failing calls travel as XmlDomError
 * through Check and Need, and only SelectSingleNode swallows them. DOM objects are held in
 * unique_ptr, so a throw midway still releases what was fetched.
 */
#include "XmlDocument.h"

#include <sstream>

#include "platform/Platform.h"

namespace {

void Check(std::int32_t hresult) {
  if (platform::hr::Failed(hresult)) throw XmlDomError{hresult};
}

// A call can report success and still hand back no object; this turns the null into a kPointer
// error before it is dereferenced.
template <typename T>
T& Need(const std::unique_ptr<T>& p) {
  if (!p) throw XmlDomError{platform::hr::kPointer};
  return *p;
}

// Shows the code's 32-bit pattern without padding: -2147467259 gives 0x80004005, and 1 gives 0x1.
std::wstring Hex(std::int32_t hresult) {
  std::wostringstream s;
  s << L"0x" << std::hex << std::uppercase << static_cast<std::uint32_t>(hresult);
  return s.str();
}

}  // namespace

CXmlDocument::CXmlDocument(const std::wstring& path) {
  auto& dom = platform::XmlDomPort();
  // S_FALSE (already initialised) or a failure: the document's creation below tells.
  (void)dom.CoInitialize();
  const std::int32_t created = dom.CreateDomDocument60(document);
  // Success without a document counts as failure too. With document null, SelectNodes and
  // SelectElements later throw kPointer, while SelectSingleNode returns an empty record.
  if (platform::hr::Failed(created) || !document) {
    document.reset();
    loadError = L"the XML DOM document could not be created (" + Hex(created) + L")";
    return;
  }
  // A document that keeps loading asynchronously fails its load, which is checked.
  (void)document->put_async(false);
  bool success = false;
  // The out flag `success` says whether the document loaded.
  (void)document->load(path, success);
  if (!success) {
    std::wstring reason;
    const std::int32_t read = document->get_parseErrorReason(reason);
    // The log line must say why even when the parser does not.
    loadError = !reason.empty() ? reason
                : platform::hr::Failed(read) ? L"the parser's reason could not be read (" + Hex(read) + L")"
                                             : L"the parser gave no reason";
    return;
  }
  loaded = true;
}

XmlNodeInfo CXmlDocument::Record(platform::XmlNode& node) {
  XmlNodeInfo info;
  Check(node.get_nodeName(info.name));
  Check(node.get_text(info.text));
  Check(node.get_xml(info.xml));
  std::unique_ptr<platform::XmlNamedNodeMap> map;
  Check(node.get_attributes(map));
  // Nodes other than elements can have no attribute map; their record keeps an empty list.
  if (map) {
    long count = 0;
    Check(map->get_length(count));
    for (long i = 0; i < count; ++i) {
      std::unique_ptr<platform::XmlAttribute> attribute;
      Check(map->get_item(i, attribute));
      XmlAttributeInfo a;
      Check(Need(attribute).get_text(a.value));
      Check(attribute->get_name(a.name));
      info.attributes.push_back(a);
    }
  }
  return info;
}

std::list<XmlNodeInfo> CXmlDocument::Records(platform::XmlNodeList& list) {
  std::list<XmlNodeInfo> records;
  long length = 0;
  for (long i = 0;; ++i) {
    // The length is read again before every item.
    Check(list.get_length(length));
    // For two items the length is read three times, and the third read ends the loop.
    if (i >= length) break;
    std::unique_ptr<platform::XmlNode> node;
    Check(list.get_item(i, node));
    records.push_back(Record(Need(node)));
  }
  return records;
}

std::list<XmlNodeInfo> CXmlDocument::SelectNodes(const std::wstring& query) {
  // Cleared first, so a query that throws does not leave the previous query's records behind.
  lastResult.clear();
  std::unique_ptr<platform::XmlNodeList> list;
  Check(Need(document).selectNodes(query, list));
  lastResult = Records(Need(list));
  return lastResult;
}

// A relative query starts at `context`, but one beginning with "/" or "//" still searches from the
// document root. lastResult is untouched.
std::list<XmlNodeInfo> CXmlDocument::SelectNodesIn(platform::XmlNode& context, const std::wstring& query) {
  std::unique_ptr<platform::XmlNodeList> list;
  Check(context.selectNodes(query, list));
  return Records(Need(list));
}

std::vector<std::unique_ptr<platform::XmlNode>> CXmlDocument::SelectElements(const std::wstring& query) {
  std::unique_ptr<platform::XmlNodeList> list;
  Check(Need(document).selectNodes(query, list));
  std::vector<std::unique_ptr<platform::XmlNode>> nodes;
  long length = 0;
  Check(Need(list).get_length(length));
  for (long i = 0; i < length; ++i) {
    std::unique_ptr<platform::XmlNode> node;
    Check(list->get_item(i, node));
    nodes.push_back(std::move(node));
    // A null item throws here, so callers may dereference every returned pointer.
    Need(nodes.back());
  }
  return nodes;
}

// Names must match exactly, including case. A missing attribute and an empty one give the same
// result.
std::wstring CXmlDocument::AttributeValue(platform::XmlNode& element, const std::wstring& name) {
  std::unique_ptr<platform::XmlNamedNodeMap> map;
  Check(element.get_attributes(map));
  long count = 0;
  if (map) Check(map->get_length(count));
  for (long i = 0; i < count; ++i) {
    std::unique_ptr<platform::XmlAttribute> attribute;
    Check(map->get_item(i, attribute));
    std::wstring attributeName, value;
    Check(Need(attribute).get_name(attributeName));
    if (attributeName != name) continue;
    Check(attribute->get_text(value));
    return value;
  }
  return {};
}

XmlNodeInfo CXmlDocument::SelectSingleNode(const std::wstring& query) {
  // Only XmlDomError becomes an empty record; other exceptions, such as a failed allocation, still
  // reach the caller.
  try {
    std::unique_ptr<platform::XmlNode> node;
    Check(Need(document).selectSingleNode(query, node));
    if (node) return Record(*node);
  } catch (const XmlDomError&) {
  }
  return XmlNodeInfo{};
}
