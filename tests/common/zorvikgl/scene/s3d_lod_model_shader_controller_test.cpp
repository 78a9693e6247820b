// The LOD user shader ("lod_user_shader"): its shader id row after the
// renderer's nine, the shader's uniforms from index 10, rebinding with the
// same id and after a reload, the running time, and the far instances
// drawn between a push and a pop with the shader applied.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../render3d/model_test_support.h"
#include "common/zorvikgl/scene/s3d_lod_model_shader_controller.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "composer/shader_controller_support.h"

namespace s3d_lod_model_shader_controller_test {

using namespace ComposerTest;
using ZorvikGL::S3DInstancingDrawList;
using ZorvikGL::S3DInstancingDrawRange;
using ZorvikGL::S3DLODModelShaderController;
using ZorvikGL::S3DModelBuffer;
using ZorvikGL::S3DVector;
using ZorvikGL::S3DVertexColorPair;
using ZorvikGL::S4DMatrix;
using Controller = S3DSceneComposer::Controller;
using Shaded = S3DLODModelShaderController;
using UserShader = S3DSceneComposer::UserShader;

// Each uniform becomes a parameter row named "ufid_" plus its name. The four cover different
// conversions: a colour, a direction held in a vec4, a plain float and a timer fed from the
// running time.
constexpr const char* kCardShader =
    "<shader><uniforms>"
    "<uniform type='vec3' name='tint' sub_type='color'/>"
    "<uniform type='vec4' name='wind' sub_type='direction'/>"
    "<uniform type='float' name='gain'/>"
    "<uniform type='float' name='clock' sub_type='timer'/>"
    "</uniforms><fragment_shader>void main() {}</fragment_shader></shader>";

class LODShaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ZorvikGL::Initialize(); }
  // The objects are released in the reverse of their dependencies: the controller refers to the
  // item as its owner and the item to the document. All three go before the engine is finalised.
  void TearDown() override {
    controller.reset();
    item.reset();
    document.reset();
    ZorvikGL::Finalize();
  }
  // The owner is set before the shader id because the controller reaches the document's shaders
  // through it. A test therefore adds its shader to the document first and attaches afterwards.
  void Attach(const char16_t* id) {
    item = std::make_unique<DocumentItem>(document.get(), nullptr);
    controller = std::make_unique<Shaded>();
    controller->SetOwner(item.get());
    controller->SetCommandParameter(Shaded::rowShaderId, id);
  }
  uint32_t Index(const char16_t* id) {
    // An id that is not found gives -1, so the check against 10 catches a missing uniform as well
    // as one that collides with the fixed rows.
    const int32_t index = controller->FindParameterID(id);
    EXPECT_GE(index, 10) << Utf8(id);
    return static_cast<uint32_t>(index);
  }

  // The manager is declared first because the document is constructed with its address; members
  // are destroyed in reverse order, so it also outlives the document.
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ReportingComposer> document = std::make_unique<ReportingComposer>(&manager);
  std::unique_ptr<DocumentItem> item;
  std::unique_ptr<Shaded> controller;
};

TEST_F(LODShaderTest, MadeByItsTagWithTheShaderRowAfterTheRenderersNine) {
  std::unique_ptr<Controller> made(manager.CreateController(u"lod_user_shader"));
  auto* shaded = vkl_cast<Shaded>(made.get());
  ASSERT_NE(shaded, nullptr);
  // These casts show that the shader variant is still a full instance renderer, which is what lets
  // an item draw through it and keeps rows 0 to 8 valid.
  EXPECT_NE(vkl_cast<ZorvikGL::S3DLODModelInstanceController>(made.get()), nullptr);
  EXPECT_NE(vkl_cast<ZorvikGL::S3DItemInstancingSerializer::MultiRenderer>(made.get()), nullptr);
  EXPECT_EQ(Utf8(made->GetTag()), "lod_user_shader");
  ASSERT_EQ(made->GetParameterCount(), 10u);
  EXPECT_EQ(Utf8(made->GetParameterID(0)), "lod_model");
  EXPECT_EQ(Utf8(made->GetParameterID(9)), "shader_id");
  EXPECT_EQ(made->GetParameterType(9), S3DSceneComposer::typeSelector);
  EXPECT_EQ(made->GetParameterAttributes(9), 0x1Du);
  EXPECT_EQ(Utf8(made->GetCategoryName(1)), "シェーダ―設定");
  EXPECT_EQ(made->GetCategoryName(0), nullptr);
  EXPECT_EQ(made->GetScalarParameter(2), 100.0) << "the renderer's rows keep their meaning";

  // Index 9 is text: the other accessors read zero.
  made->SetCommandParameter(9, u"none");
  EXPECT_EQ(Utf8(made->GetCommandParameter(9)), "none");
  EXPECT_EQ(made->GetVectorParameter(9).x, 0.0);
  EXPECT_EQ(made->GetScalarParameter(9), 0.0);
  EXPECT_FALSE(made->GetBooleanParameter(9));
  EXPECT_EQ(made->GetIntegerParameter(9), 0);
  EXPECT_EQ(made->GetParameterCount(), 10u) << "an unknown shader binds nothing";
  // Past the binding's rows nothing is read or kept.
  made->SetScalarParameter(12, 4.0);
  // The count is 10, so index 12 belongs to no row; the value written above is dropped and not
  // stored for a later binding.
  EXPECT_EQ(made->GetScalarParameter(12), 0.0);
}

TEST_F(LODShaderTest, UniformsAreRowsFromTenInTheirForms) {
  document->AddShader(u"card", kCardShader);
  Attach(u"card");
  // Ten fixed rows plus the four uniforms of the shader.
  ASSERT_EQ(controller->GetParameterCount(), 14u);
  EXPECT_EQ(Utf8(controller->GetParameterID(10)), "ufid_tint");
  EXPECT_EQ(controller->GetParameterAttributes(10) & 0x1000u, 0x1000u);
  const uint32_t tint = Index(u"ufid_tint"), wind = Index(u"ufid_wind");
  // Colour components are set and read back on a scale of 0 to 255, whatever form the uniform
  // itself uses; the comparison allows for rounding on the way there and back.
  controller->SetVectorParameter(tint, S3DVector{255.0, 51.0, 0.0});
  const S3DVector back = controller->GetVectorParameter(tint);
  EXPECT_DOUBLE_EQ(back.x, 255.0);
  EXPECT_DOUBLE_EQ(back.y, 51.0);
  controller->SetVectorParameter(wind, S3DVector{4, 5, 6});
  EXPECT_EQ(controller->GetVectorParameter(wind).z, 6.0);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(controller->GetParameterEnumeration(Shaded::rowShaderId, names));
  ASSERT_EQ(names.GetLength(), 1u);
  EXPECT_EQ(Utf8(names[0]->GetString()), "card");
}

TEST_F(LODShaderTest, TheSameIdKeepsValuesAndAReloadKeepsThemById) {
  UserShader* shader = document->AddShader(u"card", kCardShader);
  Attach(u"card");
  const uint32_t gain = Index(u"ufid_gain");
  controller->SetScalarParameter(gain, 3.0);
  // The sequencer is attached to this row so that both the value and its animation can be followed
  // through the rebinding.
  controller->CreateParameterSequencer(gain);
  controller->SetCommandParameter(Shaded::rowShaderId, u"card");
  EXPECT_EQ(controller->GetScalarParameter(gain), 3.0);
  EXPECT_NE(controller->GetParameterSequencer(gain), nullptr);

  // The asset changes: a uniform first, "tint" gone.
  shader->RemoveAllUniforms();
  auto xml = ParseXML(
      "<shader><uniforms><uniform type='float' name='extra'/><uniform type='float' name='gain'/>"
      "<uniform type='vec4' name='wind' sub_type='direction'/></uniforms></shader>");
  ASSERT_EQ(shader->ReadDescriptor(FirstElement(*xml)), 0);
  // The value 2 has bit 0 clear, so the controller keeps its old four rows although the shader has
  // already changed.
  controller->ResolveReferences(nullptr, item.get(), 2);
  EXPECT_EQ(controller->GetParameterCount(), 14u) << "without bit 0 nothing is bound again";
  controller->ResolveReferences(nullptr, item.get(), 1);
  // Ten fixed rows plus the three uniforms of the changed shader.
  ASSERT_EQ(controller->GetParameterCount(), 13u);
  EXPECT_EQ(Utf8(controller->GetParameterID(10)), "ufid_extra");
  EXPECT_EQ(controller->FindParameterID(u"ufid_tint"), -1) << "a vanished id is dropped";
  // A reload can shift the rows, so the index is looked up again by id; the one stored in gain
  // before the reload may now name another uniform.
  EXPECT_EQ(controller->GetScalarParameter(Index(u"ufid_gain")), 3.0);
  EXPECT_NE(controller->GetParameterSequencer(Index(u"ufid_gain")), nullptr);
  // The new uniform must start without a sequencer; carrying them over by position and not by id
  // could hand it one that belonged to another row.
  EXPECT_EQ(controller->GetParameterSequencer(Index(u"ufid_extra")), nullptr);
}

TEST_F(LODShaderTest, FarInstancesAreDrawnBetweenPushAndPopWithTheShader) {
  document->AddShader(u"card", kCardShader);
  S3DModelBuffer card;
  ASSERT_EQ(model_test::AddRow(card, 3), 0);
  Attach(u"card");
  // The model is set directly on the controller, so this test does not depend on resolving an id
  // through the document.
  controller->GetLODModel().InstantiateFrom(&card);
  controller->SetScalarParameter(ZorvikGL::S3DLODModelInstanceController::rowDistance, 1.0);
  controller->SetScalarParameter(Index(u"ufid_gain"), 0.25);
  controller->SetVectorParameter(Index(u"ufid_tint"), S3DVector{255.0, 0.0, 51.0});
  controller->SetVectorParameter(Index(u"ufid_wind"), S3DVector{4, 5, 6});
  // The time is given in milliseconds and kept in seconds: 2500 becomes 2.5, the value expected in
  // the timer uniform further down.
  controller->OnUpdate(nullptr, item.get(), 2500);
  EXPECT_DOUBLE_EQ(controller->GetBinding().GetElapsedSeconds(), 2.5);

  FakeDevice device;
  RecordingContext context;
  context.device = &device;
  S4DMatrix far{};
  far.m11 = far.m22 = far.m33 = far.m44 = 1.0f;
  // At x = 9 with a distance of 1 and the eye at its default place, the instance is meant to be
  // far, so the near list ends up empty and the call returns 0.
  far.m14 = 9.0f;
  S3DVertexColorPair colour{0xFFFFFFFFu, 0};
  S3DInstancingDrawRange range{0, 1};
  S3DInstancingDrawList list;
  list.instanceCount = 1;
  list.matrices = &far;
  list.colors = &colour;
  list.rangeCount = 1;
  list.rangeLimit = 1;
  list.ranges = &range;
  ZorvikGL::S3DScene scene;
  EXPECT_EQ(controller->RenderInstances(&scene, &context, nullptr, 0, &list), 0);
  ASSERT_GE(context.log.size(), 2u);
  EXPECT_EQ(context.log.front(), "push");
  EXPECT_EQ(context.log.back(), "pop");
  // The length of one complete pass is remembered so that the second pass can be located in the
  // same log and compared with it.
  const size_t once = context.log.size();
  ASSERT_EQ(context.attached.size(), 1u);
  const SentUniform* gain = context.Find("gain");
  ASSERT_NE(gain, nullptr);
  EXPECT_EQ(gain->Floats(), std::vector<float>{0.25f});
  const SentUniform* tint = context.Find("tint");
  ASSERT_NE(tint, nullptr);
  // 255 / 255 gives 1 and 51 / 255 gives 0.2, so the shader receives components from 0 to 1.
  EXPECT_EQ(tint->Floats(), (std::vector<float>{1.0f, 0.0f, 0.2f})) << "colours go out divided by 255";
  const SentUniform* wind = context.Find("wind");
  ASSERT_NE(wind, nullptr);
  // The row holds three components while the uniform is a vec4, so the fourth is filled with 1.
  EXPECT_EQ(wind->Floats(), (std::vector<float>{4.0f, 5.0f, 6.0f, 1.0f}));
  const SentUniform* clock = context.Find("clock");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->Floats(), std::vector<float>{2.5f});

  // Without a shader the instances still go between the push and the pop.
  controller->SetCommandParameter(Shaded::rowShaderId, u"");
  // Dropping the shader also removes its rows, leaving the nine of the renderer and the shader id.
  EXPECT_EQ(controller->GetParameterCount(), 10u);
  // The first call rewrote the list and its range to hold the near instances, of which there were
  // none, so the request has to be filled again before it is reused.
  list.instanceCount = 1, list.matrices = &far, list.colors = &colour, list.rangeCount = 1, range = {0, 1};
  EXPECT_EQ(controller->RenderInstances(&scene, &context, nullptr, 0, &list), 0);
  EXPECT_EQ(context.log.size(), 2 * once);
  EXPECT_EQ(context.log[once], "push");
  // The count is still the one from the first pass, so the second pass applied no shader.
  EXPECT_EQ(context.attached.size(), 1u);
}

}  // namespace s3d_lod_model_shader_controller_test
