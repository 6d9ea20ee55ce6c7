#pragma once
// What appprint says while its job waits for the printer: the spooler ends
// the job (and EndDocPrinter returns) only once the printer's error clears,
// so the job's own word ("waiting for the printer: ...", which the queue
// shows while the job is marked JOB_STATUS_USER_INTERVENTION) is said once,
// as soon as it is there, rather than nothing for minutes.
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

#include "platform/ipc/event.h"

namespace qvk::appprint {

// How often the job is looked at while it is sent.
inline constexpr uint32_t kHoldLookMs = 250;

class HoldNotice {
 public:
  // `say` gets the line "job N: <the job's word>", once, on the notice's
  // own thread.
  HoldNotice(std::u16string printer, std::function<void(const std::string& line)> say);
  // Stops looking.
  ~HoldNotice();
  HoldNotice(const HoldNotice&) = delete;
  HoldNotice& operator=(const HoldNotice&) = delete;

  // Starts looking at the job; once.
  void Watch(uint32_t job_id);
  // Stops looking; the line, if any, was said before it returns.
  void Stop();

 private:
  void Look(uint32_t job_id);

  const std::u16string printer_;
  const std::function<void(const std::string&)> say_;
  ipc::Event stop_{ipc::Event::ResetMode::Manual, false};
  std::thread looker_;
};

}  // namespace qvk::appprint
