// Key symbols to virtual-key codes and back, cursor names to cursor shapes.
#include "linux/platform/pf_window_keys.h"

#include <X11/XF86keysym.h>
#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

#include "common/system/s_charset.h"

namespace ZPlatform {
namespace {

struct KeySymbol {
  uint32_t key;
  uint32_t symbol;
};

// Virtual-key codes and the key symbols of a US keyboard with the keys of
// Japanese input, besides the ranges of letters, digits, F1-F24 and keypad
// digits. A code stands for the symbol of its first pair (the key that
// injecting it presses), a symbol for the code of its first pair (what a
// pressed key gives): either Shift, Control or Alt gives 0x10-0x12, while
// 0xA0-0xA5 inject the side's own key.
constexpr KeySymbol kKeySymbols[] = {
    {0x03, XK_Break},
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x09, XK_ISO_Left_Tab},
    {0x0C, XK_Clear},
    {0x0C, XK_KP_Begin},
    {0x0D, XK_Return},
    {0x0D, XK_KP_Enter},
    {0x10, XK_Shift_L},
    {0x10, XK_Shift_R},
    {0x11, XK_Control_L},
    {0x11, XK_Control_R},
    {0x12, XK_Alt_L},
    {0x12, XK_Alt_R},
    {0x12, XK_Meta_L},
    {0x12, XK_Meta_R},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x15, XK_Hiragana_Katakana},  // kana
    {0x19, XK_Kanji},
    {0x1B, XK_Escape},
    {0x1C, XK_Henkan_Mode},  // convert
    {0x1D, XK_Muhenkan},     // non-convert
    {0x1F, XK_Mode_switch},
    {0x20, XK_space},
    {0x21, XK_Prior},
    {0x21, XK_KP_Prior},
    {0x22, XK_Next},
    {0x22, XK_KP_Next},
    {0x23, XK_End},
    {0x23, XK_KP_End},
    {0x24, XK_Home},
    {0x24, XK_KP_Home},
    {0x25, XK_Left},
    {0x25, XK_KP_Left},
    {0x26, XK_Up},
    {0x26, XK_KP_Up},
    {0x27, XK_Right},
    {0x27, XK_KP_Right},
    {0x28, XK_Down},
    {0x28, XK_KP_Down},
    {0x29, XK_Select},
    {0x2C, XK_Print},  // snapshot: what the Print key gives
    {0x2A, XK_Print},
    {0x2B, XK_Execute},
    {0x2D, XK_Insert},
    {0x2D, XK_KP_Insert},
    {0x2E, XK_Delete},
    {0x2E, XK_KP_Delete},
    {0x2F, XK_Help},
    {0x5B, XK_Super_L},
    {0x5C, XK_Super_R},
    {0x5D, XK_Menu},
    {0x5F, XF86XK_Sleep},
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R},
    {0xA2, XK_Control_L},
    {0xA3, XK_Control_R},
    {0xA4, XK_Alt_L},
    {0xA5, XK_Alt_R},
    {0xA6, XF86XK_Back},
    {0xA7, XF86XK_Forward},
    {0xA8, XF86XK_Refresh},
    {0xA9, XF86XK_Stop},
    {0xAA, XF86XK_Search},
    {0xAB, XF86XK_Favorites},
    {0xAC, XF86XK_HomePage},
    {0xAD, XF86XK_AudioMute},
    {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev},
    {0xB2, XF86XK_AudioStop},
    {0xB3, XF86XK_AudioPlay},
    {0xB4, XF86XK_Mail},
    {0xB5, XF86XK_AudioMedia},
    {0xB6, XF86XK_MyComputer},
    {0xB7, XF86XK_Calculator},
    {0xBA, XK_semicolon},
    {0xBB, XK_equal},
    {0xBC, XK_comma},
    {0xBD, XK_minus},
    {0xBE, XK_period},
    {0xBF, XK_slash},
    {0xC0, XK_grave},
    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},
    {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
    {0xE2, XK_less},  // the key beside the left Shift
    {0xF0, XK_Eisu_toggle},
    {0xF1, XK_Katakana},
    {0xF2, XK_Hiragana_Katakana},
    {0xF3, XK_Zenkaku_Hankaku},
    {0xF4, XK_Zenkaku_Hankaku},
    {0xF5, XK_Romaji},
    {0xFA, XF86XK_AudioPlay},
    {0xFE, XK_Clear},
};

struct CursorName {
  const char* name;
  unsigned shape;
};

constexpr CursorName kCursorNames[] = {
    {"IDC_ARROW", XC_left_ptr},
    {"IDC_IBEAM", XC_xterm},
    {"IDC_WAIT", XC_watch},
    {"IDC_CROSS", XC_crosshair},
    {"IDC_UPARROW", XC_sb_up_arrow},
    {"IDC_SIZE", XC_fleur},
    {"IDC_SIZEALL", XC_fleur},
    {"IDC_SIZENWSE", XC_bottom_right_corner},
    {"IDC_SIZENESW", XC_bottom_left_corner},
    {"IDC_SIZEWE", XC_sb_h_double_arrow},
    {"IDC_SIZENS", XC_sb_v_double_arrow},
    {"IDC_NO", XC_X_cursor},
    {"IDC_HELP", XC_question_arrow},
    {"IDC_HAND", XC_hand2},
};

}  // namespace

uint32_t VirtualKeyOfSymbol(uint32_t symbol) {
  if (symbol >= XK_a && symbol <= XK_z) {
    return 'A' + (symbol - XK_a);
  }
  if (symbol >= XK_A && symbol <= XK_Z) {
    return symbol;
  }
  if (symbol >= XK_0 && symbol <= XK_9) {
    return symbol;
  }
  if (symbol >= XK_F1 && symbol <= XK_F24) {
    return 0x70 + (symbol - XK_F1);
  }
  if (IsKeypadDigitSymbol(symbol)) {
    return 0x60 + (symbol - XK_KP_0);
  }
  for (const KeySymbol& entry : kKeySymbols) {
    if (entry.symbol == symbol) {
      return entry.key;
    }
  }
  return 0;
}

uint32_t VirtualKeySymbol(uint32_t virtualKey) {
  if ((virtualKey >= '0' && virtualKey <= '9')) {
    return XK_0 + (virtualKey - '0');
  }
  if (virtualKey >= 'A' && virtualKey <= 'Z') {
    return XK_a + (virtualKey - 'A');
  }
  if (virtualKey >= 0x60 && virtualKey <= 0x69) {
    return XK_KP_0 + (virtualKey - 0x60);
  }
  if (virtualKey >= 0x70 && virtualKey <= 0x87) {
    return XK_F1 + (virtualKey - 0x70);
  }
  for (const KeySymbol& entry : kKeySymbols) {
    if (entry.key == virtualKey) {
      return entry.symbol;
    }
  }
  return 0;
}

bool IsKeypadDigitSymbol(uint32_t symbol) { return symbol >= XK_KP_0 && symbol <= XK_KP_9; }

unsigned CursorShapeOfName(const char* name) {
  for (const CursorName& entry : kCursorNames) {
    if (name != nullptr && std::strcmp(entry.name, name) == 0) {
      return entry.shape;
    }
  }
  return XC_left_ptr;
}

void SplicePreedit(std::u32string& text, int first, int length, const std::u32string& inserted) {
  const size_t at = std::min(size_t(std::max(first, 0)), text.size());
  const size_t removed = std::min(size_t(std::max(length, 0)), text.size() - at);
  text.replace(at, removed, inserted);
}

size_t Utf8ToUtf16Units(const char* text, size_t length, char16_t* units, size_t capacity) {
  return SSystem::DecodeUTF8(units, unsigned(capacity), reinterpret_cast<const unsigned char*>(text), int(length));
}

}  // namespace ZPlatform
