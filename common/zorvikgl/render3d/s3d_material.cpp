#include "common/zorvikgl/render3d/s3d_material.h"

namespace ZorvikGL {

const S3DMaterialTexture* S3DMaterial::FindTexture(bool backSide, uint32_t kind) const {
  for (const S3DMaterialTexture& slot : textures[UsesBack(backSide) ? 1 : 0]) {
    if (slot.image != nullptr && (slot.flags & textureKindMask) == kind) {
      return &slot;
    }
  }
  return nullptr;
}

}  // namespace ZorvikGL
