// ZorvikGL::S3DOPhysicsDynamicInstancingInterface: bodies, their matrices
// and their registration with a physics scene.
#include "common/zorvikgl/scene/s3d_physics_dynamic_instancing_interface.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision.h"
#include "common/zorvikgl/render3d/s3d_float_quaternion.h"

namespace ZorvikGL {

// Keeps three parallel arrays, where index i names one instance's matrix, colour and body.
// AddInstances splits a matrix into position, rotation and scale to start a body, and
// UpdateInstanceMatrices later writes the body's pose back as a matrix relative to the item.
// RegisterActors makes the bodies and their shapes known to a physics scene. A removed body first
// waits in m_arrayReleased, because the scene's list and collision set may still point to it, and
// DeleteActors frees it once those are dealt with. The bodies borrow the material and collider
// points in m_properties, so they must not outlive this object.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DOPhysicsDynamicInstancingInterface, "ZorvikGL::S3DOPhysicsDynamicInstancingInterface",
                            S3DInstancingEntryEditInterface)

namespace {

// The bits of a collision class word below the collider class.
constexpr uint64_t kActorClassBits = (uint64_t{1} << collisionClassShift) - 1;

bool Contains(const SSystem::SArray<S3DPhysicsScene::Actor*>& list, const S3DPhysicsScene::Actor* actor) {
  return std::find(list.begin(), list.end(), actor) != list.end();
}

void RemoveFrom(SSystem::SArray<S3DPhysicsScene::Actor*>& list, const S3DPhysicsScene::Actor* actor) {
  // Going backwards means a removal shifts only elements that were already visited.
  for (unsigned i = list.GetLength(); i-- > 0;) {
    if (list[i] == actor) {
      list.RemoveBetween(i, 1);
    }
  }
}

}  // namespace

S3DOPhysicsDynamicInstancingInterface::S3DOPhysicsDynamicInstancingInterface() { m_matOffset.SetIdentity(); }

S3DOPhysicsDynamicInstancingInterface::~S3DOPhysicsDynamicInstancingInterface() {
  DeleteActors(m_arrayReleased, true);
  DeleteActors(m_arrayActors, true);
}

void S3DOPhysicsDynamicInstancingInterface::DeleteActors(SSystem::SArray<S3DPhysicsScene::Actor*>& actors,
                                                         bool dropShapes) {
  if (actors.GetLength() == 0) {
    return;
  }
  // The registered physics scene is the scene's own: when the scene is
  // gone, so is its list.
  S3DScene* scene = m_refScene.Get();
  if (scene != nullptr && m_pRegistered != nullptr) {
    S3DCollision& collision = m_pRegistered->GetCollision();
    // RegisterActors already holds this lock when it calls here for the current scene, so the
    // critical section has to allow the same thread to enter twice.
    SSystem::SCriticalSection::Scope lock(collision.GetBufferLock());
    for (S3DPhysicsScene::Actor* actor : actors) {
      RemoveFrom(m_pRegistered->GetActors(), actor);
    }
    // Their shapes in the collision set name them (and the mesh collider)
    // until the next step rebuilds the set: it starts again now.
    if (dropShapes) {
      collision.ClearBuffer();
    }
  }
  // Deleting comes after the unlisting above, so the scene's list never holds a pointer to a freed
  // actor. If the scene is gone or nothing was registered, this is the only step.
  for (S3DPhysicsScene::Actor* actor : actors) {
    delete actor;
  }
  actors.SetLength(0);
}

uint32_t S3DOPhysicsDynamicInstancingInterface::GetInstanceEntries(const S4DMatrix** matrices,
                                                                   const ZGLColorEffect** colours) {
  if (matrices != nullptr) {
    *matrices = m_arrayMatrices.GetData();
  }
  if (colours != nullptr) {
    *colours = m_arrayColours.GetData();
  }
  // The smaller length keeps both arrays readable up to the returned count. Both pointers may be
  // null when a caller wants just the count, as GetInstanceIndexOffset does.
  return std::min(m_arrayMatrices.GetLength(), m_arrayColours.GetLength());
}

void S3DOPhysicsDynamicInstancingInterface::RemoveInstanceEntry(uint32_t index) {
  if (index < m_arrayActors.GetLength()) {
    // The actor is parked, not deleted, since the scene may still list it. Later instances move
    // down by one in all three arrays, so indices held by a caller go stale.
    m_arrayReleased.Add(m_arrayActors[index]);
    m_arrayActors.RemoveBetween(index, 1);
  }
  m_arrayMatrices.RemoveBetween(index, 1);
  m_arrayColours.RemoveBetween(index, 1);
}

S3DPhysicsScene::Actor* S3DOPhysicsDynamicInstancingInterface::CreateActor() {
  return new S3DPhysicsScene::Actor(nullptr);
}

void S3DOPhysicsDynamicInstancingInterface::PointActorsAtColliderPoints() {
  // The cast relies on ColliderPoint being exactly four packed floats in the order x, y, z, r. The
  // actors keep this raw address, so call this again whenever the points array is replaced or
  // resized.
  const auto* points = reinterpret_cast<const float(*)[4]>(m_properties.points.GetData());
  for (S3DPhysicsScene::Actor* actor : m_arrayActors) {
    actor->m_pSpheres = points;
    actor->m_nSphereCount = m_properties.points.GetLength();
  }
}

uint32_t S3DOPhysicsDynamicInstancingInterface::AddInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours,
                                                             uint32_t count) {
  const uint32_t first = m_arrayMatrices.GetLength();
  // Testing first against the cap avoids an unsigned wrap in the subtraction. A request beyond the
  // room left is cut short without an error, and null matrices add nothing.
  const uint32_t room = first < SSystem::kMaxComposerInstances ? SSystem::kMaxComposerInstances - first : 0;
  count = matrices != nullptr ? std::min(count, room) : 0;
  const auto* points = reinterpret_cast<const float(*)[4]>(m_properties.points.GetData());
  for (uint32_t i = 0; i < count; ++i) {
    const S4DMatrix& m = matrices[i];
    m_arrayMatrices.Add(m);
    m_arrayColours.Add(colours != nullptr ? colours[i] : ZGLColorEffect{0xFFFFFFFF, 0});
    S3DPhysicsScene::Actor* actor = CreateActor();
    actor->m_position = {m.m14, m.m24, m.m34};
    actor->m_previousPosition = actor->m_position;
    S3DFloatMatrix axes;
    axes.SetIdentity();
    float scale[3];
    for (int c = 0; c < 3; ++c) {
      // Each column is one scaled body axis: its length becomes the scale and the divided column
      // the axis. A column (0, 2, 0) gives scale 2 and axis (0, 1, 0).
      const float column[3] = {m.At(0, c), m.At(1, c), m.At(2, c)};
      const double length =
          std::sqrt(double(column[0]) * column[0] + double(column[1]) * column[1] + double(column[2]) * column[2]);
      scale[c] = static_cast<float>(length);
      for (int r = 0; r < 3; ++r) {
        // A column of nearly zero length has no direction, so the matching identity axis stands in
        // and the division by zero is avoided. The scale keeps the tiny length.
        axes.At(r, c) = length > 1e-8 ? static_cast<float>(column[r] / length) : (r == c ? 1.0f : 0.0f);
      }
    }
    actor->m_orientation.FromMatrix(axes);
    actor->m_previousOrientation = actor->m_orientation;
    actor->m_scale = {scale[0], scale[1], scale[2]};
    // Every body shares this one material by address, so a later change to m_properties.material
    // reaches existing bodies without another call.
    actor->m_pMaterial = &m_properties.material;
    actor->m_pSpheres = points;
    actor->m_nSphereCount = m_properties.points.GetLength();
    m_arrayActors.Add(actor);
  }
  return first;
}

S3DFloatMatrix S3DOPhysicsDynamicInstancingInterface::BodyMatrix(const S3DPhysicsScene::Actor* actor) const {
  S3DFloatMatrix r;
  actor->GetScaledRotation(r, actor->m_orientation);
  return r.MultiplyMatrix(m_matOffset);
}

void S3DOPhysicsDynamicInstancingInterface::UpdateInstanceMatrices(const S3DMatrix& g, const S3DVector& p) {
  S3DMatrix inverse;
  inverse.Inverse(g);
  S3DFloatMatrix inverseF;
  S3DFloatMatrix::Copy(inverse, inverseF);
  const uint32_t n = std::min(m_arrayActors.GetLength(), m_arrayMatrices.GetLength());
  for (uint32_t i = 0; i < n; ++i) {
    const S3DPhysicsScene::Actor* actor = m_arrayActors[i];
    if (actor == nullptr) {
      continue;
    }
    // The matrix becomes inverse(g) times the body matrix, and the position inverse(g) times
    // (position - p). With no rotation, a body at x = 12 under an item at x = 10 gets local x = 2.
    S3DFloatMatrix body = inverseF;
    body.MultiplyMatrix(BodyMatrix(actor));
    S3DVector offset;
    actor->m_position.Subtract(offset, p);
    S3DVector local;
    inverse.TransformVector(local, offset);
    S4DMatrix& m = m_arrayMatrices[i];
    m.SetTransform(body, {static_cast<float>(local.x), static_cast<float>(local.y), static_cast<float>(local.z)});
  }
}

uint32_t S3DOPhysicsDynamicInstancingInterface::ReleaseAllActors() {
  const uint32_t count = m_arrayActors.GetLength();
  for (uint32_t i = count; i-- > 0;) {
    m_arrayReleased.Add(m_arrayActors[i]);
  }
  m_arrayActors.SetLength(0);
  m_arrayMatrices.SetLength(0);
  m_arrayColours.SetLength(0);
  return count;
}

void S3DOPhysicsDynamicInstancingInterface::RegisterActors(S3DScene* owner, S3DPhysicsScene& scene) {
  // This has to run while m_pRegistered still names the old scene, because DeleteActors takes the
  // actors out of whichever scene that member names.
  if (m_pRegistered != nullptr && m_pRegistered != &scene) {
    // Moved to another scene: the old list lets go of every actor.
    DeleteActors(m_arrayReleased, true);
    if (m_refScene.Get() != nullptr) {
      SSystem::SCriticalSection::Scope lock(m_pRegistered->GetCollision().GetBufferLock());
      for (S3DPhysicsScene::Actor* actor : m_arrayActors) {
        RemoveFrom(m_pRegistered->GetActors(), actor);
      }
    }
  }
  if (m_refScene.Get() != owner) {
    m_refScene = owner;
  }
  m_pRegistered = &scene;
  S3DCollision& collision = scene.GetCollision();
  SSystem::SCriticalSection::Scope lock(collision.GetBufferLock());
  // The step cleared the set before this registration: no shape of theirs
  // is left in it.
  DeleteActors(m_arrayReleased, false);
  SSystem::SArray<S3DPhysicsScene::Actor*>& list = scene.GetActors();
  for (S3DPhysicsScene::Actor* actor : m_arrayActors) {
    if (!Contains(list, actor)) {
      list.Add(actor);
    }
  }
  // Bodies without collision stay in the actor list and just add no shapes. Returning here is fine
  // for the mask and tag, which have not been changed yet.
  if (!m_properties.collision || m_arrayActors.GetLength() == 0) {
    return;
  }
  void* const savedTag = collision.m_pOwnerTag;
  const uint64_t savedMask = collision.m_nMask;
  // The low bits of the caller's mask are kept, and the part from collisionClassShift upwards is
  // replaced by this object's class mask. The caller's mask and tag are put back at the end.
  collision.m_nMask = (savedMask & kActorClassBits) | (uint64_t{m_properties.classMask} << collisionClassShift);
  collision.BeginBatch();
  for (uint32_t i = 0; i < m_arrayActors.GetLength(); ++i) {
    S3DPhysicsScene::Actor* actor = m_arrayActors[i];
    S3DMatrix body;
    const S3DFloatMatrix b = BodyMatrix(actor);
    body = {b.m11, b.m12, b.m13, b.m21, b.m22, b.m23, b.m31, b.m32, b.m33};
    // Starting from a reset transformation keeps one body's placement from carrying over into the
    // next.
    collision.ResetTransformation();
    collision.SetMatrixTransformation(body, actor->m_position, nullptr, 0);
    // The tag is untyped, so the cast fixes which base address is stored. A reader has to turn it
    // back into a VKLObject pointer before going on to the actor type.
    collision.m_pOwnerTag = static_cast<VKLObject*>(actor);
    const auto id = static_cast<int32_t>(i);
    switch (m_properties.shape) {
      case shapeMesh:
        // Without a mesh collider the body is registered but has no shape in the set.
        if (m_properties.meshCollider != nullptr) {
          collision.AddCollider(m_properties.meshCollider, nullptr, id);
        }
        break;
      case shapeSphere: collision.AddSphere(m_properties.centre, m_properties.radius, id); break;
      case shapeCube: collision.AddBox(m_properties.centre, m_properties.size, id); break;
      default: break;
    }
  }
  collision.EndBatch();
  collision.ResetTransformation();
  collision.m_pOwnerTag = savedTag;
  collision.m_nMask = savedMask;
}

}  // namespace ZorvikGL
