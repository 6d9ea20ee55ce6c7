/*
 * Checks how a job's stored values are found and deleted and how its folder is removed, against a
 * test print queue, registry and drive. The fixture adds one queue and keeps a handle to it; its
 * helpers plant values in the printer data or in the registry copy, with different paths where a
 * test must tell which store answered. Folder tests create real files and links on the host and
 * look there afterwards. The last test runs the same clean-up through the exports of the engine
 * module.
 */
#include "driver/cardfm/masks/job_side_data.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "driver/cardfm/module/exports.h"
#include "driver/cardfm/testing/printer_job_fixture.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/registry/registry.h"
#include "platform/spool/printer_data.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

namespace fs = std::filesystem;

// SetRegistry builds its key from this name too, so the queue and its registry copy stay in step.
constexpr std::u16string_view kPrinter = u"Card Printer";

class SideDataTest : public qvk::test::HostRootTest {
 protected:
  // The base class goes first here and last in TearDown, so the queue is opened and closed while
  // the host root is in place.
  void SetUp() override {
    HostRootTest::SetUp();
    spool::PrinterInfo2 info;
    info.printerName = std::u16string(kPrinter);
    ASSERT_TRUE(spool::AddPrinter(info));
    ASSERT_TRUE(spool::OpenPrinter(kPrinter, &printer_));
  }
  void TearDown() override {
    spool::ClosePrinter(printer_);
    HostRootTest::TearDown();
  }

  // ASSERT_EQ leaves just this helper when the write fails; the calling test goes on to its own
  // checks.
  void SetPrinterData(std::u16string_view job, std::u16string_view name,
                      std::u16string_view value) {
    ASSERT_EQ(spool::SetPrinterDataEx(printer_, u"KR_Data\\" + std::u16string(job), name,
                                      reg::REG_SZ, reg::DataFromString(value)),
              ERROR_SUCCESS);
  }
  // For job "Doc1" the key is "KR\Card Printer\KR_Data\Doc1" in the current user's hive.
  void SetRegistry(std::u16string_view job, std::u16string_view name, std::u16string_view value) {
    reg::Key key;
    ASSERT_EQ(reg::CreateKey(
                  reg::Hive::CurrentUser,
                  u"KR\\" + std::u16string(kPrinter) + u"\\KR_Data\\" + std::u16string(job), &key),
              ERROR_SUCCESS);
    ASSERT_EQ(reg::SetString(key, name, value), ERROR_SUCCESS);
  }
  // Asks for the subkeys just to get the status: a job key that holds values but no subkeys still
  // counts as existing.
  bool PrinterDataKeyExists(std::u16string_view job) {
    std::vector<std::u16string> keys;
    return spool::EnumPrinterKey(printer_, u"KR_Data\\" + std::u16string(job), &keys) ==
           ERROR_SUCCESS;
  }
  bool RegistryKeyExists(std::u16string_view job) {
    return reg::OpenKey(reg::Hive::CurrentUser,
                        u"KR\\" + std::u16string(kPrinter) + u"\\KR_Data\\" + std::u16string(job),
                        nullptr) == ERROR_SUCCESS;
  }
  // Dereferences the result unchecked, so the path has to be one that maps to the host.
  static fs::path Host(std::u16string_view windows_path) { return *files::HostPath(windows_path); }
  // The parent folders come first because opening a stream creates no directories. The stream is a
  // temporary, closed at the end of its statement, so the file is written out before a removal
  // runs.
  static void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "x";
  }

  // For the calls that take a handle, and for planting values; the functions that take a queue
  // name open a handle of their own.
  spool::PrinterHandle printer_ = nullptr;
};

// Job, page and layer have to match together: page 3 or job "Doc2" finds nothing although the
// layer name is the same.
TEST_F(SideDataTest, ReadsTheValueOfThePageAndLayerFromThePrinterData) {
  SetPrinterData(u"Doc1", u"1_H_1", u"C:\\Job\\front.bmp");
  SetPrinterData(u"Doc1", u"2_H_1", u"C:\\Job\\back.bmp");
  // Another path under the same name: if the registry were asked first, page 2 would give
  // C:\Registry\back.bmp.
  SetRegistry(u"Doc1", u"2_H_1", u"C:\\Registry\\back.bmp");
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 1, u"H_1"), u"C:\\Job\\front.bmp");
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 2, u"H_1"), u"C:\\Job\\back.bmp");
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 3, u"H_1"), std::nullopt);
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc2", 1, u"H_1"), std::nullopt);
  EXPECT_EQ(ReadKrDataValue(spool::InvalidPrinterHandle(), u"Doc1", 1, u"H_1"), std::nullopt);
}

// The registry path contains the queue's name, which the reader gets from the spooler through the
// handle. When GetPrinter gives no name, the copy cannot be located and the result is nullopt,
// even though the value is there.
TEST_F(SideDataTest, FallsBackToTheRegistryCopyUnderTheQueuesName) {
  SetRegistry(u"Doc1", u"2_S_1", u"C:\\Registry\\silver.bmp");
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 2, u"S_1"), u"C:\\Registry\\silver.bmp");
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 2, u"I_1"), std::nullopt);
  // The registry is reached through the queue the handle names.
  EXPECT_EQ(ReadKrDataValue(nullptr, u"Doc1", 2, u"S_1"), std::nullopt);
  spool::FailNextCall("GetPrinter", ERROR_INVALID_HANDLE);
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 2, u"S_1"), std::nullopt);
  spool::ClearInjectedFailures();
}

// The printer data is read in two calls, one for the size and one for the bytes. Once the first
// has reported a value, a failure of the second ends the lookup; a failure of the first counts as
// no value, and the registry is tried.
TEST_F(SideDataTest, AValueThePrinterDataFailsToDeliverSkipsTheRegistry) {
  SetPrinterData(u"Doc1", u"2_H_1", u"C:\\Job\\back.bmp");
  SetRegistry(u"Doc1", u"2_H_1", u"C:\\Registry\\back.bmp");
  // The two trailing arguments let one call pass and fail the one after it.
  spool::FailNextCall("GetPrinterDataEx", ERROR_INVALID_HANDLE, 1, 1);  // the second read
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 2, u"H_1"), std::nullopt);
  spool::FailNextCall("GetPrinterDataEx", ERROR_INVALID_HANDLE);  // the size query
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 2, u"H_1"), u"C:\\Registry\\back.bmp");
  spool::ClearInjectedFailures();
}

TEST_F(SideDataTest, AValueIsReadUpToItsStoredLength) {
  // Four UTF-16 units, low byte first, 8 bytes in all and no terminating zero. The reader has to
  // take the end of the text from the stored length, not from a NUL.
  const std::vector<uint8_t> unterminated = {'C', 0, ':', 0, '\\', 0, 'a', 0};
  ASSERT_EQ(
      spool::SetPrinterDataEx(printer_, u"KR_Data\\Doc1", u"1_W_1", reg::REG_SZ, unterminated),
      ERROR_SUCCESS);
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 1, u"W_1"), u"C:\\a");
}

TEST_F(SideDataTest, NamesThatNameNoJobOrDoNotFitAreRefused) {
  // Planted directly in "KR_Data", where an empty job key or a lone backslash would lead if it
  // were accepted. So nullopt below means refused, not missing.
  ASSERT_EQ(spool::SetPrinterDataEx(printer_, u"KR_Data", u"1_H_1", reg::REG_SZ,
                                    reg::DataFromString(u"C:\\a.bmp")),
            ERROR_SUCCESS);
  EXPECT_EQ(ReadKrDataValue(printer_, u"", 1, u"H_1"), std::nullopt);
  EXPECT_EQ(ReadKrDataValue(printer_, u"\\", 1, u"H_1"), std::nullopt);
  const std::u16string longJob(252, u'j');  // "KR_Data\" + 252 characters: 260, no room left
  // The value does exist under the full key, so the nullopt that follows comes from the length
  // limit.
  SetPrinterData(longJob, u"1_H_1", u"C:\\a.bmp");
  EXPECT_EQ(ReadKrDataValue(printer_, longJob, 1, u"H_1"), std::nullopt);
  // These 251 characters are what a cut of the longer key to 259 would leave (8 + 251). Nothing is
  // stored there until the next line; after it the same key reads normally, which puts the limit
  // between 259 and 260.
  EXPECT_EQ(ReadKrDataValue(printer_, longJob.substr(1), 1, u"H_1"), std::nullopt);
  SetPrinterData(longJob.substr(1), u"1_H_1", u"C:\\b.bmp");
  EXPECT_EQ(ReadKrDataValue(printer_, longJob.substr(1), 1, u"H_1"), u"C:\\b.bmp");
  SetPrinterData(u"Doc1", u"65535_ABCDEFGHI", u"C:\\c.bmp");  // 15 characters fit in 16
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 65535, u"ABCDEFGHI"), u"C:\\c.bmp");
  // Five digits, "_" and ten letters make 16 characters, one too many. Cut to 15, the name would
  // be the one stored just above and give C:\c.bmp.
  SetPrinterData(u"Doc1", u"65535_ABCDEFGHIJ", u"C:\\d.bmp");
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 65535, u"ABCDEFGHIJ"), std::nullopt);
  // A NUL inside a name would cut it to another job's name.
  EXPECT_EQ(ReadKrDataValue(printer_, std::u16string_view(u"Doc1\0x", 6), 65535, u"ABCDEFGHI"),
            std::nullopt);
  // The same name is refused for deletion; cut at the NUL it would take Doc1's key, which the next
  // line finds in place.
  EXPECT_FALSE(DeleteKrDataKey(kPrinter, std::u16string_view(u"Doc1\0x", 6)));
  EXPECT_TRUE(PrinterDataKeyExists(u"Doc1"));
}

// Doc1 has its folder in the printer data, Doc2 in the registry copy, Doc3 in neither.
TEST_F(SideDataTest, ReadsTheOverlayerFolderOnAQueueItOpensByName) {
  SetPrinterData(u"Doc1", u"Overlayer", u"C:\\Jobs\\Doc1");
  SetRegistry(u"Doc2", u"Overlayer", u"C:\\Jobs\\Doc2");
  EXPECT_EQ(ReadKrOverlayer(kPrinter, u"Doc1"), u"C:\\Jobs\\Doc1");
  EXPECT_EQ(ReadKrOverlayer(kPrinter, u"Doc2"), u"C:\\Jobs\\Doc2");
  EXPECT_EQ(ReadKrOverlayer(kPrinter, u"Doc3"), std::nullopt);
  // A registry copy for a queue that was not added. The value exists, so the nullopt below shows
  // that a queue which cannot be opened stops the lookup before the registry.
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(reg::Hive::CurrentUser, u"KR\\Gone\\KR_Data\\Doc1", &key),
            ERROR_SUCCESS);
  ASSERT_EQ(reg::SetString(key, u"Overlayer", u"C:\\Jobs\\Doc1"), ERROR_SUCCESS);
  EXPECT_EQ(ReadKrOverlayer(u"Gone", u"Doc1"), std::nullopt);  // no queue: no registry either
  EXPECT_EQ(OpenJobPrinter(u"Gone"), spool::InvalidPrinterHandle());
}

TEST_F(SideDataTest, DeletesTheJobsKeysAndNoOtherJobs) {
  SetPrinterData(u"Doc1", u"1_H_1", u"C:\\a.bmp");
  SetPrinterData(u"Doc2", u"1_H_1", u"C:\\b.bmp");
  SetRegistry(u"Doc1", u"1_H_1", u"C:\\a.bmp");
  SetRegistry(u"Doc2", u"1_H_1", u"C:\\b.bmp");
  // The refusals run while both stores still hold Doc1, so the two checks after them can show that
  // nothing was deleted.
  EXPECT_FALSE(DeleteKrDataKey(u"Gone", u"Doc1"));  // no queue: nothing deleted
  EXPECT_FALSE(DeleteKrDataKey(kPrinter, u""));
  EXPECT_FALSE(DeleteKrDataKey(kPrinter, u"\\\\"));
  EXPECT_TRUE(PrinterDataKeyExists(u"Doc1"));
  EXPECT_TRUE(RegistryKeyExists(u"Doc1"));

  // One call clears both stores, but its result speaks for the registry key alone. That is why
  // Doc3 below, which has no registry key, loses its printer data and the call still gives false.
  EXPECT_TRUE(DeleteKrDataKey(kPrinter, u"Doc1"));
  EXPECT_FALSE(PrinterDataKeyExists(u"Doc1"));
  EXPECT_FALSE(RegistryKeyExists(u"Doc1"));
  EXPECT_TRUE(PrinterDataKeyExists(u"Doc2"));
  EXPECT_TRUE(RegistryKeyExists(u"Doc2"));
  EXPECT_FALSE(DeleteKrDataKey(kPrinter, u"Doc1"));  // the registry key is gone already

  SetPrinterData(u"Doc3", u"1_H_1", u"C:\\c.bmp");  // printer data only
  EXPECT_FALSE(DeleteKrDataKey(kPrinter, u"Doc3"));
  EXPECT_FALSE(PrinterDataKeyExists(u"Doc3"));
}

// Files at three depths and a folder without files. The parent C:\Jobs has to stay, since removal
// covers the named folder and what is below it.
TEST_F(SideDataTest, RemovesANestedFolder) {
  const fs::path folder = Host(u"C:\\Jobs\\Doc1");
  Touch(folder / "a.bmp");
  Touch(folder / "sub" / "b.bmp");
  Touch(folder / "sub" / "deeper" / "c.txt");
  fs::create_directories(folder / "empty");
  EXPECT_TRUE(RemoveDirectoryTree(u"C:\\Jobs\\Doc1"));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_TRUE(fs::exists(folder.parent_path()));
  EXPECT_FALSE(RemoveDirectoryTree(u"C:\\Jobs\\Doc1"));  // nothing left to remove
}

TEST_F(SideDataTest, LinksAreRemovedWithoutBeingFollowed) {
  const fs::path keep = Host(u"C:\\Keep");
  Touch(keep / "precious.txt");
  const fs::path folder = Host(u"C:\\Jobs\\Doc1");
  Touch(folder / "a.bmp");
  // Entering this link would empty C:\Keep, so the file that survives there is the proof that the
  // link itself was removed.
  fs::create_directory_symlink(keep, folder / "linked-folder");
  fs::create_symlink(keep / "precious.txt", folder / "linked-file");
  // A removal that entered this link would work its way through the host's own root folder.
  fs::create_directory_symlink("/", folder / "linked-root");
  EXPECT_TRUE(RemoveDirectoryTree(u"C:\\Jobs\\Doc1"));
  // symlink_status looks at the entry itself. Plain exists on a path follows links and would
  // report a link with a missing target as absent.
  EXPECT_FALSE(fs::exists(fs::symlink_status(folder)));
  EXPECT_TRUE(fs::exists(keep / "precious.txt"));

  // A link given as the folder: the link goes, what it names stays.
  fs::create_directory_symlink(keep, Host(u"C:\\Jobs\\Doc2"));
  EXPECT_TRUE(RemoveDirectoryTree(u"C:\\Jobs\\Doc2"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(Host(u"C:\\Jobs\\Doc2"))));
  EXPECT_TRUE(fs::exists(keep / "precious.txt"));
}

TEST_F(SideDataTest, RefusesFoldersOutsideTheNamedOne) {
  const fs::path keep = Host(u"C:\\Keep");
  Touch(keep / "precious.txt");
  Touch(Host(u"C:\\Jobs\\file.txt"));
  // A parent that leads off the simulated drive.
  const fs::path outside = root() / "outside";
  Touch(outside / "victim" / "precious.txt");
  // Here the link is a parent of the folder to remove, and "victim" behind it is a real folder.
  // That is refused, unlike a link given as the folder itself, where just the link goes.
  fs::create_directory_symlink(outside, Host(u"C:\\Escape"));
  // In order: an empty path, four forms that name no more than a drive, two paths without a drive,
  // one with "..", a network share, a file, and a folder behind the link.
  for (const std::u16string_view refused :
       {u"", u"C:\\", u"C:", u"C:\\.", u"c:/", u"Keep", u"\\Keep", u"C:\\Jobs\\..\\Keep",
        u"\\\\server\\share\\Keep", u"C:\\Jobs\\file.txt", u"C:\\Escape\\victim"}) {
    EXPECT_FALSE(RemoveDirectoryTree(refused)) << text::ToUtf8(refused);
  }
  EXPECT_TRUE(fs::exists(keep / "precious.txt"));
  EXPECT_TRUE(fs::exists(Host(u"C:\\Jobs\\file.txt")));
  EXPECT_TRUE(fs::exists(outside / "victim" / "precious.txt"));
}

TEST_F(SideDataTest, NestingBeyondTheLimitIsLeftInPlace) {
  fs::path deep = Host(u"C:\\Jobs\\Deep");
  // Counting from 0 to kMaxRemovalDepth + 1 inclusive makes 258 levels below "Deep", against a
  // limit of 256.
  for (int i = 0; i <= kMaxRemovalDepth + 1; ++i) deep /= "d";
  fs::create_directories(deep);
  // A folder that is not empty cannot be removed, so what stays at the bottom keeps its parents up
  // to "Deep", and the result is false.
  EXPECT_FALSE(RemoveDirectoryTree(u"C:\\Jobs\\Deep"));
  EXPECT_TRUE(fs::exists(deep));
}

TEST_F(SideDataTest, TheEndOfTheDocumentRemovesAllTheSideData) {
  SetPrinterData(u"Doc1", u"1_H_1", u"C:\\Jobs\\Doc1\\h.bmp");
  // The path sits in the very key that the clean-up deletes, so it has to be read before the keys
  // go.
  SetPrinterData(u"Doc1", u"Overlayer", u"C:\\Jobs\\Doc1");
  SetRegistry(u"Doc1", u"1_H_1", u"C:\\Jobs\\Doc1\\h.bmp");
  SetPrinterData(u"Doc2", u"Overlayer", u"C:\\Jobs\\Doc2");
  Touch(Host(u"C:\\Jobs\\Doc1\\h.bmp"));
  Touch(Host(u"C:\\Jobs\\Doc1\\sub\\x.bmp"));
  Touch(Host(u"C:\\Jobs\\Doc2\\h.bmp"));
  // The record supplies both names: DocName is the job key and DeviceName the queue to open.
  DocumentRecord document{};
  text::CopyBounded(document.DocName, u"Doc1");
  text::CopyBounded(document.DeviceName, kPrinter);
  RemoveJobSideData(document);
  EXPECT_FALSE(PrinterDataKeyExists(u"Doc1"));
  EXPECT_FALSE(RegistryKeyExists(u"Doc1"));
  EXPECT_FALSE(fs::exists(Host(u"C:\\Jobs\\Doc1")));
  EXPECT_EQ(ReadKrDataValue(printer_, u"Doc1", 1, u"H_1"), std::nullopt);
  EXPECT_TRUE(PrinterDataKeyExists(u"Doc2"));
  EXPECT_TRUE(fs::exists(Host(u"C:\\Jobs\\Doc2\\h.bmp")));
  RemoveJobSideData(document);  // nothing left: nothing happens
}

// The job has no printer data at all, which must not stop the rest: the folder's path comes from
// the registry copy, and that key and the folder still go.
TEST_F(SideDataTest, TheFolderFromTheRegistryCopyIsRemovedToo) {
  SetRegistry(u"Doc1", u"Overlayer", u"C:\\Jobs\\Doc1");
  Touch(Host(u"C:\\Jobs\\Doc1\\h.bmp"));
  RemoveJobSideData(kPrinter, u"Doc1");
  EXPECT_FALSE(RegistryKeyExists(u"Doc1"));
  EXPECT_FALSE(fs::exists(Host(u"C:\\Jobs\\Doc1")));
}

// The same through the engine as the rendering plug-in meets it: ZEndDoc
// removes the job's side data.
class EndOfDocumentTest : public test::PrinterJobTest {};

TEST_F(EndOfDocumentTest, ZEndDocRemovesTheJobsSideData) {
  settings::DocumentRecord document = test::MakeDocument();
  // The clean-up opens the queue by this name, so it has to be the queue on which the values are
  // planted.
  text::CopyBounded(document.DeviceName, u"Card Printer");
  const std::u16string job(text::View(document.DocName));
  ASSERT_EQ(spool::SetPrinterDataEx(printer_, u"KR_Data\\" + job, u"Overlayer", reg::REG_SZ,
                                    reg::DataFromString(u"C:\\Jobs\\card")),
            ERROR_SUCCESS);
  reg::Key key;
  ASSERT_EQ(reg::CreateKey(reg::Hive::CurrentUser, u"KR\\Card Printer\\KR_Data\\" + job, &key),
            ERROR_SUCCESS);
  ASSERT_EQ(reg::SetString(key, u"1_H_1", u"C:\\Jobs\\card\\h.bmp"), ERROR_SUCCESS);
  const auto folder = *files::HostPath(u"C:\\Jobs\\card");
  fs::create_directories(folder / "sub");
  std::ofstream(folder / "sub" / "h.bmp") << "x";

  // The engine is loaded as a module and its functions are looked up by export name, so the path
  // from ZEndDoc to the clean-up is tested and not just the function at its end.
  process::Module engine = process::LoadLibraryW(u"QVK7100FM.dll", qvk::test::BinDir());
  ASSERT_TRUE(engine);
  const auto startJob = engine.Proc<int()>("ZStartJob");
  const auto startDoc = reinterpret_cast<ZStartDocFn>(engine.GetProcAddress("ZStartDoc"));
  const auto endDoc = engine.Proc<int()>("ZEndDoc");
  const auto endJob = engine.Proc<int()>("ZEndJob");
  ASSERT_TRUE(startJob && startDoc && endDoc && endJob);
  // Success differs between the exports: the job calls return 1, the document calls 0.
  ASSERT_EQ(startJob(), 1);
  ASSERT_EQ(startDoc(&document, printer_, 0), 0);
  EXPECT_TRUE(fs::exists(folder));  // nothing goes before the document ends
  EXPECT_EQ(endDoc(), 0);
  std::vector<std::u16string> keys;
  // This code says that the key is gone; a query that failed for another reason would not pass.
  EXPECT_EQ(spool::EnumPrinterKey(printer_, u"KR_Data\\" + job, &keys), ERROR_FILE_NOT_FOUND);
  EXPECT_NE(reg::OpenKey(reg::Hive::CurrentUser, u"KR\\Card Printer\\KR_Data\\" + job, nullptr),
            ERROR_SUCCESS);
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_EQ(endJob(), 1);
}

}  // namespace
}  // namespace qvk::cardfm
