// Paints the software painter's reference scene into a PNG file to look at:
//   demo_paint_scene [out.png]   (paint_scene.png by default)
// From the top: a gradient background with polygons, ellipses, pies,
// Bezier curves and thin lines; an image under rotations, scales and
// shears, nearest and bilinear; the image at four transparencies; every
// paint function (a row of tiles, one function each, over the same
// stripes) and every colour-apply mode; linear and conic gradients; and a
// z-buffered draw where three overlapping images meet in depth order.
#include <cmath>
#include <cstdio>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "demo_png.h"

namespace {

using namespace ZorvikGL;

// The painters below place everything by fixed coordinates laid out for this size, reaching x =
// 1180 and y = 890, so a smaller scene would cut pictures off.
constexpr int kSceneWidth = 1200;
constexpr int kSceneHeight = 900;
constexpr float kScenePi = 3.14159265f;

// A 96 x 96 picture with alpha: a ring of colours on a transparent ground,
// a checked middle, premultiplied.
void PaintSamplePicture(ZGLImageObject& image) {
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, lockReadWrite, nullptr);
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      // 47.5 is the middle of the indices 0 to 95, which ties this drawing to the 96 x 96 buffer
      // that main creates.
      const float dx = x - 47.5f, dy = y - 47.5f;
      const float r = std::sqrt(dx * dx + dy * dy);
      uint32_t pixel = 0;
      if (r < 26.0f) {
        // The parity of the 8-pixel cell picks the colour: (47, 47) gives 5 + 5, even and dark,
        // while (48, 47) gives 6 + 5, odd and light.
        pixel = ((x / 8 + y / 8) % 2 != 0) ? 0xFFF0F0F0 : 0xFF203040;
      } else if (r < 46.0f) {
        const float a = std::atan2(dy, dx);
        // The sine is scaled to 0..255, so each channel fits its byte and the shifts below cannot
        // overlap. Its period also hides the jump of atan2 from pi to -pi, so the ring has no
        // seam.
        const auto c = [a](float phase) { return static_cast<uint32_t>(127.5f + 127.5f * std::sin(a + phase)); };
        pixel = 0xFF000000 | c(0.0f) << 16 | c(2.1f) << 8 | c(4.2f);
      } else if (r < 48.0f) {
        pixel = 0x80000000;  // a half-transparent black rim
      }
      // Rows are found through pitchLine rather than width * 4, and the 64-bit operands keep the
      // offset from overflowing an int.
      std::memcpy(pixels + int64_t{y} * info.pitchLine + int64_t{x} * 4, &pixel, 4);
    }
  }
  image.UnlockBuffer(lockReadWrite);
}

ZGLAffine Rotation(float degrees, float scaleX, float scaleY, float cx, float cy) {
  const float a = degrees * kScenePi / 180.0f;
  const float c = std::cos(a), s = std::sin(a);
  // Rotates about the picture's middle (48, 48), then moves it to (cx, cy).
  const ZGLAffine m = {c * scaleX, s * scaleX, -s * scaleY, c * scaleY, 0, 0};
  // The translation is what remains after the turned and scaled middle is subtracted from the
  // goal. With no turn, scale 1 and the goal (70, 250) it is (22, 202), which takes (48, 48) to
  // (70, 250).
  return {m.a11, m.a21, m.a12, m.a22, cx - (m.a11 * 48 + m.a12 * 48), cy - (m.a21 * 48 + m.a22 * 48)};
}

void PaintShapes(ZGLPaintBuffer& painter) {
  const uint32_t sky[3] = {0xFF1B2A4A, 0xFF3D5A80, 0xFF98C1D9};
  // A gradient is state of the painter that holds until ResetGradient. The fill under it passes 0
  // as its colour, and the reset must come before the shapes that bring their own.
  painter.SetLinearGradient(0, 0, 0, kSceneHeight, sky, 3);
  painter.FillRectangle(0, 0, kSceneWidth, kSceneHeight, 0, 0.0, 0);
  painter.ResetGradient();
  const S2DVector pentagon[5] = {{80, 20}, {140, 62}, {118, 130}, {42, 130}, {20, 62}};
  painter.FillPolygon(pentagon, 5, 0xFFE0B040, 0.0, 0);
  painter.FillPolygon(pentagon, 5, 0x80000000, 0.0, paintFunctionSub);
  painter.FillEllipse(220, 75, 55, 40, 0xFF40C080, 0.0, 0);
  painter.DrawEllipse(220, 75, 62, 47, 0xFFFFFFFF, 0.0, 0);
  painter.FillArc(360, 75, 55, 55, 0.3f, 5.2f, 0xFFD04040, 0.0, 0);
  // This slice fills the gap the first one leaves: it starts at 5.2 and ends at 6.58, which is 0.3
  // plus a full turn of about 6.28. Its centre is shifted by (8, -5) to set it apart.
  painter.FillArc(368, 70, 55, 55, 5.2f, 6.58f, 0xC0C0C040, 0.0, 0);
  const S2DVector bezier[7] = {{440, 120}, {470, 0}, {520, 160}, {560, 60}, {600, -30}, {640, 140}, {680, 40}};
  painter.DrawBezier(bezier, 7, 0xFFFFFF00, 0.0, 0);
  std::vector<S2DVector> star;
  // Eleven points make ten lines: i = 10 comes round to the angle and radius of i = 0, which
  // closes the star. DrawThinLines below is given the number of lines, not of points.
  for (int i = 0; i <= 10; ++i) {
    const float r = i % 2 != 0 ? 25.0f : 60.0f;
    const float a = i * kScenePi / 5.0f - kScenePi / 2;
    star.push_back({780 + r * std::cos(a), 75 + r * std::sin(a)});
  }
  painter.DrawThinLines(star.data(), 10, 0xFFFFFFFF, 0.0, 0);
  for (int i = 0; i < 24; ++i) {
    const S2DVector ray[2] = {{1000, 75}, {1000 + 70 * std::cos(i * kScenePi / 12), 75 + 70 * std::sin(i * kScenePi / 12)}};
    // Red runs from 0 to 230 and blue from 240 down to 10, so both stay within a byte for all 24
    // rays. With more than 25 rays blue would go negative and spill into the other channels.
    painter.DrawThinLines(ray, 1, 0xFF000000 | (i * 10) << 16 | (240 - i * 10), 0.0, 0);
  }
  const S2DVector dots[4] = {{1100, 40}, {1110, 50}, {1120, 60}, {1130, 70}};
  painter.DrawPoints(dots, 4, 0xFFFFFFFF, 0.0, 0);
}

void PaintAffines(ZGLPaintBuffer& painter, ZGLImageObject& picture) {
  struct Placement {
    float degrees, sx, sy;
    uint64_t flags;
  };
  const Placement placements[] = {{0, 1, 1, paintSmoothStretch}, {30, 1, 1, paintSmoothStretch},
                                  {30, 1, 1, 0},                 {-45, 1.4f, 0.6f, paintSmoothStretch},
                                  {80, 0.5f, 0.5f, paintSmoothStretch}, {15, 2.0f, 2.0f, 0},
                                  {15, 2.0f, 2.0f, paintSmoothStretch}};
  float x = 70;
  for (const Placement& p : placements) {
    painter.SetPaintFlags(p.flags);
    const ZGLAffine m = Rotation(p.degrees, p.sx, p.sy, x, 250);
    // The matrix carries the whole placement, so the position stays (0, 0). The parameter holds
    // only the address of m, which must live until DrawImage returns.
    ZGLPaintParam param = {0, {0, 0}, 0, 0.0f, 0, &m, nullptr, 0};
    painter.DrawImage(&param, &picture, nullptr);
    // The step depends on the picture just drawn, leaving more room after a doubled one: the
    // centres are 70, 210, 350, 490, 630, 770 and 970.
    x += p.sx > 1.5f ? 200 : 140;
  }
  // The flags outlast this function, so the later painters get smoothing whatever the table's last
  // entry used.
  painter.SetPaintFlags(paintSmoothStretch);
}

void PaintTransparencies(ZGLPaintBuffer& painter, ZGLImageObject& picture) {
  painter.FillRectangle(20, 350, 560, 110, 0xFF202020, 0.0, 0);
  for (int i = 0; i < 4; ++i) {
    // The transparencies are 0, 64, 128 and 192. The last picture starts at x = 450 and ends at
    // 546, inside the dark panel that reaches 580.
    ZGLPaintParam param = {0, {30 + 140 * i, 357}, static_cast<uint32_t>(i * 64), 0.0f, 0, nullptr, nullptr, 0};
    painter.DrawImage(&param, &picture, nullptr);
  }
}

// Stripes under every tile, then the picture with one function or mode.
void PaintFunctionsAndModes(ZGLPaintBuffer& painter, ZGLImageObject& picture) {
  const uint32_t functions[] = {paintFunctionAdd, paintFunctionSub,     paintFunctionMul,     paintFunctionDiv,
                                paintFunctionMax, paintFunctionMin,     0x86000000,           paintFunctionMove,
                                paintMultipleByAlpha, paintDstAlphaMask};
  const uint32_t modes[] = {paintApplyColorAdd, paintApplyColorMul, paintApplyAlphaMul, paintApplyColorMask};
  const int count = sizeof(functions) / sizeof(functions[0]);
  // The 4 is the length of modes and must change with it, since i - count indexes that table.
  // Fourteen tiles fill two rows of seven, the last at (692, 592).
  for (int i = 0; i < count + 4; ++i) {
    const int x = 20 + (i % 7) * 112, y = 480 + (i / 7) * 112;
    for (int s = 0; s < 4; ++s) {
      painter.FillRectangle(x, y + s * 26, 104, 13, 0xFF806040, 0.0, 0);
      painter.FillRectangle(x, y + s * 26 + 13, 104, 13, 0x40204060, 0.0, 0);
    }
    const uint32_t flags = i < count ? functions[i] : modes[i - count];
    ZGLPaintParam param = {flags, {x + 4, y + 4}, 0, 0.0f, 0x00FF8000, nullptr, nullptr, 0};
    if (flags == paintApplyColorMask) {
      // This must stay equal to the light colour in PaintSamplePicture, or the mask tile no longer
      // refers to a colour the picture contains.
      param.rgbColorParam = 0x00F0F0F0;  // the checked squares' light colour
    }
    painter.DrawImage(&param, &picture, nullptr);
  }
}

void PaintGradients(ZGLPaintBuffer& painter) {
  // The first and last colours are the same, so the conic gradient meets itself without an edge
  // where the turn closes.
  const uint32_t rainbow[7] = {0xFFFF0000, 0xFFFFFF00, 0xFF00FF00, 0xFF00FFFF, 0xFF0000FF, 0xFFFF00FF, 0xFFFF0000};
  painter.SetLinearGradient(820, 480, 1180, 560, rainbow, 7);
  painter.FillRectangle(820, 480, 360, 80, 0, 0.0, 0);
  painter.SetConicGradient(900, 660, 0.0f, rainbow, 7);
  painter.FillEllipse(900, 660, 70, 70, 0, 0.0, 0);
  const uint32_t dusk[3] = {0xFF000040, 0x80FF8000, 0x00000000};
  // The gradient runs between opposite corners of the triangle's bounding box, x from 1000 to 1180
  // and y from 590 to 730.
  painter.SetLinearGradient(1000, 590, 1180, 730, dusk, 3);
  const S2DVector triangle[3] = {{1000, 590}, {1180, 600}, {1060, 730}};
  painter.FillPolygon(triangle, 3, 0, 0.0, 0);
  painter.ResetGradient();
}

// Three pictures overlapping in a z-buffer: the middle one is nearest, the
// last one farthest although painted last.
void PaintDepths(ZGLPaintBuffer& painter, ZGLImageObject& target, ZGLImageObject& zBuffer, ZGLImageObject& picture) {
  const ZGLImageRect area = {20, 720, 560, 170};
  painter.AttachTargetImage(&target, &zBuffer, &area);
  // The z-buffer is cleared along with the colour before the first draw, so that the depths below
  // are compared with a known start and not with old contents.
  painter.FillClearTarget(0xFF303030, clearTargetZBuffer);
  const float depths[3] = {5.0f, 1.0f, 9.0f};
  for (int i = 0; i < 3; ++i) {
    // The pictures are 144 pixels wide before turning but their centres are only 100 apart, so
    // neighbours overlap and the depth test has something to decide.
    const ZGLAffine m = Rotation(10.0f * i, 1.5f, 1.5f, 120 + 100 * i, 805);
    ZGLPaintParam param = {paintWithZOrder, {0, 0}, 0, depths[i], 0, &m, nullptr, 0};
    painter.DrawImage(&param, &picture, nullptr);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const char* path = argc > 1 ? argv[1] : "paint_scene.png";
  SSystem::Initialize();
  int status = 1;
  {
    // The images live in this inner block so that they are destroyed before SSystem::Finalize
    // runs. The painter, declared later, goes before the images it was attached to.
    ZGLMultiImage target, zBuffer, picture;
    if (target.CreateBuffer(kSceneWidth, kSceneHeight, formatARGB, 32) == 0 &&
        zBuffer.CreateBuffer(kSceneWidth, kSceneHeight, formatARGB, 32) == 0 &&
        picture.CreateBuffer(96, 96, formatARGB, 32) == 0) {
      PaintSamplePicture(picture);
      ZGLPaintBuffer painter;
      if (painter.AttachTargetImage(&target, nullptr, nullptr) == 0) {
        PaintShapes(painter);
        PaintAffines(painter, picture);
        PaintTransparencies(painter, picture);
        PaintFunctionsAndModes(painter, picture);
        PaintGradients(painter);
        // This comes last because it attaches the painter anew, with a z-buffer and a small area,
        // and does not restore the full target.
        PaintDepths(painter, target, zBuffer, picture);
        painter.DetachTargetImage();
        // Status starts at 1 and becomes 0 only here, so a failed buffer, attachment or write all
        // end in the error message and exit code 1.
        status = demo::WritePng(target, path) ? 0 : 1;
      }
    }
  }
  SSystem::Finalize();
  if (status == 0) {
    std::printf("%s\n", path);
  } else {
    std::fprintf(stderr, "demo_paint_scene: could not paint or write %s\n", path);
  }
  return status;
}
