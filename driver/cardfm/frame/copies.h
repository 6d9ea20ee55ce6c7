#pragma once
// The copies file: the stream of a job that asks for more than one copy is
// recorded here and sent again for the extra copies.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/files/file_handle.h"
#include "platform/spool/printers.h"

namespace qvk::cardfm {

struct JobContext;

inline constexpr uint32_t kResendChunkSize = 4096;

class CopiesFile {
 public:
  CopiesFile() = default;
  ~CopiesFile() { CloseAndDelete(); }
  CopiesFile(const CopiesFile&) = delete;
  CopiesFile& operator=(const CopiesFile&) = delete;

  bool IsOpen() const { return file_.IsOpen(); }
  // The temporary name with prefix "orb" and the thread id; a stale file of
  // that name is removed first.
  bool Create(uint32_t thread_id);
  bool Append(const void* data, uint32_t size);
  // Sends the whole file once, in chunks of at most 4096 bytes; false at the
  // first short read or refused write.
  bool SendOnce(spool::PrinterHandle printer);
  std::optional<uint64_t> Size() const { return file_.Size(); }
  // Closes the file and deletes it, when the name is still the file created.
  void CloseAndDelete();
  const std::u16string& Path() const { return path_; }

 private:
  files::FileHandle file_;
  std::u16string path_;  // set while the job owns a file of that name
  files::FileIdentity identity_;
};

// A printer handle that can take writes (neither null nor the invalid value).
bool IsUsablePrinter(spool::PrinterHandle printer);

// After an end block of a job that does not collate: the recorded card goes
// out Copies - 1 more times and the file is deleted. False when the copies
// could not be sent (the file is then closed and deleted as well).
bool ResendCopiesAfterEnd(JobContext& job);

// At the end of a collating job: the whole recorded job goes out Copies - 1
// more times; a failed copy ends only that copy. The file is deleted. False
// when a copy could not be sent.
bool ResendCopiesAtJobEnd(JobContext& job);

}  // namespace qvk::cardfm
