// The configuration reader: answers every question the engine asks of the
// configuration document with an XPath query.
#pragma once
#include <list>
#include <memory>
#include <string>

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

  // True when the last ReadApps or ReadDrivers failed (rather than finding no entries).
  bool LastReadFailed() const { return lastReadFailed; }

  // An XPath string literal for a key, so that any key selects exactly its own entry.
  static std::wstring KeyLiteral(const std::wstring& key);

 private:
  std::unique_ptr<CXmlDocument> document;
  bool lastReadFailed = false;
};
