// Billboard and letter quads: corners, depth offsets, orientations, the
// lists a batch becomes (one per run of frames, or one over a shared
// texture), materials and texture coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "common/zorvikgl/image_test_support.h"
#include "common/zorvikgl/render3d/mesh_shaper_test_support.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_mesh_shaper.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/render3d/zgl_image_no_shade_material_interface.h"
#include "common/zorvikgl/zgl_image_normalize.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace mesh_quads_test {

using namespace ZorvikGL;
using mesh_shaper_test::ReadMesh;
using mesh_shaper_test::RecordedMesh;
using Shaper = S3DMeshShaper;

// Copies the matrix that SetIdentity hands back, so the result does not refer to the local m.
S3DFloatMatrix Identity() {
  S3DFloatMatrix m;
  return m.SetIdentity();
}

// Counts what a batch hands over to the buffer.
class AttachCountingBuffer : public S3DRenderBuffer {
 public:
  // The call is counted and still passed to the base class, so the buffer treats the object as it
  // would without the count. A test that expects 0 here checks that the batch handed over no
  // object of its own.
  void AddTemporaryObject(SSystem::SObject* object) override {
    ++attached;
    S3DRenderBuffer::AddTemporaryObject(object);
  }
  int attached = 0;
};

// Compares x, y and z within an absolute 1e-5 and leaves w out, so a test that cares about w has
// to check it separately.
void ExpectPoint(float x, float y, float z, const S3DVertexPosition& p, const char* what) {
  EXPECT_NEAR(x, p.x, 1e-5) << what;
  EXPECT_NEAR(y, p.y, 1e-5) << what;
  EXPECT_NEAR(z, p.z, 1e-5) << what;
}

// Each test gets a new 16 × 8 image, and the expected corners and texture coordinates below follow
// from that size. With the identity view a quad's x axis runs along +x and its y axis along +y.
// The viewer stands at the origin.
class BillboardQuads : public image_test::ImageMemoryFixture {
 protected:
  void SetUp() override {
    ImageMemoryFixture::SetUp();
    image = new ZGLMultiImage;
    ASSERT_EQ(0, image->CreateBuffer(16, 8, formatARGB, 32));
  }
  void TearDown() override {
    // The image goes before the base class tears down its memory set-up, the reverse of the order
    // in SetUp. Buffers are locals of the test bodies, so they are gone by now.
    delete image;
    ImageMemoryFixture::TearDown();
  }
  // A null argument means the fixture's own image. A test that wants a billboard without an image
  // must therefore clear the field afterwards, as the missing-image test does. The other values
  // are neutral: anchor at the corner, scale 1, no angle and no depth offset.
  Shaper::BILLBOARD_IMAGE Billboard(ZGLImageObject* of = nullptr) const {
    return {of ? of : image, 0, 0, 1, 1, 0, 0};
  }
  // The tests compare the returned pointer with the material recorded in a mesh, so they rely on
  // the interface giving the same object for the same image and index each time.
  S3DMaterial* MaterialAt(ZGLImageObject* of, int index) {
    return ZGLImageNoShadeMaterialInterface::GetFromImage(of, nullptr)->GetMaterial(index);
  }

  ZGLMultiImage* image = nullptr;
  const S3DFloatMatrix view = Identity();
  const S3DFloatVector viewer = {0, 0, 0};
};

TEST_F(BillboardQuads, Corners) {
  // Corners come in the order (0, 0), (W, 0), (0, H), (W, H), row by row and not around the edge.
  // The anchor is subtracted, then the scale applies, then the angle in degrees. In the last case
  // (16, 0) scales to (32, 0) and turns to (0, 32), while (0, 8) scales to (0, 24) and turns to
  // (-24, 0).
  struct Case {
    const char* what;
    float anchorX, anchorY, scaleX, scaleY, angle;
    float corners[4][2];
  } cases[] = {
      {"angle 0", 0, 0, 1, 1, 0, {{0, 0}, {16, 0}, {0, 8}, {16, 8}}},
      {"anchor at the centre", 8, 4, 1, 1, 0, {{-8, -4}, {8, -4}, {-8, 4}, {8, 4}}},
      {"scaled", 0, 0, 0.5f, 2, 0, {{0, 0}, {8, 0}, {0, 16}, {8, 16}}},
      {"90°: (W, 0) → (0, W·sx), (0, H) → (−H·sy, 0)", 0, 0, 2, 3, 90, {{0, 0}, {0, 32}, {-24, 0}, {-24, 32}}},
  };
  for (const Case& c : cases) {
    const Shaper::BILLBOARD_IMAGE billboard = {image, c.anchorX, c.anchorY, c.scaleX, c.scaleY, c.angle, 0};
    S3DVertexPosition corners[4];
    const ZGLSize size = billboard.GetCorners(corners);
    // The returned size is that of the image and ignores the scale: the case scaled by 0.5 and 2
    // still reports 16 × 8.
    EXPECT_EQ(16, size.w);
    EXPECT_EQ(8, size.h);
    for (int k = 0; k < 4; ++k) {
      ExpectPoint(c.corners[k][0], c.corners[k][1], 0, corners[k], c.what);
      EXPECT_EQ(0.0f, corners[k].w);
    }
  }
}

TEST_F(BillboardQuads, OneImageQuadsFacingTheViewer) {
  AttachCountingBuffer buffer;
  Shaper shaper;
  // The view turned a quarter about z: the quad's x axis runs along +y.
  S3DFloatMatrix turned = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
  // The w of 9 is there to show that it is not carried over: the recorded corners must have w 0.
  const S3DVertexPosition positions[2] = {{1, 2, 3, 9}, {-1, 0, 5, 9}};
  const S3DVertexColorPair colors[2] = {{0x80102030, 5}, {0xFF405060, 6}};
  const float scales[2] = {1, 0.5f};
  ASSERT_EQ(0, shaper.AddBillboardQuads(&buffer, turned, viewer, 0, 0, Billboard(), 2, positions, colors, scales,
                                        nullptr, nullptr));
  ASSERT_EQ(1u, buffer.GetMeshCount());
  const RecordedMesh mesh = ReadMesh(buffer, 0);
  EXPECT_EQ(4u, mesh.triangles);
  EXPECT_EQ(MaterialAt(image, 0), mesh.material) << "the smoothed material";
  ExpectPoint(1, 2, 3, mesh.positions[0], "corner (0, 0) at the position");
  // The corner offset is multiplied by the view's columns and added to the position. The x column
  // is (0, 1, 0), so (16, 0) moves y from 2 to 18. The y column is (-1, 0, 0), so (0, 8) moves x
  // from 1 to -7.
  ExpectPoint(1, 18, 3, mesh.positions[1], "(16, 0) along the view's x column");
  ExpectPoint(-7, 2, 3, mesh.positions[2], "(0, 8) along its y column");
  // Vertex 7 is corner (16, 8) of the second billboard. Halved it is (8, 4), which the turned view
  // maps to (-4, 8), and that is added to (-1, 0, 5).
  ExpectPoint(-1 - 4, 0 + 8, 5, mesh.positions[7], "scaled by a half");
  const float uv[4][2] = {{0, 0}, {16, 0}, {0, 8}, {16, 8}};
  // Vertices come four to a billboard, so k / 4 picks the billboard's colour and k % 4 the corner.
  // Texture coordinates are in pixels and do not shrink with the billboard's scale.
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(0.0f, mesh.positions[k].w);
    ExpectPoint(0, 0, -1, mesh.normals[k], "minus the view direction");
    EXPECT_EQ(uv[k % 4][0], mesh.uv[k].x);
    EXPECT_EQ(uv[k % 4][1], mesh.uv[k].y);
    EXPECT_EQ(colors[k / 4].rgbMul, mesh.colors[k].rgbMul);
    EXPECT_EQ(colors[k / 4].rgbAdd, mesh.colors[k].rgbAdd);
  }
  // The two triangles of a quad share the diagonal between corners 1 and 2. The second quad
  // repeats the pattern with 4 added.
  EXPECT_EQ((std::vector<uint32_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6}), mesh.indices);
  // The list uses the image's own material, so nothing temporary has to be handed to the buffer.
  EXPECT_EQ(0, buffer.attached);

  // Paint flags and the material option pick the material.
  struct Case {
    // Each case sets a single bit in one of the two words, so the table fixes what each bit does
    // alone and says nothing about combinations.
    uint32_t paint, option;
    int index;
  } cases[] = {{0x20000, 0, 1}, {0x40000, 0, 2}, {0x20000000, 0, 6}, {0, 0x8, 9}, {0x800, 0, 12}};
  for (const Case& c : cases) {
    S3DRenderBuffer other;
    ASSERT_EQ(0, shaper.AddBillboardQuads(&other, view, viewer, c.paint, c.option, Billboard(), 1, positions,
                                          nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(MaterialAt(image, c.index), ReadMesh(other, 0).material) << c.index;
  }
}

TEST_F(BillboardQuads, DepthOffsetAlongTheLineFromTheViewer) {
  // The position moves by offset times the unit vector from the eye to it. For (3, 4, 0) the
  // distance is 5 and the unit vector (0.6, 0.8, 0), so an offset of 5 adds (3, 4, 0). At the eye
  // itself there is no direction to normalize, and the point must stay where it is.
  struct Case {
    const char* what;
    S3DFloatVector eye;
    S3DVertexPosition position;
    float offset;
    float expected[3];
  } cases[] = {
      {"offset 1 at distance 3 → 4", {0, 0, 0}, {0, 0, 3, 0}, 1, {0, 0, 4}},
      {"off the axis", {0, 0, 0}, {3, 4, 0, 0}, 5, {6, 8, 0}},
      {"from another viewer", {1, 1, 1}, {1, 1, 4, 0}, 1, {1, 1, 5}},
      {"pulled nearer", {0, 0, 0}, {0, 3, 0, 0}, -1, {0, 2, 0}},
      {"exactly at the viewer stays", {1, 1, 1}, {1, 1, 1, 0}, 1, {1, 1, 1}},
      {"no offset", {0, 0, 0}, {0, 0, 3, 0}, 0, {0, 0, 3}},
  };
  for (const Case& c : cases) {
    S3DRenderBuffer buffer;
    Shaper shaper;
    Shaper::BILLBOARD_IMAGE billboard = Billboard();
    billboard.depthOffset = c.offset;
    ASSERT_EQ(0, shaper.AddBillboardQuads(&buffer, view, c.eye, 0, 0, billboard, 1, &c.position, nullptr, nullptr,
                                          nullptr, nullptr));
    // With the anchor at 0, vertex 0 is the billboard's position itself, so it shows the shift
    // without any corner offset mixed in.
    ExpectPoint(c.expected[0], c.expected[1], c.expected[2], ReadMesh(buffer, 0).positions[0], c.what);
  }
}

TEST_F(BillboardQuads, OrientedScaledAndStretched) {
  S3DRenderBuffer buffer;
  Shaper shaper;
  const S3DVertexPosition positions[2] = {{10, 0, 0, 0}, {0, 10, 0, 0}};
  // Facing +x without roll: the quad's x axis runs along −z, its y along +y.
  // The second faces +x rolled a quarter: x along +y, y along +z.
  const S3DVertexPosition orientations[2] = {{1, 0, 0, 0}, {2, 0, 0, float(M_PI / 2)}};
  const float scales[2] = {1, 0.5f};
  // The stretch applies to the quad's x axis only. For the second billboard the width becomes 16 ×
  // 0.5 × 2 = 16, while the height is just halved to 4.
  const float stretches[2] = {1, 2};
  ASSERT_EQ(0, shaper.AddBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(), 2, positions, nullptr, scales,
                                        orientations, stretches));
  const RecordedMesh mesh = ReadMesh(buffer, 0);
  ExpectPoint(10, 0, 0, mesh.positions[0], "corner (0, 0)");
  ExpectPoint(10, 0, -16, mesh.positions[1], "corner (16, 0) along −z");
  ExpectPoint(10, 8, 0, mesh.positions[2], "corner (0, 8) along +y");
  ExpectPoint(0, 10 + 16, 0, mesh.positions[5], "rolled, halved and stretched twice along its x axis");
  ExpectPoint(0, 10, 4, mesh.positions[6], "rolled and halved along its y axis");
  // The normals come from the view and not from the orientations, so a quad turned to +x still has
  // (0, 0, -1).
  for (const auto& n : mesh.normals) ExpectPoint(0, 0, -1, n, "normals keep facing the viewer");
}

TEST_F(BillboardQuads, FramesInTexturesOfTheirOwnDrawOneListPerRun) {
  ZGLMultiImage frames;
  ASSERT_EQ(0, frames.CreateBuffer(16, 8, formatARGB, 32, 0, 2));
  std::vector<S3DVertexPosition> positions(6);
  // Each x equals the billboard's index, so the first vertex of a list tells which billboard began
  // it.
  for (size_t i = 0; i < positions.size(); ++i) positions[i] = {float(i), 0, 0, 0};
  // A new list starts when the frame changes, even back to an earlier one. Frames 0, 0, 1, 1, 0
  // give runs of 2, 2 and 1 billboards, hence 4, 4 and 2 triangles, and the last run starts at
  // index 4. Skipped billboards add no triangles, and a batch with nothing left still returns 0
  // but makes no list.
  struct Case {
    const char* what;
    std::vector<uint32_t> frames;
    std::vector<unsigned> triangles;  // per list
    int frameImages;
    float lastRunX;  // where the last list's first billboard stands
  } cases[] = {
      {"0, 0, 1, 1, 0", {0, 0, 1, 1, 0}, {4, 4, 2}, 2, 4},
      {"past the frames and negative skipped", {0, 9, 0xFFFFFFFFu, 1, 1, 0}, {2, 4, 2}, 2, 5},
      {"all past the frames", {5, 5}, {}, 0, 0},
  };
  for (const Case& c : cases) {
    AttachCountingBuffer buffer;
    Shaper shaper;
    const uint32_t count = uint32_t(c.frames.size());
    ASSERT_EQ(0, shaper.BuildBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(&frames), count,
                                            positions.data(), c.frames.data(), nullptr, nullptr, nullptr, nullptr))
        << c.what;
    ASSERT_EQ(c.triangles.size(), buffer.GetMeshCount()) << c.what;
    std::vector<RecordedMesh> lists;
    for (unsigned k = 0; k < buffer.GetMeshCount(); ++k) {
      lists.push_back(ReadMesh(buffer, k));
      EXPECT_EQ(c.triangles[k], lists.back().triangles) << c.what << " list " << k;
      EXPECT_NE(nullptr, lists.back().material) << c.what;
    }
    // The count follows the distinct frames and not the lists: three lists over frames 0, 1, 0
    // attach two images.
    EXPECT_EQ(c.frameImages, buffer.attached) << c.what;
    // Only the cases with three lists have a first and a last run of the same frame to compare;
    // the case without lists stops here.
    if (lists.size() == 3) {
      EXPECT_EQ(lists[0].material, lists[2].material) << "frame 0's image is made once per batch";
      EXPECT_NE(lists[0].material, lists[1].material);
      ExpectPoint(c.lastRunX, 0, 0, lists[2].positions[0], c.what);
    }
  }
}

TEST_F(BillboardQuads, FramesSharingATextureDrawOneList) {
  ZGLMultiImage sheet;
  ASSERT_EQ(0, sheet.CreateBuffer(16, 8, formatARGB, 32, 0, 3));
  // Merging the animation puts all three frames into one texture, which lets a batch of mixed
  // frames become a single list.
  ASSERT_EQ(0, sheet.NormalizeFormat(formatARGB, 32, normalizeFormatMergeAnimation, 64, 64));
  ZGLImageRect rects[3];
  // The rectangles are read back from the image, so the expected coordinates below do not depend
  // on how the frames were packed.
  for (int f = 0; f < 3; ++f) ASSERT_EQ(0, sheet.GetReferenceOffset(&rects[f], f));
  ASSERT_FALSE(rects[1].x == rects[2].x && rects[1].y == rects[2].y) << "frames packed side by side";

  AttachCountingBuffer buffer;
  Shaper shaper;
  const S3DVertexPosition positions[4] = {{0, 0, 0, 0}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}};
  // Frame 7 does not exist. Here its billboard is still drawn, with frame 0's rectangle, so all
  // four billboards give 8 triangles; with separate textures it would be skipped.
  const uint32_t frames[4] = {2, 0, 7, 1};
  ASSERT_EQ(0, shaper.BuildBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(&sheet), 4, positions, frames,
                                          nullptr, nullptr, nullptr, nullptr));
  ASSERT_EQ(1u, buffer.GetMeshCount());
  EXPECT_EQ(1, buffer.attached) << "the sheet's image goes to the buffer";
  const RecordedMesh mesh = ReadMesh(buffer, 0);
  EXPECT_EQ(8u, mesh.triangles);
  const int used[4] = {2, 0, 0, 1};  // frame 7 is past the frames: frame 0's rectangle
  for (int i = 0; i < 4; ++i) {
    const ZGLImageRect& r = rects[used[i]];
    // Corners 0 and 3 are opposite, so checking them fixes the whole rectangle.
    EXPECT_EQ(float(r.x), mesh.uv[4 * i].x) << i;
    EXPECT_EQ(float(r.y), mesh.uv[4 * i].y) << i;
    EXPECT_EQ(float(r.x + r.w), mesh.uv[4 * i + 3].x) << i;
    EXPECT_EQ(float(r.y + r.h), mesh.uv[4 * i + 3].y) << i;
  }
}

TEST_F(BillboardQuads, ColoursEmptyBatchesAndMissingImages) {
  const S3DVertexPosition position = {0, 0, 0, 0};
  const uint32_t frame = 0;
  const S3DVertexColorPair color = {0x40FFFFFF, 0x10};
  {
    S3DRenderBuffer buffer;
    Shaper shaper;
    ASSERT_EQ(0, shaper.BuildBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(), 1, &position, &frame,
                                            nullptr, nullptr, nullptr, nullptr));
    // Two batches into one buffer add two lists, in call order: index 0 is the one without
    // colours, index 1 the coloured one.
    ASSERT_EQ(0, shaper.BuildBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(), 1, &position, &frame, &color,
                                            nullptr, nullptr, nullptr));
    ASSERT_EQ(2u, buffer.GetMeshCount());
    const RecordedMesh plain = ReadMesh(buffer, 0), tinted = ReadMesh(buffer, 1);
    for (int k = 0; k < 4; ++k) {
      // Without a colour array the vertices get neutral values: multiply by all ones and add
      // nothing.
      EXPECT_EQ(0xFFFFFFFFu, plain.colors[k].rgbMul);
      EXPECT_EQ(0u, plain.colors[k].rgbAdd);
      EXPECT_EQ(color.rgbMul, tinted.colors[k].rgbMul);
    }
    // A one-frame image shares its texture with itself: one list over a
    // reference to it, whose material follows the paint flags.
    EXPECT_EQ(0u, ZGLImageNoShadeMaterialInterface::kEntryFlags[0] & 0x20000000) << "smoothed, no vertex alpha";
    EXPECT_NE(0u, ZGLImageNoShadeMaterialInterface::kEntryFlags[6] & 0x20000000);
    EXPECT_EQ(ZGLImageNoShadeMaterialInterface::kEntryFlags[0] | 0x5001000, plain.material->front.flagsShading);
    // Both batches pass paint flags of 0, so the move from entry 0 to entry 6 comes from the
    // colour array. AddBillboardQuads does not do this: in the facing-viewer test above it keeps
    // material 0 although a colour has a top byte of 0x80.
    EXPECT_EQ(ZGLImageNoShadeMaterialInterface::kEntryFlags[6] | 0x5001000, tinted.material->front.flagsShading);
  }
  S3DRenderBuffer buffer;
  Shaper shaper;
  Shaper::BILLBOARD_IMAGE none = Billboard();
  none.image = nullptr;
  // A count of 0 succeeds even with null arrays, so the count has to be checked before any array
  // is touched.
  EXPECT_EQ(0, shaper.BuildBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(), 0, nullptr, nullptr, nullptr,
                                          nullptr, nullptr, nullptr));
  EXPECT_EQ(0, shaper.AddBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(), 0, nullptr, nullptr, nullptr,
                                        nullptr, nullptr));
  // A batch with billboards but no image fails with 1.
  EXPECT_EQ(1, shaper.BuildBillboardQuads(&buffer, view, viewer, 0, 0, none, 1, &position, &frame, nullptr, nullptr,
                                          nullptr, nullptr));
  EXPECT_EQ(1, shaper.AddBillboardQuads(&buffer, view, viewer, 0, 0, none, 1, &position, nullptr, nullptr, nullptr,
                                        nullptr));
  // 4 × 2^30 vertices would wrap 32 bits: refused before anything is read.
  EXPECT_EQ(1, shaper.AddBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(), 1u << 30, &position, nullptr,
                                        nullptr, nullptr, nullptr));
  // Only one position and one frame exist here, so this also relies on the count being refused
  // before the arrays are walked. 4 × 2^30 is 2^32, which would wrap to 0 in 32 bits.
  EXPECT_EQ(1, shaper.BuildBillboardQuads(&buffer, view, viewer, 0, 0, Billboard(), 1u << 30, &position, &frame,
                                          nullptr, nullptr, nullptr, nullptr));
  // Neither the empty nor the refused batches may leave a list behind.
  EXPECT_EQ(0u, buffer.GetMeshCount());
}

TEST_F(BillboardQuads, AtlasFillWritesOnlyItsQuads) {
  const uint32_t count = 3;
  // Each array has one element more than the quads need, filled with a marker value. A write past
  // the end changes the marker and is caught by the checks at the end of the test.
  std::vector<S3DVertexPosition> positions(4 * count + 1, {-7, -7, -7, -7}), normals = positions;
  std::vector<S2DVector> uv(4 * count + 1, {-7, -7});
  std::vector<S3DVertexColorPair> colors(4 * count + 1, {7, 7});
  std::vector<uint32_t> indices(6 * count + 1, 77);
  // The fill gets bare pointers without lengths, so the caller must provide 4 vertices and 6
  // indices per billboard.
  const Shaper::PRIMITIVE_ARRAYS arrays = {positions.data(), normals.data(), uv.data(), colors.data(),
                                           indices.data()};
  const ZGLImageRect rects[3] = {{0, 0, 16, 8}, {16, 0, 16, 8}, {0, 8, 16, 8}};
  const S3DVertexPosition at[count] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
  // With three rectangles, frame 3 is one past the last and falls back to rectangle 0, as the last
  // expected row (0, 0) shows.
  const uint32_t frames[count] = {1, 2, 3};
  Shaper::FillAtlasBillboardQuads(arrays, view, viewer, Billboard(), rects, 3, count, at, frames, nullptr, nullptr,
                                  nullptr, nullptr);
  const float expected[count][2] = {{16, 0}, {0, 8}, {0, 0}};
  for (uint32_t i = 0; i < count; ++i) {
    EXPECT_EQ(expected[i][0], uv[4 * i].x);
    EXPECT_EQ(expected[i][1], uv[4 * i].y);
    EXPECT_EQ(expected[i][0] + 16, uv[4 * i + 3].x);
    EXPECT_EQ(expected[i][1] + 8, uv[4 * i + 3].y);
  }
  // The last quad starts at vertex 8, and the fifth index of the pattern 0, 1, 2, 1, 3, 2 is 3, so
  // index 16 holds 11.
  EXPECT_EQ(4 * (count - 1) + 3, indices[6 * count - 2]);
  EXPECT_EQ(-7.0f, positions[4 * count].x);
  EXPECT_EQ(-7.0f, normals[4 * count].x);
  EXPECT_EQ(-7.0f, uv[4 * count].x);
  EXPECT_EQ(7u, colors[4 * count].rgbMul);
  EXPECT_EQ(77u, indices[6 * count]);
}

// ---- letters

Shaper::LETTER_QUAD Letter(float x, float y, float z) {
  // Fields not set below stay zero, the direction among them. The scales differ so that a mix-up
  // of the axes shows: the corners run from -1 to 5 in x and from -1 to 4 in y around the letter's
  // position.
  Shaper::LETTER_QUAD letter{};
  letter.glyphX = 4;
  letter.glyphY = 2;
  letter.width = 6;
  letter.height = 10;
  letter.anchorX = 1;
  letter.anchorY = 2;
  letter.x = x;
  letter.y = y;
  letter.z = z;
  letter.rgbMul = 0xFF00FF00;
  letter.rgbAdd = 0x20;
  letter.scaleX = 1;
  letter.scaleY = 0.5f;
  return letter;
}

Shaper::LETTER_STYLE Style() {
  // A zeroed style has no roll, no depth offset and no flags. The view rotation has to be filled
  // in, since an all-zero matrix would collapse each letter onto its position.
  Shaper::LETTER_STYLE style{};
  style.viewRotation = Identity();
  return style;
}

TEST_F(BillboardQuads, LetterQuads) {
  S3DRenderBuffer buffer;
  Shaper shaper;
  const Shaper::LETTER_QUAD letters[2] = {Letter(10, 20, 30), Letter(0, 0, 5)};
  // The offset's x and y are added to the glyph's place in the texture: the second letter reads
  // from (4 + 3, 2 + 4) = (7, 6). The offset's width and height are 0 and have no effect, as the
  // extent comes from the letter.
  const ZGLImageRect offsets[2] = {{0, 0, 0, 0}, {3, 4, 0, 0}};
  ASSERT_EQ(0, shaper.AddLetterQuads(&buffer, Style(), image, 2, offsets, letters));
  const RecordedMesh mesh = ReadMesh(buffer, 0);
  EXPECT_EQ(4u, mesh.triangles);
  EXPECT_EQ(MaterialAt(image, 3), mesh.material) << "the style's flags as they are";
  ExpectPoint(9, 19, 30, mesh.positions[0], "(−ax·sx, −ay·sy)");
  ExpectPoint(15, 19, 30, mesh.positions[1], "((w − ax)·sx, −ay·sy)");
  // The lower edge is 20 + (10 - 2) × 0.5 = 24. The texture coordinates still span the full glyph
  // height of 10, because the scale only affects the positions.
  ExpectPoint(9, 24, 30, mesh.positions[2], "(−ax·sx, (h − ay)·sy)");
  ExpectPoint(15, 24, 30, mesh.positions[3], "((w − ax)·sx, (h − ay)·sy)");
  const float uv[8][2] = {{4, 2}, {10, 2}, {4, 12}, {10, 12}, {7, 6}, {13, 6}, {7, 16}, {13, 16}};
  for (int k = 0; k < 8; ++k) {
    EXPECT_EQ(uv[k][0], mesh.uv[k].x) << k;
    EXPECT_EQ(uv[k][1], mesh.uv[k].y) << k;
    ExpectPoint(0, 0, -1, mesh.normals[k], "minus the view direction");
    EXPECT_EQ(0xFF00FF00u, mesh.colors[k].rgbMul);
    EXPECT_EQ(0x20u, mesh.colors[k].rgbAdd);
  }
  // Letters split along the diagonal between corners 0 and 3, unlike billboards, which use corners
  // 1 and 2.
  EXPECT_EQ((std::vector<uint32_t>{0, 2, 3, 0, 3, 1, 4, 6, 7, 4, 7, 5}), mesh.indices);

  EXPECT_EQ(0, shaper.AddLetterQuads(&buffer, Style(), image, 0, offsets, letters));
  EXPECT_EQ(1, shaper.AddLetterQuads(&buffer, Style(), nullptr, 2, offsets, letters));
  // Neither the empty nor the refused call adds to the one list made above.
  EXPECT_EQ(1u, buffer.GetMeshCount());
}

TEST_F(BillboardQuads, LetterDepthRollAndDirection) {
  // At distance 3 an offset of 5 leaves the letter in place, while at distance 10 it moves to 15.
  // The roll is in degrees: at 90 a corner (x, y) goes to (-y, x), so (-1, -1) becomes (1, -1) and
  // (5, -1) becomes (1, 5). Turned to +x, the letter's x axis runs along -z and its normal is the
  // reversed direction, (-1, 0, 0).
  struct Case {
    const char* what;
    float depth, roll;
    uint32_t flags;
    Shaper::LETTER_QUAD letter;
    float corner0[3], corner1[3], normal[3];
  } cases[] = {
      {"closer than the depth offset: not moved", 5, 0, 0, Letter(0, 0, 3), {-1, -1, 3}, {5, -1, 3}, {0, 0, -1}},
      {"farther: pushed away", 5, 0, 0, Letter(0, 0, 10), {-1, -1, 15}, {5, -1, 15}, {0, 0, -1}},
      {"the style's roll of 90°", 0, 90, 0, Letter(0, 0, 0), {1, -1, 0}, {1, 5, 0}, {0, 0, -1}},
      {"turned to +x", 0, 0, Shaper::letterOriented, Letter(0, 0, 0), {0, -1, 1}, {0, -1, -5}, {-1, 0, 0}},
  };
  for (const Case& c : cases) {
    S3DRenderBuffer buffer;
    Shaper shaper;
    Shaper::LETTER_STYLE style = Style();
    style.depthOffset = c.depth;
    style.roll = c.roll;
    style.flags = c.flags;
    Shaper::LETTER_QUAD letter = c.letter;
    // The direction is set in each case, so the first three also show that it is ignored without
    // letterOriented.
    letter.directionX = 1;
    // Null offsets are accepted.
    ASSERT_EQ(0, shaper.AddLetterQuads(&buffer, style, image, 1, nullptr, &letter)) << c.what;
    const RecordedMesh mesh = ReadMesh(buffer, 0);
    ExpectPoint(c.corner0[0], c.corner0[1], c.corner0[2], mesh.positions[0], c.what);
    ExpectPoint(c.corner1[0], c.corner1[1], c.corner1[2], mesh.positions[1], c.what);
    ExpectPoint(c.normal[0], c.normal[1], c.normal[2], mesh.normals[0], c.what);
  }
}

TEST_F(BillboardQuads, LettersOfANormalizedMaterialTakeFractions) {
  S3DRenderBuffer buffer;
  Shaper shaper;
  S3DMaterial* material = MaterialAt(image, 3);
  // The flag must be set before the batch is built, because it decides how the texture coordinates
  // are written. Index 3 is the material that a style without flags uses, so this is the one the
  // call below picks up.
  material->front.flagsShading |= shadingNormalizedUVScale;
  const Shaper::LETTER_QUAD letter = Letter(0, 0, 0);
  ASSERT_EQ(0, shaper.AddLetterQuads(&buffer, Style(), image, 1, nullptr, &letter));
  const RecordedMesh mesh = ReadMesh(buffer, 0);
  // Pixel coordinates are divided by the image's 16 × 8 size. The quotients are exact in binary,
  // so plain equality works. The glyph reaches row 12 of an 8-row image and gives 1.5, which shows
  // that the values are not clamped to 1.
  EXPECT_EQ(4.0f / 16, mesh.uv[0].x);
  EXPECT_EQ(2.0f / 8, mesh.uv[0].y);
  EXPECT_EQ(10.0f / 16, mesh.uv[3].x);
  EXPECT_EQ(12.0f / 8, mesh.uv[3].y);
}

}  // namespace mesh_quads_test
