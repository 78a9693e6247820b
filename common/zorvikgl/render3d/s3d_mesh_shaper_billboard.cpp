// Billboards and letters: four vertices and two triangles per image quad,
// added to a render buffer as indexed triangle lists, as few as the image
// allows.
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_float_vector_ops.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/zgl_image_no_shade_material_interface.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

namespace s3d_quad_detail {

using namespace s3d_float_ops;

// Stands in for a null colour array in BillboardGeometry::Fill: a multiplier with every bit set
// and nothing to add.
constexpr S3DVertexColorPair kNeutralColor = {0xFFFFFFFFu, 0};

// Whether count quads stay within the primitive caps.
bool QuadsFit(uint32_t count) {
  // The count is widened before multiplying, since 0x40000000 quads × 4 would wrap to 0 in 32 bits
  // and pass. The callers test this before they form 4 × count and 6 × count as plain 32-bit
  // sizes.
  return uint64_t{count} * 4 <= SSystem::kMaxPrimitiveVertices && uint64_t{count} * 6 <= SSystem::kMaxPrimitiveIndices;
}

// Joins the two halves of the flags given to SelectMaterial: paint flags 0x400 with option 1 give
// 0x100000400. The option must be widened first, because shifting a 32-bit value by 32 is
// undefined.
uint64_t SurfaceFlags(uint32_t paintFlags, uint32_t materialOption) {
  return (uint64_t{materialOption} << 32) | paintFlags;
}

S3DFloatVector Column(const S3DFloatMatrix& m, int column) {
  return {m.At(0, column), m.At(1, column), m.At(2, column)};
}

void SetColumn(S3DFloatMatrix& m, int column, const S3DFloatVector& v) {
  m.At(0, column) = v.x;
  m.At(1, column) = v.y;
  m.At(2, column) = v.z;
}

// Turns the first two columns by angle (radians): column 0 towards
// column 1.
void Roll(S3DFloatMatrix& m, double angle) {
  const float c = float(std::cos(angle)), s = float(std::sin(angle));
  // Both columns are copied before either is written, because each result mixes the two. At 90
  // degrees the old y becomes column 0 and the negated old x column 1. Column 2 is untouched, so a
  // normal taken from it does not depend on the roll.
  const S3DFloatVector x = Column(m, 0), y = Column(m, 1);
  SetColumn(m, 0, Plus(Times(x, c), Times(y, s)));
  SetColumn(m, 1, Minus(Times(y, c), Times(x, s)));
}

// Where a point is drawn when pushed depth further from the viewer; points
// at or within minimum of the viewer stay.
S3DFloatVector PushedAway(const S3DFloatVector& point, const S3DFloatVector& viewer, float depth, float minimum) {
  const S3DFloatVector d = Minus(point, viewer);
  const float length = float(d.Length());
  // Written as a negated comparison so that a NaN length also returns the point unchanged. With a
  // minimum of 0 it keeps a zero length out of the division below.
  if (!(length > minimum)) {
    return point;
  }
  // Scales the vector from the viewer, so the direction is kept and only the distance grows: a
  // point 10 away with depth 5 is scaled by 1.5 and lands 15 away.
  return Plus(viewer, Times(d, (length + depth) / length));
}

// The two triangles of quad i over vertices 4i … 4i + 3, as three pairs of
// corner numbers.
void QuadIndices(uint32_t* out, uint32_t i, const uint32_t (&corners)[6]) {
  for (int k = 0; k < 6; ++k) out[k] = 4 * i + corners[k];
}

// Everything of a billboard batch but its texture coordinates.
struct BillboardGeometry {
  const S3DFloatMatrix& viewRotation;
  const S3DFloatVector& viewer;
  const S3DMeshShaper::BILLBOARD_IMAGE& image;
  const S3DVertexPosition* positions;
  const S3DVertexColorPair* colors;
  const float* scales;
  const S3DVertexPosition* orientations;
  const float* stretches;

  // The quad's corner offsets: in the quad's plane for oriented billboards,
  // else along the view rotation's first two columns.
  void Offsets(S3DFloatVector (&offsets)[4], ZGLSize& size) const {
    S3DVertexPosition corners[4];
    size = image.GetCorners(corners);
    const S3DFloatVector x = Column(viewRotation, 0), y = Column(viewRotation, 1);
    for (int k = 0; k < 4; ++k) {
      offsets[k] = orientations ? S3DFloatVector{corners[k].x, corners[k].y, 0}
                                : Plus(Times(x, corners[k].x), Times(y, corners[k].y));
    }
  }

  // The frame of billboard i: the identity, or for an oriented billboard
  // turned to its direction, rolled and stretched along x.
  S3DFloatMatrix Frame(uint32_t i) const {
    S3DFloatMatrix m;
    m.SetIdentity();
    if (!orientations) return m;
    const S3DVertexPosition& o = orientations[i];
    m.RotateFromDirection({o.x, o.y, o.z});
    Roll(m, o.w);
    // Stretching comes after the roll, since Roll blends columns 0 and 1 and would otherwise
    // spread the stretch into both. A stretch of 3 makes a quad 10 wide 30 wide and leaves its
    // height alone.
    if (stretches) SetColumn(m, 0, Times(Column(m, 0), stretches[i]));
    return m;
  }

  // Needs room for 4 × count vertices and 6 × count indices. The texture coordinates in pvUVMap
  // are left for the caller to write.
  void Fill(const S3DMeshShaper::PRIMITIVE_ARRAYS& arrays, uint32_t count) const {
    S3DFloatVector offsets[4];
    ZGLSize size;
    Offsets(offsets, size);
    // One normal serves the whole batch, oriented billboards included: it faces against the view
    // direction, not along each quad's own axis.
    const S3DFloatVector normal = Times(Column(viewRotation, 2), -1);
    for (uint32_t i = 0; i < count; ++i) {
      S3DFloatVector p = XYZ(positions[i]);
      if (image.depthOffset != 0) p = PushedAway(p, viewer, image.depthOffset, 0);
      S3DVertexPosition* quad = arrays.pvVertex + 4 * i;
      for (uint32_t k = 0; k < 4; ++k) {
        const S3DFloatVector offset = scales ? Times(offsets[k], scales[i]) : offsets[k];
        quad[k] = {offset.x, offset.y, offset.z, 0};
        arrays.pvNormal[4 * i + k] = {normal.x, normal.y, normal.z, 0};
        arrays.pColor[4 * i + k] = colors ? colors[i] : kNeutralColor;
      }
      // Transforms the four offsets in place and adds the billboard's position, so scaling has to
      // be done on the offsets beforehand and never moves the position.
      S3DFloatMatrix::TransformVectors(Frame(i), quad, quad, 4, p);
      // The triangles share the diagonal from corner 1 to corner 2 and run the same way round.
      QuadIndices(arrays.pIndexedList + 6 * i, i, {0, 1, 2, 1, 3, 2});
    }
  }
};

// The end of the run of equal frame indices that starts at first.
uint32_t RunEnd(const uint32_t* frames, uint32_t first, uint32_t count) {
  uint32_t end = first + 1;
  while (end < count && frames[end] == frames[first]) ++end;
  return end;
}

// Texture coordinates of the rectangle (x, y, w, h), corner by corner.
void RectangleCoordinates(S2DVector* out, float x, float y, float w, float h) {
  out[0] = {x, y};
  out[1] = {x + w, y};
  out[2] = {x, y + h};
  out[3] = {x + w, y + h};
}

}  // namespace s3d_quad_detail

using namespace s3d_quad_detail;

// Take these pointers after PrepareVertices, not before: growing a work array releases its old
// memory.
S3DMeshShaper::PRIMITIVE_ARRAYS S3DMeshShaper::WorkArrays() {
  return {m_positions.GetData(), m_normals.GetData(), m_textureCoordinates.GetData(), m_colors.GetData(),
          m_indices.GetData()};
}

// Reads the image's size, so image must not be null; the batch methods check that first. A 64 × 32
// image anchored at (32, 16) with both scales 0.5 and angle 0 spans (−16, −8) to (16, 8).
ZGLSize S3DMeshShaper::BILLBOARD_IMAGE::GetCorners(S3DVertexPosition corners[4]) const {
  const ZGLSize size = image->GetSize();
  const double theta = double(angle) * M_PI / 180;
  const float c = float(std::cos(theta)), s = float(std::sin(theta));
  const float points[4][2] = {{0, 0}, {float(size.w), 0}, {0, float(size.h)}, {float(size.w), float(size.h)}};
  for (int k = 0; k < 4; ++k) {
    // The anchor is subtracted before scaling and turning, which keeps that image point at the
    // origin whatever the scale or angle.
    const float x = points[k][0] - anchorX, y = points[k][1] - anchorY;
    // Scales along the image's own axes first and turns afterwards, so unequal scales do not skew
    // the quad.
    corners[k] = {scaleX * c * x - scaleY * s * y, scaleX * s * x + scaleY * c * y, 0, 0};
  }
  return size;
}

void S3DMeshShaper::FillAtlasBillboardQuads(const PRIMITIVE_ARRAYS& arrays, const S3DFloatMatrix& viewRotation,
                                            const S3DFloatVector& viewer, const BILLBOARD_IMAGE& image,
                                            const ZGLImageRect* frameRects, uint32_t frameCount, uint32_t count,
                                            const S3DVertexPosition* positions, const uint32_t* frames,
                                            const S3DVertexColorPair* colors, const float* scales,
                                            const S3DVertexPosition* orientations, const float* stretches) {
  // Quad sizes come from image's own size, the same for every billboard; the frame rectangles
  // affect only the texture coordinates.
  const BillboardGeometry geometry{viewRotation, viewer, image, positions, colors, scales, orientations, stretches};
  geometry.Fill(arrays, count);
  for (uint32_t i = 0; i < count; ++i) {
    // Without frames there is no rectangle to fall back on: an empty one.
    const ZGLImageRect r = frameCount == 0 ? ZGLImageRect{0, 0, 0, 0}
                                           : frameRects[frames[i] < frameCount ? frames[i] : 0];
    RectangleCoordinates(arrays.pvUVMap + 4 * i, float(r.x), float(r.y), float(r.w), float(r.h));
  }
}

int S3DMeshShaper::AddBillboardQuads(S3DRenderBufferInterface* buffer, const S3DFloatMatrix& viewRotation,
                                     const S3DFloatVector& viewer, uint32_t paintFlags, uint32_t materialOption,
                                     const BILLBOARD_IMAGE& image, uint32_t count,
                                     const S3DVertexPosition* positions, const S3DVertexColorPair* colors,
                                     const float* scales, const S3DVertexPosition* orientations,
                                     const float* stretches) {
  // Tested before the image, so an empty batch answers 0 even without one.
  if (count == 0) {
    return 0;
  }
  if (image.image == nullptr || !QuadsFit(count)) {
    return 1;
  }
  PrepareVertices(4 * count, 6 * count);
  const PRIMITIVE_ARRAYS arrays = WorkArrays();
  const BillboardGeometry geometry{viewRotation, viewer, image, positions, colors, scales, orientations, stretches};
  geometry.Fill(arrays, count);
  ZGLImageRect region = {0, 0, 0, 0};
  // May set region to where the image lies in the material's texture. Only its x and y are read
  // below; the width and height come from the image itself.
  S3DMaterial* material = ZGLImageNoShadeMaterialInterface::SelectMaterial(
      image.image, &region, SurfaceFlags(paintFlags | billboardSmoothing, materialOption));
  const ZGLSize size = image.image->GetSize();
  for (uint32_t i = 0; i < count; ++i) {
    RectangleCoordinates(arrays.pvUVMap + 4 * i, float(region.x), float(region.y), float(size.w), float(size.h));
  }
  return buffer->AddIndexedTriangleList(material, 0, 2 * count, 4 * count, arrays.pvVertex, arrays.pvNormal,
                                        arrays.pvUVMap, arrays.pColor, arrays.pIndexedList);
}

// Tries one list over a shared texture first and falls back to one AddBillboardQuads call per run
// of frames. The first way returns the buffer's result, the second 0 whatever its lists answered.
int S3DMeshShaper::BuildBillboardQuads(S3DRenderBufferInterface* buffer, const S3DFloatMatrix& viewRotation,
                                       const S3DFloatVector& viewer, uint32_t paintFlags, uint32_t materialOption,
                                       const BILLBOARD_IMAGE& image, uint32_t count,
                                       const S3DVertexPosition* positions, const uint32_t* frames,
                                       const S3DVertexColorPair* colors, const float* scales,
                                       const S3DVertexPosition* orientations, const float* stretches) {
  if (count == 0) {
    return 0;
  }
  if (image.image == nullptr || !QuadsFit(count)) {
    return 1;
  }
  // Added here and not in AddBillboardQuads, so a direct caller of that method passes the flag
  // itself. The changed flags also reach the per-run calls below.
  if (colors) paintFlags |= billboardVertexAlpha;
  const uint32_t frameCount = image.image->GetFrameCount();
  // Rounded up to multiples of 16 instead of 256: 17 frames prepare 32 rectangles.
  ZGLImageRect* rects = Prepare(m_frameRectangles, frameCount, 16);
  if (ZGLImageObject* atlas = image.image->NewAnimationReference(rects, frameCount)) {
    PrepareVertices(4 * count, 6 * count);
    const PRIMITIVE_ARRAYS arrays = WorkArrays();
    S3DMaterial* material = ZGLImageNoShadeMaterialInterface::SelectMaterial(
        atlas, nullptr, SurfaceFlags(paintFlags | billboardSmoothing, materialOption));
    FillAtlasBillboardQuads(arrays, viewRotation, viewer, image, rects, frameCount, count, positions, frames, colors,
                            scales, orientations, stretches);
    const int result = buffer->AddIndexedTriangleList(material, 0, 2 * count, 4 * count, arrays.pvVertex,
                                                      arrays.pvNormal, arrays.pvUVMap, arrays.pColor,
                                                      arrays.pIndexedList);
    // Handed over once drawn: a target may delete what it is given at once.
    buffer->AddTemporaryObject(atlas);
    return result;
  }
  // One list per run of equal frame index, each frame's image made once.
  SSystem::SArray<ZGLImageObject*> frameImages;
  // end is set before any continue, so skipped runs are stepped over too. Frames 2, 2, 5, 2 make
  // three lists but only two images.
  for (uint32_t first = 0, end = 0; first < count; first = end) {
    const uint32_t frame = frames[first];
    end = RunEnd(frames, first, count);
    if (frame >= frameCount) {
      continue;  // past the frames (a negative index included): nothing to draw it with
    }
    // The frame was checked against frameCount, so frame + 1 cannot overflow. The null test that
    // follows relies on new elements starting as null.
    if (frame >= frameImages.GetLength()) frameImages.SetLength(frame + 1);
    if (frameImages[frame] == nullptr) frameImages[frame] = image.image->NewReference(nullptr, int(frame), 0);
    // The slot stays null after a failure, so a later run of the same frame asks for its image
    // again.
    if (frameImages[frame] == nullptr) {
      continue;
    }
    // A copy, so anchor, scales, angle and depth offset carry over while only the image changes.
    BILLBOARD_IMAGE run = image;
    run.image = frameImages[frame];
    // Moves an optional array to the run's first element and keeps null as null, since
    // AddBillboardQuads counts from 0 and reads null as absent.
    auto at = [first](const auto* array) { return array ? array + first : nullptr; };
    AddBillboardQuads(buffer, viewRotation, viewer, paintFlags, materialOption, run, end - first, positions + first,
                      at(colors), at(scales), at(orientations), at(stretches));
  }
  // Handed over only after the last run, because a later run may draw with the same frame image
  // again.
  for (ZGLImageObject* frameImage : frameImages) {
    if (frameImage != nullptr) buffer->AddTemporaryObject(frameImage);
  }
  return 0;
}

int S3DMeshShaper::AddLetterQuads(S3DRenderBufferInterface* buffer, const LETTER_STYLE& style, ZGLImageObject* image,
                                  uint32_t count, const ZGLImageRect* glyphOffsets, const LETTER_QUAD* letters) {
  if (count == 0) {
    return 0;
  }
  if (image == nullptr || !QuadsFit(count)) {
    return 1;
  }
  // The paint flags go through as given: smoothing is not added here as it is for billboards.
  S3DMaterial* material =
      ZGLImageNoShadeMaterialInterface::SelectMaterial(image, nullptr, SurfaceFlags(style.paintFlags, style.materialOption));
  PrepareVertices(4 * count, 6 * count);
  const PRIMITIVE_ARRAYS arrays = WorkArrays();
  S3DFloatMatrix base = style.viewRotation;
  // The style's roll is in degrees and is applied once for the run, while a letter's own roll
  // below is in radians.
  Roll(base, double(style.roll) * M_PI / 180);
  // Materials that take texture coordinates as fractions of the image.
  float uScale = 1, vScale = 1;
  const ZGLSize size = image->GetSize();
  // Both sizes must be positive before either is divided by; otherwise coordinates stay in pixels.
  // With a width of 256, a glyph at x 64 gets u = 0.25.
  if (material != nullptr && (material->front.flagsShading & shadingNormalizedUVScale) != 0 && size.w > 0 &&
      size.h > 0) {
    uScale = 1.0f / float(size.w);
    vScale = 1.0f / float(size.h);
  }
  for (uint32_t i = 0; i < count; ++i) {
    const LETTER_QUAD& letter = letters[i];
    S3DFloatVector p = {letter.x, letter.y, letter.z};
    // The offset is also the minimum distance: with 5, a letter 20 away is drawn at 25, while one
    // 4 away stays where it is.
    if (style.depthOffset != 0) p = PushedAway(p, style.viewer, style.depthOffset, style.depthOffset);
    S3DFloatMatrix r = base;
    if (style.flags & letterOriented) {
      r.RotateFromDirection({letter.directionX, letter.directionY, letter.directionZ});
      Roll(r, letter.roll);
    }
    // Edges are measured from the anchor and then scaled: width 12, anchor 2 and scale 0.5 put
    // left at −1 and right at 5.
    const float left = -letter.anchorX * letter.scaleX, top = -letter.anchorY * letter.scaleY;
    const float right = (float(letter.width) - letter.anchorX) * letter.scaleX;
    const float bottom = (float(letter.height) - letter.anchorY) * letter.scaleY;
    const S3DVertexPosition corners[4] = {{left, top, 0, 0}, {right, top, 0, 0}, {left, bottom, 0, 0},
                                          {right, bottom, 0, 0}};
    S3DFloatMatrix::TransformVectors(r, arrays.pvVertex + 4 * i, corners, 4, p);
    // Taken from the letter's own matrix after any turning, so oriented letters have their own
    // normals, unlike oriented billboards.
    const S3DFloatVector normal = Times(Column(r, 2), -1);
    for (uint32_t k = 0; k < 4; ++k) {
      arrays.pvNormal[4 * i + k] = {normal.x, normal.y, normal.z, 0};
      arrays.pColor[4 * i + k] = {letter.rgbMul, letter.rgbAdd};
    }
    // Without offsets the glyph position is taken as already lying within image.
    const float gx = float(letter.glyphX + (glyphOffsets ? glyphOffsets[i].x : 0));
    const float gy = float(letter.glyphY + (glyphOffsets ? glyphOffsets[i].y : 0));
    RectangleCoordinates(arrays.pvUVMap + 4 * i, gx * uScale, gy * vScale, float(letter.width) * uScale,
                         float(letter.height) * vScale);
    // Split along the diagonal from corner 0 to corner 3, and run the opposite way round to the
    // billboards' triangles over the same corner order.
    QuadIndices(arrays.pIndexedList + 6 * i, i, {0, 2, 3, 0, 3, 1});
  }
  return buffer->AddIndexedTriangleList(material, 0, 2 * count, 4 * count, arrays.pvVertex, arrays.pvNormal,
                                        arrays.pvUVMap, arrays.pColor, arrays.pIndexedList);
}

}  // namespace ZorvikGL
