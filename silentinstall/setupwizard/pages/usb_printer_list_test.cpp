// The printer list's rows: the model from a device ID, the serial number
// from an interface path, and the list that ends at the first row it cannot
// read.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/text/text.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/window.h"
#include "silentinstall/setupwizard/pages/page_ptr_sel.h"

namespace qvk::setup {
namespace {

using Text = std::optional<std::u16string>;

// An empty value and a missing one differ here: "MDL:;" is read as an empty model, while nullopt
// means that no model could be read, which ends the printer list at that row.
TEST(ParseModelFromDeviceId, TheModelIsTheMdlOrModelValueUpToItsSemicolon) {
  const struct {
    const char16_t* id;
    Text model;
  } cases[] = {
      {u"MFG:ORBANE;MDL:QVK7100;", u"QVK7100"},
      {u"MFG:ORBANE;MODEL:QVK7100 FP;CLS:PRINTER;", u"QVK7100 FP"},
      {u"MODEL:A;MDL:B;", u"B"},  // "MDL:" is looked for first
      {u"MDL:;", u""},
      {u"mdl:QVK7100;", std::nullopt},            // case-sensitive
      {u"MFG:ORBANE;MDL:QVK7100", std::nullopt},  // no ";" after it
      {u"", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseModelFromDeviceId(c.id), c.model) << text::ToUtf8(c.id);
}

// The product ID's own text is skipped: in "pid_0055#SN0042#{...}" the first hash after "pid_"
// ends the ID and the second ends the serial. Two hashes side by side give an empty serial, not
// nullopt.
TEST(ParseSerialFromPath, TheSerialLiesBetweenTheTwoHashesAfterThePid) {
  const struct {
    const char16_t* path;
    Text serial;
  } cases[] = {
      {u"\\\\?\\usb#vid_0471&pid_0055#SN0042#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}", u"SN0042"},
      {u"\\\\?\\USB#VID_0471&PID_0055#sim127.0.0.5#{28d78fad}", u"sim127.0.0.5"},
      {u"\\\\?\\usb#vid_0471&pid_0055##{x}", u""},
      {u"\\\\?\\usb#vid_0471&Pid_0055#SN#{x}", std::nullopt},  // neither "PID_" nor "pid_"
      {u"\\\\?\\usb#vid_0471&pid_0055#SN0042", std::nullopt},  // no second "#"
      {u"\\\\?\\usb#vid_0471&pid_0055", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ParseSerialFromPath(c.path), c.serial) << text::ToUtf8(c.path);
}

// The entry starts zeroed, so fields not set here hold no leftover values.
UsbPrinterEntry Row(uint32_t index, std::u16string_view path, std::u16string_view id) {
  UsbPrinterEntry row{};
  row.index = index;
  text::CopyBounded(row.interfacePath, path);
  text::CopyBounded(row.deviceId, id);
  return row;
}

TEST(FillUsbPrinterList, TheListEndsBeforeTheFirstRowItCannotReadAndCutsLongTexts) {
  // The list is a child window and needs a parent; neither window is made visible, and destroying
  // the parent at the end destroys the list with it.
  ui::HWND parent =
      ui::CreateWindowExW(0, u"STATIC", u"", ui::WS_POPUP, 0, 0, 400, 300, nullptr, 0);
  ui::HWND list = ui::CreateWindowExW(0, ui::kListViewClass, u"", ui::WS_CHILD | ui::LVS_REPORT, 0,
                                      0, 300, 200, parent, kPrinterList);
  ASSERT_TRUE(list);
  ui::ListView_InsertColumn(list, 0, u"Printer Model", kPrinterColumnWidth, ui::LVCFMT_CENTER);
  ui::ListView_InsertColumn(list, 1, u"Printer S/N.", kPrinterColumnWidth, ui::LVCFMT_CENTER);
  // This old row is absent from the expected rows, so the fill has to empty the list before it
  // adds its own.
  ui::ListView_InsertItem(list, 0, u"left from before");
  // 80 characters are 17 more than a cell's 63, so the second row checks the cut and also that an
  // overlong model does not end the list.
  const std::u16string long_model(80, u'M');
  const UsbPrinterEntry rows[] = {
      Row(0, u"\\\\?\\usb#vid_0471&pid_0055#SN1#{g}", u"MDL:QVK7100;"),
      Row(1, u"\\\\?\\usb#vid_0471&pid_0055#SN2#{g}", u"MDL:" + long_model + u";"),
      Row(2, u"\\\\?\\usb#vid_0471#SN3#{g}", u"MDL:QVK7100;"),  // no PID: the list ends
      Row(3, u"\\\\?\\usb#vid_0471&pid_0055#SN4#{g}", u"MDL:QVK7100;"),
  };
  // The fourth row is readable, yet it is not listed: the count is 2 because the third row stops
  // the fill rather than being skipped.
  EXPECT_EQ(FillUsbPrinterList(list, rows), 2);
  const std::vector<std::vector<std::u16string>> expected = {{u"QVK7100", u"SN1"},
                                                             {std::u16string(63, u'M'), u"SN2"}};
  EXPECT_EQ(ui::ListView_Rows(list), expected);
  ui::DestroyWindow(parent);
}

}  // namespace
}  // namespace qvk::setup
