#include "driver/cardfm/panel_files.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <span>
#include <vector>

#include "driver/cardfm/job_context.h"
#include "platform/text/format.h"
#include "platform/text/text.h"

namespace qvk::cardfm {
namespace {

// Longest Windows name the files may have (the temporary folder is short).
constexpr size_t kMaxPath = 260;

}  // namespace

const std::array<const char*, kPanelFileCount> kPanelFileNames = {
    "C1", "M1", "Y1", "K1", "K12", "H1", "I1", "C2", "M2", "Y2", "K2", "K22", "H2", "I2"};

std::string PanelFileName(std::string_view temp_prefix, int index, uint32_t thread_id) {
  return text::FormatA("%s%s%08x.tmp", std::string(temp_prefix).c_str(),
                       kPanelFileNames[static_cast<size_t>(index)], thread_id);
}

bool PanelTempFiles::IsOpen(int index) const {
  return slots_[static_cast<size_t>(index)].file.IsOpen();
}

namespace {
constexpr size_t kWriteBuffer = 256 * 1024;
}  // namespace

void PanelTempFiles::Flush(Slot& slot) {
  if (slot.pending.empty()) return;
  if (slot.file.IsOpen()) slot.file.Write(slot.pending);
  slot.pending.clear();
}

void PanelTempFiles::WriteDeferredZeros(Slot& slot) {
  static const std::vector<uint8_t> kZeros(64 * 1024, 0);
  while (slot.deferredZeros > 0) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(slot.deferredZeros, kZeros.size()));
    slot.deferredZeros -= n;
    if (slot.pending.size() + n > kWriteBuffer) Flush(slot);
    slot.pending.insert(slot.pending.end(), kZeros.begin(), kZeros.begin() + static_cast<long>(n));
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
  if (slot.pending.size() + data.size() > kWriteBuffer) Flush(slot);
  if (data.size() >= kWriteBuffer) {
    slot.file.Write(data);
    return;
  }
  if (slot.pending.capacity() < kWriteBuffer) slot.pending.reserve(kWriteBuffer);
  slot.pending.insert(slot.pending.end(), data.begin(), data.end());
}

files::FileHandle& PanelTempFiles::File(int index) {
  Slot& slot = slots_[static_cast<size_t>(index)];
  WriteDeferredZeros(slot);
  Flush(slot);
  return slot.file;
}

void PanelTempFiles::Remove(Slot& slot) {
  slot.deferredZeros = 0;
  Flush(slot);
  slot.file.Close();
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
    if (name.size() < kMaxPath) slot.file = files::FileHandle::CreateNew(path);
    if (!slot.file.IsOpen()) {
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
  Flush(slot);  // deferred zeros trail the file: reading past its end gives them
  files::FileHandle& file = slot.file;
  size_t got = 0;
  if (file.IsOpen() && file.SeekTo(offset)) got = file.Read({dest, size});
  std::memset(dest + got, 0, size - got);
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
                        int file_base, uint32_t blank_planes) {
  if (!job.stripBuffer) return 0;
  static constexpr int kMonochromePlanes[] = {3, 5, 6};
  static constexpr int kAllPlanes[] = {0, 1, 2, 3, 4, 5, 6};
  const bool monochrome = first_selector == second_selector;
  const std::span<const int> planes =
      monochrome ? std::span<const int>(kMonochromePlanes) : std::span<const int>(kAllPlanes);
  const size_t image_bytes = std::min(job.writtenWidth, job.rowLength);
  const std::vector<uint8_t> padding(job.rowLength - image_bytes, 0);
  for (const int plane : planes) {
    const int index = file_base + plane;
    if (index < 0 || index >= kPanelFileCount || !job.panelFiles.IsOpen(index)) continue;
    if ((blank_planes >> plane) & 1) {
      job.panelFiles.AppendZeros(index, job.rowLength);
      continue;
    }
    job.panelFiles.Append(
        index, {job.stripBuffer.get() + size_t{job.rowLength} * static_cast<size_t>(plane),
                image_bytes});
    if (!padding.empty()) job.panelFiles.Append(index, padding);
  }
  return ++job.rowsWritten;
}

uint32_t WriteBlankRows(JobContext& job, uint32_t rows) {
  const std::vector<uint8_t> blank(job.rowLength, 0);
  for (uint32_t row = 0; row < rows; ++row) {
    for (int index = 0; index < 4; ++index) {
      if (job.panelFiles.IsOpen(index)) job.panelFiles.File(index).Write(blank);
    }
  }
  job.rowsWritten += rows;
  return job.rowsWritten;
}

}  // namespace qvk::cardfm
