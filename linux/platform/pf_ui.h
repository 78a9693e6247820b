// User-interface sink: where message boxes (and later the engine's dialogs)
// are shown.
//
// Without an installed backend the engine is headless: the box's caption and
// text go to the trace and each kind takes a fixed answer, the one that
// declines (HeadlessAnswer). A desktop backend, and tests that script the
// answers, install a sink of their own.
#pragma once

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

// Installs a sink (borrowed; null returns to headless) and returns the one it
// replaces (null for headless). Install sinks before other threads show boxes.
ZORVIK_API UserInterfaceSink* SetUserInterfaceSink(UserInterfaceSink* sink);

// Shows a message box through the installed sink.
ZORVIK_API int ShowMessageBox(const char* text, const char* caption, int kind, void* owner);

}  // namespace ZPlatform
