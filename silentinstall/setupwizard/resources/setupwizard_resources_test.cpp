/*
 * Reads the resources compiled into the test program and checks the facts that the wizard's
 * windows depend on: template styles, sizes, fonts and control ids, the animation's format and the
 * bitmaps' dimensions. Templates go through LoadSetupWizardTemplate, while the animation and the
 * bitmaps are taken straight from the module with the platform calls.
 */
#include "silentinstall/setupwizard/resources/setupwizard_resources.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/gdi/load_image.h"
#include "platform/process/module.h"
#include "platform/process/resources.h"
#include "platform/ui/core/window.h"

namespace qvk::setup {
namespace {

using process::ResourceName;

TEST(SetupWizardResourcesTest, TheWaitDialogIsACaptionlessPopUpHoldingItsPictureControl) {
  const auto dialog = LoadSetupWizardTemplate(kWaitDialogTemplate);
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->style & ui::WS_POPUP);
  EXPECT_FALSE(dialog->style & ui::WS_CAPTION);
  EXPECT_EQ(dialog->exStyle, 0x20u);  // WS_EX_TRANSPARENT
  EXPECT_EQ(dialog->cx, 105);
  EXPECT_EQ(dialog->cy, 75);
  EXPECT_EQ(dialog->fontFace, u"宋体");
  EXPECT_EQ(dialog->fontSize, 9);
  // Has to stop the test when it fails, because items[0] is read next.
  ASSERT_EQ(dialog->items.size(), 1u);
  const auto& picture = dialog->items[0];
  EXPECT_EQ(picture.id, kWaitPictureControl);
  EXPECT_EQ(picture.className, u"STATIC");
  EXPECT_EQ(picture.exStyle, 0x20u);
  EXPECT_EQ(picture.cx, 102);
  EXPECT_EQ(picture.cy, 74);
}

// The install wizard's pages: their sizes, font and the controls they address.
TEST(SetupWizardResourcesTest, ThePageTemplatesHaveTheirSizesFontAndControls) {
  const struct {
    uint16_t id;
    int16_t cx, cy;
    std::vector<int> controls;
  } pages[] = {
      {107, 359, 234, {1001, 1002, 1003, 1004, 1005, 1039, 1040}},
      {113, 362, 235, {1006, 1007, 1024, 1027, 1028}},
      {114, 359, 234, {1007, 1029, 1030}},
      {112, 359, 234, {1008, 1009, 1010, 1011, 1012, 1013, 1014, 1015, 1016, 1017, 1018, 1019,
                       1031, 1032, 1033, 1034, 1035, 1036, 1037, 1038}},
      {115, 359, 234, {1023}},
  };
  for (const auto& page : pages) {
    // Puts the template's id into each failure message, since the values compared below don't tell
    // which page they belong to.
    SCOPED_TRACE(page.id);
    const auto dialog = LoadSetupWizardTemplate(page.id);
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->style & ui::WS_CHILD);
    EXPECT_EQ(dialog->cx, page.cx);
    EXPECT_EQ(dialog->cy, page.cy);
    EXPECT_EQ(dialog->fontFace, u"MS Shell Dlg");
    EXPECT_EQ(dialog->fontSize, 9);
    std::vector<int> ids;
    for (const auto& item : dialog->items) ids.push_back(item.id);
    // The table lists ids in ascending order, so the template's own order doesn't matter. A
    // missing, an extra or a doubled control still makes the vectors differ.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, page.controls);
  }
}

TEST(SetupWizardResourcesTest, TheAnimationIsFoundByItsTypeInAnyCase) {
  const void* module = process::OwnModuleHandle();
  const auto bytes = process::ResourceBytes(module, ResourceName::Id(kWaitAnimation),
                                            ResourceName::Text(u"GIF"));
  // The six signature bytes are sliced off next, which a shorter resource could not supply.
  ASSERT_GE(bytes.size(), 6u);
  EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 6), "GIF89a");
  EXPECT_FALSE(process::FindResourceExW(module, ResourceName::Text(kWaitAnimationType),
                                        ResourceName::Id(kWaitAnimation), 2052) == nullptr);
}

TEST(SetupWizardResourcesTest, TheBitmapsHaveTheirSizes) {
  const struct {
    uint16_t id;
    int32_t width, height;
  } cases[] = {{kWatermarkBitmap, 164, 314}, {kBackgroundBitmap, 630, 400}};
  for (const auto& c : cases) {
    // With zero width and height and no default-size flag the bitmap keeps its own size, and as a
    // DIB section it keeps its own colour depth instead of taking the screen's.
    const auto bitmap = gdi::LoadImageW(process::OwnModuleHandle(), ResourceName::Id(c.id),
                                        gdi::IMAGE_BITMAP, 0, 0, gdi::LR_CREATEDIBSECTION);
    ASSERT_TRUE(bitmap) << c.id;
    EXPECT_EQ(bitmap->dib.width(), c.width);
    EXPECT_EQ(bitmap->dib.height(), c.height);
    EXPECT_EQ(bitmap->dib.header.biBitCount, 24);
  }
}

}  // namespace
}  // namespace qvk::setup
