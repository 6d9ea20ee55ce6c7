/*
 * Checks the dialog template reader and writer against each other and against a dialog resource
 * held in the test program under id 100. That resource is read field by field, then cut short and
 * altered to see it refused. In between, a small template is encoded and its bytes are walked in
 * record order with a ByteReader before being decoded again.
 */
#include "platform/process/dialog_resource.h"

#include <gtest/gtest.h>

#include "platform/process/module.h"
#include "platform/process/resource_bytes.h"

namespace qvk::process {
namespace {

// The style values the test description gives, spelled out.
constexpr uint32_t kChildVisible = 0x50000000, kTabStop = 0x00010000, kGroup = 0x00020000;

TEST(DialogResourceTest, CompiledTemplateReadsBackRowByRow) {
  // Neither 0 nor 1, so the check against kAnsiCharset (0) passes only if the decoder wrote the
  // value.
  uint8_t charset = 0xAA;
  const auto bytes =
      ResourceBytes(OwnModuleHandle(), ResourceName::Id(100), ResourceName::Id(RT_DIALOG));
  const auto dialog = DecodeDialogTemplate(bytes, &charset);
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->style, 0x80C800C8u);  // popup, caption, system menu, modal frame, shell font
  EXPECT_EQ(dialog->cx, 200);
  EXPECT_EQ(dialog->cy, 120);
  EXPECT_EQ(dialog->title, u"测试");
  EXPECT_EQ(dialog->fontFace, u"MS Shell Dlg");
  EXPECT_EQ(dialog->fontSize, 8);
  EXPECT_EQ(dialog->fontWeight, 400);
  EXPECT_FALSE(dialog->fontItalic);
  EXPECT_EQ(charset, kAnsiCharset);

  struct Row {
    uint16_t id;
    const char16_t* className;
    uint32_t style, exStyle;
    const char16_t* text;
    int16_t x, y, cx, cy;
  };
  // The third row covers a control without an id and a text given as an ordinal; the fifth, a
  // class name outside the atom table.
  const Row rows[] = {
      {1001, u"STATIC", kChildVisible | kGroup, 0, u"名称(&N):", 10, 12, 60, 10},
      {1002, u"EDIT", kChildVisible | kTabStop | 0x00800000 | 0x2000 | 0x80, 0x200, u"", 75, 10, 48,
       12},
      {0xFFFF, u"STATIC", 0x40000000 | 0xE, 0, u"#1117", 10, 30, 20, 20},
      {1003, u"BUTTON", kChildVisible | 0x7, 0, u"Group", 5, 50, 190, 40},
      {1004, u"msctls_trackbar32", kChildVisible | kTabStop | 0x18, 0, u"", 10, 60, 100, 12},
      {1, u"BUTTON", kChildVisible | kTabStop | 0x08000000 | 0x1, 0, u"OK", 140, 100, 50, 14},
  };
  ASSERT_EQ(dialog->items.size(), std::size(rows));
  for (size_t i = 0; i < std::size(rows); ++i) {
    const auto& item = dialog->items[i];
    const auto& row = rows[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(item.id, row.id);
    EXPECT_EQ(item.className, row.className);
    EXPECT_EQ(item.style, row.style);
    EXPECT_EQ(item.exStyle, row.exStyle);
    EXPECT_EQ(item.text, row.text);
    EXPECT_EQ((std::array{item.x, item.y, item.cx, item.cy}),
              (std::array{row.x, row.y, row.cx, row.cy}));
  }
}

TEST(DialogResourceTest, RecordLayoutIsTheExtendedTemplate) {
  ui::DialogTemplate t;
  t.style = 0x40;  // font block present
  t.title = u"T";
  t.fontFace = u"F";
  t.fontSize = 9;
  // Lower case here, so the atom check below also shows that classes match whatever their case.
  t.items.push_back({.style = 1, .id = 0xFFFF, .className = u"button", .text = u"#5"});
  const auto bytes = EncodeDialogTemplate(t);
  ByteReader in(bytes);
  EXPECT_EQ(in.U16(), 1);       // version
  EXPECT_EQ(in.U16(), 0xFFFF);  // extended
  in.Skip(8);
  EXPECT_EQ(in.U32(), 0x40u);
  EXPECT_EQ(in.U16(), 1);  // items
  in.Skip(8);
  EXPECT_EQ(in.U16(), 0);  // menu
  EXPECT_EQ(in.U16(), 0);  // class
  EXPECT_EQ(in.Text(), u"T");
  EXPECT_EQ(in.U16(), 9);
  in.Skip(4);  // weight, italic, charset
  EXPECT_EQ(in.Text(), u"F");
  in.Align(4);
  in.Skip(12);
  in.Skip(8);
  EXPECT_EQ(in.U32(), 0xFFFFFFFFu);  // id -1
  EXPECT_EQ(in.U16(), 0xFFFF);
  EXPECT_EQ(in.U16(), 0x0080);  // the button atom
  EXPECT_EQ(in.U16(), 0xFFFF);
  EXPECT_EQ(in.U16(), 5);  // the ordinal text
  EXPECT_EQ(in.U16(), 0);  // no creation data
  // Nothing follows the last item, not even padding to a 4-byte boundary.
  EXPECT_EQ(in.remaining(), 0u);
  const auto back = DecodeDialogTemplate(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->items[0].className, u"BUTTON");
  EXPECT_EQ(back->items[0].text, u"#5");
}

TEST(DialogResourceTest, TruncatedOrForeignRecordsAreRefused) {
  const auto bytes =
      ResourceBytes(OwnModuleHandle(), ResourceName::Id(100), ResourceName::Id(RT_DIALOG));
  ASSERT_FALSE(bytes.empty());
  // Every proper prefix must fail, the longest being one byte short. This needs a resource whose
  // bytes end with its last item: spare bytes at the end could be cut without harm.
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(DecodeDialogTemplate(bytes.first(n))) << n;
  }
  std::vector<uint8_t> old_style(bytes.begin(), bytes.end());
  // Clears the low byte of the second word, so 0xFFFF becomes 0xFF00.
  old_style[2] = 0;  // no extended signature
  EXPECT_FALSE(DecodeDialogTemplate(old_style));
  std::vector<uint8_t> many(bytes.begin(), bytes.end());
  // The count sits at offset 16, after two 2-byte and three 4-byte fields. At 65535 items of 24
  // bytes or more it would need over 1.5 million bytes.
  many[16] = 0xFF;  // an item count that cannot fit
  many[17] = 0xFF;
  EXPECT_FALSE(DecodeDialogTemplate(many));
  EXPECT_FALSE(LoadDialogTemplate(OwnModuleHandle(), ResourceName::Id(1107)));
}

}  // namespace
}  // namespace qvk::process
