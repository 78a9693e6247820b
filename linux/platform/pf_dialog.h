// Dialogs of the user-interface thread (pf_ui.h): file and folder choosers,
// and dialog windows whose controls their owner makes and reads.
//
// A dialog window is modal: RunDialogWindow shows it and waits until it is
// ended. Its peer hears about it on the user-interface thread: OnInitDialog
// once the window exists (a custom dialog makes its controls there), then the
// user's actions. Everything that acts on a dialog window or its controls runs
// on the user-interface thread (from elsewhere, through
// CallOnUserInterfaceThread); a handle of a dialog that has ended is ignored
// everywhere, as are unknown control ids.
//
// Headless, nothing is shown: a dialog window keeps its controls' texts and
// values as records, its caption and texts go to the trace, and after
// OnInitDialog a custom dialog ends with 1 and a text input is cancelled,
// while a progress dialog stays open until its owner ends it; choosers are
// cancelled. Tests act as the user through a DialogScript and the user
// actions below, which work in both back ends.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/system/zorvik_api.h"

namespace ZPlatform {

// A dialog window; serial numbers, never reused. 0: none.
using DialogHandle = uint64_t;

// Kinds of dialog window.
constexpr int kDialogCustom = 0;     // the peer makes the controls in OnInitDialog
constexpr int kDialogProgress = 1;   // message, progress bar and Cancel
constexpr int kDialogTextInput = 2;  // prompt, edit field, OK and Cancel

// Control ids of the prepared kinds.
constexpr int kControlIdOK = 1;
constexpr int kControlIdCancel = 2;
constexpr int kControlIdProgressMessage = 1000;
constexpr int kControlIdProgressBar = 1001;
constexpr int kControlIdPrompt = 1004;
constexpr int kControlIdEdit = 1005;

// Control kinds.
constexpr int kControlText = 1;      // a line of text, centred vertically
constexpr int kControlEdit = 2;      // edit field (styles below)
constexpr int kControlButton = 3;    // push button
constexpr int kControlCheck = 4;     // check box
constexpr int kControlRadio = 5;     // radio button
constexpr int kControlGroupBox = 6;  // frame with a title
constexpr int kControlProgress = 7;  // progress bar
constexpr int kControlScroll = 8;    // horizontal scroll bar
constexpr int kControlDropDown = 9;  // drop-down list of choices

// Styles: edit fields, and the radio button that starts a group (the others
// join the group of the radio button made before them).
constexpr int kEditMultiLine = 1;
constexpr int kEditDigits = 2;
constexpr int kEditPassword = 4;
constexpr int kRadioStartsGroup = 0x100;

// What a control reports through OnCommand.
constexpr int kEventClicked = 1;           // button, check box or radio button pressed
constexpr int kEventFocusLost = 2;         // edit field left
constexpr int kEventSelectionChanged = 3;  // drop-down list's choice changed by the user

// Scroll requests of OnScroll (the position counts for kScrollThumb only).
constexpr int kScrollLineLeft = 0;
constexpr int kScrollLineRight = 1;
constexpr int kScrollPageLeft = 2;
constexpr int kScrollPageRight = 3;
constexpr int kScrollThumb = 4;
constexpr int kScrollLeft = 6;
constexpr int kScrollRight = 7;

// The owner of a dialog window; calls come on the user-interface thread.
class DialogPeer {
 public:
  virtual void OnInitDialog(DialogHandle dialog) {}
  virtual void OnCommand(DialogHandle dialog, int id, int event) {}
  virtual void OnScroll(DialogHandle dialog, int id, int request, int position) {}
  // The close box, or Escape.
  virtual void OnClose(DialogHandle dialog) {}

 protected:
  ~DialogPeer() = default;
};

struct DialogSpec {
  int kind = kDialogCustom;
  void* owner = nullptr;        // platform window handle, or null
  const char* caption = "";     // UTF-8, as all texts here
  const char* text = "";        // progress: the message; text input: the prompt (empty hides it)
  const char* editText = "";    // text input: the field's first text
  int editStyle = 0;            // text input: kEdit... flags
};

// Shows the dialog window and waits until it ends (any thread): its result,
// or -1 when it could not be shown or the user-interface thread died.
ZORVIK_API int RunDialogWindow(DialogPeer& peer, const DialogSpec& spec);
// The same in two steps: OpenDialogWindow (0 when it cannot be shown), then
// exactly one WaitDialogWindow, which returns when it has ended.
ZORVIK_API DialogHandle OpenDialogWindow(DialogPeer& peer, const DialogSpec& spec);
ZORVIK_API int WaitDialogWindow(DialogHandle dialog);

// On the user-interface thread:
// Ends the dialog with result; RunDialogWindow returns it.
ZORVIK_API void EndDialogWindow(DialogHandle dialog, int result);
// The extent of text in the dialog's font {width, height}: measured by the
// toolkit, headless 8 pixels per character by 16.
ZORVIK_API void MeasureDialogText(DialogHandle dialog, const char* text, int32_t size[2]);
// The height of a line of the dialog's font (headless 16).
ZORVIK_API int32_t GetDialogFontHeight(DialogHandle dialog);
// Makes a control at (0, 0) that wants size {width, height}; size becomes
// what it takes, at least what the toolkit needs to draw it. False for a
// kind it does not know or an id in use.
ZORVIK_API bool CreateDialogControl(DialogHandle dialog, int id, int kind, int style, const char* text,
                                    int32_t size[2]);
// Moves and sizes a control: {x, y, width, height} in client pixels.
ZORVIK_API void PlaceDialogControl(DialogHandle dialog, int id, const int32_t rect[4]);
ZORVIK_API bool GetDialogControlRect(DialogHandle dialog, int id, int32_t rect[4]);
// The client area's size; the window keeps its place until centred.
ZORVIK_API void SetDialogClientSize(DialogHandle dialog, int32_t width, int32_t height);
// Centres the window over its owner, else over the screen.
ZORVIK_API void CentreDialogWindow(DialogHandle dialog);
ZORVIK_API void SetDialogCaption(DialogHandle dialog, const char* caption);
ZORVIK_API bool GetDialogCaption(DialogHandle dialog, std::string& caption);
ZORVIK_API void SetControlText(DialogHandle dialog, int id, const char* text);
ZORVIK_API bool GetControlText(DialogHandle dialog, int id, std::string& text);
// Check state (0 or 1), position of a progress or scroll bar, or the chosen
// index of a drop-down list (-1 for none). Setting it reports nothing.
ZORVIK_API void SetControlValue(DialogHandle dialog, int id, int value);
ZORVIK_API bool GetControlValue(DialogHandle dialog, int id, int& value);
// Range of a progress or scroll bar (a progress bar of an empty range shows
// nothing done).
ZORVIK_API void SetControlRange(DialogHandle dialog, int id, int minimum, int maximum);
ZORVIK_API bool GetControlRange(DialogHandle dialog, int id, int& minimum, int& maximum);
// Appends a choice to a drop-down list.
ZORVIK_API void AddControlChoice(DialogHandle dialog, int id, const char* text);
// Moves the keyboard focus to a control.
ZORVIK_API void FocusDialogControl(DialogHandle dialog, int id);
// Enables or disables a control; a disabled one is greyed and the user
// actions below leave it alone. Controls start enabled.
ZORVIK_API void EnableDialogControl(DialogHandle dialog, int id, bool enable);
// False for a disabled control and for an unknown one.
ZORVIK_API bool IsDialogControlEnabled(DialogHandle dialog, int id);
// The dialog's window as an owner handle for boxes and dialogs shown over it
// (null headless).
ZORVIK_API void* GetDialogOwnerHandle(DialogHandle dialog);
// The X window of the dialog (any thread; 0 headless or unknown).
ZORVIK_API uint64_t GetDialogWindowId(DialogHandle dialog);

// The user's actions, as the toolkit would report them (any thread; they
// wait for the user-interface thread). Tests drive dialogs with them. A
// disabled control takes none of them.
ZORVIK_API void ClickDialogControl(DialogHandle dialog, int id);
// Replaces an edit field's text as if typed, then leaves the field.
ZORVIK_API void TypeDialogControlText(DialogHandle dialog, int id, const char* text);
ZORVIK_API void ChooseDialogControlChoice(DialogHandle dialog, int id, int index);
ZORVIK_API void ScrollDialogControl(DialogHandle dialog, int id, int request, int position);
// The close box.
ZORVIK_API void CloseDialogWindow(DialogHandle dialog);

// File and folder choosers.
constexpr int kBrowseFolder = 0;
constexpr int kBrowseOpenFile = 1;
constexpr int kBrowseSaveFile = 2;  // asks before replacing a file

struct BrowseSpec {
  int kind = kBrowseFolder;
  void* owner = nullptr;
  const char* title = "";
  const char* initial = "";  // folder shown first (a folder chooser preselects it)
  // File choosers: pairs of zero-ended texts, a description and its patterns
  // separated by ';' ("*.bmp;*.png"), ended by an empty description; null
  // for every file. filterLength counts every byte.
  const char* filter = nullptr;
  size_t filterLength = 0;
};

// Shows the chooser and waits (any thread): true with the chosen path, false
// when cancelled or not shown (path unchanged).
ZORVIK_API bool BrowseForPath(const BrowseSpec& spec, std::string& path);

// What a test makes of the dialogs, in either back end (calls come on the
// user-interface thread).
class DialogScript {
 public:
  // A dialog window is shown (after OnInitDialog): act on it with the user
  // actions. true keeps it open for the script to end later; false leaves it
  // to its default (headless) or to the user.
  virtual bool OnShown(int kind, DialogHandle dialog) { return false; }
  // Headless only: a chooser; true chooses path (prefilled with the initial
  // folder), false cancels.
  virtual bool OnBrowse(const BrowseSpec& spec, std::string& path) { return false; }

 protected:
  ~DialogScript() = default;
};
// Installs a script (borrowed; null for none) and returns the one replaced.
ZORVIK_API DialogScript* SetDialogScript(DialogScript* script);

}  // namespace ZPlatform
