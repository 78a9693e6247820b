// Input injection with XTest over the shared connection.
#include "linux/platform/pf_display_input.h"

#include <X11/keysym.h>

#include <chrono>
#include <vector>

#include "linux/platform/pf_window_keys.h"
#include "linux/platform/pf_x11.h"

namespace ZPlatform {
namespace {

using SteadyClock = std::chrono::steady_clock;

// How long a lent key code keeps its symbol after the key went up: a client
// may read the key map only when it handles the event, after our release.
constexpr auto kKeyLoanAfterRelease = std::chrono::seconds(2);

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
