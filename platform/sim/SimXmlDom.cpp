#include "SimXmlDom.h"

#include <libxml/parser.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>
#include <pugixml.hpp>

#include <memory>
#include <sstream>

#include "text/Text.h"

namespace hr = platform::hr;
using platform::HRESULT32;

namespace sim {
namespace {

using DocPtr = std::shared_ptr<pugi::xml_document>;

// MSXML's text property: an attribute's value exactly as parsed (blanks around it
// kept); an element's character data, trimmed at both ends.
std::wstring TextOf(const pugi::xpath_node& node) {
  std::string raw;
  if (node.attribute()) {
    return text::FromUtf8(node.attribute().value());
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

// ---- what MSXML 6 refuses ------------------------------------------------------------

bool IsXmlChar(std::uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF; every character
// one that XML allows. False at the first offence.
bool DecodesAsXmlText(const std::string& bytes, std::size_t from) {
  std::size_t i = from;
  while (i < bytes.size()) {
    const unsigned char b = static_cast<unsigned char>(bytes[i]);
    std::uint32_t c = 0;
    std::size_t len = 0;
    if (b < 0x80) {
      c = b;
      len = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F;
      len = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
      c = b & 0x0F;
      len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07;
      len = 4;
    } else {
      return false;
    }
    if (i + len > bytes.size()) return false;
    for (std::size_t k = 1; k < len; ++k) {
      const unsigned char n = static_cast<unsigned char>(bytes[i + k]);
      if ((n & 0xC0) != 0x80) return false;
      c = (c << 6) | (n & 0x3F);
    }
    if ((len == 3 && c < 0x800) || (len == 4 && (c < 0x10000 || c > 0x10FFFF))) return false;
    if (!IsXmlChar(c)) return false;
    i += len;
  }
  return true;
}

// windows-1252's characters at 0x80 to 0x9F; the five bytes it leaves undefined read as the
// control characters of their own value, as Windows' code page table (and Wine) read them.
constexpr std::uint16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The encoding an 8-bit document's XML declaration names, folded to lower case; empty
// without a declaration or without the pseudo-attribute.
std::string DeclaredEncoding(const std::string& bytes) {
  if (bytes.compare(0, 5, "<?xml") != 0) return {};
  const std::size_t end = bytes.find("?>");
  const std::size_t at = bytes.find("encoding", 5);
  if (end == std::string::npos || at == std::string::npos || at > end) return {};
  const std::size_t quote = bytes.find_first_of("\"'", at);
  if (quote == std::string::npos || quote > end) return {};
  const std::size_t close = bytes.find(bytes[quote], quote + 1);
  if (close == std::string::npos || close > end) return {};
  std::string name = bytes.substr(quote + 1, close - quote - 1);
  for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return name;
}

// The document's characters as UTF-8, read as MSXML 6 reads the bytes: a byte order mark
// names the encoding; without one, "<?" in UTF-16 is UTF-16 (XML's autodetection; measured
// under Wine for little-endian); otherwise the declaration's encoding, UTF-8 when none is
// named. Empty when they read, else the reason.
std::wstring Decode(const std::string& bytes, std::string& out) {
  out.clear();
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  bool bigEndian = false;
  std::size_t from = 0;
  if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
    out = bytes.substr(3);
    return {};
  } else if (bytes.compare(0, 2, "\xFF\xFE") == 0) {
    from = 2;
  } else if (bytes.compare(0, 2, "\xFE\xFF") == 0) {
    from = 2;
    bigEndian = true;
  } else if (bytes.compare(0, 4, std::string("<\0?\0", 4)) == 0) {
  } else if (bytes.compare(0, 4, std::string("\0<\0?", 4)) == 0) {
    bigEndian = true;
  } else {
    const std::string encoding = DeclaredEncoding(bytes);
    if (encoding.empty() || encoding == "utf-8") {
      out = bytes;
      return {};
    }
    if (encoding == "iso-8859-1" || encoding == "windows-1252") {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::uint32_t c = byte(i);
        if (encoding == "windows-1252" && c >= 0x80 && c <= 0x9F) c = kCp1252High[c - 0x80];
        text::AppendUtf8(c, out);
      }
      return {};
    }
    if (encoding.compare(0, 6, "utf-16") == 0) return L"Switch from current encoding to specified encoding not supported.";
    return L"System does not support the specified encoding.";
  }
  const std::wstring invalid = L"An invalid character was found in text content.";
  if ((bytes.size() - from) % 2 != 0) return invalid;
  for (std::size_t i = from; i < bytes.size(); i += 2) {
    const auto unit = [&](std::size_t k) {
      return static_cast<std::uint32_t>(bigEndian ? (byte(k) << 8) | byte(k + 1) : (byte(k + 1) << 8) | byte(k));
    };
    std::uint32_t c = unit(i);
    if (c >= 0xDC00 && c <= 0xDFFF) return invalid;
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 3 >= bytes.size()) return invalid;
      const std::uint32_t d = unit(i + 2);
      if (d < 0xDC00 || d > 0xDFFF) return invalid;
      c = 0x10000 + ((c - 0xD800) << 10) + (d - 0xDC00);
      i += 2;
    }
    text::AppendUtf8(c, out);
  }
  return {};
}

// MSXML 6's default limit of element depth (its MaxElementDepth property): the document
// element is at depth 1; a document with an element deeper than this does not load.
constexpr std::size_t kMaxElementDepth = 256;

// One pass over the markup, by position (no recursion, no tree): the element depth, and a
// '<' inside an attribute value, which XML forbids and pugixml takes as text. Run before
// pugixml sees the text, so no document it parses is deeper than MSXML would load.
std::wstring MarkupProblem(const std::string& text) {
  std::size_t depth = 0;
  std::size_t i = 0;
  auto skipPast = [&](const char* end) {
    const std::size_t at = text.find(end, i);
    i = at == std::string::npos ? text.size() : at + std::char_traits<char>::length(end);
  };
  while (i < text.size()) {
    if (text[i] != '<') {
      ++i;
    } else if (text.compare(i, 4, "<!--") == 0) {
      skipPast("-->");
    } else if (text.compare(i, 9, "<![CDATA[") == 0) {
      skipPast("]]>");
    } else if (text.compare(i, 2, "<?") == 0) {
      skipPast("?>");
    } else if (text.compare(i, 2, "<!") == 0) {
      skipPast(">");
    } else if (text.compare(i, 2, "</") == 0) {
      if (depth > 0) --depth;
      skipPast(">");
    } else {
      // A start tag: its attribute values may hold '>' but never '<'.
      char quote = 0;
      bool empty = false;
      for (++i; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
          if (c == quote) quote = 0;
          else if (c == '<') return L"The character '<' cannot be used in an attribute value.";
        } else if (c == '"' || c == '\'') {
          quote = c;
        } else if (c == '>') {
          empty = text[i - 1] == '/';
          ++i;
          break;
        } else if (c == '<') {
          break;  // a broken tag: the parser names it
        }
      }
      if (depth + 1 > kMaxElementDepth)
        return L"The element depth exceeds the limit of " + std::to_wstring(kMaxElementDepth) + L".";
      if (!empty) ++depth;
    }
  }
  return {};
}

// The entity and character references of the text outside markup that XML leaves literal
// (comments, CDATA sections, processing instructions); with no DTD (MSXML 6 prohibits one)
// only the five predefined entities are declared.
std::wstring ReferenceProblem(const std::string& bytes) {
  std::size_t i = 0;
  auto skipTo = [&](const char* end) {
    const std::size_t at = bytes.find(end, i);
    i = at == std::string::npos ? bytes.size() : at + std::char_traits<char>::length(end);
  };
  while (i < bytes.size()) {
    if (bytes.compare(i, 4, "<!--") == 0) {
      skipTo("-->");
    } else if (bytes.compare(i, 9, "<![CDATA[") == 0) {
      skipTo("]]>");
    } else if (bytes.compare(i, 2, "<?") == 0) {
      skipTo("?>");
    } else if (bytes.compare(i, 9, "<!DOCTYPE") == 0) {
      return L"DTD is prohibited.";
    } else if (bytes[i] == '&') {
      const std::size_t end = bytes.find(';', i);
      if (end == std::string::npos) return L"Whitespace is not allowed at this location.";
      const std::string name = bytes.substr(i + 1, end - i - 1);
      if (!name.empty() && name[0] == '#') {
        const bool hex = name.size() > 1 && name[1] == 'x';
        const std::string digits = name.substr(hex ? 2 : 1);
        if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
          return L"Invalid character reference.";
        const unsigned long code = digits.size() > 8 ? 0 : std::stoul(digits, nullptr, hex ? 16 : 10);
        if (!IsXmlChar(static_cast<std::uint32_t>(code))) return L"Invalid unicode character.";
      } else if (name != "amp" && name != "lt" && name != "gt" && name != "quot" && name != "apos") {
        return L"Reference to undefined entity '" + text::FromUtf8(name) + L"'.";
      }
      i = end + 1;
    } else {
      ++i;
    }
  }
  return {};
}

// Walked node by node (never by recursion: a document may be as deep as MSXML allows).
bool HasDuplicateAttribute(const pugi::xml_node& root) {
  pugi::xml_node node = root;
  while (node) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute())
      for (pugi::xml_attribute b = a.next_attribute(); b; b = b.next_attribute())
        if (std::string(a.name()) == b.name()) return true;
    if (node.first_child()) {
      node = node.first_child();
      continue;
    }
    while (node && node != root && !node.next_sibling()) node = node.parent();
    node = node == root ? pugi::xml_node() : node.next_sibling();
  }
  return false;
}

// The tree-level rules: one document element, no text beside it, each attribute once.
// pugixml drops text at the top level unless it parses the bytes as a fragment.
std::wstring TreeProblem(const pugi::xml_document& doc, const std::string& bytes) {
  int elements = 0;
  for (pugi::xml_node n : doc.children())
    if (n.type() == pugi::node_element) ++elements;
  if (elements == 0) return L"XML document must have a top level element.";
  if (elements > 1) return L"Only one top level element is allowed in an XML document.";
  pugi::xml_document fragment;
  fragment.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_fragment, pugi::encoding_utf8);
  for (pugi::xml_node n : fragment.children())
    if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) return L"Invalid at the top level of the document.";
  if (HasDuplicateAttribute(doc.document_element())) return L"Duplicate attribute.";
  return {};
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

  HRESULT32 put_async(bool async) override {
    async_ = async;
    return hr::kOk;
  }

  HRESULT32 load(const std::wstring& path, bool& success) override {
    doc_->reset();
    bytes_.clear();
    success = false;
    if (!files_.Exists(path) || files_.IsDir(path)) {
      reason_ = L"The system cannot locate the object specified.";
      return hr::kFalse;
    }
    if (async_) {
      // The load is only begun (readyState LOADING) and nothing here waits for it: the
      // document stays empty, as a caller that does not wait would find it.
      reason_.clear();
      success = true;
      return hr::kOk;
    }
    const std::string bytes = files_.Content(path);
    // Every rule is checked on the characters, whatever encoding carried them.
    std::string utf8;
    std::wstring problem = Decode(bytes, utf8);
    if (problem.empty() && !DecodesAsXmlText(utf8, 0)) problem = L"An invalid character was found in text content.";
    if (problem.empty()) problem = ReferenceProblem(utf8);
    if (problem.empty()) problem = MarkupProblem(utf8);
    const pugi::xml_parse_result result =
        problem.empty() ? doc_->load_buffer(utf8.data(), utf8.size(), pugi::parse_default, pugi::encoding_utf8)
                        : pugi::xml_parse_result();
    if (problem.empty() && !result) problem = text::FromUtf8(result.description());
    if (problem.empty()) problem = TreeProblem(*doc_, utf8);
    if (!problem.empty()) {
      doc_->reset();
      reason_ = problem;
      return hr::kFalse;
    }
    success = true;
    reason_.clear();
    bytes_ = bytes;
    return hr::kOk;
  }

  HRESULT32 get_parseErrorReason(std::wstring& out) override {
    out.clear();
    if (auto code = kernel_.TakeFault("get_parseErrorReason", L"")) return static_cast<HRESULT32>(*code);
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
    // A failure leaves the length at 0: no node.
    (void)list->get_length(length);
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
  bool async_ = true;  // MSXML's default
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
