#pragma once
// What every queue of the package's driver answers of its paper, as the
// driver's data file (QVK7100.CPD) describes it, checked for the tests of
// the roads that make such queues.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/spool/forms.h"
#include "platform/spool/printers.h"
#include "platform/text/text.h"

namespace qvk::test {

// The spooler's printer forms (sizes in 0.001 mm, the whole card imageable),
// DC_PAPERNAMES and DC_ENUMRESOLUTIONS of the queue `queue`.
inline void ExpectThePackagesCards(std::u16string_view queue) {
  SCOPED_TRACE(text::ToUtf8(queue));
  spool::PrinterHandle handle = nullptr;
  ASSERT_TRUE(spool::OpenPrinter(queue, &handle));
  const auto forms = spool::EnumForms(handle);
  spool::ClosePrinter(handle);
  ASSERT_TRUE(forms);
  ASSERT_EQ(forms->size(), 2u);
  const struct {
    std::u16string name;
    int32_t width;
    int32_t length;
  } cards[] = {{u"CR80-Extra(56.0 x 89.4 mm)", 56000, 89400},
               {u"CR80(55.0 x 86.6 mm)", 55000, 86600}};
  for (size_t i = 0; i < 2; ++i) {
    const spool::FormInfo1& form = (*forms)[i];
    EXPECT_EQ(form.name, cards[i].name);
    EXPECT_EQ(form.flags, spool::FORM_PRINTER);
    EXPECT_EQ(form.size.cx, cards[i].width);
    EXPECT_EQ(form.size.cy, cards[i].length);
    EXPECT_EQ(form.imageableArea.left, 0);
    EXPECT_EQ(form.imageableArea.top, 0);
    EXPECT_EQ(form.imageableArea.right, cards[i].width);
    EXPECT_EQ(form.imageableArea.bottom, cards[i].length);
  }
  EXPECT_EQ(spool::DevicePaperNames(queue),
            (std::vector<std::u16string>{cards[0].name, cards[1].name}));
  const auto resolutions = spool::DeviceResolutions(queue);
  ASSERT_TRUE(resolutions);
  ASSERT_EQ(resolutions->size(), 2u);
  EXPECT_EQ((*resolutions)[0].x, 600);
  EXPECT_EQ((*resolutions)[0].y, 600);
  EXPECT_EQ((*resolutions)[1].x, 600);
  EXPECT_EQ((*resolutions)[1].y, 1200);
}

}  // namespace qvk::test
