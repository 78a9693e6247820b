// Drives the software paint buffer with values as scripts hand them in:
// any float bit pattern for polygon points, line points, affines and
// gradient ends, any word for paint flags, transparencies and colours, and
// small images of any format as sources, a target attached within any
// rectangle (with a z-buffer that may be too small), on one worker or four.
// Every answer is 0, 1 or 3; pixels outside the clip rectangle of the
// target and of the z-buffer never change; every image block is released.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "image_fuzz_support.h"
#include "paint_fuzz_support.h"

namespace {

using namespace ZorvikGL;
using image_fuzz::FuzzBytes;
using paint_fuzz::FuzzAffine;
using paint_fuzz::FuzzFloat;
using paint_fuzz::FuzzPoint;
using paint_fuzz::Require;

// Any other code, such as 2 or a negative number, ends the run through Require, so a new answer of
// the paint buffer has to be added here first.
void RequireResult(int result) { Require(result == 0 || result == 1 || result == 3); }

// A small image of a listed format and depth, its bytes from the input.
std::unique_ptr<ZGLMultiImage> FuzzSourceImage(FuzzBytes& in) {
  auto image = std::make_unique<ZGLMultiImage>();
  // An image whose buffer could not be created is still returned and drawn from, so DrawImage also
  // meets sources that got no pixels or palette here.
  if (image->CreateBuffer(in.Small(0, 20, 22), in.Small(0, 20, 22), image_fuzz::FuzzFormat(in),
                          image_fuzz::FuzzDepth(in)) != 0) {
    return image;
  }
  ZGLImageInfo info{};
  uint8_t* pixels = image->LockBuffer(&info, lockReadWrite, nullptr);
  if (pixels != nullptr) {
    // Formats in 4x4 blocks are filled up to whole blocks: a height of 5 gives (5 + 3) / 4 * 4 = 8
    // lines, a height of 8 stays 8.
    const int lines = (info.format & formatFlagBlock4x4) != 0 ? (info.height + 3) / 4 * 4 : info.height;
    for (int y = 0; y < lines; ++y) {
      // One byte in seven is set, so that a short input reaches the whole image; with a pitch of
      // 32 these are bytes 0, 7, 14, 21 and 28 of each line.
      for (int64_t x = 0; x < info.pitchLine; x += 7) {
        pixels[int64_t{y} * info.pitchLine + x] = in.Byte();
      }
    }
    image->UnlockBuffer(lockReadWrite);
  }
  uint32_t palette[256];
  for (uint32_t& entry : palette) {
    // One input byte fills all four bytes of the entry: 0x80 becomes 0x80808080.
    entry = in.Byte() * 0x01010101u;
  }
  image->SetPaletteTable(palette, 256);
  return image;
}

std::vector<S2DVector> FuzzPoints(FuzzBytes& in, size_t count) {
  std::vector<S2DVector> points(count);
  for (S2DVector& p : points) {
    p = FuzzPoint(in);
  }
  return points;
}

// Colour and flags are read before the operation is chosen, also for operations that use neither.
// Remainders 8 and 9 both end in the default branch, so images come up twice as often as each
// other operation.
void RunDraw(FuzzBytes& in, ZGLPaintBuffer& painter, std::vector<std::unique_ptr<ZGLMultiImage>>& sources) {
  const uint32_t argb = in.Word();
  const unsigned flags = in.Word();
  switch (in.Byte() % 10) {
    case 0: {
      const std::vector<S2DVector> points = FuzzPoints(in, in.Byte() % 9);
      RequireResult(painter.FillPolygon(points.data(), static_cast<unsigned>(points.size()), argb, 0.0, flags));
      break;
    }
    case 1: {
      // At least one point is needed, since the call takes the number of lines, one less than the
      // points: with none, size() - 1 would wrap to a huge count. 1 to 9 points give 0 to 8 lines.
      const std::vector<S2DVector> points = FuzzPoints(in, 1 + in.Byte() % 9);
      RequireResult(painter.DrawThinLines(points.data(), static_cast<unsigned>(points.size() - 1), argb, 0.0, flags));
      break;
    }
    case 2: {
      const std::vector<S2DVector> points = FuzzPoints(in, in.Byte() % 6);
      RequireResult(painter.DrawPoints(points.data(), static_cast<unsigned>(points.size()), argb, 0.0, flags));
      break;
    }
    case 3:
      RequireResult(painter.FillRectangle(in.Small(-8, 80, 0), in.Small(-8, 80, 0), in.Small(-8, 80, 0),
                                          in.Small(-8, 80, 0), argb, 0.0, flags));
      break;
    case 4: {
      std::vector<uint32_t> colours(in.Byte() % 5);
      for (uint32_t& c : colours) {
        c = in.Word();
      }
      const float a = FuzzFloat(in), b = FuzzFloat(in), c = FuzzFloat(in), d = FuzzFloat(in);
      const unsigned n = static_cast<unsigned>(colours.size());
      const int pick = in.Byte() % 3;
      const int result = pick == 0   ? painter.SetLinearGradient(a, b, c, d, colours.data(), n)
                         : pick == 1 ? painter.SetConicGradient(a, b, c, colours.data(), n)
                                     : painter.ResetGradient();
      RequireResult(result);
      break;
    }
    case 5:
      RequireResult(painter.FillClearTarget(argb, in.Byte() % 4));
      break;
    case 6: {
      const ZGLAffine affine = FuzzAffine(in);
      painter.PushTransformation();
      painter.SetTransformation(&affine, in.Word());
      break;
    }
    case 7:
      // Pops are not paired with the pushes of case 6, so the painter has to take a pop with
      // nothing pushed, and pushes left over at the end.
      painter.PopTransformation();
      break;
    default: {
      if (sources.empty()) {
        break;
      }
      ZGLMultiImage* image = sources[in.Byte() % sources.size()].get();
      const ZGLAffine affine = FuzzAffine(in);
      const std::vector<S2DVector> vertices = FuzzPoints(in, in.Byte() % 6);
      // param only points at affine and vertices, so both must live until DrawImage returns. The
      // braces read the input from left to right, in the order of the members.
      const ZGLPaintParam param = {flags,
                                   {in.Small(-8, 64, 0), in.Small(-8, 64, 0)},
                                   in.Word() % 300,
                                   FuzzFloat(in),
                                   in.Word(),
                                   in.Byte() % 4 != 0 ? &affine : nullptr,
                                   vertices.empty() ? nullptr : vertices.data(),
                                   static_cast<uint32_t>(vertices.size())};
      const ZGLImageRect rect = {in.Small(-4, 24), in.Small(-4, 24), in.Small(-4, 24), in.Small(-4, 24)};
      painter.SetPaintFlags(in.Byte() % 2 != 0 ? paintSmoothStretch : in.Word());
      RequireResult(painter.DrawImage(&param, image, in.Byte() % 2 != 0 ? &rect : nullptr));
      break;
    }
  }
}

// The pixels outside rect (the clip) of image, to compare after painting.
std::vector<uint32_t> PixelsOutside(ZGLImageObject& image, const ZGLImageRect& rect) {
  // Pixels are collected line by line, so two calls with the same rect give vectors that match
  // index by index.
  std::vector<uint32_t> out;
  ZGLImageInfo info{};
  const uint8_t* pixels = image.LockBuffer(&info, lockRead, nullptr);
  Require(pixels != nullptr && info.pitchPixel == 4);
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      // The right and bottom edges lie outside: x = 2 with w = 3 skips columns 2, 3 and 4. An
      // empty rect skips nothing.
      if (x >= rect.x && x < rect.x + rect.w && y >= rect.y && y < rect.y + rect.h) {
        continue;
      }
      uint32_t value;
      std::memcpy(&value, pixels + int64_t{y} * info.pitchLine + int64_t{x} * 4, 4);
      out.push_back(value);
    }
  }
  image.UnlockBuffer(lockRead);
  return out;
}

void RunPainter(FuzzBytes& in) {
  SSystem::g_cpuLogicalCount = in.Byte() % 2 != 0 ? 4 : 1;
  ZGLMultiImage target, zBuffer;
  // The two sizes are drawn apart, so a 48x48 target may get a 1x1 z-buffer. Both have 32 bits
  // because PixelsOutside requires four-byte pixels.
  if (target.CreateBuffer(1 + in.Byte() % 48, 1 + in.Byte() % 48, formatARGB, 32) != 0 ||
      zBuffer.CreateBuffer(1 + in.Byte() % 48, 1 + in.Byte() % 48, formatARGB, 32) != 0) {
    return;
  }
  std::vector<std::unique_ptr<ZGLMultiImage>> sources;
  for (int i = in.Byte() % 4; i > 0; --i) {
    sources.push_back(FuzzSourceImage(in));
  }
  const ZGLImageRect view = {in.Small(-4, 40), in.Small(-4, 40), in.Small(0, 48), in.Small(0, 48)};
  const bool withView = in.Byte() % 2 != 0;
  const bool withZ = in.Byte() % 2 != 0;
  // Declared after the images, so it is destroyed before them.
  ZGLPaintBuffer painter;
  const int attached = painter.AttachTargetImage(&target, withZ ? &zBuffer : nullptr, withView ? &view : nullptr);
  RequireResult(attached);
  // Stays empty when attaching is refused: then no pixel of either image may change, though the
  // draws below still run.
  ZGLImageRect clip = {0, 0, 0, 0};
  if (attached == 0) {
    painter.GetViewPort(&clip);
  }
  const std::vector<uint32_t> targetOutside = PixelsOutside(target, clip);
  const std::vector<uint32_t> zOutside = PixelsOutside(zBuffer, clip);
  for (int step = 0; step < 24 && !in.Empty(); ++step) {
    RunDraw(in, painter, sources);
  }
  // Painting is finished and the images are detached before they are locked again for the
  // comparison.
  painter.Flush();
  painter.DetachTargetImage();
  Require(PixelsOutside(target, clip) == targetOutside);
  Require(PixelsOutside(zBuffer, clip) == zOutside);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const image_fuzz::ImageBlockBalance balance;
  {
    FuzzBytes in(data, size);
    RunPainter(in);
  }
  balance.Check();
  return 0;
}
