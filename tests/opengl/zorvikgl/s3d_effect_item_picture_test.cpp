// The effect items drawn by the scene on Mesa (EGL surfaceless) through the
// OpenGL buffered renderer: the box scene with a glow, curtain or depth of
// field item created by its tag agrees with the same scene whose effector
// was handed to the scene by hand, and differs from the scene without one
// where the effect shows; an environment-map item's cube holds, in each
// face, the wall of the test room that lies in that face's direction; the
// occlusion item's panorama shows the boxes ahead in its middle view only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include "common/zorvikgl/scene/box_scene.h"
#include "common/zorvikgl/scene/composer/s3d_common_effector_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_cube_environment_map_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_ss_global_illumination_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_curtain_effector.h"
#include "common/zorvikgl/scene/s3d_scene_depth_of_field_effector.h"
#include "common/zorvikgl/scene/s3d_scene_emissive_glow_effector.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/scene/scene_box_item.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_light.h"
#include "device_fixture.h"
#include "gl_test_support.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_opengl_directly_renderer.h"

namespace s3d_effect_item_picture_test {

using namespace ZorvikGL;
using ZorvikTest::kBoxSceneHeight;
using ZorvikTest::kBoxSceneWidth;

// A lit box of one colour with its faces' normals, for the layers the
// default shader writes beside the colour (normals, diffuse, ambient share).
class LitBoxItem : public S3DScene::Item {
 public:
  LitBoxItem(uint32_t rgb, S3DVector centre, S3DVector half) : m_centre(centre), m_half(half) {
    m_nRenderClass = S3DScene::classStaticItem1;
    m_material.front.colorBase = {rgb, 0};
    m_material.front.flagsShading = shadingMethodGouraud;
    m_material.front.nAmbient = 0;
    m_material.front.nDiffusion = 256;
  }
  int Render(S3DScene*, S3DRenderContextInterface* context, int, int) override {
    std::vector<S3DVertexPosition> positions;
    std::vector<S3DVertexPosition> normals;
    std::vector<uint32_t> indices;
    const double c[3] = {m_centre.x, m_centre.y, m_centre.z};
    const double h[3] = {m_half.x, m_half.y, m_half.z};
    for (int axis = 0; axis < 3; ++axis) {
      for (int sign : {-1, 1}) {
        const int u = (axis + 1) % 3, v = (axis + 2) % 3;
        const uint32_t first = uint32_t(positions.size());
        static constexpr int kCorners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        for (const auto& corner : kCorners) {
          double p[3] = {c[0], c[1], c[2]};
          p[axis] += sign * h[axis];
          p[u] += corner[0] * h[u];
          p[v] += corner[1] * h[v];
          positions.push_back({float(p[0]), float(p[1]), float(p[2]), 1});
          float n[3] = {0, 0, 0};
          n[axis] = float(sign);
          normals.push_back({n[0], n[1], n[2], 0});
        }
        const uint32_t outward[6] = {0, 1, 2, 0, 2, 3}, inward[6] = {0, 2, 1, 0, 3, 2};
        for (uint32_t index : sign > 0 ? outward : inward) {
          indices.push_back(first + index);
        }
      }
    }
    return context->AddIndexedTriangleList(&m_material, 0, 12, 24, positions.data(), normals.data(), nullptr,
                                           nullptr, indices.data());
  }

 private:
  S3DVector m_centre;
  S3DVector m_half;
  S3DMaterial m_material;
};

class EffectItemPictureTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    if (m_context == nullptr) {
      return;
    }
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = S3DOpenGLBufferedRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    m_context->BuildDefaultShader(S3DOpenGLDirectlyRenderer::kProgramGouraud);
  }

  // The box scene drawn once with effector registered by hand (may be
  // null) and item (may be null) among its items.
  // With depth, the scene's z-buffer is an image the effectors can read.
  std::vector<uint32_t> Draw(S3DScene::DrawLayerEffector* effector, S3DScene::Item* item, bool depth = false) {
    ZGLImage target;
    ZGLImage work;
    ZGLImage zBuffer;
    EXPECT_EQ(target.CreateBuffer(kBoxSceneWidth, kBoxSceneHeight, formatABGR, 32), 0);
    std::vector<uint32_t> picture;
    {
      S3DOpenGLBufferedRenderer renderer(m_context.get());
      ZorvikTest::BoxScene boxes(&renderer, 0, &target);
      if (depth) {
        EXPECT_EQ(zBuffer.CreateBuffer(kBoxSceneWidth, kBoxSceneHeight, formatDepth, 32, bufferOnDeviceOnly), 0);
        boxes.scene.SetRenderTarget(&target, &zBuffer, nullptr, nullptr, nullptr);
      }
      boxes.scene.SetRenderContexts(&renderer, &renderer, &renderer);
      boxes.scene.SetPostProcessImages(&target, &work, nullptr);
      if (effector != nullptr) {
        boxes.scene.AddEffectorB(effector);
      }
      if (item != nullptr) {
        boxes.scene.GetRootSpace().AddItem(item);
      }
      boxes.Draw();
      if (item != nullptr) {
        boxes.scene.GetRootSpace().RemoveItem(item);
      }
      renderer.DetachTargetImage();
      picture = ZorvikTest::ReadImageTexels(m_context.get(), &target);
    }
    return picture;
  }

  // An item made by its tag with its rows set as a document would.
  std::unique_ptr<S3DCommonEffectorItemSerializer> Make(const char16_t* tag) {
    S3DSceneComposer::ItemSerializer* item = manager.CreateItem(tag);
    return std::unique_ptr<S3DCommonEffectorItemSerializer>(vkl_cast<S3DCommonEffectorItemSerializer>(item));
  }
  static uint32_t Row(S3DCommonEffectorItemSerializer& item, const char16_t* id) {
    const int32_t row = item.FindParameterID(id);
    EXPECT_GE(row, 0) << "no row";
    return static_cast<uint32_t>(row);
  }

  S3DCompositionManager manager;
};

// The pixels of a and b more than tolerance apart in some channel.
int PixelsApart(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int tolerance) {
  int apart = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    for (int shift : {0, 8, 16}) {
      if (std::abs(int((a[i] >> shift) & 0xFF) - int((b[i] >> shift) & 0xFF)) > tolerance) {
        ++apart;
        break;
      }
    }
  }
  return apart;
}

TEST_F(EffectItemPictureTest, AGlowItemGlowsAsTheSameGlowHandedToTheScene) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  const std::vector<uint32_t> plain = Draw(nullptr, nullptr);
  ASSERT_EQ(plain.size(), size_t(kBoxSceneWidth * kBoxSceneHeight));
  S3DScene::EmissiveGlowEffector byHand;
  byHand.m_nSourceLayer = 0;
  byHand.m_fpIntensity = 0.75f;
  byHand.m_fpBlurDeviation = 4.0f;
  const std::vector<uint32_t> want = Draw(&byHand, nullptr);
  auto glow = Make(u"glow_effector");
  ASSERT_NE(glow, nullptr);
  glow->SetCommandParameter(Row(*glow, u"glow_source"), u"composed");
  glow->SetScalarParameter(Row(*glow, u"effect_alpha"), 0.75);
  glow->SetScalarParameter(Row(*glow, u"glow_gauss"), 4.0);
  const std::vector<uint32_t> got = Draw(nullptr, vkl_cast<S3DScene::Item>(glow.get()));
  EXPECT_GT(PixelsApart(want, plain, 8), 100) << "the glow shows";
  EXPECT_EQ(PixelsApart(got, want, 2), 0);
  // Hidden, the item leaves the picture as it was.
  glow->SetBooleanParameter(S3DSceneComposer::CommonSerializer::rowVisible, false);
  EXPECT_EQ(PixelsApart(Draw(nullptr, vkl_cast<S3DScene::Item>(glow.get())), plain, 2), 0);
}

TEST_F(EffectItemPictureTest, ACurtainItemFillsAsTheSameCurtainHandedToTheScene) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  const std::vector<uint32_t> plain = Draw(nullptr, nullptr);
  S3DScene::CurtainEffector byHand;
  byHand.m_argbCurtain = 0xFF2040C0;
  byHand.m_nStrength = 128;
  byHand.m_nLayerOrder = 20;
  const std::vector<uint32_t> want = Draw(&byHand, nullptr);
  auto curtain = Make(u"shading_effector");
  ASSERT_NE(curtain, nullptr);
  curtain->SetVectorParameter(Row(*curtain, u"curtain_color"), {0x20, 0x40, 0xC0});
  curtain->SetScalarParameter(Row(*curtain, u"curtain_alpha"), 1.0);
  curtain->SetScalarParameter(Row(*curtain, u"curtain_fade"), 0.5);
  const std::vector<uint32_t> got = Draw(nullptr, vkl_cast<S3DScene::Item>(curtain.get()));
  EXPECT_GT(PixelsApart(want, plain, 8), kBoxSceneWidth * kBoxSceneHeight / 2) << "the curtain covers the frame";
  EXPECT_EQ(PixelsApart(got, want, 2), 0);
  // A black corner under a half-strength blue curtain.
  const uint32_t corner = got[4 * kBoxSceneWidth + 4];
  EXPECT_NEAR(int(corner & 0xFF), 0x60, 3);
  EXPECT_NEAR(int((corner >> 8) & 0xFF), 0x20, 3);
  EXPECT_NEAR(int((corner >> 16) & 0xFF), 0x10, 3);
}

TEST_F(EffectItemPictureTest, ADepthOfFieldItemBlursAsTheSameEffectorHandedToTheScene) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  const std::vector<uint32_t> plain = Draw(nullptr, nullptr, true);
  // In focus 200 units ahead, far beyond the boxes at 40: with a narrow
  // near range the boxes lie out of focus.
  S3DScene::DepthOfFieldEffector byHand;
  byHand.m_nLayerOrder = 22;
  byHand.m_fpFocusDepth = 200.0f;
  byHand.m_fpNearFocusRange = 20.0f;
  byHand.m_fpBlurDeviation = 3.0f;
  const std::vector<uint32_t> want = Draw(&byHand, nullptr, true);
  auto dof = Make(u"dof_effector");
  ASSERT_NE(dof, nullptr);
  dof->SetLocalPosition({30.0, -10.0, 200.0});
  dof->SetScalarParameter(Row(*dof, u"dof_near_depth"), 20.0);
  dof->SetScalarParameter(Row(*dof, u"blur_gauss"), 3.0);
  const std::vector<uint32_t> got = Draw(nullptr, vkl_cast<S3DScene::Item>(dof.get()), true);
  EXPECT_GT(PixelsApart(want, plain, 8), 40) << "the blur shows at the boxes' edges";
  EXPECT_EQ(PixelsApart(got, want, 2), 0);
}

// Focused on the boxes at 40 with a wide near range, the boxes' pixels keep
// their sharp colours while the black background at the far plane (1000)
// lies out of focus: the blurred boxes bleed into it round their edges.
// Each pixel's depth is rebuilt from the z-buffer through the scene's own
// perspective, so a wrong reading of either depth moves the blur.
TEST_F(EffectItemPictureTest, ADepthOfFieldItemFocusedOnTheBoxesBlursOnlyTheFarBackground) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  const std::vector<uint32_t> plain = Draw(nullptr, nullptr, true);
  auto dof = Make(u"dof_effector");
  ASSERT_NE(dof, nullptr);
  dof->SetLocalPosition({0.0, 0.0, 40.0});
  dof->SetScalarParameter(Row(*dof, u"dof_near_depth"), 1000.0);
  dof->SetScalarParameter(Row(*dof, u"dof_far_depth"), 100.0);
  dof->SetScalarParameter(Row(*dof, u"blur_gauss"), 3.0);
  const std::vector<uint32_t> got = Draw(nullptr, vkl_cast<S3DScene::Item>(dof.get()), true);
  ASSERT_EQ(got.size(), plain.size());
  auto lit = [](uint32_t pixel) { return (pixel & 0xFFFFFF) != 0; };
  int boxPixels = 0;
  int boxPixelsChanged = 0;
  int backgroundLitByBleeding = 0;
  for (size_t i = 0; i < plain.size(); ++i) {
    if (lit(plain[i])) {
      ++boxPixels;
      boxPixelsChanged += PixelsApart({plain[i]}, {got[i]}, 2);
    } else if (PixelsApart({plain[i]}, {got[i]}, 8) != 0) {
      ++backgroundLitByBleeding;
    }
  }
  ASSERT_GT(boxPixels, 30) << "the boxes show";
  EXPECT_EQ(boxPixelsChanged, 0) << "in focus, the boxes stay sharp (" << boxPixels << " pixels)";
  EXPECT_GT(backgroundLitByBleeding, 40) << "out of focus, the background takes the blurred boxes (" << boxPixelsChanged << " box pixels changed)";
}

// The centre texel and a corner texel of one face of a cube image.
std::pair<uint32_t, uint32_t> CubeFaceTexels(ZGLOpenGLContext* context, ZGLImageObject* cube, GLenum face) {
  const std::vector<uint32_t> texels = ZorvikTest::ReadImageTexels(context, cube, face);
  const int side = cube->GetWidth();
  if (texels.size() != size_t(side) * size_t(side)) {
    ADD_FAILURE() << "no cube face";
    return {0, 0};
  }
  return {texels[size_t(side / 2) * side + side / 2], texels[size_t(side) + 1]};
}

TEST_F(EffectItemPictureTest, TheEnvironmentCubeShowsEachWallInTheFaceOfItsDirection) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  // Six walls around the origin, one colour each; the engine's y runs
  // down, the device's up, so the walls below and above trade faces.
  struct Wall {
    S3DVector at;
    uint32_t rgb;
    GLenum face;
  };
  const Wall walls[] = {
      {{-40, 0, 0}, 0xFF0000, GL_TEXTURE_CUBE_MAP_NEGATIVE_X}, {{40, 0, 0}, 0x00FF00, GL_TEXTURE_CUBE_MAP_POSITIVE_X},
      {{0, 40, 0}, 0x0000FF, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y},  {{0, -40, 0}, 0xFFFF00, GL_TEXTURE_CUBE_MAP_POSITIVE_Y},
      {{0, 0, -40}, 0xFF00FF, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z}, {{0, 0, 40}, 0x00FFFF, GL_TEXTURE_CUBE_MAP_POSITIVE_Z},
  };
  ZGLImage target;
  ASSERT_EQ(target.CreateBuffer(kBoxSceneWidth, kBoxSceneHeight, formatABGR, 32), 0);
  S3DOpenGLBufferedRenderer renderer(m_context.get());
  S3DScene scene;
  ZorvikTest::SetUpSmallScene(scene, &renderer, 0, &target);
  S3DScene::Camera camera;
  scene.GetRootSpace().AddItem(&camera);
  std::vector<std::unique_ptr<ZorvikTest::SceneBoxItem>> boxes;
  for (const Wall& wall : walls) {
    boxes.push_back(std::make_unique<ZorvikTest::SceneBoxItem>(wall.rgb, 10.0f));
    boxes.back()->m_transform.vPosition = wall.at;
    scene.GetRootSpace().AddItem(boxes.back().get());
  }
  std::unique_ptr<S3DSceneComposer::ItemSerializer> created(manager.CreateItem(u"envmap_target"));
  auto* envmap = vkl_cast<S3DCubeEnvironmentMapSerializer>(created.get());
  ASSERT_NE(envmap, nullptr);
  envmap->SetIntegerParameter(S3DCubeEnvironmentMapSerializer::rowCubeWidth, 32);
  scene.GetRootSpace().AddItem(envmap);
  scene.UpdateScene(16);
  ASSERT_EQ(scene.PrepareFrame(nullptr, 1, nullptr), 0);
  scene.EndFrame();
  renderer.Finish();
  ASSERT_EQ(envmap->GetCubeImage().GetWidth(), 32);
  for (const Wall& wall : walls) {
    SCOPED_TRACE(testing::Message() << std::hex << wall.rgb);
    const auto [centre, corner] = CubeFaceTexels(m_context.get(), &envmap->GetCubeImage(), wall.face);
    EXPECT_EQ(centre, wall.rgb);
    EXPECT_EQ(corner, 0u) << "the wall fills the middle of its face only";
  }
  scene.GetRootSpace().DetachAllItems();
}

TEST_F(EffectItemPictureTest, TheOcclusionPanoramaShowsTheBoxesAheadInItsMiddleViewOnly) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  // Boxes 4 units wide at 40 cover a few texels of 120° views this wide.
  constexpr int kSide = 256;
  std::unique_ptr<S3DSceneComposer::ItemSerializer> created(manager.CreateItem(u"ssgi_effect"));
  auto* ssgi = vkl_cast<S3DSSGlobalIlluminationSerializer>(created.get());
  ASSERT_NE(ssgi, nullptr);
  ssgi->SetBooleanParameter(S3DSSGlobalIlluminationSerializer::rowMakePanorama, true);
  ssgi->SetIntegerParameter(S3DSSGlobalIlluminationSerializer::rowPanoramaSize, kSide);
  ZGLImage target;
  ASSERT_EQ(target.CreateBuffer(kBoxSceneWidth, kBoxSceneHeight, formatABGR, 32), 0);
  S3DOpenGLBufferedRenderer renderer(m_context.get());
  {
    ZorvikTest::BoxScene boxes(&renderer, 0, &target);
    boxes.scene.GetRootSpace().AddItem(vkl_cast<S3DScene::Item>(ssgi));
    boxes.Draw();
    boxes.scene.GetRootSpace().RemoveItem(vkl_cast<S3DScene::Item>(ssgi));
  }
  renderer.DetachTargetImage();
  const std::vector<uint32_t> panorama = ZorvikTest::ReadImageTexels(m_context.get(), &ssgi->GetPanoramaImage(0));
  ASSERT_EQ(panorama.size(), size_t(3 * kSide * kSide));
  int seen[3][3] = {};  // per third: blue, green and red texels
  for (size_t i = 0; i < panorama.size(); ++i) {
    const int channel = ZorvikTest::Dominant(panorama[i]);
    if (channel >= 0) {
      ++seen[(i % (3 * kSide)) / kSide][channel];
    }
  }
  for (int channel = 0; channel < 3; ++channel) {
    SCOPED_TRACE(channel);
    EXPECT_GT(seen[1][channel], 20) << "each box lies ahead";
    EXPECT_EQ(seen[0][channel], 0);
    EXPECT_EQ(seen[2][channel], 0);
  }
}

// One frame of the occlusion scene: the picture, and the ambient-share
// layer and sampling result (occlusion in alpha) of the same frame.
struct OcclusionFrame {
  std::vector<uint32_t> picture;
  std::vector<uint32_t> ambient;
  std::vector<uint32_t> sampled;
};

constexpr int kOcclusionWidth = 96;
constexpr int kOcclusionHeight = 72;

// A lit box standing on a lit floor box, seen from above and in front,
// with effect (may be null) among its items. The frame is drawn with its
// five extra layers and depth; the post-process stage has an image, a work
// buffer and a context of its own, and a copy context, so that what the
// effect reads is a copy of the frame rather than the image it draws into.
OcclusionFrame DrawOcclusionScene(ZGLOpenGLContext* context, S3DScene::Item* effect) {
  constexpr int w = kOcclusionWidth, h = kOcclusionHeight;
  ZGLImage target, post, work, value, zBuffer;
  ZGLImage layers[5];
  EXPECT_EQ(target.CreateBuffer(w, h, formatABGR, 32), 0);
  EXPECT_EQ(post.CreateBuffer(w, h, formatABGR, 32, bufferOnDeviceOnly), 0);
  EXPECT_EQ(work.CreateBuffer(w, h, formatABGR, 32, bufferOnDeviceOnly), 0);
  EXPECT_EQ(zBuffer.CreateBuffer(w, h, formatDepth, 32, bufferOnDeviceOnly), 0);
  EXPECT_EQ(value.CreateBuffer(w, h, formatARGB, 32, bufferOnDeviceOnly), 0);
  ZGLImageObject* extra[5];
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(layers[i].CreateBuffer(w, h, formatABGR, 32, bufferOnDeviceOnly), 0);
    extra[i] = &layers[i];
  }
  OcclusionFrame frame;
  S3DOpenGLBufferedRenderer renderer(context);
  S3DOpenGLBufferedRenderer postRenderer(context);
  S3DOpenGLBufferedRenderer copyRenderer(context);
  S3DScene scene;
  scene.SetWorkerLimit(0);
  scene.SetRenderContexts(&renderer, &postRenderer, &copyRenderer);
  scene.SetRenderTarget(&target, &zBuffer, nullptr, nullptr, nullptr);
  scene.SetRenderTargets(extra, 5, nullptr);
  ZGLImageObject* values[1] = {&value};
  scene.SetTargetValues(values, 1);
  scene.SetPostProcessImages(&post, &work, nullptr);
  S3DScene::ScreenParameter screen;
  screen.fpCenterX = w / 2;
  screen.fpCenterY = h / 2;
  screen.fpScreenZ = 48;
  screen.fpNear = 1;
  screen.fpFar = 1000;
  scene.SetScreenParameter(&screen);
  scene.m_flagClearWithBackground = true;
  scene.m_rgbBackground = 0xFF000000;
  // Above (y runs down) and in front, looking at the box.
  S3DScene::Camera camera;
  camera.m_transform.vPosition = {0, -14, 10};
  *camera.GetTargetPoint() = {0, 0, 40};
  *camera.GetUpVector() = {0, -1, 0};
  S3DScene::Light sun, sky;
  sun.SetKind(lightTypeVector);
  sun.m_entry.rgbColor = 0x808080;
  sun.m_entry.fpBrightness = 0.5f;
  sun.m_entry.vecDirection[0] = 0.3f;
  sun.m_entry.vecDirection[1] = 1.0f;
  sun.m_entry.vecDirection[2] = 0.4f;
  sky.SetKind(lightTypeAmbient);
  sky.m_entry.rgbColor = 0x808080;
  sky.m_entry.fpBrightness = 1.0f;
  LitBoxItem floor(0xC0C0C0, {0, 3.5, 40}, {40, 0.5, 40});
  LitBoxItem box(0xE08060, {0, 0, 40}, {3, 3, 3});
  for (S3DScene::Item* item : std::initializer_list<S3DScene::Item*>{&camera, &sun, &sky, &floor, &box}) {
    scene.GetRootSpace().AddItem(item);
  }
  scene.SetViewCamera(&camera);
  if (effect != nullptr) {
    scene.GetRootSpace().AddItem(effect);
  }
  ZorvikTest::DrawOneFrame(scene);
  scene.GetRootSpace().DetachAllItems();
  for (S3DOpenGLBufferedRenderer* each : {&renderer, &postRenderer, &copyRenderer}) {
    each->DetachTargetImage();
  }
  frame.picture = ZorvikTest::ReadImageTexels(context, &target);
  frame.ambient = ZorvikTest::ReadImageTexels(context, &layers[3]);
  frame.sampled = ZorvikTest::ReadImageTexelsWithAlpha(context, &value);
  return frame;
}

int Channel(uint32_t pixel, int shift) { return int((pixel >> shift) & 0xFF); }

// The occlusion item made by its tag over the lit scene. The floor takes
// the lights (half the sky's ambient light, the sun's diffuse share). With
// a GI blend ratio of 0 the item can only darken: each pixel loses the
// share of its ambient light that the occlusion (times the AO blend ratio)
// turns towards the shade colour, which darkens the floor where the box
// stands on it and leaves the open floor as it was. With both ratios at
// the threshold the picture is the plain one.
TEST_F(EffectItemPictureTest, TheOcclusionItemDarkensTheAmbientShareWhereTheBoxStandsOnTheFloor) {
  if (m_context == nullptr) {
    GTEST_SKIP() << "no EGL device";
  }
  constexpr int kWidth = kOcclusionWidth, kHeight = kOcclusionHeight;
  const OcclusionFrame plain = DrawOcclusionScene(m_context.get(), nullptr);
  ASSERT_EQ(plain.picture.size(), size_t(kWidth * kHeight));
  auto isBox = [](uint32_t pixel) { return Channel(pixel, 16) > Channel(pixel, 0) + 24; };
  // The box's lowest row in the middle column; the floor lies below it.
  int bottom = -1;
  for (int y = 0; y < kHeight; ++y) {
    if (isBox(plain.picture[size_t(y) * kWidth + kWidth / 2])) {
      bottom = y;
    }
  }
  ASSERT_GT(bottom, 0) << "the box shows";
  ASSERT_LT(bottom + 2, kHeight);
  const size_t contact = size_t(bottom + 1) * kWidth + kWidth / 2;
  const size_t open = size_t(bottom + 1) * kWidth + 4;
  ASSERT_FALSE(isBox(plain.picture[contact]));
  // 0xC0 × (the sky's 128/255 + the sun's 128/255 × 0.5 × cos) with the
  // sun's direction (0.3, 1, 0.4) on the floor's upward normal.
  const double cosine = 1.0 / std::sqrt(0.3 * 0.3 + 1.0 + 0.4 * 0.4);
  const double lit = 192.0 * (128.0 / 255.0) * (1.0 + 0.5 * cosine);
  EXPECT_NEAR(Channel(plain.picture[open], 0), lit, 2.0) << "the lights reach the floor";
  EXPECT_NEAR(Channel(plain.picture[contact], 0), lit, 2.0);

  std::unique_ptr<S3DSceneComposer::ItemSerializer> created(manager.CreateItem(u"ssgi_effect"));
  auto* ssgi = vkl_cast<S3DSSGlobalIlluminationSerializer>(created.get());
  ASSERT_NE(ssgi, nullptr);
  ssgi->SetIntegerParameter(S3DSSGlobalIlluminationSerializer::rowAOSamplingCount, 64);
  ssgi->SetScalarParameter(S3DSSGlobalIlluminationSerializer::rowGIBlendRatio, 0.0);
  struct Case {
    double aoBlend;
    uint32_t shade;
  };
  for (const Case& c : {Case{1.0, 0x000000}, Case{0.5, 0x000000}, Case{1.0, 0x4080C0}}) {
    SCOPED_TRACE(testing::Message() << "AO blend " << c.aoBlend << ", shade " << std::hex << c.shade);
    ssgi->SetScalarParameter(S3DSSGlobalIlluminationSerializer::rowAOBlendRatio, c.aoBlend);
    ssgi->SetVectorParameter(S3DSSGlobalIlluminationSerializer::rowAOShadeColor,
                             {double(Channel(c.shade, 16)), double(Channel(c.shade, 8)), double(Channel(c.shade, 0))});
    const OcclusionFrame shaded = DrawOcclusionScene(m_context.get(), vkl_cast<S3DScene::Item>(ssgi));
    ASSERT_EQ(shaded.picture.size(), plain.picture.size());
    ASSERT_EQ(shaded.ambient.size(), plain.picture.size());
    ASSERT_EQ(shaded.sampled.size(), plain.picture.size());
    const double contactOcclusion = (shaded.sampled[contact] >> 24) / 255.0;
    EXPECT_GT(contactOcclusion, 0.1) << "the box occludes the floor beside it";
    EXPECT_EQ(shaded.sampled[open] >> 24, 0u) << "nothing occludes the open floor";
    int apart = 0;
    for (size_t i = 0; i < plain.picture.size(); ++i) {
      const double occlusion = std::min((shaded.sampled[i] >> 24) / 255.0 * c.aoBlend, 1.0);
      for (int k = 0; k < 3; ++k) {
        const int shift = 8 * k;
        const double keep = 1.0 - occlusion * (1.0 - double((c.shade >> shift) & 0xFF) / 255.0);
        const double want = Channel(plain.picture[i], shift) - Channel(shaded.ambient[i], shift) * (1.0 - keep);
        if (std::abs(Channel(shaded.picture[i], shift) - want) > 2.0 && apart++ < 4) {
          ADD_FAILURE() << "at " << i % kWidth << ", " << i / kWidth << " channel " << shift << ": "
                        << Channel(shaded.picture[i], shift) << " for " << want;
        }
      }
    }
    EXPECT_EQ(apart, 0);
    if (c.aoBlend == 1.0 && c.shade == 0) {
      EXPECT_GT(Channel(plain.picture[contact], 0) - Channel(shaded.picture[contact], 0), 8)
          << "the contact darkens by its ambient share " << Channel(shaded.ambient[contact], 0) << " × "
          << contactOcclusion;
    }
    EXPECT_EQ(PixelsApart({shaded.picture[open]}, {plain.picture[open]}, 1), 0) << "the open floor is as it was";
  }

  ssgi->SetScalarParameter(S3DSSGlobalIlluminationSerializer::rowAOBlendRatio, 0.004);
  ssgi->SetScalarParameter(S3DSSGlobalIlluminationSerializer::rowGIBlendRatio, 0.004);
  EXPECT_EQ(PixelsApart(DrawOcclusionScene(m_context.get(), vkl_cast<S3DScene::Item>(ssgi)).picture, plain.picture, 0),
            0)
      << "at the threshold nothing blends";
}

}  // namespace s3d_effect_item_picture_test
