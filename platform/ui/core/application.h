#pragma once
// The base of the programs' application objects: the framework's start
// calls InitInstance; answering true, a message loop runs until WM_QUIT;
// then ExitInstance gives the process's exit code. A program whose work is
// done inside InitInstance answers false.
#include "platform/ui/core/window.h"

namespace qvk::ui {

class Application {
 public:
  Application() = default;
  virtual ~Application() = default;
  Application(const Application&) = delete;
  Application& operator=(const Application&) = delete;

  // The framework's run: InitInstance, the loop, ExitInstance's value.
  int Run();
  virtual bool InitInstance() { return true; }
  virtual int ExitInstance() { return 0; }

  // The window the program shows, when it shows one.
  HWND main_window() const { return main_window_; }
  void set_main_window(HWND window) { main_window_ = window; }

 private:
  HWND main_window_ = nullptr;
};

}  // namespace qvk::ui
