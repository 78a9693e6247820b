// The "billboard" item in compositions read from documents the tests write:
// its rows, defaults and depth operations, the image looked up in the
// document and its metrics, the per-quad arrays filled by hand-overs in a
// row, the default facing along the normal or the camera, the frame's own
// quad and the drawing it leads to, the mesh target written in prerender2
// and its resolution, the target transformation and the quad cap.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/s3d_billboard_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "mesh/mesh_item_test_support.h"

namespace s3d_billboard_serializer_test {

using namespace ComposerTest;
using namespace MeshItemTest;
using ZorvikGL::S3DBillboardSerializer;
using ZorvikGL::S3DParticleVector;
using ZorvikGL::S3DVertexPosition;
using ZorvikGL::ZGLColorEffect;
using Billboard = S3DBillboardSerializer;

// Keeps the triangles of every quad batch it is given.
class QuadContext : public ZorvikTest::NullRenderContext {
 public:
  // Sums the triangle count and ignores the vertices, so a total proves how much is drawn, not
  // where. Each quad is two triangles, so five quads read as 10.
  int AddIndexedTriangleList(ZorvikGL::S3DMaterial*, uint32_t, unsigned count, unsigned, const S3DVertexPosition*,
                             const S3DVertexPosition*, const ZorvikGL::S2DVector*,
                             const ZorvikGL::S3DVertexColorPair*, const uint32_t*) override {
    triangles += count;
    return 0;
  }
  unsigned triangles = 0;
};

// Answers the billboard tag through the extraItems hook, which returns null for any other tag, so
// that Fixture can build the item from a document.
class BillboardComposer : public MeshComposer {
 public:
  BillboardComposer() {
    extraItems = [](const char16_t* tag) -> ItemSerializer* {
      return std::u16string(tag) == u"billboard" ? vkl_cast<ItemSerializer>(Billboard::CreateObject()) : nullptr;
    };
  }
  // The store's own listing, with one id repeated as a linked store would.
  void ListAssetIds(SSystem::SObjectArray<SSystem::SString>& ids, const VKLRuntimeClass* objectClass) override {
    // Calling the base twice puts each id in the array twice; the enumeration of the image row has
    // to remove the repeats itself.
    S3DSceneComposer::ListAssetIds(ids, objectClass);
    S3DSceneComposer::ListAssetIds(ids, objectClass);
  }
  // The raw image is handed to AddAssetObject and not deleted here. The id is what a document's
  // image value names, and the size is what UpdateImageMetrics works from.
  void AddImage(const char16_t* id, int w, int h) {
    auto* image = new ZorvikGL::ZGLMultiImage;
    EXPECT_EQ(image->CreateBuffer(w, h, ZorvikGL::formatARGB, 32), 0);
    EXPECT_EQ(AddAssetObject(id, static_cast<ZorvikGL::ZGLImageObject*>(image), u"image", u"", u"", nullptr), 0);
  }
};

// The member order matters: members are destroyed in reverse, so the composition goes before the
// document that instantiated it, and the engine scope ends last.
struct Fixture {
  EngineScope engine;
  BillboardComposer document;
  std::unique_ptr<Composition> composition;

  Fixture() {
    document.AddImage(u"wide", 200, 100);
    document.AddImage(u"tall", 10, 40);
  }
  // The returned item belongs to the composition, so a second Load leaves earlier pointers
  // dangling. Null means that the document gave no composition, that the id was not found or that
  // the item is no billboard, so callers assert before using it.
  Billboard* Load(const std::string& children, const char16_t* id = u"b") {
    composition.reset(document.Instantiate(CompositionWith(children)));
    return composition != nullptr ? vkl_cast<Billboard>(composition->FindItem(id)) : nullptr;
  }
  // Frame preparation, then the draw: the triangles drawn.
  static unsigned Frame(Billboard* b, S3DScene* scene = nullptr) {
    // Without a scene from the caller, one that lives for this single frame is used for both
    // calls. The preparation has to come first, as it empties the last frame's quads and adds the
    // item's own; the zeros given to Render exclude no pass.
    S3DScene own;
    b->PrepareFrame(scene != nullptr ? scene : &own);
    QuadContext context;
    b->Render(scene != nullptr ? scene : &own, &context, 0, 0);
    return context.triangles;
  }
};

// Rows (0 −1 0, 1 0 0, 0 0 1): the item's +x is global +y.
ZorvikGL::S3DMatrix QuarterTurnAboutZ() {
  ZorvikGL::S3DMatrix m;
  m.SetIdentity();
  // Applied to a column vector this takes (1, 0, 0) to (0, 1, 0) and (1, 2, 3) to (−2, 1, 3). Its
  // inverse takes global +x to the item's −y, which the facing test relies on. The z row and
  // column stay as SetIdentity left them.
  m.At(0, 0) = 0.0, m.At(0, 1) = -1.0, m.At(1, 0) = 1.0, m.At(1, 1) = 0.0;
  return m;
}

// x is the point's index, so a test can tell which point landed in which slot of the item's
// arrays.
std::vector<S3DParticleVector> Points(unsigned n) {
  std::vector<S3DParticleVector> out(n);
  for (unsigned i = 0; i < n; ++i) {
    out[i] = {float(i), 0.0f, 0.0f, 0.0f};
  }
  return out;
}

TEST(BillboardSerializerTest, RowsDefaultsAndWhatIsNotAvailable) {
  EngineScope engine;
  Billboard item;
  EXPECT_EQ(item.GetParameterCount(), 32u);
  const char* ids[] = {"image",          "mesh_target",        "billboard_center_x",    "billboard_center_y",
                       "billboard_zoom_x", "billboard_zoom_y", "billboard_angle",       "billboard_z_bias",
                       "billboard_z_operation", "alpha_dithering", "billboard_visible", "billboard_auto_dir",
                       "billboard_normal"};
  // The billboard's own rows start at 19, after the rows shared with other items: 19 + 13 gives
  // the 32 counted above, so a row added in front shifts every number used in these tests.
  for (uint32_t i = 0; i < 13; ++i) {
    EXPECT_EQ(Utf8(item.GetParameterID(19 + i)), ids[i]);
  }
  EXPECT_EQ(item.GetParameterType(31), S3DSceneComposer::typeDirection);
  EXPECT_EQ(item.GetParameterAttributes(20), 0x1005u);
  EXPECT_EQ(item.GetParameterAttributes(21), 0x1040u);
  EXPECT_EQ(item.GetParameterAttributes(27), 0x100cu);
  EXPECT_EQ(Utf8(item.GetTag()), "billboard");
  EXPECT_EQ(Utf8(item.GetCategoryName(0)), "基本設定");
  EXPECT_EQ(Utf8(item.GetCategoryName(1)), "ビルボード設定");
  EXPECT_EQ(item.GetCategoryName(2), nullptr);
  for (uint32_t index = 0; index < 32; ++index) {
    // Ten of the shared rows are switched off for a billboard. Rows 19 to 31, its own, are all
    // available.
    const bool unused = index == 2 || index == 4 || index == 5 || (index >= 7 && index <= 11) || index == 15 ||
                        index == 16;
    EXPECT_EQ(item.IsParameterValidation(index), !unused) << index;
  }

  EXPECT_EQ(item.GetScalarParameter(21), 0.5);
  EXPECT_EQ(item.GetScalarParameter(22), 0.5);
  EXPECT_EQ(item.GetScalarParameter(23), 1.0);
  EXPECT_EQ(item.GetScalarParameter(24), 1.0);
  EXPECT_TRUE(item.GetBooleanParameter(29));
  EXPECT_TRUE(item.GetBooleanParameter(30));
  EXPECT_FALSE(item.GetBooleanParameter(28));
  EXPECT_EQ(item.GetVectorParameter(31).z, -1.0);
  EXPECT_EQ(Utf8(item.GetCommandParameter(27)), "no_z_write");
  // The whole word is compared, not just one bit, so a new item must start with this flag and no
  // other, dithering included.
  EXPECT_EQ(item.m_maskExclusion[0], uint32_t(ZorvikGL::shadingZBufferNoWrite));
  EXPECT_NE(item.m_flags & S3DScene::Item::flagPrepareFrame, 0u);

  // The angle and the bias live in the image record, as floats.
  item.SetScalarParameter(25, 30.25);
  // 0.1 has no exact float form, so the row reads back as double(0.1f), which differs from 0.1.
  // The angle 30.25 is exact in a float and shows no rounding.
  item.SetScalarParameter(26, 0.1);
  EXPECT_EQ(item.m_image.angle, 30.25f);
  EXPECT_EQ(item.GetScalarParameter(26), double(0.1f));

  // Each cast starts at the Item base and has to reach another base of the same object, as code
  // that holds only a scene item must do.
  auto* asItem = static_cast<S3DScene::Item*>(&item);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DParticleRenderTarget>(asItem), nullptr);
  EXPECT_NE(vkl_cast<S3DScene::BillboardItem>(asItem), nullptr);
  EXPECT_NE(vkl_cast<S3DSceneComposer::ItemCommonSerializer>(asItem), nullptr);
  EXPECT_FALSE(item.IsInstanceTarget());
  EXPECT_EQ(item.GetAnimationFrameCount(), 0) << "no image";
  double seconds = 0.0;
  EXPECT_FALSE(item.GetAnimationDuration(seconds));
}

TEST(BillboardSerializerTest, TheManagerCreatesItByItsTag) {
  EngineScope engine;
  // No extraItems hook is set here, so the manager itself has to know the tag, unlike in the tests
  // that go through BillboardComposer.
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ItemSerializer> item(manager.CreateItem(u"billboard"));
  EXPECT_NE(vkl_cast<Billboard>(item.get()), nullptr);
  EXPECT_EQ(Utf8(item->GetTag()), "billboard");
}

TEST(BillboardSerializerTest, DepthOperationsAndDithering) {
  EngineScope engine;
  Billboard item;
  const uint32_t none = uint32_t(ZorvikGL::shadingNoZBuffer), noWrite = uint32_t(ZorvikGL::shadingZBufferNoWrite);
  struct Case {
    const char16_t* text;
    uint32_t bits;
    const char* reads;
  };
  // One item runs through the rows in order, so each row also tests leaving the state before it.
  // The unknown text must clear the no-write bit, and the second no_z_operation gives the null
  // text a bit to clear.
  const Case cases[] = {
      {u"no_z_operation", none, "no_z_operation"},
      {u"z_write", 0, "z_write"},
      {u"no_z_write", noWrite, "no_z_write"},
      {u"depth please", 0, "z_write"},  // unknown: depth test and write
      {u"no_z_operation", none, "no_z_operation"},
      {nullptr, 0, "z_write"},
  };
  for (const Case& c : cases) {
    item.SetCommandParameter(27, c.text);
    EXPECT_EQ(item.m_maskExclusion[0] & (none | noWrite), c.bits) << c.reads;
    EXPECT_EQ(Utf8(item.GetCommandParameter(27)), c.reads);
  }
  // No text in the table sets both bits, so they are written directly. Reading has to test the
  // no-depth bit first, or this state would read as no_z_write. The same state is kept for the
  // dithering checks below.
  item.m_maskExclusion[0] = none | noWrite;
  EXPECT_EQ(Utf8(item.GetCommandParameter(27)), "no_z_operation") << "no depth operation wins";
  item.SetBooleanParameter(28, true);
  EXPECT_NE(item.m_maskExclusion[0] & 0x800u, 0u);
  EXPECT_TRUE(item.GetBooleanParameter(28));
  item.SetBooleanParameter(28, false);
  EXPECT_EQ(item.m_maskExclusion[0], none | noWrite) << "only the dithering bit cleared";

  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(item.GetParameterEnumeration(27, names));
  // The names are checked by position, so their order in the list is part of what is promised.
  ASSERT_EQ(names.GetLength(), 3u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "no_z_operation");
  EXPECT_EQ(Utf8(names[1]->GetString()), "no_z_write");
  EXPECT_EQ(Utf8(names[2]->GetString()), "z_write");
}

TEST(BillboardSerializerTest, TheImageFromTheDocumentAndItsMetrics) {
  Fixture f;
  Billboard* b = f.Load("<billboard id='b'><image value='wide'/></billboard>");
  ASSERT_NE(b, nullptr);
  ASSERT_NE(b->GetImage(), nullptr);
  // The scale is the zoom over the longer side, 1 / 200 = 0.005 on both axes, and the anchor is
  // the centre times the size in pixels, 0.5 × 200 = 100 and 0.5 × 100 = 50.
  b->UpdateImageMetrics();
  EXPECT_FLOAT_EQ(b->m_image.scaleX, 0.005f) << "200 x 100 with zoom 1";
  EXPECT_FLOAT_EQ(b->m_image.scaleY, 0.005f);
  EXPECT_FLOAT_EQ(b->m_image.anchorX, 100.0f);
  EXPECT_FLOAT_EQ(b->m_image.anchorY, 50.0f);

  b->SetScalarParameter(21, 0.25);
  b->SetScalarParameter(22, 1.0);
  b->SetScalarParameter(23, 2.0);
  b->SetCommandParameter(19, u"tall");
  // With the 10 x 40 image the scales are 2 / 40 = 0.05 and 1 / 40 = 0.025, since only the x zoom
  // was changed. The anchors are 0.25 × 10 = 2.5 and 1 × 40 = 40.
  b->UpdateImageMetrics();
  EXPECT_FLOAT_EQ(b->m_image.scaleX, 0.05f) << "the longer side is 40";
  EXPECT_FLOAT_EQ(b->m_image.scaleY, 0.025f);
  EXPECT_FLOAT_EQ(b->m_image.anchorX, 2.5f);
  EXPECT_FLOAT_EQ(b->m_image.anchorY, 40.0f);
  EXPECT_EQ(b->GetAnimationFrameCount(), 1);
  double seconds = -1.0;
  EXPECT_TRUE(b->GetAnimationDuration(seconds));

  // An unknown id leaves the item without an image; the metrics stay.
  b->SetCommandParameter(19, u"missing");
  EXPECT_EQ(b->GetImage(), nullptr);
  // The id is kept although nothing was found for it, so that a later ResolveReferences can try it
  // again.
  EXPECT_EQ(Utf8(b->GetCommandParameter(19)), "missing");
  b->UpdateImageMetrics();
  EXPECT_FLOAT_EQ(b->m_image.scaleX, 0.05f);
  EXPECT_EQ(Fixture::Frame(b), 0u) << "nothing is drawn without an image";

  // Resolution with bit 0 looks the id up again.
  b->SetCommandParameter(19, u"wide");
  // Only the image is dropped; the id stays in the row and is what the lookup below works from.
  b->SetImage(nullptr);
  // The result is 0 because no mesh target is named, so there is nothing for bit 1 to report.
  EXPECT_EQ(b->ResolveReferences(f.composition.get(), 2), 0u);
  EXPECT_EQ(b->GetImage(), nullptr) << "bit 1 alone leaves the image";
  b->ResolveReferences(f.composition.get(), 1);
  EXPECT_NE(b->GetImage(), nullptr);

  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(b->GetParameterEnumeration(19, names));
  std::vector<std::string> listed;
  for (const SSystem::SString* name : names) {
    listed.push_back(Utf8(name->GetString()));
  }
  // Sorted before comparing, so the order of the listing is not tested, only that the two images,
  // each listed twice by BillboardComposer, appear once.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"tall", "wide"})) << "repeated ids removed";
}

TEST(BillboardSerializerTest, HandOversInARowKeepEveryArrayAligned) {
  EngineScope engine;
  Billboard b;
  const std::vector<S3DParticleVector> p = Points(3);
  // Only positions are given, so the colour, frame, size and facing arrays must be filled with
  // defaults for these two quads. Otherwise the next batch's values would land at index 0 instead
  // of 2.
  b.AppendParticles(2, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  const ZGLColorEffect red[] = {{0xFFFF0000u, 5u}};
  const int32_t frames[] = {7};
  const float sizes[] = {3.0f};
  // Starts at the third point, so x is 2 at index 2 and the position can be matched with the
  // colour, frame and size of the same quad.
  b.AppendParticles(1, p.data() + 2, frames, red, sizes, nullptr, nullptr);
  b.AppendParticles(0, p.data(), frames, red, sizes, nullptr, nullptr);
  b.AppendParticles(1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(b.GetQuadCount(), 3u) << "empty and position-less hand-overs add nothing";
  ASSERT_EQ(b.m_arrayColors.GetLength(), 3u);
  for (unsigned i = 0; i < 2; ++i) {
    EXPECT_EQ(b.m_arrayColors[i].rgbMul, 0xFFFFFFFFu) << "the first batch's colours are neutral";
    EXPECT_EQ(b.m_arrayColors[i].rgbAdd, 0u);
    EXPECT_EQ(b.m_arrayFrames[i], 0u);
    EXPECT_EQ(b.m_arrayScales[i], 1.0f);
  }
  EXPECT_EQ(b.m_arrayColors[2].rgbMul, 0xFFFF0000u);
  EXPECT_EQ(b.m_arrayColors[2].rgbAdd, 5u);
  EXPECT_EQ(b.m_arrayFrames[2], 7u);
  EXPECT_EQ(b.m_arrayScales[2], 3.0f);
  EXPECT_EQ(b.m_arrayPositions[2].x, 2.0f);
  // Unlike the other arrays, the aspects are created only when a batch first brings some; an empty
  // array stands for 1 everywhere.
  EXPECT_EQ(b.m_arrayStretches.GetLength(), 0u) << "aspects never given stay empty";
  ASSERT_EQ(b.m_arrayTurns.GetLength(), 3u);

  // Aspects given once: the quads before get 1, later batches without
  // aspects too; orientations given keep their values.
  const float aspects[] = {2.5f};
  const S3DParticleVector turn[] = {{0.0f, 1.0f, 0.0f, 0.5f}};
  // The first aspect arrives when three quads exist, so slots 0 to 2 have to be filled with 1
  // before 2.5 goes to slot 3. From then on the array must grow with every batch.
  b.AppendParticles(1, p.data(), nullptr, nullptr, nullptr, turn, aspects);
  b.AppendParticles(1, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(b.m_arrayStretches.GetLength(), 5u);
  EXPECT_EQ(b.m_arrayStretches[0], 1.0f);
  EXPECT_EQ(b.m_arrayStretches[3], 2.5f);
  EXPECT_EQ(b.m_arrayStretches[4], 1.0f);
  ASSERT_EQ(b.m_arrayTurns.GetLength(), 5u);
  EXPECT_EQ(b.m_arrayTurns[3].y, 1.0f);
  EXPECT_EQ(b.m_arrayTurns[3].w, 0.5f);
  EXPECT_EQ(b.m_arrayTurns[4].z, -1.0f) << "the default normal";
  EXPECT_EQ(b.m_arrayFrames.GetLength(), 5u);
  EXPECT_EQ(b.m_arrayColors.GetLength(), 5u);
  EXPECT_EQ(b.m_arrayScales.GetLength(), 5u);
}

TEST(BillboardSerializerTest, DefaultFacingAlongTheNormalOrTheCameraInTheItemsSpace) {
  Fixture f;
  // The item is turned a quarter about z: global +x is its −y.
  Billboard* b = f.Load(
      "<camera id='cam'><position value='0 0 0'/><camera_target value='3 0 0'/></camera>"
      "<billboard id='b'><billboard_auto_dir value='false'/><billboard_normal value='1 0 0'/></billboard>");
  ASSERT_NE(b, nullptr);
  // Row 1 is the item's own rotation. With it in place a global direction and one in the item's
  // space give different numbers, so a missing or doubled conversion shows.
  b->SetMatrixParameter(1, QuarterTurnAboutZ());
  const S3DParticleVector origin[] = {{0, 0, 0, 0}};
  b->AppendParticles(1, origin, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(b->m_arrayTurns.GetLength(), 1u);
  EXPECT_EQ(b->m_arrayTurns[0].x, 1.0f) << "the normal as given, in the item's space";
  EXPECT_EQ(b->m_arrayTurns[0].y, 0.0f);
  EXPECT_EQ(b->m_arrayTurns[0].w, 0.0f);
  // Auto direction without a camera: the normal taken as global and carried
  // into the item's space.
  b->SetBooleanParameter(30, true);
  b->AppendParticles(1, origin, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(b->m_arrayTurns.GetLength(), 2u);
  EXPECT_NEAR(b->m_arrayTurns[1].x, 0.0f, 1e-6);
  EXPECT_NEAR(b->m_arrayTurns[1].y, -1.0f, 1e-6);

  // With auto direction and a camera of the scene: the camera's view
  // direction (normalised) in the item's space.
  S3DScene scene;
  // Attaching gives the billboard a scene to look for the current camera in. Naming the camera in
  // the document is not enough, since the step above still used the normal.
  f.composition->AttachScene(nullptr, &scene, 0);
  auto* camera = vkl_cast<S3DScene::Camera>(f.composition->FindItem(u"cam"));
  ASSERT_NE(camera, nullptr);
  // The camera stands at the origin, so its view direction equals the target point. (0, 0, 5)
  // becomes (0, 0, 1), and a turn about z does not change it.
  camera->SetTargetPoint({0.0, 0.0, 5.0});
  scene.SetCurrentCamera(camera);
  b->AppendParticles(1, origin, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(b->m_arrayTurns.GetLength(), 3u);
  EXPECT_NEAR(b->m_arrayTurns[2].x, 0.0f, 1e-6);
  EXPECT_NEAR(b->m_arrayTurns[2].y, 0.0f, 1e-6);
  EXPECT_NEAR(b->m_arrayTurns[2].z, 1.0f, 1e-6) << "length 5 normalised";
  camera->SetTargetPoint({0.0, 2.0, 0.0});
  b->AppendParticles(1, origin, nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_NEAR(b->m_arrayTurns[3].x, 1.0f, 1e-6) << "global +y is the item's +x";
  EXPECT_NEAR(b->m_arrayTurns[3].y, 0.0f, 1e-6);
  // The scene is a local declared after the fixture and is destroyed first, so the camera is
  // cleared and the composition detached while the scene still exists.
  scene.SetCurrentCamera(nullptr);
  f.composition->AttachScene(nullptr, nullptr, 0);
}

TEST(BillboardSerializerTest, TheFramesOwnQuadAndWhatIsDrawn) {
  Fixture f;
  Billboard* b = f.Load("<billboard id='b'><image value='wide'/></billboard>");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(Fixture::Frame(b), 2u) << "the own quad";
  EXPECT_EQ(b->GetQuadCount(), 1u);
  EXPECT_EQ(b->m_arrayPositions[0].x, 0.0f);
  // A second frame would give 4 triangles if the preparation kept the quad of the first.
  EXPECT_EQ(Fixture::Frame(b), 2u) << "emptied every frame";

  // Emitters add after the frame preparation.
  S3DScene scene;
  b->PrepareFrame(&scene);
  const std::vector<S3DParticleVector> p = Points(4);
  b->AppendParticles(4, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  QuadContext context;
  b->Render(&scene, &context, 0, 0);
  // The item's own quad and the four added ones make five, at two triangles each.
  EXPECT_EQ(context.triangles, 10u);

  // Excluded by the pass: nothing.
  QuadContext excluded;
  // The item excludes itself from passes with this flag because no_z_write is its default. The
  // five quads are still held from the draw above, so the zero comes from the pass and not from an
  // empty item.
  b->Render(&scene, &excluded, int(ZorvikGL::shadingZBufferNoWrite), 0);
  EXPECT_EQ(excluded.triangles, 0u);

  // Invisible and no emitter: nothing at all.
  b->SetBooleanParameter(29, false);
  // The preparation empties the five quads and, with the visible row off, adds none of its own.
  EXPECT_EQ(Fixture::Frame(b), 0u);
  EXPECT_EQ(b->GetQuadCount(), 0u);
}

TEST(BillboardSerializerTest, QuadsPastTheCapAreDropped) {
  EngineScope engine;
  Billboard b;
  const uint32_t cap = SSystem::kMaxBillboardQuads;
  const std::vector<S3DParticleVector> p = Points(cap - 1);
  b.AppendParticles(cap - 1, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  // One place is left, so of these three quads the first is taken and two are dropped; the batch
  // is cut, not refused as a whole.
  b.AppendParticles(3, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(b.GetQuadCount(), cap);
  b.AppendParticles(1, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  EXPECT_EQ(b.GetQuadCount(), cap);
  // The parallel arrays must stop at the same length as the positions, or an index could point
  // past one of them.
  EXPECT_EQ(b.m_arrayTurns.GetLength(), cap);
  EXPECT_EQ(b.m_arrayColors.GetLength(), cap);
}

TEST(BillboardSerializerTest, TheMeshTargetTakesTheQuadsInPrerenderTwo) {
  Fixture f;
  Billboard* b = f.Load(
      "<mesh_buffer id='mesh'><dynamic_mesh value='dynamic'/></mesh_buffer>"
      "<mesh_buffer id='still'><dynamic_mesh value='static'/></mesh_buffer>"
      "<billboard id='b'><image value='wide'/><mesh_target value='mesh'/></billboard>");
  ASSERT_NE(b, nullptr);
  auto* mesh = vkl_cast<S3DMeshBufferItemSerializer>(f.composition->FindItem(u"mesh"));
  ASSERT_NE(mesh, nullptr);
  EXPECT_EQ(b->GetMeshTarget(), static_cast<ItemSerializer*>(mesh));
  // Naming a target is what adds the item to prerender2; without this bit it would not be visited
  // there to write its quads.
  EXPECT_NE(b->m_maskExtraClass & (1u << S3DScene::classPrerender2), 0u);

  S3DScene scene;
  // Nothing is drawn, yet the preparation leaves the item's own quad in the arrays. That quad and
  // the two added below make the three written to the mesh.
  EXPECT_EQ(Fixture::Frame(b, &scene), 0u) << "not drawn itself while a mesh target is named";
  const std::vector<S3DParticleVector> p = Points(2);
  b->AppendParticles(2, p.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
  mesh->OnPrepareClass(&scene, S3DScene::classPrerender);
  b->PrepareClass(&scene, S3DScene::classPrerender2);
  ZorvikGL::S3DVertexBufferInterface* buffer = mesh->GetModel();
  ASSERT_NE(buffer, nullptr);
  ASSERT_EQ(buffer->GetMeshCount(), 1u);
  ZorvikGL::S3DVertexBufferInterface::MeshInfo info{};
  ASSERT_EQ(buffer->GetMeshInfoAt(info, 0, 0, 0, 0), 0);
  EXPECT_EQ(info.countVertex, 12u) << "three quads of four vertices";
  EXPECT_EQ(info.countPrimitive, 6u);

  // Another pass writes nothing.
  b->PrepareClass(&scene, S3DScene::classPrerender);
  // Read again after the other pass: a second write would have shown as 24 vertices or a second
  // mesh.
  ZorvikGL::S3DVertexBufferInterface::MeshInfo again{};
  ASSERT_EQ(buffer->GetMeshInfoAt(again, 0, 0, 0, 0), 0);
  EXPECT_EQ(buffer->GetMeshCount(), 1u);
  EXPECT_EQ(again.countVertex, 12u);

  // A static mesh item takes nothing; an unknown path keeps the target and
  // reports bit 1.
  b->SetCommandParameter(20, u"still");
  auto* still = vkl_cast<S3DMeshBufferItemSerializer>(f.composition->FindItem(u"still"));
  still->PrepareFrame(&scene);
  b->PrepareClass(&scene, S3DScene::classPrerender2);
  EXPECT_TRUE(still->GetModel() == nullptr || still->GetModel()->GetMeshCount() == 0u);
  b->SetCommandParameter(20, u"nowhere");
  // The target is still the static item set before the unknown path, so a wrong path does not
  // clear the link; only the reference check reports it.
  EXPECT_EQ(b->GetMeshTarget(), static_cast<ItemSerializer*>(still));
  EXPECT_EQ(b->ResolveReferences(f.composition.get(), 2) & 2u, 2u);
  EXPECT_EQ(b->ResolveReferences(f.composition.get(), 1) & 2u, 0u) << "bit 1 not asked";

  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(b->GetParameterEnumeration(20, names));
  EXPECT_EQ(names.GetLength(), 2u) << "the two mesh-buffer items";

  // Cleared: no target, no prerender2 visit, drawn again.
  b->SetCommandParameter(20, u"");
  EXPECT_EQ(b->GetMeshTarget(), nullptr);
  EXPECT_EQ(b->m_maskExtraClass & (1u << S3DScene::classPrerender2), 0u);
  // The preparation inside Frame empties the quads handed over above, so the own quad alone is
  // drawn.
  EXPECT_EQ(Fixture::Frame(b, &scene), 2u);
}

TEST(BillboardSerializerTest, TheTargetTransformationInvertsThePlacement) {
  Fixture f;
  Billboard* b = f.Load("<billboard id='b'><position value='10 0 0'/></billboard>");
  ASSERT_NE(b, nullptr);
  b->SetMatrixParameter(1, QuarterTurnAboutZ());
  ZorvikGL::S3DMatrix m;
  ZorvikGL::S3DVector t;
  // The result maps global to local as m times the point plus t. For this placement the exact
  // inverse is the transposed turn with t = (0, 10, 0).
  b->GetTargetTransformation(m, t);
  // A local point placed by the item's global transformation comes back.
  ZorvikGL::S3DMatrix placement;
  ZorvikGL::S3DVector origin;
  b->GetGlobalTransformation(&placement, &origin);
  EXPECT_EQ(origin.x, 10.0);
  const ZorvikGL::S3DVector point{1.0, 2.0, 3.0};
  ZorvikGL::S3DVector global;
  // (1, 2, 3) is turned to (−2, 1, 3) and moved by 10 to (8, 1, 3). The way back turns this to (1,
  // −8, 3), and adding (0, 10, 0) gives (1, 2, 3) again.
  placement.TransformVector(global, point).Add(global, origin);
  EXPECT_NEAR(global.x, 8.0, 1e-12) << "the item is turned";
  ZorvikGL::S3DVector local;
  m.TransformVector(local, global).Add(local, t);
  EXPECT_NEAR(local.x, 1.0, 1e-12);
  EXPECT_NEAR(local.y, 2.0, 1e-12);
  EXPECT_NEAR(local.z, 3.0, 1e-12);
}

}  // namespace s3d_billboard_serializer_test
