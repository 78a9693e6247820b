// Reads arbitrary bytes as a standard model file into a fresh model. The
// load must end with 0 or 1 without reading outside the input or
// allocating past the caps; a model that loads must save, and its saved
// file must load again with the same meshes and bones.
//
// Seeds: small.mdfx and full.mdfx; bones.mdfx (bones with dense and sparse
// weights, a palette, markers, a pose and both documents) is written by the
// bone record tests run with ZORVIK_WRITE_MODEL_SEEDS=<folder>.
#include <cstdint>

#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "model_fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  ZorvikFuzz::StartModelEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ZorvikGL::S3DModelBuffer model;
  if (ZorvikFuzz::LoadChecked<ZorvikGL::S3DStdModelLoader>(data, size, model) == 0) {
    ZorvikFuzz::CheckSavesAndReloads(model);
  }
  return 0;
}
