// ZorvikGL::S3DMultiInstanceSerializer: collecting, the hand-over to the
// target and the forwarding of queries.
#include "common/zorvikgl/scene/s3d_multi_instance_serializer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_float_vector.h"
#include "common/zorvikgl/render3d/s3d_quaternion.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/s3d_scene_transform.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DMultiInstanceSerializer, "ZorvikGL::S3DMultiInstanceSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DMultiInstanceSerializer::CreateObject)

namespace {

using C = S3DSceneComposer;

// These rows come after those of the item table. kMultiInstanceTable takes their number from
// kMultiInstanceRowCount - kItemRowCount, so a row added here needs that count raised as well.
const C::PARAMETER_DESCRIPTOR kMultiInstanceRows[] = {
    {u"instancing_target", C::typeSelector, 0x1005, u"描画先", nullptr, 0.0, 0.0},
    {u"instancing", C::typeBinary, 0x1001, u"インスタンス", nullptr, 0.0, 0.0},
    {u"instance_rotate", C::typeRotation, 0x1001, u"インスタンス回転", nullptr, 0.0, 0.0},
    {u"instance_zoom", C::typeZoom, 0x1001, u"インスタンス拡大率", nullptr, 0.0, 0.0},
};

// The items whose forwarded queries are running on this thread: a query
// that reaches one of them again answers null instead of going round.
constexpr int kMaxForwardingDepth = 64;
// A stack of the items being asked; the pointers are compared and not followed.
thread_local const void* t_forwarding[kMaxForwardingDepth];
thread_local int t_forwardingDepth = 0;

// Keeps an item on the stack for the life of the scope. If A targets B and B targets A, a query
// passes A, then B, then A again; the third scope finds A on the stack, Entered is false and the
// query ends in null. A scope that finds all 64 places taken behaves the same way.
class ForwardingScope {
 public:
  explicit ForwardingScope(const void* item) {
    for (int i = 0; i < t_forwardingDepth; ++i) {
      if (t_forwarding[i] == item) {
        return;
      }
    }
    if (t_forwardingDepth < kMaxForwardingDepth) {
      t_forwarding[t_forwardingDepth++] = item;
      m_bEntered = true;
    }
  }
  ~ForwardingScope() {
    // A scope that was refused must not pop, or it would remove the entry of an outer scope still
    // in use.
    if (m_bEntered) {
      --t_forwardingDepth;
    }
  }
  ForwardingScope(const ForwardingScope&) = delete;
  ForwardingScope& operator=(const ForwardingScope&) = delete;
  bool Entered() const { return m_bEntered; }

 private:
  bool m_bEntered = false;
};

// Rows of a times columns of b, in float.
S3DFloatMatrix Product(const S3DFloatMatrix& a, const S3DFloatMatrix& b) {
  S3DFloatMatrix out = a;
  return out.MultiplyMatrix(b);
}

}  // namespace

const C::PARAMETER_DESCRIPTOR_TABLE S3DMultiInstanceSerializer::kMultiInstanceTable = {
    &ItemCommonSerializer::kItemTable, kMultiInstanceRowCount - kItemRowCount, kMultiInstanceRows};

S3DMultiInstanceSerializer::S3DMultiInstanceSerializer()
    : ItemBasicSerializer(u"multi_instance", &kMultiInstanceTable) {
  // Instances pass through in two steps: PrepareFrame collects them, and OnPrepareClass hands them
  // to the target in the prerender class, which the mask below adds for this item.
  m_flags |= flagPrepareFrame;
  m_maskExtraClass |= zglSceneClassBit(S3DScene::classPrerender);
}

S3DMultiInstanceSerializer::~S3DMultiInstanceSerializer() = default;

VKLObject* S3DMultiInstanceSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DMultiInstanceSerializer);
}

S3DSceneComposer::ItemSerializer* S3DMultiInstanceSerializer::GetTarget() const { return m_refTarget.Get(); }

S3DSceneComposer::ItemSerializer* S3DMultiInstanceSerializer::ForwardingTarget() const {
  ItemSerializer* target = GetTarget();
  // The path may name this item itself; treating that as no target keeps HandOver from feeding the
  // item its own instances and the queries from calling themselves.
  return target != static_cast<const ItemSerializer*>(this) ? target : nullptr;
}

// ---- parameters

S3DMatrix S3DMultiInstanceSerializer::GetMatrixParameter(uint32_t index) {
  if (index != rowInstanceRotate) {
    return ItemBasicSerializer::GetMatrixParameter(index);
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  return S3DItemInstancingSerializer::GroupMatrix(m_instancing.m_rotation, nullptr);
}

S3DVector S3DMultiInstanceSerializer::GetVectorParameter(uint32_t index) {
  if (index != rowInstanceZoom) {
    return ItemBasicSerializer::GetVectorParameter(index);
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  return {m_instancing.m_zoom[0], m_instancing.m_zoom[1], m_instancing.m_zoom[2]};
}

const char16_t* S3DMultiInstanceSerializer::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowItemClass: return ItemBasicSerializer::GetCommandParameter(index);
    case rowTarget: return m_strTarget.GetString();
    case rowInstancing: return m_instancing.m_strInstanceData.GetString();
    default: return nullptr;
  }
}

void S3DMultiInstanceSerializer::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowInstanceRotate) {
    S3DQuaternion q;
    q.FromMatrix(value);
    const double quaternion[4] = {q.q0, q.q1, q.q2, q.q3};
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    m_instancing.SetRotation(quaternion);
  } else if (index == rowRotation) {
    ItemBasicSerializer::SetMatrixParameter(index, value);
  }
}

void S3DMultiInstanceSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index != rowInstanceZoom) {
    ItemBasicSerializer::SetVectorParameter(index, value);
    return;
  }
  const double zoom[3] = {value.x, value.y, value.z};
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.SetZoom(zoom);
}

void S3DMultiInstanceSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index == rowTarget) {
    const char16_t* path = text != nullptr ? text : u"";
    // A null text counts as an empty path. The same path is not resolved again here; a target that
    // could not be found is tried again by ResolveReferences.
    if (m_strTarget.Compare(path) != 0) {
      m_strTarget = path;
      ResolveTarget();
    }
    return;
  }
  if (index != rowInstancing) {
    ItemBasicSerializer::SetCommandParameter(index, text);
    return;
  }
  S3DItemInstancingSerializer::LoadResult result;
  {
    // The lock ends with this block, so ReportOverCap traces without holding it.
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    result = m_instancing.SetInstanceData(text);
  }
  if (result == S3DItemInstancingSerializer::loadOverCap) {
    ReportOverCap();
  }
}

void S3DMultiInstanceSerializer::ReportOverCap() {
  S3DItemInstancingSerializer::TraceOverCap(GetTag(), GetItemIdentity());
}

uint32_t S3DMultiInstanceSerializer::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (index != rowInstancing) {
    return ParameterProperty::GetBinaryParameter(buffer, bytes, index);
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  return m_instancing.GetInstanceDataBytes(buffer, bytes);
}

uint32_t S3DMultiInstanceSerializer::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  if (index != rowInstancing) {
    return ParameterProperty::SetBinaryParameter(index, data, bytes);
  }
  S3DItemInstancingSerializer::LoadResult result;
  uint32_t answer;
  {
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    answer = m_instancing.SetInstanceDataBytes(data, bytes, result);
  }
  if (result == S3DItemInstancingSerializer::loadOverCap) {
    ReportOverCap();
  }
  return answer;
}

bool S3DMultiInstanceSerializer::GetParameterEnumeration(uint32_t index,
                                                         SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowTarget) {
    return ItemBasicSerializer::GetParameterEnumeration(index, names);
  }
  if (Composition* composition = GetComposition()) {
    // These are the two classes that HandOver can deliver to. Without a composition nothing is
    // added, yet the answer is still true.
    composition->ListItemPaths(names, &S3DInstancingItemInterface::m_RuntimeClass, nullptr);
    composition->ListItemPaths(names, &S3DParticleRenderTarget::m_RuntimeClass, nullptr);
  }
  return true;
}

bool S3DMultiInstanceSerializer::IsParameterValidation(uint32_t index) {
  // Both ranges include their ends, so 7, 11, 15 and 17 answer false while 12 goes to the base.
  // They are plain row numbers and have to follow a change in the order of the rows.
  if ((index >= 7 && index <= 11) || (index >= 15 && index <= 17)) {
    return false;
  }
  return ItemBasicSerializer::IsParameterValidation(index);
}

// ---- the item

bool S3DMultiInstanceSerializer::ResolveTarget() {
  return zglResolveItemPath(GetComposition(), m_strTarget, m_refTarget);
}

uint32_t S3DMultiInstanceSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  // The bit is set when a lookup was asked for and failed; bits from the base are kept.
  if ((flags & 0x2) != 0 && !ResolveTarget()) {
    result |= 0x2;
  }
  return result;
}

Palimor::PLObject* S3DMultiInstanceSerializer::GetScriptInstance(const char16_t* className) {
  if (Palimor::PLObject* own = ItemBasicSerializer::GetScriptInstance(className)) {
    return own;
  }
  // The scope has to outlive the call into the target, since the target may be another forwarding
  // item that leads back here.
  ForwardingScope scope(this);
  ItemSerializer* target = scope.Entered() ? ForwardingTarget() : nullptr;
  return target != nullptr ? target->GetScriptInstance(className) : nullptr;
}

S3DVertexBufferInterface* S3DMultiInstanceSerializer::GetModel() {
  ForwardingScope scope(this);
  ItemSerializer* target = scope.Entered() ? ForwardingTarget() : nullptr;
  return target != nullptr ? target->GetModel() : nullptr;
}

S3DCollider* S3DMultiInstanceSerializer::GetCollider() {
  ForwardingScope scope(this);
  ItemSerializer* target = scope.Entered() ? ForwardingTarget() : nullptr;
  return target != nullptr ? target->GetCollider() : nullptr;
}

void S3DMultiInstanceSerializer::BuildDrawList() {
  // Both callers hold the m_instancing lock, which this relies on because it reads arrays that an
  // append can change. Own instances come first, then the collected ones: 3 own and 2 collected
  // give 5 entries, or 2 when m_flagCollectedOnly is set.
  m_arrayDrawMatrices.SetLength(0);
  m_arrayDrawColours.SetLength(0);
  auto append = [this](const SSystem::SArray<S4DMatrix>& matrices, const SSystem::SArray<ZGLColorEffect>& colours) {
    const unsigned at = m_arrayDrawMatrices.GetLength();
    // Matrix and colour are paired by index, so entries without a partner are left out.
    const unsigned n = std::min(matrices.GetLength(), colours.GetLength());
    m_arrayDrawMatrices.SetLength(at + n);
    m_arrayDrawColours.SetLength(at + n);
    if (n != 0) {
      std::memcpy(static_cast<void*>(m_arrayDrawMatrices.GetData() + at), matrices.GetData(), sizeof(S4DMatrix) * n);
      std::memcpy(static_cast<void*>(m_arrayDrawColours.GetData() + at), colours.GetData(),
                  sizeof(ZGLColorEffect) * n);
    }
  };
  if (!m_instancing.m_flagCollectedOnly) {
    append(m_instancing.m_arrayMatrices, m_instancing.m_arrayColours);
  }
  append(m_instancing.m_arrayCollectedMatrices, m_instancing.m_arrayCollectedColours);
}

void S3DMultiInstanceSerializer::OnTimelineSeek(double frame, int32_t mode) {
  ItemBasicSerializer::OnTimelineSeek(frame, mode);
  if (mode != S3DSceneComposer::seekJumpReset) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  // Cleared before collecting, or instances of the last pass would be listed again beside the new
  // ones.
  m_instancing.ClearCollected();
  m_instancing.CollectInstances(this);
  m_instancing.ResetDrawOrder();
  BuildDrawList();
  for (uint32_t i = 0; i < GetControllerCount(); ++i) {
    if (auto* potential = vkl_cast<S3DPotentialInstancingInterface>(GetController(i))) {
      // The controllers see the list before the colour effect and the relative transformation that
      // HandOver applies. The pointers lead into arrays that the next BuildDrawList rewrites, so a
      // receiver has to copy what it wants to keep.
      potential->ReceiveInstances(m_arrayDrawMatrices.GetData(), m_arrayDrawColours.GetData(),
                                  m_arrayDrawMatrices.GetLength());
    }
  }
}

void S3DMultiInstanceSerializer::PrepareFrame(S3DScene*) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.ClearCollected();
  m_instancing.CollectInstances(this);
}

void S3DMultiInstanceSerializer::OnPrepareClass(S3DScene* scene, int renderClass) {
  ItemBasicSerializer::OnPrepareClass(scene, renderClass);
  if (renderClass == S3DScene::classPrerender && (m_flags & flagDraw) != 0) {
    HandOver();
  }
}

void S3DMultiInstanceSerializer::AppendInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                                 uint32_t count, void* source) {
  SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
  m_instancing.AppendInstances(matrices, colours, count, source);
}

void S3DMultiInstanceSerializer::HandOver() {
  ItemSerializer* target = ForwardingTarget();
  if (target == nullptr) {
    return;
  }
  auto* instancing = vkl_cast<S3DInstancingItemInterface>(target);
  auto* particles = vkl_cast<S3DParticleRenderTarget>(target);
  if (instancing == nullptr && particles == nullptr) {
    return;
  }
  uint32_t n;
  bool points = false;
  {
    // The arrays are prepared under the lock and delivered after it is released, so the target's
    // append methods do not run while this item's lock is held.
    SSystem::SCriticalSection::Scope lock(m_instancing.m_lock);
    m_instancing.ResetDrawOrder();
    BuildDrawList();
    n = m_arrayDrawMatrices.GetLength();
    if (n == 0) {
      return;
    }
    ZGLColorEffect effect;
    GetColorEffect(&effect);
    m_arrayCombinedColours.SetLength(n);
    for (uint32_t k = 0; k < n; ++k) {
      effect.Combine(m_arrayCombinedColours[k], m_arrayDrawColours[k]);
    }
    // A target of both kinds is served through the instancing interface.
    if (instancing != nullptr) {
      S3DSceneTransform relative = S3DSceneTransform::Identity();
      target->GetRelativeTransformation(relative.matrix, relative.position, this);
      S4DMatrix d{};
      S3DFloatMatrix rotation;
      S3DFloatMatrix::Copy(relative.matrix, rotation);
      d.SetTransform(rotation, {static_cast<float>(relative.position.x), static_cast<float>(relative.position.y),
                                static_cast<float>(relative.position.z)});
      m_arrayPushedMatrices.SetLength(n);
      for (uint32_t k = 0; k < n; ++k) {
        // d stands on the left, so the instance matrix acts first and the step into the target's
        // space second: an instance moved by (1, 0, 0) under a relative offset of (0, 2, 0) ends
        // at (1, 2, 0).
        m_arrayPushedMatrices[k] = d * m_arrayDrawMatrices[k];
      }
    } else {
      // A target that takes whole instances gets matrices; for others each instance is reduced to
      // a point with position, direction, angle and size.
      points = !particles->IsInstanceTarget();
      PrepareParticlePoints(particles, points);
    }
  }
  if (instancing != nullptr) {
    instancing->AppendInstances(m_arrayPushedMatrices.GetData(), m_arrayCombinedColours.GetData(), n,
                                static_cast<ItemSerializer*>(this));
  } else if (points) {
    particles->AppendParticles(n, m_arrayPointPositions.GetData(), nullptr, m_arrayCombinedColours.GetData(),
                               m_arrayPointSizes.GetData(), m_arrayPointOrientations.GetData(), nullptr);
  } else {
    m_arrayPointEntries.SetLength(n);
    for (uint32_t k = 0; k < n; ++k) {
      m_arrayPointEntries[k] = {k, 1, k};
    }
    particles->AppendParticleInstances(n, m_arrayPointPositions.GetData(), m_arrayPointEntries.GetData(), nullptr,
                                       m_arrayCombinedColours.GetData(), m_arrayPointMatrices.GetData());
  }
}

namespace {

// The rotation that turns the z axis onto d.
S3DFloatMatrix TurnOnto(const S3DFloatVector& d) {
  // Combines a turn about y for the heading of d in the xz plane with a tilt for its height. For d
  // = (3, 0, 4) the third column is (0.6, 0, 0.8); the length of d drops out. A zero d leaves the
  // identity.
  S3DFloatMatrix o;
  o.SetIdentity();
  const float h = std::sqrt(d.x * d.x + d.z * d.z);
  float cs = 1.0f, sn = 0.0f;
  // A vertical d has no heading and would divide by zero; cs = 1 and sn = 0 stay, and d = (0, 1,
  // 0) still gives a third column of (0, 1, 0).
  if (h > 1e-10f) {
    cs = d.z / h;
    sn = d.x / h;
    o.m11 = cs, o.m13 = sn, o.m31 = -sn, o.m33 = cs;
  }
  const float l = std::sqrt(d.y * d.y + h * h);
  if (l > 1e-10f) {
    const float c2 = h / l;
    const float s2 = d.y / l;
    o.m11 = cs, o.m12 = -s2 * sn, o.m13 = c2 * sn;
    o.m21 = 0.0f, o.m22 = c2, o.m23 = s2;
    o.m31 = -sn, o.m32 = -s2 * cs, o.m33 = c2 * cs;
  }
  return o;
}

}  // namespace

void S3DMultiInstanceSerializer::PrepareParticlePoints(S3DParticleRenderTarget* target, bool points) {
  S3DSceneTransform global = S3DSceneTransform::Identity();
  GetGlobalTransformation(&global.matrix, &global.position);
  S3DSceneTransform toTarget = S3DSceneTransform::Identity();
  target->GetTargetTransformation(toTarget.matrix, toTarget.position);
  S3DMatrix cd;
  // Joins the step to global space and the step to the target before narrowing to float, so large
  // positions that cancel out are not rounded first.
  toTarget.matrix.Multiply(cd, global.matrix);
  S3DVector od;
  toTarget.matrix.TransformVector(od, global.position).Add(od, toTarget.position);
  S3DFloatMatrix c;
  S3DFloatMatrix::Copy(cd, c);
  const S3DFloatVector o{static_cast<float>(od.x), static_cast<float>(od.y), static_cast<float>(od.z)};

  const uint32_t n = m_arrayDrawMatrices.GetLength();
  m_arrayPointMatrices.SetLength(n);
  m_arrayPointPositions.SetLength(n);
  m_arrayPointOrientations.SetLength(n);
  m_arrayPointSizes.SetLength(n);
  for (uint32_t k = 0; k < n; ++k) {
    const S4DMatrix& m = m_arrayDrawMatrices[k];
    S3DFloatMatrix local;
    // The translation is left out of local; it is read from m14, m24 and m34 below and taken to
    // the target by c and o.
    local.m11 = m.m11, local.m12 = m.m12, local.m13 = m.m13, local.w1 = 0.0f;
    local.m21 = m.m21, local.m22 = m.m22, local.m23 = m.m23, local.w2 = 0.0f;
    local.m31 = m.m31, local.m32 = m.m32, local.m33 = m.m33, local.w3 = 0.0f;
    const S3DFloatMatrix pm = Product(c, local);
    m_arrayPointMatrices[k] = pm;
    S3DFloatVector p{m.m14, m.m24, m.m34};
    c.TransformVector(p, p);
    // An instance offset of (1, 0, 0) under a c that doubles lengths and an o of (0, 3, 0) gives
    // (2, 3, 0).
    m_arrayPointPositions[k] = {p.x + o.x, p.y + o.y, p.z + o.z, 0.0f};
    // The third column is where the instance's z axis ends up; it keeps its scale and is not
    // normalised.
    const S3DFloatVector d{pm.m13, pm.m23, pm.m33};
    float angle = 0.0f;
    float size = 0.0f;
    if (points) {
      S3DFloatMatrix inverse;
      // Undoing the turn onto d leaves the roll about the z axis, so the first column of q holds
      // angle and scale. For a pm with scale 2 and a quarter turn about z, d is (0, 0, 2), the
      // turn is the identity, the column is (0, 2, 0), the angle is π/2 and the size is 2.
      inverse.Inverse(TurnOnto(d));
      const S3DFloatMatrix q = Product(inverse, pm);
      angle = std::atan2(q.m21, q.m11);
      size = std::sqrt(q.m11 * q.m11 + q.m21 * q.m21);
    }
    // When points is false the angle and size stay 0; HandOver then sends the matrices and passes
    // neither of them on.
    m_arrayPointOrientations[k] = {d.x, d.y, d.z, angle};
    m_arrayPointSizes[k] = size;
  }
}

}  // namespace ZorvikGL
