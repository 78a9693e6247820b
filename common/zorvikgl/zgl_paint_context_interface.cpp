// ZorvikGL::ZGLPaintContextInterface: the class record, image lists drawn
// image by image, and meshes and triangles of images drawn as images.
#include "common/zorvikgl/zgl_paint_context_interface.h"

#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "common/zorvikgl/zgl_paint_param.h"

namespace ZorvikGL {

namespace {

// Every triangle of a mesh but the last may wait and go in any order.
constexpr uint32_t kMeshTriangleFlags = paintPolygonShaped | paintDelayable | paintOrderNoCare;

}  // namespace

// Reduces image lists, image triangles and meshes to calls of the virtual DrawImage, so a painter
// that can draw one image can reuse them. The triangle and mesh helpers work on a copy of the
// caller's parameter record and point its affine and vertices at locals. Those pointers hold just
// for the duration of a DrawImage call, so a painter that defers a draw has to copy what they
// point to. The list helper hands back its last draw's result, while the mesh helper drops the
// results of its draws.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPaintContextInterface, "ZorvikGL::ZGLPaintContextInterface", SSystem::SObject)

int ZGLPaintContextInterface::DrawEachImage(unsigned count, const ZGLPaintParam* params, ZGLImageObject* const* images,
                                            const ZGLImageRect* sourceRects) {
  if (count == 0) {
    return 0;
  }
  if (params == nullptr || images == nullptr) {
    return 3;
  }
  int result = 0;
  // A failing draw does not stop the list, and a later one replaces its result: answers of 1 and
  // then 0 give 0.
  for (unsigned i = 0; i < count; ++i) {
    result = DrawImage(params + i, images[i], sourceRects != nullptr ? sourceRects + i : nullptr);
  }
  return result;
}

int ZGLPaintContextInterface::DrawTriangleOfImage(const S2DVector destination[3], const S2DVector source[3],
                                                  const ZGLPaintParam* param, ZGLImageObject* image) {
  if (destination == nullptr || source == nullptr || param == nullptr) {
    return 3;
  }
  // The solver takes the source triangle first, the reverse of this method's own parameter order;
  // swapped arguments would give the inverse mapping.
  const ZGLAffine affine = AffineOfTrianglePair(source, destination);
  ZGLPaintParam copy = *param;
  copy.nFlags |= paintPolygonShaped;
  copy.pAffine = &affine;
  copy.pVertices = source;
  copy.countVertex = 3;
  return DrawImage(&copy, image, nullptr);
}

int ZGLPaintContextInterface::DrawMeshAsTriangles(const S2DVector* destinationMesh, const S2DVector* sourceMesh,
                                       unsigned widthMesh, unsigned heightMesh, const ZGLPaintParam* param,
                                       ZGLImageObject* image, const ZGLImageRect* sourceClip) {
  if (image == nullptr || destinationMesh == nullptr || param == nullptr) {
    return 3;
  }
  if (widthMesh == 0 || heightMesh == 0) {
    return 0;
  }
  // The clip serves to lay out an even source grid. The draws below pass no clip rectangle, so
  // with a sourceMesh it has no effect.
  ZGLImageRect clip;
  if (sourceClip != nullptr) {
    clip = *sourceClip;
  } else {
    ZGLImageInfo info{};
    image->GetImageInfo(&info);
    clip = {0, 0, info.width, info.height};
  }
  const float cellWidth = static_cast<float>(clip.w) / static_cast<float>(widthMesh);
  const float cellHeight = static_cast<float>(clip.h) / static_cast<float>(heightMesh);
  // A row has one more point than it has cells. With widthMesh 2 the stride is 3, and the cell at
  // r 0, c 1 reads points 1, 2, 4 and 5.
  const size_t stride = size_t{widthMesh} + 1;

  ZGLAffine affine = kIdentityAffine;
  S2DVector corners[4];  // S00, S01, S10, S11: each triangle reads three in a row
  ZGLPaintParam local = *param;
  local.nFlags |= kMeshTriangleFlags;
  local.pAffine = &affine;
  local.countVertex = 3;
  for (unsigned r = 0; r < heightMesh; ++r) {
    for (unsigned c = 0; c < widthMesh; ++c) {
      const size_t i00 = r * stride + c;
      const size_t i10 = i00 + stride;
      const S2DVector dst[4] = {destinationMesh[i00], destinationMesh[i00 + 1], destinationMesh[i10],
                                destinationMesh[i10 + 1]};
      if (sourceMesh != nullptr) {
        corners[0] = sourceMesh[i00];
        corners[1] = sourceMesh[i00 + 1];
        corners[2] = sourceMesh[i10];
        corners[3] = sourceMesh[i10 + 1];
      } else {
        const float x = static_cast<float>(clip.x) + static_cast<float>(c) * cellWidth;
        const float y = static_cast<float>(clip.y) + static_cast<float>(r) * cellHeight;
        corners[0] = {x, y};
        corners[1] = {x + cellWidth, y};
        corners[2] = {x, y + cellHeight};
        corners[3] = {x + cellWidth, y + cellHeight};
      }
      // The first triangle is S00, S01, S10 and the second S01, S10, S11, sharing the diagonal.
      // local.pAffine already points at affine, so assigning it is enough to update the record.
      affine = AffineOfTrianglePair(&corners[0], &dst[0]);
      local.pVertices = &corners[0];
      DrawImage(&local, image, nullptr);
      if (r + 1 == heightMesh && c + 1 == widthMesh) {
        local.nFlags &= ~(paintDelayable | paintOrderNoCare);  // the final draw is not deferred
      }
      affine = AffineOfTrianglePair(&corners[1], &dst[1]);
      local.pVertices = &corners[1];
      DrawImage(&local, image, nullptr);
    }
  }
  return 0;
}

}  // namespace ZorvikGL
