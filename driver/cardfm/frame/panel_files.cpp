/*
 * Keeps the planes of a card side in memory while the job's limit allows, and in temporary files
 * beyond it. AppendPlaneRow takes rows in as copies, counted zeros or bytes already written in
 * place; ReadBack and View give them out again. A slot's content runs in a fixed order, first the
 * held memory, or the file and then `pending`, and last the deferred zeros, so Append and
 * NextBytesInPlace put those zeros first. Spill moves a slot from memory to its file, and only
 * Remove makes it held again. Create has to come before the rows, because a slot whose file is not
 * open takes none.
 */
#include "driver/cardfm/frame/panel_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <span>
#include <vector>

#include "driver/cardfm/frame/job_context.h"
#include "driver/cardfm/frame/panel_files_testing.h"
#include "platform/system/max_path.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {}  // namespace

// The position is the file index: 10 is 7 + 3, the second side's plane 3, "K2".
const std::array<const char*, kPanelFileCount> kPanelFileNames = {
    "C1", "M1", "Y1", "K1", "K12", "H1", "I1", "C2", "M2", "Y2", "K2", "K22", "H2", "I2"};

std::string PanelFileName(std::string_view temp_prefix, int index, uint32_t thread_id) {
  return text::FormatA("%s%s%08x.tmp", std::string(temp_prefix).c_str(),
                       kPanelFileNames[static_cast<size_t>(index)], thread_id);
}

// The index is not checked here or in the other methods; callers keep it within 0 to 13, as
// AppendPlaneRow does before it asks.
bool PanelTempFiles::IsOpen(int index) const {
  return slots_[static_cast<size_t>(index)].file.IsOpen();
}

namespace {

constexpr size_t kWriteBuffer = 256 * 1024;

// Held buffers of sides already sent, kept for the next side of any job, at
// most kHeldBytesLimit in all: first writes into fresh pages cost more than
// copying the rows themselves.
class SpareBuffers {
 public:
  // The smallest spare of at least `bytes`, or none.
  HeldBuffer Take(size_t bytes) {
    std::lock_guard lock(mutex_);
    // Best fit: with spares of 64, 16 and 32 bytes, a request for 20 takes the 32 and leaves the
    // 64 for a larger one.
    auto best = spares_.end();
    for (auto it = spares_.begin(); it != spares_.end(); ++it) {
      if (it->capacity >= bytes && (best == spares_.end() || it->capacity < best->capacity)) {
        best = it;
      }
    }
    if (best == spares_.end()) return {};
    HeldBuffer taken = std::move(*best);
    spares_.erase(best);
    total_ -= taken.capacity;
    return taken;
  }
  void Give(HeldBuffer buffer) {
    if (!buffer.bytes) return;
    std::lock_guard lock(mutex_);
    // The store has a total of its own, apart from the bytes that jobs hold, though both use the
    // same limit.
    if (total_ + buffer.capacity > kHeldBytesLimit) return;  // freed here
    total_ += buffer.capacity;
    spares_.push_back(std::move(buffer));
  }
  void DropAll() {
    std::lock_guard lock(mutex_);
    spares_.clear();
    total_ = 0;
  }

 private:
  std::mutex mutex_;
  std::vector<HeldBuffer> spares_;
  size_t total_ = 0;
};

SpareBuffers& Spares() {
  static SpareBuffers spares;
  return spares;
}

}  // namespace

// The first call constructs the static, and statics are destroyed in reverse order of
// construction, so the moment of this call decides when the store goes.
void PrepareSpareBuffers() { Spares(); }

void DropSpareBuffers() { Spares().DropAll(); }

namespace {

// A spare comes with its own `zeroFrom` and may be larger than asked for. If the allocation fails,
// the buffer is empty with capacity 0, and Hold reports that there is no room.
HeldBuffer NewHeldBuffer(size_t bytes) {
  HeldBuffer buffer = Spares().Take(bytes);
  if (buffer.bytes) return buffer;
  buffer.bytes.reset(new (std::nothrow) uint8_t[bytes]);
  buffer.capacity = buffer.bytes ? bytes : 0;
  buffer.zeroFrom = buffer.capacity;  // fresh memory: nothing known
  return buffer;
}

}  // namespace

void PanelTempFiles::Release(Slot& slot) {
  Spares().Give(std::move(slot.memory));
  // Moving empties the pointer but leaves the old capacity and `zeroFrom` behind; without this
  // reset Hold would believe there is still room.
  slot.memory = {};
  slot.heldSize = 0;
}

void PanelTempFiles::Flush(Slot& slot) {
  if (slot.pending.empty()) return;
  if (slot.file.IsOpen()) slot.file.Write(slot.pending);
  slot.pending.clear();
}

// From here on the file's bytes go to the file.
void PanelTempFiles::Spill(Slot& slot) {
  if (!slot.held) return;
  slot.held = false;
  if (slot.heldSize != 0 && slot.file.IsOpen()) {
    // Nothing of a held slot has been written to disk yet, so these bytes form the start of the
    // file.
    slot.file.Write({slot.memory.bytes.get(), slot.heldSize});
  }
  Release(slot);
}

// Makes room for `extra` more held bytes, within the job's limit.
bool PanelTempFiles::Hold(Slot& slot, size_t extra) {
  // Callers make sure the slot is held, so `held` includes its capacity and the subtractions below
  // cannot wrap. Growing moves the bytes to another buffer, which ends the use of pointers from
  // View or NextBytesInPlace.
  const size_t need = slot.heldSize + extra;
  const size_t capacity = slot.memory.capacity;
  if (need <= capacity) return true;
  size_t held = 0;
  for (const Slot& s : slots_) held += s.held ? s.memory.capacity : 0;
  const size_t expected =
      static_cast<size_t>(std::min<uint64_t>(expected_file_size_, kHeldBytesLimit));
  // Doubling keeps repeated appends from copying each time: with 8 bytes full, 1 more and 8
  // expected, 16 are requested. If that passes the limit, the bare need is tried. Two files of 16
  // MiB + 1 byte come to 32 MiB + 2, so the second is turned down.
  size_t wanted = std::max({need, expected, 2 * capacity});
  if (held - capacity + wanted > kHeldBytesLimit) wanted = need;  // no room to spare
  if (held - capacity + wanted > kHeldBytesLimit) return false;
  HeldBuffer grown = NewHeldBuffer(wanted);
  // The limit is tested again because a spare can be larger than the size requested.
  if (!grown.bytes || held - capacity + grown.capacity > kHeldBytesLimit) {
    Spares().Give(std::move(grown));
    return false;
  }
  // The copy overwrites the spare's first bytes, so a zero mark lying below them has to move up; a
  // higher mark stays, as the old bytes under it remain.
  grown.Dirty(slot.heldSize);
  if (slot.heldSize != 0) std::memcpy(grown.bytes.get(), slot.memory.bytes.get(), slot.heldSize);
  Spares().Give(std::move(slot.memory));
  slot.memory = std::move(grown);
  return true;
}

void PanelTempFiles::Put(Slot& slot, std::span<const uint8_t> data) {
  if (data.empty()) return;  // an empty span may hold no address to copy from
  if (slot.held && !Hold(slot, data.size())) Spill(slot);
  if (slot.held) {
    slot.memory.Dirty(slot.heldSize + data.size());
    std::memcpy(slot.memory.bytes.get() + slot.heldSize, data.data(), data.size());
    slot.heldSize += data.size();
    return;
  }
  // Earlier bytes go out first to keep the order: 200 KiB pending and 100 KiB new pass 256 KiB, so
  // the 200 are written and the 100 buffered. A block of 256 KiB or more finds `pending` empty
  // here and is written directly.
  if (slot.pending.size() + data.size() > kWriteBuffer) Flush(slot);
  if (data.size() >= kWriteBuffer) {
    slot.file.Write(data);
    return;
  }
  if (slot.pending.capacity() < kWriteBuffer) slot.pending.reserve(kWriteBuffer);
  slot.pending.insert(slot.pending.end(), data.begin(), data.end());
}

void PanelTempFiles::WriteDeferredZeros(Slot& slot) {
  static const std::vector<uint8_t> kZeros(64 * 1024, 0);
  while (slot.deferredZeros > 0) {
    // 150000 zeros go out as 65536, 65536 and 18928.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(slot.deferredZeros, kZeros.size()));
    slot.deferredZeros -= n;
    Put(slot, {kZeros.data(), n});
  }
}

void PanelTempFiles::AppendZeros(int index, uint64_t count) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (slot.file.IsOpen()) slot.deferredZeros += count;
}

void PanelTempFiles::Append(int index, std::span<const uint8_t> data) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (!slot.file.IsOpen()) return;
  WriteDeferredZeros(slot);
  Put(slot, data);
}

uint8_t* PanelTempFiles::NextBytesInPlace(int index, size_t bytes) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (!slot.file.IsOpen() || !slot.held) return nullptr;
  WriteDeferredZeros(slot);
  // Writing the deferred zeros can itself spill the slot, so `held` is tested a second time.
  if (!slot.held || !Hold(slot, bytes)) return nullptr;
  // The whole offer counts as written, since the caller may fill more of it than it commits. Until
  // the commit, nothing else may be appended to this file, or the bytes would no longer sit at its
  // end.
  slot.memory.Dirty(slot.heldSize + bytes);
  return slot.memory.bytes.get() + slot.heldSize;
}

void PanelTempFiles::CommitInPlace(int index, size_t bytes) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  if (slot.held && slot.heldSize + bytes <= slot.memory.capacity) slot.heldSize += bytes;
}

files::FileHandle& PanelTempFiles::File(int index) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  // The order matters: the zeros join the held or pending bytes, Spill writes the held ones, and
  // Flush sends what is pending. Later appends then bypass memory.
  WriteDeferredZeros(slot);
  Spill(slot);
  Flush(slot);
  return slot.file;
}

void PanelTempFiles::Remove(Slot& slot) {
  slot.deferredZeros = 0;
  // The held bytes are not written out, as the file is about to go; the buffer returns to the
  // store for the next side.
  Flush(slot);
  std::vector<uint8_t>().swap(slot.pending);
  Release(slot);
  slot.held = true;
  slot.file.Close();
  // The identity taken at creation guards a file that has since replaced this one under the same
  // name.
  if (!slot.path.empty()) files::DeleteFileIfSame(slot.path, slot.identity);
  slot.path.clear();
}

bool PanelTempFiles::Create(std::string_view temp_prefix, uint32_t thread_id) {
  for (int i = 0; i < kPanelFileCount; ++i) {
    Slot& slot = slots_[static_cast<size_t>(i)];
    if (slot.file.IsOpen()) continue;
    Remove(slot);  // a closed file left from a failed start goes first
    const std::string name = PanelFileName(temp_prefix, i, thread_id);
    const std::u16string path = text::ToUtf16(name);
    if (name.size() < sys::kMaxPath) slot.file = files::FileHandle::CreateNew(path);
    if (!slot.file.IsOpen()) {
      // The closed files keep their path and identity, so Delete or the next Create can still
      // remove them.
      for (int j = 0; j < i; ++j) slots_[static_cast<size_t>(j)].file.Close();
      return false;
    }
    slot.path = path;
    slot.identity = slot.file.Identity();
  }
  return true;
}

void PanelTempFiles::ReadBack(int index, uint64_t offset, uint8_t* dest, size_t size) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  size_t got = 0;
  if (slot.held) {
    // Deferred zeros trail the held bytes: what lies past them reads as zero.
    if (slot.file.IsOpen() && offset < slot.heldSize) {
      // With 8 bytes held, reading 7 from offset 2 copies 6, and the last byte is zeroed below.
      got = std::min<size_t>(size, slot.heldSize - static_cast<size_t>(offset));
      std::memcpy(dest, slot.memory.bytes.get() + offset, got);
    }
  } else {
    Flush(slot);  // deferred zeros trail the file: reading past its end gives them
    files::FileHandle& file = slot.file;
    if (file.IsOpen() && file.SeekTo(offset)) got = file.Read({dest, size});
  }
  std::memset(dest + got, 0, size - got);
}

const uint8_t* PanelTempFiles::View(int index, uint64_t offset, size_t size) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  // An offset beyond the limit cannot lie in held bytes, and refusing it first keeps the cast
  // below from cutting it short.
  if (!slot.held || !slot.file.IsOpen() || offset > kHeldBytesLimit) return nullptr;
  const auto end = static_cast<size_t>(offset) + size;
  if (end > slot.heldSize) {
    // The bytes past the held ones read as zeros, the deferred ones first.
    const size_t missing = end - slot.heldSize;
    if (!Hold(slot, missing)) return nullptr;
    HeldBuffer& memory = slot.memory;
    // What the buffer is known to hold as zeros is not cleared again; once
    // the clearing reaches those bytes, the zeros start where it began.
    if (slot.heldSize < memory.zeroFrom) {
      // Take a 64-byte buffer with `zeroFrom` at 64, 16 bytes held and a view of all 64: bytes 16
      // to 63 are cleared and the mark drops to 16. If the next side holds 8, only bytes 8 to 15
      // need clearing.
      const size_t cleared = std::min(end, memory.zeroFrom);
      std::memset(memory.bytes.get() + slot.heldSize, 0, cleared - slot.heldSize);
      if (cleared == memory.zeroFrom) memory.zeroFrom = slot.heldSize;
    }
    // The zeros now count as held, so the file has grown to `end`, and deferred zeros inside that
    // range must not be put a second time.
    slot.heldSize = end;
    slot.deferredZeros -= std::min<uint64_t>(slot.deferredZeros, missing);
  }
  return slot.memory.bytes.get() + offset;
}

void PanelTempFiles::Delete() {
  for (Slot& slot : slots_) Remove(slot);
}

uint8_t* ClearStripBuffer(JobContext& job) {
  if (!job.stripBuffer) return nullptr;
  std::memset(job.stripBuffer.get(), 0, job.StripBufferSize());
  return job.stripBuffer.get();
}

uint32_t WritePlaneRows(JobContext& job, uint32_t first_selector, uint32_t second_selector,
                        int file_base) {
  const PlaneSet set = first_selector == second_selector ? PlaneSet::KAndSpecial : PlaneSet::All;
  return AppendPlaneRow(job, {job.stripBuffer.get(), set}, file_base);
}

uint32_t AppendPlaneRow(JobContext& job, const PlaneRow& row, int file_base) {
  if (!row.planes) return 0;
  static constexpr int kMonochromePlanes[] = {3, 5, 6};
  static constexpr int kAllPlanes[] = {0, 1, 2, 3, 4, 5, 6};
  const std::span<const int> planes = row.set == PlaneSet::KAndSpecial
                                          ? std::span<const int>(kMonochromePlanes)
                                          : std::span<const int>(kAllPlanes);
  // With a row length of 6 and a written width of 4, each copied plane gets 4 image bytes and 2
  // zeros, so every row takes up the same space in its file.
  const size_t image_bytes = std::min(job.writtenWidth, job.rowLength);
  const std::vector<uint8_t> padding(job.rowLength - image_bytes, 0);
  for (const int plane : planes) {
    const int index = file_base + plane;
    // A plane without an open file is passed over, yet the row still counts.
    if (index < 0 || index >= kPanelFileCount || !job.panelFiles.IsOpen(index)) continue;
    if ((row.inPlace & PlaneBit(plane)) != 0) {
      job.panelFiles.CommitInPlace(index, job.rowLength);
      continue;
    }
    if ((row.blankPlanes & PlaneBit(plane)) != 0) {
      job.panelFiles.AppendZeros(index, job.rowLength);
      continue;
    }
    job.panelFiles.Append(
        index, {row.planes + size_t{job.rowLength} * static_cast<size_t>(plane), image_bytes});
    if (!padding.empty()) job.panelFiles.Append(index, padding);
  }
  return ++job.rowsWritten;
}

StripTargets PanelFileRows::TargetsFor(uint32_t rows) {
  StripTargets targets;
  // Rows in place lie a full row length apart and get no padding step, so a narrower image has to
  // be copied instead.
  if (job_.writtenWidth != job_.rowLength) return targets;
  const size_t bytes = size_t{job_.rowLength} * rows;
  for (int plane = 0; plane < kInPlacePlanes; ++plane) {
    // Asking for the whole strip at once means that committing its rows one by one does not move
    // the buffer: 3 rows of 4 bytes reserve 12, with row 2 at offset 8. A null target leaves that
    // plane to be copied.
    targets.planes[static_cast<size_t>(plane)] = job_.panelFiles.NextBytesInPlace(plane, bytes);
  }
  return targets;
}

uint32_t WriteBlankRows(JobContext& job, uint32_t rows) {
  for (int index = 0; index < 4; ++index) {
    // Widening before the multiplication keeps a large row count from overflowing 32 bits; the
    // zeros are only counted here.
    job.panelFiles.AppendZeros(index, uint64_t{rows} * job.rowLength);
  }
  job.rowsWritten += rows;
  return job.rowsWritten;
}

}  // namespace qvk::cardfm
