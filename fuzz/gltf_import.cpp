// Imports arbitrary bytes as a GLB file into a fresh model. The load must
// end with 0 or 1 without reading outside the input or its buffers, opening
// a file, or allocating past the caps; a model that loads must save as a
// standard model file that loads again with the same meshes.
//
// Seeds: the GLB files the importer's tests build, written by the tests run
// with ZORVIK_WRITE_MODEL_SEEDS=<folder>.
#include <cstdint>

#include "common/zorvikgl/render3d/s3d_model_gltf_importer.h"
#include "model_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartModelEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZorvikGL::S3DModelBuffer model;
  if (ZorvikFuzz::LoadChecked<ZorvikGL::S3DModelGLTFImporter>(data, size, model) == 0) {
    ZorvikFuzz::CheckSavesAndReloads(model);
  }
  return 0;
}
