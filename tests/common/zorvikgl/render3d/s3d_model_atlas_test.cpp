// Merging materials into texture atlases: where each material's texels
// land, that they land unchanged (tiled where the meshes repeat them), what
// the atlas holds where a material has no texture, the texture ids, the
// five-kind limit, and refusals that change nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "model_test_support.h"

namespace s3d_model_atlas_test {

using namespace ZorvikGL;
using model_test::GiveTexture;
using model_test::PatternTexture;
using model_test::TexelAt;

// The tests build a model in memory from materials, pattern textures and quads, call
// MergeMaterials and check the outcome, chiefly by reading atlas texels through the meshes'
// rewritten texture coordinates. A pattern texel carries its own address: 0xFF in the top byte,
// then the texture's number, y and x, so one read tells which texture and which position a
// coordinate now reaches. Coordinates count texels, not fractions of an image. A merge that
// succeeds returns 0 and leaves the first listed material in place with the atlases in its front
// texture slots; a refused one returns 1.
ZGLImageInfo InfoOf(ZGLImageObject* image) {
  ZGLImageInfo info{};
  image->GetImageInfo(&info);
  return info;
}

// The pointer stays in use after AddMaterial, because the tests set textures and colours through
// it. Once a merge has succeeded, only the first material's pointer is still read; the second has
// left the library and is at most looked up by id.
S3DMaterial* Material(S3DModelBuffer& model, const char16_t* id) {
  auto* material = new S3DMaterial;
  model.m_libMaterial.AddMaterial(id, material);
  return material;
}

// A quad mesh whose corners sample (u0, v0) ... (u1, v1).
int AddQuad(S3DModelBuffer& model, S3DMaterial* material, float u0, float v0, float u1, float v1) {
  const S3DVertexPosition v[] = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}};
  const S3DVertexPosition n[] = {{0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}, {0, 0, 1, 0}};
  // The corner order matters to the tests: arrayUV[0] is the (u0, v0) corner, from which they
  // measure atlas positions, and arrayUV[3] is (u1, v1).
  const S2DVector uv[] = {{u0, v0}, {u1, v0}, {u0, v1}, {u1, v1}};
  // Both triangles run counter-clockwise seen from +z, which agrees with the normals.
  const uint32_t indices[] = {0, 1, 2, 1, 3, 2};
  return model.AddIndexedTriangleList(material, 0, 2, 4, v, n, uv, nullptr, indices);
}

TEST(ModelAtlas, TwoTexturesPackSideBySideTexelForTexel) {
  S3DModelBuffer model;
  S3DMaterial* a = Material(model, u"a");
  S3DMaterial* b = Material(model, u"b");
  GiveTexture(a, 0, PatternTexture(model, u"ta", 64, 64, 1), textureDiffusion);
  GiveTexture(b, 0, PatternTexture(model, u"tb", 64, 64, 2), textureDiffusion);
  ASSERT_EQ(AddQuad(model, a, 0, 0, 64, 64), 0);
  ASSERT_EQ(AddQuad(model, b, 0, 0, 64, 64), 0);
  ASSERT_EQ(model.MergeMaterials(std::vector<S3DMaterial*>{a, b}.data(), 2, u"base_", nullptr), 0);

  EXPECT_EQ(model.GetMeshEntry(0)->material, a);
  EXPECT_EQ(model.GetMeshEntry(1)->material, a);
  EXPECT_EQ(model.m_libMaterial.FindMaterial(u"b"), nullptr) << "b left the library";
  ZGLImageObject* atlas = a->frontTextures[0].pImage;
  ASSERT_NE(atlas, nullptr);
  EXPECT_EQ(std::u16string(a->frontTextures[0].strName.GetString()), u"base_diffusion");
  EXPECT_EQ(model.m_libTexture.GetTexture(u"base_diffusion", true), atlas);
  const ZGLImageInfo info = InfoOf(atlas);
  EXPECT_EQ(info.width % 8, 0);
  EXPECT_EQ(info.height % 8, 0);
  // Each 64 by 64 area takes a border of one texel on every side, so it needs 66 by 66, and an
  // atlas smaller than 8712 texels could not hold both.
  EXPECT_GE(int64_t(info.width) * info.height, 2 * 66 * 66);
  for (unsigned mesh = 0; mesh < 2; ++mesh) {
    SCOPED_TRACE(mesh);
    // This corner sampled texel (0, 0) of its own texture, so adding (x, y) to its new position
    // must reach what was texel (x, y).
    const S2DVector origin = model.GetMeshEntry(mesh)->arrayUV[0];  // was (0, 0)
    for (int y = 0; y < 64; y += 7) {
      for (int x = 0; x < 64; x += 3) {
        // For mesh 1 at x = 3, y = 7 the expected value is 0xFF020703: texture 2, row 7, column 3.
        // A swapped, flipped or scaled copy would show a different address.
        ASSERT_EQ(TexelAt(atlas, int(origin.x) + x, int(origin.y) + y), 0xFF000000u | (mesh + 1) << 16 | y << 8 | x);
      }
    }
  }
  // Two areas 66 texels wide and high are disjoint as soon as their origins differ by 66 on one
  // axis, so either axis will do.
  const S2DVector a0 = model.GetMeshEntry(0)->arrayUV[0], b0 = model.GetMeshEntry(1)->arrayUV[0];
  EXPECT_TRUE(std::abs(a0.x - b0.x) >= 66 || std::abs(a0.y - b0.y) >= 66) << "the places do not overlap";
}

TEST(ModelAtlas, RepeatedCoordinatesAreTiled) {
  S3DModelBuffer model;
  S3DMaterial* a = Material(model, u"a");
  S3DMaterial* b = Material(model, u"b");
  GiveTexture(a, 0, PatternTexture(model, u"ta", 64, 32, 1), textureDiffusion);
  GiveTexture(b, 0, PatternTexture(model, u"tb", 8, 8, 2), textureDiffusion);
  // The u range starts below 0 and ends past the width of 64, so tiling is needed on both sides,
  // while v stays within the 32 rows.
  ASSERT_EQ(AddQuad(model, a, -10, 0, 74, 32), 0);
  ASSERT_EQ(AddQuad(model, b, 0, 0, 8, 8), 0);
  ASSERT_EQ(model.MergeMaterials(std::vector<S3DMaterial*>{a, b}.data(), 2, nullptr, nullptr), 0);
  ZGLImageObject* atlas = a->frontTextures[0].pImage;
  const S2DVector corner = model.GetMeshEntry(0)->arrayUV[0];  // was (-10, 0)
  // The area runs from -11 to 75 (86 texels): every texel of it shows the
  // texture repeated, texel u of the area showing u mod 64.
  for (int u = -11; u < 75; ++u) {
    // The corner stands for u = -10, hence the + 10; u = -11 reads the border texel just left of
    // it.
    const int x = int(corner.x) + (u + 10);
    // The remainder of a negative number is negative in C++, so 64 is added before the second
    // remainder: -11 gives -11, then 53. Row 5 lies within the texture and needs no wrapping.
    ASSERT_EQ(TexelAt(atlas, x, int(corner.y) + 5), 0xFF010000u | 5 << 8 | uint32_t((u % 64 + 64) % 64)) << u;
  }
}

TEST(ModelAtlas, WhatAMaterialWithoutTheKindContributes) {
  S3DModelBuffer model;
  S3DMaterial* a = Material(model, u"a");
  S3DMaterial* b = Material(model, u"b");
  GiveTexture(a, 0, PatternTexture(model, u"ta", 16, 16, 1), textureDiffusion);
  GiveTexture(a, 1, PatternTexture(model, u"na", 16, 16, 3), textureNormal);
  // The first colour is the multiplier and the second supplies the visible RGB. The expected alpha
  // is 0xFF - 0x60 = 0x9F, which makes the texel 0x9F112233.
  b->front.colorBase = {0x00306090, 0x00112233};  // multiplier average (0x30 + 0x60 + 0x90) / 3 = 0x60
  ASSERT_EQ(AddQuad(model, a, 0, 0, 16, 16), 0);
  ASSERT_EQ(AddQuad(model, b, 0, 0, 4, 4), 0);
  ASSERT_EQ(model.MergeMaterials(std::vector<S3DMaterial*>{a, b}.data(), 2, u"x_", nullptr), 0);
  EXPECT_EQ(std::u16string(a->frontTextures[1].strName.GetString()), u"x_normal");
  ZGLImageObject* diffusion = a->frontTextures[0].pImage;
  ZGLImageObject* normal = a->frontTextures[1].pImage;
  ASSERT_NE(normal, nullptr);
  // Material b has no texture at all, yet its quad still gets a place, at the same position in
  // both atlases; one texel inward from the corner lies within its 4 by 4 area.
  const S2DVector place = model.GetMeshEntry(1)->arrayUV[0];
  EXPECT_EQ(TexelAt(diffusion, int(place.x) + 1, int(place.y) + 1), 0x9F112233u) << "its flat colour";
  EXPECT_EQ(TexelAt(normal, int(place.x) + 1, int(place.y) + 1), 0xFF00FF00u) << "a flat normal";
  const S2DVector own = model.GetMeshEntry(0)->arrayUV[0];
  EXPECT_EQ(TexelAt(normal, int(own.x) + 2, int(own.y) + 3), 0xFF030302u);
  // The surviving material must also have the normal kind switched on in its shading flags, not
  // just a texture in the slot.
  EXPECT_NE(a->front.flagsShading & S3DMaterial::GetTextureFlag(textureNormal), 0u);
}

TEST(ModelAtlas, IdsAreMadeUniqueAndOnlyFiveKindsFit) {
  S3DModelBuffer model;
  PatternTexture(model, u"base_diffusion", 2, 2, 9);  // takes the first id
  S3DMaterial* a = Material(model, u"a");
  S3DMaterial* b = Material(model, u"b");
  // The kinds are given in an order unlike the expected one, so the test also shows that the merge
  // sorts the slots: slot 0 held textureGlobalAO and must end up with textureDiffusion.
  const uint32_t kinds[] = {textureGlobalAO, textureSpecular, textureHeight, textureAlpha, textureLuminous};
  for (int s = 0; s < 5; ++s) {
    GiveTexture(a, s, PatternTexture(model, u"t", 4, 4, uint32_t(s)), kinds[s]);
  }
  // Diffusion comes from b alone and makes the sixth kind. It still takes a slot, and
  // textureGlobalAO is the one dropped.
  GiveTexture(b, 0, PatternTexture(model, u"t", 4, 4, 7), textureDiffusion);
  ASSERT_EQ(AddQuad(model, a, 0, 0, 4, 4), 0);
  ASSERT_EQ(AddQuad(model, b, 0, 0, 4, 4), 0);
  ASSERT_EQ(model.MergeMaterials(std::vector<S3DMaterial*>{a, b}.data(), 2, u"base_", nullptr), 0);
  std::vector<uint32_t> filled;
  std::vector<std::u16string> ids;
  for (int s = 0; s < 5; ++s) {
    filled.push_back(a->frontTextures[s].flagsTexture);
    ids.emplace_back(a->frontTextures[s].strName.GetString());
  }
  EXPECT_EQ(filled, (std::vector<uint32_t>{textureDiffusion, textureLuminous, textureAlpha, textureHeight,
                                           textureSpecular}))
      << "six kinds: the five lowest";
  // The plain id belongs to the texture added at the start, so a number is appended; base_specular
  // was free and stays as it is.
  EXPECT_EQ(ids[0], u"base_diffusion1");
  EXPECT_EQ(ids[4], u"base_specular");
}

TEST(ModelAtlas, RefusalsChangeNothing) {
  const struct {
    const char* what;
    // AddQuad narrows this to float, which 1e30 still fits, though it is far beyond the range of
    // an int.
    double u1;
  } cases[] = {
      {"an atlas wider than the image side cap", double(SSystem::kMaxImageSide) + 10},
      {"coordinates past any atlas", 1e30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    S3DModelBuffer model;
    S3DMaterial* a = Material(model, u"a");
    S3DMaterial* b = Material(model, u"b");
    ZGLImageObject* ta = PatternTexture(model, u"ta", 4, 4, 1);
    GiveTexture(a, 0, ta, textureDiffusion);
    GiveTexture(b, 0, PatternTexture(model, u"tb", 4, 4, 2), textureDiffusion);
    ASSERT_EQ(AddQuad(model, a, 0, 0, c.u1, 4), 0);
    ASSERT_EQ(AddQuad(model, b, 0, 0, 4, 4), 0);
    // The range that cannot be placed belongs to the first material, so the checks on mesh 1 show
    // that the other mesh was not remapped either.
    EXPECT_EQ(model.MergeMaterials(std::vector<S3DMaterial*>{a, b}.data(), 2, nullptr, nullptr), 1);
    EXPECT_EQ(model.m_libMaterial.GetMaterialCount(), 2u);
    EXPECT_EQ(model.m_libTexture.GetOwnTextureCount(), 2u);
    EXPECT_EQ(model.GetMeshEntry(1)->material, b);
    EXPECT_EQ(model.GetMeshEntry(1)->arrayUV[3].x, 4.0);
    EXPECT_EQ(a->frontTextures[0].pImage, ta);
  }
  S3DModelBuffer model;
  // An empty list is refused as well, and its null pointer is acceptable with a count of 0.
  EXPECT_EQ(model.MergeMaterials(nullptr, 0, nullptr, nullptr), 1);
}

TEST(ModelAtlas, AtlasThenMeshMergeKeepsEveryTexel) {
  S3DModelBuffer model;
  S3DMaterial* a = Material(model, u"a");
  S3DMaterial* b = Material(model, u"b");
  GiveTexture(a, 0, PatternTexture(model, u"ta", 8, 8, 1), textureDiffusion);
  GiveTexture(b, 0, PatternTexture(model, u"tb", 8, 8, 2), textureDiffusion);
  ASSERT_EQ(AddQuad(model, a, 1, 2, 6, 5), 0);
  ASSERT_EQ(AddQuad(model, b, 0, 3, 5, 7), 0);
  // The expected texels must be worked out before the merge, which overwrites arrayUV. Corner (1,
  // 2) of mesh 0 gives 0xFF010201; the coordinates all stay below 8, so none wraps.
  std::vector<uint32_t> before;
  for (unsigned mesh = 0; mesh < 2; ++mesh) {
    for (const S2DVector& uv : model.GetMeshEntry(mesh)->arrayUV) {
      before.push_back(0xFF000000u | (mesh + 1) << 16 | uint32_t(uv.y) << 8 | uint32_t(uv.x));
    }
  }
  ASSERT_EQ(model.MergeMaterials(std::vector<S3DMaterial*>{a, b}.data(), 2, nullptr, nullptr), 0);
  // This joins the meshes that share a material, so it has to follow MergeMaterials, which puts
  // both quads on a.
  ASSERT_EQ(model.MergeMeshesByMaterial(a), 0);
  ASSERT_EQ(model.GetMeshEntryCount(), 1u);
  ZGLImageObject* atlas = a->frontTextures[0].pImage;
  std::vector<uint32_t> after;
  for (const S2DVector& uv : model.GetMeshEntry(0)->arrayUV) {
    after.push_back(TexelAt(atlas, int(uv.x), int(uv.y)));
  }
  // Comparing the lists in order also requires the joined mesh to keep mesh 0's corners ahead of
  // mesh 1's, each in its old sequence.
  EXPECT_EQ(after, before) << "every corner samples the texel it sampled";
}

}  // namespace s3d_model_atlas_test
