// The DOM port itself: creation, load results, and what selection answers
// for no match, a bad query and attribute nodes.
#include "ContractEnv.h"
#include "Documents.h"
#include "common/Text.h"

namespace {

using contract::ContractTest;
namespace hr = platform::hr;

class XmlDomContract : public ContractTest {
 protected:
  std::unique_ptr<platform::XmlDocument> doc;
  void SetUp() override {
    // S_FALSE (already initialised) or a failure: the document's creation below tells.
    (void)platform::XmlDomPort().CoInitialize();
    ASSERT_EQ(platform::XmlDomPort().CreateDomDocument60(doc), hr::kOk);
    ASSERT_TRUE(doc);
    ASSERT_EQ(doc->put_async(false), hr::kOk);
  }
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
    EXPECT_EQ(doc->selectNodes(query, list), hr::kOk);
    long length = 0;
    if (list) (void)list->get_length(length);  // a failure leaves the length at 0: no node
    for (long i = 0; i < length; ++i) {
      std::unique_ptr<platform::XmlNode> node;
      std::wstring text;
      if (list->get_item(i, node) == hr::kOk && node) (void)node->get_text(text);  // a node without text reads as empty
      texts.push_back(text);
    }
    return texts;
  }
};

TEST_F(XmlDomContract, DocumentsMsxmlRefusesLoadNothing) {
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
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::wstring path = env.Scratch() + L"\\refused.xml";
    ASSERT_TRUE(contract::WriteWholeFile(path, "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n" + c.bytes));
    bool ok = true;
    EXPECT_FALSE(hr::Failed(doc->load(path, ok)));
    EXPECT_FALSE(ok);
    std::wstring reason;
    EXPECT_EQ(doc->get_parseErrorReason(reason), hr::kOk);
    EXPECT_FALSE(reason.empty());
    EXPECT_TRUE(Texts(L"//@Key").empty());
  }
}

TEST_F(XmlDomContract, AttributeTextIsKeptAsWritten) {
  // A key with blanks around it stays that key: the queries insert it between apostrophes.
  Load("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
       "<ROOT><TarvoApplications>"
       "<Applications Key=\" Tarvo Help \" id=\"a\tb\" size=\"&#32;7\"><FILES><FILE>  x  </FILE></FILES></Applications>"
       "</TarvoApplications></ROOT>\n");
  EXPECT_EQ(Texts(L"ROOT//TarvoApplications//Applications//@Key"), std::vector<std::wstring>{L" Tarvo Help "});
  EXPECT_EQ(Texts(L"ROOT//TarvoApplications//Applications[@Key=' Tarvo Help ']//FILES//FILE"),
            std::vector<std::wstring>{L"x"});
  EXPECT_TRUE(Texts(L"ROOT//TarvoApplications//Applications[@Key='Tarvo Help']//FILES//FILE").empty());
  // A tab in an attribute value is read as a blank; a character reference is kept as written.
  EXPECT_EQ(Texts(L"ROOT//TarvoApplications//Applications//@id"), std::vector<std::wstring>{L"a b"});
  EXPECT_EQ(Texts(L"ROOT//TarvoApplications//Applications//@size"), std::vector<std::wstring>{L" 7"});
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
  EXPECT_FALSE(hr::Failed(doc->load(env.Scratch() + L"\\absent.xml", ok)));
  EXPECT_FALSE(ok);
  const std::wstring broken = env.Scratch() + L"\\broken.xml";
  ASSERT_TRUE(contract::WriteWholeFile(broken, fixtures::AsShipped(fixtures::kBroken)));
  EXPECT_FALSE(hr::Failed(doc->load(broken, ok)));
  EXPECT_FALSE(ok);
  std::wstring reason;
  EXPECT_EQ(doc->get_parseErrorReason(reason), hr::kOk);
  EXPECT_FALSE(reason.empty());
  // The empty document still answers queries, with nothing.
  std::unique_ptr<platform::XmlNodeList> list;
  ASSERT_EQ(doc->selectNodes(L"ROOT//TarvoDrivers//@Key", list), hr::kOk);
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
  EXPECT_EQ(list->get_item(2, past), hr::kFalse);
  EXPECT_FALSE(past);
}

TEST_F(XmlDomContract, AttributeNodesHaveNoAttributeMap) {
  Load(fixtures::kReaderDocument);
  std::unique_ptr<platform::XmlNode> node;
  ASSERT_EQ(doc->selectSingleNode(L"ROOT//TarvoDrivers//Drivers//@id", node), hr::kOk);
  ASSERT_TRUE(node);
  std::wstring name, text;
  // The expectations below say what was read.
  (void)node->get_nodeName(name);
  (void)node->get_text(text);
  EXPECT_EQ(name, L"id");
  EXPECT_EQ(text, L"{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp");
  std::unique_ptr<platform::XmlNamedNodeMap> map;
  EXPECT_EQ(node->get_attributes(map), hr::kFalse);
  EXPECT_FALSE(map);
}

TEST_F(XmlDomContract, NoMatchAndBadQuery) {
  Load(fixtures::kReaderDocument);
  std::unique_ptr<platform::XmlNode> node;
  EXPECT_EQ(doc->selectSingleNode(L"ROOT//Nothing", node), hr::kFalse);
  EXPECT_FALSE(node);
  std::unique_ptr<platform::XmlNodeList> list;
  EXPECT_TRUE(hr::Failed(doc->selectNodes(L"ROOT//Drivers[@Key='x", list)));
  EXPECT_TRUE(hr::Failed(doc->selectSingleNode(L"ROOT//[", node)));
}

TEST_F(XmlDomContract, SelectionWithAnElementAsContext) {
  Load(fixtures::kReaderDocument);
  std::unique_ptr<platform::XmlNodeList> entries;
  ASSERT_EQ(doc->selectNodes(L"ROOT//TarvoDrivers//Drivers", entries), hr::kOk);
  std::unique_ptr<platform::XmlNode> first;
  ASSERT_EQ(entries->get_item(0, first), hr::kOk);
  struct Case {
    const wchar_t* query;
    std::vector<std::wstring> texts;
  };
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
    EXPECT_EQ(texts, c.texts) << text::ToUtf8(c.query);
  }
  std::unique_ptr<platform::XmlNodeList> bad;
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
  ASSERT_EQ(platform::XmlDomPort().CreateDomDocument60(sheet), hr::kOk);
  // A document that keeps loading asynchronously fails its load, which is checked.
  (void)sheet->put_async(false);
  bool ok = false;
  ASSERT_EQ(sheet->load(sheetPath, ok), hr::kOk);
  ASSERT_TRUE(ok);
  std::wstring html;
  ASSERT_EQ(doc->transformNode(*sheet, html), hr::kOk);
  const std::size_t first = html.find(L"<p>a &amp; b</p>");
  EXPECT_NE(first, std::wstring::npos) << text::ToUtf8(html);
  EXPECT_NE(html.find(L"<p>c</p>", first), std::wstring::npos) << text::ToUtf8(html);
  EXPECT_NE(html.find(L"<html>"), std::wstring::npos);
}

}  // namespace
