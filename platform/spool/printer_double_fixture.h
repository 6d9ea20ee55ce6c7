#pragma once
// Printers on TCP port 9100 that misbehave as a test tells them, for tests
// of what the spooler does with printers that stop, trickle, close early or
// hold a job half-way, and the wait for a job's transfer to get so far.
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/net.h"
#include "platform/spool/jobs.h"
#include "platform/system/system.h"

namespace qvk::test {

// How long the double waits for a connection, a release or its end.
constexpr uint32_t kPrinterDoubleWaitMs = 10'000;

// What a printer double does with the one connection it accepts.
enum class Behaviour {
  ReadAllThenHold,     // takes every byte, keeps the connection until released
  ReadAllThenTrickle,  // takes every byte, then sends a byte of reply now and then
  CloseAfterHalf,      // takes half the job and closes
  Stop,                // accepts and never reads
  ReadSlowly,          // takes `half` bytes, pauses kSlowReadPauseMs, and so on
  HoldPartWay,         // takes the first `half` bytes, then the rest once released
};

// The pause of a printer that reads slowly: well within the tests' port
// time-out, so that it never looks stopped.
constexpr uint32_t kSlowReadPauseMs = 250;

// What the printer doubles share: a listener on TCP port 9100 of a
// loopback address, a thread that serves it, and the release a holding
// double waits for.
class PrinterDoubleBase {
 public:
  bool listening() const { return listening_; }
  std::string addressText() const { return net::FormatIpv4(address_); }
  // Lets a holding or stopped printer go on: it then reads what is left.
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 protected:
  // True once released, false when `ms` passed first.
  bool WaitReleased(uint32_t ms) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return released_; });
  }
  void AwaitRelease() { WaitReleased(kPrinterDoubleWaitMs); }

  uint32_t address_ = 0;
  bool listening_ = false;
  net::Socket listener_;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

// A printer on TCP port 9100 of a loopback address of its own, from a
// thread: it accepts one connection and acts as told. Its receive buffer is
// small, so that a job much larger than it cannot all wait in the kernel.
class PrinterDouble : public PrinterDoubleBase {
 public:
  PrinterDouble(Behaviour behaviour, size_t half = 0) : behaviour_(behaviour), half_(half) {
    const uint32_t start = (sys::GetCurrentProcessId() * 13u) % 250u;
    for (uint32_t i = 0; i < 250 && !listening_; ++i) {
      address_ = 0x7F000000u | (2 + (start + i) % 250);
      listener_ = net::Socket::Tcp();
      const int small = 64 * 1024;
      ::setsockopt(listener_.fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
      listening_ = listener_.Bind({address_, 9100}) && listener_.Listen(1);
    }
    thread_ = std::thread([this] { Run(); });
  }
  ~PrinterDouble() {
    Release();
    thread_.join();
  }
  // Waits for the connection's end; the bytes taken and how it ended.
  std::vector<uint8_t> Received() {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kPrinterDoubleWaitMs), [&] { return done_; });
    return received_;
  }
  // Waits until the printer took at least `count` bytes; false when it did
  // not within the wait.
  bool AwaitTaken(size_t count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(kPrinterDoubleWaitMs),
                             [&] { return received_.size() >= count; });
  }
  bool EndedInReset() {
    Received();
    std::lock_guard lock(mutex_);
    return reset_;
  }

 private:
  void Run() {
    if (!listening_) return;
    listener_.SetNonBlocking(false);
    if (listener_.WaitReadable(kPrinterDoubleWaitMs) != net::Wait::Ready) return Done();
    net::Socket c = listener_.Accept();
    if (behaviour_ == Behaviour::Stop) AwaitRelease();
    const size_t limit = behaviour_ == Behaviour::CloseAfterHalf ? half_ : SIZE_MAX;
    std::array<uint8_t, 8192> chunk{};
    bool released = false;
    for (size_t taken = 0; taken < limit;) {
      if (behaviour_ == Behaviour::HoldPartWay && !released && taken >= half_) {
        AwaitRelease();
        released = true;
      }
      const bool slow = behaviour_ == Behaviour::ReadSlowly;
      if (slow && taken > 0 && taken % half_ == 0) WaitReleased(kSlowReadPauseMs);
      const size_t to_pause = slow ? half_ - taken % half_ : SIZE_MAX;
      const int n = c.Receive({chunk.data(), std::min({chunk.size(), limit - taken, to_pause})});
      if (n <= 0) {
        std::lock_guard lock(mutex_);
        reset_ = n < 0 && sys::GetLastError() == net::WSAECONNRESET;
        break;
      }
      taken += static_cast<size_t>(n);
      std::lock_guard lock(mutex_);
      received_.insert(received_.end(), chunk.begin(), chunk.begin() + n);
      changed_.notify_all();
    }
    if (behaviour_ == Behaviour::ReadAllThenTrickle) {
      const uint8_t byte = 'E';
      while (!WaitReleased(20)) c.Send({&byte, 1});
    }
    if (behaviour_ == Behaviour::ReadAllThenHold) AwaitRelease();
    Done();
  }
  void Done() {
    std::lock_guard lock(mutex_);
    done_ = true;
    changed_.notify_all();
  }

  Behaviour behaviour_;
  size_t half_;
  bool done_ = false;
  bool reset_ = false;
  std::vector<uint8_t> received_;
};

// A printer that takes jobs one connection after another on TCP port 9100
// of the address it is given (a printer switched on again where it was),
// each read whole; after the last byte of its `held`-th job (1 the first) it
// keeps that connection open until released, as a printer busy with a card,
// so that the spooler's sender waits there.
class HoldingPrinterDouble : public PrinterDoubleBase {
 public:
  HoldingPrinterDouble(uint32_t address, size_t held) : held_(held) {
    listener_ = net::Socket::Tcp();
    listening_ =
        listener_.EnableReuseAddress() && listener_.Bind({address, 9100}) && listener_.Listen(8);
    address_ = address;
    thread_ = std::thread([this] { Run(); });
  }
  ~HoldingPrinterDouble() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    Release();
    thread_.join();
  }
  // The jobs taken so far, in the order their connections ended, once at
  // least `count` ended (or the wait is over).
  std::vector<std::vector<uint8_t>> Streams(size_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::milliseconds(kPrinterDoubleWaitMs),
                      [&] { return streams_.size() >= count; });
    return streams_;
  }

 private:
  // How often the waiting printer looks whether it is to stop.
  static constexpr uint32_t kStopLookMs = 20;

  bool Stopping() {
    std::lock_guard lock(mutex_);
    return stopping_;
  }
  void Run() {
    if (!listening_) return;
    while (!Stopping()) {
      if (listener_.WaitReadable(kStopLookMs) != net::Wait::Ready) continue;
      net::Socket connection = listener_.Accept();
      if (!connection.valid()) continue;
      std::vector<uint8_t> stream = ReadWhole(connection);
      if (++taken_ == held_) AwaitRelease();
      std::lock_guard lock(mutex_);
      streams_.push_back(std::move(stream));
      changed_.notify_all();
    }
  }
  static std::vector<uint8_t> ReadWhole(net::Socket& connection) {
    std::vector<uint8_t> stream;
    std::array<uint8_t, 8192> chunk{};
    while (connection.WaitReadable(kPrinterDoubleWaitMs) == net::Wait::Ready) {
      const int n = connection.Receive(chunk);
      if (n <= 0) break;
      stream.insert(stream.end(), chunk.begin(), chunk.begin() + n);
    }
    return stream;
  }

  size_t held_;
  size_t taken_ = 0;  // the serving thread's own count
  bool stopping_ = false;
  std::vector<std::vector<uint8_t>> streams_;
};

// Waits until the job's status has every one of `bits` (its transfer got
// that far); false when it does not within the wait, or the job is gone.
inline bool AwaitJobStatus(spool::PrinterHandle printer, uint32_t id, uint32_t bits) {
  const uint64_t end = sys::GetTickCount64() + kPrinterDoubleWaitMs;
  for (;;) {
    const auto job = spool::GetJob(printer, id);
    if (!job) return false;
    if ((job->status & bits) == bits) return true;
    if (sys::GetTickCount64() >= end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qvk::test
