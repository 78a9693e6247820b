// The "ssgi_effect" and "delay_light" items applied on Mesa (EGL surfaceless)
// through the OpenGL buffered renderer and the device's own shaders: what
// each pass draws, on which context, with which shader, transformation and
// source rectangle; the values the shaders are handed (read back from the
// shaders' parameter tables); the inputs whose absence leaves the picture
// alone; the context's extra targets and custom shader put back; and a
// delay light over a flat plane.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/scene/composer/s3d_delay_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_ss_global_illumination_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_camera.h"
#include "common/zorvikgl/scene/s3d_scene_effect_work.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "default_shader_drawing.h"
#include "device_fixture.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/zgl_opengl_effect_shaders.h"

namespace s3d_effect_light_item_device_test {

using namespace ZorvikGL;
using SSGI = S3DSSGlobalIlluminationSerializer;
using DelayLight = S3DDelayLightSerializer;

// One image draw: the context it went to and what that context held.
struct Drawn {
  // The three pointers are compared by address in the tests and not followed, except that shader
  // parameters are looked up through shaders fetched by name.
  S3DRenderContextInterface* on;
  S3DCustomShader* shader;
  ZGLImageObject* image;
  // Says whether affine means anything: a draw without a transformation leaves affine
  // value-initialised, so check this flag first. clipped and rect pair up the same way.
  bool transformed;
  ZGLAffine affine;
  bool clipped;
  ZGLImageRect rect;
  // Counts from 0, fully drawn, to 256, fully faded: a fade of 0.5 arrives as 128.
  uint32_t transparency;
  // A copy of the list as it stood at the draw, because an item may swap the targets for its pass
  // and put the old ones back before the test looks.
  std::vector<ZGLImageObject*> extraTargets;
};
// Global because renderers are made through a plain function pointer that receives nothing but the
// context, so there is no way to hand each one a log. Tests clear it before a pass whose draws
// they count.
std::vector<Drawn> g_drawn;

// Logs every image draw of every renderer the device makes while a test
// runs (the items' work contexts too).
class LoggingRenderer : public S3DOpenGLBufferedRenderer {
 public:
  using S3DOpenGLBufferedRenderer::S3DOpenGLBufferedRenderer;
  // Has the signature the device hook expects; the caller takes over the new renderer.
  static S3DOpenGLBufferedRenderer* Create(ZGLOpenGLContext* context) { return new LoggingRenderer(context); }
  int DrawImage(const ZGLPaintParam* param, ZGLImageObject* image, const ZGLImageRect* rect) override {
    unsigned count = 0;
    // A null list means no extra targets and is logged as an empty vector, so tests can compare
    // vectors without a special case.
    ZGLImageObject* const* extra = GetMultiTargetImages(&count);
    // Logged before the draw is forwarded, so shader and targets are the ones this draw uses. The
    // transformation and rectangle are copied because the caller's pointers need not outlive the
    // call.
    g_drawn.push_back({this, GetCustomShader(), image, param->pAffine != nullptr,
                       param->pAffine != nullptr ? *param->pAffine : ZGLAffine{}, rect != nullptr,
                       rect != nullptr ? *rect : ZGLImageRect{}, param->nTransparency,
                       extra != nullptr ? std::vector<ZGLImageObject*>(extra, extra + count)
                                        : std::vector<ZGLImageObject*>()});
    // The real draw still happens, so shader parameters and pictures read back later come from
    // actual rendering.
    return S3DOpenGLBufferedRenderer::DrawImage(param, image, rect);
  }
};

// The value of a built-in shader's parameter, by its uniform's name.
template <class T>
const T* Parameter(S3DCustomShader* shader, const char16_t* name) {
  auto* effect = vkl_cast<ZGLOpenGLEffectShader>(shader);
  // ADD_FAILURE is used because the ASSERT macros return without a value and can't stand in a
  // function that returns one.
  if (effect == nullptr) {
    ADD_FAILURE() << "not an effect shader";
    return nullptr;
  }
  const ZGLShaderParameterTable& table = effect->GetParameters();
  // Searches the table by name and returns a pointer into it, not a copy. A later pass with the
  // same shader changes what it holds, so read it right after the pass being checked. T must match
  // the type the parameter is stored as.
  for (int slot = 0; slot < table.GetCount(); ++slot) {
    if (SSystem::SString::Compare(table.Get(slot).name, name) == 0) {
      return table.Value<T>(slot);
    }
  }
  ADD_FAILURE() << "no such parameter";
  return nullptr;
}

// Holds one renderer, one scene and one set of frame images per test. A test calls MakeFrame,
// takes Layers, applies an item, then inspects g_drawn, the shader parameters or Picture.
class LightItemDeviceTest : public ZorvikTest::DeviceFixture {
 protected:
  void SetUp() override {
    DeviceFixture::SetUp();
    // A skip raised in the base SetUp returns from that function alone, so without this check the
    // code below would go on to use a device that may not be there.
    if (IsSkipped()) {
      return;
    }
    // Set before any item runs, so that the work contexts the items have the device create are
    // logging ones too.
    g_openGLDeviceHooks.pfnCreateBufferedRenderer = LoggingRenderer::Create;
    for (int index = 0; index < 3; ++index) {
      ASSERT_TRUE(m_context->BuildDefaultShader(index));
    }
    renderer = std::make_unique<LoggingRenderer>(m_context.get());
    g_drawn.clear();
  }
  void TearDown() override {
    // The renderer is null when SetUp was skipped. Otherwise it lets go of the target and is
    // destroyed before the images are released, and the base TearDown comes last so that the
    // images go while the device is still up.
    if (renderer != nullptr) {
      renderer->DetachTargetImage();
    }
    renderer.reset();
    layers.clear();
    target.ReleaseBuffer();
    work.ReleaseBuffer();
    depth.ReleaseBuffer();
    g_drawn.clear();
    DeviceFixture::TearDown();
  }
  // A frame of width × height: count layer images (the normal layer facing
  // the viewer, the others grey), the target cleared to black, and the
  // scene's work image of the same size.
  void MakeFrame(int width, int height, unsigned count = 6) {
    // May be called repeatedly within a test. Each call replaces the layer images, so pointers
    // taken from Layers earlier dangle afterwards.
    w = width;
    h = height;
    layers.clear();
    for (unsigned i = 0; i < count; ++i) {
      // Layer 2 holds the normals. In the usual encoding a byte b stands for b / 255 * 2 - 1, so
      // 0x80 is about 0 and 0xFF is 1: no tilt on two axes, full length on the third.
      const uint32_t pixel = i == 2 ? 0xFF8080FFu : 0xFF606060u;
      layers.push_back(std::make_unique<ZorvikTest::ShaderTestImage>(m_context.get(), width, height,
                                                                     [pixel](int, int) { return pixel; }));
    }
    // A failed ASSERT here leaves MakeFrame but not the test that called it.
    ASSERT_EQ(target.CreateBuffer(width, height, formatABGR, 32), 0);
    ASSERT_EQ(work.CreateBuffer(width, height, formatARGB, 32, bufferOnDeviceOnly), 0);
    // The occlusion item takes its work image from the scene, and without one it draws nothing.
    ZGLImageObject* values[1] = {&work};
    scene.SetTargetValues(values, 1);
    ASSERT_EQ(renderer->AttachTargetImage(&target, nullptr, nullptr), 0);
    renderer->FillClearTarget(0xFF000000u, 0);
    // Emptied after the clear, so the log starts with the item's own draws.
    g_drawn.clear();
  }
  // Borrowed pointers in layer order, valid until the next MakeFrame or TearDown.
  std::vector<ZGLImageObject*> Layers() {
    std::vector<ZGLImageObject*> out;
    for (auto& layer : layers) {
      out.push_back(&layer->image);
    }
    return out;
  }
  // Yields the same object the items attach, which lets tests compare it by address with a logged
  // shader and read the values a pass left in it.
  S3DCustomShader* Builtin(const char16_t* name) { return S3DSceneEffectWork::GetBuiltinShader(m_context.get(), name); }
  // The renderer's extra targets.
  std::vector<ZGLImageObject*> ExtraTargets() {
    unsigned count = 0;
    ZGLImageObject* const* extra = renderer->GetMultiTargetImages(&count);
    return extra != nullptr ? std::vector<ZGLImageObject*>(extra, extra + count) : std::vector<ZGLImageObject*>();
  }
  // Detaches the target before reading it, so the renderer has nothing to draw on until a target
  // is attached again.
  std::vector<uint32_t> Picture() {
    renderer->DetachTargetImage();
    return ZorvikTest::ReadImageTexels(m_context.get(), &target);
  }

  std::unique_ptr<LoggingRenderer> renderer;
  // The order matters to the items: 0 is the colour the occlusion pass samples, 1 the emission, 2
  // the normals and 3 the diffuse colour the delay light draws.
  std::vector<std::unique_ptr<ZorvikTest::ShaderTestImage>> layers;
  ZGLImage target;
  ZGLImage work;
  ZGLImage depth;
  S3DScene scene;
  int w = 0;
  int h = 0;
};

TEST_F(LightItemDeviceTest, OcclusionSamplesAtHalfSizeAndComposesBackAtTwiceTheScale) {
  MakeFrame(1280, 720);
  SSGI item;
  // A scale of 2 turns 1280 × 720 into 640 × 360 samples: the first draw shrinks by 0.5, the
  // second enlarges by 2.
  item.SetIntegerParameter(SSGI::rowSamplingScale, 2);
  item.SetIntegerParameter(SSGI::rowAOSamplingCount, 1);
  // Bytes go to the shader as fractions of 255, so 51 becomes 0.2.
  item.SetVectorParameter(SSGI::rowAOShadeColor, {255, 0, 51});
  const std::vector<ZGLImageObject*> frame = Layers();
  item.ApplyLayer(&scene, renderer.get(), frame.data(), 6, nullptr);
  S3DCustomShader* sampler = Builtin(u"DEFAULT_SSGI_SAMPPLER");
  S3DCustomShader* composer = Builtin(u"DEFAULT_SSGI_COMPOSER");
  // Stops the test here on a wrong count, since the entries are indexed below.
  ASSERT_EQ(g_drawn.size(), 2u);
  const Drawn& sampling = g_drawn[0];
  EXPECT_NE(sampling.on, renderer.get()) << "the sampling runs on the item's own context";
  EXPECT_EQ(sampling.shader, sampler);
  EXPECT_EQ(sampling.image, frame[0]);
  ASSERT_TRUE(sampling.transformed);
  EXPECT_EQ(sampling.affine.a11, 0.5f);
  EXPECT_EQ(sampling.affine.a22, 0.5f);
  EXPECT_FALSE(sampling.clipped);
  const Drawn& composing = g_drawn[1];
  EXPECT_EQ(composing.on, renderer.get());
  EXPECT_EQ(composing.shader, composer);
  EXPECT_EQ(composing.image, &work);
  ASSERT_TRUE(composing.transformed);
  EXPECT_EQ(composing.affine.a11, 2.0f);
  EXPECT_EQ(composing.affine.a22, 2.0f);
  // The work image is full size but the samples fill just 640 × 360 of it, so the rectangle keeps
  // the unused rest out of the enlarged picture.
  ASSERT_TRUE(composing.clipped);
  EXPECT_EQ(composing.rect.w, 640);
  EXPECT_EQ(composing.rect.h, 360);
  const float* scale = Parameter<float>(composer, u"u_vSamplingScale");
  ASSERT_NE(scale, nullptr);
  EXPECT_EQ(scale[0], 2.0f);
  EXPECT_EQ(scale[1], 2.0f);
  const float* shade = Parameter<float>(composer, u"u_rgbAOShadeColor");
  ASSERT_NE(shade, nullptr);
  EXPECT_FLOAT_EQ(shade[0], 1.0f);
  EXPECT_FLOAT_EQ(shade[2], 0.2f);
  // The test sets neither the blend ratio nor the mapping flag, so these two checks pin the item's
  // defaults.
  EXPECT_EQ(*Parameter<float>(composer, u"u_fpBlendAO"), 0.5f);
  EXPECT_EQ(*Parameter<int32_t>(sampler, u"u_bWith3WayMapping"), 0);
  EXPECT_EQ(renderer->GetCustomShader(), nullptr) << "the custom shader is put back";
}

TEST_F(LightItemDeviceTest, OcclusionSampleCountsAreBoundedWhenSent) {
  struct Case {
    int32_t ao;
    int32_t gi;
    double giBlend;
    int32_t aoSent;
    int32_t giSent;
  };
  // In turn: 500 occlusion samples are cut to 200; 300 illumination samples are cut to 200; a
  // blend of 0 sends 0 illumination samples although 16 are set; and 200 itself passes unchanged.
  const Case cases[] = {{500, 16, 0.5, 200, 16}, {32, 300, 0.5, 32, 200}, {32, 16, 0.0, 32, 0}, {200, 200, 0.1, 200, 200}};
  MakeFrame(32, 16);
  SSGI item;
  const std::vector<ZGLImageObject*> frame = Layers();
  S3DCustomShader* sampler = Builtin(u"DEFAULT_SSGI_SAMPPLER");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ao << " " << c.gi << " " << c.giBlend);
    item.SetIntegerParameter(SSGI::rowAOSamplingCount, c.ao);
    item.SetIntegerParameter(SSGI::rowGISamplingCount, c.gi);
    item.SetScalarParameter(SSGI::rowGIBlendRatio, c.giBlend);
    g_drawn.clear();
    item.ApplyLayer(&scene, renderer.get(), frame.data(), 6, nullptr);
    EXPECT_EQ(g_drawn.size(), 2u);
    // Read inside the loop because the next case overwrites the same shader's table.
    EXPECT_EQ(*Parameter<int32_t>(sampler, u"u_nAOSamplingCount"), c.aoSent);
    EXPECT_EQ(*Parameter<int32_t>(sampler, u"u_nGISamplingCount"), c.giSent);
    EXPECT_FLOAT_EQ(*Parameter<float>(Builtin(u"DEFAULT_SSGI_COMPOSER"), u"u_fpBlendGI"), float(c.giBlend));
  }
  // One work context, kept from pass to pass on the same device.
  for (const Drawn& d : g_drawn) {
    if (d.on != renderer.get()) {
      EXPECT_EQ(d.on, g_drawn[0].on);
    }
  }
}

TEST_F(LightItemDeviceTest, ASamplingRatioBeyondTheWorkImageIsHeldToItsSmallerSide) {
  MakeFrame(64, 36);
  SSGI item;
  item.SetIntegerParameter(SSGI::rowSamplingScale, 5000);
  const std::vector<ZGLImageObject*> frame = Layers();
  item.ApplyLayer(&scene, renderer.get(), frame.data(), 6, nullptr);
  ASSERT_EQ(g_drawn.size(), 2u);
  // The ratio is held to 36, the smaller side, so whole-number division gives 64 / 36 = 1 by 36 /
  // 36 = 1. Unbounded, 64 / 5000 would be 0 and leave no samples.
  EXPECT_EQ(g_drawn[1].rect.w, 1);
  EXPECT_EQ(g_drawn[1].rect.h, 1);
  // The way back is worked out from the sampled size, not from the ratio: 64 / 1 and 36 / 1, so
  // the two axes differ.
  EXPECT_EQ(g_drawn[1].affine.a11, 64.0f);
  EXPECT_EQ(g_drawn[1].affine.a22, 36.0f);
  const float* scale = Parameter<float>(Builtin(u"DEFAULT_SSGI_COMPOSER"), u"u_vSamplingScale");
  EXPECT_TRUE(std::isfinite(scale[0]) && std::isfinite(scale[1]));
  // The bound applies while drawing; the stored parameter keeps what was set.
  EXPECT_EQ(item.GetIntegerParameter(SSGI::rowSamplingScale), 5000);
  item.SetIntegerParameter(SSGI::rowSamplingScale, 0);
  g_drawn.clear();
  item.ApplyLayer(&scene, renderer.get(), frame.data(), 6, nullptr);
  ASSERT_EQ(g_drawn.size(), 2u);
  EXPECT_FALSE(g_drawn[1].transformed) << "a ratio below 1 samples at full size";
  EXPECT_EQ(g_drawn[1].rect.w, 64);
}

TEST_F(LightItemDeviceTest, WithEmissionWrittenTheEmissionLayerIsTheOnlyExtraTargetMeanwhile) {
  MakeFrame(32, 16);
  const std::vector<ZGLImageObject*> frame = Layers();
  // Layers 4 and 5 serve as recognisable targets, so that putting back the earlier list can be
  // told from leaving it empty.
  ZGLImageObject* before[2] = {frame[4], frame[5]};
  renderer->AttachMultiTargetImages(before, 2);
  S3DCustomShader* previous = Builtin(u"DELAY_LIGHT");
  renderer->AttachCustomShader(previous);
  SSGI ssgi;
  ssgi.SetBooleanParameter(SSGI::rowWriteEmission, true);
  ssgi.ApplyLayer(&scene, renderer.get(), frame.data(), 6, nullptr);
  DelayLight light;
  // Needed for the third draw, as a light without brightness draws nothing.
  light.SetScalarParameter(DelayLight::rowLightBrightness, 1.0);
  light.ApplyLayer(&scene, renderer.get(), frame.data(), 6, nullptr);
  ASSERT_EQ(g_drawn.size(), 3u);
  // Entry 1 is the composing draw. The earlier targets must be absent here, or the emission output
  // would land in layer 4.
  EXPECT_EQ(g_drawn[1].extraTargets, std::vector<ZGLImageObject*>{frame[1]});
  EXPECT_TRUE(g_drawn[2].extraTargets.empty()) << "the delay light writes no emission unless asked";
  EXPECT_EQ(ExtraTargets(), (std::vector<ZGLImageObject*>{frame[4], frame[5]}));
  EXPECT_EQ(renderer->GetCustomShader(), previous);
  renderer->AttachCustomShader(nullptr);
  renderer->AttachMultiTargetImages(nullptr, 0);
}

TEST_F(LightItemDeviceTest, MissingInputsLeaveThePictureAlone) {
  struct Case {
    const char* what;
    unsigned layers;
    bool workImage;
    double ao;
    double gi;
  };
  // Each case spoils one condition and keeps the others good, so an empty log can be put down to
  // that condition. Negative ratios count as nothing to blend.
  const Case cases[] = {
      {"five layers", 5, true, 0.5, 0.5},
      {"no work image", 6, false, 0.5, 0.5},
      {"nothing to blend", 6, true, 0.0, 0.0},
      {"negative ratios", 6, true, -0.5, -1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFrame(16, 8, c.layers);
    // MakeFrame sets the work image afresh for each case, so taking it away here does not carry
    // over to the next.
    if (!c.workImage) {
      scene.SetTargetValues(nullptr, 0);
    }
    // Any non-empty list would do as a marker; an item that gives up early must leave it as it
    // found it.
    ZGLImageObject* kept = &target;
    renderer->AttachMultiTargetImages(&kept, 1);
    SSGI item;
    item.SetScalarParameter(SSGI::rowAOBlendRatio, c.ao);
    item.SetScalarParameter(SSGI::rowGIBlendRatio, c.gi);
    const std::vector<ZGLImageObject*> frame = Layers();
    item.ApplyLayer(&scene, renderer.get(), frame.data(), c.layers, nullptr);
    EXPECT_TRUE(g_drawn.empty());
    EXPECT_EQ(ExtraTargets(), std::vector<ZGLImageObject*>{&target});
    renderer->AttachMultiTargetImages(nullptr, 0);
    const std::vector<uint32_t> picture = Picture();
    for (uint32_t pixel : picture) {
      // The mask drops alpha, which the clear set to 255, and compares colour alone.
      ASSERT_EQ(pixel & 0xFFFFFFu, 0u);
    }
  }
}

// A camera at the origin looking along +z, as the scene's render camera.
class DelayLightDeviceTest : public LightItemDeviceTest {
 protected:
  void SetUp() override {
    LightItemDeviceTest::SetUp();
    if (IsSkipped()) {
      return;
    }
    *camera.GetTargetPoint() = {0.0, 0.0, 100.0};
    *camera.GetUpVector() = {0.0, -1.0, 0.0};
    scene.GetRootSpace().AddItem(&camera);
    scene.SetViewCamera(&camera);
  }
  void TearDown() override {
    // The camera belongs to this derived fixture and is destroyed before the base's scene, so the
    // scene has to let go of it first.
    scene.SetViewCamera(nullptr);
    scene.GetRootSpace().RemoveItem(&camera);
    LightItemDeviceTest::TearDown();
  }
  S3DScene::Camera camera;
};

TEST_F(DelayLightDeviceTest, TheLightIsSentInViewSpaceAndDrawnWithItsFade) {
  struct Case {
    S3DVector position;
    double fade;
    uint32_t transparency;
    bool drawn;
  };
  // The fade falls from 1 at a distance of 9900 to 0 at 10000, so 9950 gives 0.5 and a
  // transparency of 256 * (1 - 0.5) = 128. The second light is 50 away, off the view axis. At
  // 10000 the draw is left out altogether.
  const Case cases[] = {
      {{0.0, 0.0, 9950.0}, 0.5, 128, true},
      {{30.0, 40.0, 0.0}, 1.0, 0, true},
      {{0.0, 9900.0, 0.0}, 1.0, 0, true},
      {{0.0, 0.0, 10000.0}, 0.0, 256, false},
  };
  MakeFrame(16, 8);
  const std::vector<ZGLImageObject*> frame = Layers();
  S3DCustomShader* shader = Builtin(u"DELAY_LIGHT");
  // Multiplies the item's brightness: 0.5 * 2.0 reaches the shader as 1.0.
  scene.m_dLightScale = 2.0;
  DelayLight light;
  scene.GetRootSpace().AddItem(&light);
  light.SetScalarParameter(DelayLight::rowLightBrightness, 0.5);
  // Deliberately not of unit length: the shader must receive it normalised, with z = 1.
  light.SetVectorParameter(DelayLight::rowLightDirection, {0.0, 0.0, 2.0});
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << " " << c.position.y << " " << c.position.z);
    light.SetLocalPosition(c.position);
    // No frame is rendered here, so the prerender step that works out the fade is run by hand,
    // after the position is set and before the layer is applied.
    light.OnPrepareClass(&scene, S3DScene::classPrerender);
    EXPECT_DOUBLE_EQ(light.GetFadeFactor(), c.fade);
    g_drawn.clear();
    light.ApplyLayer(&scene, renderer.get(), frame.data(), 6, nullptr);
    ASSERT_EQ(g_drawn.size(), c.drawn ? 1u : 0u);
    // Without a draw the shader's table still holds the previous case's values, so there is
    // nothing to check.
    if (!c.drawn) {
      continue;
    }
    EXPECT_EQ(g_drawn[0].shader, shader);
    EXPECT_EQ(g_drawn[0].image, frame[3]) << "the diffuse colour layer is drawn";
    EXPECT_EQ(g_drawn[0].transparency, c.transparency);
    EXPECT_FALSE(g_drawn[0].clipped);
    const float* position = Parameter<float>(shader, u"u_vDLPosition");
    EXPECT_FLOAT_EQ(position[0], float(c.position.x));
    EXPECT_FLOAT_EQ(position[1], float(-c.position.y)) << "y points up in the shader's view space";
    EXPECT_FLOAT_EQ(position[2], float(c.position.z));
    EXPECT_FLOAT_EQ(*Parameter<float>(shader, u"u_fpDLBrightness"), 1.0f) << "scaled by the scene's light scale";
    EXPECT_FLOAT_EQ(Parameter<float>(shader, u"u_vDLDirection")[2], 1.0f);
  }
  // The light is a local and the scene outlives it, so it must be taken out before the test
  // returns.
  scene.GetRootSpace().RemoveItem(&light);
}

TEST_F(DelayLightDeviceTest, ADarkLightOrTooFewLayersDrawNothing) {
  struct Case {
    const char* what;
    double brightness;
    unsigned layers;
    bool drawn;
  };
  // Four layers are the least that will do, because the diffuse colour sits at index 3; layers
  // beyond the sixth do no harm.
  const Case cases[] = {
      {"new item", 0.0, 6, false}, {"negative", -1.0, 6, false}, {"three layers", 1.0, 3, false},
      {"four layers", 1.0, 4, true}, {"eight layers", 1.0, 8, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFrame(16, 8, c.layers);
    DelayLight light;
    light.SetScalarParameter(DelayLight::rowLightBrightness, c.brightness);
    const std::vector<ZGLImageObject*> frame = Layers();
    light.ApplyLayer(&scene, renderer.get(), frame.data(), c.layers, nullptr);
    EXPECT_EQ(g_drawn.size(), c.drawn ? 1u : 0u);
  }
}

// A plane facing the viewer at depth 0.5 everywhere: the light, just in
// front of its middle, lights the middle most and falls off towards the
// edges; the same light past its cut-off distance takes no part in the
// frame and leaves the picture as it was. While the scene renders, the
// renderer's perspective is one that maps the frame's pixels onto the
// layers' texture coordinates: the scene keeps it and hands it to the
// shader as its sample perspective.
TEST_F(DelayLightDeviceTest, ALightOverAPlaneBrightensItsMiddleAndNothingBeyondItsCutOff) {
  constexpr int kSide = 48;
  // Pixel 24 of 48 maps to 24 / 48 = 0.5, the middle of the layer; depth and w pass through
  // unchanged.
  const float pixelsToLayers[16] = {1.0f / kSide, 0, 0, 0, 0, 1.0f / kSide, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // Renders one whole frame with the given cut-off and returns its pixels. It uses EXPECT
  // throughout because ASSERT can't be used in a lambda that returns a value.
  auto frame = [&](double cutoff) {
    MakeFrame(kSide, kSide);
    ZGLImage plane;
    EXPECT_EQ(plane.CreateBuffer(kSide, kSide, formatDepth, 32), 0);
    ZGLImageInfo info{};
    uint8_t* bits = plane.LockBuffer(&info, lockWrite, nullptr);
    EXPECT_NE(bits, nullptr);
    for (int y = 0; bits != nullptr && y < kSide; ++y) {
      for (int x = 0; x < kSide; ++x) {
        const float half = 0.5f;
        // Steps by the image's own pitches, as rows may be padded, and copies the float's 4 bytes
        // rather than casting the pointer.
        std::memcpy(bits + y * info.pitchLine + x * info.pitchPixel, &half, 4);
      }
    }
    plane.UnlockBuffer(lockWrite);
    // Passes the pixels written through the lock on to the device image, which is what the shader
    // samples.
    m_context->CommitDeviceImage(&plane, 0);
    DelayLight light;
    light.SetLocalPosition({0.0, 0.0, 0.1});
    light.SetVectorParameter(DelayLight::rowLightColor, {255, 255, 255});
    light.SetScalarParameter(DelayLight::rowLightBrightness, 0.75);
    // With specular and scattering at 0, what is left is the diffuse part, which depends on
    // distance and angle and so gives a plain fall-off to test.
    light.SetScalarParameter(DelayLight::rowLightSpecular, 0.0);
    light.SetScalarParameter(DelayLight::rowAirScattering, 0.0);
    // The light stands 0.1 from the camera, so a cut-off of 10000 keeps it and one of 0.05 shuts
    // it out.
    light.SetScalarParameter(DelayLight::rowCutoffDistance, cutoff);
    scene.GetRootSpace().AddItem(&light);
    // The scene's own frame latches the renderer's perspective and
    // registers the light; its layers are those made here.
    scene.SetRenderContexts(renderer.get(), renderer.get(), renderer.get());
    scene.SetRenderTarget(&target, nullptr, nullptr, nullptr, nullptr);
    scene.UpdateScene(16);
    EXPECT_EQ(scene.PrepareFrame(&camera, 1, nullptr), 0);
    renderer->SetPerspectiveMatrix(-1, pixelsToLayers, true);
    EXPECT_EQ(scene.Render(nullptr, -1), 0);
    // Switched off once the scene has taken it, so that it does not also bend the effectors' own
    // draws below.
    renderer->EnablePerspectiveMatrix(false);
    // The effectors draw straight onto the renderer after the scene's frame, so the target is
    // attached again for them.
    EXPECT_EQ(renderer->AttachTargetImage(&target, nullptr, nullptr), 0);
    const std::vector<ZGLImageObject*> images = Layers();
    // A light past its cut-off is not registered, so the loop has no light to apply. The plane
    // goes in as the depth image, which the other tests leave null.
    for (S3DScene::DrawLayerEffector* effector : scene.GetFrameEffectorsA()) {
      effector->ApplyLayer(&scene, renderer.get(), images.data(), 6, &plane);
    }
    // Comes after the loop because the effector list belongs to the current frame.
    scene.EndFrame();
    std::vector<uint32_t> picture = Picture();
    // Undoes the frame's ties before the locals go, and before TearDown destroys the renderer
    // while the scene still exists.
    scene.GetRootSpace().RemoveItem(&light);
    scene.SetRenderContexts(nullptr, nullptr, nullptr);
    return picture;
  };
  const std::vector<uint32_t> lit = frame(10000.0);
  const std::vector<uint32_t> beyond = frame(0.05);
  ASSERT_EQ(lit.size(), size_t(kSide * kSide));
  // One byte is enough to compare, since the light is white and the diffuse layer grey.
  auto level = [](const std::vector<uint32_t>& picture, int x, int y) { return int(picture[y * kSide + x] & 0xFF); };
  const int middle = level(lit, kSide / 2, kSide / 2);
  EXPECT_GT(middle, 120);
  EXPECT_LT(level(lit, 0, 0), middle - 40) << "the corners lie farther and more aslant";
  // Walks right from the middle in steps of 4, the last pair being 40 and 44. The allowance of 2
  // levels absorbs rounding between neighbours.
  for (int x = kSide / 2; x + 4 < kSide; x += 4) {
    EXPECT_GE(level(lit, x, kSide / 2) + 2, level(lit, x + 4, kSide / 2)) << x;
  }
  for (uint32_t pixel : beyond) {
    ASSERT_EQ(pixel & 0xFFFFFFu, 0u) << "past the cut-off the frame is left as it was";
  }
}

}  // namespace s3d_effect_light_item_device_test
