// Small configuration documents for the reader's tests, written as the
// shipped one is: UTF-8 with a byte order mark and CR LF line ends.
#pragma once
#include <string>

namespace fixtures {

// A file of the machine the tests run on, whole, as bytes (empty when it cannot be read).
std::string ReadHostFile(const std::string& path);
// The engine's stylesheet resource as shipped (data/report.xsl).
std::string ShippedStylesheet();

// LF in the text becomes CR LF; the BOM is put in front.
std::string AsShipped(const std::string& xml);

// Two drivers of the display class (one spelt in lower case), one HID driver, two
// applications sharing an upgrade code, a key with an apostrophe, items nested one
// level deeper than usual and a nested productver.
extern const char kReaderDocument[];
// A document with the application group only.
extern const char kApplicationsOnly[];
// A document that does not parse.
extern const char kBroken[];

}  // namespace fixtures
