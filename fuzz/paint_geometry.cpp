// Drives the 2D painting geometry with values as scripts hand them in: any
// float bit pattern (NaN, infinities, huge values) for curves, transforms
// and warp grids, any int for rectangles and allocator sizes, limits and
// flags, and small images for draw lists and atlases. Every curve stays
// within its point bound, every placement inside its area and apart from
// the others, atlas frames keep their pixels' count, and every image block
// is released again.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_area_allocator.h"
#include "common/zorvikgl/zgl_draw_context_interface.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_parameter_context.h"
#include "common/zorvikgl/zgl_warp_grid.h"
#include "image_fuzz_support.h"
#include "paint_fuzz_support.h"

namespace {

using namespace ZorvikGL;
using image_fuzz::FuzzBytes;

// The most points one primitive call may see: a Bezier chain of the most
// segments the harness passes (64 points: 21 segments) at 4096 points, or
// 8 a segment.
constexpr unsigned kFuzzMaxPrimitivePoints = 4097;

using paint_fuzz::FuzzAffine;
using paint_fuzz::FuzzFloat;
using paint_fuzz::FuzzPoint;
using paint_fuzz::Require;

// A painter that reads every point it is given and counts the calls.
class FuzzPainter : public ZGLPaintParameterContext, public ZGLDrawContextInterface {
 public:
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  int FillRectangle(int32_t x, int32_t y, int32_t w, int32_t h, uint32_t argb, double z, unsigned flags) override {
    // The qualified name calls the shared implementation; a plain call would come back to this
    // override without end.
    return ZGLDrawContextInterface::FillRectangle(x, y, w, h, argb, z, flags);
  }
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t, double, unsigned) override {
    return Read(points, count);
  }
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject*, const ZGLImageRect* clip) override {
    Require(param != nullptr);
    if (param->pAffine != nullptr) {
      // A comparison instead of a conversion, as turning a NaN or a huge float into an integer is
      // undefined: a NaN adds 0, any other value 1.
      m_nSum += static_cast<uint32_t>(param->pAffine->a13 == param->pAffine->a13);
    }
    if (clip != nullptr) {
      m_nSum += static_cast<uint32_t>(clip->w);
    }
    return Read(param->pVertices, param->pVertices != nullptr ? param->countVertex : 0);
  }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
  int DrawPoints(const S2DVector* points, unsigned count, uint32_t, double, unsigned) override {
    return Read(points, count);
  }
  int DrawThinLines(const S2DVector* points, unsigned lines, uint32_t, double, unsigned) override {
    // A strip of n lines has n + 1 points: 4096 lines just reach the limit of 4097, and 0 lines
    // still read one point.
    return Read(points, lines + 1);
  }
  int ResetGradient() override { return 0; }
  int SetLinearGradient(float, float, float, float, const uint32_t*, unsigned) override { return 0; }
  int SetConicGradient(float, float, float, const uint32_t*, unsigned) override { return 0; }

  // Gives the reads a use; it wraps as unsigned numbers do, and no check looks at its value.
  uint32_t m_nSum = 0;

 private:
  int Read(const S2DVector* points, unsigned count) {
    // Checked before the loop, so a runaway count ends the run instead of reading on past the
    // points.
    Require(count <= kFuzzMaxPrimitivePoints);
    for (unsigned i = 0; i < count; ++i) {
      uint32_t bits;
      std::memcpy(&bits, &points[i].x, sizeof(bits));
      m_nSum += bits;
    }
    return 0;
  }
};

// Receives the meshes of DrawRunAsMesh and follows every index into the positions, colours and
// texture points, so an array shorter than its indices need is read past its end here, where a
// memory checker can see it.
class FuzzRenderBuffer : public S3DRenderBufferInterface {
 public:
  int AddIndexedTriangleList(S3DMaterial*, uint32_t, unsigned triangles, unsigned vertices,
                             const S3DVertexPosition* positions, const S3DVertexPosition*, const S2DVector* uv,
                             const S3DVertexColorPair* colors, const uint32_t* indices) override {
    for (unsigned i = 0; i < 3 * triangles; ++i) {
      // Must come before the reads: with 4 vertices, indices 0 to 3 pass and 4 ends the run.
      Require(indices[i] < vertices);
      m_nSum += static_cast<uint32_t>(positions[indices[i]].w == 0.0f) + colors[indices[i]].rgbMul +
                static_cast<uint32_t>(uv[indices[i]].x == uv[indices[i]].x);
    }
    return 0;
  }
  uint32_t m_nSum = 0;
};

// The four floats are read for every operation, also for those that take whole words instead.
// Remainders 6 and 7 both draw a Bezier curve.
void RunShape(FuzzBytes& in, FuzzPainter& painter) {
  const uint8_t op = in.Byte() % 8;
  const float a = FuzzFloat(in), b = FuzzFloat(in), c = FuzzFloat(in), d = FuzzFloat(in);
  switch (op) {
    case 0:
      painter.DrawEllipse(a, b, c, d, 1, 0, 0);
      break;
    case 1:
      painter.DrawArc(a, b, c, d, FuzzFloat(in), FuzzFloat(in), 1, 0, 0);
      break;
    case 2:
      painter.FillEllipse(a, b, c, d, 1, 0, 0);
      break;
    case 3:
      painter.FillArc(a, b, c, d, FuzzFloat(in), FuzzFloat(in), 1, 0, 0);
      break;
    case 4:
      painter.FillRectangle(static_cast<int32_t>(in.Word()), static_cast<int32_t>(in.Word()),
                            static_cast<int32_t>(in.Word()), static_cast<int32_t>(in.Word()), 1, 0, 0);
      break;
    case 5:
      painter.DrawThinLine(static_cast<int32_t>(in.Word()), static_cast<int32_t>(in.Word()),
                           static_cast<int32_t>(in.Word()), static_cast<int32_t>(in.Word()), 1, 0, 0);
      break;
    default: {
      // 0 to 63 points, so empty chains and counts that leave a segment incomplete come up as
      // well.
      std::vector<S2DVector> points(in.Byte() % 64);
      for (S2DVector& p : points) {
        p = FuzzPoint(in);
      }
      painter.DrawBezier(points.data(), static_cast<unsigned>(points.size()), 1, 0, 0);
      break;
    }
  }
}

// image is null when the run has no images, and goes to the painter as it is. What is pushed, set
// or attached here is not undone at the end, so later steps of the run draw with it.
void RunTransforms(FuzzBytes& in, FuzzPainter& painter, ZGLImageObject* image) {
  for (int step = 0; step < 8 && !in.Empty(); ++step) {
    const ZGLAffine affine = FuzzAffine(in);
    switch (in.Byte() % 8) {
      case 0:
        painter.PushTransformation();
        break;
      case 1:
        painter.PopTransformation();
        break;
      case 2:
        painter.AppendTransformation(&affine, in.Word());
        break;
      case 3:
        painter.SetTransformation(&affine, in.Word());
        break;
      case 4: {
        const ZGLImageRect view = {static_cast<int32_t>(in.Word()), static_cast<int32_t>(in.Word()),
                                   static_cast<int32_t>(in.Word()), static_cast<int32_t>(in.Word())};
        painter.AttachTargetImage(image, nullptr, in.Byte() % 2 != 0 ? &view : nullptr);
        // Starts without a value, so GetViewPort has to fill it even after AttachTargetImage
        // refused the image or the view.
        ZGLImageRect viewport;
        painter.GetViewPort(&viewport);
        Require(viewport.w >= 0 && viewport.h >= 0);
        break;
      }
      case 5: {
        const unsigned w = in.Byte() % 6, h = in.Byte() % 6;
        // A mesh of w by h cells has (w + 1) * (h + 1) corners, such as 18 for 5 by 2; with w or h
        // at 0 there are points but no cells. src is as long as dst, as one index serves both.
        std::vector<S2DVector> dst((w + 1) * (h + 1)), src(dst.size());
        for (size_t i = 0; i < dst.size(); ++i) {
          dst[i] = FuzzPoint(in);
          src[i] = FuzzPoint(in);
        }
        const ZGLImageRect clip = {in.Small(-8, 32), in.Small(-8, 32), in.Small(-8, 64), in.Small(-8, 64)};
        const ZGLPaintParam param = {in.Word(), {0, 0}, in.Word(), 0, 0, &affine, nullptr, 0};
        painter.DrawMesh(dst.data(), in.Byte() % 2 != 0 ? src.data() : nullptr, w, h, &param, image,
                         in.Byte() % 2 != 0 ? &clip : nullptr);
        break;
      }
      case 6: {
        const S2DVector dst[3] = {FuzzPoint(in), FuzzPoint(in), FuzzPoint(in)};
        const S2DVector src[3] = {FuzzPoint(in), FuzzPoint(in), FuzzPoint(in)};
        const ZGLPaintParam param = {in.Word(), {0, 0}, 0, 0, 0, nullptr, nullptr, 0};
        painter.DrawImageTriangle(dst, src, &param, image);
        break;
      }
      default:
        painter.ResetTransformation();
        break;
    }
    // Has to hold after every step, whatever words AppendTransformation and SetTransformation were
    // given.
    Require(painter.CurrentTransparency() >= 0 && painter.CurrentTransparency() <= 256);
  }
}

void RunWarpGrid(FuzzBytes& in) {
  const int columns = in.Small(-1, 6), rows = in.Small(-1, 6);
  // The limits keep the product small: 2 columns and 3 rows need 3 * 4 = 12 points, 63 by 63 need
  // 4096. A negative count, or one of 64 and more, leaves the grid empty.
  std::vector<S2DVector> grid(columns >= 0 && rows >= 0 && columns < 64 && rows < 64 ? (columns + 1) * (rows + 1) : 0);
  for (S2DVector& p : grid) {
    p = FuzzPoint(in);
  }
  // Without points the grid is null: whatever the counts say, nothing is read.
  const S2DVector* points = grid.empty() ? nullptr : grid.data();
  for (int i = 0; i < 4; ++i) {
    S2DVector out = {};
    if (zglMapWarpGridPoint(points, columns, rows, &out, FuzzPoint(in))) {
      Require(points != nullptr && columns >= 1 && rows >= 1);
    }
    if (zglUnmapWarpGridPoint(points, columns, rows, &out, FuzzPoint(in))) {
      // A point that was found must lie within the grid, edges included. A NaN fails as well,
      // since these comparisons are false for it.
      Require(points != nullptr && out.x >= 0 && out.y >= 0 && out.x <= columns && out.y <= rows);
    }
  }
}

// Rectangles that only touch are apart: one from 0 with width 4 and one at 4 fail on 4 < 4. The
// sums are taken in 64 bits, as x + w may pass INT32_MAX. An empty rectangle strictly inside
// another counts as overlapping.
bool Overlaps(const ZGLImageRect& a, const ZGLImageRect& b) {
  return int64_t{a.x} < int64_t{b.x} + b.w && int64_t{b.x} < int64_t{a.x} + a.w && int64_t{a.y} < int64_t{b.y} + b.h &&
         int64_t{b.y} < int64_t{a.y} + a.h;
}

// 240 of the 256 kinds give a side from 0 to 79, with 200 giving 40; the other 16 give any int,
// negative ones included.
int32_t FuzzSide(FuzzBytes& in) {
  const uint8_t kind = in.Byte();
  return kind < 0xF0 ? kind % 80 : static_cast<int32_t>(in.Word());
}

void RunAllocator(FuzzBytes& in) {
  ZGLAreaAllocator allocator(in.Byte() & 1, {FuzzSide(in), FuzzSide(in)}, {FuzzSide(in), FuzzSide(in)});
  if (in.Byte() % 2 == 0) {
    allocator.SetMaximumSize({INT32_MAX, INT32_MAX});
  }
  // Collects the placements of all steps, since the allocator lives on between them and later
  // areas must keep clear of earlier ones.
  std::vector<ZGLImageRect> placed;
  for (int step = 0; step < 8 && !in.Empty(); ++step) {
    std::vector<ZGLSize> sizes(1 + in.Byte() % 8);
    for (ZGLSize& size : sizes) {
      size = {FuzzSide(in), FuzzSide(in)};
    }
    std::vector<ZGLAreaAllocator::AreaNode*> nodes(sizes.size());
    std::vector<unsigned> order(sizes.size());
    const unsigned count =
        allocator.AllocateSorted(nodes.data(), sizes.data(), static_cast<unsigned>(sizes.size()), order.data());
    for (unsigned i = 0; i < count; ++i) {
      Require(order[i] < sizes.size() && nodes[order[i]] != nullptr);
    }
    const ZGLSize area = allocator.GetAreaSize();
    for (size_t i = 0; i < sizes.size(); ++i) {
      // A null node means the size found no place. The loop runs over all sizes, not over order,
      // so a node missing from order is checked too.
      if (nodes[i] == nullptr) {
        continue;
      }
      const ZGLImageRect r = nodes[i]->rcPlaced;
      Require(r.w == sizes[i].w && r.h == sizes[i].h && r.x >= 0 && r.y >= 0);
      Require(int64_t{r.x} + r.w <= area.w && int64_t{r.y} + r.h <= area.h);
      for (const ZGLImageRect& other : placed) {
        Require(!Overlaps(r, other));
      }
      placed.push_back(r);
    }
  }
}

// Sides below 512 pixels: frames of any 32-bit size reached gigabytes (the
// image core's own caps have tests of their own).
std::unique_ptr<ZGLMultiImage> FuzzImage(FuzzBytes& in) {
  auto image = std::make_unique<ZGLMultiImage>();
  // The result is not looked at: an image without a buffer is returned too, and the frame count
  // test below keeps the remainder from dividing by zero.
  image->CreateBuffer(in.Small(0, 24, 22), in.Small(0, 24, 22), image_fuzz::FuzzFormat(in), image_fuzz::FuzzDepth(in), 0,
                      1 + in.Byte() % 3, 0);
  if (image->GetFrameCount() > 1 && in.Byte() % 4 == 0) {
    image->SelectFrame(in.Byte() % image->GetFrameCount(), in.Small(-1, 3));
  }
  return image;
}

void RunDrawList(FuzzBytes& in, std::vector<std::unique_ptr<ZGLMultiImage>>& images, FuzzPainter& painter) {
  ZGLDrawImageParamList list;
  for (int step = 0; step < 12 && !in.Empty(); ++step) {
    list.m_affine = in.Byte() % 2 != 0 ? FuzzAffine(in) : ZGLAffine{1, 0, 0, 1, FuzzFloat(in), FuzzFloat(in)};
    // 0 to 299, so it also goes beyond 256, the most that CurrentTransparency may return.
    list.m_nTransparency = in.Word() % 300;
    const ZGLAffine affine = FuzzAffine(in);
    std::vector<S2DVector> vertices(in.Byte() % 8);
    for (S2DVector& p : vertices) {
      p = FuzzPoint(in);
    }
    const ZGLPaintParam draw = {in.Word(), {static_cast<int32_t>(in.Word()), static_cast<int32_t>(in.Word())},
                                in.Word(), FuzzFloat(in), in.Word(), in.Byte() % 2 != 0 ? &affine : nullptr,
                                vertices.data(), static_cast<uint32_t>(vertices.size())};
    const ZGLImageRect rect = {in.Small(-4, 32), in.Small(-4, 32), in.Small(-4, 32), in.Small(-4, 32)};
    ZGLImageObject* image = images.empty() || in.Byte() % 8 == 0 ? nullptr : images[in.Byte() % images.size()].get();
    // draw points at affine and vertices, which end with this step; the list has to take what it
    // needs now, since PaintTo runs after the loop.
    list.AppendImage(&draw, image, in.Byte() % 2 != 0 ? &rect : nullptr);
  }
  list.PaintTo(&painter);
  FuzzRenderBuffer buffer;
  const unsigned count = list.GetCount();
  // Step and length are drawn apart, so runs may overlap or leave gaps. The length is cut to what
  // is left, at most 2 entries from position 3 in a list of 5, or the arrays would be read past
  // their end.
  for (unsigned first = 0; first < count; first += 1 + in.Byte() % 4) {
    const unsigned length = std::min<unsigned>(count - first, 1 + in.Byte() % 4);
    list.DrawRunAsMesh({&buffer, in.Word(), in.Word(), in.Small(-1, 3), length, list.GetParams() + first,
                        list.GetImages() + first, list.GetSourceRects() + first});
  }
}

void RunAtlas(FuzzBytes& in, std::vector<std::unique_ptr<ZGLMultiImage>>& images) {
  std::vector<ZGLImageObject*> list;
  for (auto& image : images) {
    list.push_back(in.Byte() % 8 != 0 ? image.get() : nullptr);
  }
  const BuildAtlasParam param = {in.Byte(), in.Small(0, 4, 24), {FuzzSide(in), FuzzSide(in)},
                                 {in.Small(0, 256, 20), in.Small(0, 256, 20)}};
  unsigned placed = 0;
  SSystem::SArray<unsigned> indices;
  std::unique_ptr<ZGLImage> atlas(
      ZGLImage::BuildAtlas(list.data(), static_cast<unsigned>(list.size()), param, &placed, &indices));
  // An atlas is expected even from an empty list or one full of nulls, with one index for each
  // image placed.
  Require(atlas != nullptr && indices.GetLength() == placed);
  ZGLSize size;
  ZGLImage::EstimateAtlasSize(&size, list.data(), static_cast<unsigned>(list.size()), in.Byte() % 2 != 0,
                              in.Small(0, 4, 24), in.Small(0, 256, 20), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Made before the images and checked after the inner block has destroyed them; images still
  // alive at the check would count as not released.
  const image_fuzz::ImageBlockBalance balance;
  {
    FuzzBytes in(data, size);
    std::vector<std::unique_ptr<ZGLMultiImage>> images;
    const unsigned imageCount = in.Byte() % 5;
    for (unsigned i = 0; i < imageCount; ++i) {
      images.push_back(FuzzImage(in));
    }
    // Declared after images, so that it is destroyed first: AttachTargetImage was handed plain
    // pointers to them.
    FuzzPainter painter;
    for (int step = 0; step < 16 && !in.Empty(); ++step) {
      switch (in.Byte() % 6) {
        case 0:
        case 1:
          RunShape(in, painter);
          break;
        case 2:
          RunTransforms(in, painter, images.empty() ? nullptr : images[0].get());
          break;
        case 3:
          RunWarpGrid(in);
          break;
        case 4:
          RunAllocator(in);
          break;
        default:
          if (in.Byte() % 2 == 0) {
            RunDrawList(in, images, painter);
          } else {
            RunAtlas(in, images);
          }
          break;
      }
    }
  }
  balance.Check();
  return 0;
}
