// Input injection with XTest over the shared connection, and the virtual-key
// table.
#include "linux/platform/pf_display_input.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>
#include <chrono>
#include <vector>

#include "linux/platform/pf_x11.h"

namespace ZPlatform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a lent key code keeps its symbol after the key went up: a client
// may read the key map only when it handles the event, after our release.
constexpr auto kKeyLoanAfterRelease = std::chrono::seconds(2);

struct VirtualKeyEntry {
  uint8_t code;
  uint32_t keysym;
};

// Virtual-key codes and the key symbols of a US keyboard, with the keys of
// Japanese input. Letters and digits are added by KeyTable().
constexpr VirtualKeyEntry kVirtualKeys[] = {
    {0x03, XK_Break},
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x0C, XK_Clear},
    {0x0D, XK_Return},
    {0x10, XK_Shift_L},
    {0x11, XK_Control_L},
    {0x12, XK_Alt_L},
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
    {0x22, XK_Next},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {0x29, XK_Select},
    {0x2A, XK_Print},
    {0x2B, XK_Execute},
    {0x2C, XK_Print},  // snapshot
    {0x2D, XK_Insert},
    {0x2E, XK_Delete},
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

const std::array<uint32_t, 256>& KeyTable() {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 10; ++i) {
      t[0x30 + i] = XK_0 + i;
      t[0x60 + i] = XK_KP_0 + i;
    }
    for (uint32_t i = 0; i < 26; ++i) {
      t[0x41 + i] = XK_a + i;
    }
    for (uint32_t i = 0; i < 24; ++i) {
      t[0x70 + i] = XK_F1 + i;
    }
    for (const VirtualKeyEntry& entry : kVirtualKeys) {
      t[entry.code] = entry.keysym;
    }
    return t;
  }();
  return table;
}

// A key code lent to a key symbol that the keyboard map lacks.
struct KeyLoan {
  KeyCode code;
  KeySym keysym;
  bool down;
  SteadyClock::time_point released;
};

// Loans of the shared connection (used under its lock).
std::vector<KeyLoan>& KeyLoans() {
  static std::vector<KeyLoan> loans;
  return loans;
}

void SetKeySymbol(X11Connection& c, KeyCode code, KeySym keysym) {
  c.x.ChangeKeyboardMapping(c.display, code, 1, &keysym, 1);
}

// Gives back the loans whose keys have been up long enough (all with
// everything set).
void ReturnKeyLoans(X11Connection& c, bool everything) {
  std::vector<KeyLoan>& loans = KeyLoans();
  const SteadyClock::time_point now = SteadyClock::now();
  for (auto it = loans.begin(); it != loans.end();) {
    if (everything || (!it->down && now - it->released >= kKeyLoanAfterRelease)) {
      SetKeySymbol(c, it->code, NoSymbol);
      it = loans.erase(it);
    } else {
      ++it;
    }
  }
}

// A key code that carries no symbol and is not lent yet, from the top of the
// range (0 when there is none).
KeyCode FindSpareKeyCode(X11Connection& c) {
  int first = 0, last = 0;
  c.x.DisplayKeycodes(c.display, &first, &last);
  int perCode = 0;
  KeySym* map = c.x.GetKeyboardMapping(c.display, static_cast<KeyCode>(first), last - first + 1, &perCode);
  if (map == nullptr) {
    return 0;
  }
  KeyCode spare = 0;
  for (int code = last; code >= first && spare == 0; --code) {
    const KeySym* syms = map + static_cast<ptrdiff_t>(code - first) * perCode;
    bool empty = true;
    for (int i = 0; i < perCode; ++i) {
      empty &= syms[i] == NoSymbol;
    }
    bool lent = false;
    for (const KeyLoan& loan : KeyLoans()) {
      lent |= loan.code == code;
    }
    if (empty && !lent) {
      spare = static_cast<KeyCode>(code);
    }
  }
  c.x.Free(map);
  return spare;
}

KeyLoan* FindLoan(KeySym keysym) {
  for (KeyLoan& loan : KeyLoans()) {
    if (loan.keysym == keysym) {
      return &loan;
    }
  }
  return nullptr;
}

// The key code that carries keysym, lent one for a press when none does; 0
// when none can be had.
KeyCode KeyCodeFor(X11Connection& c, KeySym keysym, bool press) {
  if (KeyLoan* loan = FindLoan(keysym)) {
    return loan->code;
  }
  if (const KeyCode code = c.x.KeysymToKeycode(c.display, keysym); code != 0 || !press) {
    return code;
  }
  const KeyCode spare = FindSpareKeyCode(c);
  if (spare != 0) {
    SetKeySymbol(c, spare, keysym);
    KeyLoans().push_back({spare, keysym, false, SteadyClock::now()});
  }
  return spare;
}

bool IsKeyCodeDown(X11Connection& c, KeyCode code) {
  char keys[32] = {};
  c.x.QueryKeymap(c.display, keys);
  return (static_cast<unsigned char>(keys[code >> 3]) >> (code & 7) & 1) != 0;
}

void MarkLoan(KeySym keysym, bool press) {
  if (KeyLoan* loan = FindLoan(keysym)) {
    loan->down = press;
    loan->released = SteadyClock::now();
  }
}

// The shared connection with XTest, held with its lock.
class InjectionLock {
 public:
  X11Connection* Get() const {
    X11Connection* c = m_lock.Get();
    return c != nullptr && c->xtest ? c : nullptr;
  }

 private:
  SharedDisplayLock m_lock;
};

// Makes the requests of inject on the shared connection with XTest: false
// without one, or when the server refused them.
template <class Requests>
bool InjectWith(Requests inject) {
  InjectionLock lock;
  X11Connection* c = lock.Get();
  if (c == nullptr) {
    return false;
  }
  XErrorTrap trap(*c);
  inject(*c);
  return !trap.Failed();
}

}  // namespace

void ReleaseInjectedKeys(X11Connection& connection) {
  if (!KeyLoans().empty()) {
    XErrorTrap trap(connection);
    ReturnKeyLoans(connection, true);
  }
}

uint32_t VirtualKeySymbol(uint32_t virtualKey) { return virtualKey < 256 ? KeyTable()[virtualKey] : 0; }

bool InjectPointerMove(int32_t x, int32_t y) {
  return InjectWith([&](X11Connection& c) {
    c.x.TestFakeMotionEvent(c.display, DefaultScreen(c.display), x, y, CurrentTime);
  });
}

bool InjectPointerMoveBy(int32_t dx, int32_t dy) {
  return InjectWith([&](X11Connection& c) { c.x.TestFakeRelativeMotionEvent(c.display, dx, dy, CurrentTime); });
}

bool InjectPointerButton(unsigned button, bool press) {
  return InjectWith([&](X11Connection& c) { c.x.TestFakeButtonEvent(c.display, button, press, CurrentTime); });
}

bool InjectVirtualKey(uint32_t virtualKey, bool press) {
  const KeySym keysym = VirtualKeySymbol(virtualKey);
  InjectionLock lock;
  X11Connection* c = lock.Get();
  if (c == nullptr || keysym == NoSymbol) {
    return false;
  }
  XErrorTrap trap(*c);
  ReturnKeyLoans(*c, false);
  const KeyCode code = KeyCodeFor(*c, keysym, press);
  if (code == 0 || (!press && !IsKeyCodeDown(*c, code))) {
    return false;
  }
  c->x.TestFakeKeyEvent(c->display, code, press, CurrentTime);
  MarkLoan(keysym, press);
  return !trap.Failed();
}

}  // namespace ZPlatform
