// Dialog windows and choosers: their records, the headless back end, and the
// hand-over to the GTK back end.
#include "linux/platform/pf_dialog.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <map>

#include "linux/platform/pf_dialog_internal.h"
#include "linux/platform/pf_trace.h"
#include "linux/platform/pf_ui.h"
#include "linux/platform/pf_ui_internal.h"

namespace ZPlatform {
namespace DialogInternal {
namespace {

// The live dialog windows (user-interface thread only).
std::map<DialogHandle, std::unique_ptr<DialogWindow>>& Windows() {
  // Allocated once and never freed, so the map still exists while static objects are destroyed at
  // exit.
  static auto* windows = new std::map<DialogHandle, std::unique_ptr<DialogWindow>>;
  return *windows;
}

// Borrowed, and null when no script is installed. The atomic lets SetDialogScript run on another
// thread than the user-interface thread, which loads the pointer before each use.
std::atomic<DialogScript*> g_dialogScript{nullptr};

// Indexed by the kDialog... constants 0 to 2, so the order here must follow theirs; DialogKindName
// checks the bounds.
const char* const kDialogKindNames[] = {"CustomDialog", "ProgressDialog", "MessageEditBox"};
// Indexed by the kBrowse... constants 0 to 2; BrowseForPath turns other kinds into kBrowseFolder
// before it reads a name.
const char* const kBrowseKindNames[] = {"BrowseFolder", "BrowseOpenFile", "BrowseSaveFile"};

const char* DialogKindName(int kind) {
  return kind >= 0 && kind <= kDialogTextInput ? kDialogKindNames[kind] : "Dialog";
}

// Headless dialogs say what they would show.
void TraceHeadless(const DialogWindow& window, const char* what, const std::string& detail) {
  // A headless dialog has a null gtk for its whole life, so this test alone tells the two back
  // ends apart.
  if (window.gtk != nullptr) {
    return;
  }
  char line[4096];
  // A longer text is cut to fit the buffer, 4095 bytes and the closing zero.
  std::snprintf(line, sizeof(line), "%s [%s] %s%s\n", DialogKindName(window.kind),
                window.caption.c_str(), what, detail.c_str());
  WriteTrace(line);
}

// Characters of UTF-8 text: the bytes that start one.
int32_t CountCharacters(const char* text) {
  int32_t count = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped. "あA" is E3 81 82 41: only
    // E3 and 41 count, which gives 2.
    count += (*p & 0xC0) != 0x80;
  }
  return count;
}

constexpr int32_t kHeadlessCharacterWidth = 8;
constexpr int32_t kHeadlessLineHeight = 16;

// Appends the record only; the toolkit's widget is made separately. The caller makes sure that id
// is free. The returned reference stays valid while more controls are added, since the list holds
// pointers to separately allocated controls.
DialogControl& AddControl(DialogWindow& window, int id, int kind, int style, const char* text) {
  auto control = std::make_unique<DialogControl>();
  control->id = id;
  control->kind = kind;
  control->style = style;
  control->text = text != nullptr ? text : "";
  if (kind == kControlRadio) {
    // Radio buttons made with the styles kRadioStartsGroup, 0, kRadioStartsGroup get the groups 1,
    // 1, 2. The first radio button opens group 1 even without the flag, so no radio button is ever
    // in group 0.
    if ((style & kRadioStartsGroup) != 0 || window.lastRadioGroup == 0) {
      ++window.lastRadioGroup;
    }
    control->group = window.lastRadioGroup;
  }
  window.controls.push_back(std::move(control));
  return *window.controls.back();
}

// The controls of the prepared kinds, in the order of their keyboard focus.
void AddPreparedControls(DialogWindow& window, const DialogSpec& spec) {
  // Only records are made here. The GTK back end later finds them by their ids and builds the
  // widgets from them, so this must run before UiGtkDialog::CreateWindow.
  if (window.kind == kDialogProgress) {
    AddControl(window, kControlIdProgressMessage, kControlText, 0, spec.text);
    AddControl(window, kControlIdProgressBar, kControlProgress, 0, "");
    AddControl(window, kControlIdCancel, kControlButton, 0, "キャンセル");
  } else if (window.kind == kDialogTextInput) {
    AddControl(window, kControlIdPrompt, kControlText, 0, spec.text);
    AddControl(window, kControlIdEdit, kControlEdit, spec.editStyle, spec.editText);
    AddControl(window, kControlIdOK, kControlButton, 0, "OK");
    AddControl(window, kControlIdCancel, kControlButton, 0, "キャンセル");
  }
}

// What the user pressed, headless.
void ClickHeadless(DialogWindow& window, DialogControl& control) {
  if (control.kind == kControlCheck) {
    control.value = control.value == 0;
  } else if (control.kind == kControlRadio) {
    // Clears the whole group, the pressed button included, before checking the pressed one;
    // pressing a checked radio button therefore leaves it checked and still reports the click.
    for (const auto& other : window.controls) {
      if (other->kind == kControlRadio && other->group == control.group) {
        other->value = 0;
      }
    }
    control.value = 1;
  } else if (control.kind != kControlButton) {
    return;
  }
  // Must stay the last step: the peer may end the dialog in OnCommand, which destroys both window
  // and control.
  DispatchCommand(window, control.id, kEventClicked);
}

// Builds, registers and shows one dialog, then lets the script or the headless default answer it.
// The peer or the script may end the dialog at any of these calls, so after each one the window is
// looked up again by its handle instead of being used through the old reference.
void OpenOnInterfaceThread(DialogHandle handle, DialogPeer& peer, const DialogSpec& spec, bool& opened) {
  auto window = std::make_unique<DialogWindow>();
  window->handle = handle;
  window->kind = spec.kind;
  window->owner = spec.owner;
  window->peer = &peer;
  window->caption = spec.caption != nullptr ? spec.caption : "";
  AddPreparedControls(*window, spec);
  // The window is not registered yet, so on failure its record simply goes with the local pointer
  // and opened stays false.
  if (UiInternal::Backend() == kInterfaceGtk && !UiGtkDialog::CreateWindow(*window, spec)) {
    return;
  }
  // Taken before the move, as the local pointer is empty afterwards; the window object itself does
  // not move.
  DialogWindow& shown = *window;
  Windows()[handle] = std::move(window);
  UiInternal::AddOpenWindow(&shown);
  // Set before the peer is called: a dialog that ends itself in OnInitDialog still counts as
  // opened, and its result waits for WaitDialogWindow.
  opened = true;
  TraceHeadless(shown, "", spec.text != nullptr ? spec.text : "");
  peer.OnInitDialog(handle);
  // Shown only after OnInitDialog, so that a custom dialog appears with its controls already in
  // place.
  if (DialogWindow* open = FindWindow(handle); open != nullptr && open->gtk != nullptr) {
    UiGtkDialog::ShowWindow(*open);
  }
  bool kept = false;
  if (DialogScript* script = g_dialogScript.load(std::memory_order_acquire);
      script != nullptr && FindWindow(handle) != nullptr) {
    // Runs in both back ends. The answer matters only for a headless dialog, because the next test
    // leaves a GTK dialog to the user anyway.
    kept = script->OnShown(spec.kind, handle);
  }
  DialogWindow* open = FindWindow(handle);
  if (kept || open == nullptr || open->gtk != nullptr || open->kind == kDialogProgress) {
    return;
  }
  // Headless, nobody answers: a custom dialog ends with 1, a text input is
  // cancelled.
  EndDialogWindow(handle, spec.kind == kDialogTextInput ? kControlIdCancel : 1);
}

// Runs action(window, control) on the user-interface thread for a live
// control.
template <class Action>
void WithControl(DialogHandle dialog, int id, Action action) {
  // The lookup happens inside the call, on the user-interface thread, because the map of windows
  // belongs to that thread and the dialog may end before the call gets its turn.
  auto run = [&] {
    DialogWindow* window = FindWindow(dialog);
    DialogControl* control = window != nullptr ? window->Find(id) : nullptr;
    // This one test keeps every action that goes through WithControl away from disabled controls;
    // unknown dialogs and ids end here too.
    if (control != nullptr && control->enabled) {
      action(*window, *control);
    }
  };
  CallOnUserInterfaceThread(run);
}

}  // namespace

// Ids are unique within a dialog, as CreateDialogControl refuses one in use, so the first match is
// the only one.
DialogControl* DialogWindow::Find(int id) const {
  for (const auto& control : controls) {
    if (control->id == id) {
      return control.get();
    }
  }
  return nullptr;
}

// Ends the dialog with the same results as the headless default: kControlIdCancel (2) for a text
// input, 1 for the other kinds.
void DialogWindow::Decline() {
  EndDialogWindow(handle, kind == kDialogTextInput ? kControlIdCancel : 1);
}

// The pointer is good only until the dialog ends. Code that calls the peer or the script must look
// the handle up again before touching the window.
DialogWindow* FindWindow(DialogHandle dialog) {
  // The windows of a display that went away are not GTK's to touch.
  if (UiInternal::IsDisplayLost()) {
    return nullptr;
  }
  auto& windows = Windows();
  auto found = windows.find(dialog);
  return found != windows.end() ? found->second.get() : nullptr;
}

// The peer is borrowed and must outlive the dialog. It may call EndDialogWindow from here, so
// callers must not use window or its controls once this returns.
void DispatchCommand(DialogWindow& window, int id, int event) {
  window.peer->OnCommand(window.handle, id, event);
}

// The control's recorded value is left alone: the peer decides where the bar goes and sets it
// through SetControlValue.
void DispatchScroll(DialogWindow& window, int id, int request, int position) {
  window.peer->OnScroll(window.handle, id, request, position);
}

// Only tells the peer; the dialog stays open unless OnClose ends it.
void DispatchClose(DialogWindow& window) { window.peer->OnClose(window.handle); }

}  // namespace DialogInternal

using DialogInternal::DialogControl;
using DialogInternal::DialogWindow;
using DialogInternal::FindWindow;

namespace {

// The live control id of dialog, with its window; null when either is gone.
DialogControl* FindDialogControl(DialogHandle dialog, int id, DialogWindow*& window) {
  // window is set even when only the control is missing, so callers test the returned control,
  // which is non-null only together with its window.
  window = FindWindow(dialog);
  return window != nullptr ? window->Find(id) : nullptr;
}

}  // namespace

// The handle is the modal's number, registered before the window exists so that a dialog ending
// during its own opening has somewhere to leave its result.
DialogHandle OpenDialogWindow(DialogPeer& peer, const DialogSpec& spec) {
  if (StartUserInterface() == kInterfaceNone) {
    return 0;
  }
  const DialogHandle handle = UiInternal::NewModal();
  bool opened = false;
  auto open = [&] { DialogInternal::OpenOnInterfaceThread(handle, peer, spec, opened); };
  // The call can succeed without a window having been made, hence the second test. The number is
  // then dropped, as nobody will wait for it.
  if (!CallOnUserInterfaceThread(open) || !opened) {
    UiInternal::DropModal(handle);
    return 0;
  }
  return handle;
}

int WaitDialogWindow(DialogHandle dialog) {
  // Stays -1 for handle 0 and for a failed wait; a dialog ended with -1 therefore looks the same
  // to the caller.
  int result = -1;
  return dialog != 0 && UiInternal::WaitModal(dialog, result) ? result : -1;
}

int RunDialogWindow(DialogPeer& peer, const DialogSpec& spec) {
  const DialogHandle dialog = OpenDialogWindow(peer, spec);
  return dialog != 0 ? WaitDialogWindow(dialog) : -1;
}

// Unregisters the dialog first, then destroys its widgets, then releases the waiter. A second call
// for the same handle finds nothing and returns, so only the first result counts.
void EndDialogWindow(DialogHandle dialog, int result) {
  if (UiInternal::IsDisplayLost()) {
    return;
  }
  auto& windows = DialogInternal::Windows();
  auto found = windows.find(dialog);
  if (found == windows.end()) {
    return;
  }
  // Taken out of the map before any widget is destroyed: signals that GTK sends during the
  // destruction look the handle up and find no window.
  std::unique_ptr<DialogWindow> window = std::move(found->second);
  windows.erase(found);
  UiInternal::RemoveOpenWindow(window.get());
  // Must come before DestroyWindow, which clears gtk; after it a GTK dialog would be traced as a
  // headless one.
  DialogInternal::TraceHeadless(*window, "-> ", std::to_string(result));
  if (window->gtk != nullptr) {
    UiGtkDialog::DestroyWindow(*window);
  }
  // Comes last, since it lets WaitDialogWindow return with the result, and by then the window is
  // gone.
  UiInternal::FinishModal(dialog, result);
}

void MeasureDialogText(DialogHandle dialog, const char* text, int32_t size[2]) {
  // The headless extent is filled in first and stands unless a GTK window replaces it. "日本" is 6
  // bytes but 2 characters, so it measures 16 by 16.
  size[0] = DialogInternal::kHeadlessCharacterWidth * DialogInternal::CountCharacters(text != nullptr ? text : "");
  size[1] = DialogInternal::kHeadlessLineHeight;
  DialogWindow* window = FindWindow(dialog);
  if (window != nullptr && window->gtk != nullptr) {
    UiGtkDialog::Measure(*window, text != nullptr ? text : "", size);
  }
}

int32_t GetDialogFontHeight(DialogHandle dialog) {
  DialogWindow* window = FindWindow(dialog);
  return window != nullptr && window->gtk != nullptr ? UiGtkDialog::FontHeight(*window) : DialogInternal::kHeadlessLineHeight;
}

bool CreateDialogControl(DialogHandle dialog, int id, int kind, int style, const char* text, int32_t size[2]) {
  DialogWindow* window = FindWindow(dialog);
  // An ended dialog, a kind outside kControlText to kControlDropDown (1 to 9) and an id already in
  // use are all refused before any record is made.
  if (window == nullptr || kind < kControlText || kind > kControlDropDown || window->Find(id) != nullptr) {
    return false;
  }
  DialogControl& control = DialogInternal::AddControl(*window, id, kind, style, text);
  if (window->gtk != nullptr && !UiGtkDialog::CreateControl(*window, control, size)) {
    // The new record is the last one in the list, so this removes it alone and the id is free
    // again.
    window->controls.pop_back();
    return false;
  }
  // With GTK, size may have grown to the widget's minimum by now; headless it is still what the
  // caller asked for.
  control.rect[2] = size[0];
  control.rect[3] = size[1];
  return true;
}

void PlaceDialogControl(DialogHandle dialog, int id, const int32_t rect[4]) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return;
  }
  // The record keeps the rectangle exactly as given, and GetDialogControlRect returns it unchanged
  // even where GTK needs a larger widget.
  std::copy(rect, rect + 4, control->rect);
  if (window->gtk != nullptr) {
    UiGtkDialog::Place(*window, *control);
  }
}

bool GetDialogControlRect(DialogHandle dialog, int id, int32_t rect[4]) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return false;
  }
  std::copy(control->rect, control->rect + 4, rect);
  return true;
}

void SetDialogClientSize(DialogHandle dialog, int32_t width, int32_t height) {
  DialogWindow* window = FindWindow(dialog);
  if (window == nullptr) {
    return;
  }
  // Stored first, because UiGtkDialog::SetClientSize reads the size from the record.
  window->client[0] = width;
  window->client[1] = height;
  if (window->gtk != nullptr) {
    UiGtkDialog::SetClientSize(*window);
  }
}

void CentreDialogWindow(DialogHandle dialog) {
  DialogWindow* window = FindWindow(dialog);
  if (window != nullptr && window->gtk != nullptr) {
    UiGtkDialog::Centre(*window);
  }
}

void SetDialogCaption(DialogHandle dialog, const char* caption) {
  DialogWindow* window = FindWindow(dialog);
  if (window == nullptr) {
    return;
  }
  window->caption = caption != nullptr ? caption : "";
  DialogInternal::TraceHeadless(*window, "caption", "");
  if (window->gtk != nullptr) {
    UiGtkDialog::SetCaption(*window);
  }
}

bool GetDialogCaption(DialogHandle dialog, std::string& caption) {
  DialogWindow* window = FindWindow(dialog);
  if (window == nullptr) {
    return false;
  }
  caption = window->caption;
  return true;
}

void SetControlText(DialogHandle dialog, int id, const char* text) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return;
  }
  control->text = text != nullptr ? text : "";
  // What stands in an edit field may be a password: it stays out of the trace.
  if (control->kind != kControlEdit) {
    DialogInternal::TraceHeadless(*window, "text ", control->text);
  }
  // Sets the text without an event to the peer, unlike TypeDialogControlText.
  if (window->gtk != nullptr) {
    UiGtkDialog::SetText(*control);
  }
}

bool GetControlText(DialogHandle dialog, int id, std::string& text) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return false;
  }
  // What the user types is not copied into the record as it happens, so the record is refreshed
  // from the widget before it is read.
  if (window->gtk != nullptr) {
    UiGtkDialog::ReadText(*control);
  }
  text = control->text;
  return true;
}

void SetControlValue(DialogHandle dialog, int id, int value) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return;
  }
  // Mirrors what a radio group does on screen: checking one button clears the others. A value of 0
  // clears only the button itself and may leave its group with none checked.
  if (control->kind == kControlRadio && value != 0) {
    for (const auto& other : window->controls) {
      if (other->kind == kControlRadio && other->group == control->group) {
        other->value = 0;
      }
    }
  }
  // Check boxes and radio buttons store 0 or 1, so a value of 5 becomes 1; a bar or a drop-down
  // list keeps 5 as it is.
  control->value = control->kind == kControlCheck || control->kind == kControlRadio ? value != 0 : value;
  if (control->kind == kControlProgress) {
    DialogInternal::TraceHeadless(*window, "progress ",
                                  std::to_string(control->value) + "/" + std::to_string(control->maximum));
  }
  if (window->gtk != nullptr) {
    UiGtkDialog::SetValue(*window, *control);
  }
}

bool GetControlValue(DialogHandle dialog, int id, int& value) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return false;
  }
  // Picks up the user's clicks and choices, which otherwise change only the widget.
  if (window->gtk != nullptr) {
    UiGtkDialog::ReadValue(*control);
  }
  value = control->value;
  return true;
}

void SetControlRange(DialogHandle dialog, int id, int minimum, int maximum) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return;
  }
  // The value is not adjusted to the new range; for a progress bar the GTK side limits the drawn
  // fraction instead.
  control->minimum = minimum;
  control->maximum = maximum;
  if (window->gtk != nullptr) {
    UiGtkDialog::SetRange(*control);
  }
}

bool GetControlRange(DialogHandle dialog, int id, int& minimum, int& maximum) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return false;
  }
  minimum = control->minimum;
  maximum = control->maximum;
  return true;
}

void AddControlChoice(DialogHandle dialog, int id, const char* text) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr || control->kind != kControlDropDown) {
    return;
  }
  // Recorded in both back ends, as ChooseDialogControlChoice checks its index against this list.
  control->choices.push_back(text != nullptr ? text : "");
  if (window->gtk != nullptr) {
    UiGtkDialog::AddChoice(*control, control->choices.back().c_str());
  }
}

void FocusDialogControl(DialogHandle dialog, int id) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control != nullptr && window->gtk != nullptr) {
    UiGtkDialog::Focus(*control);
  }
}

void EnableDialogControl(DialogHandle dialog, int id, bool enable) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  if (control == nullptr) {
    return;
  }
  control->enabled = enable;
  if (window->gtk != nullptr) {
    UiGtkDialog::Enable(*control);
  }
}

bool IsDialogControlEnabled(DialogHandle dialog, int id) {
  DialogWindow* window = nullptr;
  DialogControl* control = FindDialogControl(dialog, id, window);
  return control != nullptr && control->enabled;
}

void* GetDialogOwnerHandle(DialogHandle dialog) {
  DialogWindow* window = FindWindow(dialog);
  return window != nullptr && window->gtk != nullptr ? UiGtkDialog::OwnerHandle(*window) : nullptr;
}

uint64_t GetDialogWindowId(DialogHandle dialog) {
  uint64_t id = 0;
  // Looks the window up on the user-interface thread, which is what allows callers on other
  // threads; id stays 0 if the call does not run.
  auto read = [&] {
    DialogWindow* window = FindWindow(dialog);
    id = window != nullptr && window->gtk != nullptr ? UiGtkDialog::WindowId(*window) : 0;
  };
  CallOnUserInterfaceThread(read);
  return id;
}

void ClickDialogControl(DialogHandle dialog, int id) {
  DialogInternal::WithControl(dialog, id, [](DialogWindow& window, DialogControl& control) {
    // With GTK the button's "clicked" signal reports to the peer, while headless ClickHeadless
    // does so itself: one event either way.
    if (window.gtk != nullptr) {
      UiGtkDialog::Click(window, control);
    } else {
      DialogInternal::ClickHeadless(window, control);
    }
  });
}

void TypeDialogControlText(DialogHandle dialog, int id, const char* text) {
  DialogInternal::WithControl(dialog, id, [text](DialogWindow& window, DialogControl& control) {
    if (control.kind != kControlEdit) {
      return;
    }
    control.text = text != nullptr ? text : "";
    if (window.gtk != nullptr) {
      UiGtkDialog::SetText(control);
    }
    // Setting the text does not move the keyboard focus, so leaving the field is reported by hand
    // in both back ends.
    DialogInternal::DispatchCommand(window, control.id, kEventFocusLost);
  });
}

void ChooseDialogControlChoice(DialogHandle dialog, int id, int index) {
  DialogInternal::WithControl(dialog, id, [index](DialogWindow& window, DialogControl& control) {
    if (control.kind != kControlDropDown || index < 0 || index >= static_cast<int>(control.choices.size())) {
      return;
    }
    // The combo box's "changed" signal reports this choice, so returning here avoids a second
    // event.
    if (window.gtk != nullptr) {
      UiGtkDialog::Choose(window, control, index);
      return;
    }
    control.value = index;
    DialogInternal::DispatchCommand(window, control.id, kEventSelectionChanged);
  });
}

void ScrollDialogControl(DialogHandle dialog, int id, int request, int position) {
  DialogInternal::WithControl(dialog, id, [request, position](DialogWindow& window, DialogControl& control) {
    // Only passes the request on; the bar moves when the peer answers with SetControlValue.
    if (control.kind == kControlScroll) {
      DialogInternal::DispatchScroll(window, control.id, request, position);
    }
  });
}

void CloseDialogWindow(DialogHandle dialog) {
  auto close = [dialog] {
    if (DialogWindow* window = FindWindow(dialog)) {
      DialogInternal::DispatchClose(*window);
    }
  };
  CallOnUserInterfaceThread(close);
}

bool BrowseForPath(const BrowseSpec& spec, std::string& path) {
  const int backend = StartUserInterface();
  if (backend == kInterfaceGtk) {
    const uint64_t id = UiInternal::NewModal();
    auto open = [&] { UiGtk::OpenChooser(id, spec); };
    // 0 stands for a chosen path; starting at 1 means a result that was never filled in reads as
    // cancelled.
    int result = 1;
    std::string chosen;
    if (!CallOnUserInterfaceThread(open) || !UiInternal::WaitModal(id, result, &chosen)) {
      UiInternal::DropModal(id);
      return false;
    }
    if (result != 0) {
      return false;
    }
    path = std::move(chosen);
    return true;
  }
  if (backend == kInterfaceNone) {
    return false;
  }
  // The script sees the initial folder as a prefilled answer and may edit it; path is written only
  // if the script accepts.
  std::string answer = spec.initial != nullptr ? spec.initial : "";
  bool chosen = false;
  auto ask = [&] {
    DialogScript* script = DialogInternal::g_dialogScript.load(std::memory_order_acquire);
    chosen = script != nullptr && script->OnBrowse(spec, answer);
  };
  CallOnUserInterfaceThread(ask);
  // Limits the kind for the name table only; the script was given the spec with its own kind.
  const int kind = spec.kind >= kBrowseFolder && spec.kind <= kBrowseSaveFile ? spec.kind : kBrowseFolder;
  char line[4096];
  std::snprintf(line, sizeof(line), "%s [%s] %s -> %s\n", DialogInternal::kBrowseKindNames[kind],
                spec.title != nullptr ? spec.title : "", spec.initial != nullptr ? spec.initial : "",
                chosen ? answer.c_str() : "cancelled");
  WriteTrace(line);
  if (chosen) {
    path = std::move(answer);
  }
  return chosen;
}

DialogScript* SetDialogScript(DialogScript* script) {
  // The release half pairs with the acquire loads, so a script's contents written before this call
  // are visible to the user-interface thread. The caller can reinstall the returned script later.
  return DialogInternal::g_dialogScript.exchange(script, std::memory_order_acq_rel);
}

}  // namespace ZPlatform
