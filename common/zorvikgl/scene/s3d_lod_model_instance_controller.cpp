// ZorvikGL::S3DLODModelInstanceController: the LOD model, the rows, and
// the near/far split of a draw request with the far copies' rewrite.
#include "common/zorvikgl/scene/s3d_lod_model_instance_controller.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"

namespace ZorvikGL {

// Draws the instances of an instancing item at two levels of detail. RenderInstances takes the
// item's global placement and the eye, lets SplitInstances sort the request into far and near
// arrays, draws the far ones through the virtual DrawLODInstances and then rewrites the request so
// that the item goes on with the near ones. RewriteFarInstances scales or turns the far copies at
// the end of the split. Their model is filled earlier, by ReloadLODModel, when the id changes or
// references are resolved.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DLODModelInstanceController, "ZorvikGL::S3DLODModelInstanceController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DLODModelInstanceController::CreateObject)

namespace {

using Composer = S3DSceneComposer;

S3DFloatVector LodFloats(const S3DVector& v) {
  return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}

// m·v + p in single precision, m and p rounded to floats.
S3DFloatVector LodPlace(const S3DFloatMatrix& m, const S3DFloatVector& p, const S3DFloatVector& v) {
  S3DFloatVector out;
  m.TransformVector(out, v);
  return {out.x + p.x, out.y + p.y, out.z + p.z};
}

// Elements lie row by row, four to a row, so column j is at j, 4 + j and 8 + j. Columns 0 to 2 are
// the instance's axes with their scale, column 3 is its position (m14, m24, m34).
S3DFloatVector LodColumn(const S4DMatrix& m, int column) {
  const float* e = &m.m11;
  return {e[column], e[4 + column], e[8 + column]};
}

// v − a·(v·a): v without its part along the axis.
S3DFloatVector LodAcross(const S3DFloatVector& v, const S3DFloatVector& a) {
  // Holds only for a unit a. With v = (3, 4, 0) and a = (0, -1, 0), d is -4 and the result (3, 0,
  // 0); an a of length 2 would take away four times the part along it.
  const float d = v.DotProduct(a);
  return {v.x - a.x * d, v.y - a.y * d, v.z - a.z * d};
}

// The turn of an instance about the vertical axis as a byte: its front
// after its down axis is brought onto −y, as (0.5 − θ/2π)·255.
uint32_t LodRotationCode(const S4DMatrix& instance, const S3DFloatVector& front) {
  S3DFloatMatrix turn;
  const S3DFloatVector down = LodColumn(instance, 1);
  turn.SetRotationBetween({-down.x, -down.y, -down.z}, {0.0f, -1.0f, 0.0f});
  S3DFloatMatrix rotation;
  S3DFloatMatrix::Copy(instance, rotation);
  S3DFloatMatrix u = turn;
  u.MultiplyMatrix(rotation);
  S3DFloatVector w;
  u.TransformVector(w, front);
  const float theta = std::atan2(w.x, w.z);
  // Only the ratio of x to z counts, so a uniform scale drops out. A front along +z gives θ = 0
  // and 127.5, rounded to 128; along +x θ = π/2 gives 63.75, so 64; −z is the seam where 0 and 255
  // meet.
  const float code = std::nearbyint((0.5f - theta / (2.0f * 3.14159265f)) * 255.0f);
  // Keeps the code within one byte, because the caller shifts it by 24 into a 32-bit colour.
  return static_cast<uint32_t>(std::clamp(code, 0.0f, 255.0f));
}

// The turns of the billboard cards: from the card's front across the axis
// (g) to the line towards the eye across the axis (h). Both lie across a
// unit axis, so the turn is the one about the axis by the angle from g to h
// (Rodrigues' form, no angle taken); without a unit axis it is the general
// turn between the two directions.
class LodCardTurn {
 public:
  LodCardTurn(const S3DFloatVector& axis, const S3DFloatVector& facing) : m_axis(axis), m_facing(facing) {
    // The short form needs an axis of length 1 and a front not parallel to it, since LodAcross
    // leaves nothing of a parallel one. Both are shared by a whole batch, so this is settled once.
    m_about = std::fabs(axis.DotProduct(axis) - 1.0f) < 1e-4f && facing.Length() > 0.0;
    if (m_about) {
      m_unit = facing;
      m_unit.Normalize();
      axis.CrossProduct(m_side, m_unit);
    }
  }
  void Turn(const S3DFloatVector& h, S3DFloatMatrix& r) const {
    const auto length = static_cast<float>(h.Length());
    // An eye on the axis line through the instance leaves h without length, and c and s below
    // would divide by zero. The negated comparison also catches a length that is not a number.
    if (!m_about || !(length > 0.0f)) {
      r.SetRotationBetween(m_facing, h);
      return;
    }
    // With g the unit front, c is the cosine and s = (axis × g)·h/|h| the signed sine. For axis
    // (0, -1, 0), g = (0, 0, -1) and h = (5, 0, 0), m_side is (1, 0, 0), so c = 0, s = 1, k = 1,
    // and the matrix takes g to (1, 0, 0).
    const float c = m_unit.DotProduct(h) / length, s = m_side.DotProduct(h) / length, k = 1.0f - c;
    const S3DFloatVector& a = m_axis;
    r = {c + k * a.x * a.x,       k * a.x * a.y - s * a.z, k * a.x * a.z + s * a.y, 0.0f,
         k * a.y * a.x + s * a.z, c + k * a.y * a.y,       k * a.y * a.z - s * a.x, 0.0f,
         k * a.z * a.x - s * a.y, k * a.z * a.y + s * a.x, c + k * a.z * a.z,       0.0f};
  }

 private:
  S3DFloatVector m_axis, m_facing, m_unit{}, m_side{};
  bool m_about = false;
};

}  // namespace

S3DLODModelInstanceController::S3DLODModelInstanceController(const char16_t* tag) : Controller(tag) {
  // The order is that of the row enum, since the getters and setters switch on the same index. A
  // new row needs its enum value and kRowCount too: one entry too many does not compile, one too
  // few leaves a null id.
  const struct {
    const char16_t* id;
    int32_t type;
    uint32_t attributes;
    const char16_t* name;
  } rows[kRowCount] = {
      {u"lod_model", Composer::typeCommand, 0x5, u"LODモデル"},
      {u"lod_scale", Composer::typeZoom, 0x1, u"LODモデル拡大率"},
      {u"lod_distance", Composer::typeScalar, 0x1, u"LOD切替距離"},
      {u"lod_both_band", Composer::typeScalar, 0x1, u"両方描画する幅"},
      {u"lod_billboard", Composer::typeBoolean, 0x1, u"ビルボード化"},
      {u"billboard_rot_alpha", Composer::typeBoolean, 0x1, u"回転をαに格納"},
      {u"billboard_top", Composer::typeDirection, 0x1, u"ビルボード上方向"},
      {u"billboard_front", Composer::typeDirection, 0x201, u"ビルボード正面方向"},
      {u"billboard_dip", Composer::typeScalar, 0x41, u"ビルボード有効角度"},
  };
  for (const auto& row : rows) {
    AddParameterDescriptor(row.id, row.type, row.attributes, row.name, nullptr, 0.0, 1.0);
  }
}

S3DLODModelInstanceController::~S3DLODModelInstanceController() = default;

VKLObject* S3DLODModelInstanceController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DLODModelInstanceController);
}

// ---- the LOD model

S3DSceneComposer* S3DLODModelInstanceController::GetDocument() const {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  return item != nullptr ? item->GetComposer() : nullptr;
}

void S3DLODModelInstanceController::ReloadLODModel() {
  S3DSceneComposer* document = GetDocument();
  S3DModelBuffer* found =
      document != nullptr && !m_strModel.IsEmpty() ? document->GetAssetModel(m_strModel.GetString()) : nullptr;
  // Three failures end alike, in an empty model: nothing found, an id that leads back to this very
  // model, and a failed instantiation. Past this test document is not null, because found could
  // not be set without it.
  if (found == nullptr || found == &m_modelLOD || m_modelLOD.InstantiateFrom(found) != 0) {
    m_modelLOD.ClearBuffer();
    m_modelLOD.m_libPose.RemoveAllLibraries();
    return;
  }
  auto* item = vkl_cast<S3DScene::Item>(GetOwner());
  if (item != nullptr) {
    m_modelLOD.m_refItem.Attach(item);
  } else {
    m_modelLOD.m_refItem.Detach();
  }
  // Emptied before adding, so that repeated reloads do not pile up libraries.
  m_modelLOD.m_libPose.RemoveAllLibraries();
  if (S3DModelPoseLibrary* poses = document->GetPoseLibrary()) {
    m_modelLOD.m_libPose.AddLibrary(poses);
  }
}

uint32_t S3DLODModelInstanceController::ResolveReferences(S3DSceneComposer::Composition* composition,
                                                          S3DSceneComposer::ItemSerializer* item, uint32_t flags) {
  if ((flags & 1) != 0) {
    ReloadLODModel();
  }
  return Controller::ResolveReferences(composition, item, flags);
}

// ---- parameters

S3DVector S3DLODModelInstanceController::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowScale: return m_vScale;
    case rowTop: return m_vTop;
    case rowFront: return m_vFront;
    default: return {0.0, 0.0, 0.0};
  }
}

void S3DLODModelInstanceController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowScale: m_vScale = value; break;
    case rowTop: m_vTop = value; break;
    case rowFront: m_vFront = value; break;
    default: break;
  }
}

double S3DLODModelInstanceController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowDistance: return m_dDistance;
    case rowBothBand: return m_dBothBand;
    case rowDip: return m_dDip;
    default: return 0.0;
  }
}

void S3DLODModelInstanceController::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowDistance: m_dDistance = value; break;
    case rowBothBand: m_dBothBand = value; break;
    case rowDip: m_dDip = value; break;
    default: break;
  }
}

bool S3DLODModelInstanceController::GetBooleanParameter(uint32_t index) {
  return index == rowBillboard ? m_flagBillboard : index == rowRotationAlpha && m_flagRotationAlpha;
}

void S3DLODModelInstanceController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowBillboard) {
    m_flagBillboard = value;
  } else if (index == rowRotationAlpha) {
    m_flagRotationAlpha = value;
  }
}

const char16_t* S3DLODModelInstanceController::GetCommandParameter(uint32_t index) {
  return index == rowModel ? m_strModel.GetString() : nullptr;
}

void S3DLODModelInstanceController::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null counts as the empty id, which differs from a set one and so empties the LOD model through
  // the reload.
  const char16_t* id = text != nullptr ? text : u"";
  if (index == rowModel && m_strModel.Compare(id) != 0) {
    m_strModel = id;
    ReloadLODModel();
  }
}

bool S3DLODModelInstanceController::GetParameterEnumeration(uint32_t index,
                                                            SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowModel) {
    return false;
  }
  if (S3DSceneComposer* document = GetDocument()) {
    SSystem::SObjectArray<SSystem::SString> ids;
    document->ListAssetIds(ids, &S3DModelBuffer::m_RuntimeClass);
    S3DSceneComposer::ResourceAssets::RemoveDuplicates(ids);
    for (const SSystem::SString* id : ids) {
      names.Add(new SSystem::SString(*id));
    }
  }
  return true;
}

// ---- the split

void S3DLODModelInstanceController::GetItemTransformation(S3DMatrix& matrix, S3DVector& position) const {
  matrix.SetIdentity();
  position = {0.0, 0.0, 0.0};
  if (auto* item = vkl_cast<S3DScene::Item>(GetOwner())) {
    item->GetGlobalTransformation(&matrix, &position);
  }
}

void S3DLODModelInstanceController::AppendNear(const S3DInstancingDrawList& request, uint32_t i) {
  m_arrayNearMatrices.Add(request.matrices[i]);
  // Every near copy gets a colour, so that colour and matrix keep the same index. Keys are
  // gathered only if the request has them; RenderInstances tests the same pointer.
  m_arrayNearColours.Add(request.colors != nullptr ? request.colors[i] : S3DVertexColorPair{0xFFFFFFFFu, 0u});
  if (request.depthKeys != nullptr) {
    m_arrayNearKeys.Add(request.depthKeys[i]);
  }
}

uint32_t S3DLODModelInstanceController::SplitInstances(const S3DInstancingDrawList& request, const S3DMatrix& matrix,
                                                       const S3DVector& position, const S3DVector& eye) {
  // Without matrices n is 0, which clips every range to nothing and leaves both lists empty.
  const uint32_t n = request.matrices != nullptr ? request.instanceCount : 0;
  for (auto* array : {&m_arrayFarMatrices, &m_arrayNearMatrices}) {
    array->SetLength(0);
    array->Reserve(n);
  }
  for (auto* array : {&m_arrayFarColours, &m_arrayNearColours}) {
    array->SetLength(0);
    array->Reserve(n);
  }
  m_arrayNearKeys.SetLength(0);
  m_arrayNearKeys.Reserve(n);

  S3DFloatMatrix m;
  S3DFloatMatrix::Copy(matrix, m);
  const S3DFloatVector p = LodFloats(position), e = LodFloats(eye);
  S3DFloatVector axis;
  m.TransformVector(axis, LodFloats(m_vTop)).Normalize();
  const auto near = static_cast<float>(m_dDistance * m_dDistance);
  // For a distance of 100 and a band of 20 the squared limits are 10000 and 14400. Leaving the
  // billboard test aside, an instance at 100 is near only, one at 110 (12100) goes to both lists
  // and one at 120 is far only. With a band of 0 the limits agree and no instance falls between
  // them.
  const double outer = m_dDistance + m_dBothBand;
  const auto both = static_cast<float>(outer * outer);
  const auto dip = static_cast<float>(std::cos(m_dDip * 3.14159265358979323846 / 180.0));
  const uint32_t ranges = request.ranges != nullptr ? std::min(request.rangeCount, request.rangeLimit) : 0;
  for (uint32_t r = 0; r < ranges; ++r) {
    const S3DInstancingDrawRange& range = request.ranges[r];
    // Instances past the request's end are not there to draw.
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{range.start} + range.count, n));
    // The end was summed in 64 bits, so start + count cannot wrap; a range that starts past n runs
    // zero times.
    for (uint32_t i = range.start; i < end; ++i) {
      const S4DMatrix& instance = request.matrices[i];
      const S3DFloatVector g = LodPlace(m, p, {instance.m14, instance.m24, instance.m34});
      const S3DFloatVector v{g.x - e.x, g.y - e.y, g.z - e.z};
      const float d2 = v.DotProduct(v);
      if (d2 <= near) {
        AppendNear(request, i);
        continue;
      }
      if (m_flagBillboard) {
        // Seen along the billboard's axis the card would be edge-on.
        const auto c = static_cast<float>(std::fabs(axis.DotProduct(v)) / v.Length());
        // c is the cosine of the angle between the line of sight and the axis. At a dip of 45 the
        // limit is 0.707: a view 30 degrees off the axis (0.866) keeps the near model, one 60
        // degrees off (0.5) gets the card. An instance at the eye was near already, so v has a
        // length here.
        if (!(dip > c)) {
          AppendNear(request, i);
          continue;
        }
      }
      m_arrayFarMatrices.Add(instance);
      m_arrayFarColours.Add(request.colors != nullptr ? request.colors[i] : S3DVertexColorPair{0xFFFFFFFFu, 0u});
      if (d2 < both) {
        AppendNear(request, i);
      }
    }
  }
  if (m_arrayFarMatrices.GetLength() != 0) {
    RewriteFarInstances(matrix, position, eye);
  }
  return m_arrayFarMatrices.GetLength();
}

void S3DLODModelInstanceController::RewriteFarInstances(const S3DMatrix& matrix, const S3DVector& position,
                                                        const S3DVector& eye) {
  const float scale[3] = {static_cast<float>(m_vScale.x), static_cast<float>(m_vScale.y),
                          static_cast<float>(m_vScale.z)};
  const uint32_t count = m_arrayFarMatrices.GetLength();
  S4DMatrix* far = m_arrayFarMatrices.GetData();
  if (!m_flagBillboard) {
    for (uint32_t k = 0; k < count; ++k) {
      // Scaling whole columns scales the model along its own axes, before the instance turns it.
      // Column 3, the position, is left alone, so the copy stays in place.
      float* e = &far[k].m11;
      for (int column = 0; column < 3; ++column) {
        for (int row = 0; row < 4; ++row) {
          e[row * 4 + column] *= scale[column];
        }
      }
    }
    return;
  }
  S3DFloatMatrix m;
  S3DFloatMatrix::Copy(matrix, m);
  const S3DFloatVector p = LodFloats(position), e = LodFloats(eye);
  S3DFloatVector axis, front = LodFloats(m_vFront);
  m.TransformVector(axis, LodFloats(m_vTop)).Normalize();
  front.Normalize();
  // One card serves the whole batch, as axis and front do not depend on the instance.
  const LodCardTurn card(axis, LodAcross(front, axis));
  S3DVertexColorPair* colours = m_arrayFarColours.GetData();
  for (uint32_t k = 0; k < count; ++k) {
    S4DMatrix& instance = far[k];
    if (m_flagRotationAlpha) {
      // Must come before the matrix is overwritten below, since the code is read from the
      // instance's own rotation, which the card loses. Only the top byte changes: 0x00102030 with
      // code 128 becomes 0x80102030.
      colours[k].rgbAdd = (colours[k].rgbAdd & 0x00FFFFFFu) | (LodRotationCode(instance, front) << 24);
    }
    float s[3];
    for (int column = 0; column < 3; ++column) {
      // The column lengths hold the instance's size, which would be lost with its rotation: an
      // axis of length 2 under a scale of 1.5 gives 3.
      s[column] = static_cast<float>(LodColumn(instance, column).Length()) * scale[column];
    }
    const S3DFloatVector g = LodPlace(m, p, {instance.m14, instance.m24, instance.m34});
    S3DFloatMatrix turn;
    card.Turn(LodAcross({e.x - g.x, e.y - g.y, e.z - g.z}, axis), turn);
    float* out = &instance.m11;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        out[row * 4 + column] = turn.At(row, column) * s[column];
      }
    }
    for (int column = 0; column < 3; ++column) {
      out[12 + column] *= s[column];
    }
  }
}

int S3DLODModelInstanceController::RenderInstances(S3DScene* scene, S3DRenderContextInterface* context,
                                                   S3DItemInstancingSerializer*, int, void* request) {
  auto* list = static_cast<S3DInstancingDrawList*>(request);
  if (list == nullptr) {
    return 1;
  }
  S3DMatrix matrix;
  S3DVector position;
  GetItemTransformation(matrix, position);
  const S3DVector eye = scene != nullptr ? scene->m_vEyePoint : S3DVector{0.0, 0.0, 0.0};
  if (SplitInstances(*list, matrix, position, eye) != 0) {
    DrawLODInstances(scene, context, list->buffer, list->excludeLow, list->excludeHigh, list->first, list->end,
                     m_arrayFarMatrices.GetLength(), m_arrayFarMatrices.GetData(), m_arrayFarColours.GetData());
  }
  const uint32_t near = m_arrayNearMatrices.GetLength();
  list->instanceCount = near;
  // The split has read the request's own arrays by now, so they can be exchanged for the near
  // ones; done earlier, it would lose its input.
  list->matrices = m_arrayNearMatrices.GetData();
  list->colors = m_arrayNearColours.GetData();
  if (list->depthKeys != nullptr) {
    list->depthKeys = m_arrayNearKeys.GetData();
  }
  if (list->ranges != nullptr && list->rangeLimit != 0) {
    // The near copies lie packed from index 0, so one range covers them whatever the ranges were
    // before. It goes into the request's own range array, which must have room for one.
    list->ranges[0] = {0, near};
    list->rangeCount = 1;
  } else {
    list->rangeCount = 0;
  }
  return near != 0 ? 1 : 0;
}

int S3DLODModelInstanceController::DrawLODInstances(S3DScene*, S3DRenderContextInterface* context,
                                                    S3DVertexBufferInterface*, uint32_t excludeLow,
                                                    uint32_t excludeHigh, int32_t first, int32_t end, uint32_t count,
                                                    const S4DMatrix* matrices, const S3DVertexColorPair* colours) {
  return m_modelLOD.DrawInstances(context, excludeLow, excludeHigh, first, end, count, matrices, colours);
}

}  // namespace ZorvikGL
