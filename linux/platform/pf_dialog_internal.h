// Inside the dialog stand-in: the records of a dialog window and its
// controls, and the GTK back end's part in them. User-interface thread only.
//
// The records hold what headless dialogs show: texts, values, ranges,
// choices and places. The GTK back end gives each record a widget; its
// controls are then read from their widgets, and what the user does reaches
// the peer through the Dispatch functions.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_ui_internal.h"

namespace ZPlatform {
namespace DialogInternal {

struct DialogControl {
  int id = 0;
  int kind = 0;
  int style = 0;
  std::string text;
  int value = 0;
  int minimum = 0;
  int maximum = 100;
  std::vector<std::string> choices;
  int32_t rect[4] = {0, 0, 0, 0};
  int group = 0;           // radio buttons: their group
  bool enabled = true;
  void* widget = nullptr;  // GTK: what is placed (a scrolled window around a text view)
  void* inner = nullptr;   // GTK: the widget that holds the text or value
};

struct DialogWindow final : UiInternal::OpenWindow {
  // The exit path cancels it.
  void Decline() override;

  DialogHandle handle = 0;  // also its modal id
  int kind = kDialogCustom;
  void* owner = nullptr;
  DialogPeer* peer = nullptr;
  std::string caption;
  int32_t client[2] = {0, 0};
  // Stable addresses: the GTK signals hold them.
  std::vector<std::unique_ptr<DialogControl>> controls;
  void* gtk = nullptr;  // the GTK back end's state, null headless
  int lastRadioGroup = 0;

  DialogControl* Find(int id) const;
};

// The live dialog window of a handle, or null.
DialogWindow* FindWindow(DialogHandle dialog);

// What the user did, reported by the back ends.
void DispatchCommand(DialogWindow& window, int id, int event);
void DispatchScroll(DialogWindow& window, int id, int request, int position);
void DispatchClose(DialogWindow& window);

}  // namespace DialogInternal

// The GTK back end of dialog windows.
namespace UiGtkDialog {

using DialogInternal::DialogControl;
using DialogInternal::DialogWindow;

// Makes the window (and the controls of a prepared kind, already recorded).
bool CreateWindow(DialogWindow& window, const DialogSpec& spec);
void ShowWindow(DialogWindow& window);
void DestroyWindow(DialogWindow& window);
void Measure(DialogWindow& window, const char* text, int32_t size[2]);
int32_t FontHeight(DialogWindow& window);
// size: wanted in, taken out.
bool CreateControl(DialogWindow& window, DialogControl& control, int32_t size[2]);
void Place(DialogWindow& window, DialogControl& control);
void SetClientSize(DialogWindow& window);
void Centre(DialogWindow& window);
void SetCaption(DialogWindow& window);
void SetText(DialogControl& control);
void ReadText(DialogControl& control);
void SetValue(DialogWindow& window, DialogControl& control);
void ReadValue(DialogControl& control);
void SetRange(DialogControl& control);
void AddChoice(DialogControl& control, const char* text);
void Focus(DialogControl& control);
void Enable(DialogControl& control);
uint64_t WindowId(DialogWindow& window);
// The GtkWindow, which boxes over it recognise as their owner.
void* OwnerHandle(DialogWindow& window);
// The user's actions through the widgets, so they report as the user's do.
void Click(DialogWindow& window, DialogControl& control);
void Choose(DialogWindow& window, DialogControl& control, int index);

}  // namespace UiGtkDialog
}  // namespace ZPlatform
