// Memory of the print road against copies, and of the simulated printer
// against the jobs it took, as /usr/bin/time gives them (getrusage of each
// child: peak resident size, user and system time) and as /proc gives the
// server's resident size.
//
//   memory_bench [--copies N] [--jobs N]
//
// 1. appprint --out of a one-side card (the sample's front) with 1 copy and
//    with N copies (20), after an uncounted first print (which makes the
//    machine's colour table), each into a queue whose TCP/IP port reaches a
//    serving printersim: the peak of the N-copy run against the 1-copy run
//    (the goal: 1.3x or less; memory bounded by one page, not the job).
// 2. appprint of a card whose one text item is a "W" at 1000 pt (the
//    description's largest size), placed so that the glyph covers the card
//    and runs off it: its peak against the 1-copy run's (the bound:
//    kGlyphExtraMb; its glyphs are rendered when the string needs them and
//    drawn clipped to the card, not every glyph of the font up front).
// 3. printersim serve taking the 10-copy job N times (20): its resident
//    size after the first job and after the last (the goal: within a few MB).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "common/cli/command_line.h"
#include "platform/net/net.h"
#include "platform/system/host_root.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kStartWaitMs = 30'000;
constexpr int kJobWaitMs = 300'000;
// What the 1000-pt glyph's card may take beyond the 1-copy card: the glyph,
// some 8000 x 6000 pixels at a byte each, rendered once.
constexpr double kGlyphExtraMb = 96;
// The most copies or jobs a run may be asked for.
constexpr int kMaxCount = 1000;

fs::path BinDir() { return fs::read_symlink("/proc/self/exe").parent_path(); }

struct Usage {
  int exitCode = -1;
  double maxRssMb = 0, userSeconds = 0, systemSeconds = 0, wallSeconds = 0;
};

// Runs a program of the build to its end: its exit code and its rusage.
Usage RunMeasured(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  const std::string program = (BinDir() / args[0]).string();
  argv.push_back(const_cast<char*>(program.c_str()));
  for (size_t i = 1; i < args.size(); ++i) argv.push_back(const_cast<char*>(args[i].c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  Usage usage;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
    return usage;
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage ru{};
  ::wait4(pid, &status, 0, &ru);
  usage.wallSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  usage.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  usage.maxRssMb = static_cast<double>(ru.ru_maxrss) / 1024.0;
  usage.userSeconds = static_cast<double>(ru.ru_utime.tv_sec) + ru.ru_utime.tv_usec / 1e6;
  usage.systemSeconds = static_cast<double>(ru.ru_stime.tv_sec) + ru.ru_stime.tv_usec / 1e6;
  return usage;
}

// printersim serve as a child, its standard output read line by line.
class Server {
 public:
  bool Start(const fs::path& keep) {
    int out[2];
    if (::pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string program = (BinDir() / "printersim").string();
    const std::string keep_text = keep.string();
    const char* argv[] = {program.c_str(), "serve",           "--addr", "auto",
                          "--keep",        keep_text.c_str(), nullptr};
    const int rc =
        posix_spawn(&pid_, program.c_str(), &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    out_ = out[0];
    if (rc != 0) return false;
    const auto ready = NextLineWith("ready ", kStartWaitMs);
    if (!ready) return false;
    address_ = ready->substr(ready->find("ready ") + 6);
    return true;
  }
  ~Server() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (out_ >= 0) ::close(out_);
  }
  const std::string& address() const { return address_; }
  // The line of a decoded job's summary, once the job is taken and decoded.
  bool AwaitDecodedJob() { return NextLineWith(" panels, ", kJobWaitMs).has_value(); }
  // The resident size once the job's decode has let its memory go: the
  // summary line comes just before that, so the settled (least) value of a
  // short watch is taken.
  double SettledResidentMb() const {
    double least = ResidentMb();
    for (int i = 0; i < 50; ++i) {
      ::usleep(10'000);
      least = std::min(least, ResidentMb());
    }
    return least;
  }
  double ResidentMb() const {
    std::ifstream status("/proc/" + std::to_string(pid_) + "/status");
    std::string line;
    while (std::getline(status, line)) {
      if (line.rfind("VmRSS:", 0) == 0) return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    }
    return 0;
  }

 private:
  std::optional<std::string> NextLineWith(const std::string& marker, int wait_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
      const size_t newline = buffer_.find('\n');
      if (newline != std::string::npos) {
        std::string line = buffer_.substr(0, newline);
        buffer_.erase(0, newline + 1);
        if (line.find(marker) != std::string::npos) return line;
        continue;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          end - std::chrono::steady_clock::now());
      pollfd p{out_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0)
        return std::nullopt;
      char chunk[4096];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return std::nullopt;
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

  pid_t pid_ = -1;
  int out_ = -1;
  std::string buffer_;
  std::string address_;
};

// The sample's front alone, with `copies` copies, beside a copy of its photo.
fs::path OneSideCard(const fs::path& folder, int copies) {
  const fs::path sample = QVK_APPPRINT_SAMPLE;
  auto description = nlohmann::json::parse(std::ifstream(sample));
  description["printer"] = "Memory Bench";
  description["settings"]["duplex"] = false;
  description["settings"]["copies"] = copies;
  description["sides"].erase(1);
  std::error_code ec;
  fs::copy_file(sample.parent_path() / "photo.png", folder / "photo.png",
                fs::copy_options::skip_existing, ec);
  const fs::path card = folder / ("card_" + std::to_string(copies) + ".json");
  std::ofstream(card) << description.dump();
  return card;
}

// One front side with one "W" at 1000 pt over the card and past its edges.
fs::path GlyphCard(const fs::path& folder) {
  const nlohmann::json description = {
      {"printer", "Memory Bench"},
      {"settings", {{"orientation", "landscape"}, {"color", true}}},
      {"sides",
       {{{"items", {{{"text", "W"}, {"at", {-200, -1500}}, {"font", "Arial"}, {"size", 1000}}}}}}}};
  const fs::path card = folder / "glyph_1000pt.json";
  std::ofstream(card) << description.dump();
  return card;
}

// Sends a stream to the printer as the spooler does: connect, send, close.
bool SendStream(const std::string& address, const std::vector<uint8_t>& stream) {
  const auto ip = qvk::net::ParseIpv4(address);
  qvk::net::Socket socket = qvk::net::Socket::Tcp();
  if (!ip || socket.Connect({*ip, 9100}) != 0) return false;
  for (size_t done = 0; done < stream.size();) {
    const int n = socket.Send(std::span(stream).subspan(done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  ::shutdown(socket.fd(), SHUT_WR);
  uint8_t drain[256];
  while (socket.Receive(drain) > 0) {
  }
  return true;
}

void PrintUsage(const char* what, const Usage& u) {
  std::printf("%-28s %8.1f MB max resident  %6.2f s user  %6.2f s system  %6.2f s wall  exit %d\n",
              what, u.maxRssMb, u.userSeconds, u.systemSeconds, u.wallSeconds, u.exitCode);
}

}  // namespace

int main(int argc, char** argv) {
  int copies = 20, jobs = 20;
  qvk::cli::CommandLine command_line(
      "The print road's peak memory against copies and the simulated printer's against the "
      "jobs it took");
  command_line.Add("--copies", copies, "copies of the largest appprint run")
      .InRange(1, kMaxCount)
      .Default("20");
  command_line.Add("--jobs", jobs, "jobs the printer takes").InRange(1, kMaxCount).Default("20");
  if (const auto code = command_line.Parse(argc, argv)) return *code;
  qvk::bench::UseFreshHostRoot();
  const fs::path root = std::getenv("QVK_HOST_ROOT");
  Server server;
  if (!server.Start(root / "received")) {
    std::fprintf(stderr, "memory_bench: printersim serve did not start\n");
    return 1;
  }
  if (RunMeasured({"printersim", "queue", "Memory Bench", "--tcp", server.address()}).exitCode) {
    std::fprintf(stderr, "memory_bench: cannot install the queue\n");
    return 1;
  }
  double load[3] = {};
  ::getloadavg(load, 3);
  std::printf("load average %.2f %.2f %.2f\n", load[0], load[1], load[2]);

  std::printf("-- appprint --out, one side --\n");
  // A first print, not counted, makes the machine's colour table, as the
  // first print after installing does; the counted prints map it.
  const Usage first = RunMeasured(
      {"appprint", OneSideCard(root, 1).string(), "--out", (root / "first.prn").string()});
  if (first.exitCode != 0 || !server.AwaitDecodedJob()) {
    std::fprintf(stderr, "memory_bench: the first job did not print\n");
    return 1;
  }
  PrintUsage("first print (not counted)", first);
  Usage runs[3];
  const int counts[3] = {1, 10, copies};
  for (int i = 0; i < 3; ++i) {
    const fs::path out = root / ("job_" + std::to_string(counts[i]) + ".prn");
    runs[i] =
        RunMeasured({"appprint", OneSideCard(root, counts[i]).string(), "--out", out.string()});
    PrintUsage((std::to_string(counts[i]) + (counts[i] == 1 ? " copy" : " copies")).c_str(),
               runs[i]);
    if (runs[i].exitCode != 0 || !server.AwaitDecodedJob()) {
      std::fprintf(stderr, "memory_bench: the %d-copy job did not print\n", counts[i]);
      return 1;
    }
  }
  std::printf("peak of %d copies against 1 copy: %.2fx (goal 1.3x or less)\n", copies,
              runs[2].maxRssMb / runs[0].maxRssMb);

  std::printf("-- appprint, one \"W\" at 1000 pt --\n");
  const Usage glyph = RunMeasured({"appprint", GlyphCard(root).string()});
  PrintUsage("1000-pt glyph", glyph);
  if (glyph.exitCode != 0 || !server.AwaitDecodedJob()) {
    std::fprintf(stderr, "memory_bench: the 1000-pt glyph's card did not print\n");
    return 1;
  }
  const double glyph_extra = glyph.maxRssMb - runs[0].maxRssMb;
  std::printf("peak against the 1-copy card: %+.1f MB (bound %+.0f MB)\n", glyph_extra,
              kGlyphExtraMb);
  if (glyph_extra > kGlyphExtraMb) {
    std::fprintf(stderr, "memory_bench: the 1000-pt glyph's peak is past its bound\n");
    return 1;
  }

  std::printf("-- printersim serve, %d jobs of 10 copies --\n", jobs);
  std::ifstream in(root / "job_10.prn", std::ios::binary);
  const std::vector<uint8_t> stream{std::istreambuf_iterator<char>(in),
                                    std::istreambuf_iterator<char>()};
  double after_first = 0;
  for (int j = 1; j <= jobs; ++j) {
    if (!SendStream(server.address(), stream) || !server.AwaitDecodedJob()) {
      std::fprintf(stderr, "memory_bench: job %d did not reach the printer\n", j);
      return 1;
    }
    if (j == 1) after_first = server.SettledResidentMb();
    if (std::getenv("QVK_BENCH_VERBOSE"))
      std::printf("  after job %d: %.1f MB\n", j, server.SettledResidentMb());
  }
  const double after_last = server.SettledResidentMb();
  std::printf("resident after job 1: %.1f MB, after job %d: %.1f MB (%+.1f MB; %zu bytes a job)\n",
              after_first, jobs, after_last, after_last - after_first, stream.size());
  return 0;
}
