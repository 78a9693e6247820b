// ZorvikGL::S3DSceneComposer::Composition: a live instance of a document's
// composition, the root space of a tree of composer items. On top of the
// space serializer it owns every named item of its tree (by unique name),
// runs the composition's timeline (current frame, playback, a frame clock
// in whole ticks or continuous), queues removals for the start of the next
// frame, finds items by backslash-separated paths that fall back to the
// enclosing compositions, and can be hosted by an item that places it.
//
// Instances are made by S3DSceneComposer::CreateComposition only; whoever
// asked for one (the document or the hosting item) owns it.
//
// Threads: Update, Seek and the transformation queries run on the thread
// that updates the scene, under the scene's frame lock; the queued
// removals have a lock of their own, so any thread may queue one. The
// timeline's fields are the driver's to set (a timeline controller, a
// hosting item, a script under the frame lock).
#pragma once

#include <cstdint>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_reference.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_name_index.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::Composition : public S3DSceneComposer::SpaceSerializer {
  VKL_DECLARE_RUNTIME_CLASS(Composition, S3DSceneComposer::SpaceSerializer)

 public:
  // One queued removal: the item (a space when isSpace) and the space that
  // holds it.
  struct RemovalRecord {
    SpaceSerializer* space;
    ItemSerializer* item;
    int32_t isSpace;
  };
  enum RemovalList : int { removeItems = 0, removeSpaces = 1 };

  // parent: the enclosing composition for names and the scene, or null.
  // instance: set by the creator (with a parent it makes the composition a
  // sub-composition).
  Composition(S3DSceneComposer* composer, CompositionInfo* info, Composition* parent, bool instance);
  // Deletes what waits for deletion, detaches the tree, then deletes the
  // named items.
  ~Composition() override;

  // The document that made the instance.
  S3DSceneComposer* GetComposer() override { return m_pComposer; }
  Composition* GetParentComposition() const { return m_pParent; }
  CompositionInfo* GetInfo() const;
  // The item that hosts the instance (it places it and tints it), or null.
  void SetHost(S3DScene::Item* host);
  S3DScene::Item* GetHost() const;
  void SetHostValue(void* value) { m_pHostValue = value; }
  // The editing host's recorder of this composition (not owned; the host
  // takes it away before it goes), or null.
  void SetEditRecorder(EditRecorder* recorder) { m_pEditRecorder = recorder; }
  EditRecorder* GetEditRecorder() const { return m_pEditRecorder; }

  // ---- the space
  // The scene given by AttachScene, else the enclosing composition's, else
  // the one the owner chain ends in.
  S3DScene* GetScene() override;
  // Under a host: the host item's global transformation, then the space's
  // attachment and local transformations.
  void GetGlobalTransformation(S3DMatrix* outMatrix, S3DVector* outPosition) override;
  S3DVector& GetGlobalPosition(S3DVector& out) override;
  void GetTransformationToAncestor(S3DMatrix* outMatrix, S3DVector* outPosition, Space* ancestor) override;
  // The per-frame update: queued removals, the frame clock with the
  // timeline's advance, then the tree's and the controllers' updates.
  void Update(S3DScene* scene, uint32_t elapsedMs) override;
  // Runs the queued removals (frame collection calls it: own flag 0x8).
  void PrepareFrame(S3DScene* scene) override;
  bool IsSubComposition() override;
  // Sets the timeline position: parameters of the unnamed children, the
  // composition and every named item, then the seek notifications; a
  // stream or refresh seek leaves an ignored composition's own parameters
  // alone unless "space_ignore" is keyed false at frame.
  void Seek(double frame, int32_t mode) override;

  // ---- the item serializer
  // The space element, the names ordered once at its end.
  int ReadXML(S3DSceneComposer* document, Composition* composition, SpaceSerializer* parent,
              SSystem::SXMLDocument& element) override;
  // The own parameters, every named item's timeline, frame 0 and a jump
  // notification at 0.
  void ResetTimeline() override;
  Composition* GetComposition() override;
  void* GetHostValue() override;
  void GetParentTransformation(S3DMatrix& matrix, S3DVector& position) override;
  void GetItemTransformation(S3DMatrix& matrix, S3DVector& position) override;
  // Under a host: the host's effect with the space's own inside it.
  void GetColorEffect(ZGLColorEffect* out) override;
  // Every named item's, then the space's own.
  void OnTimelineSeek(double frame, int32_t mode) override;
  // The whole per-frame Update.
  int UpdateControllers(S3DScene* scene, uint32_t elapsedMs) override;

  // ---- named items
  // Registers item under a unique form of name (none: an unnamed child of
  // space), attaches it to space's lists and resolves its references
  // (flags 15). 0; 1, with nothing kept, when the composition holds
  // kMaxCompositionNamedItems names or space's lists refuse the item.
  int AddItem(SpaceSerializer* space, ItemSerializer* item, const char16_t* name);
  // Asks the memory for where AddItem will look name up, so that a reader
  // can make the item meanwhile.
  void FetchNameSlot(const SSystem::SString& name) const { m_mapNames.FetchSlot(name.GetString(), name.GetLength()); }
  // Detaches item from space's lists and from the names (or the unnamed
  // children) and hands it to the space's deletion at the next frame
  // collection: 0, or 1 when the composition does not hold it.
  int RemoveItem(SpaceSerializer* space, ItemSerializer* item);
  // Queues a removal for the next Update or frame collection, once per
  // space and item. The queue holds both weakly: a record whose space or
  // item died meanwhile is dropped, so an object made later at the same
  // address is never removed in its place.
  void QueueRemoval(RemovalList list, const RemovalRecord& record);
  // name, or name with its trailing digits replaced by the first free
  // number from 1 (65535 at most).
  void MakeUniqueName(SSystem::SString& name);
  void FlushDelayedRemovals();
  unsigned GetNamedItemCount() const { return m_mapNames.GetLength(); }

  // ---- look-ups
  // The item at a backslash-separated path: leading backslashes try the
  // enclosing composition first; a name not found here is looked for in
  // the enclosing composition. Null when none.
  ItemSerializer* FindItem(const char16_t* path);
  // The scene space at a path of compositions ending in a space's name, or
  // the model node "name@node"; no fall-back to enclosing compositions.
  S3DScene::Space* FindItemPath(const char16_t* path);
  // The name under which item is registered, or null.
  const char16_t* GetItemName(ItemSerializer* item);
  // Appends prefix\name for every named item of class runtimeClass, and
  // for those inside compositions and hosted instances below.
  void ListItemPaths(SSystem::SObjectArray<SSystem::SString>& paths, const VKLRuntimeClass* runtimeClass,
                     const char16_t* prefix);
  // Appends every named item of class runtimeClass, here and inside the
  // compositions below.
  void ListItemsOfClass(SSystem::SPointerArray<ItemSerializer>& items, const VKLRuntimeClass* runtimeClass);

  // Stores scene, then prepares the resources of the children (spaces, then
  // items) and of the own controllers.
  int AttachScene(S3DScene::ResourceTarget* target, S3DScene* scene, int param);

  // Posts a jump for the next Update (playing: paused and the wait counter
  // cleared).
  void PostTimelineFrame(double frame);
  // Moves the timeline to target (at most the total frames, where playback
  // stops): a jump or stream seek, then the posted jumps.
  void AdvanceTimeline(S3DScene* scene, CompositionInfo* info, bool jump, double target);

  // ---- the timeline (set by whoever drives the instance)
  double m_dCurrentFrame = 0.0;
  double m_dPostedFrame = 0.0;
  double m_dFrameStep = 1.0;
  bool m_flagHostMark = false;
  bool m_flagPlaying = false;
  bool m_flagPaused = false;
  bool m_flagItemsFollowTimeline = false;
  bool m_flagAdvanceItemsOnSeek = false;
  bool m_flagApplySequencers = true;
  bool m_flagFractionalStep = false;
  bool m_flagAuxiliaryMark = false;
  bool m_flagPosted = false;
  int32_t m_nWaitCounter = 0;
  bool m_flagTickMode = true;
  uint32_t m_nTickInterval = 16;
  // Kept in 64 bits: a long pause adds its milliseconds here before the
  // ticks are taken off, and may not wrap the clock backwards.
  int64_t m_nTickRemainder = 0;

 private:
  // The ticks that elapsed milliseconds complete (the remainder kept); at
  // most one tick stays behind after a late frame.
  uint64_t TakeTicks(uint32_t elapsedMs);
  void RunTicks(S3DScene* scene, uint64_t ticks);
  void RunContinuous(S3DScene* scene, uint32_t elapsedMs);
  // The space's and the controllers' updates inside a scene update
  // context, then the class-mask rule.
  void UpdateTree(S3DScene* scene, uint32_t elapsedMs);
  // The advance of one tick or one continuous step towards target.
  void AdvanceTo(S3DScene* scene, double target);
  // The entry index of item in the names, or −1.
  int32_t FindNamedEntry(const ItemSerializer* item) const;
  ItemSerializer* FindNamed(const char16_t* name, unsigned length) const;
  // The composition that a named item leads into: itself when it is one,
  // or the instance a hosting item shows.
  static Composition* CompositionOf(ItemSerializer* item);
  // Detaches every list of the tree below space (and space's own).
  static void DetachTree(S3DScene::Space* space, unsigned depth);
  // A queued removal, its space and item held weakly.
  struct QueuedRemoval {
    SSystem::SSmartReference<SpaceSerializer> refSpace;
    SSystem::SSmartReference<ItemSerializer> refItem;
    int32_t isSpace;
    bool bHasSpace;
  };
  using RemovalQueue = std::vector<QueuedRemoval>;
  static void QueueInto(RemovalQueue& queue, const RemovalRecord& record);
  // Removes what queue names and still lives.
  void RemoveQueued(const RemovalQueue& queue);

  S3DSceneComposer* m_pComposer;
  Composition* m_pParent;
  SSystem::SSmartReference<CompositionInfo> m_refInfo;
  SSystem::SSmartReference<S3DScene::Item> m_refHost;
  S3DScene* m_pScene = nullptr;
  void* m_pHostValue = nullptr;
  EditRecorder* m_pEditRecorder = nullptr;
  bool m_flagInstance;
  // Every named item of the tree, owned.
  S3DComposerNameIndex m_mapNames;
  RemovalQueue m_arraySpaceRemovals;
  RemovalQueue m_arrayItemRemovals;
  SSystem::SCriticalSection m_csRemovals;
};

}  // namespace ZorvikGL
