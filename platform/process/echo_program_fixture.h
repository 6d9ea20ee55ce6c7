#pragma once
// A fresh simulated machine on which the tests put the command-line echo
// (qvk_command_line_echo) in the system directory under a program's name,
// and read back the Windows command line it was started with.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/files/paths.h"
#include "platform/testing/child_process.h"
#include "platform/testing/host_root_fixture.h"
#include "platform/testing/probe_dir.h"

namespace qvk::test {

class EchoProgramTest : public HostRootTest {
 protected:
  void SetUp() override {
    HostRootTest::SetUp();
    echo_file_ = root() / "echo.txt";
    ::setenv("QVK_ECHO_FILE", echo_file_.c_str(), 1);
    system_ = *files::HostPath(files::KnownFolderPath(files::KnownFolder::System));
    std::filesystem::create_directories(system_);
  }
  void TearDown() override {
    ::unsetenv("QVK_ECHO_FILE");
    HostRootTest::TearDown();
  }
  // The echo as the system directory's program `host_name` ("pnputil" for
  // "pnputil.exe").
  void PutEchoProgram(const std::string& host_name) {
    std::filesystem::copy_file(ProbeDir() / "qvk_command_line_echo", system_ / host_name);
  }
  // The echoed line as the file holds it now.
  std::string EchoedLineNow() const {
    std::ifstream in(echo_file_, std::ios::binary);
    std::string line;
    std::getline(in, line);
    return line;
  }
  // The echoed line, once the echo has written it whole (bounded).
  std::string EchoedLine() const {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kProcessWaitMs);
    std::string text;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(echo_file_, std::ios::binary);
      text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return "(nothing echoed)";
  }

  std::filesystem::path echo_file_;
  std::filesystem::path system_;
};

}  // namespace qvk::test
