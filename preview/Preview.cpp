/*
 * Forwards to an Overlay built from the ports below and owned here, so the ports handed out last
 * no longer than this object.
 */
#include "preview/Preview.h"

#include <utility>

#include "Overlay.h"

namespace preview {

Preview::Preview(const platform::Platform& below, Options options)
    : overlay_(std::make_unique<Overlay>(below, std::move(options))) {}

Preview::~Preview() = default;

const platform::Platform& Preview::Ports() const { return overlay_->Ports(); }

std::vector<std::wstring> Preview::Changes() const { return overlay_->record.Changes(); }

std::vector<std::wstring> Preview::WouldRun() const { return overlay_->record.Runs(); }

}  // namespace preview
