// The double-precision 3 × 3 matrix's inverse (zeros for a singular one)
// and the colour effect's per-channel formula and combination.
#include <gtest/gtest.h>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace {

using ZorvikGL::S3DMatrix;
using ZorvikGL::ZGLColorEffect;

// Checks the matrix inverse, the colour effect and the material's lookups on plain values, without
// a window or a device. The inverse is multiplied back by its matrix, the colour effect is
// compared with results worked out by hand, and a combined effect is compared with its two parts
// applied in turn. The material test checks which surface and which texture slot a lookup picks.
TEST(S3DMatrix, InverseTimesTheMatrixIsTheIdentity) {
  // The determinant is 2 × 12 + 1 × 5 = 29, so the inverse has no exact binary form and the
  // product is compared within a tolerance.
  const S3DMatrix m{2, 1, 0, -1, 3, 2, 0.5, 0, 4};
  S3DMatrix inverse;
  inverse.Inverse(m);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      double sum = 0;
      for (int k = 0; k < 3; ++k) {
        sum += m.At(r, k) * inverse.At(k, c);
      }
      EXPECT_NEAR(sum, r == c ? 1.0 : 0.0, 1e-12) << r << "," << c;
    }
  }
}

TEST(S3DMatrix, ASingularMatrixInvertsToZeros) {
  // The second row is twice the first. With such small whole numbers the determinant comes out as
  // exactly 0: -2 - 4 + 6.
  const S3DMatrix singular{1, 2, 3, 2, 4, 6, 0, 1, 1};
  // Starts with sevens, so the zeros must have been written by Inverse.
  S3DMatrix inverse{7, 7, 7, 7, 7, 7, 7, 7, 7};
  inverse.Inverse(singular);
  for (int k = 0; k < 9; ++k) {
    EXPECT_EQ(inverse.At(k / 3, k % 3), 0.0);
  }
}

TEST(ZGLColorEffect, ChannelsAreMultipliedThenAddedAndSaturate) {
  struct Case {
    ZGLColorEffect effect;
    uint32_t pixel;
    uint32_t expected;
  };
  // Each channel becomes ((multiplier + 1) × c >> 8) + addend, at most 255. A multiplier of 0xFF
  // thus keeps c exactly, and 0xC0 + 0x80 = 0x140 is cut to 0xFF.
  const Case cases[] = {
      {{0xFFFFFFFF, 0}, 0x80123456, 0x80123456},  // no effect
      // The outline's border colour alone; a multiplier alpha of 0 leaves
      // (0 + 1) × 255 >> 8 = 0 of the pixel's alpha.
      {{0x00000000, 0x00100000}, 0xFFFFFFFF, 0x00100000},
      {{0xFF7F7F7F, 0}, 0x00FF8040, 0x007F4020},  // (128 × c) >> 8
      {{0xFFFFFFFF, 0x00808080}, 0x00C0C0C0, 0x00FFFFFF},  // saturates
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.effect.Apply(c.pixel), c.expected) << std::hex << c.pixel;
  }
}

TEST(ZGLColorEffect, ACombinationActsAsBothInTurn) {
  // No channel saturates between the two steps, as the first gives at most 127 + 16 = 143. A
  // single multiply and add could not reproduce a cut in the middle.
  const ZGLColorEffect first{0xFF7F7F7F, 0x00101010};
  const ZGLColorEffect second{0xFFFFFF7F, 0x00000020};
  const ZGLColorEffect both = first.Combine(second);
  for (const uint32_t pixel : {0x00000000u, 0x00FFFFFFu, 0x00804020u}) {
    const uint32_t inTurn = second.Apply(first.Apply(pixel));
    const uint32_t combined = both.Apply(pixel);
    // Alpha is left out. The tolerance of 1 covers rounding, since applying in turn drops
    // fractions twice: blue 255 gives 143, then 71 + 32 = 103.
    for (int shift = 0; shift < 24; shift += 8) {
      EXPECT_NEAR(int((combined >> shift) & 0xFF), int((inTurn >> shift) & 0xFF), 1) << std::hex << pixel;
    }
  }
}

TEST(S3DMaterial, TheBackSideServesOnlyWhenEnabledAndTheFirstSlotOfAKindWins) {
  ZorvikGL::S3DMaterial material;
  material.back.nDiffusion = 7;
  EXPECT_EQ(&material.Surface(true), &material.front);
  material.m_flagBackSurface = 1;
  EXPECT_EQ(&material.Surface(true), &material.back);
  auto* image = reinterpret_cast<ZorvikGL::ZGLImageObject*>(&material);  // never dereferenced
  // Slots 1 and 3 hold the same kind with different strengths, so the 0.5 found below identifies
  // the lower slot.
  material.frontTextures[1] = {image, {}, ZorvikGL::textureNormal, 0.5f, 0};
  material.frontTextures[3] = {image, {}, ZorvikGL::textureNormal, 0.25f, 0};
  ASSERT_NE(material.FindTexture(false, ZorvikGL::textureNormal), nullptr);
  EXPECT_EQ(material.FindTexture(false, ZorvikGL::textureNormal)->fpApply, 0.5f);
  // The back side is enabled by now and has no textures of its own; the search does not fall back
  // to the front ones.
  EXPECT_EQ(material.FindTexture(true, ZorvikGL::textureNormal), nullptr);
  EXPECT_EQ(material.FindTexture(false, ZorvikGL::textureMain), nullptr);
}

}  // namespace
