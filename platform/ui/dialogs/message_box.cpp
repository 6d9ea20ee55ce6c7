#include "platform/ui/dialogs/message_box.h"

#include <deque>
#include <mutex>

#include "platform/system/system.h"
#include "platform/ui/dialogs/message_box_testing.h"

namespace qvk::ui {

struct MessageBoxStandIn::State {
  mutable std::mutex mutex;
  std::deque<int> queued;
  Handler handler;
  std::vector<MessageBoxCall> calls;
};

namespace {
std::mutex g_message_box_stand_in_mutex;
MessageBoxStandIn* g_message_box_stand_in = nullptr;
}  // namespace

MessageBoxStandIn::MessageBoxStandIn() : state_(std::make_unique<State>()) {
  std::lock_guard lock(g_message_box_stand_in_mutex);
  g_message_box_stand_in = this;
}

MessageBoxStandIn::~MessageBoxStandIn() {
  {
    std::lock_guard lock(g_message_box_stand_in_mutex);
    if (g_message_box_stand_in == this) g_message_box_stand_in = nullptr;
  }
}

void MessageBoxStandIn::AnswerNext(int answer) {
  std::lock_guard lock(state_->mutex);
  state_->queued.push_back(answer);
}

void MessageBoxStandIn::SetHandler(Handler handler) {
  std::lock_guard lock(state_->mutex);
  state_->handler = std::move(handler);
}

std::vector<MessageBoxCall> MessageBoxStandIn::Calls() const {
  std::lock_guard lock(state_->mutex);
  return state_->calls;
}

int MessageBoxStandIn::Answer(const MessageBoxCall& call) {
  Handler handler;
  int answer = IDOK;
  {
    std::lock_guard lock(state_->mutex);
    if (!state_->queued.empty()) {
      answer = state_->queued.front();
      state_->queued.pop_front();
    } else {
      // Copied under the lock, so that SetHandler may replace it while this call runs.
      handler = state_->handler;
    }
  }
  if (handler) answer = handler(call);  // outside the lock: it may block
  std::lock_guard lock(state_->mutex);
  // Added once the answer is known, so Calls lists boxes in the order they were answered and
  // leaves out one whose handler is still blocking.
  state_->calls.push_back(call);
  state_->calls.back().answer = answer;
  return answer;
}

int MessageBoxW(HWND owner, std::u16string_view text, std::u16string_view caption, uint32_t type) {
  sys::OutputDebugStringW(u"[message box] " + std::u16string(caption) + u": " +
                          std::u16string(text) + u"\n");
  const MessageBoxCall call{owner, std::u16string(text), std::u16string(caption), type, 0};
  // The stand-in stays installed while a box it answers is open: tests
  // remove it only after the code under test is done.
  MessageBoxStandIn* stand_in;
  {
    std::lock_guard lock(g_message_box_stand_in_mutex);
    stand_in = g_message_box_stand_in;
  }
  return stand_in ? stand_in->Answer(call) : AnswerHostMessageBox(call);
}

}  // namespace qvk::ui
