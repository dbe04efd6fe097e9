// The reader answers one entry's queries by asking the entry itself; what it
// selects, and in which order, must be what the query over the whole document
// selects, whatever the document's shape.
#include <gtest/gtest.h>

#include "EngineFixture.h"

namespace {

const char kShapes[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoDrivers>
    <Drivers Key="Twice" id="{A};first" productver="1" size="1">
      <FILES><FILE>first.sys</FILE></FILES>
    </Drivers>
    <Drivers Key="Kelby's HID" id="{B};hid" productver="2" size="2">
      <FILES><Group><FILE>deep.sys</FILE></Group><FILE>shallow.sys</FILE></FILES>
      <Extra productver="9"/>
    </Drivers>
    <Drivers Key="Twice" id="{C};second" productver="3" size="3">
      <FILES><FILE>second.sys</FILE></FILES>
    </Drivers>
    <Drivers Key="Outer" id="{D};outer" productver="4" size="4">
      <FILES><FILE>outer.sys</FILE></FILES>
      <Drivers Key="Inner" id="{E};inner" productver="5" size="5"><FILES><FILE>inner.sys</FILE></FILES></Drivers>
    </Drivers>
    <Other Key="NotAnEntry"><FILES><FILE>other.sys</FILE></FILES></Other>
    <Drivers Key="NoId" productver="6" size="6"><Part id="{F};late"/></Drivers>
  </TarvoDrivers>
  <TarvoApplications>
    <Applications Key="Twice" id="{G}" productver="7" size="7"><FILES><FILE>app.exe</FILE></FILES></Applications>
    <Applications Key='Say "hi"' id="{H}" productver="8" size="8"><FILES><FILE>hi.exe</FILE></FILES></Applications>
  </TarvoApplications>
</ROOT>
)";

class EntryQueriesTest : public enginetest::EngineTest {};

TEST_F(EntryQueriesTest, EachEntrysValuesAreWhatTheWholeDocumentQuerySelects) {
  ASSERT_EQ(Load(kShapes), 1);
  CParseXML& reader = *g_parser;
  const wchar_t* keys[] = {L"Twice", L"Kelby's HID", L"Outer", L"Inner", L"NotAnEntry", L"NoId", L"Say \"hi\"",
                           L"Missing", L""};
  const wchar_t* suffixes[] = {L"//FILES//FILE", L"//@productver", L"//@size", L"//@id", L"//REGISTRY//RVAL"};
  std::size_t nonEmpty = 0;
  for (bool driver : {false, true}) {
    const std::wstring prefix =
        driver ? L"ROOT//TarvoDrivers//Drivers[@Key=" : L"ROOT//TarvoApplications//Applications[@Key=";
    for (const wchar_t* key : keys) {
      for (const wchar_t* suffix : suffixes) {
        const auto whole = reader.GetNodeValues(prefix + CParseXML::KeyLiteral(key) + L"]" + suffix);
        EXPECT_EQ(reader.GetEntryValues(driver, key, suffix), whole)
            << text::ToUtf8(key) << " " << text::ToUtf8(suffix) << (driver ? " driver" : " application");
        nonEmpty += !whole.empty();
      }
    }
  }
  EXPECT_GT(nonEmpty, 20u);  // the table exercises real selections, not only empty ones
  EXPECT_EQ(Log().find("Exception"), std::string::npos);
}

TEST_F(EntryQueriesTest, InboxKeysAreTheSameOnEveryAsking) {
  ASSERT_EQ(Load(kShapes), 1);
  CParseXML& reader = *g_parser;
  const std::list<std::wstring> inbox = {L"{A}", L"{F}", L"{E}", L"{A}"};
  // Keys in document order, once per in-box text their entry's first id begins with; the
  // second "Twice" entry's id query finds the first entry's id, and NoId's a nested one.
  const std::list<std::wstring> expected = {L"Twice", L"Twice", L"Twice", L"Twice", L"Inner", L"NoId"};
  EXPECT_EQ(reader.GetInboxDriverKeys(inbox), expected);
  EXPECT_EQ(reader.GetInboxDriverKeys(inbox), expected);
  EXPECT_EQ(reader.GetInboxDriverKeys({L"{C}"}), (std::list<std::wstring>{}));
}

}  // namespace
