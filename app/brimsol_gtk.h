// What the program's GTK windows share: the icon. Included by the program's
// GTK sources only. (Message boxes are the engine's, shown on the tray's
// thread once it is attached: linux/platform/pf_ui.h.)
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
