// Models built in code for the model tests, and readers and writers that
// record what the model asked of them.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/system/s_file_interface.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace model_test {

using namespace ZorvikGL;

// count vertices along x (x = i, y = i % 2), w = 1.
inline std::vector<S3DVertexPosition> Row(unsigned count, float y0 = 0.0f) {
  std::vector<S3DVertexPosition> v;
  for (unsigned i = 0; i < count; ++i) {
    v.push_back({float(i), y0 + float(i % 2), 0.0f, 1.0f});
  }
  return v;
}

// Triangles (i, i + 1, i + 2) over count vertices.
inline std::vector<uint32_t> Fan(unsigned count) {
  std::vector<uint32_t> indices;
  for (unsigned i = 0; i + 2 < count; ++i) {
    indices.insert(indices.end(), {i, i + 1, i + 2});
  }
  return indices;
}

// Adds a triangle list over count new vertices (with normals); 0 on success.
inline int AddRow(S3DModelBuffer& model, unsigned count, S3DMaterial* material = nullptr) {
  const auto v = Row(count);
  const auto n = Row(count, 5.0f);
  const auto indices = Fan(count);
  return model.AddIndexedTriangleList(material, 0, unsigned(indices.size() / 3), count, v.data(), n.data(), nullptr,
                                      nullptr, indices.data());
}

// A w × h texture of the model's library whose texel (x, y) is
// 0xFF000000 | seed << 16 | y << 8 | x.
inline ZGLImageObject* PatternTexture(S3DModelBuffer& model, const char16_t* id, int w, int h, uint32_t seed) {
  auto* image = new ZGLMultiImage;
  EXPECT_EQ(image->CreateBuffer(w, h, formatARGB, 32), 0);
  ZGLImageInfo info{};
  uint8_t* bits = image->LockBuffer(&info, 0, nullptr);
  for (int y = 0; bits != nullptr && y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      *reinterpret_cast<uint32_t*>(bits + y * info.pitchLine + x * info.pitchPixel) =
          0xFF000000u | seed << 16 | uint32_t(y) << 8 | uint32_t(x);
    }
  }
  image->UnlockBuffer(0);
  model.m_libTexture.AddTexture(id, image);
  return image;
}

inline uint32_t TexelAt(ZGLImageObject* image, int x, int y) {
  ZGLImageInfo info{};
  uint8_t* bits = image->LockBuffer(&info, 0, nullptr);
  EXPECT_NE(bits, nullptr);
  EXPECT_TRUE(x >= 0 && y >= 0 && x < info.width && y < info.height) << x << "," << y;
  const uint32_t texel = *reinterpret_cast<uint32_t*>(bits + y * info.pitchLine + x * info.pitchPixel);
  image->UnlockBuffer(0);
  return texel;
}

inline void GiveTexture(S3DMaterial* material, int slot, ZGLImageObject* image, uint32_t kind) {
  material->frontTextures[slot].pImage = image;
  material->frontTextures[slot].flagsTexture = kind;
}

// The CPU render buffer the model draws from.
inline S3DRenderBuffer* DeviceOf(S3DModelBuffer& model) { return S3DRenderBufferOf(&model); }

inline unsigned DeviceMeshCount(S3DModelBuffer& model) {
  return model.GetInnerBuffer() != nullptr ? model.GetInnerBuffer()->GetMeshCount() : 0;
}

// What the recording readers and writers saw.
struct FileLog {
  int loaderType = -1;
  int saverType = -1;
  unsigned meshesSeen = 0;
  bool imageFormatSet = false;
  std::u16string imageMime;
  std::u16string imageExtension;
  bool extensionGiven = false;
  // Names the recording reader opens through the model's document opener,
  // and which of them opened.
  std::vector<std::u16string> documentNames;
  std::vector<bool> documentOpened;
};
inline FileLog g_log;

template <int kType>
class RecordingLoader : public S3DModelLoaderInterface {
 public:
  int Load(S3DModelBuffer* model, SSystem::SFileInterface*) override {
    g_log.loaderType = kType;
    g_log.meshesSeen = model->GetMeshEntryCount();
    for (const std::u16string& name : g_log.documentNames) {
      SSystem::SFileInterface* file = model->OpenDocumentFile(name.c_str(), SSystem::modeRead | SSystem::shareRead);
      g_log.documentOpened.push_back(file != nullptr);
      delete file;
    }
    return 0;
  }
  static S3DModelLoaderInterface* Make() { return new RecordingLoader; }
};

template <int kType>
class RecordingSaver : public S3DModelSaverInterface {
 public:
  int SetImageFormat(const char16_t* mime, const char16_t* extension, const void*) override {
    g_log.imageFormatSet = true;
    g_log.imageMime = mime != nullptr ? mime : u"";
    g_log.extensionGiven = extension != nullptr;
    g_log.imageExtension = extension != nullptr ? extension : u"";
    return 0;
  }
  int Save(SSystem::SFileInterface*, S3DModelBuffer*) override {
    g_log.saverType = kType;
    return 0;
  }
  static S3DModelSaverInterface* Make() { return new RecordingSaver; }
};

// Registers the recording readers and writers for one test.
class RecordingFiles {
 public:
  RecordingFiles() {
    g_log = FileLog{};
    S3DModelLoaderInterface::RegisterLoader(0, &RecordingLoader<0>::Make);
    S3DModelLoaderInterface::RegisterLoader(1, &RecordingLoader<1>::Make);
    S3DModelLoaderInterface::RegisterLoader(2, &RecordingLoader<2>::Make);
    S3DModelLoaderInterface::RegisterLoader(3, &RecordingLoader<3>::Make);
    S3DModelSaverInterface::RegisterSaver(0, &RecordingSaver<0>::Make);
    S3DModelSaverInterface::RegisterSaver(1, &RecordingSaver<1>::Make);
  }
  ~RecordingFiles() {
    for (int type = 0; type < 4; ++type) {
      S3DModelLoaderInterface::RegisterLoader(type, nullptr);
      S3DModelSaverInterface::RegisterSaver(type, nullptr);
    }
  }
  RecordingFiles(const RecordingFiles&) = delete;
  RecordingFiles& operator=(const RecordingFiles&) = delete;
};

}  // namespace model_test
