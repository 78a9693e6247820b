// Reads arbitrary bytes as a mesh set record and loads it into an editable
// mesh: nothing may read outside the input or size past the caps; every
// stored index of what loads names a vertex of its patch, every patch
// carries the table's weight maps; what loads saves, that save loads back
// the patches the editable form can hold, and it saves to the same bytes.
#include <cstdint>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "fuzz/engine_fuzz_support.h"
#include "fuzz/fuzz_check.h"
#include "fuzz/mesh_set_fuzz_support.h"

namespace {

using ZorvikGL::S3DMeshBufferData;
using ZorvikGL::S3DMeshEditor;

using ZorvikFuzz::WrittenMeshSet;

void CheckEditor(const S3DMeshEditor& editor) {
  FUZZ_CHECK(editor.GetPatchCount() <= SSystem::kMaxMeshEditorPatches);
  for (uint32_t i = 0; i < editor.GetPatchCount(); ++i) {
    const S3DMeshEditor::Patch& p = *editor.GetPatch(i);
    const uint32_t n = p.GetVertexCount();
    FUZZ_CHECK(uint64_t{p.GetColumns()} * p.GetLines() <= n);
    FUZZ_CHECK(p.GetWeightMapCount() == editor.GetWeightMapCount());
    FUZZ_CHECK(p.Weights().GetLength() == n * p.GetWeightMapCount());
    FUZZ_CHECK(p.GetFaceCount() == p.GetGridVertexCount() + p.GetTriangleCount());
    for (uint32_t v : p.ExtraTriangles()) {
      FUZZ_CHECK(v < n);
    }
    for (const auto& e : p.EdgeSet()) {
      FUZZ_CHECK(e.a < e.b && e.b < n);
    }
    for (uint32_t v : p.DegenerateMembers()) {
      FUZZ_CHECK(v < n && p.GroupOf(v) != 0);
    }
  }
  for (const S3DMeshEditor::SeamSet* set : editor.SeamSets()) {
    for (const auto& point : set->points) {
      FUZZ_CHECK(editor.FindPatch(point.patch) >= 0 && point.vertex < point.patch->GetVertexCount());
    }
  }
}

// The patches an editable set can give back: one patch with no vertex and
// no face is stored as an editor without patches (a plain set can load one).
uint32_t StoredPatchCount(const S3DMeshEditor& editor) {
  const uint32_t count = editor.GetPatchCount();
  const S3DMeshEditor::Patch* only = count == 1 ? editor.GetPatch(0) : nullptr;
  return only != nullptr && only->GetVertexCount() == 0 && only->GetFaceCount() == 0 ? 0 : count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 16) {
    return 0;
  }
  // A copy of exactly size bytes, so an overread is caught.
  std::vector<uint8_t> bytes(data, data + size);
  S3DMeshBufferData set;
  if (!set.ReadBinary(bytes.data(), size)) {
    return 0;
  }
  S3DMeshEditor editor;
  editor.LoadMeshData(set);
  CheckEditor(editor);
  S3DMeshBufferData saved;
  editor.SaveMeshData(saved);
  const std::vector<uint8_t> first = WrittenMeshSet(saved);
  S3DMeshBufferData reread;
  FUZZ_CHECK(reread.ReadBinary(first.data(), first.size()));
  S3DMeshEditor again;
  again.LoadMeshData(reread);
  CheckEditor(again);
  FUZZ_CHECK(again.GetPatchCount() == StoredPatchCount(editor));
  S3DMeshBufferData resaved;
  again.SaveMeshData(resaved);
  if (StoredPatchCount(editor) == editor.GetPatchCount()) {
    FUZZ_CHECK_SAME_BYTES(first, WrittenMeshSet(resaved));
    return 0;
  }
  // Only a plain set gives a lone empty patch: no maps, no seams, so what
  // loads back is the empty editor (the patch's name is what goes).
  S3DMeshBufferData empty;
  S3DMeshEditor().SaveMeshData(empty);
  FUZZ_CHECK_SAME_BYTES(WrittenMeshSet(empty), WrittenMeshSet(resaved));
  return 0;
}
