// The configuration reader: answers every question the engine asks of the
// configuration document with an XPath query.
#pragma once
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "XmlDocument.h"

class CParseXML {
 public:
  // Creates the DOM wrapper over the file. True only when the document parsed;
  // otherwise logs why at level "Error".
  bool LoadXML(const std::wstring& path);
  // The Key attribute of every application entry, document order.
  std::list<XmlNodeInfo> ReadApps();
  // The Key attribute of every driver entry, document order.
  std::list<XmlNodeInfo> ReadDrivers();
  // The text of every node the query selects; empty on any failure (logged).
  std::list<std::wstring> GetNodeValues(const std::wstring& query);
  // The text of the first node the query selects; empty when none or on failure (silent).
  std::wstring GetSingleNodeValue(const std::wstring& query);
  // The upgrade code of every application entry.
  std::list<std::wstring> GetStandaloneAppCodes();
  // The driver id of every driver entry.
  std::list<std::wstring> GetStandaloneDrvServices();
  // The key of every driver entry whose id begins with an in-box entry, once per matching entry.
  std::list<std::wstring> GetInboxDriverKeys(const std::list<std::wstring>& inboxList);

  // What GetNodeValues answers (and logs) for the query of one entry's values: the group's
  // entry prefix, the key as a literal, then `suffix` (such as "//FILES//FILE"). An entry found
  // once is asked directly, so a run's queries do not each search the whole document.
  std::list<std::wstring> GetEntryValues(bool driver, const std::wstring& key, const std::wstring& suffix);

  // True when the last ReadApps or ReadDrivers failed (rather than finding no entries).
  bool LastReadFailed() const { return lastReadFailed; }

  // An XPath string literal for a key, so that any key selects exactly its own entry.
  static std::wstring KeyLiteral(const std::wstring& key);

 private:
  // The entry elements of one group, by their Key attribute, in document order; built once.
  struct EntryIndex {
    bool built = false;
    bool usable = false;
    std::vector<std::unique_ptr<platform::XmlNode>> elements;
    std::map<std::wstring, std::vector<platform::XmlNode*>> byKey;
  };
  // The only element of the group carrying that key; none when the index is unusable or the
  // key names no entry or more than one (those are asked of the whole document).
  platform::XmlNode* SoleEntry(bool driver, const std::wstring& key, bool& known);

  std::unique_ptr<CXmlDocument> document;
  bool lastReadFailed = false;
  EntryIndex entries[2];  // applications, drivers
  std::map<std::list<std::wstring>, std::list<std::wstring>> inboxKeys;  // by in-box list
};
