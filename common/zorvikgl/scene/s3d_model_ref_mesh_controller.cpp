/*
 * Fills a vertex buffer with a transformed copy of primitive lists borrowed from a model. Changing
 * either name runs Resolve, which caches the model pointer and a range of list indices; BuildMesh
 * picks the output buffer, and Build then passes the cached range to CopyList one list at a time.
 * The rotation and zoom setters keep m_transformation up to date, so CopyList reads a finished
 * matrix. Building before the names are resolved adds nothing.
 */
#include "common/zorvikgl/scene/s3d_model_ref_mesh_controller.h"

#include <algorithm>
#include <cstring>

#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DModelRefMeshController, "ZorvikGL::S3DModelRefMeshController",
                               &S3DMeshBufferItemSerializer::MeshController::m_RuntimeClass,
                               &S3DModelRefMeshController::CreateObject)

namespace {

// Whether [first, first + count) lies inside an array of length elements.
bool ModelRefRange(int32_t first, uint32_t count, unsigned length) {
  // The sum is taken in 64 bits so that it cannot wrap: first 10 with count 0xFFFFFFFF gives
  // 4294967305 and fails, where a 32-bit sum would give 9 and could pass.
  return first >= 0 && uint64_t(uint32_t(first)) + count <= length;
}

}  // namespace

S3DModelRefMeshController::S3DModelRefMeshController() : MeshController(u"ref_model_mesh") {
  using C = S3DSceneComposer;
  const uint32_t names = C::attrConstant | C::attrStringEnumeration;
  // The rows are added in the order of the values rowRefModel to rowPosition, which the getters
  // and setters compare index with; both have to change together.
  AddParameterDescriptor(u"ref_model", C::typeCommand, names | C::attrDynamicValidation, u"参照モデル");
  AddParameterDescriptor(u"ref_mesh", C::typeCommand, names, u"参照メッシュ");
  AddParameterDescriptor(u"out_buffer", C::typeInteger, C::attrConstant, u"出力バッファ番号");
  AddParameterDescriptor(u"rotate", C::typeRotation, C::attrConstant, u"回転");
  AddParameterDescriptor(u"zoom", C::typeZoom, C::attrConstant, u"拡大率");
  AddParameterDescriptor(u"position", C::typePosition, C::attrConstant, u"頂点オフセット");
  m_rotation.SetIdentity();
  UpdateTransformation();
}

S3DModelRefMeshController::~S3DModelRefMeshController() = default;

VKLObject* S3DModelRefMeshController::CreateObject() { return new S3DModelRefMeshController; }

void S3DModelRefMeshController::UpdateTransformation() {
  m_transformation = m_rotation;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      // Column j is multiplied by m_zoom[j], so the zoom acts along the mesh's own axes before the
      // turn. A first column of (0, 1, 0) with a zoom of (2, 1, 1) becomes (0, 2, 0).
      m_transformation.At(i, j) = m_rotation.At(i, j) * m_zoom[j];
    }
  }
}

void S3DModelRefMeshController::Resolve() {
  // Cleared first so that a failed lookup leaves no range of the previous model behind. If the
  // model is found but the mesh is not, m_pModel stays set for listing the mesh names, while Build
  // adds nothing.
  m_pModel = nullptr;
  m_bMeshResolved = false;
  m_nFirstList = m_nListCount = 0;
  m_pModel = FindModel(m_strModel);
  if (m_pModel == nullptr) {
    return;
  }
  // The group is looked up in the naming model, but its range is applied to m_pModel->m_arrayMesh,
  // which is why Build checks each index against that array's length.
  const S3DModelBuffer* named = NamingModel(*m_pModel);
  const int found = named->m_mapMeshGroup.Find(m_strMesh);
  if (found >= 0) {
    const S3DModelBuffer::MeshGroup& group = named->m_mapMeshGroup.GetValueAt(unsigned(found));
    m_nFirstList = group.iFirstMesh;
    m_nListCount = group.countMesh;
    m_bMeshResolved = true;
  }
}

bool S3DModelRefMeshController::CopyList(S3DVertexBufferInterface* buffer, uint32_t list) const {
  // Needs a non-null m_pModel and an index below the length of m_arrayMesh; Build checks both. The
  // tests on the list's data come before the allocation, so a list they reject does not touch the
  // buffer.
  const S3DModelBuffer::MeshEntry* entry = m_pModel->m_arrayMesh[list];
  if (entry == nullptr) {
    return false;
  }
  const uint32_t n = entry->countVertex;
  const uint32_t ni = entry->arrayIndex.GetLength();
  const bool normals = entry->iFirstNormal >= 0;
  if (!ModelRefRange(entry->iFirstVertex, n, m_pModel->m_arrayVertex.GetLength()) ||
      (normals && !ModelRefRange(entry->iFirstNormal, n, m_pModel->m_arrayNormal.GetLength()))) {
    return false;
  }
  const uint32_t* indices = entry->arrayIndex.GetData();
  // Indices count from the list's own first vertex: with 4 vertices, 0 to 3 pass and a single 4
  // rejects the whole list.
  if (std::any_of(indices, indices + ni, [n](uint32_t index) { return index >= n; })) {
    return false;
  }
  const int32_t type = int32_t(entry->typePrimitive);
  S3DVertexBufferInterface::PrimitiveBuffer out;
  if (buffer->AllocatePrimitiveBuffer(out, type, ni, n) != 0) {
    return false;
  }
  const S3DFloatVector offset{m_position[0], m_position[1], m_position[2]};
  S3DFloatMatrix::TransformVectors(m_transformation, out.pvVertex,
                                   m_pModel->m_arrayVertex.GetData() + entry->iFirstVertex, n, offset);
  if (normals) {
    S3DFloatMatrix::TransformVectors(m_rotation, out.pvNormal,
                                     m_pModel->m_arrayNormal.GetData() + entry->iFirstNormal, n, {0, 0, 0});
  } else {
    std::fill(out.pvNormal, out.pvNormal + n, S3DVertexPosition{0, 0, 0, 0});
  }
  // A longer array is cut to its first n entries; a shorter one is not used in part but replaced
  // as a whole.
  if (entry->arrayUV.GetLength() >= n) {
    std::copy(entry->arrayUV.GetData(), entry->arrayUV.GetData() + n, out.pvUVMap);
  } else {
    std::fill(out.pvUVMap, out.pvUVMap + n, S2DVector{0, 0});
  }
  if (entry->arrayColor.GetLength() >= n) {
    std::copy(entry->arrayColor.GetData(), entry->arrayColor.GetData() + n, out.pColor);
  } else {
    std::fill(out.pColor, out.pColor + n, S3DVertexColorPair{0xFFFFFFFF, 0});
  }
  std::copy(indices, indices + ni, out.pIndexedList);
  return buffer->AddPrimitiveBuffer(nullptr, 0, type, out, ni, n) == 0;
}

uint32_t S3DModelRefMeshController::Build(S3DVertexBufferInterface* buffer) const {
  if (buffer == nullptr || m_pModel == nullptr || !m_bMeshResolved) {
    return 0;
  }
  uint32_t added = 0;
  for (uint32_t k = 0; k < m_nListCount; ++k) {
    // Added in 64 bits: a first list of 0xFFFFFFFF with k = 1 would wrap to 0 in 32 bits and copy
    // an unrelated list.
    const uint64_t list = uint64_t(m_nFirstList) + k;
    if (list < m_pModel->m_arrayMesh.GetLength() && CopyList(buffer, uint32_t(list))) {
      ++added;
    }
  }
  return added;
}

S3DMatrix S3DModelRefMeshController::GetMatrixParameter(uint32_t index) {
  S3DMatrix m;
  m.SetIdentity();
  if (index == rowRotate) {
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        m.At(i, j) = m_rotation.At(i, j);
      }
    }
  }
  return m;
}

S3DVector S3DModelRefMeshController::GetVectorParameter(uint32_t index) {
  if (index == rowZoom) {
    return {m_zoom[0], m_zoom[1], m_zoom[2]};
  }
  return index == rowPosition ? S3DVector{m_position[0], m_position[1], m_position[2]} : S3DVector{0, 0, 0};
}

int32_t S3DModelRefMeshController::GetIntegerParameter(uint32_t index) {
  return index == rowOutBuffer ? m_nOutBuffer : 0;
}

const char16_t* S3DModelRefMeshController::GetCommandParameter(uint32_t index) {
  return index == rowRefModel ? m_strModel.GetString() : index == rowRefMesh ? m_strMesh.GetString() : nullptr;
}

void S3DModelRefMeshController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotate) {
    S3DFloatMatrix::Copy(value, m_rotation);
    UpdateTransformation();
  }
}

void S3DModelRefMeshController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  float* target = index == rowZoom ? m_zoom : index == rowPosition ? m_position : nullptr;
  if (target == nullptr) {
    return;
  }
  target[0] = float(value.x), target[1] = float(value.y), target[2] = float(value.z);
  if (index == rowZoom) {
    UpdateTransformation();
  }
}

void S3DModelRefMeshController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowOutBuffer) {
    m_nOutBuffer = value;
  }
}

void S3DModelRefMeshController::SetCommandParameter(uint32_t index, const char16_t* text) {
  SSystem::SString* name = index == rowRefModel ? &m_strModel : index == rowRefMesh ? &m_strMesh : nullptr;
  // A null text keeps the old name. Repeating the stored name does not look it up again; that
  // takes Resolve or ResolveReferences.
  if (name == nullptr || text == nullptr || SSystem::SString::Compare(name->GetString(), text) == 0) {
    return;
  }
  *name = text;
  Resolve();
}

bool S3DModelRefMeshController::GetParameterEnumeration(uint32_t index,
                                                        SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowRefModel) {
    ListModels(names);
    return true;
  }
  if (index != rowRefMesh) {
    return false;
  }
  ListMeshNames(m_pModel, names);
  return true;
}

uint32_t S3DModelRefMeshController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                      ItemSerializer* item, uint32_t flags) {
  uint32_t result = MeshController::ResolveReferences(composition, item, flags);
  if ((flags & 2) != 0) {
    Resolve();
    // The bit is set whether or not the names were found; IsMeshResolved tells the outcome.
    result |= 2;
  }
  return result;
}

void S3DModelRefMeshController::BuildMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const* buffers,
                                          uint32_t count) {
  if (m_nOutBuffer < 0 || uint32_t(m_nOutBuffer) >= count) {
    return;
  }
  Build(buffers[m_nOutBuffer]);
}

// Does nothing: the vertices stay as the last BuildMesh left them, and changed parameters show at
// the next one.
void S3DModelRefMeshController::UpdateMesh(void*, ItemSerializer*, S3DVertexBufferInterface* const*, uint32_t) {}

}  // namespace ZorvikGL
