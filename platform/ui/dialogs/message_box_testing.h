#pragma once
// The test stand-in of message boxes: while a MessageBoxStandIn lives, it
// answers the boxes of every thread of the process and records them.
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/dialogs/message_box.h"

namespace qvk::ui {

// Installed by a test: answers the message boxes of every thread while it
// lives and keeps a record of them.
class MessageBoxStandIn {
 public:
  using Handler = std::function<int(const MessageBoxCall&)>;
  MessageBoxStandIn();
  ~MessageBoxStandIn();
  MessageBoxStandIn(const MessageBoxStandIn&) = delete;
  MessageBoxStandIn& operator=(const MessageBoxStandIn&) = delete;

  // Answers, in order, for the next boxes; after them the handler answers.
  void AnswerNext(int answer);
  // Decides a box when no queued answer is left; it runs on the thread that
  // opened the box, so it may block to hold the box open. IDOK without one.
  void SetHandler(Handler handler);
  std::vector<MessageBoxCall> Calls() const;

 private:
  friend int MessageBoxW(HWND, std::u16string_view, std::u16string_view, uint32_t);
  int Answer(const MessageBoxCall& call);
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace qvk::ui
