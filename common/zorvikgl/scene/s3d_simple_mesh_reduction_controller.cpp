/*
 * Swaps the patches of the mesh being edited for thinned copies of its own triangles. ModifyMesh
 * builds the mesh into scratch render buffers, empties it, then takes each filled buffer through
 * merging, reduction and import as a new patch. The build has to come first, since after the old
 * patches are gone the scratch buffers hold the only copy of the geometry. The two parameters act
 * on the mesh only inside ModifyMesh, so a changed value shows at the next run.
 */
#include "common/zorvikgl/scene/s3d_simple_mesh_reduction_controller.h"

#include <algorithm>
#include <memory>
#include <string>

#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"
#include "common/zorvikgl/render3d/s3d_simple_mesh_reduction.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSimpleMeshReductionController, "ZorvikGL::S3DSimpleMeshReductionController",
                               &S3DMeshEditorSerializer::MeshController::m_RuntimeClass,
                               &S3DSimpleMeshReductionController::CreateObject)

namespace {

constexpr uint32_t kReductionLayers = S3DMeshEditor::kBuildLayers;

// The merged list's vertices as a model mesh's vertex arrays.
void ReductionVertices(const S3DRenderBuffer::MergeBuffer& merge, S3DModelBuffer::MeshVertices& out) {
  // The vertex count is set whatever arrays exist. An attribute the merged list lacks keeps its
  // array untouched, so the importer can tell it apart from one filled with n entries.
  const uint32_t n = merge.GetVertexCount();
  out.countVertex = n;
  auto take = [n](auto& array, const auto* data) {
    if (data != nullptr) {
      array.SetLength(n);
      std::copy(data, data + n, array.GetData());
    }
  };
  take(out.arrayVertex, merge.GetPositions());
  take(out.arrayNormal, merge.GetNormals());
  take(out.arrayUV, merge.GetTextureCoordinates());
  take(out.arrayColor, merge.GetColors());
}

}  // namespace

S3DSimpleMeshReductionController::S3DSimpleMeshReductionController() : MeshController(u"simple_mesh_reductor") {
  using C = S3DSceneComposer;
  // The order of these calls has to match rowReducing = 0 and rowRepetition = 1, because the
  // parameter accessors pick the field by that index.
  AddParameterDescriptor(u"reducing", C::typeScalar, C::attrConstant | C::attrUIScalarSlider, u"削減閾値");
  AddParameterDescriptor(u"repetition", C::typeInteger, C::attrConstant, u"反復回数");
}

S3DSimpleMeshReductionController::~S3DSimpleMeshReductionController() = default;

VKLObject* S3DSimpleMeshReductionController::CreateObject() { return new S3DSimpleMeshReductionController; }

S3DMeshEditor* S3DSimpleMeshReductionController::ModifyMesh(S3DMeshEditor* current, S3DMeshEditor*) {
  auto* owner = vkl_cast<S3DMeshEditorSerializer>(GetOwner());
  if (owner == nullptr) {
    return current;
  }
  // scratch owns the buffers until the function returns; buffers holds the same objects as plain
  // pointers in the form Build takes.
  std::unique_ptr<S3DRenderBuffer> scratch[kReductionLayers];
  S3DVertexBufferInterface* buffers[kReductionLayers];
  S3DMaterial* materials[kReductionLayers];
  for (uint32_t k = 0; k < kReductionLayers; ++k) {
    scratch[k] = std::make_unique<S3DRenderBuffer>();
    materials[k] = owner->GetMaterial(k);
    // A layer without a material of its own still gets a default one on its buffer, while its
    // entry in materials stays null for Build.
    scratch[k]->AttachDefaultMaterial(materials[k] != nullptr ? materials[k]
                                                              : S3DVertexBufferInterface::GetEngineDefaultMaterial());
    buffers[k] = scratch[k].get();
  }
  uint32_t counts[kReductionLayers] = {};
  current->Build(buffers, materials, counts, owner->GetMeshHolder().GetBuildParam(), 0);
  // Patches go from the last to the first, so the remaining indices do not shift. If no layer
  // received geometry, the mesh stays empty after this.
  while (current->GetPatchCount() > 0) {
    current->RemovePatch(current->GetPatchCount() - 1);
  }
  current->SeamSets().RemoveAll();
  current->SetUpdateNeeded();
  current->SetModified(true);
  // A repetition of 20 runs 8 passes. With 0 or a negative value the loop below does not run, and
  // the merged list goes back unthinned.
  const int32_t passes = std::min(m_nRepetition, kMaxPasses);
  for (uint32_t layer = 0; layer < kReductionLayers; ++layer) {
    if (counts[layer] == 0) {
      continue;
    }
    S3DRenderBuffer::MergeBuffer merge;
    scratch[layer]->MergePrimitivesInto(merge);
    S3DSimpleMeshReduction reduction;
    reduction.Prepare(merge);
    for (int32_t pass = 0; pass < passes; ++pass) {
      if (pass > 0) {
        reduction.Refresh();
      }
      reduction.Reduce(m_reducing);
    }
    // Both index lists refer to the vertices of merge, so the vertex arrays are imported whole and
    // only the triangles get fewer. The pointer belongs to reduction or merge and is used before
    // either goes out of scope.
    const uint32_t* indices = passes > 0 ? reduction.GetOutput().GetData() : merge.GetIndices();
    const uint32_t indexCount = passes > 0 ? reduction.GetOutput().GetLength() : merge.GetIndexCount();
    S3DModelBuffer::MeshVertices vertices;
    ReductionVertices(merge, vertices);
    auto* patch = new S3DMeshEditor::Patch(&current->SeamSets());
    patch->SetWeightMapCount(current->GetWeightMapCount());
    const std::string name = "reducted_" + std::to_string(layer);
    // The name is widened character by character, which is right only because it is plain ASCII,
    // such as "reducted_2" for layer 2.
    patch->SetName(std::u16string(name.begin(), name.end()).c_str());
    patch->SetFlags(S3DMeshEditor::Patch::flagKeepNormals);
    patch->SetModified(true);
    patch->SetLayer(layer);
    patch->ImportModelMesh(vertices, primitiveTriangle, indices, indices != nullptr ? indexCount : 0);
    current->InsertPatch(current->GetPatchCount(), patch);
  }
  return current;
}

double S3DSimpleMeshReductionController::GetScalarParameter(uint32_t index) {
  return index == rowReducing ? m_reducing : MeshController::GetScalarParameter(index);
}

int32_t S3DSimpleMeshReductionController::GetIntegerParameter(uint32_t index) {
  return index == rowRepetition ? m_nRepetition : MeshController::GetIntegerParameter(index);
}

void S3DSimpleMeshReductionController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowReducing) {
    m_reducing = value;
  } else {
    MeshController::SetScalarParameter(index, value);
  }
}

void S3DSimpleMeshReductionController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowRepetition) {
    // Stored without a cap: after setting 20 the getter returns 20, and ModifyMesh applies the
    // limit.
    m_nRepetition = value;
  } else {
    MeshController::SetIntegerParameter(index, value);
  }
}

}  // namespace ZorvikGL
