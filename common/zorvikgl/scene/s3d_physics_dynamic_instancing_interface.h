// ZorvikGL::S3DOPhysicsDynamicInstancingInterface: instances that are rigid
// bodies. It holds one physics actor per instance with the instance's
// matrix and colour, the actors removed since the last registration, the
// offset matrix applied to every instance's geometry, and the physical
// properties every actor shares (material, collision shape, the collider
// points by which a body touches its surroundings, the class mask).
//
// Actors are handed to a physics scene's actor list by RegisterActors and
// stay there, one entry each, until they are removed or the interface is
// destroyed: removed actors leave the list (and are deleted) at the next
// registration, and the destructor takes every actor out of the list of
// the scene it last registered with before deleting it, both under that
// scene's collision lock; the destructor also empties that collision set,
// whose shapes name the actors, until the next step rebuilds it.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/render3d/s3d_physics_actor.h"
#include "common/zorvikgl/render3d/s3d_physics_scene.h"
#include "common/zorvikgl/scene/s3d_instancing_interfaces.h"

namespace ZorvikGL {

class S3DCollider;

class ZORVIK_API S3DOPhysicsDynamicInstancingInterface : public S3DInstancingEntryEditInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DOPhysicsDynamicInstancingInterface, S3DInstancingEntryEditInterface)

 public:
  enum : uint32_t { shapeMesh = 0, shapeSphere = 1, shapeCube = 2 };

  // A point of contact in the instance's frame: centre and radius.
  struct ColliderPoint {
    float x, y, z, r;
  };

  struct PhysicalProperties {
    S3DPhysicsScene::Material material = {0, 1.0f, 1.5f, 1.0f, 2.0f, 0.3f, 0.5f};
    bool collision = true;
    uint32_t shape = shapeSphere;
    float centre[3] = {0.0f, 0.0f, 0.0f};
    float radius = 1.0f;
    float size[3] = {1.0f, 1.0f, 1.0f};
    S3DCollider* meshCollider = nullptr;  // borrowed
    SSystem::SArray<ColliderPoint> points;
    uint32_t classMask = 0x41;
  };

  S3DOPhysicsDynamicInstancingInterface();
  // Unregisters and deletes every actor.
  ~S3DOPhysicsDynamicInstancingInterface() override;

  uint32_t GetInstanceEntries(const S4DMatrix** matrices, const ZGLColorEffect** colours) override;
  // The actor (to the released ones), the matrix and the colour at index,
  // each when the index is inside its array.
  void RemoveInstanceEntry(uint32_t index) override;
  // A new actor bound to the interface.
  virtual S3DPhysicsScene::Actor* CreateActor();

  // Appends count instances (colours null: opaque white), one actor each,
  // within the instance cap; the index of the first new one.
  uint32_t AddInstances(const S4DMatrix* matrices, const ZGLColorEffect* colours, uint32_t count);
  // Every actor's matrix from its pose, seen from the item at global
  // rotation g and position p.
  void UpdateInstanceMatrices(const S3DMatrix& g, const S3DVector& p);
  // Under the scene's collision lock: deletes the released actors (taking
  // them out of the actor list), puts the current actors in the list once,
  // and adds their shapes to the scene's collision set.
  void RegisterActors(S3DScene* owner, S3DPhysicsScene& scene);
  // Moves every actor to the released ones and empties the instances; the
  // number of actors moved.
  uint32_t ReleaseAllActors();

  uint32_t GetActorCount() const { return m_arrayActors.GetLength(); }
  S3DPhysicsScene::Actor* GetActor(uint32_t index) const { return m_arrayActors[index]; }
  uint32_t GetReleasedCount() const { return m_arrayReleased.GetLength(); }
  PhysicalProperties& GetProperties() { return m_properties; }
  // Tells every actor the collider points' address and count.
  void PointActorsAtColliderPoints();

 protected:
  // The body's rotation with its scale (R) times the offset matrix.
  S3DFloatMatrix BodyMatrix(const S3DPhysicsScene::Actor* actor) const;

  SSystem::SArray<S4DMatrix> m_arrayMatrices;
  SSystem::SArray<ZGLColorEffect> m_arrayColours;
  SSystem::SArray<S3DPhysicsScene::Actor*> m_arrayActors;
  SSystem::SArray<S3DPhysicsScene::Actor*> m_arrayReleased;
  S3DFloatMatrix m_matOffset;
  PhysicalProperties m_properties;

 private:
  // Takes the actors out of the registered scene's list (under its lock),
  // with dropShapes empties its collision set too, and deletes them.
  void DeleteActors(SSystem::SArray<S3DPhysicsScene::Actor*>& actors, bool dropShapes);
  SSystem::SSmartReference<S3DScene> m_refScene;
  S3DPhysicsScene* m_pRegistered = nullptr;
};

}  // namespace ZorvikGL
