// ZorvikGL::S3DOPhysicsInstancingController: parameters, resets, collider
// points and the collision preparation of the physics bodies.
#include "common/zorvikgl/scene/s3d_physics_instancing_controller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/render3d/s3d_physics_actor.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_common_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_scene_item.h"

namespace ZorvikGL {

// Runs a composer item's instances as physics bodies and exposes their settings as numbered
// parameters. m_own holds the initial instances, while the inherited arrays hold the live ones,
// which Reset throws away and refills from m_own. Setters store values and raise flags, and the
// costly work waits for OnBuildCollision, which refreshes the mesh collider, rebuilds the contact
// points, removes bodies outside the valid box and registers the rest, in that order. OnUpdate
// then turns body poses into instance matrices. When reflection is on, removals and resets are
// also reported to the item's instancing serializer, using indices shifted by
// GetInstanceIndexOffset.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DOPhysicsInstancingController, "ZorvikGL::S3DOPhysicsInstancingController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DOPhysicsInstancingController::CreateObject)

const char16_t* const S3DOPhysicsInstancingController::kShapeNames[3] = {u"mesh", u"sphere", u"cube"};
// A name's position is its kind number, which RebuildColliderPoints compares with marker->kind, so
// the order carries meaning: "collision" is kind 2.
const char16_t* const S3DOPhysicsInstancingController::kMarkerKindNames[5] = {
    u"position", u"bone_collider", u"collision", u"collider", u"effector"};

namespace {

// Stands for kind -1. It is not in the table above, so setting it matches no kind and the points
// are taken from the shape instead.
constexpr const char16_t* kNoMarker = u"nothing";
// Bounds both the number of contact points per body and the number of passes AddMeshColliderPoints
// makes over the vertices.
constexpr unsigned kMaxMeshColliderPoints = 24;

struct Row {
  const char16_t* id;
  int32_t type;
  uint32_t attributes;
  const char16_t* name;
};

using C = S3DSceneComposer;
// The constructor registers these rows from top to bottom and the accessors below address them by
// row constant, so moving or inserting a row means changing the constants with it.
const Row kRows[] = {
    {u"instancing", C::typeBinary, 0x81, u"初期インスタンス"},
    {u"rotation", C::typeRotation, 0x1, u"回転"},
    {u"zoom", C::typeZoom, 0x1, u"拡大率"},
    {u"reflect_instance", C::typeBoolean, 0x1, u"インスタンス反映"},
    {u"no_rotation", C::typeBoolean, 0x1001, u"回転しない"},
    {u"no_move", C::typeBoolean, 0x1001, u"移動しない"},
    {u"weight", C::typeScalar, 0x1001, u"質量"},
    {u"rot_weight", C::typeScalar, 0x1001, u"回転質量比"},
    {u"volume", C::typeScalar, 0x1001, u"体積"},
    {u"stillFriction", C::typeScalar, 0x1001, u"静止摩擦"},
    {u"resistance", C::typeScalar, 0x1001, u"摩擦抵抗"},
    {u"elasticity", C::typeScalar, 0x1001, u"弾性"},
    {u"actor_collision", C::typeBoolean, 0x2001, u"当たり判定"},
    {u"collision_shape", C::typeSelector, 0x201D, u"形状"},
    {u"collision_center", C::typePosition, 0x2001, u"中心"},
    {u"collision_radius", C::typeScalar, 0x2001, u"半径"},
    {u"collision_size", C::typeZoom, 0x2001, u"大きさ"},
    {u"collider_marker_type", C::typeSelector, 0x300D, u"接触マーカー"},
    {u"collider_foot_marker", C::typeSelector, 0x3005, u"接地マーカー"},
    {u"collider_class_mask", C::typeInteger, 0x3021, u"衝突クラス"},
    {u"valid_box", C::typeBoolean, 0x4001, u"有効領域"},
    {u"valid_box_min", C::typePosition, 0x4001, u"有効領域最小"},
    {u"valid_box_max", C::typePosition, 0x4001, u"有効領域最大"},
};

const char16_t* const kCategoryNames[5] = {u"インスタンス", u"物理特性", u"当たり形状", u"接触点", u"有効領域"};

S3DVector VectorOf(const float v[3]) { return {v[0], v[1], v[2]}; }

// Stores value in out; whether it differs from what was there.
bool StoreFloats(float out[3], const S3DVector& value) {
  // Narrowing comes before the comparison because the double 0.1 differs from its own float.
  // Comparing the unconverted value would report a change even when the same number is stored
  // again.
  const float v[3] = {static_cast<float>(value.x), static_cast<float>(value.y), static_cast<float>(value.z)};
  const bool changed = !std::equal(v, v + 3, out);
  std::copy(v, v + 3, out);
  return changed;
}

// Touches just the given bit, so the no-rotation and no-move settings can share one flags word.
void SetFlag(uint32_t& flags, uint32_t bit, bool on) { flags = on ? flags | bit : flags & ~bit; }

}  // namespace

S3DOPhysicsInstancingController::S3DOPhysicsInstancingController() : Controller(u"physics_instance") {
  SetFlags(flagFrameUpdate | flagBuildCollision);
  for (const Row& row : kRows) {
    AddParameterDescriptor(row.id, row.type, row.attributes, row.name, nullptr, 0.0, 1.0);
  }
  // m_matOffset is already the identity from the base constructor, so it agrees with this rotation
  // without a call to UpdateOffset.
  m_rotation.SetIdentity();
  // The points of the default shape are built at the first collision step.
  m_flagPointsChanged = true;
}

S3DOPhysicsInstancingController::~S3DOPhysicsInstancingController() = default;

VKLObject* S3DOPhysicsInstancingController::CreateObject() {
  // The class reaches VKLObject through the controller and also has the instancing interface as a
  // base. Going through Controller first makes clear which base address is returned.
  return static_cast<S3DSceneComposer::Controller*>(new S3DOPhysicsInstancingController);
}

// ---- parameters

S3DMatrix S3DOPhysicsInstancingController::GetMatrixParameter(uint32_t index) {
  if (index != rowRotation) {
    return Controller::GetMatrixParameter(index);
  }
  // The rotation is stored in floats, so a matrix read back has float precision even if a more
  // exact one was set.
  const S3DFloatMatrix& r = m_rotation;
  return {r.m11, r.m12, r.m13, r.m21, r.m22, r.m23, r.m31, r.m32, r.m33};
}

S3DVector S3DOPhysicsInstancingController::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowZoom: return VectorOf(m_zoom);
    case rowCenter: return VectorOf(m_properties.centre);
    case rowSize: return VectorOf(m_properties.size);
    case rowValidMin: return VectorOf(m_validMin);
    case rowValidMax: return VectorOf(m_validMax);
    default: return Controller::GetVectorParameter(index);
  }
}

double S3DOPhysicsInstancingController::GetScalarParameter(uint32_t index) {
  const S3DPhysicsScene::Material& m = m_properties.material;
  switch (index) {
    case rowWeight: return m.weight;
    case rowRotWeight: return m.rot_weight;
    case rowVolume: return m.volume;
    case rowStillFriction: return m.stillFriction;
    case rowResistance: return m.resistance;
    case rowElasticity: return m.elasticity;
    case rowRadius: return m_properties.radius;
    default: return Controller::GetScalarParameter(index);
  }
}

int32_t S3DOPhysicsInstancingController::GetIntegerParameter(uint32_t index) {
  // The mask travels as a signed integer with its bits unchanged: 0x80000000 reads as -2147483648,
  // and SetIntegerParameter turns that back into the same mask.
  return index == rowClassMask ? static_cast<int32_t>(m_properties.classMask) : Controller::GetIntegerParameter(index);
}

bool S3DOPhysicsInstancingController::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowReflect: return m_flagReflect;
    case rowNoRotation: return (m_properties.material.flags & S3DPhysicsScene::noRotation) != 0;
    case rowNoMove: return (m_properties.material.flags & S3DPhysicsScene::noMove) != 0;
    case rowActorCollision: return m_properties.collision;
    case rowValidBox: return m_flagValidBox;
    default: return Controller::GetBooleanParameter(index);
  }
}

const char16_t* S3DOPhysicsInstancingController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowInstancing: return m_own.m_strInstanceData.GetString();
    case rowShape: return m_properties.shape < 3 ? kShapeNames[m_properties.shape] : nullptr;
    // The range test comes before the table access because -1 is a normal value here, meaning that
    // no marker kind is chosen.
    case rowMarkerType: return m_nMarkerKind >= 0 && m_nMarkerKind < 5 ? kMarkerKindNames[m_nMarkerKind] : kNoMarker;
    case rowFootMarker: return m_strFootMarker.GetString();
    default: return Controller::GetCommandParameter(index);
  }
}

uint32_t S3DOPhysicsInstancingController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (index != rowInstancing) {
    return Controller::GetBinaryParameter(buffer, bytes, index);
  }
  return m_own.GetInstanceDataBytes(buffer, bytes);
}

void S3DOPhysicsInstancingController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index != rowRotation) {
    Controller::SetMatrixParameter(index, value);
    return;
  }
  S3DFloatMatrix::Copy(value, m_rotation);
  // BodyMatrix reads the combined matrix and not m_rotation or m_zoom, so a change to either has
  // no effect until the two are multiplied again.
  UpdateOffset();
}

void S3DOPhysicsInstancingController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  switch (index) {
    case rowZoom:
      StoreFloats(m_zoom, value);
      UpdateOffset();
      return;
    case rowCenter:
      StoreFloats(m_properties.centre, value);
      // The contact points are computed from the centre, size and radius, so these setters ask for
      // a rebuild. The rebuild waits for the next collision step, which lets several changes share
      // one pass.
      m_flagPointsChanged = true;
      return;
    case rowSize:
      StoreFloats(m_properties.size, value);
      m_flagPointsChanged = true;
      return;
    // The bounds are read afresh at each collision step, so no flag is needed.
    case rowValidMin: StoreFloats(m_validMin, value); return;
    case rowValidMax: StoreFloats(m_validMax, value); return;
    default: Controller::SetVectorParameter(index, value); return;
  }
}

void S3DOPhysicsInstancingController::SetScalarParameter(uint32_t index, double value) {
  // Writing through this reference changes the material that the live bodies already point to.
  S3DPhysicsScene::Material& m = m_properties.material;
  const auto v = static_cast<float>(value);
  switch (index) {
    case rowWeight: m.weight = v; return;
    case rowRotWeight: m.rot_weight = v; return;
    case rowVolume: m.volume = v; return;
    case rowStillFriction: m.stillFriction = v; return;
    case rowResistance: m.resistance = v; return;
    case rowElasticity: m.elasticity = v; return;
    case rowRadius:
      m_properties.radius = v;
      m_flagPointsChanged = true;
      return;
    default: Controller::SetScalarParameter(index, value); return;
  }
}

void S3DOPhysicsInstancingController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowClassMask) {
    // Takes effect at the next RegisterActors, which builds the collision mask from this value.
    m_properties.classMask = static_cast<uint32_t>(value);
    return;
  }
  Controller::SetIntegerParameter(index, value);
}

void S3DOPhysicsInstancingController::SetBooleanParameter(uint32_t index, bool value) {
  switch (index) {
    case rowReflect: m_flagReflect = value; return;
    case rowNoRotation: SetFlag(m_properties.material.flags, S3DPhysicsScene::noRotation, value); return;
    case rowNoMove: SetFlag(m_properties.material.flags, S3DPhysicsScene::noMove, value); return;
    case rowActorCollision: m_properties.collision = value; return;
    case rowValidBox: m_flagValidBox = value; return;
    default: Controller::SetBooleanParameter(index, value); return;
  }
}

void S3DOPhysicsInstancingController::SetCommandParameter(uint32_t index, const char16_t* text) {
  // Null is replaced here so that the comparisons below can work on a real string. The default
  // branch still passes the caller's own pointer on to the base class.
  const SSystem::SString value(text != nullptr ? text : u"");
  switch (index) {
    case rowInstancing:
      // Just the initial set changes. Bodies already in motion stay as they are until Reset
      // rebuilds them from it.
      if (m_own.SetInstanceData(value.GetString()) == S3DItemInstancingSerializer::loadOverCap) {
        S3DItemInstancingSerializer::TraceOverCap(GetTag(), GetItemIdentity());
      }
      return;
    case rowShape:
      // An unknown name leaves the shape and its flags as they were.
      for (uint32_t shape = 0; shape < 3; ++shape) {
        if (value.Compare(kShapeNames[shape]) == 0) {
          m_properties.shape = shape;
          m_flagShapeChanged = true;
          // With a marker kind chosen, the points come from markers and do not depend on the
          // shape, so a rebuild is requested just for kind -1. The or keeps a request that is
          // already pending.
          m_flagPointsChanged = m_flagPointsChanged || m_nMarkerKind < 0;
          return;
        }
      }
      return;
    case rowMarkerType: {
      // Text that matches no kind name leaves -1, which switches the contact points back to the
      // collision shape.
      int32_t kind = -1;
      for (int32_t k = 0; k < 5; ++k) {
        if (value.Compare(kMarkerKindNames[k]) == 0) {
          kind = k;
        }
      }
      // The comparison needs the old kind, so it comes before the assignment.
      m_flagPointsChanged = m_flagPointsChanged || kind != m_nMarkerKind;
      m_nMarkerKind = kind;
      return;
    }
    case rowFootMarker:
      if (m_strFootMarker.Compare(value.GetString()) != 0) {
        m_strFootMarker = value;
        m_flagPointsChanged = true;
      }
      return;
    default: Controller::SetCommandParameter(index, text); return;
  }
}

uint32_t S3DOPhysicsInstancingController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  if (index != rowInstancing) {
    return Controller::SetBinaryParameter(index, data, bytes);
  }
  S3DItemInstancingSerializer::LoadResult result;
  // The return value goes back to the caller untouched, while the load outcome arrives separately
  // in result and is used here for the over-cap trace.
  const uint32_t answer = m_own.SetInstanceDataBytes(data, bytes, result);
  if (result == S3DItemInstancingSerializer::loadOverCap) {
    S3DItemInstancingSerializer::TraceOverCap(GetTag(), GetItemIdentity());
  }
  return answer;
}

bool S3DOPhysicsInstancingController::GetParameterEnumeration(uint32_t index,
                                                              SSystem::SObjectArray<SSystem::SString>& names) {
  if (index == rowShape) {
    for (const char16_t* name : kShapeNames) {
      names.Add(new SSystem::SString(name));
    }
    return true;
  }
  if (index == rowMarkerType) {
    for (const char16_t* name : kMarkerKindNames) {
      names.Add(new SSystem::SString(name));
    }
    names.Add(new SSystem::SString(kNoMarker));
    return true;
  }
  if (index != rowFootMarker) {
    return Controller::GetParameterEnumeration(index, names);
  }
  // Marker names are read from the root model, the same place RebuildColliderPoints looks them up.
  // Without such a model the list is left as it came in, and the answer is still true.
  if (auto* model = vkl_cast<S3DModelBuffer>(ItemModel())) {
    S3DModelBuffer* root = model->GetRootModel();
    for (unsigned i = 0; i < root->m_mapMarker.GetLength(); ++i) {
      names.Add(new SSystem::SString(root->m_mapMarker.GetKeyAt(i)));
    }
  }
  return true;
}

// Tells whether a parameter matters for the current shape: the centre for sphere and cube, the
// radius for sphere, the size for cube. A mesh uses none of the three, and other rows always
// apply.
bool S3DOPhysicsInstancingController::IsParameterValidation(uint32_t index) {
  const uint32_t shape = m_properties.shape;
  switch (index) {
    case rowCenter: return shape == shapeSphere || shape == shapeCube;
    case rowRadius: return shape == shapeSphere;
    case rowSize: return shape == shapeCube;
    default: return true;
  }
}

const char16_t* S3DOPhysicsInstancingController::GetCategoryName(uint32_t category) {
  return category < 5 ? kCategoryNames[category] : nullptr;
}

void S3DOPhysicsInstancingController::UpdateOffset() {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Scaling column c by zoom[c] gives rotation times zoom, so geometry is stretched along its
      // own axes before it is turned. Rotation rows (0, -1, 0), (1, 0, 0), (0, 0, 1) with zoom (2,
      // 3, 1) become (0, -3, 0), (2, 0, 0), (0, 0, 1).
      m_matOffset.At(r, c) = m_rotation.At(r, c) * m_zoom[c];
    }
  }
}

// ---- the bodies

S3DPhysicsScene::Actor* S3DOPhysicsInstancingController::CreateActor() {
  // Overrides the base version, so AddInstances creates bodies that carry the owner's scene item.
  // An owner of another type gives them a null item.
  auto* common = vkl_cast<S3DSceneComposer::ItemCommonSerializer>(GetOwner());
  return new S3DPhysicsScene::Actor(common != nullptr ? common->GetItem() : nullptr);
}

S3DItemInstancingSerializer* S3DOPhysicsInstancingController::ItemInstancing(ItemSerializer* item) const {
  auto* instancing = vkl_cast<S3DInstancingItemInterface>(item);
  return instancing != nullptr ? instancing->GetInstancingSerializer() : nullptr;
}

S3DVertexBufferInterface* S3DOPhysicsInstancingController::ItemModel() const {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  return item != nullptr ? item->GetModel() : nullptr;
}

// Finds where this controller's instances begin in the item's combined numbering: the serializer's
// own instances come first, then those of enabled controllers in controller order. With 10 own
// instances and one enabled controller of 5 ahead of this one, the answer is 15. Callers here hold
// the serializer's lock, so the count and the index built from it belong together.
uint32_t S3DOPhysicsInstancingController::GetInstanceIndexOffset() {
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  if (item == nullptr) {
    return 0;
  }
  uint32_t offset = 0;
  if (S3DItemInstancingSerializer* serializer = ItemInstancing(item)) {
    offset = serializer->m_arrayMatrices.GetLength();
  }
  for (uint32_t i = 0; i < item->GetControllerCount(); ++i) {
    S3DSceneComposer::Controller* controller = item->GetController(i);
    if (controller == this) {
      // Controllers from this one onwards come later in the numbering and must not be counted.
      break;
    }
    auto* entry = vkl_cast<S3DInstancingEntryInterface>(controller);
    // A disabled controller takes up no indices, even if it still holds instances.
    if (entry != nullptr && controller->IsEnabled()) {
      offset += entry->GetInstanceEntries(nullptr, nullptr);
    }
  }
  return offset;
}

void S3DOPhysicsInstancingController::RemoveInstance(uint32_t index) {
  // The live entry goes whether or not reflection is on. Doing this before the offset is computed
  // is harmless, because the offset counts just what lies ahead of this controller.
  RemoveInstanceEntry(index);
  auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(GetOwner());
  S3DItemInstancingSerializer* serializer = ItemInstancing(item);
  if (!m_flagReflect || serializer == nullptr) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(serializer->m_lock);
  const uint32_t o = GetInstanceIndexOffset();
  // The serializer works with combined indices: local index 3 behind an offset of 15 is instance
  // 18.
  serializer->RemoveInstanceIndex(index + o);
  serializer->NotifyInstanceRemoved(index + o, item);
}

void S3DOPhysicsInstancingController::Reset(ItemSerializer* item) {
  // Empties the live arrays but keeps the old bodies allocated until the next registration. The
  // count is kept because the notices below need it after the arrays are empty.
  const uint32_t removed = ReleaseAllActors();
  S3DItemInstancingSerializer* serializer = m_flagReflect ? ItemInstancing(item) : nullptr;
  if (serializer != nullptr) {
    SSystem::SCriticalSection::Scope lock(serializer->m_lock);
    const uint32_t o = GetInstanceIndexOffset();
    // Reporting from the last index down keeps the remaining ones valid for a listener that closes
    // the gap each time. Three instances at offset 10 are reported as 12, 11, 10.
    for (uint32_t k = removed; k-- > 0;) {
      serializer->NotifyInstanceRemoved(o + k, item);
    }
  }
  const bool none = m_own.m_flagCollectedOnly;
  const uint32_t count = none ? 0 : m_own.m_arrayMatrices.GetLength();
  // The arrays were just emptied, so first is 0 and the new bodies take over the old local
  // indices.
  const uint32_t first = AddInstances(m_own.m_arrayMatrices.GetData(), m_own.m_arrayColours.GetData(), count);
  if (serializer == nullptr || count == 0) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(serializer->m_lock);
  const uint32_t o = GetInstanceIndexOffset();
  // Insertions are reported in ascending order, so each index follows directly on the one before
  // it.
  for (uint32_t k = 0; k < count; ++k) {
    serializer->NotifyInstanceInserted(first + o + k, m_own.m_arrayMatrices[k], m_own.m_arrayColours[k], item);
  }
}

void S3DOPhysicsInstancingController::AddBoxColliderPoints(SSystem::SArray<ColliderPoint>& points,
                                                           const float c[3], const float h[3]) {
  // A sphere at the centre with the smallest half-size fills the middle of the box, and eight tiny
  // spheres then mark the corners.
  points.Add({c[0], c[1], c[2], std::min({h[0], h[1], h[2]})});
  // The corner radius is a thousandth of the half diagonal, and each corner is pulled in by that
  // much so that its sphere ends level with the faces. Half-sizes (3, 4, 12) have length 13, so e
  // = 0.013 and the corners lie at 2.987, 3.987 and 11.987 from the centre.
  const float e = 0.001f * std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
  const float ix = h[0] - e, iy = h[1] - e, iz = h[2] - e;
  const float signs[8][3] = {{1, 1, 1}, {1, 1, -1}, {-1, 1, 1}, {-1, 1, -1},
                             {1, -1, 1}, {1, -1, -1}, {-1, -1, 1}, {-1, -1, -1}};
  for (const auto& s : signs) {
    points.Add({c[0] + s[0] * ix, c[1] + s[1] * iy, c[2] + s[2] * iz, e});
  }
}

void S3DOPhysicsInstancingController::AddMeshColliderPoints(SSystem::SArray<ColliderPoint>& points,
                                                            const S3DVertexPosition* positions, unsigned count) {
  struct Candidate {
    float x, y, z;
    float length, reciprocal, cosine, key;
  };
  // Picks vertices that are far from the origin and spread over different directions. Each round
  // takes the highest key, then lowers the keys of vertices pointing a similar way. After (10, 0,
  // 0) is taken, (8, 6, 0) has cosine 0.8 and key 10 * 0.2 = 2, while (0, 4, 0) keeps key 4 and
  // goes next although it is nearer.
  SSystem::SArray<Candidate> candidates;
  candidates.SetLength(count);
  for (unsigned i = 0; i < count; ++i) {
    const S3DVertexPosition& p = positions[i];
    const float l = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // The first key is the plain length, so the farthest vertex wins the first round. A vertex at
    // the origin gets reciprocal 0, which avoids dividing by zero and makes its cosine with any
    // direction 0.
    candidates[i] = {p.x, p.y, p.z, l, l < 1e-8f ? 0.0f : 1.0f / l, 0.0f, l};
  }
  unsigned chosen = 0;
  for (unsigned j = 0; j < kMaxMeshColliderPoints && j < count; ++j) {
    unsigned best = j;
    for (unsigned i = j + 1; i < count; ++i) {
      if (candidates[i].key > candidates[best].key) {
        best = i;
      }
    }
    // The best one left lies along a chosen direction: so do all others.
    if (candidates[best].cosine > 0.99999f) {
      break;
    }
    // Chosen vertices gather at the front, so entries up to j are final and later rounds search
    // just the rest.
    std::swap(candidates[j], candidates[best]);
    const Candidate& a = candidates[j];
    for (unsigned i = j + 1; i < count; ++i) {
      Candidate& b = candidates[i];
      const float h = (a.x * b.x + a.y * b.y + a.z * b.z) * a.reciprocal * b.reciprocal;
      // Keeps the closest match with any chosen direction, so keys can only fall. The cosine
      // starts at 0, which means directions at right angles or beyond cost nothing.
      if (h > b.cosine) {
        b.cosine = h;
        b.key = b.length * std::min(1.0f - h, 1.0f);
      }
    }
    chosen = j + 1;
  }
  // Entry 0 is the farthest vertex, so the radius follows the size of the mesh: a length of 10
  // gives 0.01. With no vertices there is no entry 0 to read.
  const float r = chosen != 0 ? 0.001f * candidates[0].length : 0.0f;
  for (unsigned j = 0; j < chosen; ++j) {
    points.Add({candidates[j].x, candidates[j].y, candidates[j].z, r});
  }
}

void S3DOPhysicsInstancingController::RebuildColliderPoints() {
  SSystem::SArray<ColliderPoint> points;
  auto* model = vkl_cast<S3DModelBuffer>(ItemModel());
  S3DModelBuffer* root = model != nullptr ? model->GetRootModel() : nullptr;
  // Uses model without a test, so it may be called only where root is known to be non-null, which
  // implies a model. The marker's own radius is the starting value that GetMarkerTransform
  // receives.
  auto markerPoint = [&](const S3DModelMarker& marker) {
    S3DMatrix matrix;
    matrix.SetIdentity();
    S3DVector position{0.0, 0.0, 0.0};
    float radius = marker.radius;
    model->GetMarkerTransform(matrix, position, marker, radius);
    points.Add({static_cast<float>(position.x), static_cast<float>(position.y), static_cast<float>(position.z),
                radius});
  };
  const bool foot = m_strFootMarker.GetLength() != 0;
  // The foot marker goes in first, whatever its kind, so when it is found it is point 0.
  if (foot && root != nullptr) {
    for (unsigned i = 0; i < root->m_mapMarker.GetLength(); ++i) {
      if (root->m_mapMarker.GetKeyAt(i).Compare(m_strFootMarker.GetString()) == 0 &&
          root->m_mapMarker.GetValueAt(i) != nullptr) {
        markerPoint(*root->m_mapMarker.GetValueAt(i));
        break;
      }
    }
  }
  // Without a marker kind the points follow the collision shape. With a kind but no model, neither
  // branch adds anything.
  if (m_nMarkerKind < 0) {
    switch (m_properties.shape) {
      case shapeSphere:
        points.Add({m_properties.centre[0], m_properties.centre[1], m_properties.centre[2], m_properties.radius});
        break;
      case shapeCube: AddBoxColliderPoints(points, m_properties.centre, m_properties.size); break;
      case shapeMesh:
        // The length test protects GetVertexAt(0), which needs at least one vertex.
        if (model != nullptr && model->GetVertexArrayLength() != 0) {
          AddMeshColliderPoints(points, model->GetVertexAt(0), model->GetVertexArrayLength());
        }
        break;
      default: break;
    }
  } else if (root != nullptr) {
    for (unsigned i = 0; i < root->m_mapMarker.GetLength(); ++i) {
      const S3DModelMarker* marker = root->m_mapMarker.GetValueAt(i);
      // The foot marker is already in the list, so it is skipped here even if it has the chosen
      // kind. Otherwise the body would touch twice at the same place.
      const bool isFoot = foot && root->m_mapMarker.GetKeyAt(i).Compare(m_strFootMarker.GetString()) == 0;
      if (marker != nullptr && !isFoot && marker->kind == static_cast<uint32_t>(m_nMarkerKind)) {
        markerPoint(*marker);
      }
    }
  }
  // Live bodies still hold the address of the old points, which now belong to the local array and
  // disappear with it on return. They must therefore be given the new address and count before
  // this method ends.
  m_properties.points.Swap(points);
  PointActorsAtColliderPoints();
  m_flagPointsChanged = false;
}

void S3DOPhysicsInstancingController::RefreshMeshCollider() {
  S3DVertexBufferInterface* model = ItemModel();
  // The model is drawn into the collider again only if it is not the one drawn last time, compared
  // by address. Switching from mesh to sphere and back therefore reuses the existing triangles.
  if (m_properties.shape == shapeMesh && model != m_pCachedModel) {
    SSystem::SCriticalSection::Scope lock(m_collision.GetBufferLock());
    m_collision.ClearBuffer();
    // The mesh is recorded without any placement, since all bodies share this one collider and
    // RegisterActors supplies each body's own transformation.
    m_collision.ResetTransformation();
    if (model != nullptr) {
      m_collision.BeginBatch();
      model->RenderBufferTo(&m_collision, 0, 0, 0, -1, 0, nullptr, nullptr);
      m_collision.EndBatch();
    }
    // With no model the pointer goes back to null, and RegisterActors then adds no mesh shape.
    m_properties.meshCollider = model != nullptr ? static_cast<S3DCollider*>(&m_collision) : nullptr;
    m_pCachedModel = model;
  }
  // Cleared for the other shapes too, which need no preparation here.
  m_flagShapeChanged = false;
}

// ---- hooks

void S3DOPhysicsInstancingController::OnUpdate(S3DScene*, ItemSerializer* item, uint32_t) {
  auto* common = vkl_cast<S3DSceneComposer::ItemCommonSerializer>(item);
  S3DScene::Item* sceneItem = common != nullptr ? common->GetItem() : nullptr;
  // Without a scene item the identity rotation and zero position stay, so the instance matrices
  // come out in world coordinates.
  S3DMatrix g;
  g.SetIdentity();
  S3DVector p{0.0, 0.0, 0.0};
  if (sceneItem != nullptr) {
    sceneItem->GetGlobalTransformation(&g, &p);
  }
  UpdateInstanceMatrices(g, p);
}

void S3DOPhysicsInstancingController::OnUpdateFrame(ItemSerializer* item, double, int32_t mode) {
  // Other modes leave the bodies running, so this jump is what restarts them from the initial
  // instances.
  if (mode == S3DSceneComposer::seekJumpReset) {
    Reset(item);
  }
}

void S3DOPhysicsInstancingController::OnBuildCollision(S3DScene* scene, ItemSerializer*, S3DRenderBufferInterface*) {
  if (scene == nullptr) {
    return;
  }
  // Both refreshes come before registration, which hands the mesh collider to the collision set
  // and the bodies to the scene.
  if (m_flagShapeChanged) {
    RefreshMeshCollider();
  }
  if (m_flagPointsChanged) {
    RebuildColliderPoints();
  }
  if (m_flagValidBox) {
    // Backwards, because RemoveInstance moves later entries down and a forward loop would skip the
    // one after each removal.
    for (uint32_t i = m_arrayMatrices.GetLength(); i-- > 0;) {
      const S3DPhysicsScene::Actor* actor = i < m_arrayActors.GetLength() ? m_arrayActors[i] : nullptr;
      // A matrix with no actor behind it counts as outside and is removed, which brings the arrays
      // back to equal length.
      bool outside = actor == nullptr;
      if (actor != nullptr) {
        const double at[3] = {actor->m_position.x, actor->m_position.y, actor->m_position.z};
        for (int k = 0; k < 3; ++k) {
          // The limits are inclusive and apply to the body's own position in the scene, not
          // relative to the item. With limits -10 and 10, a body at 10 stays and one at 10.5 goes.
          outside = outside || at[k] < m_validMin[k] || at[k] > m_validMax[k];
        }
      }
      if (outside) {
        RemoveInstance(i);
      }
    }
  }
  // Comes last so that bodies removed just above leave the scene's actor list and are deleted in
  // this same step, before any shape is added for the remaining ones.
  RegisterActors(scene, scene->GetPhysicsScene());
}

}  // namespace ZorvikGL
