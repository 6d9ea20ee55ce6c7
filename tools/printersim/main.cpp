// printersim: the simulated card printer.
//   printersim serve [--addr 127.0.0.N|auto] [--state FILE] [--usb PORTNUM]
//                    [--hid VID:PID] [--tcp listen|refuse-9100|silent]
//                    [--hid-input-length N] [--hid-output-length N] [--keep DIR]
//   printersim decode STREAM [--out DIR]
//   printersim queue PRINTER --tcp ADDRESS
//   printersim state set --state FILE KEY=VALUE...   (ribbon, ribbons, duplex, laminator, card,
//   mode, credential) printersim state show --state FILE
// "serve" prints "ready ADDRESS" once it listens and runs until SIGTERM or SIGINT;
// "decode" splits a print stream into its commands and writes its panels as PNGs.
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/net.h"
#include "platform/spool/printers.h"
#include "platform/system/system.h"
#include "platform/text/text.h"
#include "tools/cli/command_line.h"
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
    "       printersim decode STREAM [--out DIR]\n"
    "       printersim queue PRINTER --tcp ADDRESS\n"

    "       printersim state set --state FILE KEY=VALUE...\n"
    "       printersim state show --state FILE\n"
    "       (KEY: ribbon, ribbons, duplex, laminator, card, mode, credential)\n"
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

// Keeps a print job that reached the printer over TCP as "jobN.prn" in the
// folder and decodes it as `printersim decode FILE --out jobN` does.
class ReceivedJobs {
 public:
  void SetFolder(std::filesystem::path folder) {
    std::lock_guard lock(mutex_);
    folder_ = std::move(folder);
  }
  void Keep(const std::vector<uint8_t>& bytes) {
    const auto decoded = qvk::printersim::DecodeStream(bytes);
    const bool is_job = std::any_of(
        decoded.items.begin(), decoded.items.end(),
        [](const auto& item) { return item.kind != qvk::printersim::ItemKind::Command; });
    if (!is_job) return;  // a status or settings exchange, not a print job
    std::lock_guard lock(mutex_);
    std::error_code ec;
    std::filesystem::create_directories(folder_, ec);
    const std::string name = "job" + std::to_string(++count_);
    const auto file = folder_ / (name + ".prn");
    if (FILE* out = std::fopen(file.c_str(), "wb")) {
      std::fwrite(bytes.data(), 1, bytes.size(), out);
      std::fclose(out);
    }
    std::printf("received %s (%zu bytes)\n", file.c_str(), bytes.size());
    std::string stream = file.string(), flag = "--out", panels = (folder_ / name).string();
    char* argv[] = {stream.data(), flag.data(), panels.data()};
    qvk::printersim::DecodeCommand(3, argv);
    std::fflush(stdout);
  }

 private:
  std::mutex mutex_;
  std::filesystem::path folder_;
  int count_ = 0;
};

int Serve(const Args& args) {
  SimOptions options;
  std::string error;
  std::filesystem::path keep;
  if (!ParseServeOptions(args, &options, &keep, &error)) return Usage(error.c_str());
  ReceivedJobs received;
  options.onConnectionBytes = [&received](const std::vector<uint8_t>& bytes) {
    received.Keep(bytes);
  };
  // Block the stop signals before any thread starts, then wait for one.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  auto server = qvk::printersim::SimServer::Start(options, &error);
  if (!server) {
    std::fprintf(stderr, "printersim: %s\n", error.c_str());
    return 1;
  }
  received.SetFolder(keep.empty() ? qvk::sys::HostRoot() / "printersim" / server->addressText()
                                  : keep);
  std::printf("ready %s\n", server->addressText().c_str());
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}

int Decode(const Args& args) {
  std::vector<std::string> owned(args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : owned) argv.push_back(a.data());
  return qvk::printersim::DecodeCommand(static_cast<int>(argv.size()), argv.data());
}

// Installs a print queue whose port (of the package's TCP/IP port monitor)
// reaches the printer at ADDRESS, as the installer would; an existing queue stays.
int Queue(const Args& args) {
  if (args.size() != 3 || args[1] != "--tcp" || !qvk::net::ParseIpv4(args[2])) {
    return Usage("queue takes PRINTER --tcp ADDRESS");
  }
  const std::u16string printer = qvk::text::ToUtf16(args[0]);
  const std::u16string address = qvk::text::ToUtf16(args[2]);
  if (qvk::spool::PrinterHandle handle = nullptr; qvk::spool::OpenPrinter(printer, &handle)) {
    qvk::spool::ClosePrinter(handle);
    return 0;
  }
  if (!qvk::printersim::InstallTcpQueue(printer, u"IP_" + address, address)) {
    std::fprintf(stderr, "printersim: cannot install the queue %s\n", std::string(args[0]).c_str());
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
  std::string error;
  auto state = qvk::printersim::SimState::Load(std::string(args[2]), &error);
  if (!state) {
    std::fprintf(stderr, "printersim: %s\n", error.c_str());
    return 1;
  }
  if (args[0] == "show") {
    if (args.size() != 3) return Usage("state show takes no fields");
    std::fputs(state->DescribeNamed().c_str(), stdout);
    return 0;
  }
  if (args.size() == 3) return Usage("state set takes KEY=VALUE");
  for (size_t i = 3; i < args.size(); ++i) {
    const size_t eq = args[i].find('=');
    if (eq == std::string_view::npos) return Usage("state set takes KEY=VALUE");
    if (!state->SetNamed(args[i].substr(0, eq), args[i].substr(eq + 1), &error)) {
      std::fprintf(stderr, "printersim: %s\n", error.c_str());
      return 1;
    }
  }
  return 0;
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
