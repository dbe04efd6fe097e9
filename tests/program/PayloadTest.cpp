// The payload files: the configuration document held against others, the
// DIFxAPI copy, the architecture test and the command line.
#include <optional>

#include "Documents.h"
#include "Payload.h"
#include "Program.h"
#include "ProgramFixture.h"
#include "resource.h"

namespace {

namespace err = platform::err;

using programtest::ProgramTest;

// Tests how the program puts its embedded resources on disk and how it reads its command line. The
// fixture's simulated machine stands behind the platform ports, so a test arranges files or
// failures on it, calls the program's function, and then looks at the machine's files and last
// error. The configuration document gets the closest look: it must be written as shipped, then
// kept open so that others can read but not change it, and refused if anything came in between.
// The command line cases work on plain strings and need no machine.
class PayloadTest : public ProgramTest {
 protected:
  platform::Handle Instance() { return platform::ResourcesPort().GetModuleHandleW(L""); }
  std::wstring DocumentPath() { return Temp() + L"\\ONDIXCONFIG.XML"; }
};

TEST_F(PayloadTest, HeldDocumentIsTheResourceAndOthersCanOnlyReadIt) {
  platform::FileHandle hold;
  ASSERT_TRUE(ExtractAndHoldConfigDocument(Instance(), DocumentPath(), hold));
  EXPECT_EQ(machine.files.Content(DocumentPath()), fixtures::AsShipped(fixtures::kApplicationsOnly));
  auto& files = platform::FileSystemPort();
  // The hold's own sharing decides here: asking for write access is refused whatever the newcomer
  // is willing to share. The last error is read straight after each refusal, before another call
  // can replace it.
  EXPECT_EQ(files.CreateFileW(DocumentPath(), platform::kGenericWrite, 7, platform::kOpenExisting, 0),
            platform::kInvalidHandle);
  EXPECT_EQ(machine.kernel.lastError, platform::err::kSharingViolation);
  EXPECT_FALSE(files.DeleteFileW(DocumentPath()));
  EXPECT_EQ(machine.kernel.lastError, platform::err::kSharingViolation);
  // This reader shares reading alone, so it opens only if the hold itself has no write access to
  // the file.
  platform::FileHandle reader(
      files.CreateFileW(DocumentPath(), platform::kGenericRead, platform::kFileShareRead, platform::kOpenExisting, 0));
  EXPECT_TRUE(reader.Valid());
  // Both handles must be closed before the delete, because the reader's sharing does not allow
  // deletion either.
  reader.Reset();
  hold.Reset();
  EXPECT_TRUE(files.DeleteFileW(DocumentPath()));
}

TEST_F(PayloadTest, DocumentThatCannotBeWrittenAsShippedIsNotHeld) {
  struct Case {
    const char* name;
    // Prepares one obstacle on the case's machine at the given path. The lambdas capture nothing,
    // so they convert to this plain function pointer.
    void (*arrange)(sim::Machine&, const std::wstring&);
  };
  const Case cases[] = {
      {"another program holds the old file", [](sim::Machine& m, const std::wstring& p) {
         m.files.PlantFile(p, "<planted/>");
         m.files.HoldOpen(p);
       }},
      {"the write fails", [](sim::Machine& m, const std::wstring& p) { m.kernel.Fail("CreateFileW", p, err::kAccessDenied, 1); }},
      {"read-only file left there", [](sim::Machine& m, const std::wstring& p) {
         m.files.PlantFile(p, "<planted/>", platform::kFileAttributeReadOnly);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new machine for each case keeps a planted file or a pending failure from reaching the next
    // one. It is installed over the fixture's machine, so the path below comes from its own temp
    // folder and not from DocumentPath().
    sim::Machine fresh;
    auto guardFresh = fresh.Install();
    sim::PlantProgramResources(fresh, fixtures::AsShipped(fixtures::kApplicationsOnly));
    const std::wstring path = fresh.files.tempPath + L"\\ONDIXCONFIG.XML";
    c.arrange(fresh, path);
    platform::FileHandle hold;
    EXPECT_FALSE(ExtractAndHoldConfigDocument(platform::ResourcesPort().GetModuleHandleW(L""), path, hold));
    EXPECT_FALSE(hold.Valid());
  }
}

// A file system on which another program gets in between the document's writing and its
// hold: it replaces (or removes) the file just before the reading handle is opened.
class ChangedBeforeTheHold : public sim::SimFileSystem {
 public:
  // An empty content means the file is removed instead of replaced. The temp folder is planted
  // because this file system is separate from the machine's own and does not share its files.
  ChangedBeforeTheHold(sim::Kernel& kernel, const std::wstring& path, std::optional<std::string> content)
      : SimFileSystem(kernel), path_(path), content_(std::move(content)) {
    PlantDir(tempPath);
  }
  platform::Handle CreateFileW(const std::wstring& path, std::uint32_t access, std::uint32_t share,
                               std::uint32_t disposition, std::uint32_t attributes) override {
    // Opening an existing file is the mark of the hold; a creating open of the same path passes
    // through untouched. The flag makes the change happen once, so later opens see a stable file.
    if (!done_ && path == path_ && disposition == platform::kOpenExisting) {
      done_ = true;
      if (content_) {
        PlantFile(path, *content_);
      } else {
        Remove(path);
      }
    }
    // The base class then opens whatever now lies there, so after a removal the open itself finds
    // no file.
    return SimFileSystem::CreateFileW(path, access, share, disposition, attributes);
  }

 private:
  std::wstring path_;
  std::optional<std::string> content_;
  bool done_ = false;
};

TEST_F(PayloadTest, DocumentChangedBetweenItsWritingAndItsHoldIsNotHeld) {
  const std::string shipped = fixtures::AsShipped(fixtures::kApplicationsOnly);
  struct Case {
    const char* name;
    std::optional<std::string> content;
    // True just for the rewrite with identical bytes: what counts is the content found under the
    // hold, not whether someone touched the file.
    bool held;
  };
  const Case cases[] = {
      {"replaced by another document", std::string("<ROOT><TarvoDrivers/></ROOT>"), false},
      {"cut short", shipped.substr(0, shipped.size() / 2), false},
      {"removed", std::nullopt, false},
      {"written again with the same bytes", shipped, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChangedBeforeTheHold files(machine.kernel, DocumentPath(), c.content);
    // Copies the current ports and swaps the file system alone, so the resource still comes from
    // the fixture's machine while the file work meets the interference.
    platform::Platform p = platform::Current();
    p.fileSystem = &files;
    platform::ScopedPlatform racing(p);
    platform::FileHandle hold;
    EXPECT_EQ(ExtractAndHoldConfigDocument(Instance(), DocumentPath(), hold), c.held);
    EXPECT_EQ(hold.Valid(), c.held);
    // Closes the handle while the file system that issued it is still the current one.
    hold.Reset();
  }
}

TEST_F(PayloadTest, DifxCopyFollowsTheMachineNotTheBuild) {
  struct Case {
    std::uint16_t architecture;
    bool x64;
    const char* bytes;
  };
  const Case cases[] = {{platform::kProcessorArchitectureAmd64, true, sim::kDifxPayloadX64},
                        {platform::kProcessorArchitectureIntel, false, sim::kDifxPayloadX86}};
  for (const Case& c : cases) {
    // The architecture changes within one process, so an answer remembered from the first case
    // would fail the second.
    machine.kernel.architecture = c.architecture;
    EXPECT_EQ(IsNativeX64(), c.x64);
    const std::wstring path = Temp() + L"\\difxapi.dll";
    // The old content is longer than a short payload, so a write that did not cut the file first
    // would leave a tail and fail the comparison.
    machine.files.PlantFile(path, "older and longer content that must go");
    EXPECT_TRUE(ExtractPayloadResource(Instance(), IsNativeX64() ? IDR_DIFXAPI_X64 : IDR_DIFXAPI_X86, path));
    EXPECT_EQ(machine.files.Content(path), c.bytes);
  }
}

TEST_F(PayloadTest, MissingResourceWritesNothing) {
  const std::wstring path = Temp() + L"\\other.bin";
  // No resource has this number. The file must not exist afterwards, not even empty, so a failed
  // extraction leaves nothing to be taken for a payload.
  EXPECT_FALSE(ExtractPayloadResource(Instance(), 4321, path));
  EXPECT_FALSE(machine.files.Exists(path));
}

TEST(CommandLine, OnlyTheExactWordSilentMakesASilentRun) {
  struct Case {
    const char* commandLine;
    // What follows the program name and the blanks after it. Blanks at the end stay, which is why
    // "silent " with one trailing space is not the silent command.
    const char* tail;
    bool silent;
  };
  const Case cases[] = {
      {"TarvoCleanupUtil.exe silent", "silent", true},
      {"TarvoCleanupUtil.exe    \t silent", "silent", true},
      {"\"C:\\Program Files\\Tarvo\\TarvoCleanupUtil.exe\" silent", "silent", true},
      {"C:\\\"Program Files\"\\Tarvo\\TarvoCleanupUtil.exe silent", "silent", true},
      // A word run on after the closing quotation mark still belongs to the program name.
      {"\"C:\\Program Files\\Tarvo\\TarvoCleanupUtil.exe\"silent", "", false},
      {"TarvoCleanupUtil.exe Silent", "Silent", false},
      {"TarvoCleanupUtil.exe SILENT", "SILENT", false},
      {"TarvoCleanupUtil.exe silent ", "silent ", false},
      {"TarvoCleanupUtil.exe silent now", "silent now", false},
      {"TarvoCleanupUtil.exe /silent", "/silent", false},
      {"TarvoCleanupUtil.exe", "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.commandLine);
    // Quotation marks may open inside the name: in C:\"Program Files"\Tarvo\TarvoCleanupUtil.exe
    // silent, the quoted blank does not end the name, the one after .exe does, and the tail is
    // "silent".
    EXPECT_EQ(CommandLineTail(c.commandLine), c.tail);
    EXPECT_EQ(IsSilentCommand(CommandLineTail(c.commandLine)), c.silent);
  }
}

}  // namespace
