// The icon, drawn with cairo.
#include "app/brimsol_gtk.h"

#include <sys/stat.h>
#include <unistd.h>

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
