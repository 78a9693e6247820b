// The records the software renderer and its rasteriser share: a queued
// primitive, the per-primitive pixel pipeline, the set-up triangles, their
// chunks and the job that hands them out, and the per-thread span buffers. Included by the renderer's
// own files only.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_software_renderer.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

// A triangle list in camera space, allocated in the renderer's arena.
struct S3DSoftwareRenderer::Primitive {
  Primitive* pNext;
  unsigned triangleCount;
  S3DMaterial* pMaterial;
  int32_t opacity;  // 0..256
  unsigned vertexCount;
  S3DVertexPosition* positions;
  S3DVertexPosition* normals;
  S2DVector* textureCoordinates;  // or null
  S3DVertexColorPair* colors;     // or null
  uint32_t* indices;              // three per triangle
};

// One row of a triangle: the covered span as 16.16 fixed point (first pixel
// (left + 0xFFFF) >> 16, last right >> 16) and the colour pairs at its ends.
struct S3DRasterRow {
  int32_t left;
  int32_t right;
  S3DVertexColorPair pairLeft;
  S3DVertexColorPair pairRight;
};
static_assert(sizeof(S3DRasterRow) == 24, "a row entry is 24 bytes");

// A corner of a triangle's outline on the screen, in pixels.
struct S3DRasterVertex {
  double x, y;
};

using S3DSpanStage = void (*)(const S3DSoftwareRenderer::TriangleRecord& record,
                              S3DSoftwareRenderer::ThreadContext& context);

// Chosen once per primitive: the colour source, the format fix-up, the
// vertex-colour modulation and the opacity stage (in this order), then the
// depth function that writes the row.
struct S3DSoftwareRenderer::Pipeline {
  S3DSpanStage stages[4] = {};
  unsigned stageCount = 0;
  S3DSpanStage depth = nullptr;
  int32_t opacity = 256;
  uint64_t flags = 0;
  bool coloured = false;
  ZGLImageInfo texture{};
  const uint8_t* pTexels = nullptr;
};

// A set-up triangle: its outline on the screen (its rows are found from it
// where they are drawn) and the planes its spans step along.
struct S3DSoftwareRenderer::TriangleRecord {
  int32_t firstRow = 0;
  int32_t lastRow = -1;
  int count = 0;  // corners of the outline (3, or 4 after near clipping)
  S3DRasterVertex outline[5];  // and the first again after the last
  // The corners' colour pairs, channel by channel (filter blue, green, red,
  // additive blue, green, red), in the same order.
  alignas(16) double channels[5][6];
  // Projection centre and focal length; the camera-space plane n·P = d.
  float cx = 0, cy = 0, f = 0;
  float nx = 0, ny = 0, nz = 0, d = 0;
  float t0 = 0;
  // Texture coordinate = (c[0]·X + c[1]·Y + c[2]·F) / T + c[3].
  float cu[4] = {}, cv[4] = {};
  // An orthographic view: depth = z0 + dx·x + dy·row at pixel (x, row),
  // which replaces the depth the stages give.
  bool ortho = false;
  float oz0 = 0, ozdx = 0, ozdy = 0;
};

// The triangles of one stretch of a primitive, set up by one thread: the
// visible ones in order, and for each band of rows the ones that reach it.
struct S3DSoftwareRenderer::TriangleChunk {
  std::vector<TriangleRecord> triangles;  // the first count are set up
  unsigned count = 0;
  std::vector<uint32_t> binStart;  // band b: binItems[binStart[b]] up to binItems[binStart[b + 1]]
  std::vector<uint32_t> binItems;  // indices into triangles
  std::vector<uint32_t> binFill;   // where the next item of each band goes
  std::atomic<bool> ready{false};  // set up, for the stretch being drawn
};

// One stretch of a primitive being drawn. Threads first take chunks of
// triangles to set up, then bands of rows, each drawing its band's
// triangles in order, chunk after chunk, as the chunks become ready.
struct S3DSoftwareRenderer::RasterJob {
  Pipeline pipeline;
  unsigned firstTriangle = 0;
  unsigned endTriangle = 0;
  unsigned chunkCount = 0;
  unsigned bandCount = 0;
  std::atomic<unsigned> nextChunk{0};
  std::atomic<unsigned> nextBand{0};
  std::atomic<int> users{0};
  // The target: the pixel at the clip rectangle's corner and its z entry.
  ZGLImageRect clip{};
  uint8_t* pPixels = nullptr;
  uint8_t* pZ = nullptr;
  int32_t pitch = 0;
  int32_t pitchZ = 0;
  // The clear each band gets before its triangles.
  bool clearColour = false;
  bool clearDepth = false;
  uint32_t clearArgb = 0;
  // The projection.
  float screen[3] = {};
  float zScale = 1;
  float zNear = 0;
};

struct S3DSoftwareRenderer::ThreadContext {
  std::vector<uint32_t> colour;
  std::vector<S3DVertexColorPair> pairs;
  std::vector<float> depth;
  const Pipeline* pPipeline = nullptr;
  uint8_t* pDestination = nullptr;
  uint8_t* pZ = nullptr;
  S3DVertexColorPair left{0xFFFFFF, 0};
  S3DVertexColorPair right{0xFFFFFF, 0};
  int32_t count = 0;
  int32_t room = 0;  // pixels from the span's first to the clip's right edge
  float X = 0, Y = 0, F = 0, T = 0;
  float orthoZ = 0;  // the depth of the row's first pixel in an orthographic view
  std::atomic<bool> busy{false};
  SSystem::SSignalEvent done;
  S3DSoftwareRenderer* pRenderer = nullptr;
  unsigned index = 0;

  // Spans of width pixels, and room for the stages that compute whole
  // groups of four past a span's end.
  void Reserve(size_t width) {
    colour.resize(width + 4);
    pairs.resize(width + 4);
    depth.resize(width + 4);
  }
};

// A shadow map as it was handed over: its depths (the view's camera-space z
// per texel) and how a world point lands on it.
struct S3DSoftwareRenderer::ShadowCopy {
  int32_t idLight = 0;
  int32_t width = 0;
  int32_t height = 0;
  std::vector<float> depth;  // row after row
  // World to the light's view: rows of the inverted axes, then the light.
  double axes[3][3] = {};
  double origin[3] = {};
  float screen = 0;  // 0: orthographic
  float scale = 1;
  float zNear = 0;
  float zFar = 0;
  float fixGap = 0;
  float varGap = 0;
};

}  // namespace ZorvikGL
