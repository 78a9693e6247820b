// The icon, drawn with cairo, and GTK message boxes.
#include "app/brimsol_gtk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <vector>

#include "app/brimsol_single_instance.h"

namespace {

void RoundedRectangle(cairo_t* cr, double x, double y, double width, double height,
                      double radius) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + width - radius, y + radius, radius, -G_PI / 2, 0);
  cairo_arc(cr, x + width - radius, y + height - radius, radius, 0, G_PI / 2);
  cairo_arc(cr, x + radius, y + height - radius, radius, G_PI / 2, G_PI);
  cairo_arc(cr, x + radius, y + radius, radius, G_PI, 3 * G_PI / 2);
  cairo_close_path(cr);
}

// The response of a retry button (GTK has no stock one).
constexpr int kResponseRetry = 1;

// The boxes open now, innermost last (main thread only).
std::vector<GtkWidget*> g_openBoxes;

struct BoxKind {
  GtkButtonsType buttons;
  GtkMessageType type;
};

// The GTK buttons and icon of each kind of box.
BoxKind GetBoxKind(int kind) {
  BoxKind box;
  switch (kind & ZPlatform::kBoxButtonsMask) {
    case ZPlatform::kBoxOKCancel:
      box = {GTK_BUTTONS_OK_CANCEL, GTK_MESSAGE_QUESTION};
      break;
    case ZPlatform::kBoxYesNo:
      box = {GTK_BUTTONS_YES_NO, GTK_MESSAGE_QUESTION};
      break;
    case ZPlatform::kBoxRetryCancel:
      box = {GTK_BUTTONS_NONE, GTK_MESSAGE_WARNING};
      break;
    default:
      box = {GTK_BUTTONS_OK, GTK_MESSAGE_WARNING};
      break;
  }
  switch (kind & ZPlatform::kBoxIconMask) {
    case ZPlatform::kIconError:
      box.type = GTK_MESSAGE_ERROR;
      break;
    case ZPlatform::kIconQuestion:
      box.type = GTK_MESSAGE_QUESTION;
      break;
    case ZPlatform::kIconWarning:
      box.type = GTK_MESSAGE_WARNING;
      break;
    case ZPlatform::kIconInformation:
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
      return ZPlatform::kAnswerOK;
    case GTK_RESPONSE_YES:
      return ZPlatform::kAnswerYes;
    case GTK_RESPONSE_NO:
      return ZPlatform::kAnswerNo;
    case GTK_RESPONSE_CANCEL:
      return ZPlatform::kAnswerCancel;
    case kResponseRetry:
      return ZPlatform::kAnswerRetry;
    default:
      return ZPlatform::HeadlessAnswer(kind);
  }
}

}  // namespace

GdkPixbuf* CreateBrimsolIcon(int size) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, size / 32.0, size / 32.0);
  // A blue tile with a white screen on its stand and a signal arc above it.
  RoundedRectangle(cr, 1, 1, 30, 30, 6);
  cairo_set_source_rgb(cr, 0.12, 0.37, 0.66);
  cairo_fill(cr);
  cairo_set_source_rgb(cr, 1, 1, 1);
  RoundedRectangle(cr, 6, 10, 20, 13, 1.5);
  cairo_fill(cr);
  cairo_rectangle(cr, 14, 23, 4, 3);
  cairo_rectangle(cr, 11, 26, 10, 2);
  cairo_fill(cr);
  cairo_set_line_width(cr, 1.8);
  cairo_arc(cr, 16, 9, 4.5, 1.25 * G_PI, 1.75 * G_PI);
  cairo_stroke(cr);
  cairo_destroy(cr);
  GdkPixbuf* pixbuf = gdk_pixbuf_get_from_surface(surface, 0, 0, size, size);
  cairo_surface_destroy(surface);
  return pixbuf;
}

std::string ProvideBrimsolIconFolder() {
  const std::string folder = SBrimsolSingleInstance::GetRuntimeDirectory() + "/brimsol-server-" +
                             std::to_string(getuid()) + "-icons";
  mkdir(folder.c_str(), 0700);
  struct stat state;
  // In a shared temporary folder, only a folder of this user's own will do.
  if (lstat(folder.c_str(), &state) != 0 || !S_ISDIR(state.st_mode) || state.st_uid != getuid()) {
    return {};
  }
  GdkPixbuf* icon = CreateBrimsolIcon(64);
  const std::string path = folder + "/brimsol-server.png";
  const bool saved = gdk_pixbuf_save(icon, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(icon);
  return saved ? folder : std::string();
}

int BrimsolGtkMessageSink::MessageBox(const char* text, const char* caption, int kind,
                                      void* owner) {
  const BoxKind box = GetBoxKind(kind);
  GtkWidget* dialog = gtk_message_dialog_new(owner != nullptr ? GTK_WINDOW(owner) : nullptr,
                                             GTK_DIALOG_MODAL, box.type, box.buttons, "%s", text);
  gtk_window_set_title(GTK_WINDOW(dialog), caption != nullptr ? caption : "");
  if ((kind & ZPlatform::kBoxButtonsMask) == ZPlatform::kBoxRetryCancel) {
    gtk_dialog_add_buttons(GTK_DIALOG(dialog), "再試行(_R)", kResponseRetry, "キャンセル",
                           GTK_RESPONSE_CANCEL, nullptr);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), kResponseRetry);
  }
  g_openBoxes.push_back(dialog);
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  g_openBoxes.pop_back();
  gtk_widget_destroy(dialog);
  return ToAnswer(response, kind);
}

void BrimsolGtkMessageSink::EndOpenBoxes() {
  for (GtkWidget* box : g_openBoxes) {
    gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_DELETE_EVENT);
  }
}
