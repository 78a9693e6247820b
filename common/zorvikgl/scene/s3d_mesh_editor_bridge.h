// ZorvikGL::S3DMeshEditorBridge: an edit interface that keeps other meshes
// in step with its own. After an edit of its own mesh it records the edit as
// a command (Function) and replays it on every other synchronised bridge of
// the same owner: the owner itself when it is a bridge, then the owner's
// controllers in order. Targets apply replays through the Replay operations,
// which never replay again, so an edit fans out exactly one level.
//
// The meshes of different bridges hold different patch objects, so a
// command names patches by their index in the sending mesh (kNoPatch for a
// patch that is not in it); each target resolves indices against its own
// patch list and checks every index itself, so an edit that one target
// cannot apply leaves that target as it was and still reaches the others.
#pragma once

#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_interface.h"

namespace ZorvikGL {

class ZORVIK_API S3DMeshEditorBridge : public S3DMeshEditorInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DMeshEditorBridge, S3DMeshEditorInterface)

 public:
  using ItemSerializer = S3DSceneComposer::ItemSerializer;

  // A recorded edit; lives on the stack of the edit that replays it.
  class ZORVIK_API Function {
   public:
    virtual ~Function();
    virtual void Apply(S3DMeshEditorBridge& target) = 0;
  };

  ~S3DMeshEditorBridge() override;

  // ---- the edits: applied locally as the interface does, then replayed
  uint32_t AddPatch(Patch* patch) override;
  uint32_t InsertPatchAt(uint32_t index, Patch* patch) override;
  void RemovePatchAt(uint32_t index) override;
  void SwapPatchOrder(uint32_t a, uint32_t b) override;
  void InsertLine(Patch* patch, uint32_t line, float position) override;
  void InsertColumn(Patch* patch, uint32_t column, float position) override;
  void RemoveLine(Patch* patch, uint32_t line) override;
  void RemoveColumn(Patch* patch, uint32_t column) override;
  void SwapLine(Patch* patch, uint32_t a, uint32_t b) override;
  void ChangeDegeneratedPointFlag(const PointSet& points, uint32_t flags) override;
  void ShrinkPoints(const PointSet& points, uint32_t flags) override;
  void UntiShrinkPoints(const PatchPoint& point) override;
  void NotifyUpdateVertex(const Selection& points) override;
  void NotifyUpdateFace(const FaceSet& faces) override;

  // The composer object whose controllers share edits, and whether this
  // bridge sends and receives replays.
  virtual ItemSerializer* GetBridgeOwner() = 0;
  virtual bool IsSynchronized() = 0;

  // ---- targets of replays (patch indices are this mesh's)
  // A copy of source appended, its weights dropped (zero for every map of
  // this mesh); inserted at index, its weights kept up to this mesh's maps.
  virtual void ReplayAddPatch(const Patch* source);
  virtual void ReplayInsertPatchAt(uint32_t index, const Patch* source);
  virtual void ReplayRemovePatchAt(uint32_t index);
  virtual void ReplaySwapPatchOrder(uint32_t a, uint32_t b);
  virtual void ReplayInsertLine(uint32_t patch, uint32_t line, float position);
  virtual void ReplayInsertColumn(uint32_t patch, uint32_t column, float position);
  virtual void ReplayRemoveLine(uint32_t patch, uint32_t line);
  virtual void ReplayRemoveColumn(uint32_t patch, uint32_t column);
  virtual void ReplaySwapLine(uint32_t patch, uint32_t a, uint32_t b);
  // points name this mesh's patches (null where an index did not resolve);
  // the entries above weight 0 that name its vertices are used.
  virtual void ReplayChangeDegeneratedPointFlag(const Selection& points, uint32_t flags);
  virtual void ReplayShrinkPoints(const Selection& points, uint32_t flags);
  virtual void ReplayUntiShrinkPoints(uint32_t patch, uint32_t vertex);
  // points and faces carry patch indices; source is the sending mesh.
  // Vertices: nothing here (bridges that follow positions override it).
  virtual void ReplayUpdateVertex(const Selection& points, const S3DMeshEditor* source);
  // Each face that both meshes have takes the source's value and shifter.
  virtual void ReplayUpdateFace(const FaceSet& faces, const S3DMeshEditor* source);

  // Applies command to every other synchronised bridge of the owner.
  void ReplayToSynchronizedBridges(Function& command);

 private:
  // The patch's index in this mesh, or kNoPatch.
  uint32_t IndexOf(const Patch* patch);
  // The patch at index when line (or column) of it passes check.
  Patch* ReplayPatch(uint32_t index);
  void ApplyPoints(const Selection& points, bool shrink, uint32_t flags);
};

}  // namespace ZorvikGL
