// Key symbols to virtual-key codes, cursor names to cursor shapes.
#include "linux/platform/pf_window_keys.h"

#include <X11/cursorfont.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cstring>

#include "common/system/s_charset.h"

namespace ZPlatform {
namespace {

struct SymbolKey {
  uint32_t symbol;
  uint32_t key;
};

// Keys that are not in one of the symbol ranges below.
constexpr SymbolKey kNamedKeys[] = {
    {XK_BackSpace, 0x08},  {XK_Tab, 0x09},          {XK_ISO_Left_Tab, 0x09}, {XK_Return, 0x0D},
    {XK_KP_Enter, 0x0D},   {XK_Shift_L, 0x10},      {XK_Shift_R, 0x10},      {XK_Control_L, 0x11},
    {XK_Control_R, 0x11},  {XK_Alt_L, 0x12},        {XK_Alt_R, 0x12},        {XK_Meta_L, 0x12},
    {XK_Meta_R, 0x12},     {XK_Pause, 0x13},        {XK_Caps_Lock, 0x14},    {XK_Escape, 0x1B},
    {XK_space, 0x20},      {XK_Prior, 0x21},        {XK_Next, 0x22},         {XK_End, 0x23},
    {XK_Home, 0x24},       {XK_Left, 0x25},         {XK_Up, 0x26},           {XK_Right, 0x27},
    {XK_Down, 0x28},       {XK_Print, 0x2C},        {XK_Insert, 0x2D},       {XK_Delete, 0x2E},
    {XK_Super_L, 0x5B},    {XK_Super_R, 0x5C},      {XK_Menu, 0x5D},         {XK_KP_Multiply, 0x6A},
    {XK_KP_Add, 0x6B},     {XK_KP_Separator, 0x6C}, {XK_KP_Subtract, 0x6D},  {XK_KP_Decimal, 0x6E},
    {XK_KP_Divide, 0x6F},  {XK_Num_Lock, 0x90},     {XK_Scroll_Lock, 0x91},  {XK_KP_Home, 0x24},
    {XK_KP_End, 0x23},     {XK_KP_Prior, 0x21},     {XK_KP_Next, 0x22},      {XK_KP_Left, 0x25},
    {XK_KP_Up, 0x26},      {XK_KP_Right, 0x27},     {XK_KP_Down, 0x28},      {XK_KP_Insert, 0x2D},
    {XK_KP_Delete, 0x2E},  {XK_KP_Begin, 0x0C},     {XK_semicolon, 0xBA},    {XK_equal, 0xBB},
    {XK_comma, 0xBC},      {XK_minus, 0xBD},        {XK_period, 0xBE},       {XK_slash, 0xBF},
    {XK_grave, 0xC0},      {XK_bracketleft, 0xDB},  {XK_backslash, 0xDC},    {XK_bracketright, 0xDD},
    {XK_apostrophe, 0xDE},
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
  for (const SymbolKey& entry : kNamedKeys) {
    if (entry.symbol == symbol) {
      return entry.key;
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
