#pragma once
// Jobs of the simulated spooler: StartDocPrinter / WritePrinter /
// EndDocPrinter on a printer handle, the queue's job list and job control.
// A job's data is kept in the host root, where tests and tools read it back.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/printers.h"

namespace qvk::spool {

inline constexpr uint32_t JOB_CONTROL_PAUSE = 1;
inline constexpr uint32_t JOB_CONTROL_RESUME = 2;
inline constexpr uint32_t JOB_CONTROL_CANCEL = 3;
inline constexpr uint32_t JOB_CONTROL_RESTART = 4;
inline constexpr uint32_t JOB_CONTROL_DELETE = 5;

inline constexpr uint32_t JOB_STATUS_PAUSED = 0x00000001;
inline constexpr uint32_t JOB_STATUS_ERROR = 0x00000002;
inline constexpr uint32_t JOB_STATUS_DELETING = 0x00000004;
inline constexpr uint32_t JOB_STATUS_SPOOLING = 0x00000008;
inline constexpr uint32_t JOB_STATUS_PRINTING = 0x00000010;
inline constexpr uint32_t JOB_STATUS_OFFLINE = 0x00000020;
inline constexpr uint32_t JOB_STATUS_PAPEROUT = 0x00000040;
inline constexpr uint32_t JOB_STATUS_PRINTED = 0x00000080;
inline constexpr uint32_t JOB_STATUS_DELETED = 0x00000100;
// As on Windows, the job cannot be printed as it is. Here: its data is not
// what was spooled (its file was cut, or its spooling never ended), so it is
// never sent: a resume keeps it so, a cancel removes it.
inline constexpr uint32_t JOB_STATUS_BLOCKED_DEVQ = 0x00000200;
// The printer waits for a person (its error to clear); the job's status text
// says what it waits for. Set by the language monitor while it holds the job.
inline constexpr uint32_t JOB_STATUS_USER_INTERVENTION = 0x00000400;
// Sent: the printer has every byte, the spooler's transfer is still ending.
// Kept with JOB_STATUS_ERROR when the process that sent it ended before the
// end was confirmed: the job may well be printed, so resuming every kept job
// leaves it out; only a resume of the job itself sends it again.
inline constexpr uint32_t JOB_STATUS_COMPLETE = 0x00001000;

struct DocInfo {
  std::u16string docName;
  std::u16string outputFile;
  std::u16string datatype = u"RAW";
};

struct SystemTime {
  uint16_t year = 0, month = 0, dayOfWeek = 0, day = 0;
  uint16_t hour = 0, minute = 0, second = 0, milliseconds = 0;
};

struct JobInfo2 {
  uint32_t jobId = 0;
  std::u16string printerName;
  std::u16string machineName;
  std::u16string userName;
  std::u16string document;
  std::u16string notifyName;
  std::u16string datatype;
  std::u16string printProcessor;
  std::u16string parameters;
  std::u16string driverName;
  std::u16string statusText;
  uint32_t status = 0;
  uint32_t priority = 1;
  uint32_t position = 0;
  uint32_t startTime = 0;
  uint32_t untilTime = 0;
  uint32_t totalPages = 0;
  // Bytes spooled: so far while the job spools, then as many as its
  // document's end found (kept by the spooler, whatever becomes of its file).
  uint32_t size = 0;
  SystemTime submitted;
  uint32_t time = 0;
  uint32_t pagesPrinted = 0;
  // GetJob2 only: the job's DEVMODE (public part and the driver's private
  // part); empty when the job has none.
  std::vector<uint8_t> devMode;
};

// Starts a document on the handle; the job id, or 0 with the last error
// (ERROR_INVALID_HANDLE, ERROR_INVALID_PRINTER_STATE when one is under way).
uint32_t StartDocPrinter(PrinterHandle handle, const DocInfo& info);
bool StartPagePrinter(PrinterHandle handle);
bool EndPagePrinter(PrinterHandle handle);
// Appends to the handle's job. A handle without a started document, a null
// or unknown handle fail with ERROR_INVALID_HANDLE and *written = 0.
bool WritePrinter(PrinterHandle handle, const void* data, uint32_t size, uint32_t* written);
// Ends the handle's document and prints the job before it returns (below).
// False with the last error when the spooler did not take the job's end
// (RPC_S_SERVER_UNAVAILABLE while it does not run): the job is then not
// printed, and stays spooling until its process ends (it is then kept in
// error, its data cut short: never sent, to be deleted).
bool EndDocPrinter(PrinterHandle handle);
bool AbortPrinter(PrinterHandle handle);
// How the last job the handle sent ended: its document's end (EndDocPrinter)
// or a resume or restart (SetJob). JOB_STATUS_PRINTED when it went to the
// printer whole, JOB_STATUS_DELETED when it was deleted before it went (or
// cancelled while it was sent, its stream cut), else the status the queue
// keeps it with (JOB_STATUS_ERROR, ...); 0 when the handle sent none.
uint32_t EndedJobStatus(PrinterHandle handle);
// The status the handle's last delete (SetJob's JOB_CONTROL_CANCEL or
// JOB_CONTROL_DELETE) found its job with, JOB_STATUS_DELETED when the job
// was gone; 0 when the handle deleted none. A job that was spooling or sent
// goes once that ends: with JOB_STATUS_COMPLETE the printer had it whole
// already and it is printed; otherwise it is not printed (a transfer stops
// at its next write, the stream cut).
uint32_t CancelledJobStatus(PrinterHandle handle);

// Jobs in queue order (by id), from position `first_job` for at most `count`.
std::vector<JobInfo2> EnumJobs(PrinterHandle handle, uint32_t first_job, uint32_t count);
std::optional<JobInfo2> GetJob(PrinterHandle handle, uint32_t job_id);
bool SetJob(PrinterHandle handle, uint32_t job_id, uint32_t command);
// As on Windows SetJob level 1 with the status and status text a language
// monitor gives the job it sends: the printer waits for a person
// (JOB_STATUS_USER_INTERVENTION, and `word` says what the job waits for,
// "waiting for the printer: ..."), or no longer (an empty word). Here: a
// call of its own. False with ERROR_INVALID_PARAMETER for a job that is
// gone, kept in error or being deleted (its own reason stays).
bool SetJobUserIntervention(PrinterHandle handle, uint32_t job_id, std::u16string_view word);

// The bytes a job has received, read from the host root (tests and tools).
std::optional<std::vector<uint8_t>> ReadJobData(std::u16string_view printer_name, uint32_t job_id);
std::filesystem::path JobDataPath(uint32_t job_id);
// The file whose lock a process holds while it prints the job (its claim).
std::filesystem::path JobClaimPath(uint32_t job_id);
// Copies the bytes a job has received so far to a file, in segments; the
// file is closed and checked before success. False with the reason in
// *error: "job data no longer available" (no such job, or its data is
// gone), or why the file cannot be written ("cannot be written: ...").
bool CopyJobData(std::u16string_view printer_name, uint32_t job_id, const std::filesystem::path& to,
                 std::string* error);

// ---- Job processing -------------------------------------------------------
// A queue's jobs go to its port one at a time, in the order they were
// submitted (their ids): a job waits until every earlier job of its queue
// has gone or is held (paused, in error, printed and kept, being deleted),
// and until no other job of the queue is being sent. A job spooled by the
// waiting thread itself never holds it up. A job is printed once it has
// ended: its data file goes to the queue's
// port in segments (port_output.h: a port of the TCP/IP port monitor, its
// printer address, TCP port 9100; a USB port, its USB printer interface),
// within one deadline that grows with the job's size. A job that could not
// be printed (no port, a port of a kind not sent to here, no printer, a
// transfer cut or past its deadline, data that cannot be read) keeps
// JOB_STATUS_ERROR with the reason in its status text, its data kept, and
// stays queued until SetJob's JOB_CONTROL_RESUME or JOB_CONTROL_RESTART
// prints it again. A job deleted while it is sent is written no further:
// the spooler looks at its mark between two writes, its stream ends short
// and it goes; one that had gone whole (JOB_STATUS_COMPLETE) is printed.
// The spooler keeps the size each job's document ended with; a job whose
// data file holds other than that, or whose spooling never ended, is never
// sent: it is kept in error and blocked (JOB_STATUS_BLOCKED_DEVQ) with the
// reason ("the job's data was cut: N of M bytes"), until it is deleted.
// The process that ends the job prints it before EndDocPrinter returns.
// Each print claims the job with a lock in the host root, so no two
// processes print one job; a claim dies with its process,
// and a job whose print was cut off by its process ending is marked in
// error, not printed twice; one that had gone whole is kept marked
// JOB_STATUS_COMPLETE ("sent; its end was not confirmed"). The claim is
// held from StartDocPrinter on, so a job left spooling by a process that
// ended is found and blocked (its data as far as it was spooled); an ended
// job whose process ended before it was sent is sent by the next process
// that waits behind it. A
// job is removed key first: when its key cannot be deleted (a full disk),
// its data stays, it is kept in error with the reason and it goes once the
// queue is looked at again and the key can go.

// Prints the queue's ended jobs that wait for the port (not paused, not in
// error, not printed, not claimed). The number printed.
uint32_t ProcessJobs(std::u16string_view printer_name);

// ---- The job's DEVMODE (job_devmode.cpp) ----
// As on Windows, a job prints with the DEVMODE of the device context that
// started it (GDI hands it to the spooler), else the queue's default one.
// Here: the graphics layer records it with SetJobDevMode once the document
// has started; it lives with the job and goes when the job is deleted.
bool SetJobDevMode(PrinterHandle handle, uint32_t job_id, std::span<const uint8_t> dev_mode);
// GetJobW level 2: the job's information with its DEVMODE (the recorded
// one, else the queue's default). nullopt with ERROR_INVALID_HANDLE or
// ERROR_INVALID_PARAMETER (no such job) as GetJob.
std::optional<JobInfo2> GetJob2(PrinterHandle handle, uint32_t job_id);

}  // namespace qvk::spool
