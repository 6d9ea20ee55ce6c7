// uiview: the top-level windows of the processes of the host root.
//   uiview list                     title, class and process id, one a line
//   uiview dump TITLE               the window's controls, one a line
//   uiview snap TITLE --out F.png   the owning process paints the window
//   uiview click TITLE ID           clicks a button as a user would
// An unknown title (or a process that does not answer) exits with 1.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <string>

#include "platform/text/text.h"
#include "platform/ui/window_directory.h"
#include "tools/cli/command_line.h"

namespace {

constexpr int kFailed = 1;

int Fail(const std::string& error) {
  std::fprintf(stderr, "uiview: %s\n", error.c_str());
  return kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  using qvk::text::ToUtf16;
  using qvk::text::ToUtf8;
  CLI::App app{"The headless windows of the host root (QVK_HOST_ROOT)"};
  app.require_subcommand(1);
  std::string title;
  std::string out;
  int id = 0;
  CLI::App* list = app.add_subcommand("list", "the top-level windows: title, class, process id");
  CLI::App* dump = app.add_subcommand("dump", "a window's controls and list rows");
  dump->add_option("title", title, "the window's exact title")->required();
  CLI::App* snap = app.add_subcommand("snap", "paint a window into a PNG");
  snap->add_option("title", title, "the window's exact title")->required();
  snap->add_option("--out", out, "the PNG file to write")->required();
  CLI::App* click = app.add_subcommand("click", "click a button of a window");
  click->add_option("title", title, "the window's exact title")->required();
  click->add_option("id", id, "the button's control id")->required();
  if (const auto code = qvk::cli::ParseCommandLine(app, argc, argv)) return *code;

  std::string error;
  if (list->parsed()) {
    for (const auto& window : qvk::ui::ListHostWindows()) {
      std::printf("%s\t%s\t%u\n", ToUtf8(window.title).c_str(), ToUtf8(window.class_name).c_str(),
                  window.process_id);
    }
    return 0;
  }
  if (dump->parsed()) {
    const auto text = qvk::ui::DumpHostWindow(ToUtf16(title), &error);
    if (!text) return Fail(error);
    std::fputs(ToUtf8(*text).c_str(), stdout);
    return 0;
  }
  if (snap->parsed()) return qvk::ui::SnapHostWindow(ToUtf16(title), out, &error) ? 0 : Fail(error);
  if (click->parsed())
    return qvk::ui::ClickHostWindow(ToUtf16(title), id, &error) ? 0 : Fail(error);
  return kFailed;
}
