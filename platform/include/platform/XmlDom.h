// COM and the MSXML 6.0 DOM document, reduced to the calls the configuration
// reader makes. Every call answers an HRESULT; objects are owned by the caller.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

namespace platform {

using HRESULT32 = std::int32_t;

class XmlAttribute {
 public:
  virtual ~XmlAttribute() = default;
  [[nodiscard]] virtual HRESULT32 get_name(std::wstring& out) = 0;
  [[nodiscard]] virtual HRESULT32 get_text(std::wstring& out) = 0;
};

class XmlNamedNodeMap {
 public:
  virtual ~XmlNamedNodeMap() = default;
  [[nodiscard]] virtual HRESULT32 get_length(long& out) = 0;
  // get_item followed by QueryInterface(IXMLDOMAttribute).
  [[nodiscard]] virtual HRESULT32 get_item(long index, std::unique_ptr<XmlAttribute>& out) = 0;
};

class XmlNodeList;

class XmlNode {
 public:
  virtual ~XmlNode() = default;
  [[nodiscard]] virtual HRESULT32 get_nodeName(std::wstring& out) = 0;
  [[nodiscard]] virtual HRESULT32 get_text(std::wstring& out) = 0;
  [[nodiscard]] virtual HRESULT32 get_xml(std::wstring& out) = 0;
  // S_FALSE and no map for nodes without attributes (attribute nodes, text).
  [[nodiscard]] virtual HRESULT32 get_attributes(std::unique_ptr<XmlNamedNodeMap>& out) = 0;
  // selectNodes with this node as the context of the query.
  [[nodiscard]] virtual HRESULT32 selectNodes(const std::wstring& query, std::unique_ptr<XmlNodeList>& out) = 0;
};

class XmlNodeList {
 public:
  virtual ~XmlNodeList() = default;
  [[nodiscard]] virtual HRESULT32 get_length(long& out) = 0;
  [[nodiscard]] virtual HRESULT32 get_item(long index, std::unique_ptr<XmlNode>& out) = 0;
};

class XmlDocument {
 public:
  virtual ~XmlDocument() = default;
  [[nodiscard]] virtual HRESULT32 put_async(bool async) = 0;
  // load(VARIANT VT_BSTR path): success is the VARIANT_BOOL flag turned into bool.
  [[nodiscard]] virtual HRESULT32 load(const std::wstring& path, bool& success) = 0;
  // get_parseError followed by IXMLDOMParseError::get_reason.
  [[nodiscard]] virtual HRESULT32 get_parseErrorReason(std::wstring& out) = 0;
  [[nodiscard]] virtual HRESULT32 selectNodes(const std::wstring& query, std::unique_ptr<XmlNodeList>& out) = 0;
  // S_FALSE and no node when nothing matches.
  [[nodiscard]] virtual HRESULT32 selectSingleNode(const std::wstring& query, std::unique_ptr<XmlNode>& out) = 0;
  // transformNode with a loaded stylesheet document of the same DOM: the transformation's text.
  [[nodiscard]] virtual HRESULT32 transformNode(XmlDocument& stylesheet, std::wstring& out) = 0;
};

class XmlDom {
 public:
  virtual ~XmlDom() = default;
  // CoInitialize(NULL) on the calling thread.
  [[nodiscard]] virtual HRESULT32 CoInitialize() = 0;
  // CoCreateInstance(CLSID_DOMDocument60, CLSCTX_ALL, IID_IUnknown), OleRun, QueryInterface
  // (IID_IXMLDOMDocument): the first failing HRESULT, and no document.
  [[nodiscard]] virtual HRESULT32 CreateDomDocument60(std::unique_ptr<XmlDocument>& out) = 0;
};

}  // namespace platform
