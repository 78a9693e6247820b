// ZorvikGL::S3DScene::Space: the container of the scene graph. A space
// has a local transformation and colour effect like an item, lists of child
// spaces and items (not owned), timed animations that run on it, local
// shader parameters, a listener, and what it needs to be drawn as a layer
// of its own. Each frame it updates, prepares, collides and draws its
// subtree by render class, skipping subtrees whose combined class masks
// lack the class. Its stored record holds its layer data and its lists,
// with the entries as identifiers of the thread's saving mapper.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/scene/s3d_scene_interfaces.h"
#include "common/zorvikgl/scene/s3d_scene_local_shader.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "common/zorvikgl/zgl_object.h"

namespace ZorvikGL {

struct S3DSceneTransform;

// The layer data of a space, a plain block.
struct S3DScene::SpaceInfo {
  uint32_t m_flagsCombined = 0x1;     // own flags and what the subtree adds
  uint32_t m_maskCombinedClass = 0;   // render classes in the subtree
  uint32_t m_flags = 0;               // the space's own flag word
  uint32_t m_maskClass = 0;           // classes the space claims itself
  uint32_t m_maskLayeredClass = 0;    // classes drawn only in the layered pass
  int32_t m_nLayerOrder = 0;          // higher layers first
  uint32_t m_nLayerRequirements = 0;  // extra render targets of the layer
  float m_fLayerTransparency = 0.0f;  // 0.0 … 1.0 when the layer is put back
  int32_t m_nFrontEnvironment = 0;
  int32_t m_nBackEnvironment = 0;
};

class ZORVIK_API S3DScene::Space : public ZGLObject,
                                   public S3DScene::LocalShader,
                                   public S3DScene::SpaceInfo,
                                   public S3DScene::DrawLayerEffector {
  VKL_DECLARE_RUNTIME_CLASS(Space, ZGLObject, S3DScene::LocalShader)

 public:
  // Own flag bits beyond those of items.
  static constexpr uint32_t flagHidden = 0x800;
  static constexpr uint32_t flagSuspended = 0x1000;

  Space();
  // Deletes the owned animations and the delayed removals; items and child
  // spaces are only detached.
  ~Space() override;
  Space(const Space&) = delete;
  Space& operator=(const Space&) = delete;

  // The layer data and lists; both need the thread's saving mapper
  // (reading without one returns 1).
  int WriteObject(SSystem::SFileInterface* file) override;
  int ReadObject(SSystem::SFileInterface* file) override;

  // The scene the owner chain ends in, or null.
  virtual S3DScene* GetScene();
  virtual void GetGlobalTransformation(S3DMatrix* outMatrix, S3DVector* outPosition);
  // The local position carried up through the parents' local transforms.
  virtual S3DVector& GetGlobalPosition(S3DVector& out);
  virtual void GetColorEffect(ZGLColorEffect* out);
  // The local transforms composed up to ancestor (null: the root); seen
  // from ancestor's global transformation when it is not an ancestor.
  virtual void GetTransformationToAncestor(S3DMatrix* outMatrix, S3DVector* outPosition, Space* ancestor);
  virtual S3DMatrix& GetLocalMatrix(S3DMatrix& out);
  virtual void SetLocalMatrix(const S3DMatrix& matrix);
  virtual S3DVector& GetLocalPosition(S3DVector& out);
  virtual void SetLocalPosition(const S3DVector& position);

  // Runs the animations, then the child spaces that are not suspended, then
  // the items with flag 0x4.
  virtual void Update(S3DScene* scene, uint32_t elapsedMs);
  // Ends every animation at its end value.
  virtual void FinishAnimations(S3DScene* scene);
  virtual void PrepareFrame(S3DScene* scene);
  virtual int SetRenderMode(int mode);
  virtual int PrepareResources(ResourceTarget* target, int param);
  virtual void PrepareClass(S3DScene* scene, int renderClass);
  virtual void BuildCollision(S3DScene* scene, S3DRenderBufferInterface* collision, uint32_t classMask);
  virtual void Draw(S3DScene* scene, S3DRenderContextInterface* context, uint32_t stateOverrides, int renderClass,
                    int a, int b);
  // Called after the items are drawn; nothing here.
  virtual void RenderContents(S3DScene* scene, S3DRenderContextInterface* context, int renderClass, int a, int b);
  virtual int LockScene(int64_t milliseconds);
  virtual int UnlockScene();
  virtual int GetSceneLockCount();

  // The layer operations: the layer order, the requirements of the space
  // and its effectors, and putting the first layer image back.
  int GetLayerOrder() override;
  uint32_t GetLayerRequirements() override;
  void ApplyLayer(S3DScene* scene, S3DRenderContextInterface* context, ZGLImageObject* const* layers,
                  unsigned layerCount, ZGLImageObject* depth) override;

  void GetParentTransformation(S3DMatrix* outMatrix, S3DVector* outPosition);
  // As for items; a parent inside this space's subtree is refused (1).
  int SetParentSpaceKeepGlobal(Space* newParent);

  // The lists. Adding attaches the entry's owner and parent references to
  // this space; a child space that already has an owner (a space is in one
  // list at most), that is this space or one of its ancestors, or that
  // would nest deeper than the limits header allows is refused (1), as are
  // entries past the list cap. Removing takes the first
  // occurrence out and detaches the owner reference (the parent reference
  // only when it is this space).
  int AddItem(Item* item);
  void RemoveItem(Item* item);
  void DetachAllItems();
  int AddChildSpace(Space* space);
  void RemoveChildSpace(Space* space);
  void DetachAllChildSpaces();
  // Appends an animation that runs on this space; the space deletes it
  // when it ends if its owned flag is set.
  int AddAnimation(Timer* animation);
  // Empties the animation list, deleting the owned ones.
  void RemoveAllAnimations();
  // Takes an object whose deletion waits for the next frame collection.
  void AddDelayedRemoval(ZGLObject* object) { m_arrayDelayedRemovals.Add(object); }
  // Deletes the objects waiting for deletion.
  void ReleaseDelayedRemovals();

  // Recomputes the combined flags and class masks of the subtree.
  void UpdateClassMasks(bool visible);

  // Hands every item of the subtree (child spaces that are not suspended
  // first, then the space's own items) to visit with its global
  // transformation, as GetGlobalTransformation gives it, forming each
  // space's global transformation once on the way down.
  using ItemVisitor = void (*)(void* context, Item* item, const S3DSceneTransform& global);
  void VisitGlobalTransformations(ItemVisitor visit, void* context);

  Space* GetOwnerSpace() const;
  Space* GetParentSpace() const;
  unsigned GetChildSpaceCount() const { return m_arrayChildren.GetLength(); }
  Space* GetChildSpace(unsigned index) const { return m_arrayChildren[index]; }
  unsigned GetItemCount() const { return m_arrayItems.GetLength(); }
  Item* GetItem(unsigned index) const { return m_arrayItems[index]; }
  unsigned GetAnimationCount() const { return m_arrayAnimations.GetLength(); }
  Timer* GetAnimation(unsigned index) const { return m_arrayAnimations[index]; }
  // The number of space levels from this space down to its deepest
  // descendant (1 for a space without children), at most limit + 1.
  unsigned GetSubtreeDepth(unsigned limit) const;

  TransformRecord m_transform;
  // The scene whose root this space is (set by the scene for its life),
  // null for every other space: the walk up to a space's scene asks one
  // class question per level and none at the root.
  S3DScene* m_pRootOf = nullptr;
  SSystem::SSyncReference m_refOwner;
  SSystem::SSyncReference m_refParent;
  S3DMatrix m_matAttachment;
  S3DVector m_vAttachment;
  ItemEventListener* m_pListener = nullptr;
  // Written by the listener's owner, never read by the space.
  uintptr_t m_nListenerValue = 0;
  DrawLayerEffector* m_pLayerOverride = nullptr;
  // Post-effects of this layered space, refilled every frame.
  SSystem::SArray<DrawLayerEffector*> m_arrayEffectors;
  // Adds effector to m_arrayEffectors after every entry of an equal or
  // lower layer order. No lock: one job prepares the items of a space.
  void InsertEffector(DrawLayerEffector* effector) {
    m_arrayEffectors.InsertAt(zglLayerOrderPlace(m_arrayEffectors, effector), effector);
  }

 protected:
  S3DSceneTransform ParentTransform();
  S3DSceneTransform GlobalTransform();
  // Pushes the space's transformation (with the colour effect when effect
  // is true) on buffer.
  void ApplyTransformation(S3DScene* scene, S3DRenderBufferInterface* buffer, bool effect);
  void VisitGlobalTransformations(const S3DSceneTransform& global, ItemVisitor visit, void* context);
  // Runs the animations of one frame (progress) or of the end (finish).
  void RunAnimations(S3DScene* scene, uint32_t elapsedMs, bool finish);
  void DrawContents(S3DScene* scene, S3DRenderContextInterface* context, uint32_t stateOverrides, int renderClass,
                    int a, int b);
  // The depth of this space below the root of its owner chain (0 for a
  // root), at most limit + 1.
  unsigned GetOwnerDepth(unsigned limit) const;
  // Whether space is this space or above it on the owner or parent chain.
  bool IsOnChainAbove(const Space* space) const;

  SSystem::SArray<Space*> m_arrayChildren;
  SSystem::SArray<Item*> m_arrayItems;
  SSystem::SArray<Timer*> m_arrayAnimations;
  SSystem::SArray<ZGLObject*> m_arrayDelayedRemovals;
};

}  // namespace ZorvikGL
