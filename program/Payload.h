// The payload files the program writes to the temporary folder: the
// configuration document and the DIFxAPI copy.
#pragma once
#include <string>

#include "platform/Owners.h"

// Writes the "BINARY" resource `id` of the module to `path`, replacing what was there; false
// when the resource or the file could not be had.
bool ExtractPayloadResource(platform::Handle instance, int id, const std::wstring& path);
// Writes the configuration document (resource 133) to `path` and keeps it open in `hold`, so
// that no other process can change or delete it while the engine reads it. False (and
// nothing held) when the document on disk is not exactly the resource.
bool ExtractAndHoldConfigDocument(platform::Handle instance, const std::wstring& path, platform::FileHandle& hold);
// Whether the machine's native processor architecture is x64, whatever this build is.
bool IsNativeX64();
