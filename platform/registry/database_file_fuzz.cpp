// Fuzzes the registry over a database file it did not write: the input is
// the host root's "machine.db" as a damaged disk or a planted file leaves it.
// Whatever the bytes, every call answers with a status, and a file refused as
// unreadable is left as it was.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include "platform/registry/registry.h"
#include "platform/system/host_root.h"
#include "platform/system/win32_errors.h"
#include "platform/testing/fuzz_check.h"
#include "platform/testing/fuzz_host_root.h"

namespace {

using namespace qvk::reg;
using qvk::ERROR_BADDB;
using qvk::ERROR_SUCCESS;
using qvk::test::Check;

// Each input is the database of a root other than the last one's, so that
// the registry opens it afresh instead of serving the connection it keeps.
std::filesystem::path NextRoot() {
  static unsigned inputs = 0;
  const auto root = qvk::test::UseFuzzHostRoot() / std::to_string(inputs++ % 2);
  ::setenv("QVK_HOST_ROOT", root.c_str(), 1);
  std::error_code ignored;
  std::filesystem::remove_all(root, ignored);
  std::filesystem::create_directories(root, ignored);
  return root;
}

std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A call on a database that cannot serve: refused as a bad database, or as
// one that cannot be used (SQLite reads it but may not write it), never as
// "not found" or done.
bool RefusedAsNoDatabase(uint32_t status) {
  return status == ERROR_BADDB || status == qvk::ERROR_REGISTRY_IO_FAILED;
}

void ReadEverything() {
  const Key root{Hive::LocalMachine, u""};
  for (const std::u16string& name : SubKeys(root)) {
    Key key;
    if (OpenKey(root, name, &key) != ERROR_SUCCESS) continue;
    Value value;
    for (uint32_t index = 0; index < 8 && EnumValue(key, index, &value) == ERROR_SUCCESS; ++index)
      GetValue(key, value.name);
    std::u16string sub;
    EnumKey(key, 0, &sub);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::filesystem::path file = NextRoot() / "machine.db";
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::ofstream(file, std::ios::binary) << bytes;
  if (UnreadableDatabase()) {
    Check(RefusedAsNoDatabase(OpenKey(Hive::LocalMachine, u"SOFTWARE", nullptr)));
    Check(RefusedAsNoDatabase(CreateKey(Hive::LocalMachine, u"SOFTWARE\\Fuzz", nullptr)));
    Check(FileBytes(file) == bytes);
    return 0;
  }
  ReadEverything();
  Key key;
  if (CreateKey(Hive::LocalMachine, u"SOFTWARE\\Fuzz", &key) == ERROR_SUCCESS)
    SetString(key, u"Name", u"value");
  ReadEverything();
  return 0;
}
