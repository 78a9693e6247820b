// ZorvikGL::S3DScene::Item: the base of everything placed in a scene. An
// item sits in the item list of one space (its owner) and is placed
// relative to a parent space (the owner unless SetParentSpaceKeepGlobal
// moved it), with an attachment transformation between the parent's global
// transformation and its own local one. It carries its colour effect,
// render class, priority and flag word, draws and adds its collision
// geometry under its transformation, and reports to an optional listener.
// Its stored record is the local transform record, the render class and
// the flag word.
#pragma once

#include <cstdint>

#include "common/system/s_reference.h"
#include "common/zorvikgl/render3d/s3d_physics_object.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

class S3DRenderBufferInterface;
class S3DRenderContextInterface;
class ZGLObjectSavingMapper;
struct S3DSceneTransform;

class ZORVIK_API S3DScene::Item : public S3DPhysicsScene::Object {
  VKL_DECLARE_RUNTIME_CLASS(Item, S3DPhysicsScene::Object)

 public:
  // Flag word.
  static constexpr uint32_t flagDraw = 0x1;
  static constexpr uint32_t flagCollide = 0x2;
  static constexpr uint32_t flagUpdate = 0x4;
  static constexpr uint32_t flagPrepareFrame = 0x8;
  static constexpr uint32_t flagAbsolute = 0x10;
  static constexpr uint32_t flagEyeRelative = 0x20;
  static constexpr uint32_t flagCameraFixed = 0x40;
  static constexpr uint32_t flagViewModes = 0x70;
  static constexpr uint32_t flagHideNear = 0x200;
  static constexpr uint32_t flagHideFar = 0x400;
  static constexpr uint32_t flagHidden = 0x800;
  static constexpr uint32_t flagSuspended = 0x1000;
  // Change bits of the local transform record set by the setters.
  static constexpr uint32_t setMatrix = 0x1;
  static constexpr uint32_t setPosition = 0x2;
  // The render priority goes to the render buffer as this optional feature.
  static constexpr int32_t featureRenderPriority = 7;

  Item();
  // Releases both references; the listener is not deleted.
  ~Item() override;
  Item(const Item&) = delete;
  Item& operator=(const Item&) = delete;

  // The local transform record (120 bytes), the render class and the flag
  // word; reading needs the 128 bytes whole and changes nothing otherwise.
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // The physics view of the item: no actor, the item itself, and its
  // global position and orientation.
  S3DPhysicsScene::Actor* GetActor() override { return nullptr; }
  ZGLObject* GetOwner() override { return this; }
  S3DVector& GetPosition(S3DVector& out) override;
  // The local position becomes the one that puts the item at position
  // (the change bits stay).
  void SetPosition(const S3DVector& position) override;
  S3DFloatQuaternion& GetOrientation(S3DFloatQuaternion& out) override;
  // The local matrix becomes the one that gives the item this global
  // orientation (the quaternion's matrix is not normalised).
  void SetOrientation(const S3DFloatQuaternion& orientation) override;

  virtual TransformRecord& GetLocalTransform() { return m_transform; }
  virtual void SetLocalMatrix(const S3DMatrix& matrix);
  virtual S3DVector& GetLocalPosition() { return m_transform.vPosition; }
  virtual void SetLocalPosition(const S3DVector& position);
  // The effect the item is drawn with: its own multiplier with the alpha
  // of its transparency and its own adder, under its parent's effect.
  virtual void GetColorEffect(ZGLColorEffect* out);
  // The global transformation seen from the frame (frameMatrix,
  // framePosition), or from a space (null: the world).
  virtual void GetTransformationRelativeTo(S3DMatrix* outMatrix, S3DVector* outPosition, const S3DMatrix* frameMatrix,
                                           const S3DVector* framePosition);
  virtual void GetTransformationInSpace(S3DMatrix* outMatrix, S3DVector* outPosition, Space* space);

  // Per-frame hooks (flags 0x4 and 0x8); nothing here.
  virtual void Update(S3DScene* scene, uint32_t elapsedMs);
  virtual void PrepareFrame(S3DScene* scene);
  // Listener forwards; 0 without a listener.
  virtual int SetRenderMode(int mode);
  virtual int PrepareResources(ResourceTarget* target, int param);
  virtual void PrepareClass(S3DScene* scene, int renderClass);
  // Adds the item's collision geometry under its transformation (flag 0x2).
  virtual void BuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision);
  // Draws the item under its transformation (flag 0x1), unless it is hidden
  // by distance.
  virtual void Draw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b);
  // Nothing here; concrete items add their meshes.
  virtual void AddCollisionGeometry(S3DScene* scene, S3DRenderBufferInterface* collision);
  // Listener forward; concrete items emit their geometry.
  virtual int Render(S3DScene* scene, S3DRenderContextInterface* context, int a, int b);
  // The frame lock of the scene above the owner, else the engine-wide mutex.
  virtual int LockScene(int64_t milliseconds);
  virtual int UnlockScene();
  virtual int GetSceneLockCount();

  void GetGlobalTransformation(S3DMatrix* outMatrix, S3DVector* outPosition);
  void GetParentTransformation(S3DMatrix* outMatrix, S3DVector* outPosition);
  // Places the item relative to newParent (null: its owner) with the
  // attachment transformation that keeps its global transformation.
  // Nothing for the current parent.
  void SetParentSpaceKeepGlobal(Space* newParent);

  Space* GetOwnerSpace() const;
  Space* GetParentSpace() const;
  // The scene above the owner space, or null.
  S3DScene* GetScene() const;

  SSystem::SSyncReference m_refOwner;
  SSystem::SSyncReference m_refParent;
  S3DMatrix m_matAttachment;
  S3DVector m_vAttachment;
  ItemEventListener* m_pListener = nullptr;
  // Written by the listener's owner (the composer: its identity text),
  // never read by the item.
  uintptr_t m_nListenerValue = 0;
  TransformRecord m_transform;
  int32_t m_nRenderClass = classStaticItem1;
  int32_t m_nRenderPriority = 4;
  uint32_t m_flags = flagDraw;
  uint32_t m_maskExtraClass = 0;

 protected:
  // The fields of the item part of the record, kept by the readers of
  // derived records that take their whole record or nothing.
  struct RecordPart {
    TransformRecord transform;
    int32_t renderClass;
    uint32_t flags;
  };
  // Writes the item part and answers the thread's saving mapper that the
  // cross references of the rest of the record go through; null when the
  // write failed or there is no mapper.
  ZGLObjectSavingMapper* WriteItemPartForReferences(SSystem::SFileInterface* file);
  RecordPart SaveRecordPart() const { return {m_transform, m_nRenderClass, m_flags}; }
  void RestoreRecordPart(const RecordPart& part) {
    m_transform = part.transform;
    m_nRenderClass = part.renderClass;
    m_flags = part.flags;
  }

  S3DSceneTransform ParentTransform();
  S3DSceneTransform GlobalTransform();
  // The transformation set on a buffer for a view mode: the local one,
  // turned by the camera (0x40), moved to the eye (0x20, 0x40) and by the
  // view origin.
  S3DSceneTransform ViewTransform(S3DScene* scene) const;
};

}  // namespace ZorvikGL
