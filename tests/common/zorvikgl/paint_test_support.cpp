// The recording painter of the painting tests.
#include "paint_test_support.h"

#include <cstring>

#include "common/system/s_platform_services.h"

namespace paint_test {

using namespace ZorvikGL;

// Stands in for a real painter and gives the painting tests direct access to pixels. Primitives
// that reach RecordingPainter are appended to its public lists and answered with shapeResult or
// drawResult, while FillRectangle and DrawImageList go on into the base classes. The image helpers
// share one locked walk over the rows, so writing, reading and filling agree on pitch and pixel
// size. ScopedPaintWorkers changes a process-wide processor count for as long as it lives.
VKL_IMPLEMENT_RUNTIME_CLASS(RecordingPainter, "paint_test::RecordingPainter", ZGLPaintParameterContext)

RecordingPainter::~RecordingPainter() {
  // The counter belongs to the test and must outlive the painter; a default-constructed painter
  // has none.
  if (m_pDeleted != nullptr) {
    ++*m_pDeleted;
  }
}

int RecordingPainter::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  clears.push_back(clearFlags);
  return 0;
}

// Records nothing itself: the draw context's own version runs, so a test sees only the primitives
// which that version calls.
int RecordingPainter::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                                    unsigned flags) {
  return ZGLDrawContextInterface::FillRectangle(x, y, width, height, argb, z, flags);
}

int RecordingPainter::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) {
  shapes.push_back({ShapeCall::Polygon, std::vector<S2DVector>(points, points + count), argb, z, flags});
  return shapeResult;
}

int RecordingPainter::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  // The copied param still holds the caller's pAffine and pVertices pointers. After the call, read
  // the matrix and vertices from draw.affine and draw.vertices instead.
  ImageDraw draw{*param, std::nullopt, {}, image, std::nullopt};
  if (param->pAffine != nullptr) {
    draw.affine = *param->pAffine;
  }
  if (param->pVertices != nullptr) {
    draw.vertices.assign(param->pVertices, param->pVertices + param->countVertex);
  }
  if (sourceClip != nullptr) {
    draw.clip = *sourceClip;
  }
  draws.push_back(draw);
  return drawResult;
}

int RecordingPainter::DrawImageList(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                                    const ZGLImageRect* sourceRects) {
  // images[0] is read only for a non-empty list, since an empty one may come without an array.
  lists.push_back({count, count != 0 ? images[0] : nullptr});
  return ZGLPaintParameterContext::DrawImageList(count, params, images, sourceRects);
}

int RecordingPainter::Flush() {
  ++flushes;
  return 0;
}

int RecordingPainter::Finish() { return Flush(); }

int RecordingPainter::DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) {
  shapes.push_back({ShapeCall::Points, std::vector<S2DVector>(points, points + count), argb, z, flags});
  return shapeResult;
}

int RecordingPainter::DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z,
                                    unsigned flags) {
  // Lines share their end points, so 3 lines read 4 points.
  shapes.push_back({ShapeCall::ThinLines, std::vector<S2DVector>(points, points + nLines + 1), argb, z, flags});
  return shapeResult;
}

int RecordingPainter::ResetGradient() { return 0; }

int RecordingPainter::SetLinearGradient(float, float, float, float, const uint32_t*, unsigned) { return 0; }

int RecordingPainter::SetConicGradient(float, float, float, const uint32_t*, unsigned) { return 0; }

namespace {

// Calls visit(row address, info) for every row of image locked with flags.
template <class Visit>
void ForEachPaintRow(ZGLImageObject& image, uint32_t flags, Visit visit) {
  ZGLImageInfo info{};
  uint8_t* pixels = image.LockBuffer(&info, flags, nullptr);
  // ASSERT_NE returns from this function, so after a failed lock no row is visited and nothing is
  // unlocked.
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < info.height; ++y) {
    visit(pixels + static_cast<ptrdiff_t>(y) * info.pitchLine, info, y);
  }
  image.UnlockBuffer(flags);
}

}  // namespace

std::unique_ptr<ZGLMultiImage> MakePaintImage(int width, int height, uint32_t fill, uint32_t format,
                                              uint32_t depth) {
  auto image = std::make_unique<ZGLMultiImage>();
  EXPECT_EQ(image->CreateBuffer(width, height, format, depth), 0);
  // Formats in 4x4 blocks have no single pixels to write, so fill is ignored for them.
  if ((format & formatFlagBlock4x4) == 0) {
    WritePaintPixels(*image, std::vector<uint32_t>(static_cast<size_t>(width) * height, fill));
  }
  return image;
}

void WritePaintPixels(ZGLImageObject& image, const std::vector<uint32_t>& values) {
  ForEachPaintRow(image, lockReadWrite, [&values](uint8_t* row, const ZGLImageInfo& info, int y) {
    for (int x = 0; x < info.width; ++x) {
      const uint32_t value = values[static_cast<size_t>(y) * info.width + x];
      // Copies the low bytes of the value on a little-endian processor: depth 8 takes one byte,
      // depth 24 three.
      std::memcpy(row + static_cast<ptrdiff_t>(x) * info.pitchPixel, &value, static_cast<size_t>(info.depth / 8));
    }
  });
}

std::vector<uint32_t> ReadPaintPixels(ZGLImageObject& image) {
  std::vector<uint32_t> values;
  ForEachPaintRow(image, lockRead, [&values](uint8_t* row, const ZGLImageInfo& info, int) {
    for (int x = 0; x < info.width; ++x) {
      // Starts at zero so that the bytes above a shallower pixel's depth read as 0.
      uint32_t value = 0;
      std::memcpy(&value, row + static_cast<ptrdiff_t>(x) * info.pitchPixel, static_cast<size_t>(info.depth / 8));
      values.push_back(value);
    }
  });
  return values;
}

uint32_t ReadPaintPixel(ZGLImageObject& image, int x, int y) {
  return ReadPaintPixels(image)[static_cast<size_t>(y) * image.GetWidth() + x];
}

// Nested scopes must end in reverse order, because each one puts back the count it found.
ScopedPaintWorkers::ScopedPaintWorkers(unsigned count) : m_nSaved(SSystem::g_cpuLogicalCount) {
  SSystem::g_cpuLogicalCount = count;
}

ScopedPaintWorkers::~ScopedPaintWorkers() { SSystem::g_cpuLogicalCount = m_nSaved; }

}  // namespace paint_test
