// The user shaders of documents and the user shader controller: one build
// per device, failures reported once per device, uniforms as parameters
// (ids, types, defaults, selectors, arrays, timers, the per-shader cap) and
// what reaches the render context before a draw.
#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <string>
#include <vector>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_scalar_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_user_shader_controller.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "shader_controller_support.h"

namespace ComposerTest {
namespace {

using ZorvikGL::S3DUserShaderController;
using UserShader = S3DSceneComposer::UserShader;

// Read as descriptor text by AddShader. It yields nine rows: one each for color, mode, clock,
// gain, twist and tex, and three for tints. With the two rows of the controller itself that makes
// eleven. Several tests hard-code this count or the row order, so a uniform added here has to be
// added to them too. The uniforms gain and color have no default on purpose of the checks that
// read their starting values.
constexpr const char* kColorShader =
    "<shader><uniforms>"
    "<uniform type='vec3' name='color' sub_type='color'/>"
    "<uniform type='vec4' name='tints' count='3'><default>0.25 0.5 0.75 0</default></uniform>"
    "<uniform type='int' name='mode'><selector><enum name='flat' num='0'/><enum name='lit' num='1'/></selector>"
    "</uniform>"
    "<uniform type='float' name='clock' sub_type='timer'><default>0.5</default></uniform>"
    "<uniform type='float' name='gain'><range min='-2' max='8'/><name>Gain</name><desc>how much</desc></uniform>"
    "<uniform type='mat2' name='twist'><default>1 2 3 4 5 6 7 8 9</default></uniform>"
    "<uniform type='sampler' name='tex'/>"
    "</uniforms><fragment_shader>void main() {}</fragment_shader></shader>";

// The members are built with the fixture object, so the document already exists when SetUp calls
// Initialize. Tests that need only the shader asset leave item and controller empty; the others
// fill them through Attach, after adding the shader.
class UserShaderTest : public ::testing::Test {
 protected:
  void SetUp() override { ZorvikGL::Initialize(); }
  void TearDown() override {
    // Users go before what they use: the controller has the item as its owner, and the item keeps
    // a plain pointer to the document. Without these resets the members would be destroyed with
    // the fixture, which happens only after TearDown and so after Finalize.
    controller.reset();
    item.reset();
    document.reset();
    ZorvikGL::Finalize();
  }
  // A controller on an item of the document, showing shader id.
  void Attach(const char16_t* id) {
    // The item stands between controller and document, so the owner is set before the id that has
    // to be found in that document. An id the document lacks is accepted and leaves just the two
    // fixed rows. Tests call this at most once.
    item = std::make_unique<DocumentItem>(document.get(), nullptr);
    controller = std::make_unique<S3DUserShaderController>();
    controller->SetOwner(item.get());
    controller->SetCommandParameter(S3DUserShaderController::rowShaderId, id);
  }
  // Gives the row of a uniform by its id. Rows 0 and 1 are the controller's own, so a uniform's
  // row is 2 or higher and anything lower counts as a miss. The check doesn't end the test: for an
  // unknown id -1 is reported and then returned as 4294967295.
  uint32_t Index(const char16_t* id) {
    const int32_t index = controller->FindParameterID(id);
    EXPECT_GE(index, 2) << Utf8(id);
    return static_cast<uint32_t>(index);
  }

  // Declared before the document, which takes its address on construction; members are destroyed
  // in reverse order, so the manager outlives it.
  ZorvikGL::S3DCompositionManager manager;
  std::unique_ptr<ReportingComposer> document = std::make_unique<ReportingComposer>(&manager);
  std::unique_ptr<DocumentItem> item;
  std::unique_ptr<S3DUserShaderController> controller;
};

TEST_F(UserShaderTest, ADeviceBuildsOnceAndAFailureIsRememberedPerDevice) {
  UserShader* shader = document->AddShader(u"s", kColorShader);
  FakeDevice good;
  FakeDevice bad(false);
  SSystem::SString log;
  SSystem::SString source;
  // The first request for a device runs the build, and a failed one returns null and hands out the
  // log and the source that FakeProgram holds.
  EXPECT_EQ(shader->GetShader(&bad, &log, &source), nullptr);
  EXPECT_EQ(Utf8(log.GetString()), "0:1: syntax error\n");
  EXPECT_EQ(Utf8(source.GetString()), "void main() { broken }");
  // A fresh string, because the first log would still be in the old one and hide whether the
  // second call wrote anything.
  SSystem::SString again;
  EXPECT_EQ(shader->GetShader(&bad, &again, nullptr), nullptr);
  EXPECT_TRUE(again.IsEmpty()) << "a failed device is not asked again";
  EXPECT_EQ(bad.builds, 1);
  // The failure belongs to the device and not to the shader, so the same descriptor still builds
  // here. The second request returns the same pointer and leaves the count of builds at 1.
  S3DCustomShader* program = shader->GetShader(&good, nullptr, nullptr);
  ASSERT_NE(program, nullptr) << "another device still builds";
  EXPECT_EQ(shader->GetShader(&good, nullptr, nullptr), program);
  EXPECT_EQ(good.builds, 1);
  // The failed device has an entry as well: that entry is what keeps it from being asked again.
  EXPECT_EQ(shader->GetDeviceEntryCount(), 2u);
}

TEST_F(UserShaderTest, ANewDeviceAtAReleasedDevicesAddressBuildsAgain) {
  UserShader* shader = document->AddShader(u"s", kColorShader);
  // Both devices are built in this one buffer, so they surely share an address. Two heap
  // allocations might not, and the test would then pass without proving anything.
  alignas(FakeDevice) unsigned char place[sizeof(FakeDevice)];
  auto* first = new (place) FakeDevice;
  ASSERT_NE(shader->GetShader(first, nullptr, nullptr), nullptr);
  // The announcement has to come while the device is still alive. It drops the shader's entry, so
  // the count falls from 1 to 0. An entry left behind would match the second device by address and
  // return the first one's program, with no build counted.
  first->Announce();
  EXPECT_EQ(shader->GetDeviceEntryCount(), 0u);
  first->~FakeDevice();
  auto* second = new (place) FakeDevice;
  EXPECT_NE(shader->GetShader(second, nullptr, nullptr), nullptr);
  EXPECT_EQ(second->builds, 1);
  EXPECT_EQ(shader->GetDeviceEntryCount(), 1u);
  // Placement new leaves destruction to the test; the buffer going out of scope runs no
  // destructor.
  second->~FakeDevice();
}

TEST_F(UserShaderTest, AShaderGoneBeforeItsDeviceUnlinksFromIt) {
  FakeDevice device;
  {
    // Held by the block and not by a document, so that it is destroyed at the closing brace while
    // the device lives on. The build inside the block is what links the two.
    UserShader shader;
    shader.SetName(u"s");
    auto xml = ParseXML(kColorShader);
    ASSERT_EQ(shader.ReadDescriptor(FirstElement(*xml)), 0);
    ASSERT_NE(shader.GetShader(&device, nullptr, nullptr), nullptr);
  }
  device.Announce();  // reaches no freed entry (the sanitizers watch)
}

TEST_F(UserShaderTest, EveryUniformElementBecomesARowOfItsType) {
  document->AddShader(u"s", kColorShader);
  Attach(u"s");
  struct Row {
    const char16_t* id;
    int32_t type;
    uint32_t attributes;
    // Ids are built from the uniform's name: "ufid_" and the name for a single value, "ufeid_",
    // the name and the index for an element of an array. The friendly name is the uniform's name,
    // with the index in brackets for elements, unless the descriptor has a name element, as gain
    // does. The order is that of the descriptor.
    const char* friendly;
  } rows[] = {
      {u"ufid_color", S3DSceneComposer::typeColor, 0x1000, "color"},
      {u"ufeid_tints_0", S3DSceneComposer::typeVector4, 0x1000, "tints[0]"},
      {u"ufeid_tints_1", S3DSceneComposer::typeVector4, 0x1000, "tints[1]"},
      {u"ufeid_tints_2", S3DSceneComposer::typeVector4, 0x1000, "tints[2]"},
      {u"ufid_mode", S3DSceneComposer::typeSelector, 0x100C, "mode"},
      {u"ufid_clock", S3DSceneComposer::typeScalar, 0x1000, "clock"},
      {u"ufid_gain", S3DSceneComposer::typeScalar, 0x1040, "Gain"},
      {u"ufid_twist", S3DSceneComposer::typeMatrix, 0x1000, "twist"},
      {u"ufid_tex", S3DSceneComposer::typeSelector, 0x1004, "tex"},
  };
  // Stops the test on a mismatch, since the loop below reads by row number: 2 + 9 = 11 rows are
  // expected.
  ASSERT_EQ(controller->GetParameterCount(), 2u + std::size(rows));
  for (uint32_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(Utf8(rows[i].id));
    EXPECT_EQ(Utf8(controller->GetParameterID(2 + i)), Utf8(rows[i].id));
    EXPECT_EQ(controller->GetParameterType(2 + i), rows[i].type);
    EXPECT_EQ(controller->GetParameterAttributes(2 + i), rows[i].attributes);
    EXPECT_EQ(Utf8(controller->GetParameterFriendlyName(2 + i)), rows[i].friendly);
  }
  double low = 0;
  double high = 0;
  EXPECT_TRUE(controller->GetParameterRange(Index(u"ufid_gain"), low, high));
  EXPECT_EQ(low, -2.0);
  EXPECT_EQ(high, 8.0);
  EXPECT_EQ(Utf8(controller->GetParameterDescription(Index(u"ufid_gain"))), "how much");
  EXPECT_EQ(Utf8(controller->GetCategoryName(1)), "シェーダ―設定");
  EXPECT_EQ(Utf8(controller->GetCategoryName(0)), "基本設定");
}

TEST_F(UserShaderTest, ValuesStartFromDefaultsAndReadBackInTheirForms) {
  document->AddShader(u"s", kColorShader);
  Attach(u"s");
  // A color without a default starts as white. The parameter works in 0 to 255 while the uniform
  // is sent in 0 to 1, as the test of the sent forms shows.
  const S3DVector color = controller->GetVectorParameter(Index(u"ufid_color"));
  EXPECT_EQ(color.x, 255.0);
  EXPECT_EQ(color.y, 255.0);
  EXPECT_EQ(color.z, 255.0);
  controller->SetVectorParameter(Index(u"ufid_color"), S3DVector{51.0, 102.0, 255.0});
  const S3DVector set = controller->GetVectorParameter(Index(u"ufid_color"));
  // Compared with a tolerance because the value may be scaled on its way in and out: 51 / 255 is
  // 0.2, which has no exact binary form.
  EXPECT_NEAR(set.x, 51.0, 1e-9);
  EXPECT_NEAR(set.y, 102.0, 1e-9);
  double tint[4] = {};
  // A null buffer asks for the size: four doubles of 8 bytes are 32. With a buffer the size has to
  // match exactly, so 16 gives 0 and copies nothing.
  EXPECT_EQ(controller->GetBinaryParameter(nullptr, 0, Index(u"ufeid_tints_1")), 32u);
  EXPECT_EQ(controller->GetBinaryParameter(tint, 16, Index(u"ufeid_tints_1")), 0u) << "another size";
  EXPECT_EQ(controller->GetBinaryParameter(tint, 32, Index(u"ufeid_tints_1")), 32u);
  // The one default of the array applies to each element, so element 1 starts with the same four
  // numbers as element 0.
  EXPECT_EQ(tint[0], 0.25);
  EXPECT_EQ(tint[2], 0.75);
  EXPECT_EQ(tint[3], 0.0) << "stored as given (it is sent as 1)";
  EXPECT_EQ(controller->GetScalarParameter(Index(u"ufid_clock")), 0.5);
  // The default is read row by row into a 3 × 3 block, even for a mat2. The fifth of the nine
  // numbers is therefore the one at row 2, column 2.
  EXPECT_EQ(controller->GetMatrixParameter(Index(u"ufid_twist")).m22, 5.0);
}

TEST_F(UserShaderTest, SelectorOptionsSetAndReadByName) {
  document->AddShader(u"s", kColorShader);
  Attach(u"s");
  const uint32_t mode = Index(u"ufid_mode");
  // Without a default the value is 0, which is the num of "flat". The text form is the name of the
  // option whose num equals the value.
  EXPECT_EQ(Utf8(controller->GetCommandParameter(mode)), "flat");
  controller->SetCommandParameter(mode, u"lit");
  EXPECT_EQ(controller->GetIntegerParameter(mode), 1);
  EXPECT_EQ(Utf8(controller->GetCommandParameter(mode)), "lit");
  // Option names are matched by exact case, so "LIT" is as unknown as "none".
  controller->SetCommandParameter(mode, u"LIT");
  controller->SetCommandParameter(mode, u"none");
  EXPECT_EQ(Utf8(controller->GetCommandParameter(mode)), "lit") << "names that are no option change nothing";
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(controller->GetParameterEnumeration(mode, names));
  ASSERT_EQ(names.GetLength(), 2u);
  EXPECT_EQ(Utf8(names[1]->GetString()), "lit");
}

TEST_F(UserShaderTest, UniformsReachTheContextInTheirUniformForms) {
  document->AddShader(u"s", kColorShader);
  Attach(u"s");
  FakeDevice device;
  RecordingContext context;
  context.device = &device;
  // A vec4 element stored with another w still goes out with w = 1.
  const double stored[4] = {0.1, 0.2, 0.3, 9.0};
  controller->SetBinaryParameter(Index(u"ufeid_tints_2"), stored, sizeof stored);
  // Scaled by 1 / 255 when sent: 255 becomes 1 and 127.5 becomes 0.5, both exact in a float, so
  // the check below can compare for equality.
  controller->SetVectorParameter(Index(u"ufid_color"), S3DVector{255.0, 0.0, 127.5});
  // Has to run before the draw, as it supplies the time for the timer uniform. The 1500 is in
  // milliseconds: 1.5 s plus the stored 0.5 gives the 2.0 expected for clock.
  controller->OnUpdate(nullptr, item.get(), 1500);
  controller->OnBeforeDraw(nullptr, ZorvikGL::S3DScene::classStaticItem1, item.get(), &context, 0, 0);
  ASSERT_EQ(context.attached.size(), 1u);
  ASSERT_NE(context.attached[0], nullptr);

  const SentUniform* color = context.Find("color");
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->type, ZorvikGL::uniformVec3);
  EXPECT_EQ(color->Floats(), (std::vector<float>{1.0f, 0.0f, 0.5f}));
  const SentUniform* tints = context.Find("tints");
  ASSERT_NE(tints, nullptr);
  // The three element rows go out as a single uniform under the plain name, 3 × 4 = 12 floats in
  // index order. The last four are the stored element with its 9 replaced by 1.
  EXPECT_EQ(tints->count, 3u);
  EXPECT_EQ(tints->Floats(), (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, 0.25f, 0.5f, 0.75f, 1.0f, 0.1f, 0.2f,
                                                 0.3f, 1.0f}));
  const SentUniform* clock = context.Find("clock");
  ASSERT_NE(clock, nullptr);
  EXPECT_EQ(clock->Floats(), std::vector<float>{1.5f + 0.5f}) << "elapsed seconds + value";
  const SentUniform* twist = context.Find("twist");
  ASSERT_NE(twist, nullptr) << "a mat2 is sent";
  EXPECT_EQ(twist->type, ZorvikGL::uniformMat2);
  // From the 3 × 3 value 1 2 3 / 4 5 6 / 7 8 9 the first two numbers of the first two rows are
  // taken, so the third number sent is 4 and not 3.
  EXPECT_EQ(twist->Floats(), (std::vector<float>{1.0f, 2.0f, 4.0f, 5.0f})) << "the upper-left 2 × 2";
  const SentUniform* mode = context.Find("mode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->type, ZorvikGL::uniformInt);
  const SentUniform* tex = context.Find("tex");
  ASSERT_NE(tex, nullptr);
  EXPECT_EQ(tex->type, ZorvikGL::uniformSampler);
  EXPECT_EQ(tex->count, 1u);

  // The program is looked up once per device.
  controller->OnBeforeDraw(nullptr, ZorvikGL::S3DScene::classStaticItem1, item.get(), &context, 0, 0);
  EXPECT_EQ(device.builds, 1);
  // Only the build is saved on a second draw; the program is attached again each time.
  EXPECT_EQ(context.attached.size(), 2u);
  EXPECT_EQ(context.attached[1], context.attached[0]);
}

TEST_F(UserShaderTest, AFailedCompileIsReportedOncePerDevice) {
  document->AddShader(u"s", kColorShader);
  Attach(u"s");
  FakeDevice bad(false);
  FakeDevice other(false);
  RecordingContext context;
  // Four calls on two devices. The first and third meet a device for the first time and report;
  // the second and fourth meet a known failure, the last one even after another device came
  // between.
  for (FakeDevice* device : {&bad, &bad, &other, &bad}) {
    context.device = device;
    controller->ApplyShader(nullptr, 9, &context);
  }
  EXPECT_EQ(document->errors,
            (std::vector<std::string>{"failed to compile shader 's'", "failed to compile shader 's'"}));
  ASSERT_EQ(document->traces.size(), 2u);
  // The log ends in its own line break and the source does not, so the end marker follows the
  // source text directly.
  EXPECT_EQ(document->traces[0],
            "\n--------error--------\n0:1: syntax error\n--------source--------\nvoid main() { broken }"
            "--------end of source--------\n");
  EXPECT_TRUE(context.uniforms.empty()) << "no uniforms without a program";
  // Each call attaches null when the build failed, remembered or not. That differs from a missing
  // device or an unknown shader, where no attach call is made at all.
  EXPECT_EQ(context.attached, std::vector<S3DCustomShader*>(4, nullptr));
}

TEST_F(UserShaderTest, NothingIsAppliedWithoutDeviceShaderOrTargetClass) {
  document->AddShader(u"s", kColorShader);
  // The lookup fails but the controller stays usable: a valid id set later in this test takes
  // effect on the same object.
  Attach(u"none");
  EXPECT_EQ(controller->GetParameterCount(), 2u) << "an unknown id has no uniforms";
  FakeDevice device;
  RecordingContext context;
  context.device = &device;
  controller->ApplyShader(nullptr, 9, &context);
  EXPECT_TRUE(context.attached.empty());
  controller->SetCommandParameter(S3DUserShaderController::rowShaderId, u"s");
  context.device = nullptr;
  controller->ApplyShader(nullptr, 9, &context);
  EXPECT_TRUE(context.attached.empty()) << "no device";
  context.device = &device;
  // With "field" chosen, OnBeforeDraw lets class 8 through and turns 9 away. Shader and device are
  // both valid by now, so the class alone decides.
  controller->SetCommandParameter(S3DUserShaderController::rowTargetClass, u"field");
  controller->OnBeforeDraw(nullptr, 9, item.get(), &context, 0, 0);
  EXPECT_TRUE(context.attached.empty()) << "another class";
  controller->OnBeforeDraw(nullptr, 8, item.get(), &context, 0, 0);
  EXPECT_EQ(context.attached.size(), 1u);
}

TEST_F(UserShaderTest, TheSameShaderIdKeepsValuesAndAnotherDropsThem) {
  document->AddShader(u"s", kColorShader);
  // Both ids carry the same descriptor, so the row ufid_gain exists under each. A value that is
  // gone after the switch was dropped because the id changed, not because its row went missing.
  document->AddShader(u"t", kColorShader);
  Attach(u"s");
  const uint32_t gain = Index(u"ufid_gain");
  controller->SetScalarParameter(gain, 3.0);
  controller->CreateParameterSequencer(gain);
  // Sets the id that is already set, which must not count as a change: the value 3 and the
  // sequencer both stay.
  controller->SetCommandParameter(S3DUserShaderController::rowShaderId, u"s");
  EXPECT_EQ(controller->GetScalarParameter(gain), 3.0);
  EXPECT_NE(controller->GetParameterSequencer(gain), nullptr);
  controller->SetCommandParameter(S3DUserShaderController::rowShaderId, u"t");
  // Gain has no default, so a newly built row reads 0.
  EXPECT_EQ(controller->GetScalarParameter(Index(u"ufid_gain")), 0.0);
  EXPECT_EQ(controller->GetParameterSequencer(Index(u"ufid_gain")), nullptr);
}

TEST_F(UserShaderTest, AReloadKeepsValuesAndSequencersByIdWhenRowsMove) {
  UserShader* shader = document->AddShader(u"s", kColorShader);
  Attach(u"s");
  // Gain is row 8 at this point and mode is row 6. After the reload they are rows 4 and 3, so
  // anything carried over by row number would land in the wrong place.
  controller->SetScalarParameter(Index(u"ufid_gain"), 6.0);
  controller->CreateParameterSequencer(Index(u"ufid_gain"));
  controller->SetCommandParameter(Index(u"ufid_mode"), u"lit");
  // The asset changes: a uniform comes first, so every row moves by one.
  shader->RemoveAllUniforms();
  // Only extra, mode and gain are left. The asset is changed in place, and the controller keeps
  // its old rows until it is told to resolve.
  auto xml = ParseXML(
      "<shader><uniforms><uniform type='float' name='extra'/>"
      "<uniform type='int' name='mode'><selector><enum name='flat' num='0'/><enum name='lit' num='1'/></selector>"
      "</uniform><uniform type='float' name='gain'/></uniforms></shader>");
  ASSERT_EQ(shader->ReadDescriptor(FirstElement(*xml)), 0);
  controller->ResolveReferences(nullptr, item.get(), 2);
  EXPECT_EQ(controller->GetParameterCount(), 2u + 9u) << "without bit 0 nothing is rebuilt";
  // Bit 0 set makes the controller rebuild its rows from the asset, giving 2 + 3. The rows are
  // looked up by id again below, because the old numbers no longer hold.
  controller->ResolveReferences(nullptr, item.get(), 1);
  ASSERT_EQ(controller->GetParameterCount(), 2u + 3u);
  EXPECT_EQ(Utf8(controller->GetParameterID(2)), "ufid_extra");
  EXPECT_EQ(controller->GetScalarParameter(Index(u"ufid_gain")), 6.0);
  EXPECT_NE(controller->GetParameterSequencer(Index(u"ufid_gain")), nullptr);
  EXPECT_EQ(Utf8(controller->GetCommandParameter(Index(u"ufid_mode"))), "lit");
}

TEST_F(UserShaderTest, ACountOfZeroGivesNoRows) {
  // A count of zero is not the same as no count: the uniform one has none and gets a single row,
  // which moves up to row 2 because the uniform before it takes no place.
  document->AddShader(u"s",
                      "<shader><uniforms><uniform type='vec3' name='none' count='0'/>"
                      "<uniform type='float' name='one'/></uniforms></shader>");
  Attach(u"s");
  ASSERT_EQ(controller->GetParameterCount(), 3u);
  EXPECT_EQ(Utf8(controller->GetParameterID(2)), "ufid_one");
}

TEST_F(UserShaderTest, AShadersRowsStayWithinTheCapAndTheRefusalIsReportedOnce) {
  // The count is the whole cap, so together with the two fixed rows it goes over by two. The
  // uniform is refused as a whole, with no row for even its first element, and the smaller ones
  // after it are still taken.
  const std::string big = std::to_string(SSystem::kMaxShaderUniformElements);
  document->AddShader(u"s", "<shader><uniforms><uniform type='float' name='a' count='" + big +
                                "'/><uniform type='float' name='b' count='2'/><uniform type='float' name='c'/>"
                                "<uniform type='float' name='d'/></uniforms></shader>");
  Attach(u"s");
  // Two rows of the host come first, so the first uniform alone is too many.
  EXPECT_EQ(controller->FindParameterID(u"ufeid_a_0"), -1);
  EXPECT_GE(controller->FindParameterID(u"ufeid_b_1"), 2);
  EXPECT_GE(controller->FindParameterID(u"ufid_d"), 2);
  ASSERT_EQ(document->errors.size(), 1u);
  EXPECT_NE(document->errors[0].find("'a'"), std::string::npos) << document->errors[0];
  FakeDevice device;
  RecordingContext context;
  context.device = &device;
  controller->ApplyShader(nullptr, 9, &context);
  // A refused uniform isn't sent either, and the ones after it still go out under their own names
  // with their own counts.
  EXPECT_EQ(context.Find("a"), nullptr);
  ASSERT_NE(context.Find("b"), nullptr);
  EXPECT_EQ(context.Find("b")->count, 2u);
}

TEST_F(UserShaderTest, ShaderIdsAndTextureNamesAreListed) {
  document->AddShader(u"s", kColorShader);
  document->AddShader(u"b", kColorShader);
  Attach(u"s");
  SSystem::SObjectArray<SSystem::SString> shaders;
  EXPECT_TRUE(controller->GetParameterEnumeration(S3DUserShaderController::rowShaderId, shaders));
  std::vector<std::string> ids;
  for (unsigned i = 0; i < shaders.GetLength(); ++i) {
    ids.push_back(Utf8(shaders[i]->GetString()));
  }
  // Sorted so that the test doesn't depend on the order in which the document lists its shaders.
  std::sort(ids.begin(), ids.end());
  EXPECT_EQ(ids, (std::vector<std::string>{"b", "s"}));
  SSystem::SObjectArray<SSystem::SString> textures;
  EXPECT_TRUE(controller->GetParameterEnumeration(Index(u"ufid_tex"), textures)) << "true with a document";
  // Unlike the options of mode, where an unknown name is ignored, a texture name with no matching
  // asset is stored and read back.
  controller->SetCommandParameter(Index(u"ufid_tex"), u"missing");
  EXPECT_EQ(Utf8(controller->GetCommandParameter(Index(u"ufid_tex"))), "missing") << "kept unresolved";
}

}  // namespace
}  // namespace ComposerTest
