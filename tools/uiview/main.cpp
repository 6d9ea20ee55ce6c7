// uiview: the top-level windows of the processes of the host root, seen and
// used as a person would (README.md beside this file gives the dump format).
//   uiview list [--addresses]             title, class, process id (and address), one a line
//   uiview dump TITLE                     the window's controls, one a line
//   uiview snap TITLE --out F.png         the owning process paints the window
//   uiview click TITLE ID                 a mouse click at the control's centre
//   uiview cell TITLE ID ROW COL          a click on a cell of a list view
//   uiview type TITLE ID TEXT             selects the edit's text, types key by key
//   uiview choose TITLE ID INDEX|TEXT     opens the combo's list and clicks the item, or clicks the list box's item
//   uiview check TITLE ID                 checks a check box or radio button
//   uiview hover TITLE ID                 rests the pointer on the control
//   uiview select TITLE ID PATH           clicks a tree item by its path ("A/B")
//   uiview slide TITLE ID POS             slides a trackbar's thumb to POS
//   uiview drag TITLE ID X1 Y1 X2 Y2      presses at X1 Y1 of the control, moves, releases at X2 Y2
//   uiview key TITLE KEY                  return, escape, tab, ctrl+tab, alt+s (a mnemonic), ...
//   uiview wait TITLE [--gone] [--timeout MS]
//   uiview close TITLE                    closes the window (its close box)
//   uiview boxes [--hold]                 the message boxes and file dialogs of the host root
// TITLE may be an address instead: @PID/CLASS or @PID:HANDLE. In a property
// sheet ID may be PAGE/ID; a list view's cell editor is LIST/ID. An unknown
// window, a control that is hidden, disabled or not there (or a process that
// does not answer) exits 1.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <string>

#include "common/cli/command_line.h"
#include "platform/text/text.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/dialogs/file_dialog.h"
#include "platform/ui/dialogs/message_box.h"

namespace {

constexpr int kFailed = 1;
constexpr uint32_t kDefaultWaitMs = 10'000;
constexpr const char* kWindowHelp =
    "the window: its exact title, @PID/CLASS (the first of that class in process PID) or "
    "@PID:HANDLE (as list --addresses prints it)";

int Fail(const std::string& error) {
  std::fprintf(stderr, "uiview: %s\n", error.c_str());
  return kFailed;
}

// A held box still open with this caption in a process that does not serve
// its windows is answered by a click on its button.
bool AnswerOpenBox(const std::u16string& caption, int button) {
  const auto boxes = qvk::ui::HostMessageBoxes::Calls();
  for (size_t number = 0; number < boxes.size(); ++number) {
    if (boxes[number].answer == 0 && boxes[number].caption == caption)
      return qvk::ui::HostMessageBoxes::AnswerBox(number, button);
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  using qvk::text::ToUtf16;
  using qvk::text::ToUtf8;
  CLI::App app{"The headless windows of the host root (QVK_HOST_ROOT)"};
  app.require_subcommand(1);
  std::string title;
  std::string out;
  std::string control;
  std::string value;
  bool gone = false;
  bool hold = false;
  uint32_t timeout_ms = kDefaultWaitMs;
  int id = 0;
  int row = 0;
  int column = 0;
  bool addresses = false;
  CLI::App* list = app.add_subcommand("list", "the top-level windows: title, class, process id");
  list->add_flag("--addresses", addresses, "a fourth column with each window's address");
  CLI::App* dump = app.add_subcommand("dump", "a window's controls and what they show");
  dump->add_option("title", title, kWindowHelp)->required();
  CLI::App* snap = app.add_subcommand("snap", "paint a window into a PNG");
  snap->add_option("title", title, kWindowHelp)->required();
  snap->add_option("--out", out, "the PNG file to write")->required();
  struct Verb {
    const char* name;
    const char* help;
    const char* valueName;  // null: no value
    CLI::App* command = nullptr;
  } verbs[] = {{"click", "click a control at its centre", nullptr},
               {"type", "type a text into an edit", "text"},
               {"choose", "choose a combo box or list box item by index or text", "item"},
               {"check", "check a check box or radio button", nullptr},
               {"hover", "rest the pointer on a control", nullptr},
               {"slide", "slide a trackbar's thumb to a position", "position"},
               {"select", "select a tree item by its path of texts, A/B/C", "path"}};
  for (Verb& verb : verbs) {
    verb.command = app.add_subcommand(verb.name, verb.help);
    verb.command->add_option("title", title, kWindowHelp)->required();
    verb.command->add_option("id", control, "the control: ID, or PAGE/ID in a sheet")->required();
    if (verb.valueName) verb.command->add_option(verb.valueName, value, verb.help)->required();
  }
  CLI::App* cell = app.add_subcommand("cell", "click a cell of a list view of a window");
  cell->add_option("title", title, kWindowHelp)->required();
  cell->add_option("id", id, "the list view's control id")->required();
  cell->add_option("row", row, "the row (0 first; one past the rows clicks below them)")
      ->required();
  cell->add_option("column", column, "the column (0 first)")->required();
  CLI::App* drag = app.add_subcommand("drag", "drag the mouse over a control of a window");
  drag->add_option("title", title, kWindowHelp)->required();
  drag->add_option("id", control, "the control: ID, or PAGE/ID in a sheet")->required();
  std::vector<int> points;
  drag->add_option("points", points, "X1 Y1 X2 Y2 in the control's client pixels")
      ->required()
      ->expected(4);
  CLI::App* key = app.add_subcommand("key", "press a key in a window");
  key->add_option("title", title, kWindowHelp)->required();
  key->add_option("key", value, "return, escape, tab, ctrl+tab, shift+tab, up, down, alt+s, s")
      ->required();
  CLI::App* wait = app.add_subcommand("wait", "wait until a window is there (or gone)");
  wait->add_option("title", title, kWindowHelp)->required();
  wait->add_flag("--gone", gone, "wait until it is gone");
  wait->add_option("--timeout", timeout_ms, "the longest wait in milliseconds");
  CLI::App* close = app.add_subcommand("close", "close a window as its close box would");
  close->add_option("title", title, kWindowHelp)->required();
  CLI::App* boxes =
      app.add_subcommand("boxes", "the message boxes and file dialogs of the host root");
  boxes->add_flag("--hold", hold, "hold every later box open until it is answered");
  if (const auto code = qvk::cli::ParsePosixArguments(app, argc, argv)) return *code;

  std::string error;
  if (list->parsed()) {
    const auto windows = qvk::ui::ListHostWindows();
    for (const auto& window : windows) {
      std::printf("%s\t%s\t%u%s\n", ToUtf8(window.title).c_str(), ToUtf8(window.className).c_str(),
                  window.processId,
                  addresses ? ("\t" + ToUtf8(qvk::ui::HostWindowAddress(window))).c_str() : "");
    }
    // Open boxes of processes that do not serve their windows.
    for (const auto& box : qvk::ui::HostMessageBoxes::Calls()) {
      const bool listed = std::any_of(windows.begin(), windows.end(), [&](const auto& window) {
        return window.title == box.caption && window.processId == box.processId;
      });
      if (box.answer == 0 && !listed)
        std::printf("%s\tMessageBox\t%u\n", ToUtf8(box.caption).c_str(), box.processId);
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
  for (const Verb& verb : verbs) {
    if (!verb.command->parsed()) continue;
    std::vector<std::u16string> args = {ToUtf16(control)};
    if (verb.valueName) args.push_back(ToUtf16(value));
    if (qvk::ui::ActOnHostWindow(ToUtf16(title), ToUtf16(verb.name), args, &error)) return 0;
    if (std::string(verb.name) == "click" &&
        AnswerOpenBox(ToUtf16(title), std::atoi(control.c_str())))
      return 0;
    return Fail(error);
  }
  if (cell->parsed()) {
    return qvk::ui::ClickHostCell(ToUtf16(title), id, row, column, &error) ? 0 : Fail(error);
  }
  if (drag->parsed()) {
    std::vector<std::u16string> args = {ToUtf16(control)};
    for (const int at : points) args.push_back(ToUtf16(std::to_string(at)));
    return qvk::ui::ActOnHostWindow(ToUtf16(title), u"drag", args, &error) ? 0 : Fail(error);
  }
  if (key->parsed()) {
    return qvk::ui::ActOnHostWindow(ToUtf16(title), u"key", {ToUtf16(value)}, &error) ? 0
                                                                                      : Fail(error);
  }
  if (wait->parsed()) {
    if (qvk::ui::WaitForHostWindow(ToUtf16(title), gone, timeout_ms)) return 0;
    return Fail("the window \"" + title + (gone ? "\" is still there" : "\" did not come"));
  }
  if (close->parsed()) return qvk::ui::CloseHostWindow(ToUtf16(title), &error) ? 0 : Fail(error);
  if (boxes->parsed()) {
    if (hold && !qvk::ui::HostMessageBoxes::Enable()) return Fail("cannot hold message boxes");
    for (const auto& box : qvk::ui::HostMessageBoxes::Calls()) {
      std::printf("%s\t0x%x\t%s\t%s\n", ToUtf8(box.caption).c_str(), box.type,
                  box.answer ? std::to_string(box.answer).c_str() : "open",
                  ToUtf8(qvk::ui::EscapeControlText(box.text)).c_str());
    }
    for (const auto& dialog : qvk::ui::HostFileDialogs::Calls()) {
      const std::string answer = !dialog.answered ? "open"
                                 : dialog.chosen  ? ToUtf8(*dialog.chosen)
                                                  : "cancelled";
      std::printf("%s\t%s\t%s\t%s\n", ToUtf8(dialog.title).c_str(),
                  dialog.save ? "save-file" : "open-file", answer.c_str(),
                  ToUtf8(qvk::ui::EscapeControlText(dialog.filter)).c_str());
    }
    return 0;
  }
  return kFailed;
}
