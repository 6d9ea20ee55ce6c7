/*
 * Runs the module functions against real shared objects that lie beside the test program, and
 * checks the name mappings as plain tables. The loading tests follow a module from its Windows
 * file name through export lookup to its release, and read the last error after failures. The
 * tests built on the host root fixture work with Windows drive paths, which land under root(). The
 * name tables only compare paths; they load nothing.
 */
#include "platform/process/module.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/files/paths.h"
#include "platform/system/system.h"
#include "platform/testing/host_root_fixture.h"

namespace qvk::process {
namespace {

namespace fs = std::filesystem;

fs::path Canonical(const fs::path& p) { return fs::weakly_canonical(p); }

using AnswerFn = int(int);
using OwnPathFn = size_t(char*, size_t);
using HandleFn = const void*();

TEST(ModuleTest, OwnModuleIsTheTestProgram) {
  EXPECT_EQ(Canonical(OwnModulePath()), Canonical(fs::read_symlink("/proc/self/exe")));
  EXPECT_EQ(Canonical(OwnModuleFolder()), Canonical(test::BinDir()));
  EXPECT_EQ(text::ToUtf8(OwnModuleFileNameW()), OwnModulePath().string());
  EXPECT_NE(OwnModuleHandle(), nullptr);
  // Heap and stack memory belongs to no loaded object, so the lookups below must fail.
  int on_the_stack = 0;
  auto* heap = new int(0);
  EXPECT_FALSE(ModulePathOfAddress(heap));
  EXPECT_EQ(sys::GetLastError(), ERROR_MOD_NOT_FOUND);
  delete heap;
  EXPECT_FALSE(ModulePathOfAddress(&on_the_stack));  // the stack is no module either
}

TEST(ModuleTest, LoadsByWindowsFileNameFromTheOwnFolder) {
  Module module = LoadLibraryW(u"qvk_test_module.dll");
  ASSERT_TRUE(module);
  auto* answer = module.Proc<AnswerFn>("QvkTestModuleAnswer");
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(21), 43);
  EXPECT_EQ(Canonical(module.Path()), Canonical(test::BinDir() / "qvk_test_module.so"));

  // Inside the module, its own path and handle are the module's, not the program's.
  auto* own_path = reinterpret_cast<OwnPathFn*>(GetProcAddress(module, "QvkTestModuleOwnPath"));
  ASSERT_NE(own_path, nullptr);
  char path[4096];
  ASSERT_LT(own_path(path, sizeof path), sizeof path);
  EXPECT_EQ(Canonical(path), Canonical(module.Path()));
  auto* handle = module.Proc<HandleFn>("QvkTestModuleHandle");
  ASSERT_NE(handle, nullptr);
  // The handle the module reports for itself must equal the one found from outside through the
  // address of one of its functions, and differ from the program's.
  EXPECT_EQ(handle(), ModuleHandleOfAddress(reinterpret_cast<const void*>(answer)));
  EXPECT_NE(handle(), OwnModuleHandle());

  // Cleared first, so the code read below comes from this lookup and not from an earlier failure.
  sys::SetLastError(0);
  EXPECT_EQ(module.GetProcAddress("NoSuchExport"), nullptr);
  EXPECT_EQ(sys::GetLastError(), ERROR_PROC_NOT_FOUND);
}

TEST(ModuleTest, NameFormsAndFailures) {
  // Both forms end at qvk_test_module.so: the extension is compared without regard to case, and a
  // name with no dot gets ".so".
  for (const char16_t* name : {u"qvk_test_module.DLL", u"qvk_test_module"}) {
    EXPECT_TRUE(LoadLibraryW(name)) << text::ToUtf8(name);
  }
  // The folder from the own file name with a neighbour's name appended.
  std::u16string path = OwnModuleFileNameW();
  // The + 1 keeps the slash, which makes this a host path with its own folder, so the empty folder
  // argument is not used.
  path = path.substr(0, path.rfind(u'/') + 1) + u"qvk_test_module.dll";
  EXPECT_TRUE(LoadLibraryW(path, {}));

  sys::SetLastError(0);
  EXPECT_FALSE(LoadLibraryW(u"QVK_TEST_MODULE_MISSING.dll"));
  EXPECT_EQ(sys::GetLastError(), ERROR_MOD_NOT_FOUND);
  // The file exists beside the program, so this fails only because the folder given is the one
  // searched.
  EXPECT_FALSE(LoadLibraryW(u"qvk_test_module.dll", "/nonexistent"));
  EXPECT_EQ(sys::GetLastError(), ERROR_MOD_NOT_FOUND);
}

TEST(ModuleTest, FreeingAndMoving) {
  Module a = LoadLibraryW(u"qvk_test_module.dll");
  ASSERT_TRUE(a);
  Module b = std::move(a);
  // Reading the moved-from object is intended: the move constructor leaves its handle null.
  EXPECT_FALSE(a);
  EXPECT_TRUE(b);
  EXPECT_TRUE(FreeLibrary(b));
  EXPECT_FALSE(b);
  EXPECT_FALSE(FreeLibrary(b));
  EXPECT_EQ(sys::GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(b.GetProcAddress("QvkTestModuleAnswer"), nullptr);
}

TEST(ModuleTest, APinnedModuleStaysLoadedAfterItsLastFree) {
  // A pin lasts until the process ends, so this test takes a module that no other test here loads.
  Module module = LoadLibraryW(u"qvk_pinned_test_module.dll");
  ASSERT_TRUE(module);
  // Copied while the module is loaded; after the free, Path() returns an empty path.
  const std::string path = module.Path().string();
  const void* code = module.GetProcAddress("QvkTestModuleAnswer");
  EXPECT_TRUE(PinModuleOfAddress(code));
  EXPECT_TRUE(PinModuleOfAddress(&kThisModuleMarker));  // the test program itself
  EXPECT_FALSE(PinModuleOfAddress(nullptr));
  EXPECT_TRUE(FreeLibrary(module));
  // With RTLD_NOLOAD this succeeds only if the object is still in memory. Success adds a count,
  // which dlclose gives back.
  void* still = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  EXPECT_NE(still, nullptr);
  if (still) ::dlclose(still);
}

class ModuleHostRootTest : public test::HostRootTest {};

TEST_F(ModuleHostRootTest, MapsWindowsNamesToHostFiles) {
  const fs::path folder = "/opt/qvk/bin";
  // The last row climbs above the drive's root, so it has no host file and the result is empty.
  const struct {
    const char16_t* file;
    fs::path expected;
  } cases[] = {
      {u"QVK7100FM.dll", folder / "QVK7100FM.so"},
      {u"zp380cl.DLL", folder / "zp380cl.so"},
      {u"QVK7100 UtilityTool.exe", folder / "QVK7100 UtilityTool"},
      {u"QVK7100RC", folder / "QVK7100RC.so"},
      {u"QVK7100CMS.dat", folder / "QVK7100CMS.dat"},
      {u"/work/bin/QVK7100FM.dll", "/work/bin/QVK7100FM.so"},
      {u"3\\zp380.dll", folder / "3/zp380.so"},
      {u"C:\\Windows\\System32\\spool\\drivers\\x64\\3\\zp380.dll",
       root() / "drive_c/Windows/System32/spool/drivers/x64/3/zp380.so"},
      {u"C:\\a\\..\\..\\x.dll", fs::path()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ModuleHostFile(c.file, folder), c.expected) << text::ToUtf8(c.file);
}

TEST(ModuleTest, HostFilesGiveTheirWindowsNames) {
  const std::pair<fs::path, std::u16string> cases[] = {
      {"/opt/qvk/bin/QVK7100FM.so", u"QVK7100FM.dll"},
      {"/opt/qvk/bin/QVK7100SM", u"QVK7100SM.exe"},
      {"/opt/qvk/bin/QVK7100 UtilityTool", u"QVK7100 UtilityTool.exe"},
      {"zp380cl.so", u"zp380cl.dll"},
      {"/opt/qvk/bin/", u""},
      {"", u""},
  };
  for (const auto& [file, expected] : cases) {
    EXPECT_EQ(ModuleWindowsFileName(file), expected) << file;
    // The mapping must also lead back: "/opt/qvk/bin/QVK7100SM" gives "QVK7100SM.exe", which in
    // the parent folder is the first path again. Paths without a file name have nothing to map
    // back.
    if (!expected.empty()) {
      EXPECT_EQ(ModuleHostFile(expected, file.parent_path()), file);
    }
  }
  EXPECT_EQ(OwnModuleWindowsFileName(),
            text::ToUtf16(OwnModulePath().filename().string()) + u".exe");
}

TEST(ModuleTest, ModuleFilesOnTheHostKeepTheFolderAndMapTheName) {
  // The fifth row has its only dot in a folder name, which must not be taken for an extension.
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"C:\\Windows\\System32\\QVK7100LM.dll", u"C:\\Windows\\System32\\QVK7100LM.so"},
      {u"C:\\Windows\\System32\\QVK7100SM.exe", u"C:\\Windows\\System32\\QVK7100SM"},
      {u"C:\\Windows\\System32\\QVK7100TCPPortMonUI.DLL",
       u"C:\\Windows\\System32\\QVK7100TCPPortMonUI.so"},
      {u"C:\\Windows\\System32\\QVK7100StatusStr.ini",
       u"C:\\Windows\\System32\\QVK7100StatusStr.ini"},
      {u"C:\\Program Files.x\\tool", u"C:\\Program Files.x\\tool"},
      {u"rundll32.exe", u"rundll32"},
  };
  for (const auto& [windows, host] : cases) {
    EXPECT_EQ(ModuleFileOnHost(windows), host) << text::ToUtf8(windows);
  }
}

TEST_F(ModuleHostRootTest, LoadsFromTheSimulatedDriverDirectory) {
  const std::u16string dir = u"C:\\Windows\\System32\\spool\\drivers\\x64\\3";
  ASSERT_TRUE(files::EnsureWindowsFolder(dir));
  const fs::path host_dir = *files::HostPath(dir);
  fs::copy_file(test::BinDir() / "qvk_test_module.so", host_dir / "qvk_test_module.so");
  Module module = LoadLibraryW(dir + u"\\qvk_test_module.dll", {});
  ASSERT_TRUE(module);
  EXPECT_EQ(module.Proc<AnswerFn>("QvkTestModuleAnswer")(1), 3);

  // The temporary stream closes at the end of the statement, so the text is written before the
  // load. The file exists but lacks the ELF magic, hence the bad-format error and not the
  // missing-module one.
  std::ofstream(host_dir / "broken.so") << "not a shared object";
  EXPECT_FALSE(LoadLibraryW(dir + u"\\broken.dll", {}));
  EXPECT_EQ(sys::GetLastError(), ERROR_BAD_EXE_FORMAT);
}

}  // namespace
}  // namespace qvk::process
