#include "ContractEnv.h"

#include "text/Text.h"

namespace contract {

Env::Env() {
#ifndef _WIN32
  machine_ = std::make_unique<sim::Machine>();
  guard_ = machine_->Install();
#endif
}

Env::~Env() {
  if (!scratch_.empty()) RemoveTree(scratch_);
#ifndef _WIN32
  // Everything a case opened has been closed (on Windows each one holds a handle).
  simtest::ExpectNothingLeftOpen(*machine_);
#endif
}

std::wstring Env::UniqueName(const std::wstring& stem) const {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = info ? std::string(info->test_suite_name()) + "_" + info->name() : "case";
  for (auto& c : name)
    if (!isalnum(static_cast<unsigned char>(c))) c = '_';
  return stem + text::FromUtf8(name);
}

const std::wstring& Env::Scratch() {
  if (scratch_.empty()) {
    std::wstring temp;
    // A failure leaves the buffer empty, and the name below is taken as it is.
    (void)platform::FileSystemPort().GetTempPathW(260, temp);
    while (!temp.empty() && temp.back() == L'\\') temp.pop_back();
    scratch_ = temp + L"\\tarvo-contract\\" + UniqueName(L"");
    RemoveTree(scratch_);
    // The folder may be there already.
    (void)platform::FileSystemPort().SHCreateDirectoryExW(scratch_);
  }
  return scratch_;
}

bool WriteWholeFile(const std::wstring& path, const std::string& bytes) {
  auto& files = platform::FileSystemPort();
  platform::FileHandle file(files.CreateFileW(path, platform::kGenericWrite, 0, platform::kCreateAlways, 0));
  return file && files.WriteFile(file.Get(), bytes);
}

std::string ReadWholeFile(const std::wstring& path) {
  auto& files = platform::FileSystemPort();
  platform::FileHandle file(files.CreateFileW(path, platform::kGenericRead,
                                              platform::kFileShareRead | platform::kFileShareWrite,
                                              platform::kOpenExisting, 0));
  std::string bytes;
  if (file) (void)files.ReadFile(file.Get(), bytes);  // a failure leaves the bytes empty
  return bytes;
}

void RemoveTree(const std::wstring& path) {
  auto& files = platform::FileSystemPort();
  if (files.GetFileAttributesW(path) == platform::kInvalidFileAttributes) return;
  // Cleanup: the folder may be gone already.
  (void)files.SHFileOperationW(platform::kFoDelete, path,
                         platform::kFofSilent | platform::kFofNoConfirmation | platform::kFofNoErrorUi);
}

}  // namespace contract
