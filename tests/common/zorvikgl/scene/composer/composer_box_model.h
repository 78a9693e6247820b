// A lit box for the tests that draw scene documents: half size 1, one
// material ("paint"), 24 vertices with face normals, and the same box saved
// as a standard model file and loaded again.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_std_model_loader.h"
#include "common/zorvikgl/render3d/s3d_std_model_saver.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"

namespace ComposerTest {

// A lit box of half size 1 in one material, 24 vertices with face normals.
inline void BuildBox(ZorvikGL::S3DModelBuffer& model) {
  auto* paint = new ZorvikGL::S3DMaterial;
  paint->front.flagsShading = ZorvikGL::shadingMethodGouraud;
  paint->front.nAmbient = 64;
  paint->front.nDiffusion = 256;
  paint->front.colorBase = {0, 0xC08040};
  model.m_libMaterial.AddMaterial(u"paint", paint);
  std::vector<ZorvikGL::S3DVertexPosition> positions;
  std::vector<ZorvikGL::S3DVertexPosition> normals;
  std::vector<uint32_t> indices;
  for (int axis = 0; axis < 3; ++axis) {
    for (float side : {-1.0f, 1.0f}) {
      const uint32_t first = uint32_t(positions.size());
      const int u = (axis + 1) % 3, v = (axis + 2) % 3;
      for (int corner = 0; corner < 4; ++corner) {
        float p[3];
        p[axis] = side;
        p[u] = (corner & 1) != 0 ? 1.0f : -1.0f;
        p[v] = (corner & 2) != 0 ? 1.0f : -1.0f;
        positions.push_back({p[0], p[1], p[2], 1});
        float n[3] = {0, 0, 0};
        n[axis] = side;
        normals.push_back({n[0], n[1], n[2], 0});
      }
      indices.insert(indices.end(), {first, first + 1, first + 3, first, first + 3, first + 2});
    }
  }
  ASSERT_EQ(model.AddIndexedTriangleList(paint, 0, uint32_t(indices.size() / 3), uint32_t(positions.size()),
                                         positions.data(), normals.data(), nullptr, nullptr, indices.data()),
            0);
}

// The box as a standard model file written into file.
inline void SaveBox(SSystem::SFileInterface* file) {
  ZorvikGL::S3DModelBuffer built;
  BuildBox(built);
  ZorvikGL::S3DStdModelSaver saver;
  ASSERT_EQ(saver.Save(file, &built), 0);
}

// The box, saved as a standard model file and loaded again.
inline void LoadSavedBox(ZorvikGL::S3DModelBuffer& loaded) {
  SSystem::SSmartBuffer file;
  SaveBox(&file);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::S3DStdModelLoader loader;
  ASSERT_EQ(loader.Load(&loaded, &file), 0);
  ASSERT_EQ(loaded.GetMeshCount(), 1u);
}

}  // namespace ComposerTest
