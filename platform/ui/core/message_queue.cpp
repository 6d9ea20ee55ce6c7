// Per-thread queues: posted messages, sends from other threads, timers.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>

#include "platform/system/system.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/presenter.h"
#include "platform/ui/core/window_internal.h"

namespace qvk::ui {
namespace {

// How often a wait that cannot be woken by its condition looks again.
constexpr auto kPollSlice = std::chrono::milliseconds(5);

// Queues of every thread, so that a move of the test clock wakes them all.
struct QueueList {
  // Guards only the vector. WakeAllQueues copies the live queues out under it and drops it before
  // it locks any queue's own mutex.
  std::mutex mutex;
  std::vector<std::weak_ptr<ThreadQueue>> queues;
};
QueueList& queue_list() {
  static QueueList* list = new QueueList;  // threads may outlive static destruction
  return *list;
}
// NextMessage remembers this count before it sleeps; a different value ends the wait even when
// nothing was queued.
std::atomic<uint64_t> g_clock_moves{0};

void WakeAllQueues() {
  ++g_clock_moves;
  std::vector<std::shared_ptr<ThreadQueue>> live;
  {
    QueueList& list = queue_list();
    std::lock_guard lock(list.mutex);
    for (const auto& weak : list.queues) {
      if (auto queue = weak.lock()) live.push_back(queue);
    }
  }
  // Each wake is made under the queue's mutex, so it cannot fall between a waiter's check of its
  // condition and its going to sleep. The count was raised earlier, so the check that follows sees
  // the move.
  for (const auto& queue : live) {
    std::lock_guard lock(queue->mutex);
    queue->Wake();
  }
}

// Stores the answer under the sender's mutex, with the result written before the done flag. When
// the sender's queue is gone there is no mutex to take and nobody to wake. Callers must not hold
// their own queue's mutex here, since this may lock another queue or that same one.
void Complete(const std::shared_ptr<SentMessage>& sent, LRESULT result) {
  if (auto sender = sent->sender.lock()) {
    std::lock_guard lock(sender->mutex);
    sent->result = result;
    sent->done = true;
    sender->Wake();
  } else {
    sent->result = result;
    sent->done = true;
  }
}

// Ends a thread's queue when the thread ends: sends still waiting are
// answered 0, later ones at once, and its windows are forgotten.
struct QueueHolder {
  std::shared_ptr<ThreadQueue> queue;
  ~QueueHolder() {
    if (!queue) return;
    std::deque<std::shared_ptr<SentMessage>> waiting;
    {
      std::lock_guard lock(queue->mutex);
      // Set under the same lock that empties the sends, so Post, which tests it under this mutex,
      // cannot add a message after the cleanup.
      queue->ended = true;
      waiting.swap(queue->sends);
      queue->timers.clear();
    }
    for (const auto& sent : waiting) Complete(sent, 0);
    ForgetWindowsOfThread(queue->threadId);
  }
};
thread_local QueueHolder t_queue;

// Picks the timer that has been due longest; on a tie the one earlier in the list wins. The caller
// holds the queue's mutex.
bool TakeDueTimer(ThreadQueue& queue, uint64_t now, MSG* msg) {
  Timer* due = nullptr;
  for (Timer& timer : queue.timers) {
    if (timer.dueMs <= now && (!due || timer.dueMs < due->dueMs)) due = &timer;
  }
  if (!due) return false;
  *msg = {due->window, WM_TIMER, due->id, 0};
  // Counted from now, not from the missed time, so a late reader gets one tick instead of a burst:
  // with a 100 ms interval due at 1000 and taken at 1350, the next is due at 1450.
  due->dueMs = now + due->intervalMs;
  return true;
}

std::optional<uint64_t> NextDue(const ThreadQueue& queue) {
  std::optional<uint64_t> next;
  for (const Timer& timer : queue.timers) {
    if (!next || timer.dueMs < *next) next = timer.dueMs;
  }
  return next;
}


// Takes the next posted message or due timer; with `wait`, blocks until one
// is there, handling sends meanwhile.
bool NextMessage(MSG* msg, bool wait) {
  auto me = CurrentQueue();
  bool presented = false;  // windows are painted once per wait, before it
  for (;;) {
    HandlePendingSends();
    std::unique_lock lock(me->mutex);
    // A send may have arrived after HandlePendingSends let go of the lock. It has to be handled
    // with the mutex free, so the loop starts over.
    if (!me->sends.empty()) continue;
    const uint64_t now = sys::GetTickCount64();
    // A driver's sync mark waits behind the timers already due.
    const bool sync_next = !me->posted.empty() && me->posted.front().msg.message == kSyncMessage;
    if ((me->posted.empty() || sync_next) && TakeDueTimer(*me, now, msg)) return true;
    if (!me->posted.empty()) {
      const PostedMessage taken = me->posted.front();
      me->posted.pop_front();
      *msg = taken.msg;
      if (taken.input == InputKind::kNone) return true;
      lock.unlock();
      // The target of input is worked out when the message is taken, replacing the window it was
      // posted to.
      msg->hwnd = InputTargetNow(taken);
      if (msg->hwnd) return true;
      NoteTakenInput(*msg);  // input that reaches nothing now still moves the keys' state
      continue;
    }
    if (me->quit) {
      // Cleared on delivery, so one request gives one WM_QUIT; several requests made before that
      // merge into one with the last exit code.
      me->quit = false;
      *msg = {nullptr, WM_QUIT, static_cast<WPARAM>(me->quitCode), 0};
      return true;
    }
    if (!wait) return false;
    if (!presented) {
      presented = true;
      // Painting runs without the lock, and messages may be queued meanwhile, so the loop checks
      // everything again before it sleeps.
      lock.unlock();
      PresentIdleWindows();
      continue;
    }
    const uint64_t moves = g_clock_moves.load();
    auto ready = [&] {
      return !me->sends.empty() || !me->posted.empty() || me->quit || g_clock_moves.load() != moves;
    };
    const auto next = NextDue(*me);
    if (next && !sys::TestClockInstalled()) {
      // The subtraction cannot wrap: the posted queue is empty here, so TakeDueTimer has just
      // found every timer later than `now`. With `now` at 1000 and the next due at 1250, the wait
      // is at most 250 ms.
      me->changed.wait_for(lock, std::chrono::milliseconds(*next - now), ready);
    } else if (next) {
      // On the test clock only a move of the clock makes a timer due; the
      // slice covers a clock installed or removed meanwhile.
      me->changed.wait_for(lock, kPollSlice * 20, ready);
    } else {
      me->changed.wait(lock, ready);
    }
  }
}

struct SyncTokens {
  std::mutex mutex;
  std::map<uint64_t, std::shared_ptr<SyncToken>> tokens;
  uint64_t next = 1;
};
SyncTokens& sync_tokens() {
  static SyncTokens* tokens = new SyncTokens;
  return *tokens;
}

}  // namespace

// The number returned is the key just used, starting at 1. It travels in the lParam of a sync
// message, and DispatchMessageW trades it back for the token.
uint64_t AddSyncToken(std::shared_ptr<SyncToken> token) {
  SyncTokens& table = sync_tokens();
  std::lock_guard lock(table.mutex);
  table.tokens.emplace(table.next, std::move(token));
  return table.next++;
}

// A number works once: the entry is erased as it is handed out, and an unknown or used number
// gives null.
std::shared_ptr<SyncToken> TakeSyncToken(uint64_t number) {
  SyncTokens& table = sync_tokens();
  std::lock_guard lock(table.mutex);
  auto found = table.tokens.find(number);
  if (found == table.tokens.end()) return nullptr;
  auto token = std::move(found->second);
  table.tokens.erase(found);
  return token;
}

// Creates the queue on a thread's first call. That is also when entries of ended threads are
// dropped from the list and, once per process, the test clock's hook is installed.
std::shared_ptr<ThreadQueue> CurrentQueue() {
  if (!t_queue.queue) {
    t_queue.queue = std::make_shared<ThreadQueue>();
    t_queue.queue->threadId = sys::GetCurrentThreadId();
    QueueList& list = queue_list();
    std::lock_guard lock(list.mutex);
    auto& queues = list.queues;
    queues.erase(std::remove_if(queues.begin(), queues.end(),
                                [](const auto& weak) { return weak.expired(); }),
                 queues.end());
    queues.push_back(t_queue.queue);
    static std::once_flag hook_once;
    std::call_once(hook_once, [] { sys::SetTestClockMovedHook(&WakeAllQueues); });
  }
  return t_queue.queue;
}

int HandlePendingSends() {
  auto me = CurrentQueue();
  int handled = 0;
  for (;;) {
    std::shared_ptr<SentMessage> sent;
    {
      // The send is popped under the lock but handled outside it. The window procedure may post,
      // or come back into this function, which would lock the same mutex; having been popped, the
      // send is not handled twice.
      std::lock_guard lock(me->mutex);
      if (me->sends.empty()) return handled;
      sent = me->sends.front();
      me->sends.pop_front();
    }
    LRESULT result = 0;
    // A window that has died in the meantime answers 0; the send is still completed so that its
    // sender stops waiting.
    if (IsWindow(sent->msg.hwnd)) {
      result = SendMessageAs(sent->msg.hwnd, sent->msg.message, sent->msg.wParam, sent->msg.lParam,
                             sent->senderProcess);
    }
    Complete(sent, result);
    ++handled;
  }
}

// Only a new send ends the sleep early, so `done` is polled about every 5 ms. It is tested before
// the timeout, which means a timeout of 0 still gives it one try; 0xFFFFFFFF waits without limit.
bool WaitHandlingSends(const std::function<bool()>& done, uint32_t timeout_ms) {
  auto me = CurrentQueue();
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    HandlePendingSends();
    if (done()) return true;
    if (timeout_ms != 0xFFFFFFFF &&
        std::chrono::steady_clock::now() - start >= std::chrono::milliseconds(timeout_ms)) {
      return false;
    }
    std::unique_lock lock(me->mutex);
    me->changed.wait_for(lock, kPollSlice, [&] { return !me->sends.empty(); });
  }
}

namespace {

// Queues to the thread that owns the window, whichever thread calls. False means the window, its
// owner's queue or the owning thread is gone.
bool Post(const PostedMessage& posted) {
  auto window = LockWindow(posted.msg.hwnd);
  if (!window) return false;
  auto owner = window->owner.lock();
  if (!owner) return false;
  std::lock_guard lock(owner->mutex);
  if (owner->ended) return false;
  owner->posted.push_back(posted);
  owner->Wake();
  return true;
}

}  // namespace

bool PostMessageW(HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  return Post({{handle, message, wparam, lparam}, InputKind::kNone});
}

bool PostInputMessage(InputKind input, HWND handle, UINT message, WPARAM wparam, LPARAM lparam) {
  return Post({{handle, message, wparam, lparam}, input});
}

void PostQuitMessage(int exit_code) {
  auto me = CurrentQueue();
  std::lock_guard lock(me->mutex);
  // Only a flag is set; NextMessage turns it into WM_QUIT once the posted messages are used up.
  me->quit = true;
  me->quitCode = exit_code;
  me->Wake();
}

bool GetMessageW(MSG* msg) {
  NextMessage(msg, true);
  NoteTakenInput(*msg);
  return msg->message != WM_QUIT;
}

bool PeekMessageW(MSG* msg) {
  if (!NextMessage(msg, false)) return false;
  NoteTakenInput(*msg);
  return true;
}

// Searches posted messages only: timers and the quit flag are left to NextMessage, and sync marks
// are passed over.
bool PeekMessageW(MSG* msg, HWND window, UINT first, UINT last, UINT remove) {
  HandlePendingSends();
  // The windows whose messages match, gathered before the queue is locked.
  std::vector<HWND> windows;
  if (window) {
    windows.push_back(window);
    // The vector grows while it is walked, which brings in grandchildren and deeper levels. An
    // index is used because push_back may invalidate iterators.
    for (size_t i = 0; i < windows.size(); ++i) {
      for (HWND child : GetChildren(windows[i])) windows.push_back(child);
    }
  }
  const bool any_number = first == 0 && last == 0;
  auto me = CurrentQueue();
  size_t from = 0;  // input before it that reaches nothing now stays for NextMessage to drop
  for (;;) {
    std::unique_lock lock(me->mutex);
    // The queue is unlocked between passes and may have shrunk, so the start is clamped to its
    // size.
    auto at = std::find_if(me->posted.begin() + std::min(from, me->posted.size()), me->posted.end(),
                           [&](const PostedMessage& p) {
                             const MSG& m = p.msg;
                             if (m.message == kSyncMessage) return false;
                             if (!any_number && (m.message < first || m.message > last))
                               return false;
                             return !window || std::find(windows.begin(), windows.end(), m.hwnd) !=
                                                   windows.end();
                           });
    if (at == me->posted.end()) return false;
    const PostedMessage found = *at;
    from = size_t(at - me->posted.begin()) + 1;
    *msg = found.msg;
    const bool taken = remove & PM_REMOVE;
    if (taken) {
      me->posted.erase(at);
      // Removal moves the later entries down by one: after a find at index 2 the search would go
      // on at 3, but once that entry is erased the next one sits at 2.
      --from;
    }
    lock.unlock();
    if (found.input != InputKind::kNone) msg->hwnd = InputTargetNow(found);
    if (taken) NoteTakenInput(*msg);
    if (msg->hwnd || found.input == InputKind::kNone) return true;
  }
}

LRESULT DispatchMessageW(const MSG& msg) {
  if (msg.message == kSyncMessage) {
    if (auto token = TakeSyncToken(static_cast<uint64_t>(msg.lParam))) {
      std::lock_guard lock(token->mutex);
      token->done = true;
      token->changed.notify_all();
    }
    return 0;
  }
  if (!msg.hwnd) return 0;
  if (DispatchPointerTimer(msg)) return 0;
  return SendMessageW(msg.hwnd, msg.message, msg.wParam, msg.lParam);
}

uintptr_t SetTimer(HWND handle, uintptr_t id, uint32_t interval_ms) {
  auto window = LockWindow(handle);
  if (!window) return 0;
  auto owner = window->owner.lock();
  // A timer can be set only from the thread that owns the window; KillTimer has no such limit.
  if (!owner || owner != CurrentQueue()) return 0;
  std::lock_guard lock(owner->mutex);
  auto& timers = owner->timers;
  // Setting the same window and id again replaces the timer and restarts its interval.
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.window == handle && t.id == id; }),
               timers.end());
  timers.push_back({handle, id, interval_ms, sys::GetTickCount64() + interval_ms});
  owner->Wake();
  return id;
}

bool KillTimer(HWND handle, uintptr_t id) {
  auto window = LockWindow(handle);
  if (!window) return false;
  auto owner = window->owner.lock();
  if (!owner) return false;
  std::lock_guard lock(owner->mutex);
  auto& timers = owner->timers;
  const auto before = timers.size();
  timers.erase(std::remove_if(timers.begin(), timers.end(),
                              [&](const Timer& t) { return t.window == handle && t.id == id; }),
               timers.end());
  return timers.size() != before;
}

}  // namespace qvk::ui
