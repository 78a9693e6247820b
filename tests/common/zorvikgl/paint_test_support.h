// Helpers of the painting tests: a painter that records what reaches its
// primitives (built on the parameter context and the draw context, as the
// software paint buffer is), and comparisons of the painting value types.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <vector>

#include "common/zorvikgl/zgl_draw_context_interface.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_paint_parameter_context.h"

namespace ZorvikGL {

inline bool operator==(const S2DVector& a, const S2DVector& b) { return a.x == b.x && a.y == b.y; }
inline std::ostream& operator<<(std::ostream& out, const S2DVector& v) {
  return out << "(" << v.x << ", " << v.y << ")";
}
inline bool operator==(const ZGLAffine& a, const ZGLAffine& b) {
  return a.a11 == b.a11 && a.a21 == b.a21 && a.a12 == b.a12 && a.a22 == b.a22 && a.a13 == b.a13 && a.a23 == b.a23;
}
inline std::ostream& operator<<(std::ostream& out, const ZGLAffine& a) {
  return out << "{" << a.a11 << ", " << a.a21 << ", " << a.a12 << ", " << a.a22 << ", " << a.a13 << ", " << a.a23
             << "}";
}

}  // namespace ZorvikGL

namespace paint_test {

// What one DrawImage received, copied out of the caller's storage.
struct ImageDraw {
  ZorvikGL::ZGLPaintParam param;
  std::optional<ZorvikGL::ZGLAffine> affine;
  std::vector<ZorvikGL::S2DVector> vertices;
  ZorvikGL::ZGLImageObject* image;
  std::optional<ZorvikGL::ZGLImageRect> clip;
};

// One call of a point, line or polygon primitive.
struct ShapeCall {
  enum Kind { Points, ThinLines, Polygon } kind;
  std::vector<ZorvikGL::S2DVector> points;  // for ThinLines, nLines + 1 of them
  uint32_t argb;
  double z;
  unsigned flags;
};

// A list draw: how many entries and the first image.
struct ListDraw {
  unsigned count;
  ZorvikGL::ZGLImageObject* firstImage;
};

// Records its primitives and answers with the results set in it.
class RecordingPainter : public ZorvikGL::ZGLPaintParameterContext, public ZorvikGL::ZGLDrawContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(RecordingPainter, ZorvikGL::ZGLPaintParameterContext, ZorvikGL::ZGLDrawContextInterface)

 public:
  RecordingPainter() = default;
  explicit RecordingPainter(int* deleted) : m_pDeleted(deleted) {}
  ~RecordingPainter() override;

  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  int FillPolygon(const ZorvikGL::S2DVector* points, unsigned count, uint32_t argb, double z,
                  unsigned flags) override;
  int DrawImage(const ZorvikGL::ZGLPaintParam* param, ZorvikGL::ZGLImageObject* image,
                const ZorvikGL::ZGLImageRect* sourceClip) override;
  int DrawImageList(unsigned count, const ZorvikGL::ZGLPaintParam* params, ZorvikGL::ZGLImageObject* const* images,
                    const ZorvikGL::ZGLImageRect* sourceRects) override;
  int Flush() override;
  int Finish() override;
  int DrawPoints(const ZorvikGL::S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  int DrawThinLines(const ZorvikGL::S2DVector* points, unsigned nLines, uint32_t argb, double z,
                    unsigned flags) override;
  int ResetGradient() override;
  int SetLinearGradient(float x0, float y0, float x1, float y1, const uint32_t* colors, unsigned count) override;
  int SetConicGradient(float x, float y, float angle, const uint32_t* colors, unsigned count) override;

  std::vector<ImageDraw> draws;
  std::vector<ShapeCall> shapes;
  std::vector<ListDraw> lists;
  std::vector<uint64_t> clears;
  int flushes = 0;
  int shapeResult = 0;  // what the primitives answer
  int drawResult = 0;   // what DrawImage answers

 private:
  int* m_pDeleted = nullptr;
};

// Images for painting: made with every pixel `fill`, and their pixels read
// and written as 32-bit values row by row (pixels of other sizes as their
// low bytes).
std::unique_ptr<ZorvikGL::ZGLMultiImage> MakePaintImage(int width, int height, uint32_t fill = 0,
                                                        uint32_t format = ZorvikGL::formatARGB, uint32_t depth = 32);
void WritePaintPixels(ZorvikGL::ZGLImageObject& image, const std::vector<uint32_t>& values);
std::vector<uint32_t> ReadPaintPixels(ZorvikGL::ZGLImageObject& image);
uint32_t ReadPaintPixel(ZorvikGL::ZGLImageObject& image, int x, int y);

// Forces the worker count of painters attached from now on, and restores
// the processor count when it goes.
class ScopedPaintWorkers {
 public:
  explicit ScopedPaintWorkers(unsigned count);
  ~ScopedPaintWorkers();
  ScopedPaintWorkers(const ScopedPaintWorkers&) = delete;
  ScopedPaintWorkers& operator=(const ScopedPaintWorkers&) = delete;

 private:
  unsigned m_nSaved;
};

}  // namespace paint_test
