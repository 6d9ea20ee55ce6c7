#pragma once
// Reading a block of another process's memory.
//
// As on Windows: ReadProcessMemory copies `size` bytes at `address` inside
// the process of a handle (a started child's, or one OpenProcess gave) into
// `buffer`, and stores in *bytes_read (when given) how many it copied; it
// succeeds only when all of them were copied.
// Here: process_vm_readv, which the kernel allows for a process of the same
// user. The handle names its process by id at each read: a child stays
// unreaped while a handle of it is open, so its id cannot pass to another
// process meanwhile; a process opened by its id is read only while it runs.
//
// Failures: false with ERROR_INVALID_HANDLE (not an open process handle),
// ERROR_PARTIAL_COPY (299: part of the range is not readable in that
// process, or it has ended; *bytes_read then says how much was copied),
// ERROR_ACCESS_DENIED (the kernel refused the read) or
// ERROR_INVALID_PARAMETER (no buffer for a non-empty size).
#include <cstddef>
#include <cstdint>

#include "platform/process/create_process.h"
#include "platform/system/win32_errors.h"

namespace qvk::process {

bool ReadProcessMemory(HANDLE process, const void* address, void* buffer, size_t size,
                       size_t* bytes_read);

// Where the kernel lets a process read only its descendants' memory (Yama's
// ptrace scope 1), a child cannot read its parent's: this names the process
// `reader_id` as allowed to read the calling process (PR_SET_PTRACER; one
// reader at a time, the last one named). True where it is allowed or where
// the kernel has no such rule; false with ERROR_ACCESS_DENIED otherwise.
bool AllowMemoryReadsBy(uint32_t reader_id);
// The last process AllowMemoryReadsBy named (0 for none), for tests.
uint32_t MemoryReaderAllowed();

}  // namespace qvk::process
