#pragma once
// CK930UtilityToolApp, the maintenance utility's application object: it
// reads the command line after the program path, starts the sockets, runs
// the main dialog for the named printer in its language with the program's
// services (its pipe server and configuration files), and ends the
// process by termination, so that nothing runs after the dialog closes (no
// static destructor, no exit handler; threads still running end with it).
#include <string>
#include <string_view>

namespace qvk::utility {

class CK930UtilityToolApp {
 public:
  // `arguments`: the text after the program path of the process's command
  // line (the framework's command-line pointer).
  explicit CK930UtilityToolApp(std::u16string arguments);

  // Runs the program and gives false always, so that no message loop of
  // the framework's own follows. A socket start-up that fails shows string
  // 103 in a message box captioned with the program's name and opens no
  // window.
  bool InitInstance();
  // Ends the process with the exit code of the framework's end step.
  [[noreturn]] void ExitInstance();

  std::u16string_view arguments() const { return arguments_; }

 private:
  std::u16string arguments_;
};

}  // namespace qvk::utility
