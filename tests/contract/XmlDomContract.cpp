// The DOM port itself: creation, load results, and what selection answers
// for no match, a bad query and attribute nodes.
#include "ContractEnv.h"
#include "Documents.h"

namespace {

using contract::ContractTest;
namespace hr = platform::hr;

class XmlDomContract : public ContractTest {
 protected:
  std::unique_ptr<platform::XmlDocument> doc;
  void SetUp() override {
    platform::Xml().CoInitialize();
    ASSERT_EQ(platform::Xml().CreateDomDocument60(doc), hr::kOk);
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
};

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
  node->get_nodeName(name);
  node->get_text(text);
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

}  // namespace
