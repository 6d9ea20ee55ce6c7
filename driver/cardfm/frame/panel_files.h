#pragma once
// The 14 panel files of a job: the planes of a card side go into them row by
// row and come back out when the side is sent.
#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "driver/cardfm/separation/plane_row.h"
#include "platform/files/file_handle.h"

namespace qvk::cardfm {

struct JobContext;

inline constexpr int kPanelFileCount = 14;  // index = side * 7 + panel
// Bytes a job's panel files may hold in memory together (the seven planes of
// a 600 dpi side take under 20 MB).
inline constexpr size_t kHeldBytesLimit = size_t{32} << 20;

// "C1", "M1", "Y1", "K1", "K12", "H1", "I1", then the same ending in 2.
extern const std::array<const char*, kPanelFileCount> kPanelFileNames;

// The file's Windows name: prefix, panel name, thread id ("%s%s%08x.tmp").
std::string PanelFileName(std::string_view temp_prefix, int index, uint32_t thread_id);

// Memory that holds a panel file's bytes. Its bytes from `zeroFrom` on are
// known to be zero (a buffer passes from side to side with them), so that
// the zeros a side reads past its written bytes need not be written again.
struct HeldBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t capacity = 0;
  size_t zeroFrom = 0;
  // Bytes up to `end` may be written from now on.
  void Dirty(size_t end) { zeroFrom = std::max(zeroFrom, end); }
};

// Makes the process-wide store of spare held buffers. The engine's
// application object calls it as the library loads, so that the store is
// destroyed after it and after the job registry: jobs still running at
// unload release their buffers into it.
void PrepareSpareBuffers();

class PanelTempFiles {
 public:
  PanelTempFiles() = default;
  ~PanelTempFiles() { Delete(); }
  PanelTempFiles(const PanelTempFiles&) = delete;
  PanelTempFiles& operator=(const PanelTempFiles&) = delete;

  // Creates every file that is not open, in order; the first failure closes
  // the files opened so far and gives false (they stay until Delete).
  bool Create(std::string_view temp_prefix, uint32_t thread_id);
  // Closes every file and deletes those this job created.
  void Delete();

  bool IsOpen(int index) const;
  // Each file of the side is expected to grow to about `bytes`: a file's
  // buffer starts at that size, so that it is not copied as it grows.
  void ExpectFileSize(uint64_t bytes) { expected_file_size_ = bytes; }
  // Fills `dest` with `size` bytes from `offset` of file `index`; what the
  // file does not hold stays zero.
  void ReadBack(int index, uint64_t offset, uint8_t* dest, size_t size);
  // The `size` bytes from `offset` of file `index` in place, while the file's
  // bytes are all held in memory; null otherwise (ReadBack then copies them).
  const uint8_t* View(int index, uint64_t offset, size_t size);
  // Appends to file `index`. A side's files are written and read back within
  // one side and then deleted, so their bytes are held in memory while the
  // job's files together stay within kHeldBytesLimit; past it, or once File()
  // hands out the handle, a file's bytes go to the file through a write
  // buffer, so that rows do not cost a write each.
  void Append(int index, std::span<const uint8_t> data);
  // Where the next `bytes` of file `index` can be written in place: while
  // its bytes are held and there is room for them (deferred zeros are put
  // first); null otherwise. CommitInPlace(index, bytes) then appends them.
  uint8_t* NextBytesInPlace(int index, size_t bytes);
  void CommitInPlace(int index, size_t bytes);
  // Appends `count` zero bytes. They are written only once something follows
  // them; trailing zeros never reach the file, as reading back past a file's
  // end gives zeros.
  void AppendZeros(int index, uint64_t count);
  files::FileHandle& File(int index);

 private:
  struct Slot {
    files::FileHandle file;
    std::u16string path;  // set while the job owns a file of that name
    files::FileIdentity identity;
    // While `held`, every byte of the file is in `memory` (the file on disk
    // stays empty); after that `pending` buffers the bytes past its end.
    bool held = true;
    HeldBuffer memory;
    size_t heldSize = 0;
    std::vector<uint8_t> pending;
    uint64_t deferredZeros = 0;  // zero bytes after the file's bytes, not yet written
  };
  void Remove(Slot& slot);
  void Put(Slot& slot, std::span<const uint8_t> data);
  bool Hold(Slot& slot, size_t extra);
  static void Spill(Slot& slot);
  static void Release(Slot& slot);
  static void Flush(Slot& slot);
  void WriteDeferredZeros(Slot& slot);
  std::array<Slot, kPanelFileCount> slots_;
  uint64_t expected_file_size_ = 0;
};

// Zeroes the job's strip buffer (7 rows of row length) and returns it; null
// when the side has no strip buffer.
uint8_t* ClearStripBuffer(JobContext& job);

// Appends the strip buffer's row to the panel files: planes 3, 5 and 6 when
// the selectors are equal (the monochrome path), else all seven; plane p goes
// to file file_base + p. Returns the new count of rows written, 0 when the
// side has no strip buffer.
uint32_t WritePlaneRows(JobContext& job, uint32_t first_selector, uint32_t second_selector,
                        int file_base);

// Appends a separated row's planes to the panel files (plane p to file
// file_base + p): a plane of `row.inPlace` is committed where the strip's
// targets put it, one of `row.blankPlanes` appended as zeros (the files read back the
// same), the others copied from `row.planes`. Returns the new count of rows
// written, 0 when the row has no planes.
uint32_t AppendPlaneRow(JobContext& job, const PlaneRow& row, int file_base = 0);

// Where the separation hands a side's rows: the job's first set of panel
// files. A strip of whole rows of planes 0..2 can be written straight into
// the files' held bytes, room for all its rows made once.
class PanelFileRows final : public PlaneRowSink {
 public:
  explicit PanelFileRows(JobContext& job) : job_(job) {}
  StripTargets TargetsFor(uint32_t rows) override;
  void WriteRow(const PlaneRow& row) override { AppendPlaneRow(job_, row); }

 private:
  JobContext& job_;
};

// Appends `rows` blank rows to the first four panel files.
uint32_t WriteBlankRows(JobContext& job, uint32_t rows);

}  // namespace qvk::cardfm
