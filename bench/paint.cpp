// The software painter against cairo on an image surface (pixman), the same
// drawings into 32-bit premultiplied pixels of the same layout, antialiasing
// off and filters matched: a 512 x 512 image rotated with bilinear
// sampling, an untransformed 1920 x 1080 image copy, polygon fills and a
// linear gradient; the painter with one worker and with four. Before timing,
// each drawing is checked to agree with cairo's within +-2 levels on at
// least 99% of the pixels.
//
// Cairo samples at pixel centres and the painter at pixel corners, so
// cairo is given the same placements moved by half a pixel
// (translate(0.5) M translate(-0.5) for images, shapes and gradients moved
// by -0.5 for the painter): both then sample the same positions.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "cairo_agreement.h"

namespace {

using namespace ZorvikGL;

constexpr int kTargetWidth = 1920;
constexpr int kTargetHeight = 1080;

// A smooth picture with alpha (premultiplied): sampling positions that
// differ by rounding change it by a level at most.
uint32_t PicturePixel(int x, int y, int size, bool alpha) {
  const double u = x / double(size), v = y / double(size);
  const uint32_t a = alpha ? static_cast<uint32_t>(160 + 95 * std::sin(6.0 * u) * std::cos(5.0 * v)) : 255;
  const auto c = [a](double t) { return static_cast<uint32_t>((127.5 + 127.5 * t) * a / 255.0); };
  return a << 24 | c(std::sin(7.0 * u + 2.0 * v)) << 16 | c(std::cos(5.0 * v - 3.0 * u)) << 8 | c(std::sin(4.0 * (u + v)));
}

// An image in both worlds over one block of pixels.
struct SharedPicture {
  ZGLMultiImage image;
  cairo_surface_t* surface = nullptr;

  SharedPicture(int width, int height, bool alpha) {
    image.CreateBuffer(width, height, alpha ? formatARGB : formatRGB, 32);
    ZGLImageInfo info{};
    uint8_t* pixels = image.LockBuffer(&info, lockReadWrite, nullptr);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const uint32_t p = PicturePixel(x, y, std::max(width, height), alpha);
        std::memcpy(pixels + int64_t{y} * info.pitchLine + int64_t{x} * 4, &p, 4);
      }
    }
    image.UnlockBuffer(lockReadWrite);
    pixels = image.LockBuffer(&info, lockRead, nullptr);
    surface = cairo_image_surface_create_for_data(pixels, alpha ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24, width,
                                                  height, info.pitchLine);
  }
  ~SharedPicture() {
    cairo_surface_destroy(surface);
    image.UnlockBuffer(lockRead);
  }
};

// One drawing, painted both ways into a cleared target.
struct Drawing {
  std::function<void(ZGLPaintBuffer&)> engine;
  std::function<void(cairo_t*)> cairo;
};

constexpr uint32_t kBackground = 0xFF304050;

// Paints the drawing, on the background first when clear is set (timed
// runs paint over the last run's pixels).
void PaintEngine(const Drawing& drawing, ZGLMultiImage& target, unsigned workers, bool clear) {
  SSystem::g_cpuLogicalCount = workers;
  ZGLPaintBuffer painter;
  painter.AttachTargetImage(&target, nullptr, nullptr);
  if (clear) {
    painter.FillClearTarget(kBackground, clearTargetColor);
  }
  drawing.engine(painter);
  painter.DetachTargetImage();
}

void PaintCairo(const Drawing& drawing, cairo_surface_t* surface, bool clear) {
  cairo_t* cr = cairo_create(surface);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  if (clear) {
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0x30 / 255.0, 0x40 / 255.0, 0x50 / 255.0, 1.0);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  }
  drawing.cairo(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
}

// ---- The drawings ----

// 512 x 512 with alpha, rotated by 30 degrees about its middle, placed in
// the middle of the target, sampled bilinearly.
Drawing RotatedImage(SharedPicture& picture) {
  const double a = 30.0 * M_PI / 180.0;
  const double c = std::cos(a), s = std::sin(a);
  const double tx = kTargetWidth / 2.0 - (c * 256 - s * 256), ty = kTargetHeight / 2.0 - (s * 256 + c * 256);
  Drawing d;
  d.engine = [&picture, c, s, tx, ty](ZGLPaintBuffer& painter) {
    const ZGLAffine m = {float(c), float(s), float(-s), float(c), float(tx), float(ty)};
    painter.SetPaintFlags(paintSmoothStretch);
    ZGLPaintParam param = {0, {0, 0}, 0, 0.0f, 0, &m, nullptr, 0};
    painter.DrawImage(&param, &picture.image, nullptr);
  };
  d.cairo = [&picture, c, s, tx, ty](cairo_t* cr) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, c, s, -s, c, tx + 0.5 - (c * 0.5 - s * 0.5), ty + 0.5 - (s * 0.5 + c * 0.5));
    cairo_transform(cr, &m);
    cairo_set_source_surface(cr, picture.surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
    cairo_rectangle(cr, 0, 0, 512, 512);
    cairo_fill(cr);
  };
  return d;
}

// A whole opaque 1920 x 1080 image at (0, 0).
Drawing ImageCopy(SharedPicture& picture) {
  Drawing d;
  d.engine = [&picture](ZGLPaintBuffer& painter) {
    ZGLPaintParam param = {0, {0, 0}, 0, 0.0f, 0, nullptr, nullptr, 0};
    painter.DrawImage(&param, &picture.image, nullptr);
  };
  d.cairo = [&picture](cairo_t* cr) {
    cairo_set_source_surface(cr, picture.surface, 0, 0);
    cairo_paint(cr);
  };
  return d;
}

// 300 convex polygons (triangles to hexagons) of 20 to 300 pixels across,
// opaque and translucent colours.
Drawing Polygons() {
  std::mt19937 rng(5);
  struct Shape {
    std::vector<S2DVector> points;
    uint32_t colour;
  };
  auto shapes = std::make_shared<std::vector<Shape>>();
  for (int i = 0; i < 300; ++i) {
    Shape shape;
    const float cx = 100.0f + rng() % (kTargetWidth - 200), cy = 100.0f + rng() % (kTargetHeight - 200);
    const float r = 10.0f + rng() % 140;
    const int n = 3 + i % 4;
    for (int k = 0; k < n; ++k) {
      const float angle = 6.2831853f * (k + 0.3f * (rng() % 100) / 100.0f) / n;
      shape.points.push_back({cx + r * std::cos(angle) + 0.13f, cy + r * std::sin(angle) + 0.27f});
    }
    const uint32_t alpha = i % 3 == 0 ? 0x80 : 0xFF;
    const auto channel = [&rng, alpha] { return (rng() % 256) * alpha / 255; };
    shape.colour = alpha << 24 | channel() << 16 | channel() << 8 | channel();
    shapes->push_back(shape);
  }
  Drawing d;
  d.engine = [shapes](ZGLPaintBuffer& painter) {
    std::vector<S2DVector> moved;
    for (const Shape& shape : *shapes) {
      moved.assign(shape.points.begin(), shape.points.end());
      for (S2DVector& p : moved) {
        p = {p.x - 0.5f, p.y - 0.5f};
      }
      painter.FillPolygon(moved.data(), static_cast<unsigned>(moved.size()), shape.colour, 0.0, 0);
    }
  };
  d.cairo = [shapes](cairo_t* cr) {
    for (const Shape& shape : *shapes) {
      const double a = (shape.colour >> 24) / 255.0;
      cairo_set_source_rgba(cr, ((shape.colour >> 16) & 0xFF) / 255.0 / a, ((shape.colour >> 8) & 0xFF) / 255.0 / a,
                            (shape.colour & 0xFF) / 255.0 / a, a);
      cairo_move_to(cr, shape.points[0].x, shape.points[0].y);
      for (size_t k = 1; k < shape.points.size(); ++k) {
        cairo_line_to(cr, shape.points[k].x, shape.points[k].y);
      }
      cairo_close_path(cr);
      cairo_fill(cr);
    }
  };
  return d;
}

// The whole target filled with a diagonal three-colour gradient.
Drawing LinearGradient() {
  const uint32_t colours[3] = {0xFF2040C0, 0xFFF0C020, 0xFF20A040};
  Drawing d;
  d.engine = [colours](ZGLPaintBuffer& painter) {
    painter.SetLinearGradient(-0.5f, -0.5f, kTargetWidth - 0.5f, kTargetHeight / 2 - 0.5f, colours, 3);
    painter.FillRectangle(0, 0, kTargetWidth, kTargetHeight, 0, 0.0, 0);
    painter.ResetGradient();
  };
  d.cairo = [colours](cairo_t* cr) {
    cairo_pattern_t* pattern = cairo_pattern_create_linear(0, 0, kTargetWidth, kTargetHeight / 2);
    for (int i = 0; i < 3; ++i) {
      cairo_pattern_add_color_stop_rgb(pattern, i / 2.0, ((colours[i] >> 16) & 0xFF) / 255.0,
                                       ((colours[i] >> 8) & 0xFF) / 255.0, (colours[i] & 0xFF) / 255.0);
    }
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, 0, 0, kTargetWidth, kTargetHeight);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
  };
  return d;
}

// ---- The benchmarks ----

struct Fixture {
  SharedPicture rotated{512, 512, true};
  SharedPicture copied{kTargetWidth, kTargetHeight, false};
  ZGLMultiImage engineTarget;
  cairo_surface_t* cairoTarget = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTargetWidth, kTargetHeight);
  std::vector<Drawing> drawings;
  std::vector<std::string> names = {"rotated 512x512 bilinear", "1920x1080 copy", "polygons", "linear gradient"};

  Fixture() {
    engineTarget.CreateBuffer(kTargetWidth, kTargetHeight, formatARGB, 32);
    drawings = {RotatedImage(rotated), ImageCopy(copied), Polygons(), LinearGradient()};
  }
  ~Fixture() { cairo_surface_destroy(cairoTarget); }
};

Fixture& Shared() {
  static Fixture fixture;
  return fixture;
}

// Checks the drawing once against cairo; false (and the reason given to
// the benchmark) when fewer than 99% of the pixels agree.
bool Agrees(benchmark::State& state, size_t index) {
  Fixture& f = Shared();
  PaintEngine(f.drawings[index], f.engineTarget, 1, true);
  PaintCairo(f.drawings[index], f.cairoTarget, true);
  const double agreement = CairoAgreement(f.engineTarget, f.cairoTarget, kTargetWidth, kTargetHeight);
  state.counters["agree%"] = agreement * 100.0;
  if (agreement < 0.99) {
    state.SkipWithError(("only " + std::to_string(agreement * 100.0) + "% of pixels agree with cairo").c_str());
    return false;
  }
  return true;
}

void BM_Engine(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  const unsigned workers = static_cast<unsigned>(state.range(1));
  const unsigned saved = SSystem::g_cpuLogicalCount;
  if (Agrees(state, index)) {
    Fixture& f = Shared();
    state.SetLabel(f.names[index]);
    for (auto _ : state) {
      PaintEngine(f.drawings[index], f.engineTarget, workers, false);
    }
  }
  SSystem::g_cpuLogicalCount = saved;
}

void BM_Cairo(benchmark::State& state) {
  const size_t index = static_cast<size_t>(state.range(0));
  if (Agrees(state, index)) {
    Fixture& f = Shared();
    state.SetLabel(f.names[index]);
    for (auto _ : state) {
      PaintCairo(f.drawings[index], f.cairoTarget, false);
    }
  }
}

BENCHMARK(BM_Engine)->ArgsProduct({{0, 1, 2, 3}, {1, 4}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cairo)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
