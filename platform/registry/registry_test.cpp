#include "platform/registry/registry.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/system/win32_errors.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/testing/probe_dir.h"

namespace qvk::reg {
namespace {

class RegistryTest : public test::HostRootTest {};

TEST_F(RegistryTest, KeysAndValuesAreCaseInsensitive) {
  Key key;
  bool created = false;
  ASSERT_EQ(CreateKey(Hive::LocalMachine, u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run",
                      &key, &created),
            ERROR_SUCCESS);
  EXPECT_TRUE(created);
  ASSERT_EQ(SetString(key, u"QVK7100", u"C:\\Windows\\System32\\QVK7100SM.exe"), ERROR_SUCCESS);
  Key again;
  ASSERT_EQ(
      OpenKey(Hive::LocalMachine, u"software\\MICROSOFT\\windows\\currentversion\\run\\", &again),
      ERROR_SUCCESS);
  EXPECT_EQ(GetString(again, u"qvk7100"), u"C:\\Windows\\System32\\QVK7100SM.exe");
  EXPECT_EQ(OpenKey(Hive::LocalMachine, u"SOFTWARE\\Missing", &again), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(CreateKey(Hive::LocalMachine, u"Software", &again, &created), ERROR_SUCCESS);
  EXPECT_FALSE(created);
}

TEST_F(RegistryTest, QueryFollowsTheSizeProtocol) {
  Key key;
  ASSERT_EQ(CreateKey(Hive::CurrentUser, u"Printers\\DevModes2", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"Card", u"abc"), ERROR_SUCCESS);
  uint32_t type = 0, size = 0;
  ASSERT_EQ(QueryValue(key, u"Card", &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 8u);  // three characters and the terminator
  uint8_t small[4];
  size = sizeof small;
  EXPECT_EQ(QueryValue(key, u"Card", &type, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 8u);
  uint8_t exact[8];
  size = sizeof exact;
  EXPECT_EQ(QueryValue(key, u"Card", &type, exact, &size), ERROR_SUCCESS);
  EXPECT_EQ(StringFromData(exact), u"abc");
  EXPECT_EQ(QueryValue(key, u"Other", &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, TypedValuesRoundTrip) {
  Key key;
  ASSERT_EQ(CreateKey(Hive::LocalMachine, u"SOFTWARE\\Test", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, u"Port Number", 7), ERROR_SUCCESS);
  ASSERT_EQ(SetMultiString(key, u"List", {u"a", u"bc"}), ERROR_SUCCESS);
  const uint8_t blob[] = {1, 0, 2};
  ASSERT_EQ(SetValue(key, u"Bin", REG_BINARY, blob), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"Path", u"%TEMP%\\x", REG_EXPAND_SZ), ERROR_SUCCESS);
  EXPECT_EQ(GetDword(key, u"Port Number"), 7u);
  EXPECT_EQ(GetValue(key, u"List")->data,
            (std::vector<uint8_t>{'a', 0, 0, 0, 'b', 0, 'c', 0, 0, 0, 0, 0}));
  EXPECT_EQ(GetValue(key, u"Bin")->data, (std::vector<uint8_t>{1, 0, 2}));
  EXPECT_EQ(GetString(key, u"Path"), u"%TEMP%\\x");
  EXPECT_FALSE(GetDword(key, u"Bin").has_value());

  Value v;
  std::vector<std::u16string> names;
  for (uint32_t i = 0; EnumValue(key, i, &v) == ERROR_SUCCESS; ++i) names.push_back(v.name);
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Port Number", u"List", u"Bin", u"Path"}));
  EXPECT_EQ(DeleteValue(key, u"list"), ERROR_SUCCESS);
  EXPECT_EQ(DeleteValue(key, u"list"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteKeyRefusesSubkeysDeleteTreeRemovesAll) {
  Key job;
  ASSERT_EQ(CreateKey(Hive::LocalMachine, u"Data\\KR_Data\\Job 12", &job), ERROR_SUCCESS);
  ASSERT_EQ(SetString(job, u"1_Overlay", u"x"), ERROR_SUCCESS);
  Key other;
  ASSERT_EQ(CreateKey(Hive::LocalMachine, u"Data\\KR_Data2", &other), ERROR_SUCCESS);
  EXPECT_EQ(DeleteKey(Hive::LocalMachine, u"Data\\KR_Data"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(DeleteTree(Hive::LocalMachine, u"Data\\KR_Data"), ERROR_SUCCESS);
  EXPECT_EQ(OpenKey(Hive::LocalMachine, u"Data\\KR_Data\\Job 12", &job), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(GetValue(job, u"1_Overlay").has_value());
  EXPECT_EQ(OpenKey(Hive::LocalMachine, u"Data\\KR_Data2", &other), ERROR_SUCCESS);
  Key data;
  ASSERT_EQ(OpenKey(Hive::LocalMachine, u"Data", &data), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(data), (std::vector<std::u16string>{u"KR_Data2"}));
}

// SubKeys lists in one pass what EnumKey gives index by index: every
// subkey once, in its spelling, in the same order, none below them.
TEST_F(RegistryTest, SubKeysAreThoseEnumKeyGivesInItsOrder) {
  Key parent, child;
  ASSERT_EQ(CreateKey(Hive::LocalMachine, u"SOFTWARE\\Jobs", &parent), ERROR_SUCCESS);
  for (const char16_t* name : {u"b", u"A", u"c10", u"C2", u"a1", u"Job 7"}) {
    ASSERT_EQ(CreateKey(parent, name, &child), ERROR_SUCCESS);
  }
  ASSERT_EQ(CreateKey(parent, u"b\\below", &child), ERROR_SUCCESS);
  std::vector<std::u16string> enumerated;
  std::u16string name;
  for (uint32_t i = 0; EnumKey(parent, i, &name) == ERROR_SUCCESS; ++i) enumerated.push_back(name);
  EXPECT_EQ(enumerated.size(), 6u);
  EXPECT_EQ(SubKeys(parent), enumerated);
  EXPECT_EQ(EnumKey(parent, 6, &name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, AKeyNameWithANulIsRefusedAndLeavesNothing) {
  Key key;
  const std::u16string odd(u"SOFTWARE\\Odd\0Name\\Sub", 21);
  EXPECT_EQ(CreateKey(Hive::LocalMachine, odd, &key), ERROR_INVALID_NAME);
  ASSERT_EQ(CreateKey(Hive::LocalMachine, u"SOFTWARE", &key), ERROR_SUCCESS);
  EXPECT_EQ(CreateKey(key, std::u16string(u"A\0B", 3), &key), ERROR_INVALID_NAME);
  ASSERT_EQ(OpenKey(Hive::LocalMachine, u"SOFTWARE", &key), ERROR_SUCCESS);
  EXPECT_TRUE(SubKeys(key).empty());
}

TEST_F(RegistryTest, CurrentUserIsBelowUsers) {
  Key key;
  ASSERT_EQ(CreateKey(Hive::CurrentUser, u"Printers", &key), ERROR_SUCCESS);
  EXPECT_EQ(OpenKey(Hive::Users, CurrentUserSid() + u"\\Printers", &key), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ThreadsWriteConcurrently) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      Key key;
      CreateKey(Hive::LocalMachine, u"SOFTWARE\\Concurrent", &key);
      for (int i = 0; i < 25; ++i) {
        SetDword(key, u"v" + std::u16string(1, char16_t(u'a' + t)) + char16_t(u'a' + i), i);
      }
    });
  }
  for (auto& th : threads) th.join();
  Key key;
  ASSERT_EQ(OpenKey(Hive::LocalMachine, u"SOFTWARE\\Concurrent", &key), ERROR_SUCCESS);
  uint32_t count = 0;
  while (EnumValue(key, count, nullptr) == ERROR_SUCCESS) ++count;
  EXPECT_EQ(count, 100u);
}

// A database of random bytes is no empty registry: every call says the
// database is bad (not "not found", which callers take for "make it"), the
// conveniences give nothing, and the file is left as it was.
TEST_F(RegistryTest, ADatabaseOfRandomBytesFailsEveryCallAndIsLeftAsItWas) {
  const std::string spoilt = test::SpoilMachineDatabase(root());
  const Key key{Hive::LocalMachine, u"SOFTWARE\\Test"};
  const uint8_t data[] = {1};
  uint32_t size = 0;
  std::u16string name;
  Value value;
  const struct {
    const char* call;
    uint32_t status;
  } cases[] = {
      {"CreateKey", CreateKey(Hive::LocalMachine, u"SOFTWARE\\Test", nullptr)},
      {"OpenKey", OpenKey(Hive::LocalMachine, u"SOFTWARE", nullptr)},
      {"OpenKey of HKCU", OpenKey(Hive::CurrentUser, u"Printers", nullptr)},
      {"QueryValue", QueryValue(key, u"Name", nullptr, nullptr, &size)},
      {"SetValue", SetValue(key, u"Name", REG_BINARY, data)},
      {"DeleteValue", DeleteValue(key, u"Name")},
      {"DeleteKey", DeleteKey(Hive::LocalMachine, u"SOFTWARE\\Test")},
      {"DeleteTree", DeleteTree(Hive::LocalMachine, u"SOFTWARE")},
      {"EnumKey", EnumKey(key, 0, &name)},
      {"EnumValue", EnumValue(key, 0, &value)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.status, ERROR_BADDB) << c.call;
  EXPECT_EQ(GetString(key, u"Name"), std::nullopt);
  EXPECT_TRUE(SubKeys(Key{Hive::LocalMachine, u""}).empty());
  EXPECT_EQ(UnreadableDatabase(),
            (root() / "machine.db").string() + " cannot be read: not a database");
  EXPECT_EQ(test::FileBytes(root() / "machine.db"), spoilt);
  EXPECT_FALSE(std::filesystem::exists(root() / "machine.db-wal"));
}

// A file that is SQLite's to its header but damaged further in is found so
// before anything is written to it: not even its journal mode changes.
TEST_F(RegistryTest, ADatabaseDamagedPastItsHeaderFailsEveryCallAndIsLeftAsItWas) {
  const auto file = root() / "machine.db";
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(file.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other,
                         "CREATE TABLE reg_keys(hive INTEGER, path TEXT, display TEXT,"
                         " parent TEXT, PRIMARY KEY(hive, path));"
                         "CREATE TABLE reg_values(id INTEGER PRIMARY KEY AUTOINCREMENT,"
                         " hive INTEGER, key TEXT, folded TEXT, name TEXT, type INTEGER, data BLOB,"
                         " UNIQUE(hive, key, folded));"
                         "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 200)"
                         " INSERT INTO reg_values(hive, key, folded, name, type, data)"
                         " SELECT 2, 'SOFTWARE', 'v' || i, 'v' || i, 3, zeroblob(100) FROM n;",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  std::string bytes = test::FileBytes(file);
  constexpr size_t kPage = 4096;  // SQLite's default page size
  ASSERT_GT(bytes.size(), 4 * kPage);
  bytes.replace(3 * kPage + 8, 64, 64, '\xFF');  // a page's cells, past the header page
  std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

  EXPECT_EQ(OpenKey(Hive::LocalMachine, u"SOFTWARE", nullptr), ERROR_BADDB);
  EXPECT_EQ(CreateKey(Hive::LocalMachine, u"SOFTWARE\\Test", nullptr), ERROR_BADDB);
  EXPECT_EQ(UnreadableDatabase(), file.string() + " cannot be read: the database is damaged");
  EXPECT_EQ(test::FileBytes(file), bytes);
}

TEST_F(RegistryTest, ADatabaseMendedOrRemovedServesAgainAndAMissingOneIsAnEmptyRegistry) {
  test::SpoilMachineDatabase(root());
  EXPECT_EQ(OpenKey(Hive::LocalMachine, u"SOFTWARE", nullptr), ERROR_BADDB);
  std::filesystem::remove(root() / "machine.db");
  EXPECT_EQ(UnreadableDatabase(), std::nullopt);  // made, empty
  EXPECT_EQ(OpenKey(Hive::LocalMachine, u"SOFTWARE", nullptr), ERROR_FILE_NOT_FOUND);
  Key key;
  ASSERT_EQ(CreateKey(Hive::LocalMachine, u"SOFTWARE\\Mended", &key), ERROR_SUCCESS);
  EXPECT_EQ(SetString(key, u"Name", u"again"), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, u"Name"), u"again");
}

// A database this code did not write (planted, or mended by hand) may hold
// NULL where the registry keeps names: they read as empty names.
TEST_F(RegistryTest, NullNamesInTheDatabaseReadAsEmpty) {
  Key key;
  ASSERT_EQ(CreateKey(Hive::LocalMachine, u"SOFTWARE\\Planted", &key), ERROR_SUCCESS);
  ASSERT_EQ(SetString(key, u"Name", u"value"), ERROR_SUCCESS);
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open((root() / "machine.db").c_str(), &other), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(other,
                         "UPDATE reg_values SET name=NULL, data=NULL;"
                         " UPDATE reg_keys SET display=NULL",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(other);
  Value value;
  ASSERT_EQ(EnumValue(key, 0, &value), ERROR_SUCCESS);
  EXPECT_EQ(value.name, u"");
  EXPECT_TRUE(value.data.empty());
  EXPECT_EQ(GetValue(key, u"name")->name, u"");
  EXPECT_EQ(SubKeys(Key{Hive::LocalMachine, u"SOFTWARE"}), std::vector<std::u16string>{u""});
}

std::string RunProbe(const std::string& args) {
  const std::string cmd = (test::ProbeDir() / "qvk_registry_probe").string() + " " + args;
  std::string out;
  if (FILE* p = ::popen(cmd.c_str(), "r")) {
    char buf[256];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    ::pclose(p);
  }
  return out;
}

TEST_F(RegistryTest, AnotherProcessSeesTheSameRegistry) {
  RunProbe("set 'SOFTWARE\\Shared' Name 'from child'");
  Key key;
  ASSERT_EQ(OpenKey(Hive::LocalMachine, u"SOFTWARE\\Shared", &key), ERROR_SUCCESS);
  EXPECT_EQ(GetString(key, u"Name"), u"from child");
  ASSERT_EQ(SetString(key, u"Back", u"from parent"), ERROR_SUCCESS);
  EXPECT_EQ(RunProbe("get 'SOFTWARE\\Shared' Back"), "from parent\n");
}

}  // namespace
}  // namespace qvk::reg
