// The return from a connection's loss (pf_x11.h): the display's locks as the
// interrupted Xlib call expects them.
#include "linux/platform/pf_x11.h"

// Last: its macros (min, max…) would break the standard headers.
#include <X11/Xlibint.h>

namespace ZPlatform {

void ReturnFromDisplayLoss(Display* display, void (*unlockDisplay)(Display*)) {
  // Xlib's I/O error path takes the display's outer (user) lock for the exit
  // it expects and gives back the inner lock that the interrupted call
  // holds; when the exit handler returns, that call unlocks the inner lock
  // once more. The outer lock is released first (its release takes the
  // inner one for a moment), then the inner lock is taken again for the
  // call to release: an unbalanced release could free another thread's hold.
  if (unlockDisplay != nullptr) {
    unlockDisplay(display);
  }
  LockDisplay(display);
}

}  // namespace ZPlatform
