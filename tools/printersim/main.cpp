// printersim: the simulated card printer.
//   printersim serve [--addr 127.0.0.N|auto] [--state FILE] [--usb PORTNUM]
//                    [--hid VID:PID] [--tcp listen|refuse-9100|silent]
//                    [--hid-input-length N] [--hid-output-length N] [--keep DIR]
//                    [--log FILE]
//   printersim decode STREAM [--out DIR]
//   printersim queue PRINTER --tcp ADDRESS | --usb PORTNUM [--driver-version A.B.C.D]
//   printersim state set --state FILE KEY=VALUE...   (the fields of SimState::SetNamed)
//   printersim state show --state FILE
// "serve" prints "ready ADDRESS" once it listens and runs until SIGTERM or SIGINT;
// "decode" splits a print stream into its commands and writes its panels as PNGs.
#include <fcntl.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "common/cli/command_line.h"
#include "common/cli/program_conventions.h"
#include "platform/net/net.h"
#include "platform/process/module.h"
#include "platform/spool/drivers.h"
#include "platform/spool/installed_drivers.h"
#include "platform/spool/printers.h"
#include "platform/system/host_root.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "tools/printersim/decoder/decode_command.h"
#include "tools/printersim/decoder/stream_decoder.h"
#include "tools/printersim/sim/sim_queues.h"
#include "tools/printersim/sim/sim_server.h"

namespace {

using qvk::printersim::SimOptions;
using Args = std::vector<std::string_view>;

constexpr char kUsage[] =
    "usage: printersim serve [--addr 127.0.0.N|auto] [--state FILE] [--usb PORTNUM]\n"
    "                        [--hid VID:PID] [--tcp listen|refuse-9100|silent]\n"
    "                        [--hid-input-length N] [--hid-output-length N] [--keep DIR]\n"
    "                        [--log FILE]\n"
    "       printersim decode STREAM [--out DIR]\n"
    "       printersim queue PRINTER --tcp ADDRESS | --usb PORTNUM [--driver-version A.B.C.D]\n"

    "       printersim state set --state FILE KEY=VALUE...\n"
    "       printersim state show --state FILE\n"
    "       (KEY: ribbon, ribbons, duplex, laminator, card, mode, credential, password,\n"
    "        status, customer, cleaning, block.CODE, factory.CODE, begins, ends, commits,\n"
    "        fault.KIND, card.position, card.box, card.track1..3, card.coercivity,\n"
    "        card.stuck, encoder.reply, encoder.reply.CNN, read.kbps)\n"
    "serve plays the printer on a loopback address until SIGTERM; decode splits a print\n"
    "stream into its commands and writes its card sides and panels as PNGs; queue installs\n"
    "a print queue that reaches a serving printer (tools/printersim/README.md).\n";

int Usage(const char* message) { return qvk::cli::UsageError("printersim", message, kUsage); }

bool ParseNumber(std::string_view text, int base, uint32_t max, uint32_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  const std::string copy(text);
  const unsigned long v = std::strtoul(copy.c_str(), &end, base);
  if (*end != '\0' || v > max) return false;
  *out = static_cast<uint32_t>(v);
  return true;
}

bool ParseServeOptions(const Args& args, SimOptions* o, std::filesystem::path* keep,
                       std::string* error) {
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    if (i + 1 >= args.size()) {
      *error = "missing value after " + std::string(flag);
      return false;
    }
    const std::string_view value = args[++i];
    uint32_t n = 0;
    if (flag == "--addr") {
      if (value == "auto") continue;
      const auto address = qvk::net::ParseIpv4(value);
      if (!address || !qvk::net::IsLoopback(*address)) {
        *error = "--addr takes a loopback address 127.x.x.x";
        return false;
      }
      o->address = *address;
    } else if (flag == "--keep") {
      *keep = std::string(value);
    } else if (flag == "--log") {
      o->logPath = std::string(value);
    } else if (flag == "--state") {
      o->statePath = std::string(value);
    } else if (flag == "--usb" && ParseNumber(value, 10, 999, &n)) {
      o->usbPortNumber = n;
    } else if (flag == "--hid") {
      uint32_t vid = 0, pid = 0;
      const size_t colon = value.find(':');
      if (colon == std::string_view::npos ||
          !ParseNumber(value.substr(0, colon), 16, 0xFFFF, &vid) ||
          !ParseNumber(value.substr(colon + 1), 16, 0xFFFF, &pid)) {
        *error = "--hid takes VID:PID in hex";
        return false;
      }
      o->hidIds = {static_cast<uint16_t>(vid), static_cast<uint16_t>(pid)};
    } else if (flag == "--tcp" &&
               (value == "listen" || value == "refuse-9100" || value == "silent")) {
      o->tcp = value == "listen"        ? SimOptions::Tcp::Listen
               : value == "refuse-9100" ? SimOptions::Tcp::Refuse9100
                                        : SimOptions::Tcp::Silent;
    } else if (flag == "--hid-input-length" && ParseNumber(value, 10, 4096, &n) && n > 3) {
      o->hidInputLength = static_cast<uint16_t>(n);
    } else if (flag == "--hid-output-length" && ParseNumber(value, 10, 4096, &n) && n > 3) {
      o->hidOutputLength = static_cast<uint16_t>(n);
    } else {
      *error = "bad option " + std::string(flag) + " " + std::string(value);
      return false;
    }
  }
  return true;
}

// Keeps each print job that reaches the printer in the folder, written as
// its bytes arrive ("arriving-N.part"). Once the sender has closed its side
// (and the printer its own), the job is named "jobN.prn" and decoded from
// that file on a thread of its own, as `printersim decode FILE --out jobN`
// does. A job that did not arrive whole (the transfer was reset, or the
// stream ends without the job's closing frame) is kept as
// "incompleteN.prn", never decoded or counted as a job.
// The names of what the printer keeps: "<prefix><number>" with ".part" or
// ".prn" after it, and a job's decoded folder "job<number>".
const std::string kArrivingPrefix = "arriving-";
const std::string kJobPrefix = "job";
const std::string kIncompletePrefix = "incomplete";
const std::string kRawPrefix = "raw";
// How many names a file tries before it gives up (the folder is someone else's).
constexpr int kNameTries = 1000;
// How often a printer that holds a job looks whether its error cleared.
constexpr auto kHeldJobLook = std::chrono::milliseconds(100);

// The highest number after `prefix` among the folder's names, 0 when none.
int HighestKeptNumber(const std::filesystem::path& folder, const std::string& prefix) {
  int highest = 0;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    const std::string rest = name.substr(prefix.size());
    const size_t digits = rest.find_first_not_of("0123456789");
    const std::string number = rest.substr(0, digits);
    if (number.empty() || number.size() > 9) continue;
    if (digits != std::string::npos && rest[digits] != '.') continue;
    highest = std::max(highest, std::stoi(number));
  }
  return highest;
}

class ReceivedJobs {
 public:
  ReceivedJobs() : worker_([this] { Run(); }) {}
  ~ReceivedJobs() { Stop(); }
  // Handles what arrived, leaves a held job unprinted and ends the worker,
  // before the printer whose state it follows goes.
  void Stop() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (worker_.joinable()) worker_.join();
  }
  ReceivedJobs(const ReceivedJobs&) = delete;
  ReceivedJobs& operator=(const ReceivedJobs&) = delete;

  // The numbers go on after the highest the folder already holds, so that a
  // printer started again on its folder keeps what an earlier run received.
  void SetFolder(std::filesystem::path folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::lock_guard lock(mutex_);
    arriving_ = HighestKeptNumber(folder, kArrivingPrefix);
    jobs_ = HighestKeptNumber(folder, kJobPrefix);
    incomplete_ = HighestKeptNumber(folder, kIncompletePrefix);
    raw_ = HighestKeptNumber(folder, kRawPrefix);
    folder_ = std::move(folder);
  }
  // The printer's state, whose error holds the jobs it takes.
  void Follow(const qvk::printersim::SimState& state) {
    std::lock_guard lock(mutex_);
    state_ = &state;
  }
  // `raw`: a raw job (a test card), kept as it came and never decoded.
  std::unique_ptr<qvk::printersim::IncomingJob> Start(bool raw) {
    std::lock_guard lock(mutex_);
    std::filesystem::path part;
    std::FILE* file = nullptr;
    for (int tries = 0; !file && tries < kNameTries; ++tries) {
      part = folder_ / (kArrivingPrefix + std::to_string(++arriving_) + ".part");
      file = std::fopen(part.c_str(), "wbx");  // never one already there
      if (!file && errno != EEXIST) break;
    }
    return std::make_unique<Arriving>(*this, part, file, raw);
  }

 private:
  struct Arrived {
    std::filesystem::path part;
    uint64_t size = 0;
    std::string incomplete;
    bool raw = false;
  };

  class Arriving : public qvk::printersim::IncomingJob {
   public:
    Arriving(ReceivedJobs& owner, std::filesystem::path part, std::FILE* file, bool raw)
        : owner_(owner), part_(std::move(part)), file_(file), raw_(raw) {}
    ~Arriving() override {
      if (file_) std::fclose(file_);
    }
    void Add(std::span<const uint8_t> bytes) override {
      tracker_.Add(bytes);
      if (file_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        failed_ = true;
    }
    void End(std::string_view cut) override {
      const bool written = file_ && !failed_ && std::fclose(file_) == 0;
      file_ = nullptr;
      std::string incomplete(cut);
      if (incomplete.empty() && !raw_) incomplete = tracker_.Incomplete();
      if (incomplete.empty() && !written) incomplete = "it could not be kept in " + part_.string();
      owner_.Enqueue({part_, tracker_.size(), incomplete, raw_});
    }

   private:
    ReceivedJobs& owner_;
    std::filesystem::path part_;
    std::FILE* file_;
    const bool raw_;
    bool failed_ = false;
    qvk::printersim::StreamEndTracker tracker_;
  };

  void Enqueue(Arrived job) {
    {
      std::lock_guard lock(mutex_);
      arrived_.push_back(std::move(job));
    }
    changed_.notify_all();
  }

  // Names and decodes the jobs in the order they arrived; at the end, those
  // that wait are still handled.
  void Run() {
    for (;;) {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return stopping_ || !arrived_.empty(); });
      if (arrived_.empty()) return;
      Arrived job = std::move(arrived_.front());
      arrived_.erase(arrived_.begin());
      const std::filesystem::path folder = folder_;
      lock.unlock();
      Handle(folder, job);
    }
  }

  // Moves the arrived part to the next free name of its kind: never over a
  // file or a job's decoded folder that is already there. The name, or
  // empty when none could be taken.
  static std::string KeepUnderFreeName(const std::filesystem::path& folder,
                                       const std::filesystem::path& part, const std::string& prefix,
                                       int& counter) {
    for (int tries = 0; tries < kNameTries; ++tries) {
      const std::string name = prefix + std::to_string(++counter);
      std::error_code ec;
      if (std::filesystem::exists(folder / name, ec)) continue;
      const auto file = folder / (name + ".prn");
      if (::renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, file.c_str(), RENAME_NOREPLACE) == 0) {
        return name;
      }
      if (errno != EEXIST) return {};
    }
    return {};
  }

  void Handle(const std::filesystem::path& folder, const Arrived& job) {
    const bool whole = job.incomplete.empty();
    const std::string name = !whole    ? KeepUnderFreeName(folder, job.part, kIncompletePrefix, incomplete_)
                             : job.raw ? KeepUnderFreeName(folder, job.part, kRawPrefix, raw_)
                                       : KeepUnderFreeName(folder, job.part, kJobPrefix, jobs_);
    if (name.empty()) {
      std::printf("received %s, but it could not be kept under a name of its own: %s\n",
                  job.part.c_str(), std::strerror(errno));
      std::fflush(stdout);
      return;
    }
    const auto file = folder / (name + ".prn");
    if (!whole) {
      std::printf("received %s incomplete: %s\n", file.c_str(), job.incomplete.c_str());
      std::fflush(stdout);
      return;
    }
    std::printf("received %s (%llu bytes%s)\n", file.c_str(),
                static_cast<unsigned long long>(job.size), job.raw ? ", raw" : "");
    std::fflush(stdout);
    if (!PrintsNow(file)) return;
    if (job.raw) {
      PrintTestCard(file);
      return;
    }
    std::string stream = file.string(), flag = "--out", panels = (folder / name).string();
    char* argv[] = {stream.data(), flag.data(), panels.data()};
    qvk::printersim::DecodeCommand(3, argv);
    std::fflush(stdout);
    ::malloc_trim(0);  // a job's planes go back to the system once decoded
  }

  // A printer that reports an error holds the job it took until the error
  // clears; false when the printer stops first (the job is left unprinted).
  bool PrintsNow(const std::filesystem::path& file) {
    std::unique_lock lock(mutex_);
    const auto error = [&] { return state_ ? state_->ReportedError() : std::nullopt; };
    const auto held = error();
    if (!held) return true;
    std::printf("held %s: the printer reports %s; it prints once the error clears\n",
                file.c_str(), qvk::printersim::StatusErrorName(*held).c_str());
    std::fflush(stdout);
    while (!stopping_ && error()) changed_.wait_for(lock, kHeldJobLook);
    std::printf(stopping_ ? "stopped with %s held: not printed\n"
                          : "printing %s: the printer's error cleared\n",
                file.c_str());
    std::fflush(stdout);
    return !stopping_;
  }

  // A raw job is kept as it came; a test card is printed.
  static void PrintTestCard(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const std::string_view card = qvk::printersim::SimPrinter::TestCardOf(bytes);
    if (!card.empty())
      std::printf("printed test card \"%.*s\"\n", static_cast<int>(card.size()), card.data());
    std::fflush(stdout);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::filesystem::path folder_;
  const qvk::printersim::SimState* state_ = nullptr;
  std::vector<Arrived> arrived_;
  bool stopping_ = false;
  int arriving_ = 0;
  int jobs_ = 0;        // the worker's
  int incomplete_ = 0;  // the worker's
  int raw_ = 0;         // the worker's
  std::thread worker_;
};

int Serve(const Args& args) {
  SimOptions options;
  std::string error;
  std::filesystem::path keep;
  if (!ParseServeOptions(args, &options, &keep, &error)) return Usage(error.c_str());
  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  ReceivedJobs received;
  options.onJob = [&received] { return received.Start(false); };
  options.onRawJob = [&received] { return received.Start(true); };
  auto server = qvk::printersim::SimServer::Start(options, &error);
  if (!server) {
    std::fprintf(stderr, "printersim: %s\n", error.c_str());
    return 1;
  }
  received.Follow(server->printer().state());
  received.SetFolder(keep.empty() ? qvk::sys::HostRoot() / "printersim" / server->addressText()
                                  : keep);
  std::printf("ready %s\n", server->addressText().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  received.Stop();
  return 0;
}

int Decode(const Args& args) {
  std::vector<std::string> owned(args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  return qvk::printersim::DecodeCommand(static_cast<int>(argv.size()), argv.data());
}

// "A.B.C.D", four 16-bit decimal parts, as a driver's 64-bit version.
std::optional<uint64_t> ParseDriverVersion(std::string_view text) {
  uint64_t version = 0;
  for (int part = 0; part < 4; ++part) {
    const size_t dot = part < 3 ? text.find('.') : text.size();
    if (dot == std::string_view::npos) return std::nullopt;
    uint32_t value = 0;
    if (!ParseNumber(text.substr(0, dot), 10, 0xFFFF, &value)) return std::nullopt;
    version = version << 16 | value;
    text.remove_prefix(std::min(dot + 1, text.size()));
  }
  return version;
}

// The port and driver of an installed queue, if there is one.
std::optional<qvk::spool::PrinterInfo2> InstalledQueue(const std::u16string& printer) {
  qvk::spool::PrinterHandle handle = nullptr;
  if (!qvk::spool::OpenPrinter(printer, &handle)) return std::nullopt;
  auto info = qvk::spool::GetPrinter2(handle);
  qvk::spool::ClosePrinter(handle);
  return info;
}

bool DeleteQueue(const std::u16string& printer) {
  qvk::spool::PrinterHandle handle = nullptr;
  if (!qvk::spool::OpenPrinter(printer, &handle)) return false;
  const bool deleted = qvk::spool::DeletePrinter(handle);
  qvk::spool::ClosePrinter(handle);
  return deleted;
}

// The driver package the build makes beside this program's folder.
std::filesystem::path PackageFolder() {
  return qvk::process::OwnModuleFolder().parent_path() / "package";
}

// The installed package driver, registered again with `version` as its own.
bool SetPackageDriverVersion(uint64_t version) {
  auto driver = qvk::spool::FindInstalledDriver(qvk::printersim::kPackageModel,
                                                qvk::spool::kDriverEnvironment);
  if (!driver) return false;
  driver->driverVersion = version;
  return qvk::spool::AddPrinterDriverExW(nullptr, qvk::spool::kDriverLevel6, *driver, 0);
}

// Installs a print queue whose port reaches the printer, as the installer
// would: a port of the package's TCP/IP port monitor for ADDRESS, or the USB
// port "USB%03u" that `serve --usb N` backs; queues may share a port. A queue
// of that name that already reaches it with the package's driver is kept; one
// on another port (or driver) is replaced, and the line says which.
// The package's driver is installed first, as the installer installs it, and
// the queue's language monitor switched on, as "/ENABLELM" does.
// "--driver-version A.B.C.D" sets the version its driver reports.
int Queue(const Args& args) {
  uint32_t usb = 0;
  std::optional<uint64_t> version;
  const bool versioned = args.size() == 5 && args[3] == "--driver-version";
  if (versioned && !(version = ParseDriverVersion(args[4]))) {
    return Usage("--driver-version takes four numbers 0 to 65535 joined by dots");
  }
  const bool shaped = args.size() == 3 || versioned;
  const bool tcp = shaped && args[1] == "--tcp" && qvk::net::ParseIpv4(args[2]);
  if (!tcp && !(shaped && args[1] == "--usb" && ParseNumber(args[2], 10, 999, &usb))) {
    return Usage(
        "queue takes PRINTER --tcp ADDRESS or PRINTER --usb PORTNUM, then "
        "[--driver-version A.B.C.D]");
  }
  if (const auto code = qvk::cli::RefuseUnreadableMachine("printersim")) return *code;
  const std::string name(args[0]);
  const std::u16string printer = qvk::text::ToUtf16(name);
  const std::u16string address = qvk::text::ToUtf16(args[2]);
  const std::u16string port = tcp ? u"IP_" + address : qvk::printersim::UsbPortName(usb);
  const std::string reached =
      tcp ? std::string(args[2]) : "the USB printer " + qvk::text::ToUtf8(port);
  std::string driver_why;
  if (!qvk::printersim::InstallPackageDriver(PackageFolder(), &driver_why)) {
    std::fprintf(stderr, "printersim: cannot install the queue %s: %s\n", name.c_str(),
                 driver_why.c_str());
    return 1;
  }
  const auto existing = InstalledQueue(printer);
  if (existing && existing->portName == port &&
      existing->driverName == qvk::printersim::kPackageModel) {
    std::printf("printersim: the queue %s already reaches %s; kept\n", name.c_str(),
                reached.c_str());
  } else {
    if (existing && !DeleteQueue(printer)) {
      std::fprintf(stderr, "printersim: cannot replace the queue %s: it cannot be deleted\n",
                   name.c_str());
      return 1;
    }
    std::string why;
    const bool installed =
        tcp ? qvk::printersim::InstallTcpQueue(printer, port, address, &why,
                                               qvk::printersim::kPackageModel)
            : qvk::printersim::InstallUsbQueue(printer, usb, &why, qvk::printersim::kPackageModel);
    if (!installed) {
      std::fprintf(stderr, "printersim: cannot install the queue %s: %s\n", name.c_str(),
                   why.c_str());
      return 1;
    }
    if (existing) {
      std::printf("printersim: replaced the queue %s (it was on port %s); it reaches %s\n",
                  name.c_str(), qvk::text::ToUtf8(existing->portName).c_str(), reached.c_str());
    } else {
      std::printf("printersim: installed the queue %s; it reaches %s\n", name.c_str(),
                  reached.c_str());
    }
  }
  if (!qvk::printersim::SwitchLanguageMonitorOn(printer)) {
    std::fprintf(stderr, "printersim: cannot switch the language monitor of the queue %s on\n",
                 name.c_str());
    return 1;
  }
  if (version && !SetPackageDriverVersion(*version)) {
    std::fprintf(stderr, "printersim: cannot set the driver version of the queue %s\n",
                 name.c_str());
    return 1;
  }
  return 0;
}

// "state set" changes the state file that a serving printersim follows;
// "state show" prints its named fields.
int State(const Args& args) {
  if (args.size() < 3 || (args[0] != "set" && args[0] != "show") || args[1] != "--state") {
    return Usage("state takes set or show, then --state FILE");
  }
  const bool show = args[0] == "show";
  if (show && args.size() != 3) return Usage("state show takes no fields");
  const std::filesystem::path path(args[2]);
  std::error_code missing;
  // Loading makes a missing file with the defaults: what a set wants, but a
  // show would report a state no printer has.
  if (show && !std::filesystem::exists(path, missing)) {
    std::fprintf(stderr, "printersim: no state file %s\n", path.c_str());
    return 1;
  }
  std::string error;
  auto state = qvk::printersim::SimState::Load(path, &error);
  if (!state) {
    std::fprintf(stderr, "printersim: %s\n", error.c_str());
    return 1;
  }
  if (show) {
    std::fputs(state->DescribeNamed().c_str(), stdout);
    return 0;
  }
  if (args.size() == 3) return Usage("state set takes KEY=VALUE");
  std::vector<std::pair<std::string_view, std::string_view>> fields;
  for (size_t i = 3; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string_view::npos) return Usage("state set takes KEY=VALUE");
    fields.emplace_back(args[i].substr(0, eq), args[i].substr(eq + 1));
  }
  using SetResult = qvk::printersim::SimState::SetResult;
  switch (state->SetNamedFields(fields, &error)) {
    case SetResult::Set:
      return qvk::cli::kExitOk;
    case SetResult::BadField:
      return Usage(error.c_str());
    case SetResult::NotSaved:
      break;
  }
  std::fprintf(stderr, "printersim: %s\n", error.c_str());
  return qvk::cli::kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
  const std::map<std::string_view, std::function<int(const Args&)>> commands = {
      {"serve", Serve},
      {"decode", Decode},
      {"queue", Queue},
      {"state", State},
  };
  if (qvk::cli::AsksForHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return qvk::cli::kExitOk;
  }
  if (argc < 2) return Usage("no command");
  const auto command = commands.find(argv[1]);
  if (command == commands.end()) return Usage(("unknown command " + std::string(argv[1])).c_str());
  return command->second(Args(argv + 2, argv + argc));
}
