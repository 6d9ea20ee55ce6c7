#pragma once
// The job frame's hand-off: what the job interface passes on to the print
// path below it. The engine module installs its path as it loads; while none
// is installed an inert path takes every strip and sends nothing.
#include <cstdint>

namespace qvk::cardfm {

struct JobContext;

// What a print path keeps with a job for the side under way; the job owns it
// and drops it before its panel files.
struct PrintPathState {
  virtual ~PrintPathState() = default;
};

class PrintPath {
 public:
  virtual ~PrintPath() = default;
  // ZOutputStrip's work once the strip is taken (the state is already StripsReceived):
  // separates `line_count` rows into the seven planes, appends them to the
  // panel files and sets the ink flags and row marks. False when the strip
  // cannot be processed (no error code is recorded); the rows are then not
  // counted.
  virtual bool TakeStrip(JobContext& job, const uint8_t* strip, int first_line, uint32_t line_count,
                         uint8_t* mask_strip) = 0;
  // ZEndPage's stream on kChannelPage: the side's commands and panel
  // blocks. The frame then clears the ink flags, deletes the panel files,
  // frees the strip buffer and sets SideEnded. False when the side's stream
  // did not go out whole (a block refused by the output channel, or left out).
  virtual bool SendSide(JobContext& job, int last_side) = 0;
  // ZEndDoc's first step: removes the job's side data kept by the printer.
  virtual void EndDocument(JobContext& job) = 0;
  // The dormant raster path's two calls: ZStartPage once the side's panel
  // files exist, ZAbortJob of a side under way before its files are deleted.
  virtual void SideStarted(JobContext&) {}
  virtual void Aborting(JobContext&) {}
};

// The path the frame hands on to: the installed one, else the inert one.
PrintPath& ActivePrintPath();
// Installs `path`, or the inert one again for null; the caller keeps the path
// alive while it is installed.
void InstallPrintPath(PrintPath* path);

// Installs a path for its own lifetime (a module's, from load to unload).
class ScopedPrintPath {
 public:
  explicit ScopedPrintPath(PrintPath& path) { InstallPrintPath(&path); }
  ~ScopedPrintPath() { InstallPrintPath(nullptr); }
  ScopedPrintPath(const ScopedPrintPath&) = delete;
  ScopedPrintPath& operator=(const ScopedPrintPath&) = delete;
};

}  // namespace qvk::cardfm
