/*
 * Turns the editor's command line into a running dialog: the arguments name the calling process,
 * the address of its record and the window to answer. The record is copied out of that process
 * before the dialog is made, so the dialog works on a local copy, or on the default record when
 * the copy cannot be had whole.
 */
#include "utilitytool/area/app/black_valid_area_app.h"

#include <limits>

#include "platform/process/create_process.h"
#include "platform/process/process_memory.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::area {
namespace {

constexpr uint32_t ICC_WIN95_CLASSES = 0x000000FF;

}  // namespace

size_t CallerMemory::Read(uint32_t process_id, uint64_t address, void* into, size_t size) {
  process::HANDLE caller = process::OpenProcess(process::PROCESS_VM_READ, false, process_id);
  if (!caller) return 0;
  size_t read = 0;
  // A failed call counts as nothing read, whatever count it left behind.
  if (!process::ReadProcessMemory(caller, reinterpret_cast<const void*>(address), into, size,
                                  &read))
    read = 0;
  process::CloseHandle(caller);
  return read;
}

settings::BlackAreaRecord DefaultAreaRecord() {
  settings::BlackAreaRecord record{};
  record.mode = kWholeCard;
  record.orientation = kLandscape;
  record.unit = kUnitMm;
  record.count = 0;
  return record;
}

settings::BlackAreaRecord ReadCallerAreaRecord(const AreaEditorArguments& arguments,
                                               CallerMemory& memory) {
  settings::BlackAreaRecord record = DefaultAreaRecord();
  // Without this test the cast below would wrap an id past 32 bits, 4294967303 to process 7.
  if (arguments.processId > std::numeric_limits<uint32_t>::max()) return record;  // no process
  // A second buffer keeps the bytes of a short read out of the default record.
  settings::BlackAreaRecord read{};
  if (memory.Read(static_cast<uint32_t>(arguments.processId), arguments.blackArea, &read,
                  sizeof read) == sizeof read)
    record = read;
  return record;
}

HandBackTarget HandBackTargetOf(const AreaEditorArguments& arguments) {
  const bool known = arguments.processId <= std::numeric_limits<uint32_t>::max();
  return {known ? static_cast<uint32_t>(arguments.processId) : 0, arguments.handleId};
}

// The memory and the channel are held by reference, so both must outlive the application.
CBlackValidAreaApp::CBlackValidAreaApp(std::u16string command_line, CallerMemory& memory,
                                       HandBackChannel& channel)
    : command_line_(std::move(command_line)), memory_(memory), channel_(channel) {}

bool CBlackValidAreaApp::InitInstance() {
  ui::INITCOMMONCONTROLSEX controls;
  controls.dwICC = ICC_WIN95_CLASSES;
  ui::InitCommonControlsEx(&controls);
  const AreaEditorArguments arguments = ParseAreaEditorCommandLine(command_line_);
  const settings::BlackAreaRecord record = ReadCallerAreaRecord(arguments, memory_);
  CBlackValidAreaDlg dialog(record, arguments.printer, HandBackTargetOf(arguments), channel_);
  dialog.DoModal();
  return false;
}

}  // namespace qvk::area
