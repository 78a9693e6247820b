// What the model file fuzz targets share: the engine started with the image
// codecs, and the check that a model that loaded saves as a standard model
// file that loads again with the same meshes and bones.
#pragma once

#include <cstdint>
#include <cstdlib>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "engine_fuzz_support.h"

namespace ZorvikFuzz {

inline void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

inline void StartModelEngine() {
  StartEngine();
  __lsan_disable();
  ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
  __lsan_enable();
}

// Reads the input into model with a new Loader: its result, which must be
// 0 or 1.
template <class Loader>
int LoadChecked(const uint8_t* data, size_t size, ZorvikGL::S3DModelBuffer& model) {
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data), unsigned(size));
  Loader loader;
  const int result = loader.Load(&model, &input);
  Check(result == 0 || result == 1);
  return result;
}

inline void CheckSavesAndReloads(ZorvikGL::S3DModelBuffer& model) {
  SSystem::SSmartBuffer saved;
  ZorvikGL::S3DStdModelSaver saver;
  Check(saver.Save(&saved, &model) == 0);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::S3DModelBuffer again;
  ZorvikGL::S3DStdModelLoader loader;
  Check(loader.Load(&again, &saved) == 0);
  Check(again.GetMeshEntryCount() == model.GetMeshEntryCount());
  Check(again.m_mapBone.GetLength() == model.m_mapBone.GetLength());
}

}  // namespace ZorvikFuzz
