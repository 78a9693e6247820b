// Fixtures of the scene graph tests: a saving mapper over a table of named
// objects (installed in the thread's storage while it lives), an item that
// records how it was drawn and collided, byte helpers for records, and
// threads started together.
#pragma once

#include <atomic>
#include <cstdlib>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"

namespace ZorvikTest {

class SceneMapper : public ZorvikGL::ZGLObjectSavingMapper {
 public:
  SceneMapper() {
    SSystem::Initialize();
    SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", this);
  }
  ~SceneMapper() override {
    SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", nullptr);
    SSystem::Finalize();
  }

  void Name(SSystem::SObject* object, const std::u16string& name) {
    m_names[object] = name;
    m_objects[name] = object;
  }
  SSystem::SString GetObjectName(SSystem::SObject* object) override {
    auto found = m_names.find(object);
    return found != m_names.end() ? SSystem::SString(found->second.c_str()) : SSystem::SString();
  }
  SSystem::SObject* FindObject(const char16_t* name) override {
    auto found = m_objects.find(name);
    return found != m_objects.end() ? found->second : nullptr;
  }

 private:
  std::map<SSystem::SObject*, std::u16string> m_names;
  std::map<std::u16string, SSystem::SObject*> m_objects;
};

// Records the transformation in force when it renders, the render classes
// it was drawn in, its updates and its collision geometry.
class RecordingItem : public ZorvikGL::S3DScene::Item {
 public:
  int Render(ZorvikGL::S3DScene* scene, ZorvikGL::S3DRenderContextInterface* context, int a, int b) override {
    context->GetMatrixTransformation(&drawnMatrix, &drawnPosition, &drawnEffect, &drawnTransparency);
    drawnClasses.push_back(scene != nullptr ? scene->GetCurrentRenderClass() : -1);
    return Item::Render(scene, context, a, b);
  }
  void AddCollisionGeometry(ZorvikGL::S3DScene*, ZorvikGL::S3DRenderBufferInterface*) override { ++collisions; }
  void Update(ZorvikGL::S3DScene*, uint32_t elapsedMs) override {
    updates.push_back(elapsedMs);
    if (onUpdate) {
      onUpdate();
    }
  }

  ZorvikGL::S3DMatrix drawnMatrix{};
  ZorvikGL::S3DVector drawnPosition{};
  ZorvikGL::ZGLColorEffect drawnEffect;
  unsigned drawnTransparency = 0;
  std::vector<int> drawnClasses;
  std::vector<uint32_t> updates;
  int collisions = 0;
  std::function<void()> onUpdate;
};

// A parameter context that also logs the optional features, shader
// uniforms and shaders it is handed.
class RecordingContext : public ZorvikGL::S3DRenderParameterContext {
 public:
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 0; }
  int FillPolygon(const ZorvikGL::S2DVector*, unsigned, uint32_t, double, unsigned) override { return 0; }
  int DrawImage(const ZorvikGL::ZGLPaintParam* param, ZorvikGL::ZGLImageObject* image,
                const ZorvikGL::ZGLImageRect*) override {
    images.emplace_back(image, param->nTransparency);
    return 0;
  }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
  int SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) override {
    features.emplace_back(feature, param1);
    return S3DRenderParameterContext::SetOptionalFeature(feature, param1, data, size);
  }
  int SetCustomShaderUniform(const char16_t* id, uint32_t type, const void*, uint32_t count) override {
    uniforms.push_back(std::u16string(id) + u":" + char16_t(u'0' + type) + u":" + char16_t(u'0' + count));
    return 0;
  }
  int AttachCustomShader(ZorvikGL::S3DCustomShader* shader) override {
    shaders.push_back(shader);
    return S3DRenderParameterContext::AttachCustomShader(shader);
  }

  std::vector<std::pair<int32_t, int32_t>> features;
  std::vector<std::u16string> uniforms;
  std::vector<ZorvikGL::S3DCustomShader*> shaders;
  std::vector<std::pair<ZorvikGL::ZGLImageObject*, unsigned>> images;
};

// What an object writes as its own data.
inline std::vector<uint8_t> WrittenData(ZorvikGL::ZGLObject& object, int* result = nullptr) {
  SSystem::SSmartBuffer file;
  const int written = object.WriteObject(&file);
  if (result != nullptr) {
    *result = written;
  }
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// Reads bytes into object; the result of its ReadObject.
inline int ReadData(ZorvikGL::ZGLObject& object, const std::vector<uint8_t>& bytes) {
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
  return object.ReadObject(&file);
}

// Reals of a reference line written as float.hex().
inline double HexReal(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The next count reals of a reference line (fewer when it ends).
inline std::vector<double> HexReals(std::istringstream& line, int count) {
  std::vector<double> values;
  std::string token;
  for (int i = 0; i < count && line >> token; ++i) {
    values.push_back(HexReal(token));
  }
  return values;
}

// Runs body(0) … body(count - 1) on threads of their own that all wait
// until the last has started, so that they race the first steps; returns
// when all are done.
inline void RunTogether(int count, const std::function<void(int)>& body) {
  std::atomic<int> started{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < count; ++t) {
    threads.emplace_back([&started, &body, count, t] {
      started.fetch_add(1);
      while (started.load() < count) {
        std::this_thread::yield();
      }
      body(t);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

}  // namespace ZorvikTest
