#pragma once
// The test stand-in of the file dialogs: while a FileDialogStandIn lives, it
// answers the open and save dialogs of every thread of the process and
// records them.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/dialogs/file_dialog.h"

namespace qvk::ui {

// Installed by a test: answers the file dialogs of every thread while it
// lives (cancelled when no answer is queued) and records them.
class FileDialogStandIn {
 public:
  FileDialogStandIn();
  ~FileDialogStandIn();
  FileDialogStandIn(const FileDialogStandIn&) = delete;
  FileDialogStandIn& operator=(const FileDialogStandIn&) = delete;

  // The next dialog's answer: a name (as a person types it) or nullopt (Cancel).
  void AnswerNext(std::optional<std::u16string> name);
  std::vector<FileDialogCall> Calls() const;

  struct State;

 private:
  std::unique_ptr<State> state_;
};

}  // namespace qvk::ui
