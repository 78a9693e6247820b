// Reads arbitrary bytes as a standard model file into a fresh model. The
// load must end with 0 or 1 without reading outside the input or
// allocating past the caps; a model that loads must save, and its saved
// file must load again with the same meshes and bones.
//
// Seeds: small.mdfx and full.mdfx; bones.mdfx (bones with dense and sparse
// weights, a palette, markers, a pose and both documents) is written by the
// bone record tests run with ZORVIK_WRITE_MODEL_SEEDS=<folder>.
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

namespace {

void Check(bool condition) {
  if (!condition) {
    abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartEngine();
  __lsan_disable();
  ZorvikGL::ZGLImageDecoderManager::RegisterDefaultDecoders();
  ZorvikGL::ZGLImageEncoderManager::RegisterDefaultEncoders();
  __lsan_enable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SSystem::SMemoryReferenceFile input(const_cast<uint8_t*>(data), unsigned(size));
  ZorvikGL::S3DModelBuffer model;
  ZorvikGL::S3DStdModelLoader loader;
  const int result = loader.Load(&model, &input);
  Check(result == 0 || result == 1);
  if (result != 0) {
    return 0;
  }
  SSystem::SSmartBuffer saved;
  ZorvikGL::S3DStdModelSaver saver;
  Check(saver.Save(&saved, &model) == 0);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::S3DModelBuffer again;
  Check(loader.Load(&again, &saved) == 0);
  Check(again.GetMeshEntryCount() == model.GetMeshEntryCount());
  Check(again.m_mapBone.GetLength() == model.m_mapBone.GetLength());
  return 0;
}
