// Wizard sheets through the sheet and page classes: the buttons, the pages'
// answers, the modal result, pages added while the sheet runs, presses
// posted from another thread, the watermark. Each sheet runs modally on a
// thread of its own; the test acts as a person would and waits for the
// sheet to have handled it.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "platform/gdi/image_io.h"
#include "platform/gdi/load_image.h"
#include "platform/process/dialog_resource.h"
#include "platform/process/module.h"
#include "platform/process/resource_image.h"
#include "platform/process/resources.h"
#include "platform/ui/controls/controls.h"
#include "platform/ui/core/application.h"
#include "platform/ui/core/paint.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/sheet_classes.h"
#include "platform/ui/directory/ui_testing.h"

namespace qvk::ui {
namespace {

constexpr uint16_t kWatermarkId = 132;
constexpr int32_t kWatermarkWidth = 12, kWatermarkHeight = 20;
constexpr gdi::RgbQuad kWatermarkColour = {0x20, 0x40, 0xC0, 0};  // blue, green, red
// A page of template 505 shows picture 133 at dialog units (4, 2).
constexpr uint16_t kPicturePageId = 505, kPictureId = 133;
constexpr int32_t kPictureWidth = 8, kPictureHeight = 6;
constexpr gdi::RgbQuad kPictureColour = {0x10, 0x10, 0xF0, 0};
constexpr uint16_t kLargePageId = 601, kSmallPageId = 602;
constexpr int kPageLabelId = 10;

// Builds a 24-bit picture, three bytes a pixel with blue first. Rows are addressed through
// stride() because bitmap rows are padded to four bytes; the widths used here, 12 and 8, give rows
// of 36 and 24 bytes. With a single colour the row order makes no difference.
std::vector<uint8_t> SolidBitmap(int32_t width, int32_t height, gdi::RgbQuad colour) {
  gdi::DibSection dib;
  dib.header.biWidth = width;
  dib.header.biHeight = height;
  dib.header.biBitCount = 24;
  dib.bits.assign(dib.stride() * height, 0);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* pixel = dib.bits.data() + y * dib.stride() + x * 3;
      pixel[0] = colour.rgbBlue;
      pixel[1] = colour.rgbGreen;
      pixel[2] = colour.rgbRed;
    }
  }
  return gdi::PackedDibBytes(dib);
}

std::vector<uint8_t> PicturePage() {
  DialogTemplate page;
  page.style = WS_CHILD;
  page.cx = 100;
  page.cy = 60;
  DialogItemTemplate picture;
  picture.style = WS_CHILD | WS_VISIBLE | SS_BITMAP;
  picture.x = 4;
  picture.y = 2;
  // The item is far larger than the 8 by 6 pixel bitmap, so the picture test can tell whether the
  // control took the bitmap's size.
  picture.cx = 40;
  picture.cy = 30;
  picture.id = 1;
  picture.className = std::u16string(kStaticClass);
  // A static control's "#" text names a numeric resource, so this has to stay equal to kPictureId.
  picture.text = u"#133";
  page.items.push_back(picture);
  return process::EncodeDialogTemplate(page);
}

// Packs the two bitmaps and three dialog templates into one resource image, which is what lets the
// sheets below find them by number.
std::vector<uint8_t> WatermarkImage() {
  const auto id = [](uint16_t value) { return process::ResourceName::Id(value); };
  std::vector<process::ResourceItem> items = {
      {id(process::RT_BITMAP), id(kWatermarkId), 0,
       SolidBitmap(kWatermarkWidth, kWatermarkHeight, kWatermarkColour)},
      {id(process::RT_BITMAP), id(kPictureId), 0,
       SolidBitmap(kPictureWidth, kPictureHeight, kPictureColour)},
      {id(process::RT_DIALOG), id(kPicturePageId), 0, PicturePage()}};
  // A large and a small page with a label each, for the tabbed sheet.
  for (const auto& [page_id, cx, cy] : {std::tuple{kLargePageId, int16_t{200}, int16_t{150}},
                                        std::tuple{kSmallPageId, int16_t{120}, int16_t{60}}}) {
    DialogTemplate page;
    page.style = WS_POPUP | WS_CAPTION;
    page.cx = cx;
    page.cy = cy;
    page.items.push_back({SS_LEFT | WS_VISIBLE, 0, 10, 10, 60, 10, kPageLabelId,
                          std::u16string(kStaticClass), u"Label"});
    items.push_back({id(process::RT_DIALOG), id(page_id), 0, process::EncodeDialogTemplate(page)});
  }
  return process::WriteResourceImage(items);
}
// The order of these two matters: globals in one file are initialised as written, and the
// registration is given a pointer to kImage and its bytes. kImage must therefore come first and
// stay unchanged while the registration lives.
const std::vector<uint8_t> kImage = WatermarkImage();
const process::ModuleResources kRegistration(&kImage, kImage.data(), kImage.size());

// A page that records what it was told and answers as the test set it.
class RecordingWizardPage : public PropertyPage {
 public:
  explicit RecordingWizardPage(uint16_t template_id, uint32_t flags = PSP_DEFAULT)
      : PropertyPage(process::OwnModuleHandle(), template_id, flags) {}
  struct Answers {
    bool setActive = true;
    intptr_t back = 0, next = 0;
    bool finish = true, cancel = true;
    uint32_t buttons = PSWIZB_BACK | PSWIZB_NEXT;  // set when shown
  };
  Answers answers;
  std::function<void()> onNext;  // runs on the sheet's thread before the answer
  std::function<void()> onFinish;
  HBRUSH colour = nullptr;  // the answer to the page's own colour request
  // Returns a copy taken under the lock, since the test's thread reads the list while the sheet's
  // thread may be adding to it.
  std::vector<int> Heard() const {
    std::lock_guard lock(mutex_);
    return heard_;
  }

 protected:
  bool OnSetActive() override {
    Note(PSN_SETACTIVE);
    // Only a page that agrees to be shown sets the buttons; one that is passed over leaves them
    // alone. As this runs at each activation, buttons a test sets by hand last only until another
    // page is shown.
    if (answers.setActive) SendMessageW(GetParent(), PSM_SETWIZBUTTONS, 0, answers.buttons);
    return answers.setActive;
  }
  // The comma expression records the call first and then yields the answer, so a refused or
  // redirected request is recorded as well.
  intptr_t OnWizardBack() override { return Note(PSN_WIZBACK), answers.back; }
  intptr_t OnWizardNext() override {
    Note(PSN_WIZNEXT);
    if (onNext) onNext();
    return answers.next;
  }
  bool OnWizardFinish() override {
    Note(PSN_WIZFINISH);
    if (onFinish) onFinish();
    return answers.finish;
  }
  bool OnMessage(UINT message, WPARAM, LPARAM, LRESULT* result) override {
    // Answers only when a test has set a brush; otherwise the request is left to the sheet's own
    // handling.
    if (message != WM_CTLCOLORDLG || !colour) return false;
    *result = reinterpret_cast<LRESULT>(colour);
    return true;
  }
  bool OnQueryCancel() override { return Note(PSN_QUERYCANCEL), answers.cancel; }

 private:
  void Note(int code) {
    std::lock_guard lock(mutex_);
    heard_.push_back(code);
  }
  mutable std::mutex mutex_;
  std::vector<int> heard_;
};

class TestSheet : public PropertySheet {
 public:
  explicit TestSheet(std::u16string caption) : PropertySheet(std::move(caption)) {
    header().dwFlags = PSH_WIZARD97 | PSH_WATERMARK;
    header().hInstance = process::OwnModuleHandle();
    header().pszbmWatermark = kWatermarkId;
  }
  // Atomic because the sheet's thread counts and the test's thread reads.
  std::atomic<int> closes{0};

 protected:
  bool OnMessage(UINT message, WPARAM wparam, LPARAM lparam, LRESULT* result) override {
    if (message != WM_CLOSE) return false;
    // The close is counted and then handed to Default, which still does the sheet's usual work.
    // Returning true without that call would swallow the close, and the sheet would stay open.
    ++closes;
    *result = Default(message, wparam, lparam);
    return true;
  }
};

// The sheet shows before its first page is set up: that page is shown.
bool PageShown(HWND sheet) {
  const int current = PropertySheetCurrentPage(sheet);
  // The index is checked first, so no page window is looked up while the sheet has no current
  // page.
  return current >= 0 && IsWindowVisible(PropertySheetPageWindow(sheet, current));
}

// DoModal blocks, so Run starts it on a second thread and waits until the first page is visible.
// The test then drives the window from its own thread, and Ended joins before reading the result.
// The pages have templates 501 to 504 and sit at indices 0 to 3, which is how the tests below name
// them.
class WizardTest : public testing::Test {
 protected:
  WizardTest()
      : first_(501, PSP_HIDEHEADER), second_(502), third_(503), last_(504, PSP_HIDEHEADER) {}
  void Run() {
    for (RecordingWizardPage* page : {&first_, &second_, &third_, &last_}) sheet_.AddPage(page);
    thread_ = std::thread([this] { result_ = sheet_.DoModal(); });
    window_ = WaitForWindow(u"Wizard");
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(WaitUntil([this] { return PageShown(window_); }));
  }
  // The sheet's answer once it has ended.
  intptr_t Ended() {
    if (thread_.joinable()) thread_.join();
    return result_;
  }
  // Ends a sheet that the test left open. The thread must be joined, because destroying a joinable
  // std::thread terminates the program. The close works only if the current page agrees to the
  // cancel.
  void TearDown() override {
    if (thread_.joinable()) {
      PostMessageW(window_, WM_CLOSE, 0, 0);
      thread_.join();
    }
  }
  bool Click(int id) { return UiDriver(window_).click(id); }
  bool Visible(int id) { return IsWindowVisible(GetDlgItem(window_, id)); }
  bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(window_, id)); }
  int Current() { return PropertySheetCurrentPage(window_); }

  TestSheet sheet_{u"Wizard"};
  RecordingWizardPage first_, second_, third_, last_;
  std::thread thread_;
  // The starting value is none of the results that the tests expect, so an answer that was never
  // stored shows up.
  std::atomic<intptr_t> result_{-5};
  HWND window_ = nullptr;
};

TEST_F(WizardTest, ASheetBuiltAndNeverShownMakesNoWindow) {
  const size_t before = TopLevelWindows().size();
  {
    TestSheet quiet(u"Never shown");
    RecordingWizardPage page(501);
    quiet.AddPage(&page);
    EXPECT_EQ(quiet.GetPageCount(), 1);
    EXPECT_EQ(quiet.GetSafeHwnd(), nullptr);
    EXPECT_EQ(page.GetSafeHwnd(), nullptr);
  }
  EXPECT_EQ(TopLevelWindows().size(), before);
}

TEST_F(WizardTest, TheButtonsHaveTheirIdsAndFollowSetWizButtons) {
  // Without PSWIZB_BACK the Back button stays visible but disabled, as the checks below expect.
  first_.answers.buttons = PSWIZB_NEXT;
  Run();
  EXPECT_TRUE(IsWizardSheet(window_));
  EXPECT_FALSE(Visible(kSheetTabFirst));  // no tabs
  EXPECT_TRUE(Visible(ID_WIZBACK));
  EXPECT_FALSE(Enabled(ID_WIZBACK));
  EXPECT_TRUE(Enabled(ID_WIZNEXT));
  EXPECT_FALSE(Visible(ID_WIZFINISH));
  EXPECT_TRUE(Visible(IDCANCEL_COMMAND));
  EXPECT_FALSE(Visible(kSheetHelpButton));  // neither the sheet nor the page has help
  const RECT next = GetWindowRect(GetDlgItem(window_, ID_WIZNEXT));

  SendMessageW(window_, PSM_SETWIZBUTTONS, 0, PSWIZB_BACK | PSWIZB_FINISH);
  EXPECT_TRUE(Enabled(ID_WIZBACK));
  EXPECT_FALSE(Visible(ID_WIZNEXT));
  EXPECT_TRUE(Visible(ID_WIZFINISH));
  EXPECT_TRUE(Enabled(ID_WIZFINISH));
  EXPECT_EQ(GetWindowRect(GetDlgItem(window_, ID_WIZFINISH)).left, next.left);  // in Next's place
  // Each message replaces the whole set of buttons: Back was enabled by the one before and is
  // disabled now because its flag is absent.
  SendMessageW(window_, PSM_SETWIZBUTTONS, 0, PSWIZB_DISABLEDFINISH);
  EXPECT_TRUE(Visible(ID_WIZFINISH));
  EXPECT_FALSE(Enabled(ID_WIZFINISH));
  EXPECT_FALSE(Enabled(ID_WIZBACK));
  EXPECT_EQ(WizardButtons(window_), PSWIZB_DISABLEDFINISH);
  Click(ID_WIZFINISH);  // a disabled button takes no click
  SendMessageW(window_, PSM_PRESSBUTTON, PSBTN_FINISH, 0);  // nor a press
  EXPECT_TRUE(IsWindow(window_));

  // The program relabels and hides them as any button.
  SendMessageW(window_, PSM_SETWIZBUTTONS, 0, PSWIZB_NEXT);
  SetWindowTextW(GetDlgItem(window_, ID_WIZNEXT), u"Install");
  ShowWindow(GetDlgItem(window_, ID_WIZBACK), SW_HIDE);
  // The second page sends PSWIZB_BACK | PSWIZB_NEXT when it is shown, so the checks that follow
  // prove that the new label and the hidden Back button survive a button update.
  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(GetWindowTextW(GetDlgItem(window_, ID_WIZNEXT)), u"Install");
  EXPECT_FALSE(Visible(ID_WIZBACK));
  ASSERT_TRUE(Click(IDCANCEL_COMMAND));
  EXPECT_EQ(Ended(), IDCANCEL_RESULT);
}

// Walks through the three kinds of answer. The indices run 0, 1, 1 (stay), 3 (jump to template
// 504), 2 (one back) and 0 (jump to template 501).
TEST_F(WizardTest, BackAndNextMoveStayOrJumpAsThePageAnswers) {
  second_.answers.next = kWizardStay;
  Run();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_EQ(Current(), 1);
  ASSERT_TRUE(Click(ID_WIZNEXT));  // the page keeps the sheet on it
  EXPECT_EQ(Current(), 1);
  second_.answers.next = 504;  // the last page's template
  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_EQ(Current(), 3);
  // Back goes by position and not by the pages visited: the third page was skipped on the way
  // forward, yet it is the one shown now.
  ASSERT_TRUE(Click(ID_WIZBACK));  // one page back from where it is
  EXPECT_EQ(Current(), 2);
  third_.answers.back = 501;
  ASSERT_TRUE(Click(ID_WIZBACK));
  EXPECT_EQ(Current(), 0);
  // Staying does not activate the page again, so one PSN_SETACTIVE is followed by two PSN_WIZNEXT,
  // the first refused and the second a jump.
  EXPECT_EQ(second_.Heard(), (std::vector<int>{PSN_SETACTIVE, PSN_WIZNEXT, PSN_WIZNEXT}));
  EXPECT_EQ(third_.Heard(), (std::vector<int>{PSN_SETACTIVE, PSN_WIZBACK}));
  ASSERT_TRUE(Click(IDCANCEL_COMMAND));
  EXPECT_EQ(Ended(), IDCANCEL_RESULT);
}

TEST_F(WizardTest, APageRefusingToBeShownIsPassedOverBothWays) {
  second_.answers.setActive = false;
  Run();
  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_EQ(Current(), 2);
  ASSERT_TRUE(Click(ID_WIZBACK));
  EXPECT_EQ(Current(), 0);
  // The page was asked once in each direction. It refused both times, so the sheet went from 0 to
  // 2 and back from 2 to 0.
  EXPECT_EQ(second_.Heard(), (std::vector<int>{PSN_SETACTIVE, PSN_SETACTIVE}));
  EXPECT_FALSE(IsWindowVisible(PropertySheetPageWindow(window_, 1)));
}

TEST_F(WizardTest, FinishEndsWithIdWizFinishUnlessThePageRefuses) {
  first_.answers.buttons = PSWIZB_FINISH;
  first_.answers.finish = false;
  Run();
  // The refused Finish leaves the sheet open on the same page, so the second click needs no new
  // PSN_SETACTIVE. The page therefore hears one activation and two finishes.
  ASSERT_TRUE(Click(ID_WIZFINISH));
  EXPECT_TRUE(IsWindow(window_));
  first_.answers.finish = true;
  ASSERT_TRUE(Click(ID_WIZFINISH));
  EXPECT_EQ(Ended(), ID_WIZFINISH);
  EXPECT_EQ(first_.Heard(), (std::vector<int>{PSN_SETACTIVE, PSN_WIZFINISH, PSN_WIZFINISH}));
}

// EndDialog stores IDOK_RESULT and posts a Cancel, but the handler then agrees to the Finish,
// which closes the sheet. DoModal would give ID_WIZFINISH for that; the stored result takes its
// place.
TEST_F(WizardTest, APagesEndDialogGivesTheSheetItsResult) {
  first_.answers.buttons = PSWIZB_FINISH;
  first_.onFinish = [this] { first_.EndDialog(IDOK_RESULT); };
  Run();
  ASSERT_TRUE(Click(ID_WIZFINISH));
  EXPECT_EQ(Ended(), IDOK_RESULT);  // not ID_WIZFINISH
}

TEST_F(WizardTest, APagesEndDialogFromNextClosesTheSheetWithTheResult) {
  first_.onNext = [this] { first_.EndDialog(IDCANCEL_RESULT); };
  Run();
  ASSERT_TRUE(Click(ID_WIZNEXT));  // the page moves on, then the posted Cancel closes
  EXPECT_EQ(Ended(), IDCANCEL_RESULT);
  // The Cancel is only posted, so the move to the second page is complete when it arrives. That is
  // why the second page, and not the one that called EndDialog, is asked whether to cancel.
  EXPECT_EQ(second_.Heard(), (std::vector<int>{PSN_SETACTIVE, PSN_QUERYCANCEL}));
}

TEST_F(WizardTest, APageAnswersItsColourRequestWithTheBrushItself) {
  HBRUSH brush = CreateSolidBrush(RGB(1, 2, 3));
  first_.colour = brush;
  Run();
  HWND page = PropertySheetPageWindow(window_, 0);
  HDC dc = gdi::CreateCompatibleDC(nullptr);
  // If PageProc treated this as an ordinary handled message, the result would be 1 rather than the
  // brush handle.
  EXPECT_EQ(SendMessageW(page, WM_CTLCOLORDLG, reinterpret_cast<WPARAM>(dc),
                         reinterpret_cast<LPARAM>(page)),
            reinterpret_cast<LRESULT>(brush));
  gdi::DeleteDC(dc);
  ASSERT_TRUE(Click(IDCANCEL_COMMAND));
  EXPECT_EQ(Ended(), IDCANCEL_RESULT);
  // Deleted only after the sheet has ended, since the page hands this brush out for as long as it
  // lives.
  DeleteObject(brush);
}

TEST_F(WizardTest, CancelAndTheCloseBoxAskThePageFirst) {
  first_.answers.cancel = false;
  Run();
  ASSERT_TRUE(Click(IDCANCEL_COMMAND));
  PostMessageW(window_, WM_CLOSE, 0, 0);
  // The close was posted, so the test waits for the sheet's queue before it checks that the window
  // is still there.
  ASSERT_TRUE(SyncWithWindow(window_));
  EXPECT_TRUE(IsWindow(window_));
  // One and not two: the Cancel button asks the page without passing through WM_CLOSE.
  EXPECT_EQ(sheet_.closes, 1);  // the sheet class's message map saw the close
  first_.answers.cancel = true;
  PostMessageW(window_, WM_CLOSE, 0, 0);
  EXPECT_EQ(Ended(), IDCANCEL_RESULT);
  // The three queries are the Cancel button, the refused close and the accepted close.
  EXPECT_EQ(first_.Heard(),
            (std::vector<int>{PSN_SETACTIVE, PSN_QUERYCANCEL, PSN_QUERYCANCEL, PSN_QUERYCANCEL}));
}

TEST_F(WizardTest, EndDialogGivesItsResult) {
  Run();
  // Called through onNext so that EndDialog, which destroys the window, runs on the sheet's own
  // thread. Unlike the page's EndDialog, it posts no Cancel.
  first_.onNext = [this] { sheet_.EndDialog(IDOK_RESULT); };
  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_EQ(Ended(), IDOK_RESULT);
}

// Messages posted by one thread to a window keep their order. Two Next presses lead from index 0
// to 2, the third page sets Back and Next as it is shown, and only then does the worker's message
// bring up Finish. Sent any earlier, that message would be overridden by the page.
TEST_F(WizardTest, PressesPostedFromAnotherThreadAreHandledOnTheSheetsThread) {
  Run();
  std::thread worker([this] {
    PostMessageW(window_, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    PostMessageW(window_, PSM_PRESSBUTTON, PSBTN_NEXT, 0);
    PostMessageW(window_, PSM_SETWIZBUTTONS, 0, PSWIZB_FINISH);
    PostMessageW(window_, PSM_PRESSBUTTON, PSBTN_FINISH, 0);
  });
  worker.join();
  EXPECT_EQ(Ended(), ID_WIZFINISH);
  EXPECT_EQ(third_.Heard(), (std::vector<int>{PSN_SETACTIVE, PSN_WIZFINISH}));
}

// Starts the sheet itself instead of calling Run, because it needs a single page.
TEST_F(WizardTest, APageAddedWhileTheSheetRunsIsReachedByNext) {
  RecordingWizardPage added(509);
  for (RecordingWizardPage* page : {&first_}) sheet_.AddPage(page);
  // onNext runs before the page's answer is returned, so the sheet already has two pages when the
  // 0, meaning one page on, is acted upon. It also keeps AddPage on the sheet's thread.
  first_.onNext = [this, &added] { sheet_.AddPage(&added); };
  thread_ = std::thread([this] { result_ = sheet_.DoModal(); });
  window_ = WaitForWindow(u"Wizard");
  ASSERT_NE(window_, nullptr);
  ASSERT_TRUE(WaitUntil([this] { return PageShown(window_); }));
  EXPECT_EQ(PropertySheetPageCount(window_), 1);
  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_EQ(PropertySheetPageCount(window_), 2);
  EXPECT_EQ(Current(), 1);
  EXPECT_EQ(added.Heard(), (std::vector<int>{PSN_SETACTIVE}));
  EXPECT_NE(added.GetSafeHwnd(), nullptr);
  ASSERT_TRUE(Click(IDCANCEL_COMMAND));
  EXPECT_EQ(Ended(), IDCANCEL_RESULT);
}

TEST_F(WizardTest, APageWithoutHeaderShowsTheWatermarkAndAnotherTheHeaderBand) {
  // Has to be set before Run, because DoModal builds the page handles from these descriptions.
  second_.description().dwFlags |= PSP_USEHEADERTITLE;
  second_.description().pszHeaderTitle = u"Choose the port";
  Run();
  HWND page = PropertySheetPageWindow(window_, 0);
  HWND watermark = GetDlgItem(page, kSheetWatermark);
  ASSERT_NE(watermark, nullptr);
  EXPECT_EQ(GetClassNameW(watermark), kWatermarkClass);
  EXPECT_EQ(GetWindowRect(watermark).width(), kWatermarkWidth);
  EXPECT_EQ(GetWindowRect(page).top, 0);  // the page fills the sheet above the buttons
  EXPECT_FALSE(Visible(kSheetHeaderTitle));
  const gdi::Image image = PaintWindowImage(page);
  ASSERT_GT(image.width, 2u);
  // Pixel (2, 2): two rows down and 2 * 3 bytes along, well inside the 12 by 20 watermark.
  const uint8_t* pixel = &image.pixels[2 * image.RowBytes() + 2 * 3];
  EXPECT_EQ(pixel[0], kWatermarkColour.rgbBlue);
  EXPECT_EQ(pixel[1], kWatermarkColour.rgbGreen);
  EXPECT_EQ(pixel[2], kWatermarkColour.rgbRed);

  ASSERT_TRUE(Click(ID_WIZNEXT));
  EXPECT_TRUE(Visible(kSheetHeaderTitle));
  EXPECT_EQ(GetWindowTextW(GetDlgItem(window_, kSheetHeaderTitle)), u"Choose the port");
  EXPECT_EQ(GetDlgItem(PropertySheetPageWindow(window_, 1), kSheetWatermark), nullptr);
  // The header band takes room at the top, so the second page begins lower than the first, which
  // fills the sheet from 0.
  EXPECT_GT(GetWindowRect(PropertySheetPageWindow(window_, 1)).top, GetWindowRect(page).top);
}

// A picture of the page's template shows its bitmap from the page's module,
// at the bitmap's size and over the watermark, and goes with the page.
TEST(WizardPictureTest, APagesPictureShowsItsBitmapOverTheWatermark) {
  // Counted before the sheet exists and compared after the block has destroyed it, so a bitmap
  // left behind by the page or the watermark would make the counts differ.
  const size_t bitmaps = gdi::LiveGdiObjects(gdi::GdiKind::Bitmap);
  {
    TestSheet sheet(u"Pictures");
    RecordingWizardPage page(kPicturePageId, PSP_HIDEHEADER);
    sheet.AddPage(&page);
    std::thread thread([&] { sheet.DoModal(); });
    HWND window = WaitForWindow(u"Pictures");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return PageShown(window); }));
    HWND picture = GetDlgItem(page.GetSafeHwnd(), 1);
    EXPECT_NE(SendMessageW(picture, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
    const RECT place = GetWindowRect(picture);
    EXPECT_EQ(place.width(), kPictureWidth);
    EXPECT_EQ(place.height(), kPictureHeight);
    const gdi::Image image = PaintWindowImage(page.GetSafeHwnd());
    const auto pixel_at = [&](int32_t x, int32_t y) {
      return &image.pixels[size_t(y) * image.RowBytes() + size_t(x) * 3];
    };
    const uint8_t* inside = pixel_at(place.left + 1, place.top + 1);
    EXPECT_EQ(inside[2], kPictureColour.rgbRed);
    EXPECT_EQ(inside[0], kPictureColour.rgbBlue);
    // Just below the 6 pixel high bitmap but still inside the 40 by 30 unit box of the template.
    // Finding the watermark's red, 0xC0 and not the picture's 0xF0, shows that the control gave up
    // the rest of its box.
    const uint8_t* beside = pixel_at(place.left + 1, place.bottom + 1);
    EXPECT_EQ(beside[2], kWatermarkColour.rgbRed);  // the watermark below it
    PostMessageW(window, WM_CLOSE, 0, 0);
    thread.join();
  }
  EXPECT_EQ(gdi::LiveGdiObjects(gdi::GdiKind::Bitmap), bitmaps);
}

// A page that answers nothing of what it is asked.
intptr_t SilentPage(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// Uses the plain page structure without a PropertyPage object, so nothing from the page classes
// takes part in the drawing.
HPROPSHEETPAGE TabbedPage(uint16_t template_id) {
  PROPSHEETPAGEW page;
  page.hInstance = process::OwnModuleHandle();
  page.pszTemplate = template_id;
  page.pfnDlgProc = &SilentPage;
  return CreatePropertySheetPageW(&page);
}

// As the themed common controls draw a tabbed sheet: every page has the
// page area's size, the largest page's, and lies on the tab's white body
// where it answers no colour request, its labels too.
TEST(TabbedSheetTest, EveryPageHasTheLargestPagesSizeAndAWhiteBody) {
  // This sheet is created without a modal loop on the test's own thread, so no second thread is
  // needed and the test destroys the window itself.
  HWND sheet = CreatePropertySheet(u"Tabbed", {TabbedPage(kLargePageId), TabbedPage(kSmallPageId)});
  ASSERT_NE(sheet, nullptr);
  SendMessageW(sheet, PSM_SETCURSEL, 1, 0);
  HWND large = PropertySheetPageWindow(sheet, 0), small = PropertySheetPageWindow(sheet, 1);
  ASSERT_NE(large, nullptr);
  ASSERT_NE(small, nullptr);
  // 200 by 150 dialog units is the large page's template size, converted to pixels. The small page
  // is only 120 by 60 in its template and must have been enlarged to match.
  const RECT expected = MapDialogRect({0, 0, 200, 150});
  EXPECT_EQ(GetWindowRect(large).width(), expected.width());
  EXPECT_EQ(GetWindowRect(large).height(), expected.height());
  EXPECT_EQ(GetWindowRect(small).width(), expected.width());
  EXPECT_EQ(GetWindowRect(small).height(), expected.height());
  // The small page's picture: white where it has nothing, and behind its label.
  const gdi::Image picture = PaintWindowImage(small);
  const auto pixel = [&](int32_t x, int32_t y) {
    const uint8_t* at = picture.pixels.data() + picture.RowBytes() * y + 3 * x;
    return RGB(at[2], at[1], at[0]);
  };
  const RECT label = GetWindowRect(GetDlgItem(small, kPageLabelId));
  // Close to the bottom right corner, a part of the small page that exists only because it was
  // enlarged.
  EXPECT_EQ(pixel(picture.width - 5, picture.height - 5), RGB(255, 255, 255));
  // The bottom right corner of the label's box, which its short text does not reach, so the pixel
  // shows the label's background.
  EXPECT_EQ(pixel(label.right - 2, label.bottom - 2), RGB(255, 255, 255));
  DestroyWindow(sheet);
}

// Covers both ways out of Run. When InitInstance answers false, the result is still ExitInstance's
// 7; when the message loop runs and is told to quit, the result is ExitInstance's 3.
TEST(ApplicationTest, AnApplicationAnsweringFalseEndsWithExitInstancesValue) {
  struct Program : Application {
    bool InitInstance() override { return false; }
    int ExitInstance() override { return 7; }
  } program;
  EXPECT_EQ(program.Run(), 7);
  struct Looping : Application {
    bool InitInstance() override {
      // Queued before the loop begins, so the loop ends at once. The quit code 0 differs from 3,
      // which shows that ExitInstance has the last word.
      PostQuitMessage(0);
      return true;
    }
    int ExitInstance() override { return 3; }
  } looping;
  EXPECT_EQ(looping.Run(), 3);
}

}  // namespace
}  // namespace qvk::ui
