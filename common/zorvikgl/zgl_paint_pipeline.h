// The paint pipeline of the software painter: before every drawing
// operation a chain of line functions is chosen from the paint flags, the
// pixel formats, the transparency and the z-buffer use; the painters then
// run it over each line or span: fetch or sample the source into a line of
// 32-bit working pixels, convert it, apply colour operations, and combine it
// with the destination (and the z-buffer).
//
// Pixel rules (bytes B, G, R, A of premultiplied working pixels; "over" is
// C = min(255, s.C + ((d.C * (256 - s.A)) >> 8)), A = 255 - (((255 - d.A) *
// (256 - s.A)) >> 8); Ta[i] = (i * (256 - c)) >> 8, Tb[i] = (i * c) >> 8 for
// the transparency c):
// - write table, by source alpha and c: copy (d = s, alpha 255); blend
//   (colours Ta[s] + Tb[d], alpha 255 - Tb[255 - d.A]); over (s = 0 keeps d,
//   s.A >= 254 stores s with alpha 255); scaled over (s scaled by 256 - c).
// - z-ordered write: where s != 0 and z <= the stored z: s.A < 254 draws
//   over, else stores s with alpha 255 and z.
// - functions (bits 24-27 of the flags when bits 24-31 are not 0): add,
//   subtract, multiply, divide, max, min, screen (6), move, multiply by
//   alpha, destination alpha mask; 7 and 11-15 fall back to the write table.
//   With a function and z order, the function combines first and the z
//   stage then keeps the combined pixel where z <= the stored z (storing z),
//   the destination elsewhere.
// - colour apply (bits 16-19 when bits 16-23 are not 0): colour add,
//   colour multiply, alpha multiply, colour mask; a paletted source is
//   looked up first, a straight-alpha source premultiplied next, and a
//   transparency the write function cannot carry scales the source last.
#pragma once

#include <cstdint>

#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

struct ZGLPaintPipeline;

// Source functions produce count pixels of target line y from column x on.
using ZGLPaintSourceFunction = void (*)(const ZGLPaintPipeline& pipeline, uint32_t* out, int32_t x, int32_t y,
                                        int32_t count, uint32_t* scratch);
// Colour-apply functions change a line of source pixels in place.
using ZGLPaintApplyFunction = void (*)(const ZGLPaintPipeline& pipeline, uint32_t* line, int32_t count);
// Write functions combine source pixels into a destination line of 32-bit
// pixels (any alignment), testing and writing z entries (floats) when
// their stage uses z.
using ZGLPaintWriteFunction = void (*)(const ZGLPaintPipeline& pipeline, uint8_t* destination, uint8_t* z,
                                       const uint32_t* source, int32_t count);

inline constexpr int kPaintFillSolid = 0;
inline constexpr int kPaintFillLinear = 1;
inline constexpr int kPaintFillConic = 2;

// What the fill sources paint with.
struct ZGLPaintFill {
  int mode = kPaintFillSolid;
  uint32_t colour = 0;              // solid fills
  const uint32_t* table = nullptr;  // gradient colours
  unsigned count = 0;
  float x0 = 0.0f;  // gradient origin or centre
  float y0 = 0.0f;
  float dx = 0.0f;  // linear: table positions per pixel
  float dy = 0.0f;
  float angleOffset = 0.0f;  // conic
};

// The image the samplers read: pixel (0, 0) of a locked image, the region
// they sample (positions are limited to it) and the inverse of the draw's
// affine in 16.16 (source u = i11 x + i12 y + i13, v = i21 x + i22 y + i23
// for target pixel (x, y), relative to the region).
struct ZGLPaintSampler {
  const uint8_t* pixels = nullptr;
  ZGLImageInfo info{};
  int32_t x0 = 0;
  int32_t y0 = 0;
  int32_t width = 0;
  int32_t height = 0;
  int32_t i11 = 0, i21 = 0, i12 = 0, i22 = 0, i13 = 0, i23 = 0;
  // Names the draw for the bilinear sampler's kept lines; 0 keeps none
  // (while the target is the image itself, its lines change as it paints).
  uint64_t drawSerial = 0;
};

// A serial for ZGLPaintSampler::drawSerial, never 0.
uint64_t NextPaintDrawSerial();

// A worker's lines, each of the clip's width.
struct ZGLPaintLineBuffers {
  uint32_t* source;
  uint32_t* destination;
  uint32_t* z;
  uint32_t* scratch;
};

// What one drawing operation paints with.
struct ZGLPaintSetup {
  uint32_t flags = 0;
  const ZGLImageInfo* source = nullptr;  // its format and depth
  const uint32_t* palette = nullptr;     // 256 entries of a paletted source
  uint32_t targetFormat = 0;
  uint32_t targetDepth = 0;
  int32_t targetPitchPixel = 4;
  bool hasZBuffer = false;
  uint32_t transparency = 0;  // of the draw (0 opaque, 256 invisible; above 2^31 counts as 256)
  int32_t stackTransparency = -1;  // of the transformation stack's top, -1 without one
  float z = 0.0f;
  uint32_t colour = 0;  // the colour parameter P
};

inline constexpr int kMaxPaintApplyStages = 4;

struct ZGLPaintPipeline {
  uint32_t transparency = 0;
  float z = 0.0f;
  uint32_t colour = 0;
  ZGLPaintSourceFunction source = nullptr;
  ZGLLineFunction converter = nullptr;
  ZGLLineFunction unpacker = nullptr;  // source pixels of sourceBytes bytes to working pixels
  ZGLLineFunction destinationUnpacker = nullptr;
  ZGLLineFunction destinationPacker = nullptr;
  bool copyZ = false;  // z tested against a copy: the z-buffer is not written
  ZGLPaintApplyFunction apply[kMaxPaintApplyStages] = {};
  int countApply = 0;
  ZGLPaintWriteFunction write = nullptr;
  ZGLPaintWriteFunction writeZ = nullptr;  // the z stage after a function
  bool writesZ = false;  // the z-buffer changes
  bool sourceAlpha = false;
  int sourceBytes = 4;  // bytes per source pixel, 1 to 4
  bool solidOpaque = false;  // every source pixel is solidPixel and lands as it is
  uint32_t solidPixel = 0;
  uint8_t ta[256] = {};
  uint8_t tb[256] = {};
  uint32_t palette[256] = {};
  ZGLPaintFill fill;
  ZGLPaintSampler sampler;

  // Chooses every stage for setup (the source function is the caller's).
  // True when any stage besides the write function is needed (converter,
  // unpacker, destination unpacker or packer, colour apply, z order), so
  // that rectangles need the generic painter.
  bool Prepare(const ZGLPaintSetup& setup);
  // After a fill source is chosen: a solid opaque colour whose only stage
  // is the over write lands unchanged, and is then written directly.
  void SelectSolidFill();
  // Whether a line costs no more than the image core's kernels: the source
  // read as it is (lines of an image, or a solid fill) and a copy or over
  // write, without any other stage.
  bool IsKernelWork(bool sourceAsItIs) const;
};

// The fill source of fill.mode.
ZGLPaintSourceFunction SelectPaintFillSource(int mode);
// The image sampler: BC1 blocks, else by bytes per pixel, whether they are
// packed (pitchPixel equals the byte count) and smoothing (bilinear for
// packed 4-byte pixels only).
ZGLPaintSourceFunction SelectPaintImageSampler(bool blocks, int bytes, bool packed, bool smooth);

// Every stage after the source on one line whose source pixels are in
// buffers.source: converter, destination unpacker, z copy, colour apply,
// write (and the z stage), destination packer.
void RunPaintStages(const ZGLPaintPipeline& pipeline, const ZGLPaintLineBuffers& buffers, uint8_t* destination,
                    uint8_t* z, int32_t count);
// Reads count source pixels of bytes bytes pitchPixel apart from line into
// buffers.source as working pixels (unpacked when the pipeline has an
// unpacker).
void FetchPaintSourceRow(const ZGLPaintPipeline& pipeline, const ZGLPaintLineBuffers& buffers, const uint8_t* line,
                         int32_t pitchPixel, int32_t count);

}  // namespace ZorvikGL
