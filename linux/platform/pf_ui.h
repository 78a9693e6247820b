// User interface: the thread that every message box and dialog of the engine
// lives on, and message boxes.
//
// One thread, the user-interface thread, owns every window of the stand-in.
// A program that runs GTK's main loop itself (the tray program) attaches that
// thread; otherwise the stand-in starts a thread of its own on first use and
// joins it in ShutdownUserInterface (engine shut-down). The thread's back end
// is chosen when it starts: GTK 3 where a display answers, else the headless
// back end, which shows nothing: a box's caption and text go to the trace and
// each kind takes a fixed answer, the one that declines (HeadlessAnswer).
// ZORVIK_HEADLESS=1 in the environment, or SetHeadlessUserInterface, asks for
// the headless back end where a display exists.
//
// Calls from other threads are handed to the user-interface thread and wait
// for it; on that thread they run at once, and a modal wait there runs the
// thread's loop until its box or dialog ends. When the thread cannot start,
// or the display it uses goes away, waiting callers are released with the
// failure answer instead of hanging.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// Message-box kinds (buttons).
constexpr int kBoxOK = 0;
constexpr int kBoxOKCancel = 1;
constexpr int kBoxYesNo = 2;
constexpr int kBoxYesNoCancel = 3;
constexpr int kBoxRetryCancel = 4;
constexpr int kBoxAbortRetryIgnore = 5;

// Icons, ORed into the kind; without one a box shows its kind's usual icon.
constexpr int kIconError = 0x10;
constexpr int kIconQuestion = 0x20;
constexpr int kIconWarning = 0x30;
constexpr int kIconInformation = 0x40;
constexpr int kBoxButtonsMask = 0x0F;
constexpr int kBoxIconMask = 0xF0;

// Answers, in the engine's numbering.
constexpr int kAnswerOK = 0;
constexpr int kAnswerCancel = 1;
constexpr int kAnswerYes = 2;
constexpr int kAnswerNo = 3;
constexpr int kAnswerRetry = 4;
constexpr int kAnswerAbort = 5;
constexpr int kAnswerIgnore = 6;

// Back ends of the user-interface thread.
constexpr int kInterfaceNone = 0;      // not started, could not start, or its display went away
constexpr int kInterfaceHeadless = 1;  // nothing is shown
constexpr int kInterfaceGtk = 2;       // GTK 3 windows

// Replaces the stand-in's message boxes (tests record them; null returns to
// the back end).
class UserInterfaceSink {
 public:
  virtual ~UserInterfaceSink() = default;
  // Shows a box of the given kind (any other kind shows OK only) over the
  // platform window owner (null for none) and waits for the answer. Texts are
  // UTF-8.
  virtual int MessageBox(const char* text, const char* caption, int kind, void* owner) = 0;
};

// The headless answer for each kind (its icon aside): OK -> OK, OK/Cancel ->
// Cancel, Yes/No -> No, Yes/No/Cancel -> Cancel, Retry/Cancel -> Cancel,
// Abort/Retry/Ignore -> Abort, any other kind -> OK.
ZORVIK_API int HeadlessAnswer(int kind);

// Installs a sink (borrowed; null returns to the back end) and returns the
// one it replaces. Install sinks before other threads show boxes.
ZORVIK_API UserInterfaceSink* SetUserInterfaceSink(UserInterfaceSink* sink);

// Shows a message box through the installed sink, else the back end, and
// waits for the answer. Any thread. A box that cannot be shown takes its
// headless answer (traced).
ZORVIK_API int ShowMessageBox(const char* text, const char* caption, int kind, void* owner);

// The back end of the user-interface thread, starting the thread when none
// runs: kInterfaceHeadless or kInterfaceGtk, kInterfaceNone when it cannot
// start or its display went away.
ZORVIK_API int StartUserInterface();
// The back end now, without starting anything.
ZORVIK_API int GetUserInterfaceBackend();
// Whether the calling thread is the user-interface thread.
ZORVIK_API bool IsUserInterfaceThread();

// Runs fn(data) on the user-interface thread and waits until it has run (at
// once on that thread), starting the thread when none runs unless start is
// false. False, and fn not run, when there is no such thread.
ZORVIK_API bool CallOnUserInterfaceThread(void (*fn)(void* data), void* data, bool start = true);
// The same for any callable object.
template <class Function>
bool CallOnUserInterfaceThread(Function& function, bool start = true) {
  return CallOnUserInterfaceThread([](void* data) { (*static_cast<Function*>(data))(); }, &function,
                                   start);
}

// The program has initialised GTK and runs the default main context's loop on
// the calling thread: the stand-in shows its windows there from now on.
ZORVIK_API void AttachUserInterfaceThread();
// Declines what is open and releases every waiting caller; the thread stays
// the program's (call it before the program stops running GTK's loop).
ZORVIK_API void DetachUserInterfaceThread();
// true: the headless back end from the next start of the thread on, display
// or not (a program without windows); false: the display decides again.
ZORVIK_API void SetHeadlessUserInterface(bool headless);

// Ends every open box and dialog with its declining answer (the exit path,
// which must not wait for the user). Starts nothing.
ZORVIK_API void DeclineOpenDialogs();
// Declines what is open, releases every waiting caller and ends and joins the
// thread of the stand-in's own (engine shut-down). The next use starts it
// anew; a display that went away stays gone.
ZORVIK_API void ShutdownUserInterface();

// Owner handles are the engine's platform window handles: windows of the
// window stand-in (pf_window.h), or windows of the program's own GTK. Boxes
// and dialogs stay above their owner and open centred over it; other
// handles own nothing.

}  // namespace ZPlatform
