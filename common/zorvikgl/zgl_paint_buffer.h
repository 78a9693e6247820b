// ZorvikGL::ZGLPaintBuffer: the software 2D painter. It paints into a
// locked target image (and optionally tests and writes a z-buffer image of
// 32-bit float entries) inside a clip rectangle, with the transformation
// stack, transparency and paint flags of the parameter context and the
// shapes of the draw context.
//
// Every drawing operation becomes either a rectangle of whole source lines
// placed at an integer position (untransformed images) or a list of spans,
// one per target line, built from a polygon or a segment; a pipeline of
// line functions chosen once per operation (zgl_paint_pipeline.h) runs over
// each line. Work of 16384 pixels or more is spread over up to four workers
// (min(SSystem::g_cpuLogicalCount, 4) at attach), each woken for at least
// 16384 pixels, unless only the image core's kernels write the lines
// (copies, over and solid fills go at memory speed on the calling thread);
// workers take bands of neighbouring lines, write disjoint lines, and every
// operation returns once all of them are done.
//
// A paint buffer serves one thread at a time. While attached, the target
// and the z-buffer stay locked (read-write) and are normalised to 4-byte
// pixels; Flush makes the painted pixels visible to other users without
// unlocking.
#pragma once

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_draw_context_interface.h"
#include "common/zorvikgl/zgl_paint_parameter_context.h"

namespace ZorvikGL {

struct ZGLPaintLineBuffers;
struct ZGLPaintPipeline;
struct ZGLSpanList;

class ZORVIK_API ZGLPaintBuffer : public ZGLPaintParameterContext, public ZGLDrawContextInterface {
  VKL_DECLARE_RUNTIME_CLASS(ZGLPaintBuffer, ZGLPaintParameterContext, ZGLDrawContextInterface)

 public:
  // No target, an empty stack, paintSmoothStretch, a solid fill and no
  // workers until a target is attached.
  ZGLPaintBuffer();
  ZGLPaintBuffer(const ZGLPaintBuffer&) = delete;
  ZGLPaintBuffer& operator=(const ZGLPaintBuffer&) = delete;
  ~ZGLPaintBuffer() override;

  // Detaches first, then: 3 without image; 1, attached to nothing, when the
  // image or the z-buffer refuses to be normalised (another user holds it
  // locked), the clip rectangle (the image within rect) is empty, the
  // target cannot be locked, holds BC1 blocks or pixels other than packed
  // 8, 16, 24 or 4-byte ones, or the z-buffer has no 4-byte entries
  // covering the clip rectangle or cannot be locked; 0 otherwise.
  int AttachTargetImage(ZGLImageObject* image, ZGLImageObject* zBuffer, const ZGLImageRect* rect) override;
  // Unlocks both images (with lockWrite when painted) and forgets them. 0.
  int DetachTargetImage() override;
  // Fills the clip rectangle of the target with argb (clearTargetColor)
  // and of the z-buffer with the farthest depth 2^127 (clearTargetZBuffer);
  // 0 clears both. The transformation stack does not apply. 0.
  int FillClearTarget(uint32_t argb, uint64_t clearFlags) override;
  // The polygon of the rectangle's four corners. z is not used.
  int FillRectangle(int32_t x, int32_t y, int32_t width, int32_t height, uint32_t argb, double z,
                    unsigned flags) override;
  // Fills the convex polygon (transformed by the stack's top) with the
  // current fill. 3 for fewer than 3 points, or a solid fill of colour 0; 1
  // without a target; 0 otherwise, also when nothing is visible.
  int FillPolygon(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  // Paints image (or sourceClip of it) placed by param: through the
  // rectangle path when it lands untransformed on whole pixels, else
  // through spans of its outline (or of param's polygon) sampling the
  // source. 3 without image or target, for a source whose pixels are not 8
  // to 39 bits deep (BC1 blocks aside; packed 4:2:2 pixels 16 bits) or a
  // polygon of fewer than 3 vertices; 1 when the source cannot be read; 0 otherwise, also when
  // nothing is visible or the placement is too far gone to invert (not
  // finite, or no longer a 16.16 mapping).
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip) override;
  // DrawImage split for a caller's own job over target lines. Prepare
  // does all DrawImage does but paint and is true when the draw samples
  // the source along spans (a transformed or sub-pixel placement) and has
  // lines to paint, [*first, *end) of the target; PaintImageBand then
  // paints target lines [first, end) of it (clipped to those), from any
  // thread with bands that do not overlap, until the next operation. The
  // caller keeps image's pixels where they are meanwhile, and may write
  // each source line until a band reads it. False, having painted nothing,
  // otherwise: DrawImage then paints it (or nothing is visible).
  bool PrepareImageBands(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* sourceClip,
                         int32_t* first, int32_t* end);
  void PaintImageBand(int32_t first, int32_t end) const;
  // Hands the painted pixels to the images' counterparts. 0.
  int Flush() override;
  int Finish() override;

  // Paints each point's pixel (rounded, ties to even). 3 for a solid fill
  // of colour 0 or no points; 0 otherwise.
  int DrawPoints(const S2DVector* points, unsigned count, uint32_t argb, double z, unsigned flags) override;
  // Paints nLines connected segments through nLines + 1 points, each pixel
  // once: a segment leaves out its start pixel (the previous one painted
  // it), and the end pixel when it closes the outline at point 0.
  int DrawThinLines(const S2DVector* points, unsigned nLines, uint32_t argb, double z, unsigned flags) override;
  int ResetGradient() override;
  // Colour table positions 0 to count - 1 from (x0, y0) to (x1, y1); one
  // colour fills solidly. 3, keeping the fill, without colours.
  int SetLinearGradient(float x0, float y0, float x1, float y1, const uint32_t* colors, unsigned count) override;
  // One turn around (x, y) from angle sweeps the colours from the first to
  // the last. 3, keeping the fill, for fewer than 2 colours.
  int SetConicGradient(float x, float y, float angle, const uint32_t* colors, unsigned count) override;

  // Chooses the pipeline of one drawing operation; true when rectangles
  // need the generic painter. Marks the target (and a z-buffer that z order
  // writes) as painted.
  bool PreparePaintFunctions(uint32_t flags, const ZGLImageInfo* sourceInfo, ZGLImageObject* sourceImage,
                             uint32_t transparency, float z, uint32_t colour);
  // Run the pipeline over the rectangle DrawImage prepared (the write stage
  // alone, or every stage) or over the current span list.
  void PaintRectSimple();
  void PaintRectGeneric();
  void PaintSpans();

  // The locked target and z-buffer for a painter of its own (the 3D
  // rasteriser): the clip rectangle, the pixels at its top-left corner
  // (null while nothing is attached), the line pitches and the target's
  // pixel size in bytes.
  struct LockedTarget {
    ZGLImageRect rcClip;
    uint8_t* pPixels;
    int32_t pitchLine;
    int32_t pitchPixel;
    uint8_t* pZ;
    int32_t pitchZ;
  };
  LockedTarget GetLockedTarget() const {
    return {m_rcClip, m_pTargetPixels, m_infoTarget.pitchLine, m_infoTarget.pitchPixel, m_pZPixels,
            m_infoZBuffer.pitchLine};
  }
  // Marks what such a painter wrote, so that unlocking publishes it.
  void MarkPainted(bool target, bool zBuffer) {
    m_bTargetModified = m_bTargetModified || target;
    m_bZModified = m_bZModified || (zBuffer && m_bZLocked);
  }

  unsigned GetWorkerCount() const { return m_nWorkers; }
  // How many paintings went to the workers since construction.
  unsigned GetParallelPaintCount() const { return m_nParallelPaints; }

  class PaintRectSimpleProc;
  class PaintRectGenericProc;
  class PaintTransformedGenericProc;

 private:
  struct Worker;
  // The rectangle DrawImage paints: its first lines and their pitches.
  struct RectJob {
    uint8_t* pDestination;
    uint8_t* pZ;
    const uint8_t* pSource;
    int32_t nSourcePitch;
    int32_t nSourcePixel;
    int32_t nWidth;
    int32_t nHeight;
  };

  uint8_t* TargetPixel(int64_t x, int64_t y) const;
  uint8_t* ZPixel(int64_t x, int64_t y) const;
  // Whether the locked source's bytes meet the locked target's.
  bool OverlapsTarget(const uint8_t* pixels, const ZGLImageInfo& info) const;
  void UnlockImages();
  void PrepareShapeFill(unsigned flags, uint32_t argb);
  int FillShapeRejection(uint32_t argb) const;
  void PaintSpanLine(const ZGLPaintLineBuffers& buffers, int32_t line) const;
  void PaintRectLine(Worker& worker, bool generic, const uint8_t* source, uint8_t* destination, uint8_t* z) const;
  void PaintRect(bool generic);
  // How many workers paint this many pixels (1: the calling thread alone).
  unsigned PaintWorkersFor(uint64_t pixels, bool kernelWork) const;
  int DrawImageGeneral(const ZGLAffine& m, uint32_t flags, ZGLImageObject* image, const ZGLImageRect* sourceClip,
                       const ZGLPaintParam& param);
  int DrawImageRectangle(const ZGLAffine& m, ZGLImageObject* image, const ZGLImageRect* sourceClip,
                         bool generic);
  const S2DVector* TransformPoints(const S2DVector* points, unsigned count, const ZGLAffine* affine);

  ZGLImageRect m_rcClip = {0, 0, 0, 0};
  ZGLImageInfo m_infoTarget{};
  ZGLImageInfo m_infoZBuffer{};
  uint8_t* m_pTargetPixels = nullptr;  // the clip rectangle's first pixel
  uint8_t* m_pZPixels = nullptr;
  bool m_bTargetLocked = false;
  bool m_bZLocked = false;
  bool m_bTargetModified = false;
  bool m_bZModified = false;
  bool m_bPrepareOnly = false;   // DrawImage stops before painting
  bool m_bSpansPrepared = false;  // and left a span draw to paint
  ZGLPaintPipeline* m_pPipeline;
  SSystem::SArray<uint8_t> m_arraySpanStorage;
  SSystem::SArray<S2DVector> m_arrayPoints;
  SSystem::SArray<uint32_t> m_arrayGradient;
  SSystem::SArray<uint32_t> m_arrayPalette;
  Worker* m_pWorkers = nullptr;
  unsigned m_nWorkers = 0;
  unsigned m_nParallelPaints = 0;
  RectJob m_jobRect{};
};

}  // namespace ZorvikGL

extern "C" {

// Makes a new software paint buffer: the inner painter of every paint
// context.
ZORVIK_API ZorvikGL::ZGLPaintContextInterface* zglCreatePaintBuffer();

}  // extern "C"
