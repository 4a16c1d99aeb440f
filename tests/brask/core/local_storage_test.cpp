/*
 * Checks LocalStorage and the settings JSON reader and writer against real files in a temporary
 * folder, often byte for byte. Values go into static in-memory maps (global, user and per model),
 * a save writes a map to disk, and a simulated restart followed by a read shows what survived.
 * With wrapping on, a file is a 32-character digest followed by the Base64 text it covers. Since
 * LocalStorage and the platform instance are process-wide, the fixture resets them around each
 * test. Other tests cover refused files, failed writes, names that leave their folder, and the
 * plain state files.
 */
#include "brask/core/local_storage.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>

#include "brask/core/file_util.h"
#include "brask/core/platform_interface.h"
#include "brask/core/setting_map.h"
#include "brask/core/text_codec.h"
#include "engine/core/engine.h"
#include "temp_dir.h"

using namespace Wexa::Brask;
using brask_test::ReadFile;
using brask_test::TempDir;
using brask_test::WriteFile;
namespace fs = std::filesystem;

namespace {

// The first 32 characters are the digest of the Base64 text after them. These are the exact bytes
// of an empty map; the next constant is the map a=1, b=2. Any change to spacing, entry order or
// escaping in the writer changes both the Base64 and the digest, and so fails the comparisons.
const std::string kEmptyWrapped = "b32204472171546c70a5e5866f1db73ae30=";
const std::string kAbWrapped = "51b79065b64326a5ed62f329502f3632eyJhIjoiMSIsICJiIjoiMiJ9";

struct StorageFixture : ::testing::Test {
  engine::Engine engine;
  TempDir tmp;
  std::string data;
  void SetUp() override {
    // Platform and paths are set before the platform instance is reset, so an instance created
    // later sees this test's folders.
    engine.app.platform = engine::RuntimePlatform::Android;
    engine.app.persistentDataPath = tmp / "persist";
    engine.app.dataPath = tmp / "app";
    data = tmp / "persist/data/";
    PlatformInterface::ResetInstance();
    // LocalStorage is static, so without this reset, maps, selected files and the wrapping switch
    // would carry over from the previous test.
    LocalStorage::ResetState();
  }
  void TearDown() override {
    // Restores the real rename even when a test stops early, so that later tests can still save.
    FileUtil::SetRenameForTesting(nullptr);
    LocalStorage::ResetState();
    PlatformInterface::ResetInstance();
  }
  // Forget memory as a new process would.
  void Restart() {
    // ResetState also puts the wrapping switch back to its default, which is on. A test that
    // turned it off needs the choice to outlast the restart, or its plain file would be refused.
    bool wrap = LocalStorage::enableEncrypt;
    LocalStorage::ResetState();
    LocalStorage::enableEncrypt = wrap;
  }
};

// Stands in for rename and fails the way the system call does, with -1 and errno set, so a save
// breaks at its last step, after the new bytes were written elsewhere.
int FailRename(const char*, const char*) {
  errno = EIO;
  return -1;
}

}  // namespace

TEST_F(StorageFixture, GlobalSettingsGoldenBytes) {
  // Saving without any values still writes a file, holding the empty map.
  LocalStorage::Save();
  EXPECT_EQ(ReadFile(data + "storage.json"), kEmptyWrapped);
  LocalStorage::SetValue("a", "1");
  LocalStorage::SetValue("b", "2");
  LocalStorage::Save();
  EXPECT_EQ(ReadFile(data + "storage.json"), kAbWrapped);
  Restart();
  LocalStorage::Read();
  EXPECT_EQ(LocalStorage::GetValue("a"), "1");
  EXPECT_EQ(LocalStorage::GetValue("b"), "2");
}

// Output is pure ASCII: control characters, 0x7f and everything above are escaped, while "/" and
// "~" stay as they are. A character beyond U+FFFF becomes two units, so U+1F600 is written as d83d
// and de00. A byte that is not UTF-8 is written as a lone low surrogate, 0xDC00 plus the byte:
// 0xFF gives dcff. An entry without a value is dropped, and the rest keep their insertion order.
TEST_F(StorageFixture, JsonTextEscapesPerUtf16Unit) {
  SettingMap m;
  m.Set("q\"b\\s/", "\b\t\n\f\r\x0b\x7f~ ");
  m.Set("\xE4\xB8\xAD", "\xF0\x9F\x98\x80");  // U+4E2D, U+1F600
  m.Set("none", std::nullopt);
  m.Set("bad", "\xFF");
  EXPECT_EQ(WriteSettingsJson(m),
            "{\"q\\\"b\\\\s/\":\"\\b\\t\\n\\f\\r\\u000b\\u007f~ \", \"\\u4e2d\":\"\\ud83d\\ude00\", \"bad\":\"\\udcff\"}");
  EXPECT_EQ(WriteSettingsJson(SettingMap{}), "{}");
}

TEST_F(StorageFixture, AwkwardValuesSurviveSaveAndRead) {
  // The literal backslash-u text must come back as six characters, not as "A", because the writer
  // escapes the backslash itself. The empty string must come back as an empty value, not as a
  // missing one.
  const std::string values[] = {
      "quote \" and backslash \\", "\xE4\xB8\xAD\xE6\x96\x87", "\xF0\x9F\x98\x80 pair", "vtab \x0b bell \x07",
      "literal \\u0041 stays", "", "line\r\nbreak",
  };
  for (size_t i = 0; i < std::size(values); ++i) LocalStorage::SetValue("k" + std::to_string(i), values[i]);
  LocalStorage::Save();
  Restart();
  LocalStorage::Read();
  for (size_t i = 0; i < std::size(values); ++i) EXPECT_EQ(LocalStorage::GetValue("k" + std::to_string(i)), values[i]) << i;
  // A refused file would have been copied to this name, so its absence shows that the reader
  // accepted what the writer made.
  EXPECT_FALSE(fs::exists(data + "storage.json.bad"));
}

// Keys and values that are not UTF-8 come back byte for byte after a restart, and keys that
// differ only in such bytes stay apart.
TEST_F(StorageFixture, BytesThatAreNotUtf8SurviveSaveAndRead) {
  // The keys are chosen to collide under a careless mapping. Replacing bad bytes with U+FFFD would
  // merge the first two with the last one, which really holds EF BF BD. The bytes ED B2 80 spell
  // U+DC80, the very unit that a stray byte 0x80 is escaped to, so they must be told apart from
  // it. E4 B8 is a character cut short.
  const std::string keys[] = {"k\xFF", "k\xFE", "k\xED\xB2\x80", "\xE4\xB8", "k\xEF\xBF\xBD"};
  // Each value also ends in 0xC3, a lead byte with nothing after it, so the end of a string is
  // covered too.
  for (const auto& k : keys) LocalStorage::SetValue(k, "v" + k + "\xC3");
  LocalStorage::Save();
  Restart();
  LocalStorage::Read();
  for (const auto& k : keys) EXPECT_EQ(LocalStorage::GetValue(k), "v" + k + "\xC3") << k;
  // A file with such a byte is still read by the JSON reader as it is today.
  auto old = ParseSettingsJson(WriteSettingsJson([] {
    SettingMap m;
    m.Set("a", "\xFF");
    return m;
  }()));
  ASSERT_TRUE(old);
  EXPECT_EQ(*old->Find("a"), "\xFF");
  EXPECT_FALSE(fs::exists(data + "storage.json.bad"));
}

TEST_F(StorageFixture, ValueOfNoneIsLeftOutOfTheFile) {
  LocalStorage::SetValue("a", "1");
  LocalStorage::SetValue("gone", std::nullopt);
  LocalStorage::SetValue("b", "2");
  LocalStorage::Save();
  // The file equals that of a map with only a and b, so the empty entry leaves no null and no
  // extra separator behind.
  EXPECT_EQ(ReadFile(data + "storage.json"), kAbWrapped);
}

TEST_F(StorageFixture, RejectedFilesLeaveMapAndAreKeptAsBad) {
  std::string b64 = kAbWrapped.substr(32);
  std::string upper = kAbWrapped.substr(0, 32);
  // Only the digest is turned to capitals; the Base64 text stays valid. The digest comparison
  // therefore has to respect case.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string altered = kAbWrapped;
  // Index 40 lies 8 characters into the Base64 part, past the 32 of the digest. The replacement
  // always differs from the old character, so the digest can no longer match.
  altered[40] = altered[40] == 'A' ? 'B' : 'A';
  // Puts a correct digest before any text, so that the case passes the digest check and is refused
  // by a later step: Base64 decoding, JSON parsing, the object check or the nesting limit.
  auto wrapRaw = [](const std::string& b) { return FileUtil::GetSteamingMd5(b) + b; };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"capital digest", upper + b64},
      {"digest only (32 characters)", kAbWrapped.substr(0, 32)},
      {"shorter than a digest", "51b79065"},
      {"empty", ""},
      {"altered Base64", altered},
      {"plain JSON while wrapping is on", "{\"a\":\"1\", \"b\":\"2\"}"},
      {"digest over text that is not Base64", wrapRaw("eyJhIjoiMSJ9!")},
      {"wrapped text that is not JSON", wrapRaw("aGVsbG8=")},
      {"wrapped JSON that is not an object", wrapRaw("WzFd")},
      {"wrapped JSON nested 150,000 deep", wrapRaw(Base64Encode("{\"a\":" + std::string(150000, '[') + std::string(150000, ']') + "}"))},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The previous round ended with a successful read, after which Read does nothing more; the
    // restart makes it read again.
    Restart();
    // Removes the last round's copy, so that the one compared below must come from this case.
    fs::remove(data + "storage.json.bad");
    // Set after the restart, which empties the map. A refused file must leave this value in place.
    LocalStorage::SetValue("keep", "mine");
    WriteFile(data + "storage.json", c.bytes);
    LocalStorage::Read();
    EXPECT_EQ(LocalStorage::GetValue("keep"), "mine");
    EXPECT_EQ(LocalStorage::GetValue("a"), std::nullopt);
    EXPECT_EQ(ReadFile(data + "storage.json.bad"), c.bytes);
    // Nothing was marked read: a valid file later replaces the map.
    WriteFile(data + "storage.json", kAbWrapped);
    LocalStorage::Read();
    EXPECT_EQ(LocalStorage::GetValue("a"), "1");
    EXPECT_EQ(LocalStorage::GetValue("keep"), std::nullopt);
  }
}

TEST_F(StorageFixture, ReadHappensOncePerProcess) {
  WriteFile(data + "storage.json", kAbWrapped);
  LocalStorage::Read();
  LocalStorage::SetValue("a", "changed");
  WriteFile(data + "storage.json", kEmptyWrapped);
  // The file now holds an empty map, so a second real read would have dropped "a". Values changed
  // in memory but not yet saved are kept this way.
  LocalStorage::Read();
  EXPECT_EQ(LocalStorage::GetValue("a"), "changed");
}

TEST_F(StorageFixture, PlainFilesWhenWrappingIsOff) {
  WriteFile(data + "storage.json", kAbWrapped);
  // The switch governs reading as well as saving: the same valid wrapped file is now parsed as
  // bare JSON and refused.
  LocalStorage::enableEncrypt = false;
  LocalStorage::Read();
  EXPECT_EQ(LocalStorage::GetValue("a"), std::nullopt);  // the wrapped file is not JSON
  LocalStorage::SetValue("a", "1");
  LocalStorage::SetValue("b", "2");
  LocalStorage::Save();
  EXPECT_EQ(ReadFile(data + "storage.json"), "{\"a\":\"1\", \"b\":\"2\"}");
  // Restart keeps the switch off; with wrapping back on, the plain file just written would be
  // refused.
  Restart();
  LocalStorage::Read();
  EXPECT_EQ(LocalStorage::GetValue("b"), "2");
}

TEST_F(StorageFixture, FailedSaveLeavesOldFileReadable) {
  LocalStorage::SetValue("a", "1");
  LocalStorage::SetValue("b", "2");
  LocalStorage::Save();
  LocalStorage::SetValue("a", "new");
  FileUtil::SetRenameForTesting(&FailRename);
  // The failure reaches the caller as an exception, so code that calls Save must expect one.
  EXPECT_THROW(LocalStorage::Save(), std::system_error);
  FileUtil::SetRenameForTesting(nullptr);
  // The target is replaced only by the rename, so when that fails the old bytes are still whole,
  // and the restart below gives "1" and not "new".
  EXPECT_EQ(ReadFile(data + "storage.json"), kAbWrapped);
  for (auto& e : fs::directory_iterator(data)) EXPECT_EQ(e.path().filename(), "storage.json");  // no temporary left
  Restart();
  LocalStorage::Read();
  EXPECT_EQ(LocalStorage::GetValue("a"), "1");
}

TEST_F(StorageFixture, UserSettingsMergeWithMemoryWinning) {
  // The file is named in lower case, yet it is selected with "AbC" below.
  WriteFile(data + "user/abc.json", FileUtil::GetSteamingMd5("eyJpZCI6IjcifQ==") + "eyJpZCI6IjcifQ==");  // {"id":"7"}
  LocalStorage::SetValue("x", "mem", true);
  LocalStorage::SetValue("id", "mem-id", true);
  LocalStorage::ReadUserSetting("AbC");  // the file name follows the lower-cased id
  EXPECT_EQ(LocalStorage::GetValue("x", true), "mem");
  // The file says 7, but a value already in memory wins over the one read. The global map, checked
  // next, gets nothing from the user file.
  EXPECT_EQ(LocalStorage::GetValue("id", true), "mem-id");
  EXPECT_EQ(LocalStorage::GetValue("id", false), std::nullopt);
  // Clearing after the merge must also remove the key from the file. After the restart, memory is
  // empty, so an "id" left in the file would show up again.
  LocalStorage::ClearValue("id", true);
  LocalStorage::SaveUserSetting();
  Restart();
  LocalStorage::ReadUserSetting("AbC");
  EXPECT_EQ(LocalStorage::GetValue("x", true), "mem");
  EXPECT_EQ(LocalStorage::GetValue("id", true), std::nullopt);
  // Drops the values and also the selected file, which is why the save further down has nowhere to
  // write and "y" is lost.
  LocalStorage::ClearUserSetting();
  EXPECT_EQ(LocalStorage::GetValue("x", true), std::nullopt);
  LocalStorage::SetValue("y", "1", true);
  LocalStorage::SaveUserSetting();  // no user file selected: nothing
  Restart();
  LocalStorage::ReadUserSetting("abc");
  EXPECT_EQ(LocalStorage::GetValue("y", true), std::nullopt);
}

TEST_F(StorageFixture, UserWithoutFileGetsCurrentMapWrittenAtOnce) {
  LocalStorage::SetValue("a", "1", true);
  LocalStorage::SetValue("b", "2", true);
  // With no file to merge, the read itself writes the values held in memory, without an explicit
  // save. A missing file does not count as damaged, so no copy is kept as bad.
  LocalStorage::ReadUserSetting("u1");
  EXPECT_EQ(ReadFile(data + "user/u1.json"), kAbWrapped);
  EXPECT_FALSE(fs::exists(data + "user/u1.json.bad"));
}

TEST_F(StorageFixture, DamagedUserFileKeptAsBadThenReplaced) {
  // The text is longer than 32 characters, so it is refused for its digest and not for its length.
  WriteFile(data + "user/u1.json", "garbage that is long enough to hold a digest........");
  LocalStorage::SetValue("a", "1", true);
  LocalStorage::SetValue("b", "2", true);
  LocalStorage::ReadUserSetting("u1");
  EXPECT_EQ(ReadFile(data + "user/u1.json.bad"), "garbage that is long enough to hold a digest........");
  // The damaged file is first put aside and then overwritten with the values from memory, so the
  // user goes on with a valid file.
  EXPECT_EQ(ReadFile(data + "user/u1.json"), kAbWrapped);
}

TEST_F(StorageFixture, ModelSettingsAreReadOncePerModel) {
  LocalStorage::ReadUserModelSetting("u1", "bag");
  // A first read of a model without a file creates one, here with an empty map.
  EXPECT_EQ(ReadFile(data + "user/u1_bag.json"), kEmptyWrapped);
  LocalStorage::SetValue("slot", "3", false, std::string("bag"));
  LocalStorage::SaveUserModelSetting("u1", "bag");
  // Changes the file behind the storage's back, so that a second read would be noticed through
  // "a".
  WriteFile(data + "user/u1_bag.json", kAbWrapped);
  LocalStorage::ReadUserModelSetting("u1", "bag");  // already selected: the file is not read again
  EXPECT_EQ(LocalStorage::GetValue("a", false, std::string("bag")), std::nullopt);
  // Clearing forgets the selection along with the values, so the next read opens the file again
  // and merges it, with the value in memory winning as for user settings.
  LocalStorage::ClearUserModelSetting();
  LocalStorage::SetValue("slot", "9", false, std::string("bag"));
  LocalStorage::ReadUserModelSetting("u1", "bag");
  EXPECT_EQ(LocalStorage::GetValue("a", false, std::string("bag")), "1");
  EXPECT_EQ(LocalStorage::GetValue("slot", false, std::string("bag")), "9");
  LocalStorage::SaveUserModelSetting("u1", "never-read");  // no file for that model: nothing
  EXPECT_FALSE(fs::exists(data + "user/u1_never-read.json"));
}

TEST_F(StorageFixture, ModelLookupNeverFallsBackToOtherMaps) {
  LocalStorage::SetValue("k", "global");
  LocalStorage::SetValue("k", "user", true);
  // A model name decides the map alone: the user flag makes no difference, and a missing key gives
  // none instead of the user's or the global value.
  EXPECT_EQ(LocalStorage::GetValue("k", true, std::string("m")), std::nullopt);
  EXPECT_EQ(LocalStorage::GetValue("k", false, std::string("m")), std::nullopt);
  LocalStorage::SetValue("k", "model", true, std::string("m"));
  EXPECT_EQ(LocalStorage::GetValue("k", true, std::string("m")), "model");
  EXPECT_EQ(LocalStorage::GetValue("k", true), "user");
  EXPECT_EQ(LocalStorage::GetValue("k"), "global");
  // Only the entry set under the model is in its map; the "k" entries of the other two maps are
  // not counted.
  EXPECT_EQ(LocalStorage::GetModelDict("m").size(), 1u);
}

// Every entry point that takes a script-given name: standardised (backslash to "/", lower case),
// then confined; a colon is an ordinary character.
TEST_F(StorageFixture, ScriptGivenNamesAreStandardisedThenConfined) {
  struct Case {
    const char* given;
    const char* file;  // under the data folder; nullptr: refused
  } cases[] = {
      {"Notes\\Day1.TXT", "notes/day1.txt"}, {"CAPS.txt", "caps.txt"}, {"srv:1001", "srv:1001"},
      {"bag:new", "bag:new"},                {"..\\..\\up", nullptr},   {"a/../../../up", nullptr},
      {"/..\\..\\up", nullptr},            {"\\..\\abs", nullptr},
  };
  auto under = [&](const std::string& rel) { return fs::path(data) / rel; };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const std::string name = c.given;
    // The two settings readers can be checked by the file they leave, because reading an id
    // without a file writes one. The given name is only part of the path: "Notes\\Day1.TXT" leads
    // to user/notes/day1.txt.json for a user and user/u1_notes/day1.txt.json for a model.
    struct Entry {
      const char* what;
      std::function<void()> call;
      std::string file;  // what the entry point writes for the standardised name
    } entries[] = {
        {"SaveToFile", [&] { LocalStorage::SaveToFile(name, "x", false); }, c.file ? std::string(c.file) : ""},
        {"ReadUserSetting", [&] { LocalStorage::ReadUserSetting(name); }, c.file ? "user/" + std::string(c.file) + ".json" : ""},
        {"ReadUserModelSetting", [&] { LocalStorage::ReadUserModelSetting(std::string("u1"), name); },
         c.file ? "user/u1_" + std::string(c.file) + ".json" : ""},
    };
    for (auto& e : entries) {
      SCOPED_TRACE(e.what);
      // A model that is still selected is not read again and so would write no file; clearing
      // makes each call start fresh.
      LocalStorage::ClearUserModelSetting();
      if (c.file) {
        e.call();
        EXPECT_TRUE(fs::is_regular_file(under(e.file))) << e.file;
      } else {
        EXPECT_THROW(e.call(), std::invalid_argument);
      }
    }
    if (c.file) {
      // Reading with the name as given finds what was saved under it, so both directions must
      // standardise names alike.
      EXPECT_EQ(std::get<std::string>(LocalStorage::ReadFromFile(name, false, false)), "x");
    } else {
      EXPECT_THROW(LocalStorage::ReadFromFile(name, false, false), std::invalid_argument);
    }
  }
  // Nothing outside the data folder.
  EXPECT_FALSE(fs::exists(tmp / "persist/up"));
  EXPECT_FALSE(fs::exists("/abs"));
  // SaveBytes keeps the case (the application's folder is not the write root) but confines too.
  LocalStorage::SaveBytes("Pics\\A:1.bin", "ab", 2);
  // The backslash still becomes a folder separator and the colon stays, but unlike the names
  // above, "Pics" and "A" keep their capitals.
  EXPECT_EQ(ReadFile(tmp / "app/Pics/A:1.bin"), "ab");
  EXPECT_THROW(LocalStorage::SaveBytes("..\\x.bin", "ab", 2), std::invalid_argument);
}

TEST_F(StorageFixture, IdsAndNamesThatLeaveTheirFolderAreRefused) {
  // From the user folder this would reach data/storage.json, the global settings. An id must stay
  // within the user folder, not just within the data folder.
  EXPECT_THROW(LocalStorage::ReadUserSetting("../storage"), std::invalid_argument);
  EXPECT_THROW(LocalStorage::ReadUserSetting("a\\..\\..\\x"), std::invalid_argument);
  EXPECT_THROW(LocalStorage::ReadUserModelSetting("u1", "/../../x"), std::invalid_argument);
  // The user id is confined too, not only the model name joined to it.
  EXPECT_THROW(LocalStorage::ReadUserModelSetting("../..", "x"), std::invalid_argument);
  EXPECT_THROW(LocalStorage::SaveToFile("../escape.txt", "x", false), std::invalid_argument);
  // An absolute path is refused outright and not taken as relative to the data folder.
  EXPECT_THROW(LocalStorage::SaveToFile("/tmp/escape.txt", "x", false), std::invalid_argument);
  EXPECT_THROW(LocalStorage::ReadFromFile("a/../../b", false, false), std::invalid_argument);
  EXPECT_THROW(LocalStorage::SaveBytes("../escape.bin", "x", 1), std::invalid_argument);
  EXPECT_FALSE(fs::exists(tmp / "persist/storage.json"));
  EXPECT_FALSE(fs::exists(tmp / "persist/escape.txt"));
  EXPECT_FALSE(fs::exists(tmp / "escape.bin"));
  // A refused id selects nothing.
  LocalStorage::SetValue("a", "1", true);
  // Had the refused id been selected before the check, this save would create the user folder.
  LocalStorage::SaveUserSetting();
  EXPECT_FALSE(fs::exists(data + "user"));
}

TEST_F(StorageFixture, PlainStateFiles) {
  LocalStorage::SaveVersion("10203");
  LocalStorage::SavePacket("p-7");
  LocalStorage::SaveUpdateCounter(-42);
  EXPECT_EQ(ReadFile(data + "version.txt"), "10203");
  EXPECT_EQ(ReadFile(data + "packet.txt"), "p-7");
  EXPECT_EQ(ReadFile(data + "updatecounter.txt"), "-42");  // lower-cased on disk
  EXPECT_EQ(LocalStorage::ReadVersion(), "10203");
  EXPECT_EQ(LocalStorage::ReadPacket(), "p-7");
  EXPECT_EQ(LocalStorage::ReadUpdateCounter(), -42);
  // The file holds backslash escapes as literal text. Both the small and the capital u are
  // accepted, so the two escapes become "1" and "2" and the x stays, giving "12x".
  WriteFile(data + "version.txt", "\\u0031\\U0032x");  // the unescaping pass applies
  EXPECT_EQ(LocalStorage::ReadVersion(), "12x");
}

TEST_F(StorageFixture, CounterParsing) {
  EXPECT_EQ(LocalStorage::ReadUpdateCounter(), 0);  // missing
  // The whole text must be one decimal number. White space around it and a leading sign are
  // allowed, but a second number, a lone sign or a hex prefix gives 0. One past INT32_MAX also
  // gives 0 instead of being clamped. A caller therefore can't tell a stored 0 from a missing or
  // unreadable counter.
  struct Case {
    const char* text;
    int32_t value;
  } cases[] = {
      {"abc", 0},         {"7", 7},           {" \t+12\r\n", 12},          {"-2147483648", INT32_MIN},
      {"2147483647", INT32_MAX}, {"2147483648", 0}, {"1 2", 0},  {"", 0}, {"+", 0}, {"0x10", 0},
  };
  for (auto& c : cases) {
    WriteFile(data + "updatecounter.txt", c.text);
    EXPECT_EQ(LocalStorage::ReadUpdateCounter(), c.value) << c.text;
  }
}

TEST_F(StorageFixture, AnyFileUnderTheWriteRoot) {
  LocalStorage::SaveToFile("Notes/A.txt", "caf\xC3\xA9", true);
  std::string stored = ReadFile(data + "notes/a.txt");
  // The text is 5 bytes, which Base64 turns into 8 characters, after the 32 of the digest.
  EXPECT_EQ(stored.size(), 32u + 8u);
  EXPECT_EQ(std::get<std::string>(LocalStorage::ReadFromFile("notes/a.txt", false, true)), "caf\xC3\xA9");
  EXPECT_TRUE(std::holds_alternative<std::monostate>(LocalStorage::ReadFromFile("missing.txt", false, false)));
  // No text gives an empty file even with wrapping asked for: neither digest nor Base64 is
  // written.
  LocalStorage::SaveToFile("empty.txt", std::nullopt, true);
  EXPECT_EQ(ReadFile(data + "empty.txt"), "");
  // JSON files decode through the JSON reader, escapes included.
  LocalStorage::SaveToFile("j.json", "{\"v\":\"\\u000b\\ud83d\\ude00\", \"n\":[1,2]}", true);
  auto v = LocalStorage::ReadFromFile("j.json", true, true);
  // The variant holds a shared document, and strings taken from it point into that document, so it
  // must be kept while they are in use.
  auto doc = std::get<std::shared_ptr<const rapidjson::Document>>(v);
  EXPECT_EQ(std::string((*doc)["v"].GetString()), "\x0b\xF0\x9F\x98\x80");
  EXPECT_EQ((*doc)["n"].Size(), 2u);
  LocalStorage::SaveToFile("bad.json", "{\"v\":", false);
  // Broken JSON gives the same empty result as a missing file, so callers can't tell the two
  // apart.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(LocalStorage::ReadFromFile("bad.json", true, false)));
  // A BOM written by another tool is not part of the text.
  WriteFile(data + "bom.txt", "\xEF\xBB\xBFhi");
  EXPECT_EQ(std::get<std::string>(LocalStorage::ReadFromFile("bom.txt", false, false)), "hi");
}

TEST_F(StorageFixture, SaveBytesWritesExactLengthUnderAppData) {
  // The length argument decides the file size, not the data: 3 bytes with length 5 are padded with
  // two zero bytes, and 6 bytes with length 2 are cut to "ab". Zero makes an empty file, and a
  // negative length throws.
  LocalStorage::SaveBytes("shots/a.bin", std::string_view("abc", 3), 5);
  // The expected string is built with its length, since a plain literal would end at the first
  // zero byte.
  EXPECT_EQ(ReadFile(tmp / "app/shots/a.bin"), std::string("abc\0\0", 5));
  LocalStorage::SaveBytes("shots/a.bin", "abcdef", 2);
  EXPECT_EQ(ReadFile(tmp / "app/shots/a.bin"), "ab");
  LocalStorage::SaveBytes("zero.bin", "abc", 0);
  EXPECT_EQ(ReadFile(tmp / "app/zero.bin"), "");
  EXPECT_THROW(LocalStorage::SaveBytes("neg.bin", "abc", -1), std::invalid_argument);
}

// A settings text nested deep enough to overflow a recursive reader is refused like any bad text.
TEST_F(StorageFixture, DeeplyNestedJsonIsRefusedNotOverflowed) {
  const std::string deep = "{\"a\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  // A reader that recursed per bracket would crash the whole test program here instead of failing
  // one check.
  EXPECT_FALSE(ParseSettingsJson(deep).has_value());
  // Modest nesting is still accepted, and a value that is not a string is kept as its JSON text.
  EXPECT_EQ(ParseSettingsJson("{\"a\": [[1]]}")->Find("a")->value(), "[[1]]");
  LocalStorage::enableEncrypt = false;
  LocalStorage::SaveToFile("deep.json", deep, false);
  // The general file reader takes a separate path from the settings reader and needs the same
  // limit; it reports the refusal as an empty result.
  EXPECT_TRUE(std::holds_alternative<std::monostate>(LocalStorage::ReadFromFile("deep.json", true, false)));
}
