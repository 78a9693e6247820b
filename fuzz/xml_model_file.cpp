// Reads arbitrary bytes as an XML model file into a fresh model (without a
// document opener: texture files never open). The load must end with 0 or
// 1 without reading outside the input or allocating past the caps; a model
// that loads saves as an XML model file and as a standard model file (each
// may refuse what it has no form for: a mesh outside the shared arrays, a
// split mesh with more targets than its division), each loading again with
// the same meshes and bones and saving again to the same bytes.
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
  ZorvikFuzz::CheckStableForm<ZorvikGL::S3DStdXMLModelSaver, ZorvikGL::S3DStdXMLModelLoader>(model, false);
  // The standard file holds one name a division target in each split mesh:
  // a document with more is refused there.
  ZorvikFuzz::CheckStableForm<ZorvikGL::S3DStdModelSaver, ZorvikGL::S3DStdModelLoader>(model, false);
  return 0;
}
