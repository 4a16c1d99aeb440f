/*
 * Runs FileUtil on real files in a temporary folder and checks what is left on disk as well as the
 * result, the error text or the captured log. Failures are provoked in two ways: a replaceable
 * rename function, and a file that the system itself refuses to delete. Both outlive the call that
 * sets them up, so each has to be undone before the folder is cleaned or another test runs.
 */
#include "brask/core/file_util.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "engine/core/engine.h"
#include "temp_dir.h"

using namespace Wexa::Brask;
using brask_test::ReadFile;
using brask_test::TempDir;
using brask_test::WriteFile;
using engine::LogType;
namespace fs = std::filesystem;

namespace {

struct FileFixture : ::testing::Test {
  engine::Engine engine;
  engine::LogCapture log;
  TempDir tmp;
  // The rename hook is static, so a replacement left in place would make writes fail in later
  // tests.
  void TearDown() override { FileUtil::SetRenameForTesting(nullptr); }
};

// Behaves like a failing rename(2): -1 with errno set. EACCES is what turns into the "Permission
// denied" text that the write test looks for.
int FailRename(const char*, const char*) {
  errno = EACCES;
  return -1;
}

// Makes `path` undeletable: the immutable flag as root, a read-only parent otherwise.
// Answers a function that undoes it, or nullptr when neither works here.
std::function<void()> MakeUndeletable(const std::string& path) {
  // Folder permissions do not stop root, so only the immutable flag works there. It needs a file
  // system and rights that support it, hence the nullptr answers.
  if (::geteuid() == 0) {
    int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return nullptr;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
      // The other flags are kept, and the undo function writes the original set back.
      int on = flags | FS_IMMUTABLE_FL;
      if (::ioctl(fd, FS_IOC_SETFLAGS, &on) == 0) {
        ::close(fd);
        return [path, flags] {
          int f = ::open(path.c_str(), O_RDONLY);
          int off = flags;
          ::ioctl(f, FS_IOC_SETFLAGS, &off);
          ::close(f);
        };
      }
    }
    ::close(fd);
    return nullptr;
  }
  // Deleting a file needs write permission on its folder, not on the file. 0500 still allows
  // listing and entering it; 0700 gives the write right back.
  std::string parent = fs::path(path).parent_path().string();
  if (::chmod(parent.c_str(), 0500) != 0) return nullptr;
  return [parent] { ::chmod(parent.c_str(), 0700); };
}

}  // namespace

TEST_F(FileFixture, ExistsAndLoad) {
  WriteFile(tmp / "a.txt", "caf\xC3\xA9 \xFF");
  EXPECT_TRUE(FileUtil::Exists(tmp / "a.txt"));
  EXPECT_FALSE(FileUtil::Exists(tmp.str()));  // a folder
  EXPECT_FALSE(FileUtil::Exists(tmp / "none"));
  // The valid pair C3 A9 passes through, while the lone FF is not UTF-8 and comes back as U+FFFD,
  // the bytes EF BF BD.
  EXPECT_EQ(FileUtil::LoadFileByPath(tmp / "a.txt"), "caf\xC3\xA9 \xEF\xBF\xBD");
  EXPECT_EQ(FileUtil::LoadFileByPath(tmp / "none"), std::nullopt);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Log, "Load " + (tmp / "none") + " failed. "));
}

TEST_F(FileFixture, WriteReplacesAndReports) {
  // Starts non-empty to show that a successful write clears the error text.
  std::string error = "stale";
  EXPECT_TRUE(FileUtil::WriteString(tmp / "f.txt", "one", &error));
  EXPECT_TRUE(error.empty());
  // The explicit length keeps the zero byte; without it the string would end after "t".
  EXPECT_TRUE(FileUtil::WriteBytes(tmp / "f.txt", std::string("t\0o", 3), &error));
  EXPECT_EQ(ReadFile(tmp / "f.txt"), std::string("t\0o", 3));
  EXPECT_FALSE(FileUtil::WriteBytes(tmp / "no/such/folder/f.txt", "x", &error));
  EXPECT_FALSE(error.empty());
  // From here the new bytes can be written but not moved into place. The old content must survive
  // and the ".tmp" file must be gone.
  FileUtil::SetRenameForTesting(&FailRename);
  EXPECT_FALSE(FileUtil::WriteString(tmp / "f.txt", "new", &error));
  EXPECT_NE(error.find("Permission denied"), std::string::npos) << error;
  EXPECT_EQ(ReadFile(tmp / "f.txt"), std::string("t\0o", 3));
  EXPECT_FALSE(fs::exists(tmp / "f.txt.tmp"));
}

TEST_F(FileFixture, MoveOverwrite) {
  WriteFile(tmp / "dest", "old");
  std::string error;
  // A missing source has to be noticed before the destination is touched, or "old" would be lost.
  EXPECT_FALSE(FileUtil::MoveOverwrite(tmp / "missing", tmp / "dest", &error));
  EXPECT_NE(error.find("Could not find file"), std::string::npos);
  EXPECT_EQ(ReadFile(tmp / "dest"), "old");
  WriteFile(tmp / "src", "new");
  EXPECT_TRUE(FileUtil::MoveOverwrite(tmp / "src", tmp / "dest", &error));
  EXPECT_EQ(ReadFile(tmp / "dest"), "new");
  EXPECT_FALSE(fs::exists(tmp / "src"));
  WriteFile(tmp / "src2", "x");
  EXPECT_TRUE(FileUtil::MoveOverwrite(tmp / "src2", tmp / "fresh", &error));  // no destination yet
  fs::create_directories(tmp / "dir/inner");
  WriteFile(tmp / "src3", "x");
  // A folder is not replaced by a file, and the source stays where it was.
  EXPECT_FALSE(FileUtil::MoveOverwrite(tmp / "src3", tmp / "dir", &error));
  EXPECT_TRUE(fs::exists(tmp / "src3"));
}

TEST_F(FileFixture, EmptyFolderRemovesContentsButKeepsFolder) {
  WriteFile(tmp / "f/a.txt", "a");
  WriteFile(tmp / "f/sub/deeper/b.txt", "b");
  EXPECT_TRUE(FileUtil::EmptyFolder(tmp / "f"));
  EXPECT_TRUE(fs::is_directory(tmp / "f"));
  EXPECT_TRUE(fs::is_empty(tmp / "f"));
  // A folder that does not exist counts as already empty: true, with nothing logged.
  EXPECT_TRUE(FileUtil::EmptyFolder(tmp / "missing"));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileFixture, EmptyFolderWithUndeletableEntryReportsFalse) {
  WriteFile(tmp / "f/sub/locked.txt", "x");
  auto undo = MakeUndeletable(tmp / "f/sub/locked.txt");
  if (!undo) GTEST_SKIP() << "cannot make an undeletable file here";
  bool ok = FileUtil::EmptyFolder(tmp / "f");
  // Undone before the checks, so the temporary folder can be removed whatever they find.
  undo();
  EXPECT_FALSE(ok);
  EXPECT_TRUE(log.ContainsSubstring(LogType::Log, "Empty " + (tmp / "f") + " failed, "));
  EXPECT_TRUE(fs::exists(tmp / "f/sub/locked.txt"));
}

TEST_F(FileFixture, EnsureFolder) {
  // The argument is a file path; the folder created is its parent, "x/y", and not "file.bin".
  FileUtil::EnsureFolder(tmp / "x/y/file.bin");
  EXPECT_TRUE(fs::is_directory(tmp / "x/y"));
  WriteFile(tmp / "plain", "x");
  FileUtil::EnsureFolder(tmp / "plain/sub/file.bin");  // a file is in the way
  EXPECT_TRUE(log.ContainsSubstring(LogType::Log, "Ensure " + (tmp / "plain/sub") + " failed, "));
}

TEST_F(FileFixture, Md5OfFilesAndBytes) {
  // No file gives an empty string, which differs from the digest of a file with no bytes.
  EXPECT_EQ(FileUtil::GetFileMd5(tmp / "missing"), "");
  WriteFile(tmp / "empty", "");
  EXPECT_EQ(FileUtil::GetFileMd5(tmp / "empty"), "d41d8cd98f00b204e9800998ecf8427e");
  WriteFile(tmp / "fox", "The quick brown fox jumps over the lazy dog");
  EXPECT_EQ(FileUtil::GetFileMd5(tmp / "fox"), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(FileUtil::GetSteamingMd5("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
  EXPECT_EQ(FileUtil::GetSteamingMd5(""), "d41d8cd98f00b204e9800998ecf8427e");
  // Larger than one read chunk, not a multiple of it.
  std::string big((3 << 20) + 17, '\0');
  // The size is 3145745 bytes. The shifted term makes each 512-byte block start one higher than
  // the one before, modulo 256: byte 0 is 0 and byte 512 is 1.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 + (i >> 9));
  WriteFile(tmp / "big", big);
  EXPECT_EQ(FileUtil::GetFileMd5(tmp / "big"), FileUtil::GetSteamingMd5(big));
}

TEST_F(FileFixture, CopyFromStreamingAssets) {
  engine.app.streamingAssetsPath = tmp / "sa";
  engine.app.persistentDataPath = tmp / "pd";
  WriteFile(tmp / "sa/cfg/a.txt", "hello");
  // The copy does not create the target's folder, so "cfg" is made here; "other" is not, and that
  // copy fails below.
  fs::create_directories(tmp / "pd/cfg");
  std::string error;
  EXPECT_TRUE(FileUtil::CopyFromSteamingAssetToPersistent("cfg/a.txt", &error)) << error;
  EXPECT_EQ(ReadFile(tmp / "pd/cfg/a.txt"), "hello");
  EXPECT_TRUE(log.Contains(LogType::Log, "hello"));
  // The write fails: its error text comes back.
  WriteFile(tmp / "sa/other/b.txt", "x");
  EXPECT_FALSE(FileUtil::CopyFromSteamingAssetToPersistent("other/b.txt", &error));
  EXPECT_NE(error.find("No such file or directory"), std::string::npos) << error;
  EXPECT_FALSE(FileUtil::CopyFromSteamingAssetToPersistent("missing.txt", &error));
  EXPECT_NE(error.find("Could not find file"), std::string::npos) << error;
  // This path leads to the file copied above, so the refusal is about leaving the assets folder
  // and not about a missing file.
  EXPECT_FALSE(FileUtil::CopyFromSteamingAssetToPersistent("../pd/cfg/a.txt", &error));
  EXPECT_NE(error.find("refused"), std::string::npos);
  engine.app.streamingAssetsPath = "file://" + (tmp / "sa");
  EXPECT_TRUE(FileUtil::CopyFromSteamingAssetToPersistent("cfg/a.txt", &error)) << error;
}
