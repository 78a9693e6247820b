// ZorvikGL::S3DMultiModelSerializer: the parameter table, the parameters of
// the instances and their draw modes, the instancing interface and the
// reset.
#include "common/zorvikgl/scene/s3d_multi_model_serializer.h"

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"

namespace ZorvikGL {

// Answers the parameter rows that the multi model adds to the dynamic model and takes the
// instances that other items push. The accessors compare the index with the rows this class owns
// and hand the rest to S3DDynamicModelSerializer. Rotation, zoom, the sorting and culling modes
// and the near and far limits live in m_instancing, while the facing method, collision alpha,
// culling offset and angle gap are fields of the item itself. OnTimelineSeek calls CollectAgain
// with the holder's lock already taken, so that lock has to stay recursive.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DMultiModelSerializer, "ZorvikGL::S3DMultiModelSerializer",
                               &S3DDynamicModelSerializer::m_RuntimeClass, &S3DMultiModelSerializer::CreateObject)

namespace {

using Composer = S3DSceneComposer;

// The order is binding: an entry's position plus the 30 rows of the dynamic model is the index the
// accessors test, so instance_zoom at position 2 is rowInstanceZoom, 32. The type goes with the
// accessor that serves the row: rotation with the matrix pair, zoom with the vector pair. A new
// row needs its entry here, its enumerator, a higher kMultiModelRowCount and its case in the
// accessors.
const Composer::PARAMETER_DESCRIPTOR kMultiModelRows[] = {
    {u"instancing", Composer::typeBinary, 0x3001, u"インスタンス", nullptr, 0.0, 0.0},
    {u"instance_rotate", Composer::typeRotation, 0x3001, u"回転", nullptr, 0.0, 0.0},
    {u"instance_zoom", Composer::typeZoom, 0x3001, u"拡大", nullptr, 0.0, 0.0},
    {u"collision_alpha", Composer::typeInteger, 0x3001, u"当たり判定α閾値",
     u"インスタンスのα値がこの値以上の時に当たり判定を有効にする", 0.0, 0.0},
    {u"force_face_method", Composer::typeSelector, 0x300d, u"カメラ連動回転", nullptr, 0.0, 0.0},
    {u"sorting_method", Composer::typeSelector, 0x300d, u"ソート", nullptr, 0.0, 0.0},
    {u"culling_method", Composer::typeSelector, 0x301d, u"カリング", nullptr, 0.0, 0.0},
    {u"culling_near_z", Composer::typeScalar, 0x3001, u"カリング最近ｚ", nullptr, 0.0, 0.0},
    {u"culling_far_z", Composer::typeScalar, 0x3001, u"カリング最遠ｚ", nullptr, 0.0, 0.0},
    {u"culling_offset", Composer::typeScalar, 0x3001, u"カリングオフセット", u"カリングを行わない追加の遊び距離",
     0.0, 0.0},
    {u"culling_angle_gap", Composer::typeScalar, 0x3001, u"カリング遊び角",
     u"カリングを行わない追加の遊び視野角[deg]", 0.0, 0.0},
};
// Compares numbers of rows alone: 41 less the 30 inherited must give the 11 entries above. Two
// entries swapped would still compile, and values would then reach the wrong row.
static_assert(sizeof(kMultiModelRows) / sizeof(kMultiModelRows[0]) ==
              S3DMultiModelSerializer::kMultiModelRowCount - S3DDynamicModelSerializer::kDynamicModelRowCount);

}  // namespace

// Chained to the dynamic model's table, so the count covers just the 11 rows added here, not all
// 41.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DMultiModelSerializer::kMultiModelTable = {
    &S3DDynamicModelSerializer::kDynamicModelTable,
    kMultiModelRowCount - S3DDynamicModelSerializer::kDynamicModelRowCount, kMultiModelRows};

// One table serves reading, writing and listing the row, so a name changed here also changes which
// texts SetCommandParameter accepts. Lookups go by name or value; the order shows only in the list
// of names.
const S3DMultiModelSerializer::FaceMethodName S3DMultiModelSerializer::kFaceMethodNames[3] = {
    {u"no_operation", faceNone}, {u"rotation_y", faceRotationY}, {u"billboard", faceBillboard}};

S3DMultiModelSerializer::S3DMultiModelSerializer() : S3DDynamicModelSerializer(u"multi_model", &kMultiModelTable) {
  m_flags |= flagPrepareFrame;
  // Or-ed in, like the flag before it, so that bits set by the base constructor stay. The mask
  // holds one bit per class number, hence the shift.
  m_maskExtraClass |= 1u << S3DScene::classPrerender2;
  S4DMatrix identity{};
  identity.m11 = identity.m22 = identity.m33 = identity.m44 = 1.0f;
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.InsertInstance(identity, ZGLColorEffect{}, nullptr);
  m_instancing.UpdateInstanceData();
}

S3DMultiModelSerializer::~S3DMultiModelSerializer() = default;

VKLObject* S3DMultiModelSerializer::CreateObject() {
  // The class has three direct bases, so the conversion to VKLObject goes through S3DScene::Item,
  // which fixes the base subobject that the returned pointer names.
  return static_cast<S3DScene::Item*>(new S3DMultiModelSerializer);
}

const char* S3DMultiModelSerializer::GetClassName() const { return "ZorvikGL::S3DMultiModelSerializer"; }

void S3DMultiModelSerializer::CollectAgain() {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Must come before the collection, or instances of the previous one would remain beside the new
  // ones.
  m_instancing.ClearCollected();
  m_instancing.CollectInstances(this);
}

void S3DMultiModelSerializer::OnTimelineSeek(double frame, int32_t mode) {
  S3DDynamicModelSerializer::OnTimelineSeek(frame, mode);
  // The dynamic model has handled the seek by now, whatever the mode; only the reset goes on to
  // the instances.
  if (mode != S3DSceneComposer::seekJumpReset) {
    return;
  }
  // Held over both steps, so that no push through AppendInstances can come between the new
  // collection and the notification that relies on it.
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  CollectAgain();
  m_instancing.NotifyPotentialInstancing(this);
}

// ---- S3DInstancingItemInterface

void S3DMultiModelSerializer::AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                              uint32_t count, void* source) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendInstances(matrices, colours, count, source);
}

// ---- parameters

S3DMatrix S3DMultiModelSerializer::GetMatrixParameter(uint32_t index) {
  if (index != rowInstanceRotate) {
    return S3DDynamicModelSerializer::GetMatrixParameter(index);
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Built from the rotation alone; the zoom has its own row, read through GetVectorParameter.
  return S3DItemInstancingSerializer::GroupMatrix(m_instancing.m_rotation, nullptr);
}

void S3DMultiModelSerializer::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index != rowInstanceRotate) {
    S3DDynamicModelSerializer::SetMatrixParameter(index, value);
    return;
  }
  // The rotation is stored as a quaternion, so a later read returns a matrix rebuilt from it and
  // not the one passed in. The conversion uses only locals and is done before the lock is taken.
  S3DQuaternion q;
  q.FromMatrix(value);
  const double quaternion[4] = {q.q0, q.q1, q.q2, q.q3};
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.SetRotation(quaternion);
}

S3DVector S3DMultiModelSerializer::GetVectorParameter(uint32_t index) {
  if (index != rowInstanceZoom) {
    return S3DDynamicModelSerializer::GetVectorParameter(index);
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  return {m_instancing.m_zoom[0], m_instancing.m_zoom[1], m_instancing.m_zoom[2]};
}

void S3DMultiModelSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index != rowInstanceZoom) {
    S3DDynamicModelSerializer::SetVectorParameter(index, value);
    return;
  }
  const double zoom[3] = {value.x, value.y, value.z};
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.SetZoom(zoom);
}

double S3DMultiModelSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowCullingNearZ: return m_instancing.m_fpNear;
    case rowCullingFarZ: return m_instancing.m_fpFar;
    case rowCullingOffset: return m_dCullingOffset;
    case rowCullingAngleGap: return m_dCullingAngleGap;
    default: return S3DDynamicModelSerializer::GetScalarParameter(index);
  }
}

void S3DMultiModelSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    // The near and far limits pass through float: 0.1 reads back as about 0.1000000015. The offset
    // and the angle gap stay double and read back exactly.
    case rowCullingNearZ: m_instancing.m_fpNear = static_cast<float>(value); return;
    case rowCullingFarZ: m_instancing.m_fpFar = static_cast<float>(value); return;
    case rowCullingOffset: m_dCullingOffset = value; return;
    case rowCullingAngleGap: m_dCullingAngleGap = value; return;
    default: S3DDynamicModelSerializer::SetScalarParameter(index, value);
  }
}

int32_t S3DMultiModelSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowCollisionAlpha ? m_nCollisionAlpha : S3DDynamicModelSerializer::GetIntegerParameter(index);
}

void S3DMultiModelSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowCollisionAlpha) {
    m_nCollisionAlpha = value;
    return;
  }
  S3DDynamicModelSerializer::SetIntegerParameter(index, value);
}

const char16_t* S3DMultiModelSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    // This pointer belongs to the holder's string, so copy the text before the row is set again.
    // The other rows of this class return names from constant tables.
    case rowInstancing: return m_instancing.m_strInstanceData.GetString();
    case rowForceFaceMethod:
      for (const FaceMethodName& entry : kFaceMethodNames) {
        if (entry.value == m_nFaceMethod) {
          return entry.name;
        }
      }
      return u"";
    // The mode is itself the index into the name table, here and for culling, so it must stay
    // within 0…2. The facing method is searched by value instead and gives an empty text when no
    // entry fits.
    case rowSortingMethod: return S3DItemInstancingSerializer::kSortingModeNames[m_instancing.m_nSortingMode];
    case rowCullingMethod: return S3DItemInstancingSerializer::kCullingModeNames[m_instancing.m_nCullingMode];
    default: return S3DDynamicModelSerializer::GetCommandParameter(index);
  }
}

void S3DMultiModelSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null counts as an empty text for the rows of this class; the dynamic model below still gets
  // the pointer as it was passed.
  const char16_t* given = text != nullptr ? text : u"";
  switch (index) {
    case rowInstancing: m_instancing.SetInstanceTextParameter(given, this); return;
    case rowForceFaceMethod: {
      SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
      for (const FaceMethodName& entry : kFaceMethodNames) {
        // A text that matches no entry leaves the method as it was, so a null or misspelt name
        // does not put it back to no_operation.
        if (SSystem::SString(entry.name).Compare(given) == 0) {
          m_nFaceMethod = entry.value;
        }
      }
      return;
    }
    case rowSortingMethod: {
      SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
      m_instancing.SetSortingMode(given);
      return;
    }
    case rowCullingMethod: {
      SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
      m_instancing.SetCullingMode(given);
      return;
    }
    default: S3DDynamicModelSerializer::SetCommandParameter(index, text);
  }
}

uint32_t S3DMultiModelSerializer::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (index != rowInstancing) {
    return S3DDynamicModelSerializer::GetBinaryParameter(buffer, bytes, index);
  }
  // The lock covers one call only. A caller that asks for the size and then for the data may find
  // the count changed in between: 3 instances need 20 + 72·3 = 236 bytes, and once a fourth is
  // added, 308 are needed and the buffer of 236 gets 0.
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  return m_instancing.GetInstanceDataBytes(buffer, bytes);
}

uint32_t S3DMultiModelSerializer::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  if (index != rowInstancing) {
    return S3DDynamicModelSerializer::SetBinaryParameter(index, data, bytes);
  }
  return m_instancing.SetInstanceBytesParameter(data, bytes, this);
}

bool S3DMultiModelSerializer::GetParameterEnumeration(uint32_t index,
                                                      SSystem::SObjectArray<SSystem::SString>& names) {
  switch (index) {
    case rowForceFaceMethod:
      for (const FaceMethodName& entry : kFaceMethodNames) {
        // The new strings are left to the array; nothing here keeps or frees them.
        names.Add(new SSystem::SString(entry.name));
      }
      return true;
    case rowSortingMethod:
    case rowCullingMethod: {
      // Both tables hold three names in mode order, so a name's position in the list equals the
      // mode number that GetCommandParameter uses as its index. A fourth mode would need the loop
      // bound raised too.
      const char16_t* const* values = index == rowSortingMethod ? S3DItemInstancingSerializer::kSortingModeNames
                                                                : S3DItemInstancingSerializer::kCullingModeNames;
      for (unsigned i = 0; i < 3; ++i) {
        names.Add(new SSystem::SString(values[i]));
      }
      return true;
    }
    default: return S3DDynamicModelSerializer::GetParameterEnumeration(index, names);
  }
}

bool S3DMultiModelSerializer::IsParameterValidation(uint32_t index) {
  // The row is refused before the dynamic model is asked, so its answer cannot bring the row back.
  return index != rowVariantTarget && S3DDynamicModelSerializer::IsParameterValidation(index);
}

const char16_t* S3DMultiModelSerializer::GetCategoryName(uint32_t category) {
  // Only category 3 gets its heading here; other numbers keep the dynamic model's.
  return category == 3 ? u"複数描画" : S3DDynamicModelSerializer::GetCategoryName(category);
}

}  // namespace ZorvikGL
