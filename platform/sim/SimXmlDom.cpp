#include "SimXmlDom.h"

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <pugixml.hpp>

#include <memory>
#include <sstream>

#include "common/Text.h"

namespace hr = platform::hr;
using platform::HRESULT32;

namespace sim {
namespace {

using DocPtr = std::shared_ptr<pugi::xml_document>;

// MSXML's text property: the node's character data, trimmed at both ends.
std::wstring TextOf(const pugi::xpath_node& node) {
  std::string raw;
  if (node.attribute()) {
    raw = node.attribute().value();
  } else {
    raw = node.node().text().get();
    if (node.node().type() == pugi::node_element || node.node().type() == pugi::node_document) {
      raw.clear();
      struct Collector : pugi::xml_tree_walker {
        std::string out;
        bool for_each(pugi::xml_node& n) override {
          if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) out += n.value();
          return true;
        }
      } walker;
      pugi::xml_node copy = node.node();
      copy.traverse(walker);
      raw = walker.out;
    } else {
      raw = node.node().value();
    }
  }
  const auto first = raw.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = raw.find_last_not_of(" \t\r\n");
  return text::FromUtf8(raw.substr(first, last - first + 1));
}

class Attribute : public platform::XmlAttribute {
 public:
  Attribute(DocPtr doc, pugi::xml_attribute attr) : doc_(std::move(doc)), attr_(attr) {}
  HRESULT32 get_name(std::wstring& out) override {
    out = text::FromUtf8(attr_.name());
    return hr::kOk;
  }
  HRESULT32 get_text(std::wstring& out) override {
    out = text::FromUtf8(attr_.value());
    return hr::kOk;
  }

 private:
  DocPtr doc_;
  pugi::xml_attribute attr_;
};

class AttributeMap : public platform::XmlNamedNodeMap {
 public:
  AttributeMap(DocPtr doc, pugi::xml_node node) : doc_(std::move(doc)) {
    for (auto a : node.attributes()) attrs_.push_back(a);
  }
  HRESULT32 get_length(long& out) override {
    out = static_cast<long>(attrs_.size());
    return hr::kOk;
  }
  HRESULT32 get_item(long index, std::unique_ptr<platform::XmlAttribute>& out) override {
    if (index < 0 || index >= static_cast<long>(attrs_.size())) return hr::kFalse;
    out = std::make_unique<Attribute>(doc_, attrs_[static_cast<std::size_t>(index)]);
    return hr::kOk;
  }

 private:
  DocPtr doc_;
  std::vector<pugi::xml_attribute> attrs_;
};

class Node : public platform::XmlNode {
 public:
  Node(DocPtr doc, pugi::xpath_node node) : doc_(std::move(doc)), node_(node) {}
  HRESULT32 get_nodeName(std::wstring& out) override {
    out = text::FromUtf8(node_.attribute() ? node_.attribute().name() : node_.node().name());
    if (!node_.attribute() && node_.node().type() == pugi::node_pcdata) out = L"#text";
    return hr::kOk;
  }
  HRESULT32 get_text(std::wstring& out) override {
    out = TextOf(node_);
    return hr::kOk;
  }
  HRESULT32 get_xml(std::wstring& out) override {
    if (node_.attribute()) {
      out = text::FromUtf8(std::string(node_.attribute().name()) + "=\"" + node_.attribute().value() + "\"");
      return hr::kOk;
    }
    std::ostringstream s;
    node_.node().print(s, "\t", pugi::format_raw);
    out = text::FromUtf8(s.str());
    return hr::kOk;
  }
  HRESULT32 get_attributes(std::unique_ptr<platform::XmlNamedNodeMap>& out) override {
    if (node_.attribute() || node_.node().type() != pugi::node_element) {
      out.reset();
      return hr::kFalse;
    }
    out = std::make_unique<AttributeMap>(doc_, node_.node());
    return hr::kOk;
  }
  HRESULT32 selectNodes(const std::wstring& query, std::unique_ptr<platform::XmlNodeList>& out) override;

 private:
  DocPtr doc_;
  pugi::xpath_node node_;
};

class NodeList : public platform::XmlNodeList {
 public:
  NodeList(DocPtr doc, pugi::xpath_node_set set) : doc_(std::move(doc)) {
    for (const auto& n : set) nodes_.push_back(n);
  }
  HRESULT32 get_length(long& out) override {
    out = static_cast<long>(nodes_.size());
    return hr::kOk;
  }
  HRESULT32 get_item(long index, std::unique_ptr<platform::XmlNode>& out) override {
    if (index < 0 || index >= static_cast<long>(nodes_.size())) {
      out.reset();
      return hr::kFalse;
    }
    out = std::make_unique<Node>(doc_, nodes_[static_cast<std::size_t>(index)]);
    return hr::kOk;
  }

 private:
  DocPtr doc_;
  std::vector<pugi::xpath_node> nodes_;
};

// MSXML answers E_FAIL for a query it cannot compile or whose result is not a node set.
HRESULT32 Select(const DocPtr& doc, const pugi::xpath_node& context, const std::wstring& query,
                 std::unique_ptr<platform::XmlNodeList>& out) {
  out.reset();
  try {
    pugi::xpath_query compiled(text::ToUtf8(query).c_str());
    if (compiled.return_type() != pugi::xpath_type_node_set) return hr::kFail;
    out = std::make_unique<NodeList>(doc, compiled.evaluate_node_set(context));
    return hr::kOk;
  } catch (const pugi::xpath_exception&) {
    return hr::kFail;
  }
}

HRESULT32 Node::selectNodes(const std::wstring& query, std::unique_ptr<platform::XmlNodeList>& out) {
  return Select(doc_, node_, query, out);
}

class Document : public platform::XmlDocument {
 public:
  Document(Kernel& kernel, SimFileSystem& files)
      : kernel_(kernel), files_(files), doc_(std::make_shared<pugi::xml_document>()) {}

  HRESULT32 put_async(bool) override { return hr::kOk; }

  HRESULT32 load(const std::wstring& path, bool& success) override {
    doc_->reset();
    success = false;
    if (!files_.Exists(path) || files_.IsDir(path)) {
      reason_ = L"The system cannot locate the object specified.";
      return hr::kFalse;
    }
    const std::string bytes = files_.Content(path);
    const pugi::xml_parse_result result = doc_->load_buffer(bytes.data(), bytes.size());
    if (!result || !doc_->document_element()) {
      doc_->reset();
      reason_ = text::FromUtf8(result.description());
      return hr::kFalse;
    }
    success = true;
    reason_.clear();
    bytes_ = bytes;
    return hr::kOk;
  }

  HRESULT32 get_parseErrorReason(std::wstring& out) override {
    out = reason_;
    return hr::kOk;
  }

  HRESULT32 selectNodes(const std::wstring& query, std::unique_ptr<platform::XmlNodeList>& out) override {
    out.reset();
    if (auto code = kernel_.TakeFault("selectNodes", query)) return static_cast<HRESULT32>(*code);
    return Select(doc_, pugi::xpath_node(*doc_), query, out);
  }

  HRESULT32 selectSingleNode(const std::wstring& query, std::unique_ptr<platform::XmlNode>& out) override {
    std::unique_ptr<platform::XmlNodeList> list;
    const HRESULT32 rc = selectNodes(query, list);
    out.reset();
    if (hr::Failed(rc)) return rc;
    long length = 0;
    list->get_length(length);
    if (length == 0) return hr::kFalse;
    return list->get_item(0, out);
  }

  // libxslt stands in for MSXML's processor: the same XSLT 1.0 over the bytes loaded.
  HRESULT32 transformNode(platform::XmlDocument& stylesheet, std::wstring& out) override {
    out.clear();
    const std::string& sheetBytes = static_cast<Document&>(stylesheet).bytes_;
    if (auto code = kernel_.TakeFault("transformNode", L"")) return static_cast<HRESULT32>(*code);
    if (bytes_.empty() || sheetBytes.empty()) return hr::kFail;
    xmlDocPtr source = xmlReadMemory(bytes_.data(), static_cast<int>(bytes_.size()), "report.xml", nullptr, XML_PARSE_NONET);
    xmlDocPtr sheetDoc =
        xmlReadMemory(sheetBytes.data(), static_cast<int>(sheetBytes.size()), "report.xsl", nullptr, XML_PARSE_NONET);
    xsltStylesheetPtr sheet = sheetDoc ? xsltParseStylesheetDoc(sheetDoc) : nullptr;
    if (!sheet && sheetDoc) xmlFreeDoc(sheetDoc);  // a parsed stylesheet owns its document
    xmlDocPtr result = source && sheet ? xsltApplyStylesheet(sheet, source, nullptr) : nullptr;
    HRESULT32 rc = hr::kFail;
    xmlChar* text = nullptr;
    int length = 0;
    if (result && xsltSaveResultToString(&text, &length, result, sheet) == 0) {
      out = text::FromUtf8(std::string(reinterpret_cast<const char*>(text ? text : BAD_CAST ""), static_cast<std::size_t>(length)));
      rc = hr::kOk;
    }
    xmlFree(text);
    if (result) xmlFreeDoc(result);
    if (sheet) xsltFreeStylesheet(sheet);
    if (source) xmlFreeDoc(source);
    return rc;
  }

 private:
  Kernel& kernel_;
  SimFileSystem& files_;
  DocPtr doc_;
  std::wstring reason_;
  std::string bytes_;
};

}  // namespace

HRESULT32 SimXmlDom::CoInitialize() {
  ++coInitializeCalls;
  return coInitializeCalls == 1 ? hr::kOk : hr::kFalse;
}

HRESULT32 SimXmlDom::CreateDomDocument60(std::unique_ptr<platform::XmlDocument>& out) {
  out.reset();
  if (auto code = kernel_.TakeFault("CreateDomDocument60", L"")) return static_cast<HRESULT32>(*code);
  if (!msxmlInstalled) return hr::kClassNotRegistered;
  out = std::make_unique<Document>(kernel_, files_);
  return hr::kOk;
}

}  // namespace sim
