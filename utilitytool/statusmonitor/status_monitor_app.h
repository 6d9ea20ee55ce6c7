#pragma once
// The status monitor program: one instance per logon, serving the status
// pipe on its own thread until "ExitStatus".
#include <memory>
#include <string>
#include <string_view>

#include "platform/ipc/event.h"
#include "platform/ipc/named_mutex.h"
#include "platform/ipc/named_pipe.h"
#include "utilitytool/statusmonitor/status_pipe_server.h"

namespace qvk::statusmonitor {

inline constexpr std::u16string_view kSingleInstanceMutexName = u"QVK7100SMMUTEX";

// "\\.\pipe\" + the program's file name without its last six units (".exe"
// and "SM"), at most 50 of them, + "namedpipe".
std::u16string StatusPipeNameFor(std::u16string_view module_path);

class CStatusMonitorApp {
 public:
  explicit CStatusMonitorApp(StatusWindows& windows);
  ~CStatusMonitorApp();

  // Runs the whole program and returns false, as the framework wants of a
  // program without a main window: at once when another instance runs or the
  // pipe cannot be made, else once the pipe thread has ended.
  bool InitInstance();

 private:
  static void StatusPipeThread(CStatusMonitorApp* app);

  std::unique_ptr<ipc::PipeServer> pipe_;
  std::unique_ptr<ipc::Event> end_event_;
  StatusPipeServer server_;  // the record map, the exit flag, the connection section
  std::unique_ptr<ipc::NamedMutex> single_instance_;
};

}  // namespace qvk::statusmonitor
