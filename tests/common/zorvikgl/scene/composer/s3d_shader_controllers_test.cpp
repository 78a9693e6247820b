// The standard shader, depth-function and water controllers: the target
// class and the shadow-pass skip, the shading flag, per-pass depth
// functions and the split of translucent instances, the generated waves
// against an independent reference, the two parameter modes, the clocks and
// the block handed to the water program.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_shadow_depth_func_controller.h"
#include "common/zorvikgl/scene/composer/s3d_simple_water_shader_controller.h"
#include "common/zorvikgl/scene/composer/s3d_standard_shader_controller.h"
#include "common/zorvikgl/scene/composer/s3d_user_shader_controller.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"
#include "shader_controller_support.h"

namespace ComposerTest {
namespace {

using ZorvikGL::S3DScene;
using ZorvikGL::S3DShadowDepthFuncController;
using ZorvikGL::S3DSimpleWaterShaderController;
using ZorvikGL::S3DStandardShaderController;
using Water = S3DSimpleWaterShaderController;

// Each test gets its own scene and its own start and stop of the library. The scene is a member
// with an initialiser, so it is built with the fixture, ahead of SetUp. Controllers, documents and
// items are locals of the test bodies and are gone by the time TearDown runs.
class ShaderControllerTest : public ::testing::Test {
 protected:
  void SetUp() override { ZorvikGL::Initialize(); }
  void TearDown() override {
    // The scene is released by hand because the member's own destructor runs after TearDown, which
    // would let the scene outlive Finalize.
    scene.reset();
    ZorvikGL::Finalize();
  }
  std::unique_ptr<S3DScene> scene = std::make_unique<S3DScene>();
};

// ---- the target class and the standard shader

TEST_F(ShaderControllerTest, TheFactoryMakesEveryShaderControllerByTag) {
  ZorvikGL::S3DCompositionManager manager;
  ReportingComposer document(&manager);
  for (const char16_t* tag : {u"standard_shader", u"user_shader", u"depth_func", u"wave8_shader"}) {
    // The controller is not added to an item here, so the unique_ptr is what frees it.
    std::unique_ptr<S3DSceneComposer::Controller> made(document.CreateController(tag));
    ASSERT_NE(made, nullptr) << Utf8(tag);
    EXPECT_EQ(Utf8(made->GetTag()), Utf8(tag));
    EXPECT_NE(made->GetFlags() & S3DSceneComposer::Controller::flagDraw, 0u);
  }
}

// A refused name leaves the previous value in place, so each refusal is checked against the last
// accepted one: "layered1" leaves "allways", and "Effect1" leaves class 16, which "layered_item1"
// had set. The strings are matched letter for letter, so the spelling "allways" is part of what
// callers depend on.
TEST_F(ShaderControllerTest, TargetClassNamesAreExactAndAllwaysSkipsOnlyTheShadowPass) {
  S3DStandardShaderController controller;
  const uint32_t target = S3DStandardShaderController::rowTargetClass;
  EXPECT_EQ(Utf8(controller.GetCommandParameter(target)), "allways");
  controller.SetCommandParameter(target, u"layered1");
  EXPECT_EQ(Utf8(controller.GetCommandParameter(target)), "allways") << "the item selector's name is refused";
  controller.SetCommandParameter(target, u"layered_item1");
  EXPECT_EQ(controller.GetTargetClass(), 16);
  controller.SetCommandParameter(target, u"Effect1");
  EXPECT_EQ(controller.GetTargetClass(), 16) << "case counts";
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(controller.GetParameterEnumeration(target, names));
  // Checking the count together with the first and last name catches an entry added or dropped,
  // and a shift of either end of the list.
  ASSERT_EQ(names.GetLength(), 15u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "allways");
  EXPECT_EQ(Utf8(names[14]->GetString()), "effect2");

  controller.SetCommandParameter(target, u"allways");
  RecordingContext context;
  // The scene is still in the pass kind it was created with. The counter has to grow by exactly
  // one per render class, so with "allways" no class is skipped and none is written twice.
  for (int renderClass = 0; renderClass < S3DScene::classCount; ++renderClass) {
    controller.OnBeforeDraw(scene.get(), renderClass, nullptr, &context, 0, 0);
  }
  EXPECT_EQ(context.shadingWrites, S3DScene::classCount);
  scene->SetPassKind(S3DScene::passShadowMap);
  controller.OnBeforeDraw(scene.get(), 9, nullptr, &context, 0, 0);
  EXPECT_EQ(context.shadingWrites, S3DScene::classCount) << "not in the shadow pass";
  // The capture pass follows the shadow pass on the same controller and context. One more write
  // here shows that the skip depends on the current pass kind and does not stick once it has
  // happened.
  scene->SetPassKind(S3DScene::passCubeCapture);
  controller.OnBeforeDraw(scene.get(), 9, nullptr, &context, 0, 0);
  EXPECT_EQ(context.shadingWrites, S3DScene::classCount + 1);
}

TEST_F(ShaderControllerTest, TheShadingTypeRewritesOnlyTheLowByte) {
  // The byte is replaced, not merged: 0x1FF with "gouraud" becomes 0x102, whereas OR-ing 2 into it
  // would leave 0x1FF. The other two rows fill the high bits, up to bit 63, so a write that cut
  // the flag to 32 bits would fail.
  const struct {
    const char16_t* name;
    uint64_t before;
    uint64_t after;
  } cases[] = {
      {u"no_shade", 0xABCDEF0012345604ull, 0xABCDEF0012345600ull},
      {u"gouraud", 0x00000000000001FFull, 0x0000000000000102ull},
      {u"phong", 0x8000000000000000ull, 0x8000000000000004ull},
  };
  for (const auto& c : cases) {
    S3DStandardShaderController controller;
    controller.SetCommandParameter(S3DStandardShaderController::rowShadingType, c.name);
    EXPECT_EQ(Utf8(controller.GetCommandParameter(S3DStandardShaderController::rowShadingType)), Utf8(c.name));
    RecordingContext context;
    // The context starts with a known flag, so the controller has to read the old value and write
    // it back changed. A plain store of the shading type would lose the upper bytes.
    context.shading = c.before;
    controller.OnBeforeDraw(scene.get(), 9, nullptr, &context, 0, 0);
    EXPECT_EQ(context.shading, c.after) << Utf8(c.name);
  }
  S3DStandardShaderController controller;
  controller.SetCommandParameter(S3DStandardShaderController::rowShadingType, u"flat");
  // This controller is new, so "phong" is the default as well as what remains after "flat" is
  // refused.
  EXPECT_EQ(Utf8(controller.GetCommandParameter(S3DStandardShaderController::rowShadingType)), "phong");
  EXPECT_EQ(Utf8(controller.GetCategoryName(0)), "標準シェーダー");
  EXPECT_EQ(controller.GetCategoryName(1), nullptr);
}

TEST_F(ShaderControllerTest, ADisabledStandardShaderNeverTouchesTheFlag) {
  ZorvikGL::S3DCompositionManager manager;
  ReportingComposer document(&manager);
  DocumentItem item(&document, nullptr);
  auto* controller = new S3DStandardShaderController;
  controller->SetCommandParameter(S3DStandardShaderController::rowShadingType, u"no_shade");
  // The flag is OR-ed in, and masked out further down, so that the controller's other flags,
  // flagDraw among them, stay as they were.
  controller->SetFlags(controller->GetFlags() | S3DSceneComposer::Controller::flagDisabled);
  item.AddController(controller);
  item.UpdateControllers(scene.get(), 16);
  RecordingContext context;
  context.shading = 0x1234;
  // The item's hook takes no render class argument, unlike the controller's own OnBeforeDraw, so
  // the class is set on the scene beforehand.
  scene->SetCurrentRenderClass(9);
  item.OnBeforeDraw(scene.get(), &context, 0, 0);
  // Writes are counted instead of comparing the value, so storing an unchanged flag would be
  // noticed too.
  EXPECT_EQ(context.shadingWrites, 0);
  controller->SetFlags(controller->GetFlags() & ~S3DSceneComposer::Controller::flagDisabled);
  item.UpdateControllers(scene.get(), 16);
  item.OnBeforeDraw(scene.get(), &context, 0, 0);
  EXPECT_EQ(context.shading, 0x1200u) << "enabled again, through the item's hook";
}

// ---- depth functions

TEST_F(ShaderControllerTest, EachPassSetsItsOwnDepthFunction) {
  S3DShadowDepthFuncController controller;
  RecordingContext untouched;
  // The enumerators are converted one by one because a braced list in a range-for needs a single
  // element type, and kMultiPass is not of the same enumeration type.
  for (int32_t pass : {int32_t{S3DScene::passNormal}, int32_t{S3DScene::passShadowMap}, int32_t{S3DScene::passCubeCapture}, S3DShadowDepthFuncController::kMultiPass}) {
    scene->SetPassKind(pass);
    controller.OnBeforeDraw(scene.get(), 9, nullptr, &untouched, 0, 0);
  }
  EXPECT_TRUE(untouched.features.empty()) << "\"default\" leaves the context alone";

  // Every pass gets a different function, so a row wired to the wrong pass changes the recorded
  // list. The refused "bogus" leaves the translucent row at "default".
  controller.SetCommandParameter(S3DShadowDepthFuncController::rowMain, u"write");
  controller.SetCommandParameter(S3DShadowDepthFuncController::rowShadow, u"no_test");
  controller.SetCommandParameter(S3DShadowDepthFuncController::rowEnvironment, u"compare");
  controller.SetCommandParameter(S3DShadowDepthFuncController::rowMultiPass, u"compare_gt");
  controller.SetCommandParameter(S3DShadowDepthFuncController::rowTransparent, u"bogus");
  EXPECT_EQ(Utf8(controller.GetCommandParameter(S3DShadowDepthFuncController::rowTransparent)), "default");
  RecordingContext context;
  for (int32_t pass : {int32_t{S3DScene::passNormal}, int32_t{S3DScene::passShadowMap}, int32_t{S3DScene::passCubeCapture}, S3DShadowDepthFuncController::kMultiPass}) {
    scene->SetPassKind(pass);
    controller.OnBeforeDraw(scene.get(), 9, nullptr, &context, 0, 0);
  }
  // The pairs come in the order of the loop: the normal pass gives 1 for "write", the shadow pass
  // 4 for "no_test", the cube capture 2 for "compare" and the multi pass 3 for "compare_gt". The
  // order of the list matters as much as its contents.
  EXPECT_EQ(context.features, (std::vector<std::pair<int32_t, int32_t>>{{4, 1}, {4, 4}, {4, 2}, {4, 3}}));
}

// A model buffer that records the instances it is asked to draw.
class RecordingBuffer : public ZorvikGL::S3DVertexBufferInterface {
 public:
  // Turns a call into text at once, because the arrays behind the pointers may be reordered or
  // reused later. The form is "low,high,first,end:" and then alpha/m41 for each instance, as in
  // "1,2,0,5: 10/4 20/5". std::hex is set after the prefix, so the four leading numbers stay
  // decimal; m41 is a float and is not affected by it.
  int RenderBufferTo(ZorvikGL::S3DRenderBufferInterface*, uint32_t low, uint32_t high, int first, int end,
                     unsigned count, const ZorvikGL::S4DMatrix* matrices,
                     const ZorvikGL::S3DVertexColorPair* colors) override {
    std::ostringstream call;
    call << low << "," << high << "," << first << "," << end << ":";
    for (unsigned i = 0; i < count; ++i) {
      call << " " << std::hex << (colors[i].rgbMul >> 24) << "/" << matrices[i].m41;
    }
    calls.push_back(call.str());
    return 0;
  }
  std::vector<std::string> calls;
};

TEST_F(ShaderControllerTest, TranslucentInstancesAreDrawnApartAndOpaqueOnesLeftToTheItem) {
  // Instance i has the matrix's x translation i; alpha FF/FE opaque, 80 not.
  const uint32_t alphas[] = {0x80, 0xFF, 0x80, 0xFE, /* all translucent */ 0x10, 0x20, /* all opaque */ 0xFF, 0xFE};
  std::vector<ZorvikGL::S4DMatrix> matrices(std::size(alphas));
  std::vector<ZorvikGL::S3DVertexColorPair> colors(std::size(alphas));
  for (unsigned i = 0; i < std::size(alphas); ++i) {
    // Everything but m41 is zero, so m41 serves as the instance's identity when matrices are moved
    // around.
    std::memset(&matrices[i], 0, sizeof matrices[i]);
    matrices[i].m41 = static_cast<float>(i);
    colors[i] = ZorvikGL::S3DVertexColorPair{alphas[i] << 24 | 0xFFFFFF, 0};
  }
  // Each range is a start and a count over eight instances: mixed, all translucent, all opaque,
  // one that runs past the end, and an empty one. For {7, 0xFFFFFFFF} the 32-bit sum of start and
  // count wraps to 6, which is below 8, so a bounds check made by adding the two would let it
  // through.
  ZorvikGL::S3DInstancingDrawRange ranges[] = {{0, 4}, {4, 2}, {6, 2}, {7, 0xFFFFFFFF}, {3, 0}};
  RecordingBuffer buffer;
  ZorvikGL::S3DInstancingDrawList list;
  list.buffer = &buffer;
  // The four numbers from here to end are all different so that the prefix "1,2,0,5:" in the
  // recorded call proves each was passed on in its proper place.
  list.excludeLow = 1;
  list.excludeHigh = 2;
  list.first = 0;
  list.end = 5;
  list.instanceCount = static_cast<uint32_t>(matrices.size());
  list.matrices = matrices.data();
  list.colors = colors.data();
  list.rangeCount = static_cast<uint32_t>(std::size(ranges));
  list.ranges = ranges;

  S3DShadowDepthFuncController controller;
  RecordingContext context;
  // The result is 1 here and also after the split below, so it does not tell whether anything was
  // drawn. That shows in the buffer's calls and in what the list holds afterwards. The unchanged
  // matrices pointer means no copy was substituted.
  EXPECT_EQ(controller.RenderInstances(scene.get(), &context, nullptr, 0, &list), 1);
  EXPECT_TRUE(buffer.calls.empty()) << "without a translucent function the item draws everything";
  EXPECT_EQ(list.matrices, matrices.data());

  controller.SetCommandParameter(S3DShadowDepthFuncController::rowTransparent, u"compare");
  // This call splits the ranges. The list then points at reordered copies of the matrices and
  // colours, which are still read after the call returns, while the range counts are changed in
  // place in the caller's array.
  EXPECT_EQ(controller.RenderInstances(scene.get(), &context, nullptr, 0, &list), 1);
  // One push, one pop and one depth setting serve both ranges that have translucent instances;
  // they are not repeated per range.
  EXPECT_EQ(context.log, (std::vector<std::string>{"push", "pop"}));
  EXPECT_EQ(context.features, (std::vector<std::pair<int32_t, int32_t>>{{4, 2}}));
  // Mixed: the two opaque first (left to the item), the translucent drawn.
  ASSERT_EQ(buffer.calls.size(), 2u);
  EXPECT_EQ(buffer.calls[0].substr(0, 8), "1,2,0,5:");
  EXPECT_EQ(ranges[0].count, 2u);
  for (unsigned i = 0; i < 2; ++i) {
    EXPECT_GE(list.colors[i].rgbMul >> 24, 0xFEu);
  }
  // The sum accepts the opaque instances 1 and 3 in either order, since the split need not be
  // stable. Leaving 0 and 2 in front would give 2 instead of 4. The searches below are free of
  // order for the same reason.
  EXPECT_EQ(list.matrices[0].m41 + list.matrices[1].m41, 1.0f + 3.0f) << "matrices move with their ids";
  EXPECT_NE(buffer.calls[0].find("80/0"), std::string::npos) << buffer.calls[0];
  EXPECT_NE(buffer.calls[0].find("80/2"), std::string::npos) << buffer.calls[0];
  // All translucent: nothing left to the item, all drawn here.
  EXPECT_EQ(ranges[1].count, 0u);
  EXPECT_EQ(buffer.calls[1], "1,2,0,5: 10/4 20/5");
  // All opaque: untouched.
  EXPECT_EQ(ranges[2].count, 2u);
  // The list now refers to the copy, so this shows that the opaque range was carried over at its
  // old index.
  EXPECT_EQ(list.matrices[6].m41, 6.0f);
  // A range past the instances is drawn by neither side; an empty one stays.
  EXPECT_EQ(ranges[3].count, 0u);
  EXPECT_EQ(ranges[4].count, 0u);
  // The caller's arrays are not changed.
  EXPECT_EQ(matrices[0].m41, 0.0f);
  EXPECT_EQ(colors[0].rgbMul >> 24, 0x80u);
}

// ---- water

TEST_F(ShaderControllerTest, WavesOfASeedEqualTheReferenceBitForBit) {
  // The script prints one line per wave, four seeds times eight waves, in the order of its
  // arguments. The seeds in the loop below must stay in that same order, because the lines are
  // matched by a running index.
  const std::vector<std::string> lines =
      ScriptLines("common/zorvikgl/scene/composer/water_waves_reference.py", {"0", "1", "57", "99"});
  ASSERT_EQ(lines.size(), 32u);
  unsigned line = 0;
  for (int32_t seed : {0, 1, 57, 99}) {
    Water::Wave waves[Water::kWaveCount];
    Water::GenerateWaves(seed, waves);
    for (unsigned k = 0; k < Water::kWaveCount; ++k, ++line) {
      std::ostringstream bits;
      for (unsigned j = 0; j < 5; ++j) {
        uint32_t word = 0;
        // The raw bits are compared, so a difference in the last place or in the sign of a zero
        // counts as a mismatch.
        std::memcpy(&word, &waves[k][j], sizeof word);
        bits << (j != 0 ? " " : "") << std::hex;
        // The width lasts for one output only, so it is set again for each word, and after the
        // separator, which would otherwise use it up.
        bits.width(8);
        bits.fill('0');
        bits << word;
      }
      EXPECT_EQ(bits.str(), lines[line]) << "seed " << seed << " wave " << k;
    }
  }
  Water controller;
  // A new controller's seed is only known to lie from 0 to 99, which is why the tests that compare
  // waves set the seed themselves.
  EXPECT_GE(controller.GetSeed(), 0);
  EXPECT_LT(controller.GetSeed(), 100);
}

TEST_F(ShaderControllerTest, DetailedModeAddsThePerWaveRowsAndSimpleModeDropsTheirEdits) {
  Water controller;
  controller.SetIntegerParameter(Water::rowSeed, 57);
  ASSERT_EQ(controller.GetParameterCount(), 12u);
  EXPECT_EQ(Utf8(controller.GetParameterID(0)), "target_class");
  EXPECT_EQ(Utf8(controller.GetParameterID(3)), "master_amplitube");
  EXPECT_FALSE(controller.IsParameterValidation(Water::rowTime));
  Water::Wave generated[Water::kWaveCount];
  Water::GenerateWaves(57, generated);

  controller.SetBooleanParameter(Water::rowSimple, false);
  // Eight waves add four rows each to the twelve fixed ones: 12 + 8 × 4 = 44. Wave k starts at row
  // 12 + 4k, so row 42 is the phase speed of wave 7, and row 15 is the direction of wave 0.
  ASSERT_EQ(controller.GetParameterCount(), 44u);
  EXPECT_EQ(Utf8(controller.GetParameterID(12)), "amplitube0");
  EXPECT_EQ(Utf8(controller.GetParameterID(43)), "direction7");
  EXPECT_EQ(Utf8(controller.GetParameterFriendlyName(42)), "位相速度[7]");
  EXPECT_EQ(controller.GetParameterType(15), S3DSceneComposer::typeVector2);
  // Row 33 is the second value of wave 5. A wave holds five floats but has four rows, since the
  // direction takes the last two floats as one vector.
  EXPECT_EQ(controller.GetScalarParameter(12 + 4 * 5 + 1), double(generated[5][1]));
  double direction[2] = {};
  // A null buffer asks for the size, two doubles or 16 bytes. A buffer of 8 is too small and
  // yields 0, and one of 16 is filled.
  EXPECT_EQ(controller.GetBinaryParameter(nullptr, 0, 15), 16u);
  EXPECT_EQ(controller.GetBinaryParameter(direction, 8, 15), 0u);
  EXPECT_EQ(controller.GetBinaryParameter(direction, 16, 15), 16u);
  EXPECT_EQ(direction[1], double(generated[0][4]));
  controller.SetScalarParameter(12, 7.0);
  // Both an edited value and a sequencer are put on row 12, so the mode changes below can be
  // checked against each.
  controller.CreateParameterSequencer(12);
  controller.SetBooleanParameter(Water::rowSimple, false);
  EXPECT_EQ(controller.GetScalarParameter(12), 7.0) << "writing the same mode keeps edits";
  EXPECT_NE(controller.GetParameterSequencer(12), nullptr);

  controller.SetBooleanParameter(Water::rowSimple, true);
  EXPECT_EQ(controller.GetParameterCount(), 12u);
  EXPECT_EQ(controller.GetWave(0)[0], generated[0][0]) << "regenerated from the seed";
  // Row 12 does not exist in simple mode, and reading it gives 0 instead of failing. Row 44, one
  // past the end in detailed mode, behaves the same way.
  EXPECT_EQ(controller.GetScalarParameter(12), 0.0);
  controller.SetBooleanParameter(Water::rowSimple, false);
  EXPECT_EQ(controller.GetParameterSequencer(12), nullptr) << "the sequencers went with the rows";
  EXPECT_EQ(controller.GetScalarParameter(12), double(generated[0][0]));
  EXPECT_EQ(controller.GetScalarParameter(44), 0.0);
}

TEST_F(ShaderControllerTest, TheClockFollowsItsMethod) {
  ZorvikGL::S3DCompositionManager manager;
  ReportingComposer document(&manager);
  // The document owns its infos; here the test does, past the composition.
  auto info = std::make_unique<S3DSceneComposer::CompositionInfo>();
  // The composition holds a pointer to the info, so the frame rate can be changed further down and
  // the controller sees it through the item.
  info->m_nFramesPerSecond = 30;
  info->m_nFrameScale = 1;
  S3DSceneComposer::Composition composition(&document, info.get(), nullptr, false);
  DocumentItem item(&document, &composition);

  Water controller;
  // The default method adds up elapsed milliseconds: 250 + 500 gives 0.75 seconds. The frame
  // number 10 passed to OnUpdateFrame afterwards has no part in it.
  controller.OnUpdate(scene.get(), &item, 250);
  controller.OnUpdate(scene.get(), &item, 500);
  EXPECT_DOUBLE_EQ(controller.GetTime(), 0.75);
  controller.OnUpdateFrame(&item, 10.0, 2);
  EXPECT_DOUBLE_EQ(controller.GetTime(), 0.75) << "a jump without reset keeps the timer";
  controller.OnUpdateFrame(&item, 10.0, 3);
  EXPECT_EQ(controller.GetTime(), 0.0) << "seekJumpReset";

  controller.SetCommandParameter(Water::rowTimeMethod, u"by_frame");
  // Time now follows the position: frame 60 at 30 frames per second, with a frame scale of 1, is 2
  // seconds. The OnUpdate after it must not add its 1000 milliseconds.
  controller.OnUpdateFrame(&item, 60.0, 0);
  EXPECT_EQ(controller.GetTime(), 2.0);
  controller.OnUpdate(scene.get(), &item, 1000);
  EXPECT_EQ(controller.GetTime(), 2.0);
  // A frame rate of zero gives time 0, not the infinity that dividing 60 by 0 would produce.
  info->m_nFramesPerSecond = 0;
  controller.OnUpdateFrame(&item, 60.0, 0);
  EXPECT_EQ(controller.GetTime(), 0.0);

  controller.SetCommandParameter(Water::rowTimeMethod, u"by_parameter");
  EXPECT_TRUE(controller.IsParameterValidation(Water::rowTime));
  controller.SetScalarParameter(Water::rowTime, 4.5);
  controller.OnUpdate(scene.get(), &item, 1000);
  // Even a jump with reset leaves the time alone here, since under "by_parameter" it belongs to
  // whoever sets the row.
  controller.OnUpdateFrame(&item, 60.0, 3);
  EXPECT_EQ(controller.GetTime(), 4.5);
  controller.SetCommandParameter(Water::rowTimeMethod, u"by_nothing");
  EXPECT_EQ(Utf8(controller.GetCommandParameter(Water::rowTimeMethod)), "by_parameter");
}

// A water program that keeps what it is handed and stores it into the
// context as a uniform.
class RecordingWater : public FakeProgram, public ZorvikGL::S3DSimpleWaterShaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(RecordingWater, FakeProgram, ZorvikGL::S3DSimpleWaterShaderInterface)

 public:
  RecordingWater() : FakeProgram(u"") {}
  void StoreUniforms(S3DCustomShader::UniformMap*) override {}
  // The lock check pins the rule that the caller holds the program's parameter lock while uniforms
  // are stored. The block is passed on as a flat run of floats, so its size in floats must match
  // what the controller fills in.
  void StoreUniformsTo(ZorvikGL::S3DRenderContextInterface* context) override {
    EXPECT_TRUE(GetParameterLock().IsOwnedByCurrentThread());
    context->SetCustomShaderUniform(u"block", ZorvikGL::uniformFloat, &waves, sizeof waves / sizeof(float));
  }
  // Keeps a copy, so the later StoreUniformsTo does not depend on the caller's block still
  // existing.
  int SetWaves(const WaveParameters& parameters) override {
    waves = parameters;
    return 0;
  }
  int SetWaveTime(const float*, const float*) override { return 0; }
  WaveParameters waves{};
};
VKL_IMPLEMENT_RUNTIME_CLASS(RecordingWater, "ComposerTest::RecordingWater", FakeProgram)

TEST_F(ShaderControllerTest, TheWaterBlockReachesTheProgramOfTheDevice) {
  FakeDevice device;
  auto* program = new RecordingWater;
  // The controller is given no program or name in this test, so it has to find this one on the
  // device under exactly this string.
  ASSERT_EQ(device.AddCustomShader(u"SIMPLE_WATER", program), 0);
  Water controller;
  controller.SetIntegerParameter(Water::rowSeed, 1);
  controller.SetScalarParameter(Water::rowWavelengthScale, 0.1);
  controller.SetScalarParameter(Water::rowWaveSpeedScale, 3.0);
  // The time method is left at its default, yet the value written to the row is the time used, as
  // no OnUpdate follows to advance it.
  controller.SetScalarParameter(Water::rowTime, 0.1);
  controller.SetScalarParameter(Water::rowAmplitudeScale, 2.0);
  // In this permutation matrix no two rows and no two columns are alike, so exchanged or
  // transposed axes would show in the block.
  ZorvikGL::S3DMatrix rotation{0, 0, 1, 1, 0, 0, 0, 1, 0};
  controller.SetMatrixParameter(Water::rowRotation, rotation);
  RecordingContext context;
  context.device = &device;
  // The shadow pass is chosen because the shading flag is skipped there, while the water program
  // still has to be attached.
  scene->SetPassKind(S3DScene::passShadowMap);
  controller.OnBeforeDraw(scene.get(), 9, nullptr, &context, 0, 0);
  ASSERT_EQ(context.attached, std::vector<S3DCustomShader*>{program}) << "also in the shadow pass";
  const SentUniform* block = context.Find("block");
  ASSERT_NE(block, nullptr);
  const std::vector<float> floats = block->Floats();
  ASSERT_EQ(floats.size(), Water::kBlockFloats);
  Water::Wave waves[Water::kWaveCount];
  Water::GenerateWaves(1, waves);
  // The block begins with 8 × 5 = 40 wave floats, followed by six of the rotation and five
  // scalars. The amplitude stays unscaled, as its factor 2 travels separately as the first of
  // those scalars, whereas wavelength and speed are multiplied in beforehand.
  EXPECT_EQ(floats[0], waves[0][0]);
  EXPECT_EQ(floats[1], waves[0][1] * float(0.1));
  // Index 32 is the third float of wave 6. The product 3.0 × 0.1 is formed in double and rounded
  // to float once; rounding both factors first could differ in the last bit, and the comparison is
  // exact.
  EXPECT_EQ(floats[5 * 6 + 2], waves[6][2] * float(3.0 * 0.1)) << "one rounding of speed × time";
  EXPECT_EQ(std::vector<float>(floats.begin() + 40, floats.begin() + 46),
            (std::vector<float>{0, 1, 0, 1, 0, 0}));
  EXPECT_EQ(std::vector<float>(floats.begin() + 46, floats.end()), (std::vector<float>{2, 1, 300, 0.05f, 0.5f}));

  RecordingContext softwareOnly;
  controller.OnBeforeDraw(scene.get(), 9, nullptr, &softwareOnly, 0, 0);
  EXPECT_TRUE(softwareOnly.attached.empty()) << "no device, nothing special";
}

}  // namespace
}  // namespace ComposerTest
