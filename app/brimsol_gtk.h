// What the program's GTK windows share: the icon, and message boxes shown
// with GTK. Included by the program's GTK sources only.
#pragma once

#include <gtk/gtk.h>

#include <string>

#include "linux/platform/pf_ui.h"

// The program's icon at size × size pixels (a new reference).
GdkPixbuf* CreateBrimsolIcon(int size);

// Writes the icon as "brimsol-server.png" into a folder of the user's
// runtime folder, for tray hosts that load icons by name from a folder;
// returns the folder, empty when it could not be written.
std::string ProvideBrimsolIconFolder();

// Message boxes of the engine shown as GTK dialogs, modal over their owner
// (a GtkWindow, or none), with the kind's buttons and icon.
class BrimsolGtkMessageSink : public ZPlatform::UserInterfaceSink {
 public:
  int MessageBox(const char* text, const char* caption, int kind, void* owner) override;
  // Answers every box still open with its kind's declining answer (the exit
  // path, which must not wait for the user).
  static void EndOpenBoxes();
};
