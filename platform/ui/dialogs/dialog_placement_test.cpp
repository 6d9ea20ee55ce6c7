// Where a top-level dialog opens, which window owns it, and when other
// processes see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/controls/controls.h"
#include "platform/ui/core/frame.h"
#include "platform/ui/core/input.h"
#include "platform/ui/core/presenter.h"
#include "platform/ui/directory/window_directory.h"
#include "platform/ui/dialogs/dialog.h"
#include "platform/ui/dialogs/property_sheet.h"

namespace qvk::ui {
namespace {

constexpr char16_t kPlacedTitle[] = u"Placed";
// 600 x 500 pixels with its centre at 600, 450: far enough inside the work area that a dialog
// centred over it never has to be moved back in, so the centred cases see centring alone.
constexpr RECT kOwnerRect = {300, 200, 900, 700};
constexpr int kOwnerButtonId = 5;
// The layer's simulated work area: the screen without its task bar.
constexpr RECT kSimulatedWorkArea = {0, 0, 1920, 1040};
// 100 x 50 dialog units: 175 x 100 pixels, with the caption's frame around.
constexpr int16_t kPlacedWidth = 100, kPlacedHeight = 50;

// Leaves out WS_VISIBLE unless `extra_style` brings it, so the placement cases read the rectangle
// of a dialog that is never shown. `extra_style` also carries DS_CENTER, which must win over
// whatever `x` and `y` say.
DialogTemplate PlacedTemplate(uint32_t extra_style, int16_t x, int16_t y) {
  DialogTemplate dialog;
  dialog.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | extra_style;
  dialog.x = x;
  dialog.y = y;
  dialog.cx = kPlacedWidth;
  dialog.cy = kPlacedHeight;
  dialog.title = kPlacedTitle;
  return dialog;
}

// A captioned owner with a button, on the test's thread.
struct OwnerOfDialogs {
  HWND window = nullptr;
  HWND button = nullptr;
  explicit OwnerOfDialogs(const RECT& place, bool visible = true) {
    // A hidden owner differs from a shown one by this one style bit, so a case that passes false
    // tests visibility and nothing else.
    window = CreateWindowExW(0, kStaticClass, u"Owner", WS_CAPTION | (visible ? WS_VISIBLE : 0),
                             place.left, place.top, place.width(), place.height(), nullptr, 0);
    button = CreateWindowExW(0, kButtonClass, u"Go", WS_CHILD | WS_VISIBLE, 10, 10, 60, 20, window,
                             kOwnerButtonId);
  }
  ~OwnerOfDialogs() { DestroyWindow(window); }
};

// Halving drops the odd pixel: a width of 175 gives 87. The centring checks therefore allow a
// difference of 1 on each axis.
POINT CentreOfPlace(const RECT& rect) {
  return {rect.left + rect.width() / 2, rect.top + rect.height() / 2};
}

// Opens a modeless dialog of `dialog` owned by `owner` and hands back its place.
RECT PlaceOfOwnedDialog(const DialogTemplate& dialog, HWND owner) {
  // Without a dialog procedure nothing can move the window in WM_INITDIALOG: the place read below
  // follows from the template and the owner alone. The check is an EXPECT because a gtest ASSERT
  // cannot be used in a function that returns a value.
  HWND made = CreateDialogIndirectParamW(dialog, owner, nullptr, 0);
  EXPECT_NE(made, nullptr);
  const RECT place = GetWindowRect(made);
  DestroyWindow(made);
  return place;
}

TEST(DialogPlacement, CentredOverTheOwnerWhenCentredOrAtZeroElseFromTheOwnersClientArea) {
  OwnerOfDialogs owner(kOwnerRect);
  // The corner from which a template's own place is counted. It lies inside the owner's caption
  // and frame, so it is not kOwnerRect's corner.
  const POINT origin = ClientOrigin(owner.window);
  struct Case {
    const char* name;
    uint32_t style;
    int16_t x, y;
    bool byButton;  // the owner's button named as the owner
    bool centred;
  };
  // DS_CENTER is given a place of 30, 40 to show that the style outweighs it, and the last case
  // shows that one coordinate at 0 is not enough to centre. At 20, 10 the dialog opens 35 pixels
  // right of and 20 below the client origin.
  for (const Case& c : {Case{"at 0, 0 as a message box", 0, 0, 0, false, true},
                        Case{"DS_CENTER", DS_CENTER, 30, 40, false, true},
                        Case{"a control named as the owner", 0, 0, 0, true, true},
                        Case{"at its own place", 0, 20, 10, false, false},
                        Case{"only x at 0", 0, 0, 10, false, false}}) {
    SCOPED_TRACE(c.name);
    const RECT place = PlaceOfOwnedDialog(PlacedTemplate(c.style, c.x, c.y),
                                          c.byButton ? owner.button : owner.window);
    // The template's size is that of the client area, so the window is larger by the frame: 175
    // plus the left and right insets wide, 100 plus the top and bottom ones high. One plain style
    // serves every case, as DS_CENTER adds no frame.
    const FrameInsets insets = FrameInsetsFor(PlacedTemplate(0, 0, 0).style);
    EXPECT_EQ(place.width(), DialogUnitsToPixelsX(kPlacedWidth) + insets.left + insets.right);
    EXPECT_EQ(place.height(), DialogUnitsToPixelsY(kPlacedHeight) + insets.top + insets.bottom);
    if (c.centred) {
      const POINT centre = CentreOfPlace(place), expected = CentreOfPlace(kOwnerRect);
      EXPECT_LE(std::abs(centre.x - expected.x), 1);
      EXPECT_LE(std::abs(centre.y - expected.y), 1);
    } else {
      EXPECT_EQ(place.left, origin.x + DialogUnitsToPixelsX(c.x));
      EXPECT_EQ(place.top, origin.y + DialogUnitsToPixelsY(c.y));
    }
  }
}

TEST(DialogPlacement, WithoutAShownOwnerCentredInTheWorkAreaAndAlwaysWhollyInsideIt) {
  // The centre is 960, 520, halfway down the 1040 rows above the task bar and not the 1080 of the
  // screen.
  const POINT area_centre = CentreOfPlace(kSimulatedWorkArea);
  {
    SCOPED_TRACE("no owner");
    const POINT centre = CentreOfPlace(PlaceOfOwnedDialog(PlacedTemplate(0, 0, 0), nullptr));
    EXPECT_LE(std::abs(centre.x - area_centre.x), 1);
    EXPECT_LE(std::abs(centre.y - area_centre.y), 1);
  }
  {
    SCOPED_TRACE("a hidden owner");
    // The hidden owner's centre, 600, 450, is far from the work area's, so a dialog centred over
    // it by mistake could not pass.
    OwnerOfDialogs hidden(kOwnerRect, false);
    const POINT centre =
        CentreOfPlace(PlaceOfOwnedDialog(PlacedTemplate(DS_CENTER, 0, 0), hidden.window));
    EXPECT_LE(std::abs(centre.x - area_centre.x), 1);
    EXPECT_LE(std::abs(centre.y - area_centre.y), 1);
  }
  {
    SCOPED_TRACE("an owner in the screen's bottom right corner");
    // Centring alone would put the dialog's middle at 1860, 1035 and its right edge past 1947. It
    // is pushed back until its edges meet 1920 and 1040, which keeps it off the task bar as well
    // as on the screen.
    OwnerOfDialogs cornered({1800, 990, 1920, 1080});
    const RECT place = PlaceOfOwnedDialog(PlacedTemplate(0, 0, 0), cornered.window);
    EXPECT_EQ(place.right, kSimulatedWorkArea.right);
    EXPECT_EQ(place.bottom, kSimulatedWorkArea.bottom);
  }
  {
    SCOPED_TRACE("an owner off the screen's top left");
    // The owner's centre is -250, -200, so here it is the left and top edges that are brought
    // back, to 0, 0.
    OwnerOfDialogs off({-400, -300, -100, -100});
    const RECT place = PlaceOfOwnedDialog(PlacedTemplate(DS_CENTER, 0, 0), off.window);
    EXPECT_EQ(place.left, kSimulatedWorkArea.left);
    EXPECT_EQ(place.top, kSimulatedWorkArea.top);
  }
}

// Hears what the layer hands a desktop.
class OwnerRecordingPresenter final : public WindowPresenter {
 public:
  // A window presented again replaces its earlier entry, so the map holds the latest state under
  // each title. The windows of a test need different titles for this.
  void Present(const PresentedWindow& window) override { byTitle[window.title] = window; }
  void Withdraw(uint64_t) override {}
  std::map<std::u16string, PresentedWindow> byTitle;
};

TEST(DialogOwner, AnOwnedDialogOrPopupIsPresentedWithItsOwnersTopLevelWindow) {
  OwnerRecordingPresenter presenter;
  // The layer is given a pointer to a local object. The inner block destroys the windows first,
  // then the presenter is taken out again before it goes out of scope.
  SetWindowPresenter(&presenter);
  {
    OwnerOfDialogs owner(kOwnerRect);
    // The button is named as the owner here and for the popup, yet the serial expected below is
    // that of the button's top-level window.
    HWND dialog =
        CreateDialogIndirectParamW(PlacedTemplate(WS_VISIBLE, 0, 0), owner.button, nullptr, 0);
    HWND popup = CreateWindowExW(0, kStaticClass, u"Popup", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20,
                                 owner.button, 0);
    HWND alone =
        CreateWindowExW(0, kStaticClass, u"Alone", WS_POPUP | WS_VISIBLE, 0, 0, 50, 20, nullptr, 0);
    // The map is read only after this call, which hands the new windows to the presenter.
    PresentIdleWindows();
    ASSERT_EQ(presenter.byTitle.count(u"Owner"), 1u);
    const uint64_t owner_serial = presenter.byTitle[u"Owner"].serial;
    // An owner serial of 0 means no owner, as for the window made without one.
    EXPECT_EQ(presenter.byTitle[u"Owner"].ownerSerial, 0u);
    EXPECT_EQ(presenter.byTitle[kPlacedTitle].ownerSerial, owner_serial);
    EXPECT_EQ(presenter.byTitle[u"Popup"].ownerSerial, owner_serial);
    EXPECT_EQ(presenter.byTitle[u"Alone"].ownerSerial, 0u);
    DestroyWindow(alone);
    DestroyWindow(popup);
    DestroyWindow(dialog);
  }
  SetWindowPresenter(nullptr);
}

// The separator is searched for together with the title, so a title does not match an entry that
// merely begins with it.
bool ListedInDirectory(std::u16string_view title) {
  return HandleDirectoryRequest(u"list").find(std::u16string(title) + u"\x1f") !=
         std::u16string::npos;
}

TEST(DialogDirectory, ADialogIsListedAndDumpedOnlyOnceItsInitDialogHasReturned) {
  constexpr char16_t kStarting[] = u"Starting Dialog";
  // Both start as true, the opposite of what is expected, so the test also fails if WM_INITDIALOG
  // never reaches the procedure.
  bool listed_in_init = true, dumped_in_init = true;
  const DialogProc proc = [&](HWND, UINT message, WPARAM, LPARAM) -> intptr_t {
    if (message != WM_INITDIALOG) return 0;
    listed_in_init = ListedInDirectory(kStarting);
    // `rfind` from position 0 can match only at the start: the answer counts as a dump when it
    // begins with OK.
    dumped_in_init =
        HandleDirectoryRequest(u"dump\x1f" + std::u16string(kStarting)).rfind(u"OK", 0) == 0;
    return 1;
  };
  DialogTemplate dialog = PlacedTemplate(WS_VISIBLE, 0, 0);
  dialog.title = kStarting;
  HWND made = CreateDialogIndirectParamW(dialog, nullptr, proc, 0);
  ASSERT_NE(made, nullptr);
  EXPECT_FALSE(listed_in_init);
  EXPECT_FALSE(dumped_in_init);
  EXPECT_TRUE(ListedInDirectory(kStarting));
  EXPECT_EQ(HandleDirectoryRequest(u"dump\x1f" + std::u16string(kStarting)).rfind(u"OK", 0), 0u);
  DestroyWindow(made);
}

constexpr char16_t kStartingSheet[] = u"Starting Sheet";
// A global, because the page's procedure is a plain function and cannot capture a local. It starts
// as true so that a page which never gets WM_INITDIALOG fails the test.
bool g_sheet_listed_in_page_init = true;

intptr_t ListingPage(HWND, UINT message, WPARAM, LPARAM) {
  if (message == WM_INITDIALOG) g_sheet_listed_in_page_init = ListedInDirectory(kStartingSheet);
  return 0;
}

TEST(DialogDirectory, APropertySheetIsListedOnlyWithItsFirstPage) {
  PROPSHEETPAGEW page;
  page.dwFlags = PSP_USETITLE;
  page.pszTemplate = 1107;  // no module: shown empty
  page.pszTitle = u"First";
  page.pfnDlgProc = &ListingPage;
  // The first page is made within this call, after the sheet's own window exists: the moment at
  // which ListingPage looks for the sheet in the directory.
  HWND sheet = CreatePropertySheet(kStartingSheet, {CreatePropertySheetPageW(&page)});
  ASSERT_NE(sheet, nullptr);
  EXPECT_FALSE(g_sheet_listed_in_page_init);
  EXPECT_TRUE(ListedInDirectory(kStartingSheet));
  DestroyWindow(sheet);
}

}  // namespace
}  // namespace qvk::ui
