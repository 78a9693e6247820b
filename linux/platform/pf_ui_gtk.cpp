// The GTK back end of the user-interface thread: GTK's start, the thread's
// loops, message boxes, file choosers, owners, and the display's loss.
#include <dlfcn.h>
#include <pthread.h>
#include <sys/socket.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstring>
#include <string>
#include <vector>

#include "linux/platform/pf_dialog.h"
#include "linux/platform/pf_trace.h"
#include "linux/platform/pf_ui.h"
#include "linux/platform/pf_ui_internal.h"
#include "linux/platform/pf_window.h"
#include "linux/platform/pf_x11.h"

namespace ZPlatform {
namespace {

// The loops this thread runs now, innermost last (its thread only).
struct GtkLoopEntry {
  GMainLoop* loop;
  bool nested;
};
std::vector<GtkLoopEntry> g_gtkLoops;

void RunGtkLoop(bool nested) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_gtkLoops.push_back({loop, nested});
  g_main_loop_run(loop);
  for (auto it = g_gtkLoops.begin(); it != g_gtkLoops.end(); ++it) {
    if (it->loop == loop) {
      g_gtkLoops.erase(it);
      break;
    }
  }
  g_main_loop_unref(loop);
}

gboolean RunQueuedTaskSource(gpointer) {
  UiInternal::RunQueuedTask();
  return G_SOURCE_REMOVE;
}

// The display's loss. GDK's own handler ends the process; on the stand-in's
// own thread the loss ends the thread instead, and callers get the failure
// answer. Xlib is reached through GDK's copy of it.
using XIOErrorHandlerFn = int (*)(Display*);
using XIOErrorExitHandlerFn = void (*)(Display*, void*);
using XSetIOErrorHandlerFn = XIOErrorHandlerFn (*)(XIOErrorHandlerFn);
using XSetIOErrorExitHandlerFn = void (*)(Display*, XIOErrorExitHandlerFn, void*);

Display* g_watchedDisplay = nullptr;
XIOErrorHandlerFn g_previousIOErrorHandler = nullptr;
using XUnlockDisplayFn = void (*)(Display*);
XUnlockDisplayFn g_unlockDisplay = nullptr;

int OnDisplayIOError(Display* display) {
  if (display != g_watchedDisplay || !IsUserInterfaceThread()) {
    return g_previousIOErrorHandler != nullptr ? g_previousIOErrorHandler(display) : 0;
  }
  UiInternal::ReportDisplayLost();
  // GDK cannot go on from here (it reads what the dead connection did not
  // answer): the thread ends at once, its C++ frames unwinding, and leaves
  // the connection to the process's end, released for whoever closes it.
  if (g_unlockDisplay != nullptr) {
    g_unlockDisplay(display);
  }
  pthread_exit(nullptr);
}

// Xlib ends the process after the handler unless this returns: the
// connection then stays marked dead and its calls do nothing. Xlib holds the
// display for the exit it expected; released, other threads (and the
// libraries' clean-up at the process's end) can still close it.
void OnDisplayIOErrorExit(Display* display, void*) { ReturnFromDisplayLoss(display, g_unlockDisplay); }

// The connection's end, seen before Xlib reads it: the server closing its
// side makes the socket hang up (or read as ended), and this source, above
// GDK's events, ends the loops before GDK can go on with a dead display.
struct DisplayEndSource {
  GSource source;
  GPollFD poll;
};

gboolean CheckDisplayEnd(GSource* base) {
  auto* source = reinterpret_cast<DisplayEndSource*>(base);
  const gushort seen = source->poll.revents;
  if ((seen & (G_IO_HUP | G_IO_ERR | G_IO_NVAL)) != 0) {
    return TRUE;
  }
  if ((seen & G_IO_IN) == 0) {
    return FALSE;
  }
  char byte = 0;
  return recv(source->poll.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

gboolean DispatchDisplayEnd(GSource*, GSourceFunc, gpointer) {
  UiInternal::ReportDisplayLost();
  return G_SOURCE_REMOVE;
}

GSourceFuncs g_displayEndFuncs = {nullptr, CheckDisplayEnd, DispatchDisplayEnd, nullptr, nullptr, nullptr};

void WatchDisplayEnd(Display* display) {
  GSource* source = g_source_new(&g_displayEndFuncs, sizeof(DisplayEndSource));
  auto* end = reinterpret_cast<DisplayEndSource*>(source);
  end->poll.fd = ConnectionNumber(display);
  end->poll.events = G_IO_IN | G_IO_HUP | G_IO_ERR;
  g_source_add_poll(source, &end->poll);
  g_source_set_priority(source, G_PRIORITY_HIGH);
  g_source_set_can_recurse(source, TRUE);
  g_source_attach(source, nullptr);
  g_source_unref(source);
}

void WatchDisplayLoss() {
  GdkDisplay* display = gdk_display_get_default();
  if (g_watchedDisplay != nullptr || display == nullptr || !GDK_IS_X11_DISPLAY(display)) {
    return;
  }
  auto setHandler = reinterpret_cast<XSetIOErrorHandlerFn>(dlsym(RTLD_DEFAULT, "XSetIOErrorHandler"));
  auto setExitHandler =
      reinterpret_cast<XSetIOErrorExitHandlerFn>(dlsym(RTLD_DEFAULT, "XSetIOErrorExitHandler"));
  if (setHandler == nullptr || setExitHandler == nullptr) {
    WriteTrace("user interface: this Xlib ends the process when the display goes away\n");
    return;
  }
  g_unlockDisplay = reinterpret_cast<XUnlockDisplayFn>(dlsym(RTLD_DEFAULT, "XUnlockDisplay"));
  g_watchedDisplay = gdk_x11_display_get_xdisplay(display);
  setExitHandler(g_watchedDisplay, OnDisplayIOErrorExit, nullptr);
  g_previousIOErrorHandler = setHandler(OnDisplayIOError);
  WatchDisplayEnd(g_watchedDisplay);
}

// Message boxes.

// The response of a retry button (GTK has no stock one).
constexpr int kResponseRetry = 1;

struct BoxKind {
  GtkButtonsType buttons;
  GtkMessageType type;
};

// The GTK buttons and icon of each kind of box.
BoxKind GetBoxKind(int kind) {
  BoxKind box;
  switch (kind & kBoxButtonsMask) {
    case kBoxOKCancel:
      box = {GTK_BUTTONS_OK_CANCEL, GTK_MESSAGE_QUESTION};
      break;
    case kBoxYesNo:
      box = {GTK_BUTTONS_YES_NO, GTK_MESSAGE_QUESTION};
      break;
    case kBoxRetryCancel:
      box = {GTK_BUTTONS_NONE, GTK_MESSAGE_WARNING};
      break;
    default:
      box = {GTK_BUTTONS_OK, GTK_MESSAGE_WARNING};
      break;
  }
  switch (kind & kBoxIconMask) {
    case kIconError:
      box.type = GTK_MESSAGE_ERROR;
      break;
    case kIconQuestion:
      box.type = GTK_MESSAGE_QUESTION;
      break;
    case kIconWarning:
      box.type = GTK_MESSAGE_WARNING;
      break;
    case kIconInformation:
      box.type = GTK_MESSAGE_INFO;
      break;
    default:
      break;
  }
  return box;
}

// The engine's answer for each GTK response.
int ToAnswer(int response, int kind) {
  switch (response) {
    case GTK_RESPONSE_OK:
      return kAnswerOK;
    case GTK_RESPONSE_YES:
      return kAnswerYes;
    case GTK_RESPONSE_NO:
      return kAnswerNo;
    case GTK_RESPONSE_CANCEL:
      return kAnswerCancel;
    case kResponseRetry:
      return kAnswerRetry;
    default:
      return HeadlessAnswer(kind);
  }
}

// A box or chooser that is open: its answer is given when its response comes
// or, at the latest, when its widget goes.
struct GtkModal final : UiInternal::OpenWindow {
  void Decline() override { gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_DELETE_EVENT); }

  uint64_t id;
  int kind;  // a box's kind, or the chooser's
  bool chooser;
  GtkWidget* dialog = nullptr;
};

void OnModalDestroyed(GtkWidget*, gpointer data) {
  auto* modal = static_cast<GtkModal*>(data);
  UiInternal::FinishModal(modal->id, modal->chooser ? 1 : HeadlessAnswer(modal->kind));
  UiInternal::RemoveOpenWindow(modal);
  delete modal;
}

void OnBoxResponse(GtkDialog*, gint response, gpointer data) {
  auto* modal = static_cast<GtkModal*>(data);
  UiInternal::FinishModal(modal->id, ToAnswer(response, modal->kind));
  gtk_widget_destroy(modal->dialog);
}

void OnChooserResponse(GtkDialog* dialog, gint response, gpointer data) {
  auto* modal = static_cast<GtkModal*>(data);
  if (response == GTK_RESPONSE_ACCEPT) {
    if (gchar* file = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      const std::string path = file;
      g_free(file);
      UiInternal::FinishModal(modal->id, 0, &path);
    }
  }
  gtk_widget_destroy(modal->dialog);
}

// Shows a box or chooser made for modal.
void ShowModal(GtkModal* modal, void* owner) {
  g_signal_connect(modal->dialog, "destroy", G_CALLBACK(OnModalDestroyed), modal);
  UiGtk::PlaceOverOwner(modal->dialog, owner);
  gtk_window_set_modal(GTK_WINDOW(modal->dialog), TRUE);
  UiInternal::AddOpenWindow(modal);
  gtk_widget_show_all(modal->dialog);
  gtk_window_present(GTK_WINDOW(modal->dialog));
}

// File filters.

// A pattern that matches letters in either case, as the engine's file names
// are looked for ("*.BMP" is a bitmap too).
std::string FoldPattern(const std::string& pattern) {
  std::string folded;
  for (char c : pattern) {
    const char lower = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower >= 'a' && lower <= 'z') {
      folded += '[';
      folded += lower;
      folded += static_cast<char>(lower - 'a' + 'A');
      folded += ']';
    } else {
      folded += c;
    }
  }
  return folded;
}

gboolean HasNoExtension(const GtkFileFilterInfo* info, gpointer) {
  return info->display_name != nullptr && std::strchr(info->display_name, '.') == nullptr;
}

// "*.*" and "*" are every file; "*." a file without an extension.
void AddFilterPattern(GtkFileFilter* filter, const std::string& pattern) {
  if (pattern.empty()) {
    return;
  }
  if (pattern == "*.*" || pattern == "*") {
    gtk_file_filter_add_pattern(filter, "*");
  } else if (pattern == "*.") {
    gtk_file_filter_add_custom(filter, GTK_FILE_FILTER_DISPLAY_NAME, HasNoExtension, nullptr, nullptr);
  } else {
    gtk_file_filter_add_pattern(filter, FoldPattern(pattern).c_str());
  }
}

// The filter text's pairs become the chooser's filters, the first chosen.
void AddFilters(GtkFileChooser* chooser, const char* text, size_t length) {
  size_t at = 0;
  auto next = [&](std::string& out) {
    const void* end = std::memchr(text + at, 0, length - at);
    if (end == nullptr) {
      return false;
    }
    const size_t stop = static_cast<size_t>(static_cast<const char*>(end) - text);
    out.assign(text + at, stop - at);
    at = stop + 1;
    return true;
  };
  std::string description;
  std::string patterns;
  while (at < length && next(description) && !description.empty() && next(patterns)) {
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, UiGtk::ValidText(description).c_str());
    size_t start = 0;
    for (;;) {
      const size_t stop = patterns.find(';', start);
      AddFilterPattern(filter, patterns.substr(start, stop - start));
      if (stop == std::string::npos) {
        break;
      }
      start = stop + 1;
    }
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The owner's X window, centred over once the window is realised.
void OnRealizeOverForeignOwner(GtkWidget* widget, gpointer data) {
  const auto owner = static_cast<Window>(reinterpret_cast<uintptr_t>(data));
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkWindow* window = gtk_widget_get_window(widget);
  if (!GDK_IS_X11_DISPLAY(display) || window == nullptr) {
    return;
  }
  gdk_x11_display_error_trap_push(display);
  GdkWindow* foreign = gdk_x11_window_foreign_new_for_display(display, owner);
  if (foreign != nullptr) {
    gdk_window_set_transient_for(window, foreign);
    int x = 0;
    int y = 0;
    gdk_window_get_origin(foreign, &x, &y);
    GtkRequisition size;
    gtk_widget_get_preferred_size(widget, nullptr, &size);
    gtk_window_move(GTK_WINDOW(widget), x + (gdk_window_get_width(foreign) - size.width) / 2,
                    y + (gdk_window_get_height(foreign) - size.height) / 2);
    g_object_unref(foreign);
  }
  gdk_x11_display_error_trap_pop_ignored(display);
}

}  // namespace

namespace UiGtk {

std::string ValidText(const std::string& text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    return text;
  }
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string result = valid;
  g_free(valid);
  return result;
}

bool Initialize(bool own) {
  if (!own) {
    return gdk_display_get_default() != nullptr;
  }
  if (gdk_display_get_default() == nullptr) {
    // Owners are X windows: GTK speaks X too (XWayland where a compositor runs).
    gdk_set_allowed_backends("x11");
    if (!gtk_init_check(nullptr, nullptr)) {
      return false;
    }
  }
  WatchDisplayLoss();
  return true;
}

void RunLoop() { RunGtkLoop(false); }

void RunNestedLoop() { RunGtkLoop(true); }

void QuitNestedLoops() {
  for (const GtkLoopEntry& entry : g_gtkLoops) {
    if (entry.nested) {
      g_main_loop_quit(entry.loop);
    }
  }
}

void QuitLoops() {
  for (const GtkLoopEntry& entry : g_gtkLoops) {
    g_main_loop_quit(entry.loop);
  }
}

void Wake() { gdk_threads_add_idle(RunQueuedTaskSource, nullptr); }

void PlaceOverOwner(void* gtkWindow, void* owner) {
  GtkWindow* window = GTK_WINDOW(gtkWindow);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  if (owner == nullptr || owner == gtkWindow) {
    return;
  }
  // A window of this GTK is known by its address alone.
  GList* windows = gtk_window_list_toplevels();
  const bool ours = g_list_find(windows, owner) != nullptr;
  g_list_free(windows);
  if (ours) {
    gtk_window_set_transient_for(window, GTK_WINDOW(owner));
    gtk_window_set_position(window, GTK_WIN_POS_CENTER_ON_PARENT);
    return;
  }
  // The window stand-in knows its own windows by address, whatever owner is.
  const uint64_t foreign = NativeWindowId(static_cast<NativeWindow*>(owner));
  if (foreign != 0) {
    g_signal_connect(gtkWindow, "realize", G_CALLBACK(OnRealizeOverForeignOwner),
                     reinterpret_cast<gpointer>(static_cast<uintptr_t>(foreign)));
  }
}

void OpenMessageBox(uint64_t id, const char* text, const char* caption, int kind, void* owner) {
  const BoxKind box = GetBoxKind(kind);
  auto* modal = new GtkModal;
  modal->id = id;
  modal->kind = kind;
  modal->chooser = false;
  modal->dialog = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, box.type, box.buttons, "%s",
                                         ValidText(text).c_str());
  gtk_window_set_title(GTK_WINDOW(modal->dialog), ValidText(caption).c_str());
  if ((kind & kBoxButtonsMask) == kBoxRetryCancel) {
    gtk_dialog_add_buttons(GTK_DIALOG(modal->dialog), "再試行(_R)", kResponseRetry, "キャンセル",
                           GTK_RESPONSE_CANCEL, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(modal->dialog), kResponseRetry);
  }
  g_signal_connect(modal->dialog, "response", G_CALLBACK(OnBoxResponse), modal);
  ShowModal(modal, owner);
}

void OpenChooser(uint64_t id, const BrowseSpec& spec) {
  static const GtkFileChooserAction kActions[] = {GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                                  GTK_FILE_CHOOSER_ACTION_OPEN,
                                                  GTK_FILE_CHOOSER_ACTION_SAVE};
  static const char* const kAccept[] = {"選択(_S)", "開く(_O)", "保存(_S)"};
  const int kind = spec.kind >= kBrowseFolder && spec.kind <= kBrowseSaveFile ? spec.kind : kBrowseFolder;
  auto* modal = new GtkModal;
  modal->id = id;
  modal->kind = kind;
  modal->chooser = true;
  modal->dialog = gtk_file_chooser_dialog_new(ValidText(spec.title != nullptr ? spec.title : "").c_str(), nullptr, kActions[kind],
                                              "キャンセル(_C)", GTK_RESPONSE_CANCEL, kAccept[kind],
                                              GTK_RESPONSE_ACCEPT, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(modal->dialog);
  gtk_dialog_set_default_response(GTK_DIALOG(modal->dialog), GTK_RESPONSE_ACCEPT);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, kind == kBrowseSaveFile);
  if (spec.initial != nullptr && spec.initial[0] != '\0') {
    gtk_file_chooser_set_current_folder(chooser, spec.initial);
  }
  if (kind != kBrowseFolder && spec.filter != nullptr) {
    AddFilters(chooser, spec.filter, spec.filterLength);
  }
  g_signal_connect(modal->dialog, "response", G_CALLBACK(OnChooserResponse), modal);
  ShowModal(modal, spec.owner);
}

}  // namespace UiGtk
}  // namespace ZPlatform
