// GTK dialog windows: a window whose controls sit where their owner places
// them (custom), or a GtkDialog laid out by boxes (progress, text input).
//
// Signals find their dialog and control anew through the handle each time,
// so a signal that comes while or after a dialog ends reaches nothing.
// Values set by the program report nothing, as only the user's actions do.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <cstring>
#include <map>

#include "linux/platform/pf_dialog_internal.h"

namespace ZPlatform {
namespace UiGtkDialog {
namespace {

using DialogInternal::DispatchClose;
using DialogInternal::DispatchCommand;
using DialogInternal::DispatchScroll;
using DialogInternal::FindWindow;
using UiGtk::ValidText;

// The GTK half of a dialog, owned by DialogWindow::gtk from CreateWindow to DestroyWindow. fixed
// stays null for the prepared kinds, and CreateControl and Place rely on that to recognise them.
struct GtkDialogState {
  GtkWidget* window = nullptr;
  GtkWidget* fixed = nullptr;  // custom: where the controls sit
  // A hidden radio button heads each group: it is checked while none of the
  // group's buttons is (a GTK group always has one checked).
  std::map<int, GtkWidget*> radioLeaders;
};

// Needs a window that CreateWindow has been called for; a headless one has a null gtk and must not
// come here.
GtkDialogState& State(DialogWindow& window) { return *static_cast<GtkDialogState*>(window.gtk); }

// Set while the program (not the user) changes a control.
bool g_bSettingControl = false;

// Marks a scope in which signals come from the program. Scopes must not nest: the first one to end
// clears the flag for the outer one as well.
struct SettingControl {
  SettingControl() { g_bSettingControl = true; }
  ~SettingControl() { g_bSettingControl = false; }
};

// What a signal handler is given instead of pointers to the dialog and control, which may be gone
// by the time the signal arrives.
struct SignalSource {
  DialogHandle dialog;
  int id;  // 0: the window itself
};

// GLib calls this when the handler's closure is released, for instance when its widget is
// destroyed, so each SignalSource lives exactly as long as its connection.
void FreeSignalSource(gpointer data, GClosure*) { delete static_cast<SignalSource*>(data); }

// Each connection gets its own SignalSource, owned by the closure. The handler must take that
// pointer as its last argument, as flags of 0 keep GTK's normal argument order.
void Connect(GtkWidget* widget, const char* signal, GCallback handler, DialogHandle dialog, int id) {
  g_signal_connect_data(widget, signal, handler, new SignalSource{dialog, id}, FreeSignalSource,
                        static_cast<GConnectFlags>(0));
}

DialogWindow* LookUpWindow(gpointer data) {
  return FindWindow(static_cast<SignalSource*>(data)->dialog);
}

// Null when the dialog has ended or the id is unknown; window is set in the second case too, so
// callers test the control.
DialogControl* LookUpControl(gpointer data, DialogWindow*& window) {
  window = LookUpWindow(data);
  return window != nullptr ? window->Find(static_cast<SignalSource*>(data)->id) : nullptr;
}

void OnControlClicked(GtkButton* button, gpointer data) {
  DialogWindow* window = nullptr;
  DialogControl* control = LookUpControl(data, window);
  // In GTK 3, changing a toggle button from the program also emits "clicked", so the flag is what
  // keeps SetValue from reporting to the peer.
  if (control == nullptr || g_bSettingControl) {
    return;
  }
  // A radio button that another one's press unchecks reports nothing.
  if (control->kind == kControlRadio && !gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(button))) {
    return;
  }
  // The last use of window and control, since the peer may end the dialog in this call.
  DispatchCommand(*window, control->id, kEventClicked);
}

gboolean OnControlFocusOut(GtkWidget*, GdkEvent*, gpointer data) {
  DialogWindow* window = nullptr;
  if (DialogControl* control = LookUpControl(data, window)) {
    DispatchCommand(*window, control->id, kEventFocusLost);
  }
  // FALSE lets GTK go on with its own focus handling, which the widget needs to stop drawing
  // itself as focused.
  return FALSE;
}

void OnControlChanged(GtkComboBox*, gpointer data) {
  DialogWindow* window = nullptr;
  DialogControl* control = LookUpControl(data, window);
  // "changed" comes for the user and for the program alike. Choose leaves the flag clear so that
  // its selection is reported, while SetValue sets it.
  if (control != nullptr && !g_bSettingControl) {
    DispatchCommand(*window, control->id, kEventSelectionChanged);
  }
}

// Folds GTK's directions into the horizontal requests: backward, left and up become left; forward,
// right and down become right. Everything else, such as GTK_SCROLL_JUMP from dragging the thumb,
// becomes kScrollThumb, the only request whose position counts.
int ToScrollRequest(GtkScrollType scroll) {
  switch (scroll) {
    case GTK_SCROLL_STEP_BACKWARD:
    case GTK_SCROLL_STEP_LEFT:
    case GTK_SCROLL_STEP_UP:
      return kScrollLineLeft;
    case GTK_SCROLL_STEP_FORWARD:
    case GTK_SCROLL_STEP_RIGHT:
    case GTK_SCROLL_STEP_DOWN:
      return kScrollLineRight;
    case GTK_SCROLL_PAGE_BACKWARD:
    case GTK_SCROLL_PAGE_LEFT:
    case GTK_SCROLL_PAGE_UP:
      return kScrollPageLeft;
    case GTK_SCROLL_PAGE_FORWARD:
    case GTK_SCROLL_PAGE_RIGHT:
    case GTK_SCROLL_PAGE_DOWN:
      return kScrollPageRight;
    case GTK_SCROLL_START:
      return kScrollLeft;
    case GTK_SCROLL_END:
      return kScrollRight;
    default:
      return kScrollThumb;
  }
}

// The bar moves where its owner puts it, not where GTK would.
gboolean OnControlChangeValue(GtkRange*, GtkScrollType scroll, gdouble value, gpointer data) {
  DialogWindow* window = nullptr;
  if (DialogControl* control = LookUpControl(data, window)) {
    // GTK may propose a value beyond the ends of the bar. In a range of 0 to 100, 103.5 becomes
    // 100 and 42.9 is cut to 42. std::clamp requires that minimum is not above maximum.
    const int position = static_cast<int>(std::clamp(value, static_cast<double>(control->minimum),
                                                     static_cast<double>(control->maximum)));
    DispatchScroll(*window, control->id, ToScrollRequest(scroll), position);
  }
  // TRUE stops GTK's own handler, so the thumb stays put until the owner sets a value.
  return TRUE;
}

gboolean OnWindowDelete(GtkWidget*, GdkEvent*, gpointer data) {
  if (DialogWindow* window = LookUpWindow(data)) {
    DispatchClose(*window);
  }
  // TRUE keeps GTK from destroying the window itself; only DestroyWindow may do that, as the state
  // still points to it.
  return TRUE;
}

// Connected for custom dialogs only: a GtkDialog already turns Escape into a "delete-event", which
// arrives at OnWindowDelete.
gboolean OnWindowKeyPress(GtkWidget*, GdkEventKey* event, gpointer data) {
  if (event->keyval != GDK_KEY_Escape) {
    return FALSE;
  }
  if (DialogWindow* window = LookUpWindow(data)) {
    DispatchClose(*window);
  }
  return TRUE;
}

// Enter in a text input's one-line field presses OK.
void OnEntryActivate(GtkEntry*, gpointer data) {
  // The signal was connected with id 0, so only the window is looked up from it, and the OK button
  // is then found by its own id.
  DialogWindow* window = LookUpWindow(data);
  DialogControl* ok = window != nullptr ? window->Find(kControlIdOK) : nullptr;
  if (ok != nullptr) {
    // Goes through the button, so that Enter and a press of OK reach the peer by the same path
    // with the same event.
    Click(*window, *ok);
  }
}

// Keeps the digits of what is typed or pasted into a digits-only field.
std::string KeepDigits(const gchar* text, gint length) {
  // GTK passes a negative length for zero-ended text, otherwise a count of bytes.
  const size_t size = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  std::string digits;
  for (size_t i = 0; i < size; ++i) {
    // Compares bytes: "12a-3" gives "123". The bytes of multi-byte characters never match, so
    // full-width digits are dropped as well.
    if (text[i] >= '0' && text[i] <= '9') {
      digits.push_back(text[i]);
    }
  }
  return digits;
}

void OnEntryInsertDigits(GtkEditable* editable, const gchar* text, gint length, gint* position, gpointer data) {
  const std::string digits = KeepDigits(text, length);
  // Equal sizes mean that nothing was dropped, and GTK's default handler inserts the text as it
  // is. Text set by the program also passes unfiltered.
  if (g_bSettingControl || digits.size() == (length < 0 ? std::strlen(text) : static_cast<size_t>(length))) {
    return;
  }
  // Blocked so that the insertion below does not come back into this handler. Blocking matches on
  // both function and data, so data must be the pointer given when connecting.
  g_signal_handlers_block_by_func(editable, reinterpret_cast<gpointer>(OnEntryInsertDigits), data);
  // Moves position past the digits, which the caller of the signal uses to place the cursor.
  gtk_editable_insert_text(editable, digits.c_str(), static_cast<gint>(digits.size()), position);
  g_signal_handlers_unblock_by_func(editable, reinterpret_cast<gpointer>(OnEntryInsertDigits), data);
  // Stops the original text from being inserted after its digits have gone in. With "12a" the
  // field gains "12" and not "1212a".
  g_signal_stop_emission_by_name(editable, "insert-text");
}

void OnBufferInsertDigits(GtkTextBuffer* buffer, GtkTextIter* at, const gchar* text, gint length, gpointer data) {
  const std::string digits = KeepDigits(text, length);
  if (g_bSettingControl || digits.size() == (length < 0 ? std::strlen(text) : static_cast<size_t>(length))) {
    return;
  }
  g_signal_handlers_block_by_func(buffer, reinterpret_cast<gpointer>(OnBufferInsertDigits), data);
  // Also makes the iterator valid again after the change; the code that emitted the signal goes on
  // using it, so the digits have to be inserted through that same iterator.
  gtk_text_buffer_insert(buffer, at, digits.c_str(), static_cast<gint>(digits.size()));
  g_signal_handlers_unblock_by_func(buffer, reinterpret_cast<gpointer>(OnBufferInsertDigits), data);
  g_signal_stop_emission_by_name(buffer, "insert-text");
}

// Returns the outer widget to place and sets control.inner to the one that holds the text. They
// differ for a multi-line field, where a scrolled window surrounds the text view, and are the same
// for a one-line entry.
GtkWidget* MakeEdit(DialogWindow& window, DialogControl& control) {
  const DialogHandle dialog = window.handle;
  if ((control.style & kEditMultiLine) != 0) {
    GtkWidget* view = gtk_text_view_new();
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
    // Set before the digits filter is connected, so the field's first text goes in as given.
    gtk_text_buffer_set_text(buffer, ValidText(control.text).c_str(), -1);
    if ((control.style & kEditDigits) != 0) {
      g_signal_connect(buffer, "insert-text", G_CALLBACK(OnBufferInsertDigits), nullptr);
    }
    Connect(view, "focus-out-event", G_CALLBACK(OnControlFocusOut), dialog, control.id);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(scrolled), GTK_SHADOW_IN);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    control.inner = view;
    return scrolled;
  }
  GtkWidget* entry = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(entry), ValidText(control.text).c_str());
  gtk_entry_set_visibility(GTK_ENTRY(entry), (control.style & kEditPassword) == 0);
  // Lowers the entry's default minimum width, so that an owner can place a narrow field.
  gtk_entry_set_width_chars(GTK_ENTRY(entry), 1);
  if ((control.style & kEditDigits) != 0) {
    gtk_entry_set_input_purpose(GTK_ENTRY(entry), GTK_INPUT_PURPOSE_DIGITS);
    g_signal_connect(entry, "insert-text", G_CALLBACK(OnEntryInsertDigits), nullptr);
  }
  Connect(entry, "focus-out-event", G_CALLBACK(OnControlFocusOut), dialog, control.id);
  control.inner = entry;
  return entry;
}

GtkWidget* MakeRadio(DialogWindow& window, DialogControl& control) {
  // A reference into the map: the first button of a group finds a null entry here, and the leader
  // made for it is stored through the reference.
  GtkWidget*& leader = State(window).radioLeaders[control.group];
  if (leader == nullptr) {
    leader = gtk_radio_button_new(nullptr);
    // The leader is never put in a container that would own it, so its floating reference is taken
    // over here; DestroyWindow gives it back.
    g_object_ref_sink(leader);
  }
  return gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(leader), ValidText(control.text).c_str());
}

GtkWidget* MakeScroll(DialogWindow& window, DialogControl& control) {
  // GTK lets a value reach upper minus page size. With a page size of 1, the extra 1 on the upper
  // end makes maximum reachable: for 0 to 100, 101 - 1 = 100.
  GtkAdjustment* adjustment = gtk_adjustment_new(control.value, control.minimum, control.maximum + 1.0, 1, 1, 1);
  GtkWidget* bar = gtk_scrollbar_new(GTK_ORIENTATION_HORIZONTAL, adjustment);
  Connect(bar, "change-value", G_CALLBACK(OnControlChangeValue), window.handle, control.id);
  return bar;
}

// The control's widget with its signals, its text and value.
GtkWidget* MakeWidget(DialogWindow& window, DialogControl& control) {
  const std::string text = ValidText(control.text);
  GtkWidget* widget = nullptr;
  switch (control.kind) {
    case kControlText:
      widget = gtk_label_new(text.c_str());
      gtk_label_set_xalign(GTK_LABEL(widget), 0);
      gtk_label_set_yalign(GTK_LABEL(widget), 0.5f);
      break;
    case kControlEdit:
      widget = MakeEdit(window, control);
      break;
    case kControlButton:
      widget = gtk_button_new_with_label(text.c_str());
      break;
    case kControlCheck:
      widget = gtk_check_button_new_with_label(text.c_str());
      break;
    case kControlRadio:
      widget = MakeRadio(window, control);
      break;
    case kControlGroupBox:
      widget = gtk_frame_new(text.c_str());
      break;
    case kControlProgress:
      widget = gtk_progress_bar_new();
      break;
    case kControlScroll:
      widget = MakeScroll(window, control);
      break;
    case kControlDropDown:
      widget = gtk_combo_box_text_new();
      Connect(widget, "changed", G_CALLBACK(OnControlChanged), window.handle, control.id);
      break;
    default:
      // An unknown kind yields no widget; CreateControl passes that on as a failure.
      return nullptr;
  }
  if (control.kind == kControlButton || control.kind == kControlCheck || control.kind == kControlRadio) {
    Connect(widget, "clicked", G_CALLBACK(OnControlClicked), window.handle, control.id);
  }
  control.widget = widget;
  // MakeEdit has set inner already; for the other kinds the widget is its own inner one.
  if (control.inner == nullptr) {
    control.inner = widget;
  }
  // Needs control.inner, so it follows the assignments above. The signals are already connected,
  // but SetValue raises the flag that keeps them quiet.
  SetValue(window, control);
  return widget;
}

// Does nothing when the dialog has no control with this id. The peer hears of the press through
// the button's "clicked" signal, as for any other button, not through the response number.
void AddAction(GtkDialog* dialog, DialogWindow& window, int id, int response) {
  if (DialogControl* control = window.Find(id)) {
    gtk_dialog_add_action_widget(dialog, MakeWidget(window, *control), response);
  }
}

void PackControl(GtkBox* box, DialogWindow& window, int id) {
  if (DialogControl* control = window.Find(id)) {
    gtk_box_pack_start(box, MakeWidget(window, *control), FALSE, FALSE, 0);
  }
}

// The progress dialog and the text input: their controls in boxes.
GtkWidget* MakePreparedDialog(DialogWindow& window, const DialogSpec& spec) {
  GtkWidget* dialog = gtk_dialog_new();
  GtkBox* content = GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog)));
  gtk_container_set_border_width(GTK_CONTAINER(content), 12);
  gtk_box_set_spacing(content, 10);
  gtk_window_set_default_size(GTK_WINDOW(dialog), 440, -1);
  if (window.kind == kDialogProgress) {
    PackControl(content, window, kControlIdProgressMessage);
    if (DialogControl* message = window.Find(kControlIdProgressMessage)) {
      // A long message is shortened with an ellipsis and so does not widen the dialog.
      gtk_label_set_ellipsize(GTK_LABEL(message->widget), PANGO_ELLIPSIZE_END);
    }
    PackControl(content, window, kControlIdProgressBar);
    AddAction(GTK_DIALOG(dialog), window, kControlIdCancel, GTK_RESPONSE_CANCEL);
    return dialog;
  }
  PackControl(content, window, kControlIdPrompt);
  // For a text input, AddPreparedControls has made this record before CreateWindow runs.
  DialogControl* edit = window.Find(kControlIdEdit);
  GtkWidget* field = MakeWidget(window, *edit);
  if ((spec.editStyle & kEditMultiLine) != 0) {
    // Five lines high.
    PangoLayout* layout = gtk_widget_create_pango_layout(field, "X");
    int lineHeight = 16;
    pango_layout_get_pixel_size(layout, nullptr, &lineHeight);
    g_object_unref(layout);
    // Here field is the scrolled window that MakeEdit returned. A line height of 16 gives 5 * 16 +
    // 8 = 88 pixels.
    gtk_scrolled_window_set_min_content_height(GTK_SCROLLED_WINDOW(field), 5 * lineHeight + 8);
  } else {
    // A one-line field is the entry itself, the widget that emits "activate"; in a multi-line
    // field Enter starts a new line.
    Connect(field, "activate", G_CALLBACK(OnEntryActivate), window.handle, 0);
  }
  gtk_box_pack_start(content, field, TRUE, TRUE, 0);
  AddAction(GTK_DIALOG(dialog), window, kControlIdOK, GTK_RESPONSE_OK);
  AddAction(GTK_DIALOG(dialog), window, kControlIdCancel, GTK_RESPONSE_CANCEL);
  return dialog;
}

}  // namespace

bool CreateWindow(DialogWindow& window, const DialogSpec& spec) {
  auto* state = new GtkDialogState;
  // Stored before any widget is made, because MakeRadio and SetValue reach the state through
  // window.gtk.
  window.gtk = state;
  if (window.kind == kDialogCustom) {
    state->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_type_hint(GTK_WINDOW(state->window), GDK_WINDOW_TYPE_HINT_DIALOG);
    state->fixed = gtk_fixed_new();
    gtk_container_add(GTK_CONTAINER(state->window), state->fixed);
    Connect(state->window, "key-press-event", G_CALLBACK(OnWindowKeyPress), window.handle, 0);
  } else {
    state->window = MakePreparedDialog(window, spec);
  }
  gtk_window_set_title(GTK_WINDOW(state->window), ValidText(window.caption).c_str());
  // A window that cannot be resized follows the size its contents request, and this is how
  // SetClientSize takes effect.
  gtk_window_set_resizable(GTK_WINDOW(state->window), FALSE);
  gtk_window_set_modal(GTK_WINDOW(state->window), TRUE);
  Connect(state->window, "delete-event", G_CALLBACK(OnWindowDelete), window.handle, 0);
  UiGtk::PlaceOverOwner(state->window, window.owner);
  return true;
}

void ShowWindow(DialogWindow& window) {
  GtkDialogState& state = State(window);
  // Shows every child, so the empty prompt can only be hidden after it.
  gtk_widget_show_all(state.window);
  if (window.kind == kDialogTextInput) {
    DialogControl* prompt = window.Find(kControlIdPrompt);
    if (prompt != nullptr && prompt->text.empty()) {
      gtk_widget_hide(static_cast<GtkWidget*>(prompt->widget));
    }
    if (DialogControl* ok = window.Find(kControlIdOK)) {
      // GTK gives the default only to a widget that is allowed to have it, so this must come
      // before the grab.
      gtk_widget_set_can_default(static_cast<GtkWidget*>(ok->widget), TRUE);
      gtk_widget_grab_default(static_cast<GtkWidget*>(ok->widget));
    }
    if (DialogControl* edit = window.Find(kControlIdEdit)) {
      gtk_widget_grab_focus(static_cast<GtkWidget*>(edit->inner));
    }
  }
  gtk_window_present(GTK_WINDOW(state.window));
}

// Called after the dialog has left the map, so signals sent while the widgets go find no window.
void DestroyWindow(DialogWindow& window) {
  auto* state = static_cast<GtkDialogState*>(window.gtk);
  gtk_widget_destroy(state->window);
  // The leaders are not children of the window and survive its destruction. Each is destroyed,
  // then loses the reference taken in MakeRadio.
  for (auto& [group, leader] : state->radioLeaders) {
    gtk_widget_destroy(leader);
    g_object_unref(leader);
  }
  delete state;
  window.gtk = nullptr;
}

void Measure(DialogWindow& window, const char* text, int32_t size[2]) {
  // The layout takes its font from the dialog's window, so the result fits the text as the dialog
  // draws it.
  PangoLayout* layout = gtk_widget_create_pango_layout(State(window).window, ValidText(text).c_str());
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_object_unref(layout);
  size[0] = width;
  size[1] = height;
}

int32_t FontHeight(DialogWindow& window) {
  PangoContext* context = gtk_widget_get_pango_context(State(window).window);
  PangoFontMetrics* metrics =
      pango_context_get_metrics(context, pango_context_get_font_description(context), nullptr);
  // Pango counts in 1024ths of a pixel; the sum is rounded once, not each part. 14336 + 3072 =
  // 17408 units make 17 pixels.
  const int height = PANGO_PIXELS(pango_font_metrics_get_ascent(metrics) + pango_font_metrics_get_descent(metrics));
  pango_font_metrics_unref(metrics);
  return height > 0 ? height : 16;
}

bool CreateControl(DialogWindow& window, DialogControl& control, int32_t size[2]) {
  GtkDialogState& state = State(window);
  // A progress dialog or text input has no fixed container and takes no further controls.
  if (state.fixed == nullptr) {
    return false;
  }
  GtkWidget* widget = MakeWidget(window, control);
  if (widget == nullptr) {
    return false;
  }
  gtk_fixed_put(GTK_FIXED(state.fixed), widget, 0, 0);
  // A hidden widget asks for no room.
  gtk_widget_show_all(widget);
  int minimumWidth = 0;
  int minimumHeight = 0;
  gtk_widget_get_preferred_width(widget, &minimumWidth, nullptr);
  gtk_widget_get_preferred_height(widget, &minimumHeight, nullptr);
  // Grows each side on its own: a request of 40 by 50 for a widget that needs 52 by 34 becomes 52
  // by 50. The caller gets the result back in size.
  size[0] = std::max(size[0], minimumWidth);
  size[1] = std::max(size[1], minimumHeight);
  gtk_widget_set_size_request(widget, size[0], size[1]);
  return true;
}

void Place(DialogWindow& window, DialogControl& control) {
  GtkDialogState& state = State(window);
  GtkWidget* widget = static_cast<GtkWidget*>(control.widget);
  if (state.fixed == nullptr || widget == nullptr) {
    return;
  }
  gtk_fixed_move(GTK_FIXED(state.fixed), widget, control.rect[0], control.rect[1]);
  // To GTK a request of -1 means the widget's natural size, so anything below 1 is raised to 1.
  gtk_widget_set_size_request(widget, std::max(control.rect[2], 1), std::max(control.rect[3], 1));
}

void SetClientSize(DialogWindow& window) {
  GtkDialogState& state = State(window);
  // In a custom dialog the size applies to the container of the controls, in a prepared one to the
  // window itself.
  GtkWidget* client = state.fixed != nullptr ? state.fixed : state.window;
  gtk_widget_set_size_request(client, window.client[0], window.client[1]);
}

void Centre(DialogWindow& window) { UiGtk::PlaceOverOwner(State(window).window, window.owner); }

void SetCaption(DialogWindow& window) {
  gtk_window_set_title(GTK_WINDOW(State(window).window), ValidText(window.caption).c_str());
}

void SetText(DialogControl& control) {
  const std::string text = ValidText(control.text);
  GtkWidget* inner = static_cast<GtkWidget*>(control.inner);
  // Lives to the end of the function, so the digits filters let the program's text through
  // whichever branch runs.
  SettingControl setting;
  if (GTK_IS_LABEL(inner)) {
    gtk_label_set_text(GTK_LABEL(inner), text.c_str());
  } else if (GTK_IS_ENTRY(inner)) {
    gtk_entry_set_text(GTK_ENTRY(inner), text.c_str());
  } else if (GTK_IS_TEXT_VIEW(inner)) {
    gtk_text_buffer_set_text(gtk_text_view_get_buffer(GTK_TEXT_VIEW(inner)), text.c_str(), -1);
  } else if (GTK_IS_FRAME(inner)) {
    // Check boxes and radio buttons are GtkButtons as well, so the last branch covers all three
    // kinds; bars and drop-down lists match no branch.
    gtk_frame_set_label(GTK_FRAME(inner), text.c_str());
  } else if (GTK_IS_BUTTON(inner)) {
    gtk_button_set_label(GTK_BUTTON(inner), text.c_str());
  }
}

void ReadText(DialogControl& control) {
  GtkWidget* inner = static_cast<GtkWidget*>(control.inner);
  if (GTK_IS_ENTRY(inner)) {
    // This text belongs to the entry and is copied; the text view's text below is a fresh
    // allocation that has to be freed.
    control.text = gtk_entry_get_text(GTK_ENTRY(inner));
  } else if (GTK_IS_TEXT_VIEW(inner)) {
    GtkTextBuffer* buffer = gtk_text_view_get_buffer(GTK_TEXT_VIEW(inner));
    GtkTextIter start;
    GtkTextIter end;
    gtk_text_buffer_get_bounds(buffer, &start, &end);
    gchar* text = gtk_text_buffer_get_text(buffer, &start, &end, FALSE);
    control.text = text;
    g_free(text);
  }
}

void SetValue(DialogWindow& window, DialogControl& control) {
  GtkWidget* inner = static_cast<GtkWidget*>(control.inner);
  SettingControl setting;
  switch (control.kind) {
    case kControlCheck:
      gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(inner), control.value != 0);
      break;
    case kControlRadio:
      if (control.value != 0) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(inner), TRUE);
      } else if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(inner))) {
        // A GTK radio button cannot simply be unchecked, so the group's hidden leader is checked
        // in its place. A button that is already unchecked is left alone, or this would clear
        // another button of the group.
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(State(window).radioLeaders[control.group]), TRUE);
      }
      break;
    case kControlProgress:
      // The drawn fraction depends on value and range together, so both setters use the one
      // calculation in SetRange.
      SetRange(control);
      break;
    case kControlScroll:
      gtk_range_set_value(GTK_RANGE(inner), control.value);
      break;
    case kControlDropDown:
      gtk_combo_box_set_active(GTK_COMBO_BOX(inner), control.value);
      break;
    default:
      break;
  }
}

void ReadValue(DialogControl& control) {
  GtkWidget* inner = static_cast<GtkWidget*>(control.inner);
  // The bars are not read back: they move only when the program sets them, so their record is
  // already current.
  if (control.kind == kControlCheck || control.kind == kControlRadio) {
    control.value = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(inner)) ? 1 : 0;
  } else if (control.kind == kControlDropDown) {
    control.value = gtk_combo_box_get_active(GTK_COMBO_BOX(inner));
  }
}

void SetRange(DialogControl& control) {
  GtkWidget* inner = static_cast<GtkWidget*>(control.inner);
  // Computed in double, as the difference of two ints can exceed the range of int.
  const double span = static_cast<double>(control.maximum) - control.minimum;
  if (control.kind == kControlProgress) {
    // A value of 50 in 0 to 200 gives 0.25. An empty or reversed range gives 0, and a value
    // outside the range is limited to 0 or 1.
    const double done = span > 0 ? (control.value - static_cast<double>(control.minimum)) / span : 0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(inner), std::clamp(done, 0.0, 1.0));
  } else if (control.kind == kControlScroll) {
    GtkAdjustment* adjustment = gtk_range_get_adjustment(GTK_RANGE(inner));
    // The upper end has the same extra 1 as in MakeScroll. A page step is a sixteenth of the range
    // but at least 1: 10 for 0 to 160, and 1 for 0 to 8.
    gtk_adjustment_configure(adjustment, control.value, control.minimum, control.maximum + 1.0, 1,
                             std::max(1.0, span / 16), 1);
  }
}

void AddChoice(DialogControl& control, const char* text) {
  gtk_combo_box_text_append_text(GTK_COMBO_BOX_TEXT(control.inner), ValidText(text).c_str());
}

// Uses the inner widget, because a multi-line field takes the keyboard in its text view and not in
// the scrolled window.
void Focus(DialogControl& control) { gtk_widget_grab_focus(static_cast<GtkWidget*>(control.inner)); }

// Uses the outer widget, so that a multi-line field's scrolled window is greyed together with its
// text view.
void Enable(DialogControl& control) { gtk_widget_set_sensitive(static_cast<GtkWidget*>(control.widget), control.enabled); }

uint64_t WindowId(DialogWindow& window) {
  GdkWindow* gdkWindow = gtk_widget_get_window(State(window).window);
  // The GDK window is null until the dialog's window is realized, and only an X11 one has an id;
  // otherwise the answer is 0.
  return gdkWindow != nullptr && GDK_IS_X11_WINDOW(gdkWindow) ? gdk_x11_window_get_xid(gdkWindow) : 0;
}

// The dialog's GtkWindow, still owned by the dialog: the pointer is good only until DestroyWindow.
void* OwnerHandle(DialogWindow& window) { return State(window).window; }

void Click(DialogWindow&, DialogControl& control) {
  if (GTK_IS_BUTTON(control.inner)) {
    // Runs the "clicked" handlers before it returns, so the peer may have ended the dialog by then
    // and control must not be used afterwards.
    gtk_button_clicked(GTK_BUTTON(control.inner));
  }
}

void Choose(DialogWindow&, DialogControl& control, int index) {
  // Made without SettingControl, unlike SetValue, so that OnControlChanged reports the choice as
  // the user's.
  gtk_combo_box_set_active(GTK_COMBO_BOX(control.inner), index);
}

}  // namespace UiGtkDialog
}  // namespace ZPlatform
