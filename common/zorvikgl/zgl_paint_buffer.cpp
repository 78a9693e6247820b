// ZorvikGL::ZGLPaintBuffer: attaching targets, clearing, shapes, gradients
// and image draws. The painting of rectangles and spans, on the calling
// thread or the workers, is in zgl_paint_buffer_painting.cpp.
#include "common/zorvikgl/zgl_paint_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <utility>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_paint_buffer_worker.h"
#include "common/zorvikgl/zgl_paint_pipeline.h"
#include "common/zorvikgl/zgl_paint_spans.h"

namespace ZorvikGL {

// Paints solid or gradient shapes and images into a locked rectangle of a target image, optionally
// with a z-buffer. AttachTargetImage locks the pixels and sizes the span storage and workers; the
// draws depend on that lock, and DetachTargetImage gives it back. A draw sets up the shared
// pipeline through PreparePaintFunctions, then either builds a span list for PaintSpans or fills
// m_jobRect for a rectangle painter. The pipeline, the span storage and the point array are reused
// from draw to draw, so each draw overwrites what the last one left there. Image draws that only
// move the image take the rectangle route, and the others go through spans and a sampler.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPaintBuffer, "ZorvikGL::ZGLPaintBuffer", ZGLPaintParameterContext)

namespace {

constexpr double kPaintBufferPi = 3.14159265358979323846;
// The depth of a cleared z entry: the float 2^127, farther than any draw.
constexpr uint32_t kFarthestZ = 0x7F000000;
// The largest inverse-affine coefficient 16.16 holds.
constexpr double kInverseFixedLimit = 2147483647.0;

// DrawImage asks this before IsTransformedAffine, whose comparisons are all false for NaN and
// would pass such a matrix off as a plain offset.
bool IsAffineFinite(const ZGLAffine& m) {
  return std::isfinite(m.a11) && std::isfinite(m.a21) && std::isfinite(m.a12) && std::isfinite(m.a22) &&
         std::isfinite(m.a13) && std::isfinite(m.a23);
}

// Looks at the scale and shear terms only, not the offset. The tolerance of 1e-5 moves a pixel
// 1000 columns away by about 0.01, so rounding noise from multiplied matrices does not force the
// slower sampling route.
bool IsTransformedAffine(const ZGLAffine& m) {
  return std::fabs(m.a11 - 1.0f) > 1e-5f || std::fabs(m.a22 - 1.0f) > 1e-5f || std::fabs(m.a12) > 1e-5f ||
         std::fabs(m.a21) > 1e-5f;
}

// Whether trunc(value * 128) has any of its low 7 bits set: the position
// falls between the 1/128 steps that smoothing ignores.
bool HasSubPixelOffset(float value) {
  // For 10.5, trunc(1344) mod 128 is 64, so there is an offset. For 10.005, trunc(1280.64) is 1280
  // and the remainder is 0, so the position counts as whole.
  return std::fmod(std::trunc(double{value} * 128.0), 128.0) != 0.0;
}

// Packed 4:2:2 formats, whose unpacker reads two bytes a pixel whatever
// the depth.
bool IsPackedYUVSource(uint32_t format) {
  const uint32_t type = format & formatTypeMask;
  return type == 0x104 || type == 0x204 || type == 0x304 || type == 0x404;
}

// Source pixels the samplers and fetches read: whole bytes, 1 to 4 of them
// read per pixel, within the pixel step (packed 4:2:2 pixels only as 16
// bits).
bool IsPaintableSource(const ZGLImageInfo& info) {
  // The limits 8 and 39 make depth / 8 come out as 1 to 4, the byte count DrawImageGeneral selects
  // a sampler with. The step test also turns away a zero or negative pixel pitch.
  return info.depth >= 8 && info.depth <= 39 && int64_t{info.pitchPixel} * 8 >= info.depth &&
         (!IsPackedYUVSource(info.format) || info.depth == 16);
}

// Targets the pipeline writes: 4-byte pixels, or packed 8, 16 or 24 bits.
bool IsPaintableTarget(const ZGLImageInfo& info) {
  if ((info.format & formatFlagBlock4x4) != 0) {
    return false;
  }
  // With a 4-byte step the depth may be smaller than the step, as with 24-bit pixels padded to 32.
  // With other steps the depth must fill the step exactly.
  if (info.pitchPixel == 4) {
    return info.depth >= 8 && info.depth <= 32;
  }
  return (info.depth == 8 || info.depth == 16 || info.depth == 24) && info.pitchPixel * 8 == int32_t(info.depth);
}

// rect (all of the image without one) within an image of this size; w or
// h 0 or less when nothing is left.
ZGLImageRect ClipToImage(const ZGLImageRect* rect, int32_t width, int32_t height) {
  if (rect == nullptr) {
    return {0, 0, width, height};
  }
  // The sums are 64-bit, so a rectangle whose x + w passes the 32-bit range does not wrap. For
  // example, {-5, 2, 20, 10} in a 10 by 8 image gives left 0, top 2, right 10 and bottom 8, thus
  // {0, 2, 10, 6}.
  const int64_t left = std::max<int64_t>(rect->x, 0);
  const int64_t top = std::max<int64_t>(rect->y, 0);
  const int64_t right = std::min<int64_t>(int64_t{rect->x} + rect->w, width);
  const int64_t bottom = std::min<int64_t>(int64_t{rect->y} + rect->h, height);
  return {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(std::max<int64_t>(right - left, 0)),
          static_cast<int32_t>(std::max<int64_t>(bottom - top, 0))};
}

S2DVector ApplyAffine(const ZGLAffine& a, const S2DVector& p) {
  return {a.a11 * p.x + a.a12 * p.y + a.a13, a.a21 * p.x + a.a22 * p.y + a.a23};
}

// A placement that squeezes the image to (almost) no area: below 1e-8 of a
// pixel per source pixel.
bool IsDegenerateAffine(const ZGLAffine& m) {
  // The comparison is negated so that a NaN determinant counts as degenerate too.
  return !(std::fabs(double{m.a11} * m.a22 - double{m.a12} * m.a21) > 1e-8);
}

// The inverse of m in 16.16 for the samplers; false when a coefficient
// does not fit (a far-away placement, or one that shrinks the image to
// less than 1/32768 of its size).
bool InvertToFixed(const ZGLAffine& m, ZGLPaintSampler& sampler) {
  // Divides by the determinant, so the caller must rule out a degenerate matrix first. Scale 2
  // with offset 10 gives f = 0.25, i11 = 0.5 (32768 in 16.16) and i13 = -5 (-327680): target x 10
  // maps back to source 0.
  const double f = 1.0 / (double{m.a11} * m.a22 - double{m.a12} * m.a21);
  const double coefficients[6] = {m.a22 * f, -m.a21 * f, -m.a12 * f, m.a11 * f,
                                  -(double{m.a22} * m.a13 - double{m.a12} * m.a23) * f,
                                  -(double{m.a11} * m.a23 - double{m.a21} * m.a13) * f};
  int32_t fixed[6];
  for (int k = 0; k < 6; ++k) {
    const double value = std::trunc(coefficients[k] * 65536.0);
    // Negated so that NaN and infinity fail as well. The sampler is written only after all six
    // values have passed, so a refusal leaves its coefficients as they were.
    if (!(std::fabs(value) <= kInverseFixedLimit)) {
      return false;
    }
    fixed[k] = static_cast<int32_t>(value);
  }
  sampler.i11 = fixed[0];
  sampler.i21 = fixed[1];
  sampler.i12 = fixed[2];
  sampler.i22 = fixed[3];
  sampler.i13 = fixed[4];
  sampler.i23 = fixed[5];
  return true;
}

// The bytes a locked region spans, [first, last).
std::pair<uintptr_t, uintptr_t> RegionBytes(const uint8_t* pixels, const ZGLImageInfo& info) {
  const auto start = reinterpret_cast<uintptr_t>(pixels);
  // A negative line pitch puts the last line at the lowest address. With 4 lines, pitch -100 and
  // start 1000, the lines begin at 700 to 1000, and the range ends after the pixels of the line at
  // 1000. Taking the minimum and maximum covers both directions.
  const intptr_t lines = intptr_t{info.pitchLine} * std::max(info.height - 1, 0);
  const uintptr_t top = std::min(start, start + lines), bottom = std::max(start, start + lines);
  return {top, bottom + uintptr_t(std::max(info.width, 0)) * uintptr_t(std::abs(info.pitchPixel))};
}

}  // namespace

// The pipeline and the workers are built by placement new in raw memory, so the destructor has to
// run their destructors by hand. All kMaxPaintWorkers are constructed whatever the processor
// count, because the destructor destroys that same number; m_nWorkers says how many an attached
// target uses.
ZGLPaintBuffer::ZGLPaintBuffer()
    : m_pPipeline(new (SSystem::AllocateMemory(sizeof(ZGLPaintPipeline))) ZGLPaintPipeline) {
  m_pWorkers = static_cast<Worker*>(SSystem::AllocateMemory(sizeof(Worker) * kMaxPaintWorkers));
  for (unsigned i = 0; i < kMaxPaintWorkers; ++i) {
    new (m_pWorkers + i) Worker;
  }
}

ZGLPaintBuffer::~ZGLPaintBuffer() {
  // Detaching comes first so that the images are unlocked while the pipeline and the workers still
  // exist.
  DetachTargetImage();
  for (unsigned i = 0; i < kMaxPaintWorkers; ++i) {
    m_pWorkers[i].~Worker();
  }
  vkl_stub_free(m_pWorkers);
  m_pPipeline->~ZGLPaintPipeline();
  vkl_stub_free(m_pPipeline);
}

// Takes coordinates of the whole image, while m_pTargetPixels is the top left pixel of the clip
// rectangle, as only that part is locked. With the clip at (10, 20), pixel (12, 21) lies one line
// pitch and two pixel pitches further on. The position must be inside the clip rectangle.
uint8_t* ZGLPaintBuffer::TargetPixel(int64_t x, int64_t y) const {
  return m_pTargetPixels + (y - m_rcClip.y) * m_infoTarget.pitchLine + (x - m_rcClip.x) * m_infoTarget.pitchPixel;
}

// Compares address ranges, not pixels: two rectangles side by side in one image count as
// overlapping although they share no pixel. The ranges are half-open, so regions that merely touch
// do not overlap.
bool ZGLPaintBuffer::OverlapsTarget(const uint8_t* pixels, const ZGLImageInfo& info) const {
  const auto [sourceFirst, sourceLast] = RegionBytes(pixels, info);
  const auto [targetFirst, targetLast] = RegionBytes(m_pTargetPixels, m_infoTarget);
  return sourceFirst < targetLast && targetFirst < sourceLast;
}

// Null without a z-buffer; otherwise the same reckoning as TargetPixel, since the z-buffer is
// locked with the same clip rectangle.
uint8_t* ZGLPaintBuffer::ZPixel(int64_t x, int64_t y) const {
  if (m_pZPixels == nullptr) {
    return nullptr;
  }
  return m_pZPixels + (y - m_rcClip.y) * m_infoZBuffer.pitchLine + (x - m_rcClip.x) * m_infoZBuffer.pitchPixel;
}

int ZGLPaintBuffer::AttachTargetImage(ZGLImageObject* image, ZGLImageObject* zBuffer, const ZGLImageRect* rect) {
  // The previous target goes even when the new one is then refused. The result is 3 without an
  // image, 1 when an image cannot be prepared, locked or painted to, and 0 on success.
  DetachTargetImage();
  if (image == nullptr) {
    return 3;
  }
  // An image another user holds locked refuses: its pixels cannot move.
  if (image->NormalizeToTexture(bufferNonPowerOf2) != 0 ||
      (zBuffer != nullptr && zBuffer->NormalizeToTexture(bufferNonPowerOf2) != 0)) {
    return 1;
  }
  if (ZGLPaintParameterContext::AttachTargetImage(image, zBuffer, rect) != 0 || m_rcViewPort.w <= 0 ||
      m_rcViewPort.h <= 0) {
    DetachTargetImage();
    return 1;
  }
  m_rcClip = m_rcViewPort;
  ZGLImageInfo info{};
  m_pTargetPixels = image->LockBuffer(&info, lockReadWrite, &m_rcClip);
  // Recorded before the checks below, so that DetachTargetImage releases the lock when one of them
  // fails. The z-buffer does the same with m_bZLocked.
  m_bTargetLocked = m_pTargetPixels != nullptr;
  m_infoTarget = info;
  // The locked region must have exactly the clip's size, because spans and rectangles are clipped
  // to m_rcClip alone and the painting then relies on those pixels being there.
  if (!m_bTargetLocked || !IsPaintableTarget(info) || info.width != m_rcClip.w || info.height != m_rcClip.h) {
    DetachTargetImage();
    return 1;
  }
  if (zBuffer != nullptr) {
    // The z-buffer must cover the clip rectangle with 4-byte entries.
    ZGLImageInfo whole{};
    if (zBuffer->GetImageInfo(&whole) != 0 || whole.width < int64_t{m_rcClip.x} + m_rcClip.w ||
        whole.height < int64_t{m_rcClip.y} + m_rcClip.h) {
      DetachTargetImage();
      return 1;
    }
    ZGLImageInfo zInfo{};
    m_pZPixels = zBuffer->LockBuffer(&zInfo, lockReadWrite, &m_rcClip);
    m_bZLocked = m_pZPixels != nullptr;
    m_infoZBuffer = zInfo;
    if (!m_bZLocked || zInfo.pitchPixel != 4 || (zInfo.format & formatFlagBlock4x4) != 0 ||
        zInfo.width != m_rcClip.w || zInfo.height != m_rcClip.h) {
      DetachTargetImage();
      return 1;
    }
  }
  // Sized once for the height of the clip rectangle. The draws build their lists in this storage
  // without growing it, so they must always clip to m_rcClip.
  m_arraySpanStorage.Expand(static_cast<unsigned>(ZGLSpanListBytes(m_rcClip.h)));
  // At least one worker is kept even if the processor count is reported as 0. Each is reserved for
  // a full clip width.
  m_nWorkers = std::clamp(SSystem::g_cpuLogicalCount, 1u, kMaxPaintWorkers);
  for (unsigned i = 0; i < m_nWorkers; ++i) {
    m_pWorkers[i].Reserve(m_rcClip.w);
  }
  return 0;
}

// lockWrite is handed over only when something was painted since the last flush. The flags and
// pointers are cleared at the end, so a second call does nothing and DetachTargetImage can be
// called at any stage of a failed attach.
void ZGLPaintBuffer::UnlockImages() {
  if (m_bTargetLocked) {
    m_pTarget->UnlockBuffer(m_bTargetModified ? lockWrite : 0);
  }
  if (m_bZLocked) {
    m_pZBuffer->UnlockBuffer(m_bZModified ? lockWrite : 0);
  }
  m_bTargetLocked = m_bZLocked = false;
  m_bTargetModified = m_bZModified = false;
  m_pTargetPixels = m_pZPixels = nullptr;
}

int ZGLPaintBuffer::DetachTargetImage() {
  // Unlocking precedes the base class's detach because it still goes through m_pTarget and
  // m_pZBuffer.
  UnlockImages();
  m_bSpansPrepared = false;
  m_rcClip = {0, 0, 0, 0};
  m_nWorkers = 0;
  return ZGLPaintParameterContext::DetachTargetImage();
}

// The images stay locked and can be painted on further. Clearing the modified flags means that a
// later unlock reports only what was painted after this flush.
int ZGLPaintBuffer::Flush() {
  if (m_bTargetLocked) {
    m_pTarget->FlushBuffer(m_bTargetModified ? lockWrite : 0);
  }
  if (m_bZLocked) {
    m_pZBuffer->FlushBuffer(m_bZModified ? lockWrite : 0);
  }
  m_bTargetModified = m_bZModified = false;
  return 0;
}

int ZGLPaintBuffer::Finish() { return Flush(); }

// Flags of 0 clear both buffers. The fill covers the locked clip rectangle, not the whole image,
// and ignores the transform and the gradient. A buffer that is not attached is skipped without an
// error.
int ZGLPaintBuffer::FillClearTarget(uint32_t argb, uint64_t clearFlags) {
  const bool both = clearFlags == 0;
  if (m_bTargetLocked && (both || (clearFlags & clearTargetColor) != 0)) {
    ZGLImageBuffer record;
    record.InitFromInfo(m_infoTarget);
    record.pPixels = m_pTargetPixels;
    zglFillImageBuffer(&record, &argb, nullptr);
    m_bTargetModified = true;
  }
  if (m_bZLocked && (both || (clearFlags & clearTargetZBuffer) != 0)) {
    ZGLImageBuffer record;
    record.InitFromInfo(m_infoZBuffer);
    record.pPixels = m_pZPixels;
    zglFillImageBuffer(&record, &kFarthestZ, nullptr);
    m_bZModified = true;
  }
  return 0;
}

int ZGLPaintBuffer::FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                                  unsigned flags) {
  const float left = static_cast<float>(x);
  const float top = static_cast<float>(y);
  // The sum is made in 64 bits before the conversion, so x + width cannot wrap. Going through
  // FillPolygon lets the current transform rotate or scale the rectangle.
  const float right = static_cast<float>(int64_t{x} + width);
  const float bottom = static_cast<float>(int64_t{y} + height);
  const S2DVector corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  return FillPolygon(corners, 4, argb, z, flags);
}

// Without an affine the caller's own array comes back. With one the result lies in m_arrayPoints
// and lasts only until the next transform, so use it up before asking for another.
const S2DVector* ZGLPaintBuffer::TransformPoints(const S2DVector* points, unsigned count, const ZGLAffine* affine) {
  if (affine == nullptr) {
    return points;
  }
  const ZGLAffine m = *affine;  // the points may lie in the array that grows
  S2DVector* out = m_arrayPoints.Expand(count);
  for (unsigned i = 0; i < count; ++i) {
    out[i] = ApplyAffine(m, points[i]);
  }
  return out;
}

// Only a solid fill of exactly 0 is refused, with 3. The colour 0x00FFFFFF passes, and with a
// gradient set the colour is not looked at.
int ZGLPaintBuffer::FillShapeRejection(uint32_t argb) const {
  return m_pPipeline->fill.mode == kPaintFillSolid && argb == 0 ? 3 : 0;
}

// Describes the fill to the pipeline as if it were a 32-bit ARGB source image, so shapes run
// through the same stages as images. The fill source is selected after PreparePaintFunctions,
// which sets up the same pipeline. The target counts as modified from here on.
void ZGLPaintBuffer::PrepareShapeFill(unsigned flags, uint32_t argb) {
  m_pPipeline->fill.colour = argb;
  ZGLImageInfo info{};
  info.format = formatARGB;
  info.depth = 32;
  info.pitchPixel = 4;
  PreparePaintFunctions(flags, &info, nullptr, 0, 0.0f, 0);
  m_pPipeline->source = SelectPaintFillSource(m_pPipeline->fill.mode);
  m_pPipeline->SelectSolidFill();
}

int ZGLPaintBuffer::FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) {
  if (points == nullptr || count < 3 || FillShapeRejection(argb) != 0) {
    return 3;
  }
  if (!m_bTargetLocked) {
    return 1;
  }
  const S2DVector* shape = TransformPoints(points, count, m_pTransform != nullptr ? &m_pTransform->affine : nullptr);
  // ZGLRect holds the last column and line themselves, hence the -1: a clip 100 wide at x 10 runs
  // from 10 to 109.
  const ZGLRect clip = {m_rcClip.x, m_rcClip.y, m_rcClip.x + m_rcClip.w - 1, m_rcClip.y + m_rcClip.h - 1};
  auto* list = reinterpret_cast<ZGLSpanList*>(m_arraySpanStorage.GetData());
  // A polygon that leaves no spans returns before PrepareShapeFill, so the target is not marked as
  // modified for nothing.
  if (!zglBuildPolygonSpans(list, &clip, shape, count, nullptr)) {
    return 0;
  }
  PrepareShapeFill(flags, argb);
  PaintSpans();
  return 0;
}

int ZGLPaintBuffer::DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) {
  if ((points == nullptr && count != 0) || FillShapeRejection(argb) != 0) {
    return 3;
  }
  // Unlike FillPolygon, which returns 1, a missing target is no error here.
  if (!m_bTargetLocked || count == 0) {
    return 0;
  }
  PrepareShapeFill(flags, argb);
  const S2DVector* shape = TransformPoints(points, count, m_pTransform != nullptr ? &m_pTransform->affine : nullptr);
  auto* list = reinterpret_cast<ZGLSpanList*>(m_arraySpanStorage.GetData());
  for (unsigned i = 0; i < count; ++i) {
    // Ties go to the even number in the default rounding mode: 2.5 paints column 2 and 3.5 column
    // 4.
    const double x = std::nearbyint(double{shape[i].x});
    const double y = std::nearbyint(double{shape[i].y});
    // Written as a negated range test so that a NaN coordinate is skipped too, before the casts to
    // int32_t below.
    if (!(x >= m_rcClip.x && x < int64_t{m_rcClip.x} + m_rcClip.w && y >= m_rcClip.y &&
          y < int64_t{m_rcClip.y} + m_rcClip.h)) {
      continue;
    }
    const int32_t column = static_cast<int32_t>(x);
    *list = {static_cast<int32_t>(y), static_cast<int32_t>(y), 1, 0};
    // One span covering exactly one pixel in 16.16: column 5 runs from 327680 to 393215. Points
    // are painted one by one, so a point given twice is painted twice.
    list->Spans()[0] = {column * 65536, column * 65536 + 0xFFFF, {0, 0}, {0, 0}};
    PaintSpans();
  }
  return 0;
}

int ZGLPaintBuffer::DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z,
                                  unsigned flags) {
  // nLines segments need nLines + 1 points, and UINT32_MAX is refused because that sum would wrap
  // to 0.
  if ((points == nullptr && nLines != 0) || nLines == UINT32_MAX || FillShapeRejection(argb) != 0) {
    return 3;
  }
  if (!m_bTargetLocked || nLines == 0) {
    return 0;
  }
  PrepareShapeFill(flags, argb);
  const S2DVector* shape =
      TransformPoints(points, nLines + 1, m_pTransform != nullptr ? &m_pTransform->affine : nullptr);
  const ZGLRect clip = {m_rcClip.x, m_rcClip.y, m_rcClip.x + m_rcClip.w - 1, m_rcClip.y + m_rcClip.h - 1};
  auto* list = reinterpret_cast<ZGLSpanList*>(m_arraySpanStorage.GetData());
  for (unsigned i = 0; i < nLines; ++i) {
    // Each segment after the first leaves out its start, which the one before has painted, so a
    // translucent colour is not blended twice at the joints. For A, B, C, A the flags are none,
    // then skip start, then both, as the last segment ends on the already painted A.
    unsigned segmentFlags = i > 0 ? segmentSkipStart : 0;
    if (points[i + 1].x == points[0].x && points[i + 1].y == points[0].y) {
      segmentFlags |= segmentSkipEnd;  // the outline closes at its first point
    }
    if (zglBuildSegmentSpans(list, &clip, &shape[i], &shape[i + 1], segmentFlags)) {
      PaintSpans();
    }
  }
  return 0;
}

// Only the mode changes. The colour table stays in m_arrayGradient until another gradient replaces
// it.
int ZGLPaintBuffer::ResetGradient() {
  m_pPipeline->fill.mode = kPaintFillSolid;
  return 0;
}

int ZGLPaintBuffer::SetLinearGradient(float x0, float y0, float x1, float y1, const uint32_t* colors,
                                      unsigned count) {
  if (colors == nullptr || count == 0) {
    return 3;
  }
  // The colours are copied to a new table before the swap, so they may come from the current
  // table. fill.table must be taken after the swap, since the old memory goes with the local
  // array.
  SSystem::SArray<uint32_t> table;
  std::copy(colors, colors + count, table.Expand(count));
  m_arrayGradient.Swap(table);
  ZGLPaintFill& fill = m_pPipeline->fill;
  const double dx = double{x1} - x0;
  const double dy = double{y1} - y0;
  const double lengthSquared = dx * dx + dy * dy;
  // Scales the direction so that its dot product with a pixel's offset from the start is the table
  // position. From (0, 0) to (100, 0) with 5 colours, the scale is 4 / 10000 and dx 0.04, so x 50
  // gives entry 2. Equal end points would divide by zero; they get scale 1 and a zero direction,
  // hence position 0 everywhere.
  const double scale = lengthSquared > 0.0 ? (count - 1.0) / lengthSquared : 1.0;
  fill.table = m_arrayGradient.GetData();
  fill.count = count;
  fill.x0 = x0;
  fill.y0 = y0;
  fill.dx = static_cast<float>(dx * scale);
  fill.dy = static_cast<float>(dy * scale);
  fill.mode = kPaintFillLinear;
  return 0;
}

int ZGLPaintBuffer::SetConicGradient(float x, float y, float angle, const uint32_t* colors, unsigned count) {
  if (colors == nullptr || count < 2) {
    return 3;
  }
  SSystem::SArray<uint32_t> table;
  std::copy(colors, colors + count, table.Expand(count));
  m_arrayGradient.Swap(table);
  ZGLPaintFill& fill = m_pPipeline->fill;
  fill.table = m_arrayGradient.GetData();
  fill.count = count;
  fill.x0 = x;
  fill.y0 = y;
  // Equals 4 pi minus the angle reduced to one turn, so it is above 2 pi and at most 4 pi, and
  // stays positive when an angle of -pi is added. For angle pi/2 it is 3.5 pi, and for -pi/2 the
  // floor is -1 and it is 2.5 pi.
  fill.angleOffset =
      static_cast<float>((std::floor(angle / (2.0 * kPaintBufferPi)) * 2.0 + 4.0) * kPaintBufferPi - angle);
  fill.mode = kPaintFillConic;
  return 0;
}

// Returns whether the pipeline needs the generic painter, which matters for rectangle draws only.
// sourceInfo must not be null; sourceImage may be, as for shapes, and then no palette is read.
bool ZGLPaintBuffer::PreparePaintFunctions(uint32_t flags, const ZGLImageInfo* sourceInfo, ZGLImageObject* sourceImage,
                                           uint32_t transparency, float z, uint32_t colour) {
  ZGLPaintSetup setup;
  setup.flags = flags;
  setup.source = sourceInfo;
  if (sourceImage != nullptr && (sourceInfo->format & formatFlagPalette) != 0) {
    uint32_t* palette = m_arrayPalette.Expand(256);
    // Entries the image does not supply stay 0 instead of keeping colours from an earlier draw.
    // The table is a member, so it outlives this call.
    std::fill(palette, palette + 256, 0u);
    sourceImage->GetPaletteTable(palette, 256);
    setup.palette = palette;
  }
  setup.targetFormat = m_infoTarget.format;
  setup.targetDepth = m_infoTarget.depth;
  setup.targetPitchPixel = m_infoTarget.pitchPixel;
  setup.hasZBuffer = m_bZLocked;
  setup.transparency = transparency;
  // -1 tells the pipeline that no transform is set, as opposed to one with a transparency of 0.
  setup.stackTransparency = m_pTransform != nullptr ? static_cast<int32_t>(m_pTransform->nTransparency) : -1;
  setup.z = z;
  setup.colour = colour;
  // Spans prepared earlier belong to the previous pipeline setup and cannot be painted with the
  // new one.
  m_bSpansPrepared = false;
  const bool generic = m_pPipeline->Prepare(setup);
  m_bTargetModified = true;
  // Keeps an earlier draw's mark: a draw that writes no z must not cancel the write-back of one
  // that did.
  m_bZModified = m_bZModified || m_pPipeline->writesZ;
  return generic;
}

int ZGLPaintBuffer::DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  if (param == nullptr || image == nullptr || !m_bTargetLocked) {
    return 3;
  }
  uint32_t flags = static_cast<uint32_t>(m_nPaintFlags) | param->nFlags;
  if ((image->GetBufferFlags() & bufferSampleNoSmooth) != 0) {
    flags |= paintUnsmoothStretch;
  }
  // Fixed positions are 16.16, so 98304 means 1.5. The offset is added to the translation terms,
  // so it applies after the image's own affine and is not scaled by it.
  const bool fixed = (flags & paintFixedPosition) != 0;
  const float x = fixed ? static_cast<float>(param->ptPaint.x / 65536.0) : static_cast<float>(param->ptPaint.x);
  const float y = fixed ? static_cast<float>(param->ptPaint.y / 65536.0) : static_cast<float>(param->ptPaint.y);
  ZGLAffine m = param->pAffine != nullptr ? *param->pAffine : kIdentityAffine;
  m.a13 += x;
  m.a23 += y;
  if (m_pTransform != nullptr) {
    m = MultiplyAffine(m_pTransform->affine, m);
  }
  const bool shaped = (flags & paintPolygonShaped) != 0 && param->pVertices != nullptr;
  if (shaped && param->countVertex < 3) {
    return 3;
  }
  ZGLImageInfo info{};
  if (image->GetImageInfo(&info) != 0) {
    return 1;
  }
  const bool blocks = (info.format & formatFlagBlock4x4) != 0;
  // Formats in 4x4 blocks skip this test, as their pixels have no byte layout of their own;
  // DrawImageGeneral samples them as 4-byte pixels.
  if (!blocks && !IsPaintableSource(info)) {
    return 3;
  }
  if (!IsAffineFinite(m)) {
    return 0;  // a placement that is not finite lands nowhere
  }
  const bool generic =
      PreparePaintFunctions(flags, &info, image, param->nTransparency, param->zOrder, param->rgbColorParam);
  const bool smooth = (flags & paintSmoothStretch) != 0 && (flags & paintUnsmoothStretch) == 0;
  // What remains for the rectangle route is an unshaped image that is only moved. At x 10.5 a
  // smoothed image is sampled, while an unsmoothed one is rounded to a whole pixel.
  if (shaped || blocks || IsTransformedAffine(m) ||
      (smooth && (HasSubPixelOffset(m.a13) || HasSubPixelOffset(m.a23)))) {
    return DrawImageGeneral(m, flags, image, sourceClip, *param);
  }
  // A rectangle has no span list to prepare. m_bSpansPrepared stays false, which PrepareImageBands
  // reports as false.
  if (m_bPrepareOnly) {
    return 0;
  }
  return DrawImageRectangle(m, image, sourceClip, generic);
}

bool ZGLPaintBuffer::PrepareImageBands(const ZGLPaintParam* param, ZGLImageObject* image,
                                       const ZGLImageRect* sourceClip, int32_t* first, int32_t* end) {
  m_bPrepareOnly = true;
  m_bSpansPrepared = false;
  const int result = DrawImage(param, image, sourceClip);
  m_bPrepareOnly = false;
  if (result != 0 || !m_bSpansPrepared) {
    m_bSpansPrepared = false;
    return false;
  }
  const auto& list = *reinterpret_cast<const ZGLSpanList*>(m_arraySpanStorage.GetData());
  *first = list.firstLine;
  *end = list.lastLine + 1;
  return true;
}

int ZGLPaintBuffer::DrawImageGeneral(const ZGLAffine& m, uint32_t flags, ZGLImageObject* image,
                                     const ZGLImageRect* sourceClip, const ZGLPaintParam& param) {
  ZGLImageInfo info{};
  const uint8_t* pixels = image->LockBuffer(&info, lockRead, nullptr);
  if (pixels == nullptr) {
    return 1;
  }
  ZGLImageObject::ReleaseLock unlock(image, lockRead);
  const bool blocks = (info.format & formatFlagBlock4x4) != 0;
  // Tested again on the locked description, since the pixel layout read from here on is the one
  // the lock returned.
  if (!blocks && !IsPaintableSource(info)) {
    return 3;
  }
  const ZGLImageRect region = ClipToImage(sourceClip, info.width, info.height);
  if (region.w <= 0 || region.h <= 0) {
    return 0;
  }
  const bool shaped = (flags & paintPolygonShaped) != 0 && param.pVertices != nullptr;
  const float w = static_cast<float>(region.w);
  const float h = static_cast<float>(region.h);
  // The corners start at 0, not at the source clip's position; the sampler adds that through x0
  // and y0. Vertices passed by the caller are therefore relative to the clipped region as well.
  const S2DVector corners[4] = {{0.0f, 0.0f}, {w, 0.0f}, {w, h}, {0.0f, h}};
  const S2DVector* vertices = shaped ? param.pVertices : corners;
  const unsigned count = shaped ? param.countVertex : 4;
  const S2DVector* shape = TransformPoints(vertices, count, &m);
  const ZGLRect clip = {m_rcClip.x, m_rcClip.y, m_rcClip.x + m_rcClip.w - 1, m_rcClip.y + m_rcClip.h - 1};
  auto* list = reinterpret_cast<ZGLSpanList*>(m_arraySpanStorage.GetData());
  ZGLPaintSampler& sampler = m_pPipeline->sampler;
  // The order matters: the degenerate test guards the division in InvertToFixed. Whichever test
  // fails, the draw paints nothing and still succeeds.
  if (IsDegenerateAffine(m) || !zglBuildPolygonSpans(list, &clip, shape, count, nullptr) ||
      !InvertToFixed(m, sampler)) {
    return 0;
  }
  sampler.pixels = pixels;
  // A source whose bytes overlap the target gets serial 0, while other draws get a new number,
  // because painting may change an overlapping source during the draw.
  sampler.drawSerial = OverlapsTarget(pixels, info) ? 0 : NextPaintDrawSerial();
  sampler.info = info;
  sampler.x0 = region.x;
  sampler.y0 = region.y;
  sampler.width = region.w;
  sampler.height = region.h;
  const int bytes = blocks ? 4 : static_cast<int>(info.depth / 8);
  const bool smooth = (flags & paintSmoothStretch) != 0 && (flags & paintUnsmoothStretch) == 0;
  m_pPipeline->source = SelectPaintImageSampler(blocks, bytes, info.pitchPixel == bytes, smooth);
  if (m_bPrepareOnly) {
    m_bSpansPrepared = true;
    return 0;
  }
  PaintSpans();
  return 0;
}

int ZGLPaintBuffer::DrawImageRectangle(const ZGLAffine& m, ZGLImageObject* image, const ZGLImageRect* sourceClip,
                                       bool generic) {
  ZGLImageInfo whole{};
  image->GetImageInfo(&whole);
  ZGLImageRect source = ClipToImage(sourceClip, whole.width, whole.height);
  // The position rounded (ties to even), far placements held far away.
  constexpr double kFar = 1099511627776.0;
  // The clamp to 2^40 keeps the cast to int64_t defined for huge floats and leaves room for the
  // differences below.
  int64_t x = static_cast<int64_t>(std::clamp(std::nearbyint(double{m.a13}), -kFar, kFar));
  int64_t y = static_cast<int64_t>(std::clamp(std::nearbyint(double{m.a23}), -kFar, kFar));
  int64_t left = source.x, top = source.y, width = source.w, height = source.h;
  // Cuts off what lies left of the clip and moves the source along: an image at x -5 with the clip
  // at 0 starts at source column 5 and is 5 narrower. The top edge is treated alike.
  if (x < m_rcClip.x) {
    left += m_rcClip.x - x;
    width -= m_rcClip.x - x;
    x = m_rcClip.x;
  }
  if (y < m_rcClip.y) {
    top += m_rcClip.y - y;
    height -= m_rcClip.y - y;
    y = m_rcClip.y;
  }
  width = std::min(width, int64_t{m_rcClip.x} + m_rcClip.w - x);
  height = std::min(height, int64_t{m_rcClip.y} + m_rcClip.h - y);
  // Leaves before locking when nothing is visible. Past this point both sizes are at least 1, so
  // the source rectangle lies within the image and fits 32 bits.
  if (width < 1 || height < 1) {
    return 0;
  }
  const ZGLImageRect lockRect = {static_cast<int32_t>(left), static_cast<int32_t>(top), static_cast<int32_t>(width),
                                 static_cast<int32_t>(height)};
  ZGLImageInfo info{};
  const uint8_t* pixels = image->LockBuffer(&info, lockRead, &lockRect);
  if (pixels == nullptr) {
    return 1;
  }
  ZGLImageObject::ReleaseLock unlock(image, lockRead);
  // A lock that returned another size than asked for would make the painter read outside the
  // region, as m_jobRect takes its size from lockRect.
  if (!IsPaintableSource(info) || info.width != lockRect.w || info.height != lockRect.h) {
    return 3;
  }
  m_jobRect = {TargetPixel(x, y), ZPixel(x, y), pixels, info.pitchLine, info.pitchPixel, lockRect.w, lockRect.h};
  // The write stage reads the source lines in place only as aligned 32-bit pixels.
  const bool inPlace = info.pitchPixel == 4 && m_pPipeline->sourceBytes == 4 &&
                       reinterpret_cast<uintptr_t>(pixels) % 4 == 0 && info.pitchLine % 4 == 0;
  if (generic || !inPlace) {
    PaintRectGeneric();
  } else {
    PaintRectSimple();
  }
  return 0;
}

}  // namespace ZorvikGL

// The object comes from new with no target attached, and the caller owns it.
extern "C" ZorvikGL::ZGLPaintContextInterface* zglCreatePaintBuffer() { return new ZorvikGL::ZGLPaintBuffer; }
