/*
 * Supplies test input: files read from the test machine as raw bytes, and constant XML documents.
 * The constants have bare line feeds and no byte order mark, so a test that wants the shipped form
 * passes them through AsShipped. Files are read with the standard library and not through the
 * platform ports.
 */
#include "Documents.h"

#include <fstream>
#include <iterator>

namespace fixtures {

std::string ReadHostFile(const std::string& path) {
  // Binary mode keeps CR LF as it is; text mode on Windows would turn it into LF.
  std::ifstream in(path, std::ios::binary);
  // A stream that did not open is at its end at once, which gives the empty result.
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ShippedStylesheet() { return ReadHostFile(TARVO_DATA_DIR "/report.xsl"); }

std::string AsShipped(const std::string& xml) {
  std::string out = "\xEF\xBB\xBF";
  for (char c : xml) {
    // The text must have bare line feeds: one that already has CR LF would come out as CR CR LF.
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The entry keyed Kelby catches a lookup that stops at the apostrophe of Kelby's HID. In a raw
// string both characters of a doubled backslash are kept.
const char kReaderDocument[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoDrivers>
    <Drivers Key="TarvoDisplayDriver" id="{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp" productver="8.1.0.0" size="90">
      <REGISTRY>
        <RVAL>HKEY_LOCAL_MACHINE\\SOFTWARE\\Tarvo\\Plosk</RVAL>
      </REGISTRY>
      <FILES>
        <Group>
          <FILE>Windows\\System32\\drivers\\tvdisp.sys</FILE>
        </Group>
        <FILE>Windows\\System32\\tvdispum.dll</FILE>
      </FILES>
      <Extra productver="9.9.9.9"/>
    </Drivers>
    <Drivers Key="TarvoDisplayDriver64" id="{4d36e968-e325-11ce-bfc1-08002be10318};tvdisp64" productver="8.1.0.1" size="95">
      <DIRECTORIES>
        <DIRECTORY>Windows\\System32\\DriverStore\\FileRepository\\tvdisp*</DIRECTORY>
      </DIRECTORIES>
    </Drivers>
    <Drivers Key="Kelby's HID" id="{745a17a0-74d3-11d0-b6fe-00a0c90f57da};tvhidflt" productver="2.0" size="3">
      <SERVICES>
        <SERVICEDELETE>tvhidflt</SERVICEDELETE>
      </SERVICES>
    </Drivers>
    <Drivers Key="Kelby" id="{00000000-0000-0000-0000-000000000000};decoy" productver="0" size="0"/>
  </TarvoDrivers>
  <TarvoApplications>
    <Applications Key="TarvoHelp" id="{8F83EC19-A06B-5E57-A2AB-D78EF320F662}" productver="1.0" size="4">
      <PROCESSES>
        <PROCESSSTOP>tvhelp.exe</PROCESSSTOP>
      </PROCESSES>
    </Applications>
    <Applications Key="TarvoHelp64" id="{8F83EC19-A06B-5E57-A2AB-D78EF320F662}" productver="1.0" size="4"/>
  </TarvoApplications>
</ROOT>
)";

const char kApplicationsOnly[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoApplications>
    <Applications Key="Ondix" id="{D36FCB94-A5F9-5AC9-A5BF-24C644B103F7}" productver="3.2" size="12"/>
  </TarvoApplications>
</ROOT>
)";

// The Drivers element is still open when its group closes, and ROOT is never closed.
const char kBroken[] = R"(<?xml version="1.0" encoding="utf-8"?>
<ROOT>
  <TarvoDrivers>
    <Drivers Key="TarvoDisplayDriver" id="{4D36E968-E325-11CE-BFC1-08002BE10318};tvdisp">
  </TarvoDrivers>
)";

}  // namespace fixtures
