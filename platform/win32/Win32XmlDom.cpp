// COM and the MSXML 6.0 DOM document: thin wrappers that hand every
// HRESULT back and release every interface they hold.
#include <windows.h>
#include <ole2.h>
#include <msxml2.h>

#include "Win32Ports.h"

namespace platform::win32 {
namespace {

// mingw's headers lack the MSXML 6.0 class id.
const CLSID kClsidDomDocument60 = {0x88d96a05, 0xf192, 0x11d4, {0xa6, 0x5f, 0x00, 0x40, 0x96, 0x32, 0x51, 0xe5}};

// Owns one COM interface pointer.
template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Adopts the reference it is given without an AddRef, so the caller must not release that
  // pointer afterwards.
  explicit ComPtr(T* p) : p_(p) {}
  ~ComPtr() {
    if (p_) p_->Release();
  }
  // A copy would release the same reference twice, so copying is ruled out and ownership moves
  // through Detach.
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;
  T* Get() const { return p_; }
  T* operator->() const { return p_; }
  // Gives a COM call the address to write its result to. The old pointer is released first, since
  // the call overwrites it without looking.
  T** Out() {
    if (p_) p_->Release();
    p_ = nullptr;
    return &p_;
  }
  // Passes the reference to the caller and leaves null behind, so the destructor does not release
  // what a wrapper now owns.
  T* Detach() {
    T* p = p_;
    p_ = nullptr;
    return p;
  }

 private:
  T* p_ = nullptr;
};

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  // Built from the length and not from a terminator, so embedded nulls survive. Get returns null
  // when the allocation fails, which callers test before using it.
  explicit Bstr(const std::wstring& s) : b_(::SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
  // SysFreeString accepts null, so an unfilled string needs no test.
  ~Bstr() { ::SysFreeString(b_); }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;
  BSTR Get() const { return b_; }
  BSTR* Out() {
    ::SysFreeString(b_);
    b_ = nullptr;
    return &b_;
  }
  // Reads the length stored with the BSTR. A null BSTR, which COM treats as an empty string,
  // becomes an empty wstring.
  std::wstring Str() const { return b_ ? std::wstring(b_, ::SysStringLen(b_)) : std::wstring(); }

 private:
  BSTR b_ = nullptr;
};

// Callers make the COM call inside the argument list. The string is passed by reference and read
// in this body, after that call has filled it. On failure nothing was filled in, so the output
// becomes empty and the HRESULT passes through.
HRESULT32 ReadString(HRESULT rc, const Bstr& b, std::wstring& out) {
  out = b.Str();
  return rc;
}

class Attribute : public XmlAttribute {
 public:
  // Takes over the reference, as the other wrappers here do; callers hand in a pointer they have
  // detached.
  explicit Attribute(IXMLDOMAttribute* a) : a_(a) {}
  HRESULT32 get_name(std::wstring& out) override {
    Bstr b;
    return ReadString(a_->get_name(b.Out()), b, out);
  }
  HRESULT32 get_text(std::wstring& out) override {
    Bstr b;
    return ReadString(a_->get_text(b.Out()), b, out);
  }

 private:
  ComPtr<IXMLDOMAttribute> a_;
};

class NamedNodeMap : public XmlNamedNodeMap {
 public:
  explicit NamedNodeMap(IXMLDOMNamedNodeMap* m) : m_(m) {}
  HRESULT32 get_length(long& out) override { return m_->get_length(&out); }
  HRESULT32 get_item(long index, std::unique_ptr<XmlAttribute>& out) override {
    out.reset();
    ComPtr<IXMLDOMNode> node;
    HRESULT rc = m_->get_item(index, node.Out());
    // An index past the end is a success code (S_FALSE) with a null node, so it is turned into
    // E_POINTER. Without that, a caller testing just for failure would use an empty result.
    if (FAILED(rc) || node.Get() == nullptr) return FAILED(rc) ? rc : E_POINTER;
    ComPtr<IXMLDOMAttribute> attr;
    // The map hands out plain nodes, so the attribute interface has to be asked for. The node's
    // own reference is dropped on return.
    rc = node->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(attr.Out()));
    if (SUCCEEDED(rc)) out = std::make_unique<Attribute>(attr.Detach());
    return rc;
  }

 private:
  ComPtr<IXMLDOMNamedNodeMap> m_;
};

class Node : public XmlNode {
 public:
  explicit Node(IXMLDOMNode* n) : n_(n) {}
  HRESULT32 get_nodeName(std::wstring& out) override {
    Bstr b;
    return ReadString(n_->get_nodeName(b.Out()), b, out);
  }
  HRESULT32 get_text(std::wstring& out) override {
    Bstr b;
    return ReadString(n_->get_text(b.Out()), b, out);
  }
  HRESULT32 get_xml(std::wstring& out) override {
    Bstr b;
    return ReadString(n_->get_xml(b.Out()), b, out);
  }
  HRESULT32 get_attributes(std::unique_ptr<XmlNamedNodeMap>& out) override {
    out.reset();
    ComPtr<IXMLDOMNamedNodeMap> map;
    const HRESULT rc = n_->get_attributes(map.Out());
    // A node type without attributes, such as text, answers S_FALSE and no map. The output then
    // stays empty and the caller sees S_FALSE, so test for S_OK or for a filled pointer.
    if (rc == S_OK && map.Get() != nullptr) out = std::make_unique<NamedNodeMap>(map.Detach());
    return rc;
  }
  HRESULT32 selectNodes(const std::wstring& query, std::unique_ptr<XmlNodeList>& out) override;

 private:
  ComPtr<IXMLDOMNode> n_;
};

class NodeList : public XmlNodeList {
 public:
  explicit NodeList(IXMLDOMNodeList* l) : l_(l) {}
  HRESULT32 get_length(long& out) override { return l_->get_length(&out); }
  HRESULT32 get_item(long index, std::unique_ptr<XmlNode>& out) override {
    out.reset();
    ComPtr<IXMLDOMNode> node;
    const HRESULT rc = l_->get_item(index, node.Out());
    // Unlike the attribute map, an index past the end passes S_FALSE on unchanged, with the output
    // left empty.
    if (rc == S_OK && node.Get() != nullptr) out = std::make_unique<Node>(node.Detach());
    return rc;
  }

 private:
  ComPtr<IXMLDOMNodeList> l_;
};

// selectNodes with `context` (a document or one of its nodes) as the query's context.
HRESULT32 SelectFrom(IXMLDOMNode* context, const std::wstring& query, std::unique_ptr<XmlNodeList>& out) {
  out.reset();
  Bstr q(query);
  // A null BSTR would reach the parser as an empty query, so a failed allocation stops here.
  if (q.Get() == nullptr) return E_OUTOFMEMORY;
  ComPtr<IXMLDOMNodeList> list;
  const HRESULT rc = context->selectNodes(q.Get(), list.Out());
  if (SUCCEEDED(rc) && list.Get() != nullptr) out = std::make_unique<NodeList>(list.Detach());
  return rc;
}

// Defined down here because SelectFrom builds a NodeList, which in turn builds Node objects.
HRESULT32 Node::selectNodes(const std::wstring& query, std::unique_ptr<XmlNodeList>& out) {
  return SelectFrom(n_.Get(), query, out);
}

class Document : public XmlDocument {
 public:
  explicit Document(IXMLDOMDocument* d) : d_(d) {}
  // VARIANT_TRUE is -1, so a C++ bool converted straight to 1 would not equal it.
  HRESULT32 put_async(bool async) override { return d_->put_async(async ? VARIANT_TRUE : VARIANT_FALSE); }
  HRESULT32 load(const std::wstring& path, bool& success) override {
    VARIANT source;
    ::VariantInit(&source);
    source.vt = VT_BSTR;
    source.bstrVal = ::SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    if (source.bstrVal == nullptr) return E_OUTOFMEMORY;
    VARIANT_BOOL ok = VARIANT_FALSE;
    // A document that does not parse is answered with S_FALSE, which SUCCEEDED accepts. The
    // separate flag is what tells the caller whether the content was loaded.
    const HRESULT rc = d_->load(source, &ok);
    ::VariantClear(&source);
    success = ok == VARIANT_TRUE;
    return rc;
  }
  HRESULT32 get_parseErrorReason(std::wstring& out) override {
    ComPtr<IXMLDOMParseError> error;
    HRESULT rc = d_->get_parseError(error.Out());
    if (FAILED(rc) || error.Get() == nullptr) return FAILED(rc) ? rc : E_POINTER;
    Bstr b;
    return ReadString(error->get_reason(b.Out()), b, out);
  }
  HRESULT32 selectNodes(const std::wstring& query, std::unique_ptr<XmlNodeList>& out) override {
    return SelectFrom(d_.Get(), query, out);
  }
  HRESULT32 selectSingleNode(const std::wstring& query, std::unique_ptr<XmlNode>& out) override {
    out.reset();
    Bstr q(query);
    if (q.Get() == nullptr) return E_OUTOFMEMORY;
    ComPtr<IXMLDOMNode> node;
    const HRESULT rc = d_->selectSingleNode(q.Get(), node.Out());
    if (rc == S_OK && node.Get() != nullptr) out = std::make_unique<Node>(node.Detach());
    return rc;
  }
  HRESULT32 transformNode(XmlDocument& stylesheet, std::wstring& out) override {
    out.clear();
    Bstr b;
    // The cast is unchecked: the stylesheet must be a Document made by this adapter, since another
    // XmlDocument implementation has no COM pointer to pass.
    return ReadString(d_->transformNode(static_cast<Document&>(stylesheet).d_.Get(), b.Out()), b, out);
  }

 private:
  ComPtr<IXMLDOMDocument> d_;
};

}  // namespace

// A null argument asks for a single-threaded apartment on the calling thread. S_FALSE means the
// thread was already initialized and still counts as success.
HRESULT32 Win32XmlDom::CoInitialize() { return ::CoInitialize(nullptr); }

// COM must be initialized on this thread first. The object is created as IUnknown, put into its
// running state and then asked for the document interface; a failure at any step returns that
// HRESULT with the output empty.
HRESULT32 Win32XmlDom::CreateDomDocument60(std::unique_ptr<XmlDocument>& out) {
  out.reset();
  ComPtr<IUnknown> unknown;
  HRESULT rc = ::CoCreateInstance(kClsidDomDocument60, nullptr, CLSCTX_ALL, IID_IUnknown,
                                  reinterpret_cast<void**>(unknown.Out()));
  if (FAILED(rc)) return rc;
  rc = ::OleRun(unknown.Get());
  if (FAILED(rc)) return rc;
  ComPtr<IXMLDOMDocument> document;
  rc = unknown->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(document.Out()));
  if (FAILED(rc)) return rc;
  out = std::make_unique<Document>(document.Detach());
  return S_OK;
}

}  // namespace platform::win32
