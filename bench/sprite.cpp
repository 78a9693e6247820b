// The sprite tree against cairo: 10,000 sprites showing 64 x 64 images with
// alpha, each placed with its own translation, rotation and zoom and drawn
// half transparent, updated and drawn into a 1920 x 1080 premultiplied
// target. The tree's frame update and draw through ZGLPaintBuffer (one
// worker and four) against cairo compositing the same images with the same
// matrices and opacity on an image surface, bilinear filtering,
// antialiasing off. Before timing, the first 100 sprites drawn both ways
// are checked to agree within +-2 levels on at least 99% of the pixels:
// the painter's blend rounds a level lower than cairo's now and then, and
// over the 17 layers the full scene piles up on a pixel on average that
// drift leaves the two pictures alike to the eye but not to 2 levels (99.7%
// agree at 100 sprites, 99.3% at 200, 96% at 500).
//
// Cairo samples at pixel centres and the painter at pixel corners: cairo is
// given each placement moved by half a pixel (translate(0.5) M
// translate(-0.5)), so both sample the same positions.
#include <benchmark/benchmark.h>
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "cairo_agreement.h"

namespace {

using namespace ZorvikGL;

constexpr int kTargetWidth = 1920;
constexpr int kTargetHeight = 1080;
constexpr int kImageSide = 64;
constexpr int kImages = 16;
constexpr int kSprites = 10000;
constexpr int kTransparency = 96;  // of 256
constexpr int kCheckedSprites = 100;

// A soft disc with a colour of its own: premultiplied, alpha falling to 0
// at the edge.
void FillImage(ZGLMultiImage& image, int index) {
  image.CreateBuffer(kImageSide, kImageSide, formatARGB, 32);
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, lockReadWrite, nullptr);
  for (int y = 0; y < kImageSide; ++y) {
    for (int x = 0; x < kImageSide; ++x) {
      const double dx = (x + 0.5 - kImageSide / 2.0) / (kImageSide / 2.0);
      const double dy = (y + 0.5 - kImageSide / 2.0) / (kImageSide / 2.0);
      const double d = std::sqrt(dx * dx + dy * dy);
      const uint32_t a = d >= 1.0 ? 0 : static_cast<uint32_t>(255 * (1.0 - d * d));
      const auto c = [a](double t) { return static_cast<uint32_t>((0.5 + 0.5 * t) * a); };
      const uint32_t p = a << 24 | c(std::sin(index + 1.0)) << 16 | c(std::cos(index * 2.0)) << 8 | c(std::sin(index * 0.7));
      std::memcpy(pixels + int64_t{y} * info.pitchLine + x * 4, &p, 4);
    }
  }
  image.UnlockBuffer(lockReadWrite);
}

struct Placement {
  double x, y, angle, zoom;
  int image;
};

struct Scene {
  ZGLMultiImage images[kImages];
  std::vector<cairo_surface_t*> surfaces;
  std::vector<Placement> placements;
  ZGLSprite root;
  std::vector<std::unique_ptr<ZGLSprite>> sprites;
  ZGLMultiImage engineTarget;
  cairo_surface_t* cairoTarget = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kTargetWidth, kTargetHeight);

  Scene() {
    SSystem::Initialize();
    for (int i = 0; i < kImages; ++i) {
      FillImage(images[i], i);
      ZGLImageInfo info{};
      uint8_t* pixels = images[i].LockBuffer(&info, lockRead, nullptr);
      surfaces.push_back(
          cairo_image_surface_create_for_data(pixels, CAIRO_FORMAT_ARGB32, kImageSide, kImageSide, info.pitchLine));
    }
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> x(0, kTargetWidth), y(0, kTargetHeight), angle(0, 360), zoom(0.5, 1.5);
    for (int i = 0; i < kSprites; ++i) {
      placements.push_back({x(rng), y(rng), angle(rng), zoom(rng), i % kImages});
      const Placement& p = placements.back();
      auto sprite = std::make_unique<ZGLSprite>();
      sprite->SetImage(&images[p.image], nullptr);
      sprite->SetCenterPosition(kImageSide / 2.0, kImageSide / 2.0);
      sprite->SetPosition(p.x, p.y);
      sprite->SetRotation(p.angle);
      sprite->SetZoom(p.zoom, p.zoom);
      sprite->SetTransparency(kTransparency);
      sprite->ChangePriority(kSprites - i);  // drawn in the order made
      root.AddChild(sprite.get());
      sprites.push_back(std::move(sprite));
    }
    engineTarget.CreateBuffer(kTargetWidth, kTargetHeight, formatARGB, 32);
  }
  ~Scene() {
    sprites.clear();
    for (int i = 0; i < kImages; ++i) {
      cairo_surface_destroy(surfaces[i]);
      images[i].UnlockBuffer(lockRead);
    }
    cairo_surface_destroy(cairoTarget);
  }

  void PaintEngine(unsigned workers) {
    SSystem::g_cpuLogicalCount = workers;
    ZGLPaintBuffer painter;
    painter.AttachTargetImage(&engineTarget, nullptr, nullptr);
    painter.FillClearTarget(0xFF000000, clearTargetColor);
    root.FrameUpdate(16);
    root.Draw(&painter, nullptr, ZGLSprite::viewMono);
    painter.DetachTargetImage();
  }

  // Shows only the first count sprites (all of them for kSprites).
  void Show(int count) {
    for (int i = 0; i < kSprites; ++i) {
      sprites[i]->SetVisible(i < count);
    }
  }

  void PaintCairo(int count = kSprites) {
    cairo_t* cr = cairo_create(cairoTarget);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    cairo_paint(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    const double opacity = (256 - kTransparency) / 256.0;
    for (int i = 0; i < count; ++i) {
      const Placement& p = placements[i];
      const double a = p.angle * M_PI / 180.0;
      const double c = std::cos(a) * p.zoom, s = std::sin(a) * p.zoom;
      const double half = kImageSide / 2.0;
      const double tx = p.x - c * half + s * half, ty = p.y - s * half - c * half;
      cairo_save(cr);
      cairo_matrix_t m;
      cairo_matrix_init(&m, c, s, -s, c, tx + 0.5 - (c * 0.5 - s * 0.5), ty + 0.5 - (s * 0.5 + c * 0.5));
      cairo_transform(cr, &m);
      cairo_set_source_surface(cr, surfaces[p.image], 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_BILINEAR);
      cairo_rectangle(cr, 0, 0, kImageSide, kImageSide);
      cairo_clip(cr);
      cairo_paint_with_alpha(cr, opacity);
      cairo_restore(cr);
    }
    cairo_destroy(cr);
    cairo_surface_flush(cairoTarget);
  }
};

Scene& Shared() {
  static Scene scene;
  return scene;
}

bool Agrees(benchmark::State& state) {
  Scene& scene = Shared();
  const unsigned saved = SSystem::g_cpuLogicalCount;
  scene.Show(kCheckedSprites);
  scene.PaintEngine(1);
  SSystem::g_cpuLogicalCount = saved;
  scene.Show(kSprites);
  scene.PaintCairo(kCheckedSprites);
  const double agreement = CairoAgreement(scene.engineTarget, scene.cairoTarget, kTargetWidth, kTargetHeight);
  state.counters["agree%"] = agreement * 100.0;
  if (agreement < 0.99) {
    state.SkipWithError(("only " + std::to_string(agreement * 100.0) + "% of pixels agree with cairo").c_str());
    return false;
  }
  return true;
}

void BM_SpriteTree(benchmark::State& state) {
  const unsigned saved = SSystem::g_cpuLogicalCount;
  if (Agrees(state)) {
    for (auto _ : state) {
      Shared().PaintEngine(static_cast<unsigned>(state.range(0)));
    }
  }
  SSystem::g_cpuLogicalCount = saved;
}

void BM_Cairo(benchmark::State& state) {
  if (Agrees(state)) {
    for (auto _ : state) {
      Shared().PaintCairo();
    }
  }
}

BENCHMARK(BM_SpriteTree)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Cairo)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
