// ZorvikGL::S3DMeshEditorBridge: the replaying edits, their commands and the
// checks every target makes before it applies one.
#include "common/zorvikgl/scene/s3d_mesh_editor_bridge.h"

#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMeshEditorBridge, "ZorvikGL::S3DMeshEditorBridge", S3DMeshEditorInterface)

S3DMeshEditorBridge::Function::~Function() = default;

S3DMeshEditorBridge::~S3DMeshEditorBridge() = default;

namespace {

using Bridge = S3DMeshEditorBridge;
using Patch = S3DMeshEditor::Patch;

// m_source is the patch the sender has just taken into its own mesh. The command holds the bare
// pointer and owns nothing, which works because it lives on the stack of that edit. ReplayAddPatch
// copies from the patch and does not keep the pointer.
class FunctionAddPatch : public Bridge::Function {
 public:
  explicit FunctionAddPatch(const Patch* source) : m_source(source) {}
  void Apply(Bridge& target) override { target.ReplayAddPatch(m_source); }

 private:
  const Patch* m_source;
};

class FunctionInsertPatch : public Bridge::Function {
 public:
  FunctionInsertPatch(uint32_t index, const Patch* source) : m_index(index), m_source(source) {}
  void Apply(Bridge& target) override { target.ReplayInsertPatchAt(m_index, m_source); }

 private:
  uint32_t m_index;
  const Patch* m_source;
};

class FunctionRemovePatch : public Bridge::Function {
 public:
  explicit FunctionRemovePatch(uint32_t index) : m_index(index) {}
  void Apply(Bridge& target) override { target.ReplayRemovePatchAt(m_index); }

 private:
  uint32_t m_index;
};

class FunctionSwapPatchOrder : public Bridge::Function {
 public:
  FunctionSwapPatchOrder(uint32_t a, uint32_t b) : m_a(a), m_b(b) {}
  void Apply(Bridge& target) override { target.ReplaySwapPatchOrder(m_a, m_b); }

 private:
  uint32_t m_a, m_b;
};

// The grid edits: a patch index and two numbers.
class FunctionGridEdit : public Bridge::Function {
 public:
  using Replay = void (*)(Bridge&, uint32_t, uint32_t, float, uint32_t);
  // other is used by the line swap alone, and the remaining edits pass 0 for it, just as the
  // removals and the swap pass 0 for position. The replay functions are lambdas without captures,
  // which is what lets them convert to the plain function pointer type Replay.
  FunctionGridEdit(Replay replay, uint32_t patch, uint32_t index, float position, uint32_t other)
      : m_replay(replay), m_patch(patch), m_index(index), m_position(position), m_other(other) {}
  void Apply(Bridge& target) override { m_replay(target, m_patch, m_index, m_position, m_other); }

 private:
  Replay m_replay;
  uint32_t m_patch, m_index;
  float m_position;
  uint32_t m_other;
};

// The point edits: the points with patch indices, resolved per target.
class FunctionPoints : public Bridge::Function {
 public:
  FunctionPoints(bool shrink, const S3DMeshEditor::Selection& points, uint32_t flags)
      : m_shrink(shrink), m_points(points), m_flags(flags) {}
  void Apply(Bridge& target) override {
    // SelectionFromIndices rewrites the selection in place with this target's patch pointers, so
    // it works on a fresh copy. Resolving m_points itself would leave one target's pointers where
    // the next target expects indices.
    m_scratch = m_points;
    target.GetMeshEditor()->SelectionFromIndices(m_scratch);
    if (m_shrink) {
      target.ReplayShrinkPoints(m_scratch, m_flags);
    } else {
      target.ReplayChangeDegeneratedPointFlag(m_scratch, m_flags);
    }
  }

 private:
  bool m_shrink;
  // A reference to the local selection of the edit that sends the command, so the command must not
  // outlive that edit.
  const S3DMeshEditor::Selection& m_points;
  uint32_t m_flags;
  S3DMeshEditor::Selection m_scratch;
};

class FunctionUntiShrinkPoints : public Bridge::Function {
 public:
  FunctionUntiShrinkPoints(uint32_t patch, uint32_t vertex) : m_patch(patch), m_vertex(vertex) {}
  void Apply(Bridge& target) override { target.ReplayUntiShrinkPoints(m_patch, m_vertex); }

 private:
  uint32_t m_patch, m_vertex;
};

// Unlike FunctionPoints, this command hands the points on with their patch indices unresolved. The
// target also gets the source mesh, and the same index can then be looked up in both meshes.
class FunctionNotifyUpdateVertex : public Bridge::Function {
 public:
  FunctionNotifyUpdateVertex(const S3DMeshEditor::Selection& points, const S3DMeshEditor* source)
      : m_points(points), m_source(source) {}
  void Apply(Bridge& target) override { target.ReplayUpdateVertex(m_points, m_source); }

 private:
  const S3DMeshEditor::Selection& m_points;
  const S3DMeshEditor* m_source;
};

class FunctionNotifyUpdateFace : public Bridge::Function {
 public:
  FunctionNotifyUpdateFace(const Bridge::FaceSet& faces, const S3DMeshEditor* source)
      : m_faces(faces), m_source(source) {}
  void Apply(Bridge& target) override { target.ReplayUpdateFace(m_faces, m_source); }

 private:
  const Bridge::FaceSet& m_faces;
  const S3DMeshEditor* m_source;
};

// A patch index carried in a pointer field.
Patch* IndexAsPatch(uint32_t index) { return reinterpret_cast<Patch*>(static_cast<uintptr_t>(index)); }
// The inverse of IndexAsPatch: index 3 travels as a pointer of value 3 and comes back as 3, and
// kNoPatch survives the trip in the same way. Such a pointer is only a number and must not be
// dereferenced.
uint32_t PatchAsIndex(const Patch* patch) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(patch)); }

}  // namespace

// ---- the replay rule

void S3DMeshEditorBridge::ReplayToSynchronizedBridges(Function& command) {
  ItemSerializer* owner = GetBridgeOwner();
  // Without an owner there is nobody to reach, and a bridge that is not synchronised keeps its
  // edits to itself. In both cases the local edit has already been made and stands.
  if (owner == nullptr || !IsSynchronized()) {
    return;
  }
  // The sender is left out because its own mesh already has the edit; a second run would, for
  // example, add the same patch twice. The null test covers an owner or controller that is not a
  // bridge.
  auto apply = [this, &command](Bridge* target) {
    if (target != nullptr && target != this && target->IsSynchronized()) {
      command.Apply(*target);
    }
  };
  apply(vkl_cast<Bridge>(owner));
  for (uint32_t i = 0; i < owner->GetControllerCount(); ++i) {
    apply(vkl_cast<Bridge>(owner->GetController(i)));
  }
}

uint32_t S3DMeshEditorBridge::IndexOf(const Patch* patch) {
  const int index = GetMeshEditor()->FindPatch(patch);
  return index < 0 ? kNoPatch : static_cast<uint32_t>(index);
}

// ---- the edits

uint32_t S3DMeshEditorBridge::AddPatch(Patch* patch) {
  // The local edit comes first because its result tells whether the mesh took the patch, and so
  // whether the pointer may still be read by the targets.
  const uint32_t index = S3DMeshEditorInterface::AddPatch(patch);
  // A refused patch is deleted already: there is nothing to copy from.
  if (index != kNoPatch) {
    FunctionAddPatch command(patch);
    ReplayToSynchronizedBridges(command);
  }
  return index;
}

uint32_t S3DMeshEditorBridge::InsertPatchAt(uint32_t index, Patch* patch) {
  const uint32_t used = S3DMeshEditorInterface::InsertPatchAt(index, patch);
  if (used != kNoPatch) {
    FunctionInsertPatch command(index, patch);
    ReplayToSynchronizedBridges(command);
  }
  return used;
}

void S3DMeshEditorBridge::RemovePatchAt(uint32_t index) {
  // The command names the patch by its index, so nothing has to be looked up here. A lookup by
  // pointer would have to happen before this call, while the patch is still in the list.
  S3DMeshEditorInterface::RemovePatchAt(index);
  FunctionRemovePatch command(index);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::SwapPatchOrder(uint32_t a, uint32_t b) {
  S3DMeshEditorInterface::SwapPatchOrder(a, b);
  FunctionSwapPatchOrder command(a, b);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::InsertLine(Patch* patch, uint32_t line, float position) {
  S3DMeshEditorInterface::InsertLine(patch, line, position);
  FunctionGridEdit command([](Bridge& t, uint32_t p, uint32_t l, float x, uint32_t) { t.ReplayInsertLine(p, l, x); },
                           IndexOf(patch), line, position, 0);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::InsertColumn(Patch* patch, uint32_t column, float position) {
  S3DMeshEditorInterface::InsertColumn(patch, column, position);
  FunctionGridEdit command(
      [](Bridge& t, uint32_t p, uint32_t c, float x, uint32_t) { t.ReplayInsertColumn(p, c, x); }, IndexOf(patch),
      column, position, 0);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::RemoveLine(Patch* patch, uint32_t line) {
  S3DMeshEditorInterface::RemoveLine(patch, line);
  FunctionGridEdit command([](Bridge& t, uint32_t p, uint32_t l, float, uint32_t) { t.ReplayRemoveLine(p, l); },
                           IndexOf(patch), line, 0, 0);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::RemoveColumn(Patch* patch, uint32_t column) {
  S3DMeshEditorInterface::RemoveColumn(patch, column);
  FunctionGridEdit command([](Bridge& t, uint32_t p, uint32_t c, float, uint32_t) { t.ReplayRemoveColumn(p, c); },
                           IndexOf(patch), column, 0, 0);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::SwapLine(Patch* patch, uint32_t a, uint32_t b) {
  S3DMeshEditorInterface::SwapLine(patch, a, b);
  // a travels as the command's index and b as its other number; the unused position is 0.
  FunctionGridEdit command([](Bridge& t, uint32_t p, uint32_t l, float, uint32_t m) { t.ReplaySwapLine(p, l, m); },
                           IndexOf(patch), a, 0, b);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::ChangeDegeneratedPointFlag(const PointSet& points, uint32_t flags) {
  S3DMeshEditorInterface::ChangeDegeneratedPointFlag(points, flags);
  // Leaves before the selection is built, since converting it would be wasted work with nobody to
  // send it to. ReplayToSynchronizedBridges repeats the test for the edits that do not check it
  // themselves.
  if (!IsSynchronized()) {
    return;
  }
  Selection indexed;
  S3DMeshEditor::PointsToSelection(indexed, points);
  // Replaces the patch pointers by indices in this mesh, because a pointer from here means nothing
  // to another mesh. FunctionPoints::Apply turns the indices back into pointers for each target.
  GetMeshEditor()->SelectionToIndices(indexed);
  FunctionPoints command(false, indexed, flags);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::ShrinkPoints(const PointSet& points, uint32_t flags) {
  S3DMeshEditorInterface::ShrinkPoints(points, flags);
  if (!IsSynchronized()) {
    return;
  }
  Selection indexed;
  S3DMeshEditor::PointsToSelection(indexed, points);
  GetMeshEditor()->SelectionToIndices(indexed);
  FunctionPoints command(true, indexed, flags);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::UntiShrinkPoints(const PatchPoint& point) {
  S3DMeshEditorInterface::UntiShrinkPoints(point);
  if (!IsSynchronized()) {
    return;
  }
  FunctionUntiShrinkPoints command(IndexOf(point.patch), point.vertex);
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::NotifyUpdateVertex(const Selection& points) {
  S3DMeshEditorInterface::NotifyUpdateVertex(points);
  if (!IsSynchronized()) {
    return;
  }
  // SelectionToIndices changes its argument in place, so the caller's selection is copied first.
  Selection indexed = points;
  GetMeshEditor()->SelectionToIndices(indexed);
  FunctionNotifyUpdateVertex command(indexed, GetMeshEditor());
  ReplayToSynchronizedBridges(command);
}

void S3DMeshEditorBridge::NotifyUpdateFace(const FaceSet& faces) {
  S3DMeshEditorInterface::NotifyUpdateFace(faces);
  if (!IsSynchronized()) {
    return;
  }
  FaceSet indexed;
  const Patch* last = nullptr;
  uint32_t index = kNoPatch;
  for (unsigned i = 0; i < faces.GetLength(); ++i) {
    // Neighbouring faces of one patch share a single lookup: faces of patches A, A, B cost two
    // searches, not three. The test for i == 0 forces the first lookup even if the first patch is
    // null, which equals the starting value of last.
    if (i == 0 || faces[i].patch != last) {
      last = faces[i].patch;
      index = IndexOf(last);
    }
    indexed.Append({IndexAsPatch(index), faces[i].face});
  }
  // The order of patch pointers need not be the order of their indices: the patch at index 2 may
  // lie at a lower address than the one at index 0. Sorting after the change of keys puts the set
  // in order for its new values.
  indexed.Sort();
  FunctionNotifyUpdateFace command(indexed, GetMeshEditor());
  ReplayToSynchronizedBridges(command);
}

// ---- targets

void S3DMeshEditorBridge::ReplayAddPatch(const Patch* source) {
  if (source == nullptr) {
    return;
  }
  Patch* patch = CreatePatch();
  patch->Copy(*source);
  // Done before the patch is added, so that it enters this mesh without any of the sender's weight
  // values.
  patch->SetWeightMapCount(0);
  S3DMeshEditorInterface::AddPatch(patch);
}

void S3DMeshEditorBridge::ReplayInsertPatchAt(uint32_t index, const Patch* source) {
  if (source == nullptr) {
    return;
  }
  Patch* patch = CreatePatch();
  patch->Copy(*source);
  S3DMeshEditorInterface::InsertPatchAt(index, patch);
}

// The qualified call matters here and in the other targets: it skips this class's own override,
// which would send the edit out again to the bridges it came from.
void S3DMeshEditorBridge::ReplayRemovePatchAt(uint32_t index) { S3DMeshEditorInterface::RemovePatchAt(index); }

void S3DMeshEditorBridge::ReplaySwapPatchOrder(uint32_t a, uint32_t b) { S3DMeshEditorInterface::SwapPatchOrder(a, b); }

S3DMeshEditor::Patch* S3DMeshEditorBridge::ReplayPatch(uint32_t index) { return GetMeshEditor()->GetPatch(index); }

void S3DMeshEditorBridge::ReplayInsertLine(uint32_t index, uint32_t line, float position) {
  Patch* patch = ReplayPatch(index);
  // An insertion may also go behind the last line, hence <=. With 4 lines the positions 0 to 4
  // pass and 5 is ignored, whereas ReplayRemoveLine accepts 0 to 3.
  if (patch != nullptr && line <= patch->GetLines()) {
    S3DMeshEditorInterface::InsertLine(patch, line, position);
  }
}

void S3DMeshEditorBridge::ReplayInsertColumn(uint32_t index, uint32_t column, float position) {
  Patch* patch = ReplayPatch(index);
  if (patch != nullptr && column <= patch->GetColumns()) {
    S3DMeshEditorInterface::InsertColumn(patch, column, position);
  }
}

void S3DMeshEditorBridge::ReplayRemoveLine(uint32_t index, uint32_t line) {
  Patch* patch = ReplayPatch(index);
  if (patch != nullptr && line < patch->GetLines()) {
    S3DMeshEditorInterface::RemoveLine(patch, line);
  }
}

void S3DMeshEditorBridge::ReplayRemoveColumn(uint32_t index, uint32_t column) {
  Patch* patch = ReplayPatch(index);
  if (patch != nullptr && column < patch->GetColumns()) {
    S3DMeshEditorInterface::RemoveColumn(patch, column);
  }
}

void S3DMeshEditorBridge::ReplaySwapLine(uint32_t index, uint32_t a, uint32_t b) {
  Patch* patch = ReplayPatch(index);
  if (patch != nullptr && a < patch->GetLines() && b < patch->GetLines()) {
    S3DMeshEditorInterface::SwapLine(patch, a, b);
  }
}

// Shared by the two point replays. It narrows the selection in two steps, first to entries above
// weight 0 and then to points that belong to this mesh, which also drops entries whose patch did
// not resolve. It then edits the mesh directly, so nothing is replayed further.
void S3DMeshEditorBridge::ApplyPoints(const Selection& points, bool shrink, uint32_t flags) {
  PointSet above;
  S3DMeshEditor::SelectPointsAbove(0.0f, above, points);
  PointSet kept;
  KeepMeshPoints(*GetMeshEditor(), above, kept);
  if (kept.GetLength() == 0) {
    return;
  }
  if (shrink) {
    GetMeshEditor()->ShrinkPoints(kept, flags);
  } else {
    GetMeshEditor()->SetPointFlags(kept, flags);
  }
}

void S3DMeshEditorBridge::ReplayChangeDegeneratedPointFlag(const Selection& points, uint32_t flags) {
  ApplyPoints(points, false, flags);
}

void S3DMeshEditorBridge::ReplayShrinkPoints(const Selection& points, uint32_t flags) {
  ApplyPoints(points, true, flags);
}

void S3DMeshEditorBridge::ReplayUntiShrinkPoints(uint32_t index, uint32_t vertex) {
  Patch* patch = ReplayPatch(index);
  if (patch != nullptr && vertex < patch->GetVertexCount()) {
    GetMeshEditor()->UntiShrinkPoint({patch, vertex});
  }
}

void S3DMeshEditorBridge::ReplayUpdateVertex(const Selection&, const S3DMeshEditor*) {}

void S3DMeshEditorBridge::ReplayUpdateFace(const FaceSet& faces, const S3DMeshEditor* source) {
  if (source == nullptr) {
    return;
  }
  for (const PatchFace& entry : faces) {
    const uint32_t index = PatchAsIndex(entry.patch);
    const Patch* from = source->GetPatch(index);
    // The same index is looked up in both meshes, so the two patches correspond only as long as
    // both lists hold their patches in the same order.
    Patch* to = ReplayPatch(index);
    // The face must exist on both sides, since it is read from one patch and written to the other.
    // An entry that fails is passed over and the rest still apply.
    if (from == nullptr || to == nullptr || entry.face >= to->GetFaceCount() || entry.face >= from->GetFaceCount()) {
      continue;
    }
    // The shifter array may be shorter than the face list; a face beyond its end counts as not
    // rotated.
    const uint8_t shifter = entry.face < from->FaceShifter().GetLength() ? from->FaceShifter()[entry.face] : 0;
    to->SetFace(entry.face, from->FaceMap()[entry.face], shifter);
  }
  // Runs once after the loop rather than per face, and also when no entry could be applied.
  MarkMesh();
}

}  // namespace ZorvikGL
