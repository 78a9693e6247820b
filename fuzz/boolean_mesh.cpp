// Runs the "boolean_mesh" modifier of a "mesh_editor" item on two meshes the
// input describes, the working mesh (the target) and the modifier's operand,
// each a list of triangle meshes (mesh set records) with fuzzer-chosen
// vertices, on a coarse grid more often than not (so faces share planes,
// edges and corners), raw floats otherwise (NaN, infinities, huge values),
// and raw corner indices; each is turned into a patch as a stored mesh is.
// Every operation runs on its own copy of the target, with and without the
// collision patches processed. Every run must end and leave either the
// target exactly as it came or result patches whose corners are vertices;
// nothing may crash, overread or leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_boolean_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_data.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "engine_fuzz_support.h"
#include "fuzz_check.h"

namespace {

using ZorvikGL::S3DBooleanMeshController;
using ZorvikGL::S3DMeshEditor;
using ZorvikGL::S3DMeshEditorSerializer;
using Patch = S3DMeshEditor::Patch;

class Input {
 public:
  Input(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool Empty() const { return m_at >= m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  float Float() {
    uint32_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      bits |= uint32_t(Byte()) << (8 * i);
    }
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
  }
  // A grid of quarter steps mostly, a raw float now and then.
  float Coordinate() { return Byte() < 16 ? Float() : float(int8_t(Byte())) * 0.25f; }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// One triangle mesh of up to 64 vertices and 96 triangles as a patch.
void AddMesh(S3DMeshEditor& mesh, Input& in) {
  const uint32_t vertices = 3 + in.Byte() % 62;
  const uint32_t triangles = 1 + in.Byte() % 96;
  ZorvikGL::S3DMeshBufferData::Mesh record;
  record.SetCounts(ZorvikGL::primitiveTriangle, triangles, vertices, 3 * triangles);
  record.Positions().SetLength(vertices);
  record.Normals().SetLength(vertices);
  record.Indices().SetLength(3 * triangles);
  for (uint32_t i = 0; i < vertices; ++i) {
    record.Positions()[i] = {in.Coordinate(), in.Coordinate(), in.Coordinate(), 1.0f};
    record.Normals()[i] = {0.0f, 1.0f, 0.0f, 0.0f};
  }
  for (uint32_t i = 0; i < 3 * triangles; ++i) {
    // A corner past the vertices now and then: the import leaves it out.
    record.Indices()[i] = in.Byte() % (vertices + 1);
  }
  auto* patch = new Patch(&mesh.SeamSets());
  patch->ImportTriangleMesh(record);
  const uint8_t flags = in.Byte();
  patch->SetFlags(flags & 0x1C);
  patch->SetLayer(flags >> 6);
  mesh.InsertPatch(mesh.GetPatchCount(), patch);
}

void AddMeshes(S3DMeshEditor& mesh, Input& in) {
  const uint32_t count = 1 + in.Byte() % 3;
  for (uint32_t i = 0; i < count && !in.Empty(); ++i) {
    AddMesh(mesh, in);
  }
}

std::vector<uint32_t> TriangleCounts(const S3DMeshEditor& mesh) {
  std::vector<uint32_t> counts;
  for (uint32_t i = 0; i < mesh.GetPatchCount(); ++i) {
    counts.push_back(mesh.GetPatch(i)->GetTriangleCount());
  }
  return counts;
}

bool AllResults(const S3DMeshEditor& mesh) {
  for (uint32_t i = 0; i < mesh.GetPatchCount(); ++i) {
    const Patch& p = *mesh.GetPatch(i);
    const bool result = (p.GetFlags() & 0x10000) != 0;
    if (!result && (p.GetFlags() & 0x10) == 0) {
      return false;
    }
    const auto& corners = p.ExtraTriangles();
    for (uint32_t k = 0; k < corners.GetLength(); ++k) {
      FUZZ_CHECK(corners[k] < p.GetVertexCount());
    }
  }
  return true;
}

void RunAll(Input& in) {
  S3DMeshEditor target;
  AddMeshes(target, in);
  std::unique_ptr<S3DMeshEditorSerializer> item(
      vkl_cast<S3DMeshEditorSerializer>(S3DMeshEditorSerializer::CreateObject()));
  auto* modifier = new S3DBooleanMeshController;
  item->AddController(modifier);
  AddMeshes(modifier->GetOperand(), in);
  const bool each = (in.Byte() & 1) != 0;
  modifier->SetBooleanParameter(S3DBooleanMeshController::rowEachOperation, each);
  modifier->SetIntegerParameter(S3DBooleanMeshController::rowReplaceMaterial, int8_t(in.Byte()));
  const std::vector<uint32_t> before = TriangleCounts(target);
  for (int32_t operation = 0; operation < S3DBooleanMeshController::operationCount; ++operation) {
    S3DMeshEditor working;
    working.Copy(target);
    modifier->SetCommandParameter(S3DBooleanMeshController::rowBooleanType,
                                  S3DBooleanMeshController::kOperationNames[operation]);
    FUZZ_CHECK(modifier->ModifyMesh(&working, nullptr) == &working);
    FUZZ_CHECK(working.GetPatchCount() <= SSystem::kMaxMeshEditorPatches);
    if (operation == S3DBooleanMeshController::operationNothing) {
      FUZZ_CHECK(working.GetPatchCount() == target.GetPatchCount() + modifier->GetOperand().GetPatchCount());
      continue;
    }
    // Left as it came, or rewritten into results beside the kept patches.
    FUZZ_CHECK(TriangleCounts(working) == before || AllResults(working));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = (ZorvikFuzz::StartEngine(), true);
  (void)started;
  if (size > 1 << 14) {
    return 0;
  }
  std::vector<uint8_t> bytes(data, data + size);
  Input in(bytes.data(), size);
  RunAll(in);
  return 0;
}
