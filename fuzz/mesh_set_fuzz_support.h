// The check of a mesh set that its fuzz targets share: what was read keeps
// within the limits header's caps, its arrays as long as their counts, its
// blobs sorted by name.
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "fuzz/fuzz_check.h"

namespace ZorvikFuzz {

// The binary record of the set.
inline std::vector<uint8_t> WrittenMeshSet(ZorvikGL::S3DMeshBufferData& set) {
  uint32_t table = 0;
  const uint64_t size = set.CalcBinarySize(table);
  std::vector<uint8_t> bytes(size);
  FUZZ_CHECK(set.WriteBinary(bytes.data(), size, table) == 0);
  return bytes;
}

inline void CheckMeshSetWithinCaps(const ZorvikGL::S3DMeshBufferData& set) {
  FUZZ_CHECK(set.GetMeshCount() <= SSystem::kMaxMeshSetMeshes);
  for (unsigned i = 0; i < set.GetMeshCount(); ++i) {
    const ZorvikGL::S3DMeshBufferData::Mesh* mesh = set.GetMesh(i);
    FUZZ_CHECK(mesh->GetVertexCount() <= SSystem::kMaxMeshSetVertices);
    FUZZ_CHECK(mesh->GetIndexCount() <= SSystem::kMaxMeshSetIndices);
    FUZZ_CHECK(mesh->Positions().GetLength() == mesh->GetVertexCount());
    FUZZ_CHECK(mesh->Indices().GetLength() == mesh->GetIndexCount());
    uint64_t blobBytes = 0;
    for (unsigned b = 0; b < mesh->GetBlobCount(); ++b) {
      blobBytes += mesh->GetBlobData(b).GetLength();
      FUZZ_CHECK(b == 0 || mesh->GetBlobName(b - 1).Compare(mesh->GetBlobName(b)) < 0);
    }
    FUZZ_CHECK(blobBytes <= SSystem::kMaxMeshSetBlobBytes);
  }
}

}  // namespace ZorvikFuzz
