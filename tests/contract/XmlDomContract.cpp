// The DOM port itself: creation, load results, and what selection answers
// for no match, a bad query and attribute nodes.
#include <optional>

#include "ContractEnv.h"
#include "Documents.h"
#include "Wine.h"
#include "text/Text.h"

namespace {

using contract::ContractTest;
namespace hr = platform::hr;

// A document whose elements nest `depth` levels (the document element is level 1).
std::string Nested(std::size_t depth) {
  // ROOT is level 1, so each loop runs depth - 1 times. Nested(3) gives ROOT holding
  // <d><d>x</d></d>. The Key attribute is there for KeyOf to read.
  std::string s = "<?xml version=\"1.0\"?>\r\n<ROOT Key=\"top\">";
  for (std::size_t i = 1; i < depth; ++i) s += "<d>";
  s += "x";
  for (std::size_t i = 1; i < depth; ++i) s += "</d>";
  return s + "</ROOT>";
}

// ASCII text as UTF-16LE, without a byte order mark.
std::string Utf16le(const std::string& ascii) {
  // Each character gives two bytes, low byte first: "<" becomes 3C 00. The zero high byte is right
  // only for characters below 0x80.
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Every test starts with a new, empty document. Load fills it with XML that has to load, and Texts
// turns a query into plain strings for comparison. Cases about refused input call load themselves,
// because Load fails the test when a document is refused.
class XmlDomContract : public ContractTest {
 protected:
  std::unique_ptr<platform::XmlDocument> doc;
  void SetUp() override {
    // S_FALSE (already initialised) or a failure: the document's creation below tells.
    (void)platform::XmlDomPort().CoInitialize();
    ASSERT_EQ(platform::XmlDomPort().CreateDomDocument60(doc), hr::kOk);
    ASSERT_TRUE(doc);
    // Loading must finish before load returns, or the success flag and the queries after it would
    // speak of a document still being read.
    ASSERT_EQ(doc->put_async(false), hr::kOk);
  }
  // Returns void because the ASSERT macros leave the function with a bare return.
  void Load(const char* xml) {
    const std::wstring path = env.Scratch() + L"\\doc.xml";
    ASSERT_TRUE(contract::WriteWholeFile(path, fixtures::AsShipped(xml)));
    bool ok = false;
    ASSERT_EQ(doc->load(path, ok), hr::kOk);
    ASSERT_TRUE(ok);
  }
  // The texts a query selects, in document order.
  std::vector<std::wstring> Texts(const std::wstring& query) {
    std::vector<std::wstring> texts;
    std::unique_ptr<platform::XmlNodeList> list;
    // EXPECT and not ASSERT, since this function returns a value. After a failed query list stays
    // null, and the result is empty.
    EXPECT_EQ(doc->selectNodes(query, list), hr::kOk);
    long length = 0;
    if (list) (void)list->get_length(length);  // a failure leaves the length at 0: no node
    for (long i = 0; i < length; ++i) {
      std::unique_ptr<platform::XmlNode> node;
      std::wstring text;
      if (list->get_item(i, node) == hr::kOk && node) (void)node->get_text(text);  // a node without text reads as empty
      // Added even when the node could not be read, so the result always has as many entries as
      // the list has nodes.
      texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(XmlDomContract, DocumentsMsxmlRefusesLoadNothing) {
  // Each row breaks one rule of well-formed XML. In the byte rows, C3 opens a two-byte sequence
  // but 28 cannot continue it, and C0 AF would spell "/" in two bytes where UTF-8 allows only the
  // one-byte form 2F.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"two document elements", "<ROOT><A Key=\"x\"/></ROOT><ROOT/>"},
      {"text beside the document element", "<ROOT><A Key=\"x\"/></ROOT>trailing"},
      {"an attribute given twice", "<ROOT><A Key=\"x\" Key=\"y\"/></ROOT>"},
      {"an undeclared entity", "<ROOT><A Key=\"x\">&tarvo;</A></ROOT>"},
      {"an undeclared entity in an attribute", "<ROOT><A Key=\"&tarvo;\"/></ROOT>"},
      {"a byte that is no UTF-8", "<ROOT><A Key=\"x\">\xC3\x28</A></ROOT>"},
      {"an overlong UTF-8 form", "<ROOT><A Key=\"x\">\xC0\xAF</A></ROOT>"},
      {"a control character", "<ROOT><A Key=\"x\">\x01</A></ROOT>"},
      {"a control character in an attribute", "<ROOT><A Key=\"x\x02\"/></ROOT>"},
      {"a control character by reference", "<ROOT><A Key=\"x\">&#1;</A></ROOT>"},
      {"a '<' inside an attribute value", "<ROOT><A Key=\"a<b\"/></ROOT>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = env.Scratch() + L"\\refused.xml";
    // Every row gets the same correct byte order mark and declaration, which leaves the row's own
    // content as the reason for the refusal.
    ASSERT_TRUE(contract::WriteWholeFile(path, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + c.bytes));
    // Starts true so that load itself has to set it to false.
    bool ok = true;
    // A document that does not parse is no failed call. The result code stays a success code and
    // the flag tells, so callers must check both.
    EXPECT_FALSE(hr::Failed(doc->load(path, ok)));
    EXPECT_FALSE(ok);
    std::wstring reason;
    EXPECT_EQ(doc->get_parseErrorReason(reason), hr::kOk);
    EXPECT_FALSE(reason.empty());
    // The same document object serves every row, and after a refusal it must hold nothing that a
    // query could find.
    EXPECT_TRUE(Texts(L"//@Key").empty());
  }
}

TEST_F(XmlDomContract, AttributeTextIsKeptAsWritten) {
  // A key with blanks around it stays that key: the queries insert it between apostrophes.
  Load("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
       "<ROOT><TarvoApplications>"
       "<Applications Key=\" Tarvo Help \" id=\"a\tb\" size=\"&#32;7\"><FILES><FILE>  x  </FILE></FILES></Applications>"
       "</TarvoApplications></ROOT>\n");
  // Outer blanks survive in attribute text only: the FILE element's "  x  " reads back as "x" in
  // the next check.
  EXPECT_EQ(Texts(L"ROOT//TarvoApplications//Applications//@Key"), std::vector<std::wstring>{L" Tarvo Help "});
  EXPECT_EQ(Texts(L"ROOT//TarvoApplications//Applications[@Key=' Tarvo Help ']//FILES//FILE"),
            std::vector<std::wstring>{L"x"});
  // The predicate compares exactly, so the key without its blanks selects nothing.
  EXPECT_TRUE(Texts(L"ROOT//TarvoApplications//Applications[@Key='Tarvo Help']//FILES//FILE").empty());
  // A tab in an attribute value is read as a blank; a character reference is kept as written.
  EXPECT_EQ(Texts(L"ROOT//TarvoApplications//Applications//@id"), std::vector<std::wstring>{L"a b"});
  EXPECT_EQ(Texts(L"ROOT//TarvoApplications//Applications//@size"), std::vector<std::wstring>{L" 7"});
  // Reads the key a second time by way of the attribute map, where Key is item 0, to show that
  // both routes keep the blanks.
  std::unique_ptr<platform::XmlNode> entry;
  ASSERT_EQ(doc->selectSingleNode(L"ROOT//TarvoApplications//Applications", entry), hr::kOk);
  std::unique_ptr<platform::XmlNamedNodeMap> map;
  ASSERT_EQ(entry->get_attributes(map), hr::kOk);
  std::unique_ptr<platform::XmlAttribute> key;
  ASSERT_EQ(map->get_item(0, key), hr::kOk);
  std::wstring text;
  EXPECT_EQ(key->get_text(text), hr::kOk);
  EXPECT_EQ(text, L" Tarvo Help ");
}

TEST_F(XmlDomContract, MissingAndBrokenFilesLoadNothingAndGiveAReason) {
  bool ok = true;
  // A missing file behaves like a malformed one: a success code with the flag false.
  EXPECT_FALSE(hr::Failed(doc->load(env.Scratch() + L"\\absent.xml", ok)));
  EXPECT_FALSE(ok);
  const std::wstring broken = env.Scratch() + L"\\broken.xml";
  ASSERT_TRUE(contract::WriteWholeFile(broken, fixtures::AsShipped(fixtures::kBroken)));
  // ok is still false from the load before, so the reason and the empty selection below carry the
  // proof for this file.
  EXPECT_FALSE(hr::Failed(doc->load(broken, ok)));
  EXPECT_FALSE(ok);
  std::wstring reason;
  EXPECT_EQ(doc->get_parseErrorReason(reason), hr::kOk);
  EXPECT_FALSE(reason.empty());
  // The empty document still answers queries, with nothing.
  std::unique_ptr<platform::XmlNodeList> list;
  ASSERT_EQ(doc->selectNodes(L"ROOT//TarvoDrivers//@Key", list), hr::kOk);
  // Starts at -1 so that the 0 expected below must have come from the call.
  long length = -1;
  ASSERT_EQ(list->get_length(length), hr::kOk);
  EXPECT_EQ(length, 0);
}

TEST_F(XmlDomContract, SelectionOfElementsAndAttributes) {
  Load(fixtures::kReaderDocument);
  std::unique_ptr<platform::XmlNodeList> list;
  ASSERT_EQ(doc->selectNodes(L"ROOT//TarvoApplications//Applications", list), hr::kOk);
  long length = 0;
  ASSERT_EQ(list->get_length(length), hr::kOk);
  ASSERT_EQ(length, 2);
  std::unique_ptr<platform::XmlNode> node;
  ASSERT_EQ(list->get_item(0, node), hr::kOk);
  std::wstring name, text;
  EXPECT_EQ(node->get_nodeName(name), hr::kOk);
  EXPECT_EQ(name, L"Applications");
  EXPECT_EQ(node->get_text(text), hr::kOk);
  // An element has no text of its own kind: get_text gathers all the text found beneath it.
  EXPECT_EQ(text, L"tvhelp.exe");
  std::unique_ptr<platform::XmlNamedNodeMap> map;
  ASSERT_EQ(node->get_attributes(map), hr::kOk);
  ASSERT_TRUE(map);
  long count = 0;
  ASSERT_EQ(map->get_length(count), hr::kOk);
  ASSERT_EQ(count, 4);
  std::unique_ptr<platform::XmlAttribute> attr;
  ASSERT_EQ(map->get_item(0, attr), hr::kOk);
  EXPECT_EQ(attr->get_name(name), hr::kOk);
  EXPECT_EQ(attr->get_text(text), hr::kOk);
  EXPECT_EQ(name, L"Key");
  EXPECT_EQ(text, L"TarvoHelp");
  // Past the end of a list there is no item.
  std::unique_ptr<platform::XmlNode> past;
  // The list has two items, 0 and 1, so 2 is the first index past the end. The answer is kFalse,
  // which is not a failure code, so a caller testing only for failure would go on with a null
  // node.
  EXPECT_EQ(list->get_item(2, past), hr::kFalse);
  EXPECT_FALSE(past);
}

TEST_F(XmlDomContract, AttributeNodesHaveNoAttributeMap) {
  Load(fixtures::kReaderDocument);
  std::unique_ptr<platform::XmlNode> node;
  // A query ending in @id hands back the attribute itself as a node, with the attribute's name and
  // value as its node name and text.
  ASSERT_EQ(doc->selectSingleNode(L"ROOT//TarvoDrivers//Drivers//@id", node), hr::kOk);
  ASSERT_TRUE(node);
  std::wstring name, text;
  // The expectations below say what was read.
  (void)node->get_nodeName(name);
  (void)node->get_text(text);
  EXPECT_EQ(name, L"id");
  EXPECT_EQ(text, L"{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp");
  std::unique_ptr<platform::XmlNamedNodeMap> map;
  // Again a success code with a null result. Code that walks the attributes of any selected node
  // has to test the map pointer before using it.
  EXPECT_EQ(node->get_attributes(map), hr::kFalse);
  EXPECT_FALSE(map);
}

TEST_F(XmlDomContract, NoMatchAndBadQuery) {
  Load(fixtures::kReaderDocument);
  std::unique_ptr<platform::XmlNode> node;
  // A valid query that finds nothing gives kFalse and a null node, while the malformed ones below
  // give real failure codes. Callers can tell the two apart only by the result code.
  EXPECT_EQ(doc->selectSingleNode(L"ROOT//Nothing", node), hr::kFalse);
  EXPECT_FALSE(node);
  std::unique_ptr<platform::XmlNodeList> list;
  // The apostrophe and the bracket are never closed, as happens when a value is put into a query
  // without its closing part.
  EXPECT_TRUE(hr::Failed(doc->selectNodes(L"ROOT//Drivers[@Key='x", list)));
  EXPECT_TRUE(hr::Failed(doc->selectSingleNode(L"ROOT//[", node)));
}

TEST_F(XmlDomContract, SelectionWithAnElementAsContext) {
  Load(fixtures::kReaderDocument);
  std::unique_ptr<platform::XmlNodeList> entries;
  ASSERT_EQ(doc->selectNodes(L"ROOT//TarvoDrivers//Drivers", entries), hr::kOk);
  std::unique_ptr<platform::XmlNode> first;
  // This entry is the context node for every query below.
  ASSERT_EQ(entries->get_item(0, first), hr::kOk);
  struct Case {
    const wchar_t* query;
    std::vector<std::wstring> texts;
  };
  // The leading dot ties a query to the context node. Without it, "//" would search from the
  // document's root and bring in the other entries' items. The last row expects no match, which
  // must give an empty list and not a failure.
  const Case cases[] = {
      // Items below the entry only, in document order, however deep.
      {L".//FILES//FILE", {LR"(Windows\\System32\\drivers\\tvdisp.sys)", LR"(Windows\\System32\\tvdispum.dll)"}},
      // The entry's own attribute first, then the nested one.
      {L".//@productver", {L"8.1.0.0", L"9.9.9.9"}},
      {L".//SERVICES//SERVICEDELETE", {}},
  };
  for (const Case& c : cases) {
    std::unique_ptr<platform::XmlNodeList> list;
    ASSERT_EQ(first->selectNodes(c.query, list), hr::kOk);
    long length = -1;
    ASSERT_EQ(list->get_length(length), hr::kOk);
    std::vector<std::wstring> texts;
    for (long i = 0; i < length; ++i) {
      std::unique_ptr<platform::XmlNode> node;
      ASSERT_EQ(list->get_item(i, node), hr::kOk);
      std::wstring t;
      // The expectations below say what was read.
      (void)node->get_text(t);
      texts.push_back(t);
    }
    // Compares count, order and content at once, so a missing or additional node fails as surely
    // as a wrong text.
    EXPECT_EQ(texts, c.texts) << text::ToUtf8(c.query);
  }
  std::unique_ptr<platform::XmlNodeList> bad;
  // A syntax error is a failure on an element just as it is on the document.
  EXPECT_TRUE(hr::Failed(first->selectNodes(L".//[broken", bad)));
}

TEST_F(XmlDomContract, StylesheetTransformsALoadedDocument) {
  Load("<?xml version=\"1.0\"?>\n<list><item>a &amp; b</item><item>c</item></list>\n");
  const std::wstring sheetPath = env.Scratch() + L"\\sheet.xsl";
  ASSERT_TRUE(contract::WriteWholeFile(sheetPath,
                                       "<?xml version=\"1.0\"?>\n"
                                       "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">\n"
                                       "<xsl:output method=\"html\"/>\n"
                                       "<xsl:template match=\"/\"><html><body><xsl:for-each select=\"list/item\">"
                                       "<p><xsl:value-of select=\".\"/></p></xsl:for-each></body></html></xsl:template>\n"
                                       "</xsl:stylesheet>\n"));
  std::unique_ptr<platform::XmlDocument> sheet;
  // The stylesheet is XML too and needs a document of its own: doc stays the source, and sheet is
  // passed to transformNode.
  ASSERT_EQ(platform::XmlDomPort().CreateDomDocument60(sheet), hr::kOk);
  // A document that keeps loading asynchronously fails its load, which is checked.
  (void)sheet->put_async(false);
  bool ok = false;
  ASSERT_EQ(sheet->load(sheetPath, ok), hr::kOk);
  ASSERT_TRUE(ok);
  std::wstring html;
  ASSERT_EQ(doc->transformNode(*sheet, html), hr::kOk);
  // The parser turns "a &amp; b" into "a & b", and the HTML output escapes the ampersand again, so
  // the result carries "&amp;" once, not doubled.
  const std::size_t first = html.find(L"<p>a &amp; b</p>");
  EXPECT_NE(first, std::wstring::npos) << text::ToUtf8(html);
  // The search starts at the first paragraph, so "c" must come after it: the loop keeps document
  // order.
  EXPECT_NE(html.find(L"<p>c</p>", first), std::wstring::npos) << text::ToUtf8(html);
  EXPECT_NE(html.find(L"<html>"), std::wstring::npos);
}

// What loads is read, and what does not loads nothing and gives a reason.
class XmlDomLoadContract : public XmlDomContract {
 protected:
  // The key the document's one Key attribute reads as, or nullopt when it does not load.
  std::optional<std::wstring> KeyOf(const std::string& bytes) {
    // Each call overwrites the same file and loads it into the same document, so a result depends
    // on the latest bytes alone.
    const std::wstring path = env.Scratch() + L"\\read.xml";
    EXPECT_TRUE(contract::WriteWholeFile(path, bytes));
    bool ok = false;
    EXPECT_FALSE(hr::Failed(doc->load(path, ok)));
    // Runs whether or not the load worked, because a refused document has to answer the query too,
    // with no keys.
    const std::vector<std::wstring> keys = Texts(L"//@Key");
    if (!ok) {
      std::wstring reason;
      EXPECT_EQ(doc->get_parseErrorReason(reason), hr::kOk);
      EXPECT_FALSE(reason.empty());
      EXPECT_TRUE(keys.empty());
      return std::nullopt;
    }
    EXPECT_EQ(keys.size(), 1u);
    // A document that loads without a key gives an empty string, which keeps it apart from
    // nullopt, the answer for a refusal.
    return keys.empty() ? std::wstring() : keys[0];
  }
};

TEST_F(XmlDomLoadContract, NestingLoadsUpToMsxmlsElementDepthAndNoDeeper) {
  // MSXML 6 loads elements up to its MaxElementDepth, 256 by default, and refuses a document
  // with one deeper; Wine's (libxml2) loads one level more.
  const struct {
    std::size_t depth;
    bool windows, wine;
  } cases[] = {
      {255, true, true},    {256, true, true},    {257, false, true},     {258, false, false},
      {1000, false, false}, {10000, false, false}, {100000, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.depth);
    // Picks the column for the platform in use. The two differ in the 257 row only: Windows stops
    // at 256, Wine at 257, and from 258 on both refuse.
    const bool loads = contract::WindowsOrWine(c.windows, c.wine);
    EXPECT_EQ(KeyOf(Nested(c.depth)).has_value(), loads)
        << (c.windows != c.wine ? contract::WineMark("libxml2 loads one level past MaxElementDepth") : "");
  }
}

TEST_F(XmlDomLoadContract, EncodingsReadAsMsxmlReadsThem) {
  // The big-endian text comes from swapping the bytes of each little-endian pair: 3C 00 becomes 00
  // 3C. Utf16le always writes pairs, so le[i + 1] stays within the string.
  const std::string be = [] {
    const std::string le = Utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ROOT Key=\"w\"/>");
    std::string out;
    for (std::size_t i = 0; i < le.size(); i += 2) out += std::string{le[i + 1], le[i]};
    return out;
  }();
  // In ISO-8859-1 each byte is the code point of the same number, so E9 reads as U+00E9. In
  // windows-1252 the range from 80 to 9F differs: 80 reads as U+20AC and 9F as U+0178, while the
  // undefined 81 passes through as U+0081. A declared encoding must also fit the bytes, so 8-bit
  // text that claims UTF-16 is refused.
  const struct {
    const char* what;
    std::string bytes;
    std::optional<std::wstring> key;  // nullopt: refused
  } cases[] = {
      {"ISO-8859-1 declared, with bytes above 0x7F",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<ROOT Key=\"caf\xE9 \xFF\xC9\"/>", L"caf\u00E9 \u00FF\u00C9"},
      {"ISO-8859-1 declared in lower case", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<ROOT Key=\"\xE9\"/>",
       L"\u00E9"},
      {"windows-1252 declared, its own characters at 0x80 and the undefined 0x81",
       "<?xml version=\"1.0\" encoding=\"windows-1252\"?>\r\n<ROOT Key=\"\x80\x81\x9F\"/>", L"\u20AC\u0081\u0178"},
      {"a NUL byte in ISO-8859-1 text",
       std::string("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\r\n<ROOT Key=\"a\0b\"/>", 60), std::nullopt},
      {"an encoding no one knows", "<?xml version=\"1.0\" encoding=\"x-tarvo\"?>\r\n<ROOT Key=\"a\"/>", std::nullopt},
      {"UTF-16 declared in 8-bit text", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ROOT Key=\"w\"/>", std::nullopt},
      // Without a byte order mark XML's autodetection reads "<?" in UTF-16 as UTF-16.
      {"UTF-16LE without a byte order mark, declared UTF-16",
       Utf16le("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\r\n<ROOT Key=\"w\"/>"), L"w"},
      {"UTF-16BE without a byte order mark, declared UTF-16", be, L"w"},
      {"UTF-16LE without a byte order mark or a declaration", Utf16le("<ROOT Key=\"w\"/>"), std::nullopt},
      {"UTF-16LE with its byte order mark, a control character by reference",
       "\xFF\xFE" + Utf16le("<ROOT Key=\"&#1;\"/>"), std::nullopt},
      {"a '>' inside an attribute value", "<?xml version=\"1.0\"?>\r\n<ROOT Key=\"a>b\"/>", L"a>b"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Optionals are equal when both are empty or both hold the same key, so this one check covers
    // refusals and texts alike.
    EXPECT_EQ(KeyOf(c.bytes), c.key);
  }
}

}  // namespace
