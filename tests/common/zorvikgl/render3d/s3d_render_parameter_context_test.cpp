// The render parameter context: the perspective it derives, the shared
// transformation stack with its render state, lights and shadow maps,
// optional features, 2D meshes reduced to images, and the copy of every
// setting into another context; the screen transformation and copies
// between contexts' targets.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_signal_event.h"
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/image_test_support.h"

namespace {

using namespace ZorvikGL;

// Draws nothing; counts what reaches it.
class CountingContext : public S3DRenderParameterContext {
 public:
  // The drawing overrides answer 0, which the tests take as success. A non-zero result from
  // DrawMesh therefore comes from the base class's own checks and not from this class.
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 0; }
  int FillPolygon(const S2DVector*, unsigned, uint32_t, double, unsigned) override { return 0; }
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject*, const ZGLImageRect*) override {
    // Flags and affine are stored by value, so a test can look at them after the call that passed
    // the parameter has returned.
    drawFlags.push_back(param->nFlags);
    affines.push_back(*param->pAffine);
    return 0;
  }
  // Flush answers 1, 2 and so on, Finish 101, 102 and so on. As long as a test flushes fewer than
  // 100 times, the returned number tells which of the two was called and how many times.
  int Flush() override { return ++flushes; }
  int Finish() override { return 100 + ++finishes; }

  std::vector<uint32_t> drawFlags;
  std::vector<ZGLAffine> affines;
  int flushes = 0;
  int finishes = 0;
};

// Contexts and images are locals of the test bodies, so they are destroyed before TearDown
// finalizes the system. A context kept as a member of the fixture would outlive that call.
class RenderParameterContextTest : public ::testing::Test {
 protected:
  void SetUp() override { SSystem::Initialize(); }
  void TearDown() override { SSystem::Finalize(); }
};

TEST_F(RenderParameterContextTest, PerspectiveOfADefaultScreenOnA640By480ViewPort) {
  CountingContext context;
  const ZGLImageRect port = {0, 0, 640, 480};
  context.AttachTargetImage(nullptr, nullptr, &port);
  float m[16];
  ASSERT_TRUE(context.GetPerspectiveMatrix(m));
  // The numbers follow from a projection distance of 512 and a depth range of 0.1 to 3000. Half
  // the width gives 512 / 320 = 1.6 and half the height 512 / 240, negated because pixel rows grow
  // downwards. The depth row is (3000 + 0.1) / (3000 - 0.1) and -2 * 3000 * 0.1 / (3000 - 0.1).
  // The 1 in the last row makes w equal to the view depth.
  const float expected[16] = {1.6f, 0, 0, 0, 0, -512.0f / 240, 0, 0, 0, 0, 3000.1f / 2999.9f, -600.0f / 2999.9f,
                              0, 0, 1, 0};
  for (int k = 0; k < 16; ++k) {
    EXPECT_FLOAT_EQ(m[k], expected[k]) << k;
  }
  // A stored matrix wins while enabled.
  float own[16] = {};
  // Element 3 is 0 in the derived matrix, so a 7 there can only come from the stored one.
  own[3] = 7;
  context.SetPerspectiveMatrix(5, own, true);
  context.GetPerspectiveMatrix(m);
  EXPECT_EQ(m[3], 7.0f);
  EXPECT_EQ(context.m_matPers[1][3], 7.0f) << "a view other than 0 and 1 sets both";
  // Disabling brings the derived matrix back: element 0 is 1.6 again, although the stored matrix
  // holds 0 there.
  context.EnablePerspectiveMatrix(false);
  context.GetPerspectiveMatrix(m);
  EXPECT_FLOAT_EQ(m[0], 1.6f);
}

TEST_F(RenderParameterContextTest, TransparenciesOfTheSharedStack) {
  CountingContext context;
  // The six numbers go column by column: a11, a21, a12, a22, then the translation a13, a23. This
  // one moves x by 5.
  const ZGLAffine shift = {1, 0, 0, 1, 5, 0};
  EXPECT_EQ(context.CurrentAffine(nullptr), 1) << "empty";
  context.SetTransformation(&shift, 300);
  EXPECT_EQ(context.CurrentTransparency(), 300) << "stored as given";
  context.SetTransformation(&shift, 128);
  const ZGLAffine scale = {2, 0, 0, 2, 1, 0};
  context.AppendTransformation(&scale, 128);
  // Transparencies combine on a scale where 256 is fully transparent: what is left visible is
  // multiplied, so 256 - (256 - 128) * (256 - 128) / 256 = 192.
  EXPECT_EQ(context.CurrentTransparency(), 192);
  ZGLAffine a;
  ASSERT_EQ(context.CurrentAffine(&a), 0);
  EXPECT_EQ(a.a11, 2.0f);
  // A point is scaled first and shifted afterwards: x becomes 2x + 1, then 2x + 1 + 5, which gives
  // 6. The other order would give 2 * (x + 5) + 1 and an offset of 11.
  EXPECT_EQ(a.a13, 6.0f) << "the appended affine applies first";
  // Unlike SetTransformation, appending limits the result: 300 on top of 192 ends at 256.
  context.AppendTransformation(&scale, 300);
  EXPECT_EQ(context.CurrentTransparency(), 256);
  S3DMatrix identity;
  identity.SetIdentity();
  // The matrix side works on the same stack level as the 2D side but limits the value when it is
  // set, so 300 reads back as 256 here.
  context.SetMatrixTransformation(identity, {0, 0, 0}, nullptr, 300);
  unsigned t = 0;
  context.GetMatrixTransformation(nullptr, nullptr, nullptr, &t);
  EXPECT_EQ(t, 256u);
  context.SetMatrixTransformation(identity, {0, 0, 0}, nullptr, 128);
  context.AddMatrixTransformation(identity, {0, 0, 0}, nullptr, 128);
  context.GetMatrixTransformation(nullptr, nullptr, nullptr, &t);
  EXPECT_EQ(t, 192u);
  // A level set to 300 through the 2D side combines as 256.
  context.SetTransformation(&shift, 300);
  // Adding a transparency of 0 would leave a value in range as it was, so the 256 shows that the
  // stored 300 is limited before the two are combined.
  context.AddMatrixTransformation(identity, {0, 0, 0}, nullptr, 0);
  context.GetMatrixTransformation(nullptr, nullptr, nullptr, &t);
  EXPECT_EQ(t, 256u);
}

// A push saves the context set together with the transformation. PopTransformation answers 0 when
// it took a level off and 1 when there was none left.
TEST_F(RenderParameterContextTest, PushAndPopOfContextSets) {
  CountingContext single;
  single.PushTransformation();
  single.SetOptionalFeature(featureFaceCulling, faceCullingFront, nullptr, 0);
  EXPECT_EQ(single.PopTransformation(), 0);
  EXPECT_EQ(single.m_ctxset.faceCulling, faceCullingDefault) << "the outermost level's change goes with it";
  EXPECT_EQ(single.PopTransformation(), 1);
  CountingContext twice;
  twice.PushTransformation();
  twice.SetOptionalFeature(featureFaceCulling, faceCullingBack, nullptr, 0);
  twice.PushTransformation();
  twice.SetOptionalFeature(featureFaceCulling, faceCullingNo, nullptr, 0);
  twice.PopTransformation();
  // One pop undoes just the inner level, so the value set between the two pushes is current again.
  EXPECT_EQ(twice.m_ctxset.faceCulling, faceCullingBack);
  twice.ResetTransformation();
  EXPECT_EQ(twice.m_ctxset.faceCulling, faceCullingDefault) << "a reset undoes every pushed level";
}

TEST_F(RenderParameterContextTest, LightsAmbientAndShadowMaps) {
  // Ambient, directional and spot entries are mixed on purpose: the context sorts them into
  // separate arrays and sums, and must still remember each light's index in the caller's array.
  CountingContext context;
  S3DLightEntry lights[5] = {};
  lights[0].typeLight = lightTypeAmbient;
  lights[0].rgbColor = 0x808080;
  lights[1].typeLight = lightTypeVector;
  lights[2].typeLight = lightTypeAmbient;
  lights[2].rgbColor = 0x909090;
  lights[3].typeLight = lightTypeSpot | lightShadowMapping;
  lights[4].typeLight = lightTypeAmbientMul;
  lights[4].rgbColor = 0x7F00FF;
  S3DShadowMapInfo info{};
  // The address is made up and points at no object. It serves as a non-null value to store and
  // compare, so nothing reached from this test may dereference it.
  auto* image = reinterpret_cast<ZGLImageObject*>(uintptr_t(0x1000));
  context.SetShadowMap(3, image, &info, nullptr);
  ASSERT_EQ(context.SetLightEntries(lights, 5), 0);
  // The two ambient colours are added per channel and saturate: 0x80 + 0x90 = 0x110, which is
  // limited to 0xFF.
  EXPECT_EQ(context.m_rgbAmbient, 0xFFFFFFu);
  EXPECT_EQ(context.m_rgbAmbientMul, 0x7F00FFu);
  ASSERT_EQ(context.m_arrayVectorLights.size(), 1u);
  // The first reserved field carries the light's index in the caller's array: 1 for the
  // directional light and 3 for the spot light. Shadow maps name lights by such an index, so it
  // must survive the sorting.
  EXPECT_EQ(context.m_arrayVectorLights[0].nReserved2[0], 1);
  ASSERT_EQ(context.m_arrayPointLights.size(), 1u);
  EXPECT_EQ(context.m_arrayPointLights[0].nReserved2[0], 3);
  EXPECT_TRUE(context.m_arrayShadowMaps.empty()) << "lights clear the shadow maps";
  // Setting a map for the same light twice adds a second entry and does not replace the first.
  // With light 4 that makes three.
  context.SetShadowMap(3, image, &info, nullptr);
  context.SetShadowMap(3, image, &info, nullptr);
  context.SetShadowMap(4, image, &info, nullptr);
  EXPECT_EQ(context.m_arrayShadowMaps.size(), 3u);
  // A null image removes every entry of the given light, so both entries of light 3 go and the one
  // of light 4 stays.
  context.SetShadowMap(3, nullptr, nullptr, nullptr);
  ASSERT_EQ(context.m_arrayShadowMaps.size(), 1u);
  EXPECT_EQ(context.m_arrayShadowMaps[0].idLight, 4);

  // Copied: the lights at their places, the ambient one in the first hole.
  CountingContext copy;
  context.CopyParametersTo(copy);
  EXPECT_EQ(copy.m_rgbAmbient, 0xFFFFFFu);
  EXPECT_EQ(copy.m_rgbAmbientMul, 0x7F00FFu);
  ASSERT_EQ(copy.m_arrayVectorLights.size(), 1u);
  // The indices must be the same after the copy, or the copied shadow maps would refer to other
  // lights. With indices 1 and 3 taken, the summed ambient light fits in at index 0.
  EXPECT_EQ(copy.m_arrayVectorLights[0].nReserved2[0], 1);
  EXPECT_EQ(copy.m_arrayPointLights[0].nReserved2[0], 3);
  EXPECT_EQ(copy.m_arrayShadowMaps.size(), 1u);
}

TEST_F(RenderParameterContextTest, OptionalFeatureResults) {
  CountingContext context;
  const S3DRenderBufferInterface::OffsetBorderParam border{0x123456, 1, 2};
  // The border parameter takes 12 bytes, so a stated size of 8 is refused with 3 before anything
  // is written. A feature or argument the context does not handle answers -1 instead.
  EXPECT_EQ(context.SetOptionalFeature(featureOffsetBorder, 0, &border, 8), 3);
  EXPECT_EQ(context.m_ctxset.opbBorder.rgbBorder, 0u) << "nothing changed";
  EXPECT_EQ(context.SetOptionalFeature(featureOffsetBorder, 0, &border, 12), 0);
  EXPECT_EQ(context.m_ctxset.opbBorder.rgbBorder, 0x123456u);
  EXPECT_EQ(context.SetOptionalFeature(featureOrderPriority, 2, nullptr, 0), -1);
  EXPECT_EQ(context.SetOptionalFeature(77, 2, nullptr, 0), -1);
  EXPECT_EQ(context.SetOptionalFeature(featureSRGB, 1, nullptr, 0), 0);
  uint8_t srgb = 0;
  // The size counts here too: one byte is offered and one byte is written.
  EXPECT_EQ(context.GetOptionalFeature(featureSRGB, 0, &srgb, 1), 0);
  EXPECT_EQ(srgb, 1);
  // An environment map set through the feature reads back as given.
  S3DRenderBufferInterface::EnvMappingParam env{};
  env.pImage = reinterpret_cast<ZGLImageObject*>(uintptr_t(0x2000));
  env.typeMap = envMappingCube;
  env.matMap.SetIdentity();
  // With 2 as the first diagonal element the inverse differs from the matrix itself (0.5 against
  // 2). A plain identity could not show whether the inversion takes place.
  env.matMap.At(0, 0) = 2;
  // The 0x100 argument selects the refraction map. The stored type gets the refraction flag added,
  // and reading back with the same argument removes the flag and inverts the matrix again.
  ASSERT_EQ(context.SetOptionalFeature(featureEnvMap, 0x100, &env, sizeof env), 0);
  EXPECT_EQ(context.m_envmapRefract.typeMap, envMappingCube | envMappingRefraction);
  EXPECT_FLOAT_EQ(context.m_envmapRefract.matMap.At(0, 0), 0.5f) << "stored inverted";
  S3DRenderBufferInterface::EnvMappingParam back{};
  ASSERT_EQ(context.GetOptionalFeature(featureEnvMap, 0x100, &back, sizeof back), 0);
  EXPECT_EQ(back.pImage, env.pImage);
  EXPECT_EQ(back.typeMap, envMappingCube);
  EXPECT_FLOAT_EQ(back.matMap.At(0, 0), 2.0f);
  S3DRenderBufferInterface::OptionalContextSet set = context.m_ctxset;
  // The mask names the members to take over. Only the blend operation is named, so the depth mask
  // given below must be ignored.
  set.nOptionMask = optionBlendOp;
  set.blendOp = blendAdd;
  set.depthMask = depthMaskNoTest;
  ASSERT_EQ(context.SetOptionalFeature(featureContextSet, 0, &set, sizeof set), 0);
  EXPECT_EQ(context.m_ctxset.blendOp, blendAdd);
  EXPECT_EQ(context.m_ctxset.depthMask, depthMaskDefault);
}

TEST_F(RenderParameterContextTest, AMeshOfOneCellIsTwoImageTriangles) {
  CountingContext context;
  auto* image = reinterpret_cast<ZGLImageObject*>(uintptr_t(0x3000));
  // One cell has four corners, listed row by row: top left, top right, bottom left, bottom right.
  const S2DVector destination[4] = {{0, 0}, {10, 0}, {0, 10}, {10, 10}};
  const S2DVector source[4] = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  ZGLPaintParam param{};
  param.nFlags = 0x1;
  const ZGLImageRect clip = {0, 0, 1, 1};
  ASSERT_EQ(context.DrawMesh(destination, source, 1, 1, &param, image, &clip), 0);
  ASSERT_EQ(context.drawFlags.size(), 2u);
  // Every draw but the last may be delayed and reordered. The last one goes out with the caller's
  // own flags, here without either bit.
  EXPECT_EQ(context.drawFlags[0] & (paintDelayable | paintOrderNoCare), paintDelayable | paintOrderNoCare);
  EXPECT_EQ(context.drawFlags[1] & (paintDelayable | paintOrderNoCare), 0u) << "the last draw keeps the caller's";
  // The affine maps source to destination: a source width of 1 becomes 10.
  EXPECT_FLOAT_EQ(context.affines[0].a11, 10.0f);
  EXPECT_EQ(context.DrawMesh(destination, source, 1, 1, &param, nullptr, nullptr), 3);
}

TEST_F(RenderParameterContextTest, FlushesSignalsAndTemporaryObjects) {
  CountingContext context;
  // The base class's End3DRenderer passes on the result of Flush, which is 1 for the first call.
  EXPECT_EQ(context.End3DRenderer(0), 1);
  SSystem::SSignalEvent event;
  event.Create(false);
  // Flag 1 leads to Finish, hence 101, and the event is signaled by the time the call returns.
  // With flag 0 the second Flush answers 2, and a null event is accepted.
  EXPECT_EQ(context.FlushAndSignal(1, &event), 101);
  EXPECT_TRUE(event.IsSignaled());
  EXPECT_EQ(context.FlushAndSignal(0, nullptr), 2);
  // The procedure gets the pointer unchanged and its result is returned: the flush counter stands
  // at 2 after the two flushes above.
  EXPECT_EQ(context.CallRenderProc([](void* p) { return int64_t(*static_cast<int*>(p)); }, &context.flushes), 2);
  EXPECT_EQ(context.GetRenderDevice(0, 0), nullptr);
  EXPECT_EQ(context.SetRenderDevice(nullptr, 0, 0), 1);
}

TEST_F(RenderParameterContextTest, ViewTransformationAndParallaxCameras) {
  CountingContext context;
  // A quarter turn about z: (x, y, z) goes to (-y, x, z).
  const S3DMatrix turn{0, -1, 0, 1, 0, 0, 0, 0, 1};
  context.SetCamera(turn, {1, 2, 3});
  S3DMatrix identity;
  identity.SetIdentity();
  context.SetMatrixTransformation(identity, {1, 0, 0}, nullptr, 0);
  S3DMatrix m;
  S3DVector v;
  context.GetViewTransformation(&m, &v);
  EXPECT_DOUBLE_EQ(v.x, -1);  // C·(1, 0, 0) − c = (0, 1, 0) − (1, 2, 3)
  EXPECT_DOUBLE_EQ(v.y, -1);
  EXPECT_DOUBLE_EQ(v.z, -3);
  EXPECT_DOUBLE_EQ(m.m21, 1);
  // Without a focus the eyes only shift sideways.
  context.SetParallax(0.5, 0, 0);
  CountingContext eye;
  context.SetParallaxViewTo(eye, 1);
  // The camera position x is 1. View 1 subtracts the parallax of 0.5 and view 0 adds it, which
  // gives 0.5 and 1.5; the camera matrix is passed on unchanged.
  EXPECT_DOUBLE_EQ(eye.m_vCamera.x, 0.5);
  EXPECT_DOUBLE_EQ(eye.m_matCamera.m12, -1);
  context.SetParallaxViewTo(eye, 0);
  EXPECT_DOUBLE_EQ(eye.m_vCamera.x, 1.5);
  // With a screen delta the eyes' screens move apart.
  context.SetParallax(0.5, 0, 10);
  context.SetParallaxViewTo(eye, 0);
  // The default screen centre is at x = 320. The delta of 10 is added for view 0 and subtracted
  // for view 1.
  EXPECT_EQ(eye.m_vScreen[0], 330.0f);
  context.SetParallaxViewTo(eye, 1);
  EXPECT_EQ(eye.m_vScreen[0], 310.0f);
}


// Where a 2D point of the current level ends up: through the buffer's
// transformation into the world, the camera into view coordinates, then the
// perspective of a 640 × 480 view port into pixels; z is the view depth.
S3DVector PixelOf(CountingContext& context, CountingContext& buffer, double x, double y) {
  S3DMatrix matrix;
  S3DVector translation;
  buffer.GetMatrixTransformation(&matrix, &translation, nullptr, nullptr);
  S3DVector world;
  matrix.TransformVector(world, {x, y, 0});
  world = {world.x + translation.x, world.y + translation.y, world.z + translation.z};
  S3DMatrix camera;
  S3DVector position;
  context.GetCamera(&camera, &position);
  S3DVector view;
  camera.TransformVector(view, world);
  view = {view.x - position.x, view.y - position.y, view.z - position.z};
  float p[16];
  context.GetPerspectiveMatrix(p);
  // Only the elements used by a screen projection are read; elements 2 and 6 move the centre and
  // are scaled by the depth, so the division cancels it.
  const double w = p[14] * view.z;
  const double ndcX = (p[0] * view.x + p[2] * view.z) / w;
  const double ndcY = (p[5] * view.y + p[6] * view.z) / w;
  return {320 * (ndcX + 1), 240 * (1 - ndcY), view.z};
}

TEST_F(RenderParameterContextTest, ScreenCoordinatesLandWhereThePainterPutsThem) {
  // Turned, scaled and moved: 2D (x, y) goes to (2x − y + 30, x + 2y − 12).
  const ZGLAffine turned = {2, 1, -1, 2, 30, -12};
  struct Case {
    const char* name;
    bool level;
    uint64_t flags;
    double depth, zMin, zMax;
    // The view depth at which the 2D plane is expected. It is the projection distance 512 where
    // the depth range allows it, the given depth for a level drawn with a z order, and otherwise
    // the middle of the range: (1 + 500) / 2 = 250.5 or (600 + 3000) / 2 = 1800.
    double plane;
  } const cases[] = {
      {"no level, projection distance", false, 0, 0, 0.1, 3000, 512},
      {"no level ignores the depth", false, paintWithZOrder, 100, 0.1, 3000, 512},
      {"no level, distance past the far end", false, 0, 0, 1, 500, 250.5},
      {"level, projection distance", true, 0, 100, 0.1, 3000, 512},
      {"level at a z order", true, paintWithZOrder, 100, 0.1, 3000, 100},
      {"level at a z order, no z write", true, paintWithZOrderNoWrite, 2000, 0.1, 3000, 2000},
      {"level, distance before the near end", true, 0, 0, 600, 3000, 1800},
      {"level, at the edge of the near end", true, 0, 0, 465, 3000, 512},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CountingContext context;
    const ZGLImageRect port = {0, 0, 640, 480};
    context.AttachTargetImage(nullptr, nullptr, &port);
    S3DMatrix camera;
    // The squares of the two numbers add up to 1, as sine and cosine of one angle must. The tilted
    // axis and the camera's offset make every component matter, so a wrong inverse of the camera
    // cannot go unnoticed.
    camera.SetAxisRotation(0.5, std::sqrt(0.75), {0.3, 1, 0.2});
    context.SetCamera(camera, {15, -40, 7});
    context.SetZClipRange(c.zMin, c.zMax);
    if (c.level) {
      context.SetTransformation(&turned, 0);
    }
    CountingContext buffer;
    context.SetScreenTransformation(buffer, c.depth, c.flags);
    // The second point, traced with a level: (100, 50) goes to (200 - 50 + 30, 100 + 100 - 12) =
    // (180, 188). Without a level the coordinates are the pixels themselves.
    for (const auto& point : {std::pair{0.0, 0.0}, {100.0, 50.0}, {-20.0, 400.0}}) {
      const auto [x, y] = point;
      const S3DVector pixel = PixelOf(context, buffer, x, y);
      const double ex = c.level ? 2 * x - y + 30 : x;
      const double ey = c.level ? x + 2 * y - 12 : y;
      // The perspective matrix is held in floats, so pixels are compared with a wider tolerance
      // than the depth.
      EXPECT_NEAR(pixel.x, ex, 1e-3) << x << ", " << y;
      EXPECT_NEAR(pixel.y, ey, 1e-3) << x << ", " << y;
      EXPECT_NEAR(pixel.z, c.plane, 1e-6) << "depth of the plane";
    }
  }
}

TEST_F(RenderParameterContextTest, ScreenTransformationCarriesTheLevelsColourAndTransparency) {
  CountingContext context;
  CountingContext buffer;
  const ZGLColorEffect own = {0x80FFFFFF, 0x000010};
  const S3DMatrix identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  buffer.SetMatrixTransformation(identity, {0, 0, 0}, &own, 0);
  context.SetScreenTransformation(buffer, 10, paintWithZOrder);
  ZGLColorEffect effect;
  // The 99 is neither expected result, so it shows that the value was really written.
  unsigned transparency = 99;
  buffer.GetMatrixTransformation(nullptr, nullptr, &effect, &transparency);
  EXPECT_EQ(effect.rgbMul, own.rgbMul) << "without a level the buffer keeps its effect";
  EXPECT_EQ(effect.rgbAdd, own.rgbAdd);
  EXPECT_EQ(transparency, 0u);

  const ZGLColorEffect tint = {0xFF8040C0, 0x102030};
  context.SetMatrixTransformation(identity, {0, 0, 0}, &tint, 0);
  const ZGLAffine shift = {1, 0, 0, 1, 5, 5};
  // Setting the 2D transformation replaces the level's affine and transparency but leaves its
  // colour effect, which is why the tint still arrives together with 96.
  context.SetTransformation(&shift, 96);
  context.SetScreenTransformation(buffer, 10, 0);
  buffer.GetMatrixTransformation(nullptr, nullptr, &effect, &transparency);
  EXPECT_EQ(effect.rgbMul, tint.rgbMul);
  EXPECT_EQ(effect.rgbAdd, tint.rgbAdd);
  EXPECT_EQ(transparency, 96u);
}

// A target image and a z-buffer of 8 × 8 pixels, each filled with its own
// value, attached to a context.
struct Targets {
  // Without depth the z-buffer image stays empty and a null pointer is attached in its place.
  Targets(CountingContext& context, uint32_t imageValue, uint32_t depthValue, bool withDepth = true) {
    Fill(image, imageValue);
    if (withDepth) {
      Fill(depth, depthValue);
    }
    context.AttachTargetImage(&image, withDepth ? &depth : nullptr, nullptr);
  }
  static void Fill(ZGLImage& target, uint32_t value) {
    target.CreateBuffer(8, 8, formatARGB, 32);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // Each pixel holds its own index on top of the base value, so a copied pixel tells where
        // it came from: (2, 3) is 3 * 8 + 2 = 26. The largest index is 63, so the top byte still
        // names the image.
        image_test::WritePixel32(target.GetImageBuffer(), x, y, value + uint32_t(y * 8 + x));
      }
    }
  }
  ZGLImage image;
  ZGLImage depth;
};

uint32_t At(ZGLImage& image, int x, int y) { return image_test::ReadPixel32(image.GetImageBuffer(), x, y); }

TEST_F(RenderParameterContextTest, CopyBufferCopiesTheImageTheZBufferOrBoth) {
  // Bit 1 asks for the image and bit 2 for the z-buffer; 0 means both.
  struct Case {
    uint32_t flags;
    bool image, depth;
  } const cases[] = {{1, true, false}, {2, false, true}, {0, true, true}, {3, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    CountingContext source, target;
    Targets from(source, 0xFF000000, 0x10000000);
    Targets to(target, 0xEE000000, 0x20000000);
    EXPECT_EQ(target.CopyBuffer(&source, c.flags, 2, 3, nullptr), 0);
    EXPECT_EQ(source.finishes, 1) << "the source is finished first";
    EXPECT_EQ(At(to.image, 2, 3), c.image ? 0xFF000000u : 0xEE000000u + 26);
    // The source's corner lands on (2, 3), so the target's last pixel comes from source (5, 4).
    // The part of the source beyond the target's edge is dropped.
    EXPECT_EQ(At(to.image, 7, 7), c.image ? 0xFF000000u + 4 * 8 + 5 : 0xEE000000u + 63);
    EXPECT_EQ(At(to.depth, 2, 3), c.depth ? 0x10000000u : 0x20000000u + 26);
    EXPECT_EQ(At(to.image, 1, 3), 0xEE000000u + 25) << "left of the destination point";
  }
}

TEST_F(RenderParameterContextTest, CopyBufferClipsTheSourceRectangleAndTheTarget) {
  CountingContext source, target;
  Targets from(source, 0xFF000000, 0x10000000);
  Targets to(target, 0xEE000000, 0x20000000);
  // A rectangle reaching left of the source starts at its column 0, moved
  // right on the target by as much.
  const ZGLImageRect left = {-2, 1, 4, 2};
  EXPECT_EQ(target.CopyBuffer(&source, 1, 0, 0, &left), 0);
  EXPECT_EQ(At(to.image, 2, 0), 0xFF000000u + 8);
  EXPECT_EQ(At(to.image, 3, 1), 0xFF000000u + 17);
  EXPECT_EQ(At(to.image, 1, 0), 0xEE000000u + 1);
  // A destination left of and above the target drops the columns and rows
  // that would fall outside.
  EXPECT_EQ(target.CopyBuffer(&source, 2, -3, -1, nullptr), 0);
  // Target (0, 0) comes from source (3, 1). The source's last pixel (7, 7) lands on (4, 6), so
  // column 5 and row 7 keep the target's own values.
  EXPECT_EQ(At(to.depth, 0, 0), 0x10000000u + 8 + 3);
  EXPECT_EQ(At(to.depth, 4, 6), 0x10000000u + 7 * 8 + 7);
  EXPECT_EQ(At(to.depth, 5, 6), 0x20000000u + 6 * 8 + 5);
  EXPECT_EQ(At(to.depth, 0, 7), 0x20000000u + 7 * 8);
  // Wholly off the target, or a rectangle wholly off the source: nothing.
  for (const auto& [x, y] : {std::pair{8, 0}, {0, 8}, {-8, 0}, {0, -9}}) {
    EXPECT_NE(target.CopyBuffer(&source, 0, x, y, nullptr), 0) << x << ", " << y;
  }
  const ZGLImageRect outside = {8, 0, 4, 4};
  EXPECT_NE(target.CopyBuffer(&source, 1, 0, 0, &outside), 0);
  EXPECT_EQ(At(to.image, 0, 7), 0xEE000000u + 56);
  EXPECT_EQ(At(to.image, 7, 0), 0xEE000000u + 7);
}

TEST_F(RenderParameterContextTest, CopyBufferWithAnImageMissing) {
  CountingContext source, target;
  Targets from(source, 0xFF000000, 0, false);
  Targets to(target, 0xEE000000, 0x20000000);
  // Flag 0 asks for both pairs, so the missing z-buffer fails the whole call. All pairs are
  // checked before the first is copied, or the image would already have changed.
  EXPECT_EQ(target.CopyBuffer(&source, 0, 0, 0, nullptr), 3) << "the source has no z-buffer";
  EXPECT_EQ(At(to.image, 0, 0), 0xEE000000u) << "nothing copied when a requested pair is short";
  EXPECT_EQ(target.CopyBuffer(&source, 2, 0, 0, nullptr), 3);
  // The same source works as long as only the image is asked for.
  EXPECT_EQ(target.CopyBuffer(&source, 1, 0, 0, nullptr), 0);
  EXPECT_EQ(At(to.image, 0, 0), 0xFF000000u);
  EXPECT_EQ(target.CopyBuffer(&source, 4, 0, 0, nullptr), 3) << "neither image nor z asked for";
  EXPECT_EQ(target.CopyBuffer(nullptr, 0, 0, 0, nullptr), 3);
  CountingContext bare;
  EXPECT_EQ(bare.CopyBuffer(&source, 1, 0, 0, nullptr), 3) << "no target here";
}

}  // namespace
