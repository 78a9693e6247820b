// Fixtures of the shader controller tests: a render device without GL that
// builds programs on the calling thread (or fails to, with a log), counting
// its builds and announcing its going away on request; a render context
// that records what the controllers set; a document that keeps its reports
// and traces; an item serializer that gives its document and composition.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_procedure.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_composition_manager.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_container.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_user_shader.h"
#include "composer_test_support.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "support/null_render_context.h"

namespace ComposerTest {

using ZorvikGL::S3DCustomShader;
using ZorvikGL::S3DRenderDevice;

// A program that carries fixed texts and does no GL work. Its log and source are there for every
// device; the tests read them where CompileCustomShader fails. FindUniform finds nothing, as sent
// uniforms are checked at RecordingContext instead.
class FakeProgram : public S3DCustomShader {
 public:
  explicit FakeProgram(const char16_t* log) : m_log(log) {}
  void DeleteProgram() override {}
  const SSystem::SString& GetBuildLog() const override { return m_log; }
  const SSystem::SString& GetErrorSource() const override { return m_source; }
  void AddUniform(const char16_t*, uint32_t, uint32_t) override {}
  int FindUniform(const char16_t*) const override { return -1; }
  int SetUniform(int, uint32_t, const void*, uint32_t) override { return 0; }
  SSystem::SString m_log;
  SSystem::SString m_source{u"void main() { broken }"};
};

// Whether it compiles is fixed at construction. Calls the shader tests don't need return a
// constant.
class FakeDevice : public S3DRenderDevice {
 public:
  explicit FakeDevice(bool compiles = true) : m_bCompiles(compiles) {}
  bool IsOnRenderThread() override { return true; }
  // Runs the whole procedure before returning, in the order begin, run, end. A build posted here
  // is thus finished when the call returns, which is why there is never anything to wait for and a
  // test can check the result on the next line.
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
  // Returns a new object on each call and keeps no pointer to it. The error log is set even if the
  // device compiles, since success is decided later by CompileCustomShader.
  S3DCustomShader* CreateCustomShader(int) override { return new FakeProgram(u"0:1: syntax error\n"); }
  int CompileCustomShader(S3DCustomShader*, const ZorvikGL::S3DRenderDevice::ShaderFeature&,
                          ZorvikGL::S3DShaderBuildListener*) override {
    // Counted before the result is chosen, so failed builds count too. Zero means success.
    ++builds;
    return m_bCompiles ? 0 : 1;
  }
  // Tells every linked object that the device goes away.
  void Announce() {
    // The destructor of this class doesn't do this, so a test has to call it while the device is
    // still alive.
    ForEachNotify([](Notify* notify, S3DRenderDevice* device) { notify->OnReleaseDevice(device); });
  }
  int builds = 0;

 private:
  bool m_bCompiles;
};

// One call of SetCustomShaderUniform, its bytes copied.
struct SentUniform {
  std::string name;
  uint32_t type;
  uint32_t count;
  std::vector<uint8_t> bytes;
  // Copies the bytes into floats, which avoids reading a byte buffer through a float pointer. It
  // suits only uniforms made of floats: three vec4 are 48 bytes and give 12 numbers, while an int
  // uniform would give meaningless ones.
  std::vector<float> Floats() const {
    std::vector<float> out(bytes.size() / sizeof(float));
    std::memcpy(out.data(), bytes.data(), out.size() * sizeof(float));
    return out;
  }
};

class RecordingContext : public ZorvikTest::NullRenderContext {
 public:
  ZorvikGL::S3DRenderDevice* GetRenderDevice(uint32_t, uint32_t) override { return device; }
  int AttachCustomShader(S3DCustomShader* shader) override {
    // Null is recorded like any program, so a test can tell "attached nothing" from "made no
    // call".
    attached.push_back(shader);
    return 0;
  }
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) override {
    const auto* first = static_cast<const uint8_t*>(data);
    // The count is in elements, not bytes, so the size depends on the type: 3 vec4 of 16 bytes are
    // 48. The data is copied because the caller's buffer need not outlive the call.
    const unsigned size = count * S3DCustomShader::UniformValue::ElementSize(type);
    uniforms.push_back(SentUniform{Utf8(id), type, count, std::vector<uint8_t>(first, first + size)});
    return 0;
  }
  uint64_t GetShadingFlag() override { return shading; }
  uint64_t SetShadingFlag(uint64_t flags) override {
    // Counts every write, even one that leaves the flags as they were, so a needless write can be
    // noticed.
    ++shadingWrites;
    shading = flags;
    return flags;
  }
  int SetOptionalFeature(int32_t feature, int32_t param, const void*, uint32_t) override {
    // Keeps the feature and its parameter; the data pointer and size are dropped.
    features.emplace_back(feature, param);
    return 0;
  }
  int PushTransformation() override {
    // Push and pop share one log, so both their order and their balance can be checked.
    log.push_back("push");
    return 0;
  }
  int PopTransformation() override {
    log.push_back("pop");
    return 0;
  }
  // Searches from the end, so the latest value sent under a name is found, and gives null if there
  // was none. The pointer leads into the vector: a further SetCustomShaderUniform may move the
  // elements and leave it dangling.
  const SentUniform* Find(const std::string& name) const {
    for (auto it = uniforms.rbegin(); it != uniforms.rend(); ++it) {
      if (it->name == name) {
        return &*it;
      }
    }
    return nullptr;
  }

  // Set by the test and not owned. Null, the starting value, stands for a context without a
  // device.
  ZorvikGL::S3DRenderDevice* device = nullptr;
  std::vector<S3DCustomShader*> attached;
  std::vector<SentUniform> uniforms;
  uint64_t shading = 0;
  int shadingWrites = 0;
  std::vector<std::pair<int32_t, int32_t>> features;
  std::vector<std::string> log;
};

class ReportingComposer : public S3DSceneComposer {
 public:
  explicit ReportingComposer(ZorvikGL::S3DCompositionManager* manager) : S3DSceneComposer(manager) {}
  // Keeps the message text alone and ignores the other three arguments.
  void ReportError(const char16_t* message, const char16_t*, int, const char16_t*) override {
    errors.push_back(Utf8(message));
  }
  void TraceMessage(const char16_t* message) override { traces.push_back(Utf8(message)); }
  // Stores a shader asset read from descriptor text under id.
  S3DSceneComposer::UserShader* AddShader(const char16_t* id, const std::string& descriptor) {
    auto xml = ParseXML(descriptor);
    auto shader = std::make_unique<S3DSceneComposer::UserShader>();
    shader->SetName(id);
    EXPECT_EQ(shader->ReadDescriptor(FirstElement(*xml)), 0);
    auto* container = new S3DSceneComposer::ResourceContainer(u"shader_def", u"", u"", nullptr);
    GetAssets().SetContainer(id, container);
    S3DSceneComposer::UserShader* raw = shader.get();
    EXPECT_EQ(GetAssets().SetResourceObject(container, shader.release()), 0);
    return raw;
  }
  std::vector<std::string> errors;
  std::vector<std::string> traces;
};

// An item that belongs to a document and a composition.
class DocumentItem : public S3DSceneComposer::ItemSerializer {
 public:
  // Both pointers are kept without ownership, so the document has to outlive the item. The
  // composition may be null, as in the fixture of the user shader tests.
  DocumentItem(S3DSceneComposer* document, S3DSceneComposer::Composition* composition)
      : ItemSerializer(u"model", nullptr), m_pDocument(document), m_pComposition(composition) {}
  S3DSceneComposer* GetComposer() override { return m_pDocument; }
  S3DSceneComposer::Composition* GetComposition() override { return m_pComposition; }

 private:
  S3DSceneComposer* m_pDocument;
  S3DSceneComposer::Composition* m_pComposition;
};

}  // namespace ComposerTest
