// What the scene record fuzzers share: a saving mapper over a list of named
// objects (installed in the thread's storage while it lives), a render
// context that draws nothing, the stream record of an object, and the seed
// writer run by ZORVIK_WRITE_SCENE_SEEDS.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/render3d/s3d_render_parameter_context.h"
#include "common/zorvikgl/zgl_object.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"

namespace ZorvikFuzz {

inline void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

class EntryMapper : public ZorvikGL::ZGLObjectSavingMapper {
 public:
  EntryMapper() { SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", this); }
  ~EntryMapper() override { SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", nullptr); }

  SSystem::SString GetObjectName(SSystem::SObject* object) override {
    for (const auto& entry : Entries()) {
      if (entry.second == object) {
        return SSystem::SString(entry.first);
      }
    }
    return SSystem::SString();
  }
  SSystem::SObject* FindObject(const char16_t* name) override {
    for (const auto& entry : Entries()) {
      if (SSystem::SString(entry.first) == name) {
        return entry.second;
      }
    }
    return nullptr;
  }

 protected:
  virtual std::vector<std::pair<const char16_t*, SSystem::SObject*>> Entries() = 0;
};

class QuietContext : public ZorvikGL::S3DRenderParameterContext {
 public:
  int FillClearTarget(uint32_t, uint64_t) override { return 0; }
  int FillRectangle(int32_t, int32_t, int32_t, int32_t, uint32_t, double, unsigned) override { return 0; }
  int FillPolygon(const ZorvikGL::S2DVector*, unsigned, uint32_t, double, unsigned) override { return 0; }
  int DrawImage(const ZorvikGL::ZGLPaintParam*, ZorvikGL::ZGLImageObject*, const ZorvikGL::ZGLImageRect*) override {
    return 0;
  }
  int Flush() override { return 0; }
  int Finish() override { return 0; }
};

inline std::vector<uint8_t> WrittenRecord(ZorvikGL::ZGLObject* object) {
  SSystem::SSmartBuffer file;
  ZorvikGL::ZGLObject::WriteObjectToStream(object, &file);
  std::vector<uint8_t> bytes(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

// With ZORVIK_WRITE_SCENE_SEEDS set: the records seeds() gives written into
// that folder (record0, record1, …), then the process ends.
template <class Seeds>
void WriteSeedsWhenAsked(Seeds seeds) {
  const char* folder = std::getenv("ZORVIK_WRITE_SCENE_SEEDS");
  if (folder == nullptr) {
    return;
  }
  int index = 0;
  for (const std::vector<uint8_t>& seed : seeds()) {
    std::ofstream out(std::string(folder) + "/record" + std::to_string(index++), std::ios::binary);
    out.write(reinterpret_cast<const char*>(seed.data()), static_cast<std::streamsize>(seed.size()));
  }
  std::exit(0);
}

}  // namespace ZorvikFuzz
