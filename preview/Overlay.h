// The overlay of a preview: what it kept (Record) and the decorators that keep it, one per port
// that changes anything, over the ports of the machine below; the read-only ports are the
// machine's own.
#pragma once
#include <memory>

#include "PreviewDriverPackages.h"
#include "PreviewFileSystem.h"
#include "PreviewInstaller.h"
#include "PreviewProcesses.h"
#include "PreviewRegistry.h"
#include "PreviewServices.h"
#include "PreviewShell.h"
#include "PreviewShutdown.h"
#include "PreviewXmlDom.h"
#include "Record.h"
#include "platform/Platform.h"
#include "preview/Preview.h"

namespace preview {

class Overlay {
 public:
  Overlay(const platform::Platform& below, Options options);

  Record record;
  const platform::Platform& Ports() const { return ports_; }

 private:
  // A command line a run would have started: what the preview knows it to take away.
  void Started(const std::wstring& commandLine);

  Options options_;
  platform::Platform ports_;
  PreviewRegistry registry_;
  PreviewFileSystem files_;
  PreviewServices services_;
  PreviewInstaller installer_;
  PreviewProcesses processes_;
  PreviewDriverPackages driverPackages_;
  PreviewShell shell_;
  PreviewShutdown shutdown_;
  PreviewXmlDom xmlDom_;
};

}  // namespace preview
