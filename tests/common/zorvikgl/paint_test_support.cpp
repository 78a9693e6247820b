// The recording painter of the painting tests.
#include "paint_test_support.h"

namespace paint_test {

using namespace ZorvikGL;

VKL_IMPLEMENT_RUNTIME_CLASS(RecordingPainter, "paint_test::RecordingPainter", ZGLPaintParameterContext)

RecordingPainter::~RecordingPainter() {
  if (m_pDeleted != nullptr) {
    ++*m_pDeleted;
  }
}

int RecordingPainter::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  clears.push_back(clearFlags);
  return 0;
}

int RecordingPainter::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                                    unsigned flags) {
  return ZGLDrawContextInterface::FillRectangle(x, y, width, height, argb, z, flags);
}

int RecordingPainter::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) {
  shapes.push_back({ShapeCall::Polygon, std::vector<S2DVector>(points, points + count), argb, z, flags});
  return shapeResult;
}

int RecordingPainter::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) {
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
  shapes.push_back({ShapeCall::ThinLines, std::vector<S2DVector>(points, points + nLines + 1), argb, z, flags});
  return shapeResult;
}

int RecordingPainter::ResetGradient() { return 0; }

int RecordingPainter::SetLinearGradient(float, float, float, float, const uint32_t*, unsigned) { return 0; }

int RecordingPainter::SetConicGradient(float, float, float, const uint32_t*, unsigned) { return 0; }

}  // namespace paint_test
