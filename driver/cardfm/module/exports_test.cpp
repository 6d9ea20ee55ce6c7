// The engine as the rendering plug-in meets it: loaded by file name, driven
// through its C exports.
#include "driver/cardfm/module/exports.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <functional>
#include <thread>

#include "driver/cardfm/testing/printer_job_fixture.h"
#include "platform/files/paths.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/system/system_testing.h"

namespace qvk::cardfm {
namespace {

using test::MakeDocument;
using test::MakePage;

// The engine module with its exports, freed with the object.
class Engine {
 public:
  // Without a module the function pointers stay null, so a test asserts Loaded() before it calls
  // through them.
  explicit Engine(const std::filesystem::path& folder)
      : module_(process::LoadLibraryW(u"QVK7100FM.dll", folder)) {
    if (!module_) return;
    Find(startJob, "ZStartJob");
    Find(startDoc, "ZStartDoc");
    Find(startPage, "ZStartPage");
    Find(outputStrip, "ZOutputStrip");
    Find(endPage, "ZEndPage");
    Find(endDoc, "ZEndDoc");
    Find(endJob, "ZEndJob");
    Find(abortJob, "ZAbortJob");
    Find(getLastError, "ZGetLastError");
  }
  // True only if the module and all nine exports were found; a single renamed export makes it
  // false.
  bool Loaded() const {
    return module_ && startJob && startDoc && startPage && outputStrip && endPage && endDoc &&
           endJob && abortJob && getLastError;
  }
  // The function pointers keep their old values but no longer point at loaded code, so nothing may
  // be called through them afterwards. PanelFiles needs the module as well and has to run before
  // this.
  void Unload() { module_.Free(); }
  // The panel file names of the calling thread's side.
  std::vector<std::filesystem::path> PanelFiles() const {
    // dladdr turns the address of an export into the load address of the module, which is the
    // first part of each file name.
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(startJob), &info);
    std::vector<std::filesystem::path> files;
    for (const char* panel :
         {"C1", "M1", "Y1", "K1", "K12", "H1", "I1", "C2", "M2", "Y2", "K2", "K22", "H2", "I2"}) {
      char name[64];
      // Low 32 bits of the load address, panel, thread id: a base of 0x7f12a4c00000, panel C1 and
      // thread 0x1a2b give a4c00000C100001a2b.tmp. The thread id keeps jobs of different threads
      // apart, so this must be called on the thread that runs the job. The names are only built
      // here; whether the files exist is for the caller to check.
      std::snprintf(name, sizeof name, "%08x%s%08x.tmp",
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(info.dli_fbase)), panel,
                    sys::GetCurrentThreadId());
      files.push_back(test::TempFolder() / name);
    }
    return files;
  }

  ZStartJobFn startJob = nullptr;
  ZStartDocFn startDoc = nullptr;
  ZStartPageFn startPage = nullptr;
  ZOutputStripFn outputStrip = nullptr;
  ZEndPageFn endPage = nullptr;
  ZEndDocFn endDoc = nullptr;
  ZEndJobFn endJob = nullptr;
  ZAbortJobFn abortJob = nullptr;
  ZGetLastErrorFn getLastError = nullptr;

 private:
  template <typename Fn>
  void Find(Fn& function, const char* name) {
    // Fn is deduced from the member, which gives the cast its signature. A name that is not found
    // leaves null for Loaded() to report.
    function = reinterpret_cast<Fn>(module_.GetProcAddress(name));
  }
  process::Module module_;
};

enum class Call { Job, Doc, Page, Strip, EndPage, EndDoc, EndJob, Abort };

struct Step {
  Call call;
  int result;  // kSent: the bytes of a side's stream, more than 0
  int error;   // ZGetLastError right after the call
};
// Stands for a byte count that the table does not fix. It differs from the 0 and 1 of the other
// steps and from the -1 at the end of Run.
constexpr int kSent = -2;

class ExportsTest : public test::PrinterJobTest {
 protected:
  // Makes one call with fixed arguments, so that a scenario is just a list of calls. The strip is
  // a single line of 16 * 3 zero bytes, and each side is ended as the last one.
  int Run(Engine& engine, Call call) {
    static const uint8_t kRow[16 * 3] = {};
    static uint8_t mask[16];
    switch (call) {
      case Call::Job:
        return engine.startJob();
      case Call::Doc:
        return engine.startDoc(&document_, printer_, 7);
      case Call::Page:
        return engine.startPage(&page_);
      case Call::Strip:
        return engine.outputStrip(kRow, 0, 1, mask);
      case Call::EndPage:
        return engine.endPage(1);
      case Call::EndDoc:
        return engine.endDoc();
      case Call::EndJob:
        return engine.endJob();
      case Call::Abort:
        return engine.abortJob();
    }
    // Reached only by a value outside the enum; no step expects -1.
    return -1;
  }
  const settings::DocumentRecord document_ = MakeDocument();
  const settings::PageRecord page_ = MakePage();
};

// Plays call sequences against the engine and checks both the answer and the error after each
// call. The error column is needed because startDoc answers 0 either way: in "a second document"
// the first call gives 0 with error 0, the second 0 with error 1.
TEST_F(ExportsTest, TheStateTableAcceptsTheCallersOrderAndRefusesTheRest) {
  using C = Call;
  const struct {
    const char* name;
    std::vector<Step> steps;
  } scenarios[] = {
      {"the caller's order",
       {{C::Job, 1, 0},
        {C::Doc, 0, 0},
        {C::Page, 1, 0},
        {C::Strip, 1, 0},
        {C::Strip, 1, 0},
        {C::EndPage, kSent, 0},
        {C::Page, 1, 0},
        {C::Strip, 1, 0},
        {C::EndPage, kSent, 0},
        {C::EndDoc, 0, 0},
        {C::EndJob, 1, 0}}},
      {"a second document", {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::Doc, 0, 1}}},
      {"a document after the document",
       {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::EndDoc, 0, 0}, {C::Doc, 0, 1}}},
      {"a side without a document", {{C::Job, 1, 0}, {C::Page, 0, 1}}},
      {"a side during a side", {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::Page, 1, 0}, {C::Page, 0, 1}}},
      {"a side during strips",
       {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::Page, 1, 0}, {C::Strip, 1, 0}, {C::Page, 0, 1}}},
      {"a side after the document",
       {{C::Job, 1, 0},
        {C::Doc, 0, 0},
        {C::Page, 1, 0},
        {C::EndPage, kSent, 0},
        {C::EndDoc, 0, 0},
        {C::Page, 0, 1}}},
      {"a strip without a side", {{C::Job, 1, 0}, {C::Strip, 0, 1}}},
      {"a strip before a side", {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::Strip, 0, 1}}},
      {"a strip after the side",
       {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::Page, 1, 0}, {C::EndPage, kSent, 0}, {C::Strip, 0, 1}}},
      {"a strip after the document",
       {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::Page, 1, 0}, {C::EndDoc, 0, 0}, {C::Strip, 0, 1}}},
      {"a strip after an abort",
       {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::Page, 1, 0}, {C::Abort, 1, 0}, {C::Strip, 0, 1}}},
      {"the end of a side before any side",
       {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::EndPage, 0, 0}, {C::Page, 1, 0}}},
      {"the end of a side before the document",
       {{C::Job, 1, 0}, {C::EndPage, 0, 0}, {C::Doc, 0, 1}}},
      {"the end of the document during a side",
       {{C::Job, 1, 0},
        {C::Doc, 0, 0},
        {C::Page, 1, 0},
        {C::Strip, 1, 0},
        {C::EndDoc, 0, 0},
        {C::Page, 0, 1},
        {C::EndJob, 1, 0}}},
      {"the error stays until the next job",
       {{C::Job, 1, 0},
        {C::Page, 0, 1},
        {C::Abort, 1, 1},
        {C::EndPage, 0, 1},
        {C::EndDoc, 0, 1},
        {C::Job, 1, 0},
        {C::Doc, 0, 0}}},
      {"a job started again goes on",
       {{C::Job, 1, 0}, {C::Doc, 0, 0}, {C::Job, 1, 0}, {C::Doc, 0, 0}}},
      {"a job ended without its document",
       {{C::Job, 1, 0},
        {C::Doc, 0, 0},
        {C::Page, 1, 0},
        {C::EndJob, 1, 0},
        {C::Page, 0, 0},
        {C::Abort, 0, 0},
        {C::EndJob, 0, 0}}},
  };
  // One load serves all scenarios, so each has to leave this thread without a job for the next.
  Engine engine(qvk::test::BinDir());
  ASSERT_TRUE(engine.Loaded());
  for (const auto& scenario : scenarios) {
    SCOPED_TRACE(scenario.name);
    for (size_t i = 0; i < scenario.steps.size(); ++i) {
      SCOPED_TRACE(i);
      const Step& step = scenario.steps[i];
      const int result = Run(engine, step.call);
      if (step.result == kSent) {
        EXPECT_GT(result, 0);
      } else {
        EXPECT_EQ(result, step.result);
      }
      // Read after every step, also the successful ones, because an error outlives later calls
      // that succeed: in "the error stays until the next job" the abort answers 1 while the error
      // is still 1.
      EXPECT_EQ(engine.getLastError(), step.error);
    }
    // Ends what the scenario left open. Where the job has already ended, the call just answers 0.
    // Either way no temporary file may remain.
    engine.endJob();
    EXPECT_TRUE(test::TempFolderFiles().empty());
  }
}

TEST_F(ExportsTest, AThreadWithoutAJobGetsZeroFromEveryExport) {
  Engine engine(qvk::test::BinDir());
  ASSERT_TRUE(engine.Loaded());
  ASSERT_EQ(engine.startJob(), 1);
  ASSERT_EQ(engine.startPage(&page_), 0);  // this thread's job now holds error 1
  std::vector<int> results;
  // The thread is joined at once, so its calls never overlap with this thread's. Only the
  // separation of the two threads' jobs is tested, not concurrent use.
  std::thread([&] {
    uint8_t strip[16 * 3] = {}, mask[16] = {};
    // A braced list is evaluated from left to right, so the calls run in the order written and
    // getLastError comes last.
    results = {engine.startDoc(&document_, printer_, 0),
               engine.startPage(&page_),
               engine.outputStrip(strip, 0, 1, mask),
               engine.endPage(1),
               engine.endDoc(),
               engine.abortJob(),
               engine.endJob(),
               engine.getLastError()};
  }).join();
  // The last 0 is the error code: a thread without a job reads no error, although the other
  // thread's job holds 1.
  EXPECT_EQ(results, std::vector<int>(8, 0));
  EXPECT_EQ(engine.getLastError(), 1);
  EXPECT_EQ(engine.startDoc(&document_, printer_, 0), 0);
  EXPECT_EQ(engine.getLastError(), 1);  // unchanged by the other thread: still JobStarted
  engine.endJob();
}

TEST_F(ExportsTest, AStripAfterAFailedSideStartIsRefused) {
  Engine engine(qvk::test::BinDir());
  ASSERT_TRUE(engine.Loaded());
  ASSERT_EQ(engine.startJob(), 1);
  ASSERT_EQ(engine.startDoc(&document_, printer_, 0), 0);
  // Taken on this thread, whose id is part of the names.
  const auto panels = engine.PanelFiles();
  // A directory under the name of the first panel file keeps the engine from creating that file.
  std::filesystem::create_directories(panels[0]);  // the first panel file cannot be made
  EXPECT_EQ(engine.startPage(&page_), 0);
  // 2 marks the failed start of the side, as against 1 for a call out of order.
  EXPECT_EQ(engine.getLastError(), 2);
  uint8_t strip[16 * 3] = {}, mask[16] = {};
  EXPECT_EQ(engine.outputStrip(strip, 0, 1, mask), 0);
  // The refused strip replaces the 2 with 1: the latest error is the one reported.
  EXPECT_EQ(engine.getLastError(), 1);
  // Clears the name again, or the next startPage would fail in the same way.
  std::filesystem::remove(panels[0]);
  // No side is under way after the failed start, so no bytes are sent.
  EXPECT_EQ(engine.endPage(1), 0);
  EXPECT_EQ(engine.startPage(&page_), 1);  // the next side starts cleanly
  // The side just started is still open; ending the job has to remove its panel files too.
  EXPECT_EQ(engine.endJob(), 1);
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

// Runs two jobs in step, one of which makes a refused call and ends its side early. A barrier
// separates the phases, so every check on one job is made while the other is in a known state.
// Both threads must pass the same number of barriers, or one would wait for ever.
TEST_F(ExportsTest, TwoThreadsRunTwoJobsApart) {
  Engine engine(qvk::test::BinDir());
  ASSERT_TRUE(engine.Loaded());
  std::barrier sync(2);
  auto job = [&](bool refuse, std::vector<int>* errors, bool* files_ok) {
    // A failed start reports itself and leaves the barrier, so that the other
    // thread runs on alone rather than waiting for this one.
    const auto give_up = [&](const char* step) {
      ADD_FAILURE() << step << " failed";
      engine.endJob();
      sync.arrive_and_drop();
    };
    if (engine.startJob() != 1) return give_up("startJob");
    // Both jobs exist before either thread starts its document.
    sync.arrive_and_wait();
    if (engine.startDoc(&document_, printer_, 0) != 0) return give_up("startDoc");
    if (engine.startPage(&page_) != 1) return give_up("startPage");
    sync.arrive_and_wait();  // both sides are under way
    // A second side during a side is refused with error 1, in this thread's job only.
    if (refuse) engine.startPage(&page_);
    sync.arrive_and_wait();
    errors->push_back(engine.getLastError());
    *files_ok = true;
    for (const auto& file : engine.PanelFiles()) *files_ok &= std::filesystem::exists(file);
    sync.arrive_and_wait();
    if (refuse) engine.endPage(1);  // one side ends, the other stays under way
    sync.arrive_and_wait();
    // The thread that ended its side must find its files gone, the other must still find all of
    // its own: with refuse true, exists has to equal false.
    for (const auto& file : engine.PanelFiles()) {
      *files_ok &= std::filesystem::exists(file) == !refuse;
    }
    uint8_t strip[16 * 3] = {}, mask[16] = {};
    errors->push_back(engine.outputStrip(strip, 0, 1, mask));
    errors->push_back(engine.getLastError());
    // Holds both jobs open until both strips have been answered and their errors read.
    sync.arrive_and_wait();
    engine.endDoc();
    engine.endJob();
  };
  std::vector<int> errors_a, errors_b;
  // Start as false, so a thread that gives up early also fails the checks below.
  bool files_a = false, files_b = false;
  std::thread a(job, true, &errors_a, &files_a);
  std::thread b(job, false, &errors_b, &files_b);
  a.join();
  b.join();
  EXPECT_EQ(errors_a, (std::vector<int>{1, 0, 1}));  // refused; a strip after its side: refused
  EXPECT_EQ(errors_b, (std::vector<int>{0, 1, 0}));  // untouched; its strip taken
  EXPECT_TRUE(files_a);
  EXPECT_TRUE(files_b);
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

// A side dropped by the end of the document is aborted, which tells the
// colour library, when there is one; aborts outside a side do nothing.
void AbortASide(Engine& engine, const settings::DocumentRecord& document,
                spool::PrinterHandle printer, const settings::PageRecord& page) {
  // The first abort comes before any side and the second after endDoc has already dropped the
  // side; both answer 1 and have nothing to abort. A failed ASSERT leaves only this helper, and
  // the calling test goes on with its own checks.
  ASSERT_EQ(engine.startJob(), 1);
  EXPECT_EQ(engine.abortJob(), 1);
  ASSERT_EQ(engine.startDoc(&document, printer, 0), 0);
  ASSERT_EQ(engine.startPage(&page), 1);
  EXPECT_EQ(engine.endDoc(), 0);
  EXPECT_EQ(engine.abortJob(), 1);
  EXPECT_EQ(engine.endJob(), 1);
}

TEST_F(ExportsTest, AnAbortedSideEndsTheColourLibrarysWork) {
  // Set up before the engine is loaded, so that it is there for lines written during loading, and
  // destroyed after the engine is freed.
  sys::DebugCapture debug;
  Engine engine(qvk::test::BinDir());
  ASSERT_TRUE(engine.Loaded());
  AbortASide(engine, document_, printer_, page_);
  const auto lines = debug.Lines();
  // Exactly one line for the one dropped side; the two aborts outside a side must add none.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "zp380cl: EndNTDCMS(0)"), 1);
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

TEST_F(ExportsTest, AMissingColourLibraryChangesNothing) {
  const auto folder = root() / "engine-alone";
  std::filesystem::create_directories(folder);
  // The module is asked for by its .dll name but lies on disk as .so, so the copy uses the latter.
  // It is the only file in the folder, which leaves the engine no colour library beside it.
  std::filesystem::copy_file(qvk::test::BinDir() / "QVK7100FM.so", folder / "QVK7100FM.so");
  ASSERT_FALSE(std::filesystem::exists(folder / "zp380cl.so"));
  sys::DebugCapture debug;
  Engine engine(folder);
  ASSERT_TRUE(engine.Loaded());
  AbortASide(engine, document_, printer_, page_);
  const auto lines = debug.Lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "zp380cl: EndNTDCMS(0)"), 0);
  // This line shows that the engine's output was captured at all, which gives the count of 0 above
  // its meaning.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "FM: Using CMS to halftone: Off"), 1);
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

TEST_F(ExportsTest, UnloadingOnAThreadWithAJobDeletesItsFiles) {
  std::vector<std::filesystem::path> panels;
  bool existed = false, gone = false, unloaded = false;
  // The job runs on a thread of its own that unloads the module without ending the job. A failed
  // ASSERT leaves only this lambda; the flags and the empty list then fail the checks after the
  // join.
  std::thread([&] {
    Engine engine(qvk::test::BinDir());
    ASSERT_TRUE(engine.Loaded());
    ASSERT_EQ(engine.startJob(), 1);
    ASSERT_EQ(engine.startDoc(&document_, printer_, 0), 0);
    ASSERT_EQ(engine.startPage(&page_), 1);
    uint8_t strip[16 * 3] = {}, mask[16] = {};  // a row of ink, held in memory
    ASSERT_EQ(engine.outputStrip(strip, 0, 1, mask), 1);
    // Fetched before Unload, since the names depend on the loaded module.
    panels = engine.PanelFiles();
    existed = std::all_of(panels.begin(), panels.end(),
                          [](const auto& p) { return std::filesystem::exists(p); });
    engine.Unload();
    // Looked up while the thread is still running, so the files must have been deleted by the
    // unload and not by the end of the thread.
    gone = std::none_of(panels.begin(), panels.end(),
                        [](const auto& p) { return std::filesystem::exists(p); });
    const auto path = qvk::test::BinDir() / "QVK7100FM.so";
    // RTLD_NOLOAD gives a handle only for a library already in memory; null therefore proves that
    // the module was really unloaded and not merely released by one of several holders.
    unloaded = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD) == nullptr;
  }).join();
  // all_of and none_of are both true for an empty list, so the count makes sure there were files
  // to look at.
  EXPECT_EQ(panels.size(), 14u);
  EXPECT_TRUE(existed);
  EXPECT_TRUE(unloaded);
  EXPECT_TRUE(gone);
  EXPECT_TRUE(test::TempFolderFiles().empty());
}

}  // namespace
}  // namespace qvk::cardfm
