// Reads arbitrary bytes as a shader asset of a document and builds the
// uniform parameters of a user shader controller from it: every row is
// read and written through each typed getter and setter, by text too, the
// rows are rebuilt keeping values, and the uniforms are handed to a
// recording render context on a device that builds on the calling thread.
// No crash or overread; a shader's rows stay within the cap, and every row
// sent has as many bytes as its type and count say.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "common/system/s_limits.h"
#include "common/system/s_procedure.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"
#include "common/zorvikgl/scene/composer/s3d_user_shader_controller.h"
#include "engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "tests/support/null_render_context.h"

namespace {

using ZorvikGL::S3DCustomShader;
using ZorvikGL::S3DSceneComposer;
using ZorvikGL::S3DUserShaderController;

class Program : public S3DCustomShader {
 public:
  void DeleteProgram() override {}
  const SSystem::SString& GetBuildLog() const override { return m_text; }
  const SSystem::SString& GetErrorSource() const override { return m_text; }
  void AddUniform(const char16_t*, uint32_t, uint32_t) override {}
  int FindUniform(const char16_t*) const override { return -1; }
  int SetUniform(int, uint32_t, const void*, uint32_t) override { return 0; }
  SSystem::SString m_text;
};

// Render device without a GPU or a second thread. Posted work runs inside PostProcedure, so
// nothing is pending when WaitUntilAsyncAllProcedures returns 0. The commit and release calls
// ignore their arguments and return 1; CompileCustomShader returns 0 without looking at the
// shader.
class Device : public ZorvikGL::S3DRenderDevice {
 public:
  bool IsOnRenderThread() override { return true; }
  // Runs the three phases in order before returning, so whatever the procedure uses needs to live
  // only until this call ends. The procedure is not deleted here.
  int PostProcedure(SSystem::SProcedure* procedure, int) override {
    procedure->OnBegin();
    procedure->Run();
    procedure->OnEnd();
    return 0;
  }
  int WaitUntilAsyncAllProcedures(int64_t) override { return 0; }
  ZorvikGL::S3DOpenGLBufferedRenderer* CreateBufferedRenderer() override { return nullptr; }
  int CommitDeviceImage(ZorvikGL::ZGLImageObject*, int64_t) override { return 1; }
  int CommitDeviceVertexBuffer(ZorvikGL::S3DVertexBufferInterface*, int64_t) override { return 1; }
  int ReleaseDeviceImage(ZorvikGL::ZGLImageObject*) override { return 1; }
  int ReleaseDeviceVertexBuffer(ZorvikGL::S3DVertexBufferInterface*) override { return 1; }
  int GetDeviceCapability(DeviceCapability*) override { return 1; }
  void BeginFrameLog() override {}
  void EndFrameLog() override {}
  void FlushFrameLog(ZorvikGL::ZGLFrameStatistics*) override {}
  // Makes a new Program per call and keeps no pointer to it.
  S3DCustomShader* CreateCustomShader(int) override { return new Program; }
  int CompileCustomShader(S3DCustomShader*, const ShaderFeature&, ZorvikGL::S3DShaderBuildListener*) override {
    return 0;
  }
};

// Touches every byte of every uniform it is handed.
class Context : public ZorvikTest::NullRenderContext {
 public:
  ZorvikGL::S3DRenderDevice* GetRenderDevice(uint32_t, uint32_t) override { return device; }
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) override {
    // The type is checked before ElementSize uses it below, and the count before it sets the
    // length of the read.
    FUZZ_CHECK(id != nullptr && data != nullptr && type < ZorvikGL::uniformTypeCount);
    FUZZ_CHECK(count <= uint32_t(SSystem::kMaxShaderUniformElements));
    // Widened to size_t before multiplying. With an element size of 16, a count of 3 makes the
    // loop read 48 bytes, so a row shorter than its type and count say is read past its end, where
    // a memory checker can see it.
    const size_t bytes = size_t{count} * S3DCustomShader::UniformValue::ElementSize(type);
    const auto* first = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) {
      sum += first[i];
    }
    return 0;
  }
  ZorvikGL::S3DRenderDevice* device = nullptr;
  unsigned sum = 0;
};

// Takes one row through the typed accessors whatever its real type is, so values get converted
// between types. The caller also passes indices at and just past the row count, which the
// accessors have to tolerate. A pick of 0 writes the numbers back unchanged.
void ExerciseRow(S3DUserShaderController& controller, uint32_t index, uint8_t pick) {
  controller.SetMatrixParameter(index, controller.GetMatrixParameter(index));
  const ZorvikGL::S3DVector v = controller.GetVectorParameter(index);
  controller.SetVectorParameter(index, ZorvikGL::S3DVector{v.x + pick, v.y, v.z});
  controller.SetScalarParameter(index, controller.GetScalarParameter(index) + pick);
  controller.SetIntegerParameter(index, controller.GetIntegerParameter(index) ^ pick);
  // Room for sixteen doubles, 128 bytes where a double has 8, also aligned for doubles. The first
  // call, with a null destination, asks only for the size; it is checked against this array before
  // the second call fills it, and both calls must agree.
  double binary[16] = {};
  const uint32_t size = controller.GetBinaryParameter(nullptr, 0, index);
  FUZZ_CHECK(size <= sizeof binary);
  FUZZ_CHECK(controller.GetBinaryParameter(binary, size, index) == size);
  controller.SetBinaryParameter(index, binary, size);
  SSystem::SObjectArray<SSystem::SString> names;
  controller.GetParameterEnumeration(index, names);
  if (names.GetLength() > 0) {
    // The remainder keeps the choice inside the list: with 3 names, a pick of 7 takes name 1. An
    // empty list is skipped, which also avoids a division by zero.
    controller.SetCommandParameter(index, names[pick % names.GetLength()]->GetString());
  }
  const char16_t* text = controller.GetCommandParameter(index);
  // A row without text gets "x" instead. The temporary SString lives until the end of the whole
  // call, so the pointer taken from it is good while the setter runs.
  controller.SetCommandParameter(index, text != nullptr ? SSystem::SString(text).GetString() : u"x");
  SSystem::SString value;
  // The type is asked for again for the write, so text is read and written under the type the row
  // has at that moment.
  controller.GetParameterText(value, controller.GetParameterType(index), index);
  controller.SetParameterText(controller.GetParameterType(index), index, value.GetString());
}

}  // namespace

// libFuzzer calls this once before the first input, so the engine is running before any document
// or controller is built.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1 << 16) {
    return 0;
  }
  SSystem::SXMLDocument xml;
  // The result is ignored on purpose of coverage: after a failed parse the test goes on with
  // whatever tree xml holds.
  xml.ReadDocument(data, size, nullptr);
  const int found = xml.FindChild(SSystem::SXMLDocument::nodeElement, u"shader");
  // Without a "shader" child the root itself serves as the descriptor, so ReadDescriptor gets a
  // non-null element either way. The element points into xml, which must stay alive while it is
  // read.
  const SSystem::SXMLDocument* element = found >= 0 ? xml.m_arrayChildren[unsigned(found)] : &xml;

  // The device outlives the document, whose shader unlinks from it.
  Device device;
  // Locals are destroyed in reverse order: the controller goes before the document, and the
  // document before the manager it was given.
  ZorvikGL::S3DCompositionManager manager;
  S3DSceneComposer document(&manager);
  auto* shader = new S3DSceneComposer::UserShader;
  shader->SetName(u"s");
  shader->ReadDescriptor(element);
  auto* container = new S3DSceneComposer::ResourceContainer(u"shader_def", u"", u"", nullptr);
  // The container is registered under "s" before the shader is put into it, and BuildParameters is
  // given the same name below. The shader pointer is used until the last rebuild, so it must stay
  // alive that long.
  document.GetAssets().SetContainer(u"s", container);
  document.GetAssets().SetResourceObject(container, shader);

  S3DUserShaderController controller;
  controller.BuildParameters(&controller, &document, u"s", shader, true);
  const uint32_t rows = controller.GetParameterCount();
  // The lower bound is tested first because the subtraction is unsigned: 1 row would wrap to
  // 0xFFFFFFFF. Two rows exist besides the records, so 5 rows mean 3 records.
  FUZZ_CHECK(rows >= 2 && rows - 2 <= uint32_t(SSystem::kMaxShaderUniformElements));
  FUZZ_CHECK(controller.GetRecordCount() == rows - 2);
  // The last input byte doubles as the pick, though it is also part of the document text. Empty
  // input gives 0.
  const uint8_t pick = size > 0 ? data[size - 1] : 0;
  // Runs two indices past the end: with 5 rows it tries 0 to 6, where 5 and 6 name no row.
  for (uint32_t index = 0; index < rows + 2; ++index) {
    ExerciseRow(controller, index, pick);
  }
  Context context;
  // Must be set before ApplyUniforms, since GetRenderDevice hands out this pointer and it starts
  // as null.
  context.device = &device;
  controller.ApplyUniforms(&context, &document);
  // Rebuilds from the same shader after the rows were overwritten; the values written above must
  // not change how many rows there are.
  controller.BuildParameters(&controller, &document, u"s", shader, false);
  FUZZ_CHECK(controller.GetParameterCount() == rows);
  // Updates without the two objects passed as null, then sends the rebuilt rows, so the checks in
  // Context cover the uniforms both before and after the rebuild.
  controller.OnUpdate(nullptr, nullptr, 16);
  controller.ApplyUniforms(&context, &document);
  // The volatile store makes the sum count as used, so the byte reads in SetCustomShaderUniform
  // cannot be optimised away.
  volatile unsigned sink = context.sum;
  (void)sink;
  return 0;
}
