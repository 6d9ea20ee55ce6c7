#include "driver/cardfm/frame/job_interface.h"

#include <new>

#include "driver/cardfm/frame/job_registry.h"
#include "driver/cardfm/frame/output_channel.h"
#include "driver/cardfm/frame/print_path.h"
#include "platform/files/files.h"
#include "platform/process/module.h"
#include "platform/system/system.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

JobContext* CurrentJob() { return JobRegistry::Instance().FindCurrent(); }

int Refuse(JobContext& job, EngineError error) {
  job.lastError = error;
  return 0;
}

bool SideUnderWay(const JobContext& job) {
  return job.state == JobState::SideStarted || job.state == JobState::StripsReceived;
}

// Replaces the caller's track-text pointers in the copied page record by
// copies the job owns; only the side's slot is kept.
void CopyCallerTrackTexts(JobContext& job, const settings::PageRecord& caller, int side) {
  for (int track = 0; track < settings::kTrackCount; ++track) {
    for (int slot = 0; slot < kSideSlots; ++slot) {
      auto& copy = job.trackTexts[track][slot];
      copy.clear();
      const settings::TrackTextRecord* source = caller.TrackTexts[track][slot];
      const uint32_t count = caller.TrackTextCounts[track][slot];
      if (slot == side && source && count != 0) {
        try {
          copy.assign(source, source + count);
        } catch (const std::bad_alloc&) {
          copy.clear();
        }
      }
      job.pageRecord.TrackTextCounts[track][slot] = static_cast<uint32_t>(copy.size());
      job.pageRecord.TrackTexts[track][slot] = copy.empty() ? nullptr : copy.data();
    }
  }
}

// Everything a previous job of the thread left behind.
void DropSideAndCopies(JobContext& job) {
  job.stripBuffer.reset();
  job.panelFiles.Delete();
  job.copies.CloseAndDelete();
}

// The colour library's path: the engine's own file name cut after its last
// folder separator, "zp380cl.dll" appended.
std::u16string ColorLibraryPath() {
  std::u16string path = process::OwnModuleFileNameW();
  path.resize(path.find_last_of(u"\\/") + 1);
  return path + u"zp380cl.dll";
}

std::string TempPrefix(uintptr_t module_handle) {
  return files::GetTempPathA() + text::FormatA("%08x", static_cast<uint32_t>(module_handle));
}

}  // namespace

int StartJob() {
  bool added = false;
  JobContext& job = JobRegistry::Instance().FindOrAdd(sys::GetCurrentThreadId(), &added);
  if (added) {
    job.moduleHandle = reinterpret_cast<uintptr_t>(process::OwnModuleHandle());
    job.state = JobState::InTransition;
  } else {
    // The thread starts over: nothing of its earlier job may reach this one.
    DropSideAndCopies(job);
  }
  job.lastError = EngineError::None;
  job.colorLibrary.reset();  // a library still held is let go before it is loaded again
  // The job's load of the library; the engine keeps the library mapped from
  // its first job on, so that this load and the free at ZEndJob only count.
  job.colorLibrary = std::make_unique<ColorLibrary>(ColorLibraryPath());
  job.state = JobState::JobStarted;
  return 1;
}

int StartDoc(const settings::DocumentRecord* document, spool::PrinterHandle printer,
             uint64_t value) {
  JobContext* job = CurrentJob();
  if (!job) return 0;
  job->printer = printer;
  job->documentValue = value;
  JobRegistry::Instance().EmptyMemoryChannel();
  if (job->state != JobState::JobStarted || !document) return Refuse(*job, EngineError::OutOfOrder);
  job->state = JobState::DocumentStarted;
  job->pageCounter = 0;
  job->documentRows = 0;
  job->marks = SideMarks{};
  JobRegistry::Instance().SetCallback(&JobOutputCallback);
  job->outputChannel = kChannelHead;
  job->documentRecord = *document;
  job->tempPrefix = TempPrefix(job->moduleHandle);
  job->outputChannel = kChannelPage;
  return static_cast<int>(job->byteCounter);
}

int StartPage(const settings::PageRecord* page) {
  JobContext* job = CurrentJob();
  if (!job) return 0;
  if (!page) return Refuse(*job, EngineError::OutOfOrder);
  job->pageRecord = *page;
  job->byteCounter = 0;
  job->outputChannel = kChannelPage;
  ++job->pageCounter;
  CopyCallerTrackTexts(*job, *page, job->SideIndex());
  if (job->state != JobState::DocumentStarted && job->state != JobState::SideEnded) {
    --job->pageCounter;
    return Refuse(*job, EngineError::OutOfOrder);
  }
  job->state = JobState::SideStarted;
  job->pageWidth = page->Width;
  job->pageHeight = page->Height;
  job->planeWidth = page->PlaneWidth;
  job->planeHeight = page->PlaneHeight;
  job->stripWidth = page->StripWidth;
  job->marks.ResetRowMarks();
  job->printMode = page->PrintMode;
  (job->SideIndex() == 0 ? job->frontSettings : job->backSettings) = page->Graphic;
  job->rowsWritten = 0;
  job->pageRows = 0;
  job->writtenWidth = page->PlaneWidth;
  job->rowLength = page->PlaneWidth;
  job->panelFiles.ExpectFileSize(uint64_t{job->rowLength} * job->planeHeight);
  if (!job->panelFiles.Create(job->tempPrefix, sys::GetCurrentThreadId())) {
    --job->pageCounter;
    return Refuse(*job, EngineError::PanelFilesFailed);
  }
  job->stripBuffer.reset(new (std::nothrow) uint8_t[job->StripBufferSize()]());
  if (!job->stripBuffer) {
    --job->pageCounter;
    return Refuse(*job, EngineError::StripBufferFailed);
  }
  ActivePrintPath().SideStarted(*job);
  sys::OutputDebugStringW(u"FM: Using CMS to halftone: Off");
  return 1;
}

int OutputStrip(const uint8_t* strip, int first_line, uint32_t line_count, uint8_t* mask_strip) {
  JobContext* job = CurrentJob();
  if (!job) return 0;
  if (!SideUnderWay(*job)) return Refuse(*job, EngineError::OutOfOrder);
  // A side whose start failed has no strip buffer and takes no strips.
  if (!job->stripBuffer) return Refuse(*job, EngineError::OutOfOrder);
  if (line_count != 0 && (!strip || !mask_strip)) return Refuse(*job, EngineError::OutOfOrder);
  job->state = JobState::StripsReceived;
  if (!ActivePrintPath().TakeStrip(*job, strip, first_line, line_count, mask_strip)) return 0;
  job->documentRows += line_count;
  job->pageRows += line_count;
  return 1;
}

int EndPage(int last_side) {
  JobContext* job = CurrentJob();
  if (!job) return 0;
  job->outputChannel = kChannelPage;
  if (!ActivePrintPath().SendSide(*job, last_side)) job->lastError = EngineError::SideNotSent;
  job->marks.inked = false;
  job->marks.ink = {};
  job->panelFiles.Delete();
  job->stripBuffer.reset();
  job->state = JobState::SideEnded;
  return static_cast<int>(job->byteCounter);
}

int EndDoc() {
  JobContext* job = CurrentJob();
  if (!job) return 0;
  ActivePrintPath().EndDocument(*job);
  if (job->state != JobState::SideEnded) {
    AbortJob();
    job->state = JobState::SideEnded;
  }
  job->byteCounter = 0;
  job->outputChannel = kChannelMemory;
  job->state = JobState::DocumentEnded;
  return static_cast<int>(job->byteCounter);
}

int EndJob() {
  JobContext* job = CurrentJob();
  if (!job) return 0;
  if (job->state != JobState::DocumentEnded) AbortJob();
  job->colorLibrary.reset();
  job->state = JobState::InTransition;
  // The context goes with the job: a copy that could not be sent is told by
  // the result alone.
  const bool copies_sent = ResendCopiesAtJobEnd(*job);
  DropSideAndCopies(*job);
  JobRegistry::Instance().Remove(sys::GetCurrentThreadId());
  return copies_sent ? 1 : 0;
}

int AbortJob() {
  JobContext* job = CurrentJob();
  if (!job) return 0;
  if (SideUnderWay(*job)) {
    if (job->colorLibrary) job->colorLibrary->EndNTDCMS(0);
    job->stripBuffer.reset();
    ActivePrintPath().Aborting(*job);
    job->panelFiles.Delete();
  }
  return 1;
}

int LastEngineError() {
  const JobContext* job = CurrentJob();
  return job ? static_cast<int>(job->lastError) : 0;
}

bool CQ47FMTERApp::InitInstance() {
  // Made with the library, gone with it; the spare buffers first, so that
  // they outlive every job the registry still holds.
  PrepareSpareBuffers();
  JobRegistry::Instance();
  return true;
}

int CQ47FMTERApp::ExitInstance() {
  // The job's files, copies and colour library go with its entry.
  JobRegistry::Instance().Remove(sys::GetCurrentThreadId());
  return 0;
}

}  // namespace qvk::cardfm
