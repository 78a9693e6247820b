// The window stand-in's pure steps: key symbols to virtual-key codes, cursor
// names to cursor shapes, UTF-8 to UTF-16 units and the composed text's
// changes.
#include "linux/platform/pf_window_keys.h"

#include <X11/XF86keysym.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

using ZPlatform::VirtualKeyOfSymbol;

// Checks the window code's pure conversions with tables and fixed values, so no display or window
// is needed. Key symbols and cursor names go through lookups with a defined fallback: 0 for a
// symbol without a key, the arrow for an unknown name. The text tests cover the change from UTF-8
// to UTF-16 units and the in-place edit of composed text.
TEST(WindowKeys, SymbolsOfAUSLayoutGiveTheirVirtualKeys) {
  struct Case {
    uint32_t symbol;
    uint32_t key;
  };
  // Several symbols may share one key: left and right Shift both give 0x10, and the keypad's Enter
  // gives the same 0x0D as Return. Runs are consecutive, so F12 is 0x70 + 11 = 0x7B and keypad 9
  // is 0x60 + 9 = 0x69.
  const Case cases[] = {
      {XK_a, 'A'},
      {XK_z, 'Z'},
      {XK_Q, 'Q'},
      {XK_0, '0'},
      {XK_9, '9'},
      {XK_F1, 0x70},
      {XK_F12, 0x7B},
      {XK_F24, 0x87},
      {XK_Left, 0x25},
      {XK_Up, 0x26},
      {XK_Right, 0x27},
      {XK_Down, 0x28},
      {XK_Home, 0x24},
      {XK_End, 0x23},
      {XK_Prior, 0x21},
      {XK_Next, 0x22},
      {XK_Insert, 0x2D},
      {XK_Delete, 0x2E},
      {XK_Return, 0x0D},
      {XK_Escape, 0x1B},
      {XK_Tab, 0x09},
      {XK_BackSpace, 0x08},
      {XK_space, 0x20},
      {XK_Shift_L, 0x10},
      {XK_Shift_R, 0x10},
      {XK_Control_L, 0x11},
      {XK_Control_R, 0x11},
      {XK_Alt_L, 0x12},
      {XK_KP_0, 0x60},
      {XK_KP_9, 0x69},
      {XK_KP_Add, 0x6B},
      {XK_KP_Enter, 0x0D},
      {XK_KP_Multiply, 0x6A},
      {XK_KP_Divide, 0x6F},
      {XK_KP_Decimal, 0x6E},
      {XK_KP_Left, 0x25},
      {XK_semicolon, 0xBA},
      {XK_equal, 0xBB},
      {XK_comma, 0xBC},
      {XK_minus, 0xBD},
      {XK_period, 0xBE},
      {XK_slash, 0xBF},
      {XK_grave, 0xC0},
      {XK_bracketleft, 0xDB},
      {XK_backslash, 0xDC},
      {XK_bracketright, 0xDD},
      {XK_apostrophe, 0xDE},
      {XK_Print, 0x2C},
      {XK_Clear, 0x0C},
      {XK_KP_Begin, 0x0C},
      {XK_less, 0xE2},
      {XK_Henkan_Mode, 0x1C},
      {XK_Hiragana_Katakana, 0x15},
      {XK_Zenkaku_Hankaku, 0xF3},
      {XF86XK_AudioMute, 0xAD},
      {XF86XK_AudioPlay, 0xB3},
      // Symbols without a key of their own.
      {XK_Greek_alpha, 0},
      {0x1003042, 0},
      {0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VirtualKeyOfSymbol(c.symbol), c.key) << std::hex << c.symbol;
  }
}

TEST(WindowKeys, CursorNamesGiveFontShapesAndUnknownNamesTheArrow) {
  // The XC_ constants are plain int literals; the cast keeps the comparison between unsigned
  // values.
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_ARROW"), unsigned(XC_left_ptr));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_IBEAM"), unsigned(XC_xterm));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_WAIT"), unsigned(XC_watch));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_CROSS"), unsigned(XC_crosshair));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_HAND"), unsigned(XC_hand2));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_NO"), unsigned(XC_X_cursor));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_HELP"), unsigned(XC_question_arrow));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_SIZEWE"), unsigned(XC_sb_h_double_arrow));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_SIZENS"), unsigned(XC_sb_v_double_arrow));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_SIZEALL"), unsigned(XC_fleur));
  EXPECT_EQ(ZPlatform::CursorShapeOfName("IDC_BOGUS"), unsigned(XC_left_ptr));
  // A null name is accepted and gives the arrow, as an unknown one does.
  EXPECT_EQ(ZPlatform::CursorShapeOfName(nullptr), unsigned(XC_left_ptr));
}

TEST(WindowKeys, Utf8BecomesUtf16UnitsWithSurrogatePairs) {
  char16_t units[8] = {};
  const char text[] = "A\xE3\x81\x82\xF0\x9F\x98\x80";  // A, U+3042, U+1F600
  // The length leaves out the array's terminator: 1 + 3 + 4 bytes become 1 + 1 + 2 units.
  ASSERT_EQ(ZPlatform::Utf8ToUtf16Units(text, sizeof(text) - 1, units, 8), 4u);
  EXPECT_EQ(units[0], u'A');
  EXPECT_EQ(units[1], u'\u3042');
  // U+1F600 less 0x10000 is 0xF600; its upper ten bits, 0x3D, are added to 0xD800 and its lower
  // ten, 0x200, to 0xDC00.
  EXPECT_EQ(units[2], 0xD83D);
  EXPECT_EQ(units[3], 0xDE00);
}

TEST(WindowKeys, ComposedTextChangesAreClampedToTheText) {
  struct Case {
    std::u32string before;
    int first, length;
    std::u32string inserted, after;
  };
  // The start is clamped first, then the length to what is left. Start 5 in a text of two becomes
  // 2 with nothing to remove, so x is appended; start -2 with length 9 becomes the whole text,
  // which is erased.
  const Case cases[] = {
      {U"", 0, 0, U"か", U"か"},       {U"か", 0, 1, U"かな", U"かな"}, {U"かな", 1, 1, U"", U"か"},
      {U"かな", 2, 0, U"!", U"かな!"}, {U"かな", 5, 3, U"x", U"かなx"},  // past the end: appended
      {U"かな", -2, 9, U"", U""},                                        // negative and too long: clamped
  };
  for (const Case& c : cases) {
    // The splice edits its argument in place, so it works on a copy of the constant row.
    std::u32string text = c.before;
    ZPlatform::SplicePreedit(text, c.first, c.length, c.inserted);
    EXPECT_EQ(text, c.after);
  }
}

}  // namespace
