#include "ContractEnv.h"

namespace {

using contract::ContractTest;
namespace err = platform::err;

class FileSystemContract : public ContractTest {
 protected:
  platform::FileSystem& files = platform::Files();
};

TEST_F(FileSystemContract, TemporaryFolderIsAbsoluteAndEndsInABackslash) {
  std::wstring temp;
  const std::uint32_t n = files.GetTempPathW(260, temp);
  ASSERT_GT(n, 3u);
  EXPECT_EQ(n, temp.size());
  EXPECT_EQ(temp[1], L':');
  EXPECT_EQ(temp.back(), L'\\');
  EXPECT_TRUE(files.PathFileExistsW(temp));
}

TEST_F(FileSystemContract, SystemDirectoryIsOnADriveRoot) {
  std::wstring dir;
  ASSERT_GT(files.GetSystemDirectoryW(255, dir), 3u);
  EXPECT_EQ(dir.substr(1, 2), L":\\");
  EXPECT_TRUE(files.PathFileExistsW(dir));
}

TEST_F(FileSystemContract, FolderCreationCodes) {
  const std::wstring base = env.Scratch();
  const std::wstring nested = base + L"\\a\\b\\c";
  EXPECT_EQ(files.SHCreateDirectoryExW(nested), 0);
  EXPECT_TRUE(files.PathFileExistsW(nested));
  EXPECT_EQ(files.SHCreateDirectoryExW(nested), static_cast<int>(err::kAlreadyExists));
  EXPECT_FALSE(files.CreateDirectoryW(nested));
  EXPECT_EQ(platform::Sys().GetLastError(), err::kAlreadyExists);
  EXPECT_FALSE(files.CreateDirectoryW(base + L"\\missing\\child"));
  EXPECT_EQ(platform::Sys().GetLastError(), err::kPathNotFound);
}

TEST_F(FileSystemContract, PathExistsForFilesAndFoldersOnly) {
  const std::wstring base = env.Scratch();
  ASSERT_TRUE(contract::WriteWholeFile(base + L"\\present.txt", "x"));
  struct Case {
    std::wstring path;
    bool exists;
  };
  const Case cases[] = {
      {base, true},
      {base + L"\\present.txt", true},
      {base + L"\\PRESENT.TXT", true},
      {base + L"\\\\present.txt", true},
      {base + L"\\absent.txt", false},
      {base + L"\\absent\\deeper.txt", false},
  };
  for (const auto& c : cases) EXPECT_EQ(files.PathFileExistsW(c.path), c.exists) << std::string(c.path.begin(), c.path.end());
}

TEST_F(FileSystemContract, StreamAppendsAndNeverTruncates) {
  const std::wstring path = env.Scratch() + L"\\stream.log";
  for (const char* chunk : {"one\r\n", "two\r\n"}) {
    platform::Handle raw = platform::kNullHandle;
    ASSERT_EQ(files.StreamOpen(path, L"a+b", raw), 0);
    platform::Stream stream(raw);
    EXPECT_EQ(files.StreamSeekEnd(stream.Get()), 0);
    EXPECT_EQ(files.StreamWrite(stream.Get(), chunk), std::string(chunk).size());
  }
  EXPECT_EQ(contract::ReadWholeFile(path), "one\r\ntwo\r\n");
}

TEST_F(FileSystemContract, StreamOpenFailsOnMissingFolderAndHeldFile) {
  const std::wstring base = env.Scratch();
  platform::Handle raw = platform::kNullHandle;
  EXPECT_NE(files.StreamOpen(base + L"\\no\\such\\folder.log", L"a+b", raw), 0);
  EXPECT_EQ(raw, platform::kNullHandle);
  const std::wstring held = base + L"\\held.log";
  platform::FileHandle holder(files.CreateFileW(held, platform::kGenericWrite, 0, platform::kCreateAlways, 0));
  ASSERT_TRUE(holder.Valid());
  EXPECT_NE(files.StreamOpen(held, L"a+b", raw), 0);
  EXPECT_EQ(raw, platform::kNullHandle);
}

TEST_F(FileSystemContract, StreamOpenFailsOnReadOnlyFile) {
  // Wine maps the read-only attribute to Unix permissions, which root (our test
  // user) passes; Windows refuses the write open.
  if (!contract::Env::IsSim()) GTEST_SKIP() << "Wine as root writes read-only files";
  const std::wstring locked = env.Scratch() + L"\\locked.log";
  ASSERT_TRUE(contract::WriteWholeFile(locked, "kept"));
  ASSERT_TRUE(files.SetFileAttributesW(locked, platform::kFileAttributeReadOnly));
  platform::Handle raw = platform::kNullHandle;
  EXPECT_NE(files.StreamOpen(locked, L"a+b", raw), 0);
  EXPECT_EQ(raw, platform::kNullHandle);
  EXPECT_EQ(contract::ReadWholeFile(locked), "kept");
}

}  // namespace
