// The machine a contract case runs against: a fresh simulated machine per
// test in the Linux build; the real Windows (a Wine prefix) in the Windows
// builds. Cases plant their state through the ports themselves, so the same
// table runs on both.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/Owners.h"

#ifndef _WIN32
#include "Machine.h"
#include "SimMachineFixture.h"
#endif

namespace contract {

class Env {
 public:
  Env();
  ~Env();
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  static constexpr bool IsSim() {
#ifdef _WIN32
    return false;
#else
    return true;
#endif
  }
  // A fresh, empty folder for this test (absolute, single separators, no trailing backslash).
  const std::wstring& Scratch();
  // A name unique to this test, for registry keys, services and the like.
  std::wstring UniqueName(const std::wstring& stem) const;

#ifndef _WIN32
  sim::Machine& Machine() { return *machine_; }
#endif

 private:
#ifndef _WIN32
  std::unique_ptr<sim::Machine> machine_;
  std::unique_ptr<platform::ScopedPlatform> guard_;
#endif
  std::wstring scratch_;
};

// Writes a whole file through the ports.
bool WriteWholeFile(const std::wstring& path, const std::string& bytes);
// Reads a whole file through the ports; empty when it cannot be read.
std::string ReadWholeFile(const std::wstring& path);
// Deletes a folder tree through the shell port (no error when missing).
void RemoveTree(const std::wstring& path);

class ContractTest : public ::testing::Test {
 protected:
  Env env;
};

// A message-box port that records instead of showing, for cases where a real
// box would wait for a person.
class RecordingUi : public platform::Ui {
 public:
  struct Box {
    std::wstring text, caption;
    std::uint32_t type;
  };
  std::vector<Box> shown;
  int MessageBoxW(platform::Handle, const std::wstring& text, const std::wstring& caption,
                  std::uint32_t type) override {
    shown.push_back(Box{text, caption, type});
    return platform::kIdOk;
  }
};

// Installs the current platform with its message boxes recorded.
class ScopedRecordingUi {
 public:
  ScopedRecordingUi() : guard_(WithUi(ui)) {}
  RecordingUi ui;

 private:
  static platform::Platform WithUi(RecordingUi& ui) {
    platform::Platform p = platform::Current();
    p.ui = &ui;
    return p;
  }
  platform::ScopedPlatform guard_;
};

}  // namespace contract
