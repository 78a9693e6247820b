// Reads arbitrary bytes as an XML model file into a fresh model (without a
// document opener: texture files never open). The load must end with 0 or
// 1 without reading outside the input or allocating past the caps; a model
// that loads must save as an XML model file that loads again with the same
// meshes and bones, and as a standard model file likewise.
//
// Seeds: model.xmlmdf is written by the XML model file tests run with
// ZORVIK_WRITE_MODEL_SEEDS=<folder>; the others are small documents.
#include <cstdint>

#include "common/zorvikgl/render3d/s3d_std_xml_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_xml_model_saver.h"
#include "model_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartModelEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZorvikGL::S3DModelBuffer model;
  if (ZorvikFuzz::LoadChecked<ZorvikGL::S3DStdXMLModelLoader>(data, size, model) != 0) {
    return 0;
  }
  SSystem::SSmartBuffer saved;
  ZorvikGL::S3DStdXMLModelSaver saver;
  const int written = saver.Save(&saved, &model);
  saved.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::S3DModelBuffer again;
  ZorvikGL::S3DStdXMLModelLoader loader;
  ZorvikFuzz::Check(loader.Load(&again, &saved) == 0);
  if (written == 0) {
    ZorvikFuzz::Check(again.GetMeshEntryCount() == model.GetMeshEntryCount());
  }
  ZorvikFuzz::Check(again.m_mapBone.GetLength() == model.m_mapBone.GetLength());
  ZorvikFuzz::CheckSavesAndReloads(model);
  return 0;
}
