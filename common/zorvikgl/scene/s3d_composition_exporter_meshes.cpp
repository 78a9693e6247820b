// ZorvikGL::S3DCompositionExporter: the walk over spaces and items, model
// meshes of edited meshes and mesh buffers once per instance, their names
// and groups, materials and textures, skin weights, rigid attachment, morph
// targets, markers and physics materials.
#include <algorithm>
#include <cstring>
#include <memory>
#include <cmath>
#include <limits>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_render_buffer_merge_buffer.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_bone_phys_material_serializer.h"
#include "common/zorvikgl/scene/s3d_composition_exporter.h"
#include "common/zorvikgl/scene/s3d_indirect_mesh_builder_serializer.h"
#include "common/zorvikgl/scene/s3d_item_instancing_serializer.h"
#include "common/zorvikgl/scene/s3d_marker_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_build_buffer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_patch.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"
#include "common/zorvikgl/scene/s3d_morph_mesh_controller.h"
#include "common/zorvikgl/scene/s3d_multi_instance_serializer.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_image.h"

namespace ZorvikGL {

namespace {

using Editor = S3DMeshEditor;
using Patch = S3DMeshEditor::Patch;
using CommonRows = S3DSceneComposer::CommonSerializer;

// A patch with this flag makes no model mesh, and therefore gets no morph target either.
constexpr uint32_t kPatchHidden = 0x4;
// Edited meshes and mesh buffers use the same id, so the engine's default material enters the
// model once, on first need, and is found there afterwards. The id holds an "@", so
// MergeMaterialsByIdSuffix renames it to "default_material".
constexpr const char16_t* kDefaultMaterialId = u"@default_material";
// Names tried for an unnamed texture ("%s.%03d").
constexpr uint32_t kTextureNameTries = 900;

// The global transformation of an item or a space.
void GlobalOf(S3DSceneComposer::ItemSerializer* item, S3DMatrix& matrix, S3DVector& position) {
  // The identity is set first so that an item that is neither a space nor a scene item still
  // leaves defined values.
  matrix.SetIdentity();
  position = {0.0, 0.0, 0.0};
  if (auto* space = vkl_cast<S3DScene::Space>(item)) {
    space->GetGlobalTransformation(&matrix, &position);
  } else if (auto* scene = vkl_cast<S3DScene::Item>(item)) {
    scene->GetGlobalTransformation(&matrix, &position);
  }
}

// (M, t) after (R, p): (M·R, M·p + t).
void ComposePlacement(const S3DMatrix& m, const S3DVector& t, const S3DMatrix& r, const S3DVector& p, S3DMatrix& outMatrix,
             S3DVector& outPosition) {
  // t is added after M has been applied and is not scaled by it: with M doubling, t = (1, 0, 0)
  // and p = (3, 0, 0) the position is (7, 0, 0).
  m.Multiply(outMatrix, r);
  m.TransformVector(outPosition, p);
  outPosition = {outPosition.x + t.x, outPosition.y + t.y, outPosition.z + t.z};
}

// Divisions of 0 and 1 leave the mesh as it is; 2 or more in one direction is enough to subdivide.
bool ExportSubdivides(const Editor::BuildParam& param) {
  return param.horizontalDivision >= 2 || param.verticalDivision >= 2;
}

bool IsMorph(S3DSceneComposer::Controller* controller) {
  return controller != nullptr && vkl_cast<S3DMorphMeshController>(controller) != nullptr;
}

// Morph controllers are kept out of the shaping because ExportMorphTargets exports them as
// separate targets. Applied here, their shape would be baked into the base mesh.
S3DMeshEditorSerializer::MeshController* ShapingModifier(S3DSceneComposer::Controller* controller) {
  return controller != nullptr && !IsMorph(controller) ? vkl_cast<S3DMeshEditorSerializer::MeshController>(controller)
                                                       : nullptr;
}

// The patch vertices its kept extra triangles name, in vertex order: the
// vertices a triangle list of the patch is emitted over.
std::vector<uint32_t> TriangleSources(const Patch& patch) {
  // Gives the link from emitted vertices back to patch vertices that the skin weights need. If the
  // kept triangles name vertices 0, 2 and 4 the answer is {0, 2, 4}, so emitted vertex 1 takes its
  // weight from patch vertex 2. The filter and the order must stay in step with what EmitTriangles
  // emits.
  const uint32_t n = patch.GetVertexCount();
  const uint32_t grid = patch.GetGridVertexCount();
  const SSystem::SArray<uint32_t>& corners = patch.ExtraTriangles();
  std::vector<uint8_t> used(n, 0);
  for (uint32_t t = 0; t < patch.GetTriangleCount(); ++t) {
    const uint32_t* v = &corners[3 * t];
    // In the face map the entries of extra triangles follow one entry per grid vertex, so with 12
    // grid vertices triangle 3 is entry 15. A triangle past the end of the map counts as 0 and is
    // dropped.
    const uint32_t face = grid + t;
    const int8_t value = face < patch.FaceMap().GetLength() ? patch.FaceMap()[face] : 0;
    // Only 1 and -1 mark a kept face, and a triangle with a corner outside the patch is left out,
    // which also keeps the writes to used in range.
    if (v[0] < n && v[1] < n && v[2] < n && (value == 1 || value == -1)) {
      used[v[0]] = used[v[1]] = used[v[2]] = 1;
    }
  }
  std::vector<uint32_t> sources;
  for (uint32_t v = 0; v < n; ++v) {
    if (used[v] != 0) {
      sources.push_back(v);
    }
  }
  return sources;
}

// Emits patch into target as one list: its grid quads, or, for a patch
// without grid, its extra triangles. The patch vertex each emitted vertex
// came from goes to sources.
void EmitPatch(S3DVertexBufferInterface* target, S3DMaterial* material, const Editor& mesh, Patch& patch,
               const Editor::BuildParam& param, std::vector<uint32_t>& sources) {
  Editor::BuildBuffer buffer;
  mesh.ListAttributeMaps(buffer.attributeMaps);
  // PrepareMesh has moved the positions before, so normals and corners are brought up to date
  // before one of the builders below runs.
  patch.UpdateFaceNormals();
  patch.UpdateCornerTable();
  // The edge method decides how vertices are split or shared, and with it how many are emitted.
  // Base mesh and morph targets go through this same choice with the same param, which is what
  // lets their vertex counts agree.
  switch (param.flags & Editor::buildEdgeMethodMask) {
    case Editor::buildPartialEdge:
      patch.BuildSmooth(buffer, param);
      break;
    case Editor::buildAllSmooth:
      patch.BuildShared(buffer);
      break;
    default:
      patch.BuildSeparate(buffer, param);
      break;
  }
  // Four corners make one quad. A grid that yields not even one falls through to the extra
  // triangles.
  if (patch.GetGridVertexCount() != 0 && buffer.quads.GetLength() >= 4) {
    Editor::EmitGridQuads(target, material, buffer, param);
    sources.assign(buffer.sources.begin(), buffer.sources.end());
    return;
  }
  Editor::EmitTriangles(target, material, patch, buffer, param);
  sources = TriangleSources(patch);
}

// The bounds of vertices, grown.
struct Bounds {
  // Starting from infinities lets the first vertex set both ends without a special case.
  double low[3] = {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
                   std::numeric_limits<double>::infinity()};
  double high[3] = {-std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                    -std::numeric_limits<double>::infinity()};
  bool any = false;

  void Add(const S3DVertexPosition* vertices, uint32_t count) {
    // A null array adds nothing and leaves any unset.
    for (uint32_t i = 0; vertices != nullptr && i < count; ++i) {
      const double v[3] = {vertices[i].x, vertices[i].y, vertices[i].z};
      for (int k = 0; k < 3; ++k) {
        low[k] = std::min(low[k], v[k]);
        high[k] = std::max(high[k], v[k]);
      }
      any = true;
    }
  }
  // Without vertices the sum would be infinity minus infinity, which is not a number, so the
  // origin is returned instead.
  S3DVector Centre() const {
    return any ? S3DVector{(low[0] + high[0]) * 0.5, (low[1] + high[1]) * 0.5, (low[2] + high[2]) * 0.5}
               : S3DVector{0.0, 0.0, 0.0};
  }
};

// The midpoint of the bounds of the vertices of meshes [first, first + count).
S3DVector CentreOfMeshes(S3DModelBuffer& model, unsigned first, unsigned count) {
  // This is the middle of the box and not the mean of the vertices: x values 0, 0, 0 and 4 give 2,
  // not 1.
  Bounds bounds;
  for (unsigned m = first; m < first + count; ++m) {
    if (const S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(m)) {
      bounds.Add(S3DModelBuffer::RunOf(model.m_arrayVertex, e->iFirstVertex, e->countVertex), e->countVertex);
    }
  }
  return bounds.Centre();
}

// A copy of every frame of image, owned by the caller.
ZGLImageObject* DuplicateImage(ZGLImageObject* image) {
  // Answers null when the image gives no info or the buffer cannot be made; the half-made copy is
  // then released by its unique_ptr.
  ZGLImageInfo info{};
  auto copy = std::make_unique<ZGLImage>();
  const unsigned frames = std::max(image->GetFrameCount(), 1u);
  if (image->GetImageInfo(&info) != 0 || copy->CreateBuffer(&info, 0, frames, 0) != 0) {
    return nullptr;
  }
  // Frames are copied by selecting them on both images, which changes the state of the source. Its
  // selection is therefore remembered here and put back after the loop.
  int half = 0;
  const int selected = image->GetSelectedFrame(&half);
  for (unsigned f = 0; f < frames; ++f) {
    image->SelectFrame(f, 0);
    copy->SelectFrame(f, 0);
    copy->CopyImage(image, 0, 0, nullptr);
  }
  // A negative answer for the selected frame is turned into frame 0 before the unsigned cast,
  // where it would become a huge index.
  image->SelectFrame(static_cast<unsigned>(std::max(selected, 0)), half);
  copy->SelectFrame(0, 0);
  return copy.release();
}

// A std::u16string must not be made from a null pointer, so null is read as empty text.
std::u16string Text(const char16_t* text) { return text != nullptr ? text : u""; }
std::u16string Decimal(uint64_t value) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + value % 10));
    value /= 10;
  } while (value != 0);
  return digits;
}

}  // namespace

// ExportItem branches on the same four kinds, so a new kind of geometry has to be added in both
// places. Markers and physics materials are exported too but do not count as geometry.
bool S3DCompositionExporter::IsGeometryItem(ItemSerializer* item) {
  return item != nullptr && (vkl_cast<S3DMeshEditorSerializer>(item) != nullptr ||
                             vkl_cast<S3DMeshBufferItemSerializer>(item) != nullptr ||
                             vkl_cast<S3DIndirectMeshBuilderSerializer>(item) != nullptr ||
                             vkl_cast<S3DMultiInstanceSerializer>(item) != nullptr);
}

// ---- the walk

void S3DCompositionExporter::ExportedPlacement(ItemSerializer* item, S3DMatrix& matrix, S3DVector& position) const {
  S3DMatrix r;
  S3DVector p;
  GlobalOf(item, r, p);
  ComposePlacement(m_options.matrix, m_options.translation, r, p, matrix, position);
}

// Child spaces come before the space's own items, and this order fixes the mesh indices and which
// item gets a plain name when names clash. The first result other than resultDone ends the whole
// walk and leaves in the model what was made so far. Spaces below the depth cap are left out
// without an error.
int S3DCompositionExporter::ExportSpaceMeshes(S3DScene::Space* space, unsigned depth) {
  if (depth > SSystem::kMaxSceneSpaceDepth) {
    return resultDone;
  }
  for (unsigned i = 0; i < space->GetChildSpaceCount(); ++i) {
    S3DScene::Space* child = space->GetChildSpace(i);
    // A hidden or suspended space takes its whole subtree with it unless exportAllSpaces is set.
    // The space the walk starts from is not tested.
    const bool hidden = (child->m_flags & (S3DScene::Space::flagHidden | S3DScene::Space::flagSuspended)) != 0;
    if (vkl_cast<SpaceSerializer>(child) == nullptr || (hidden && (m_options.flags & exportAllSpaces) == 0)) {
      continue;
    }
    if (const int result = ExportSpaceMeshes(child, depth + 1)) {
      return result;
    }
  }
  for (unsigned i = 0; i < space->GetItemCount(); ++i) {
    S3DScene::Item* item = space->GetItem(i);
    // Items that are not drawn are left out unless exportAllItems is set.
    if (item == nullptr || ((item->m_flags & S3DScene::Item::flagDraw) == 0 && (m_options.flags & exportAllItems) == 0)) {
      continue;
    }
    if (const int result = ExportItem(vkl_cast<ItemSerializer>(item))) {
      return result;
    }
  }
  return resultDone;
}

// The first cast that fits decides how the item is exported; an item of another kind is passed
// over with resultDone. Geometry comes from one item while placement, name and bone may come from
// another, as the indirect and multi-instance branches show.
int S3DCompositionExporter::ExportItem(ItemSerializer* item) {
  if (item == nullptr) {
    return resultDone;
  }
  // An edited mesh goes through its instance list in every case, so with an empty list it makes no
  // mesh. A mesh buffer does this only when instancing is switched on.
  if (auto* editor = vkl_cast<S3DMeshEditorSerializer>(item)) {
    return ExportInstances(item, editor->GetInstancingSerializer(), item);
  }
  if (auto* buffer = vkl_cast<S3DMeshBufferItemSerializer>(item)) {
    if (buffer->GetBooleanParameter(S3DMeshBufferItemSerializer::rowEnableInstancing)) {
      return ExportInstances(item, buffer->GetInstancingSerializer(), item);
    }
    // Without instancing the buffer is exported once at its own place, as instance 0.
    S3DMatrix m;
    S3DVector t;
    ExportedPlacement(item, m, t);
    return ExportMeshBuffer(buffer, m, t, 0, nullptr);
  }
  if (auto* indirect = vkl_cast<S3DIndirectMeshBuilderSerializer>(item)) {
    // The target supplies the geometry and materials, the indirect item the placement, the name
    // and the bone. Without a mesh buffer as target there is nothing to export.
    auto* source = vkl_cast<S3DMeshBufferItemSerializer>(indirect->GetTarget());
    if (source == nullptr) {
      return resultDone;
    }
    S3DMatrix m;
    S3DVector t;
    ExportedPlacement(item, m, t);
    return ExportMeshBuffer(source, m, t, 0, item);
  }
  if (auto* multi = vkl_cast<S3DMultiInstanceSerializer>(item)) {
    // The target is drawn at the instances of the "multi_instance" item and relative to that item;
    // the target's own transformation plays no part.
    ItemSerializer* target = multi->GetTarget();
    return target != nullptr ? ExportInstances(target, multi->GetInstancingSerializer(), item) : resultDone;
  }
  if (auto* material = vkl_cast<S3DBonePhysMaterialSerializer>(item)) {
    const char16_t* name = NameOf(item);
    // The name is the key in the model's map, so an unnamed physics material cannot be kept.
    if (name != nullptr && name[0] != 0) {
      m_pModel->m_mapPhysMaterial.Insert(name, material->GetPhysParams());
    }
    return resultDone;
  }
  if (vkl_cast<S3DMarkerItemSerializer>(item) != nullptr) {
    ExportMarker(item);
  }
  return resultDone;
}

int S3DCompositionExporter::ExportInstances(ItemSerializer* item, S3DItemInstancingSerializer* holder,
                                            ItemSerializer* placer) {
  if (holder == nullptr) {
    return resultDone;
  }
  // The matrices are gathered into a list of their own first. Their order matters: the position k
  // in this list is the instance number that goes into generated ids.
  std::vector<S4DMatrix> instances;
  auto take = [&](const SSystem::SArray<S4DMatrix>& list) { instances.insert(instances.end(), list.begin(), list.end()); };
  // A holder that uses its draw list is taken from that list alone. Otherwise its own matrices
  // come first, unless it shows collected ones only, and the collected ones follow.
  if (holder->UsesDrawList()) {
    take(holder->m_arrayDrawMatrices);
  } else {
    if (!holder->m_flagCollectedOnly) {
      take(holder->m_arrayMatrices);
    }
    take(holder->m_arrayCollectedMatrices);
  }
  S3DMatrix mr;
  S3DVector placed;
  ExportedPlacement(placer, mr, placed);
  // Only the 3×3 part is rounded to float here; the position in placed is left as computed.
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      mr.At(row, column) = static_cast<float>(mr.At(row, column));
    }
  }
  auto* editor = vkl_cast<S3DMeshEditorSerializer>(item);
  auto* buffer = vkl_cast<S3DMeshBufferItemSerializer>(item);
  for (uint32_t k = 0; k < instances.size(); ++k) {
    const S4DMatrix& instance = instances[k];
    S3DMatrix a;
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        a.At(row, column) = instance.At(row, column);
      }
    }
    S3DMatrix matrix;
    // An instance maps p to A·p + d, and the placer maps that on, so the whole is mr·A·p + (mr·d +
    // placed). With mr doubling, d = (1, 0, 0) and placed = (10, 0, 0) the instance ends up at
    // (12, 0, 0).
    mr.Multiply(matrix, a);
    S3DVector offset;
    mr.TransformVector(offset, S3DVector{instance.m14, instance.m24, instance.m34});
    const S3DVector translation{placed.x + offset.x, placed.y + offset.y, placed.z + offset.z};
    int result = resultDone;
    // An item that is neither an edited mesh nor a mesh buffer, which a "multi_instance" target
    // may be, makes nothing and counts as done.
    if (editor != nullptr) {
      result = ExportEditedMesh(editor, matrix, translation, k, placer);
    } else if (buffer != nullptr) {
      // A mesh buffer placed by instances builds and is named as itself.
      result = ExportMeshBuffer(buffer, matrix, translation, k, nullptr);
    }
    if (result != resultDone) {
      return result;
    }
  }
  return resultDone;
}

// ---- names

SSystem::SString S3DCompositionExporter::BaseName(ItemSerializer* placer) {
  // Called once per instance, so an unnamed item with three instances yields "mesh", "mesh1" and
  // "mesh2". A named item returns the same name each time, and the callers make the ids unique.
  const char16_t* name = NameOf(placer);
  if (name != nullptr && name[0] != 0) {
    return name;
  }
  // The counter is a member and moves past each name given out, so a number is not offered twice
  // even if the item ends up making no mesh.
  for (;; ++m_nUnnamed) {
    const std::u16string candidate = m_nUnnamed == 0 ? u"mesh" : u"mesh" + Decimal(m_nUnnamed);
    if (m_groups.count(candidate) == 0 && m_pModel->m_mapMeshGroup.Find(candidate.c_str()) < 0) {
      ++m_nUnnamed;
      return candidate.c_str();
    }
  }
}

SSystem::SString S3DCompositionExporter::UniqueMeshId(const SSystem::SString& stem, const SSystem::SString& suffix,
                                                      uint32_t from) const {
  // The suffix stays at the end so that the "@" part survives for the merge passes: stem "arm",
  // suffix "@body" and from 2 give "arm.2@body", then "arm.3@body". The id is not reserved here,
  // so the caller must insert it before asking again.
  for (uint64_t j = from;; ++j) {
    const SSystem::SString id = stem + SSystem::SString(u".") + SSystem::SString(Decimal(j).c_str()) + suffix;
    if (m_pModel->m_mapMeshGroup.Find(id.GetString()) < 0) {
      return id;
    }
  }
}

std::u16string S3DCompositionExporter::UniqueGroupName(const std::u16string& name, uint32_t instance) const {
  if (m_groups.count(name) == 0) {
    return name;
  }
  // The sum is made in 64 bits so that the largest instance number does not wrap to 0. A second
  // instance (index 1) of "arm" becomes "arm.2".
  for (uint64_t j = uint64_t{instance} + 1;; ++j) {
    const std::u16string candidate = name + u"." + Decimal(j);
    if (m_groups.count(candidate) == 0) {
      return candidate;
    }
  }
}

// ---- edited meshes

void S3DCompositionExporter::PrepareMesh(S3DMeshEditor& mesh, S3DMeshEditorSerializer* item, const S3DMatrix& matrix,
                                         const S3DVector& translation) {
  // Vertices are moved into model space before the patches are emitted, so the model's meshes need
  // no transformation of their own. The positions are written directly through references, hence
  // the patch must be told that its geometry changed.
  for (uint32_t i = 0; i < mesh.GetPatchCount(); ++i) {
    Patch* patch = mesh.GetPatch(i);
    for (Patch::Vector3& v : patch->Positions()) {
      S3DVector out;
      matrix.TransformVector(out, S3DVector{v.x, v.y, v.z});
      v = {static_cast<float>(out.x + translation.x), static_cast<float>(out.y + translation.y),
           static_cast<float>(out.z + translation.z)};
    }
    patch->MarkGeometryDirty();
  }
  // The update runs after all patches have moved, with the build parameters of the item's own
  // mesh, also when mesh is a morph target.
  mesh.SetUpdateNeeded();
  mesh.Update(item->GetMeshHolder().GetBuildParam());
}

namespace {

// The mesh item shows: its edited mesh through the shaping modifiers from
// first on (enabled or not) with edited as their edited mesh, subdivided
// as its build asks. shown holds the copy; the answer may be a modifier's
// own mesh.
S3DMeshEditor* ShownMesh(S3DMeshEditorSerializer* item, const S3DMeshEditor& source, S3DMeshEditor* edited,
                         uint32_t first, std::unique_ptr<S3DMeshEditor>& shown, std::unique_ptr<S3DMeshEditor>& finer) {
  // The modifiers start from a copy, so the item's own mesh stays as it was.
  shown = std::make_unique<S3DMeshEditor>();
  shown->Copy(source);
  S3DMeshEditor* current = shown.get();
  for (uint32_t c = first; c < item->GetControllerCount(); ++c) {
    if (auto* modifier = ShapingModifier(item->GetController(c))) {
      // A modifier may answer with another mesh or with null; null means going on with the mesh it
      // was given.
      S3DMeshEditor* result = modifier->ModifyMesh(current, edited);
      current = result != nullptr ? result : current;
    }
  }
  const Editor::BuildParam& param = item->GetMeshHolder().GetBuildParam();
  // The mesh must be up to date before it is subdivided. If the subdivision fails, the mesh is
  // exported undivided.
  if (ExportSubdivides(param)) {
    current->Update(param);
    finer = std::make_unique<S3DMeshEditor>();
    if (finer->Subdivide(*current, param) == 0) {
      current = finer.get();
    }
  }
  // The copy is complete before shown lets go of its old mesh, which current may still depend on.
  // Afterwards the result is owned by shown in every case, so callers can drop finer at once.
  if (current != shown.get()) {
    // Work on a copy of our own: the mesh is moved into model space.
    auto copy = std::make_unique<S3DMeshEditor>();
    copy->Copy(*current);
    shown = std::move(copy);
    current = shown.get();
  }
  return current;
}

}  // namespace

int S3DCompositionExporter::ExportEditedMesh(S3DMeshEditorSerializer* item, const S3DMatrix& matrix,
                                             const S3DVector& translation, uint32_t instance, ItemSerializer* placer) {
  // Materials are resolved before the mesh is built, so that strict mode can give up on this
  // instance before any of its meshes reach the model.
  S3DMaterial* slots[S3DMeshEditorSerializer::kSlots] = {};
  for (uint32_t i = 0; i < S3DMeshEditorSerializer::kSlots; ++i) {
    const char16_t* name = item->GetCommandParameter(S3DMeshEditorSerializer::rowMaterial0 + i);
    S3DMaterial* source = item->GetSlotMaterial(i);
    if (name == nullptr || name[0] == 0) {
      continue;
    }
    // A material that is named but not loaded ends a strict export. Otherwise the slot stays null
    // and receives the default material once a patch needs it.
    if (source == nullptr) {
      if (Strict()) {
        return resultMissing;
      }
      continue;
    }
    slots[i] = ExportMaterial(source, name);
    if (slots[i] == nullptr && Strict()) {
      return resultMissing;
    }
  }
  std::unique_ptr<S3DMeshEditor> shown, finer;
  S3DMeshEditor& mesh = *ShownMesh(item, item->GetMeshHolder(), &item->GetMeshHolder(), 0, shown, finer);
  finer.reset();
  const bool withBones = (m_options.flags & exportWithoutBones) == 0;
  // The mesh is either skinned through its weight maps or bound rigidly to one bone, not both.
  // exportWithoutBones turns off the two alike.
  const bool skinned =
      withBones && item->GetBooleanParameter(S3DMeshEditorSerializer::rowEnableBone) && item->HasBoundBones();
  std::vector<S3DModelBoneSpace*> mapBones(mesh.GetWeightMapCount(), nullptr);
  S3DModelBoneSpace* rigid = nullptr;
  if (skinned) {
    // Weights are limited or normalised on the whole mesh before patches are emitted, because the
    // loop below copies them vertex by vertex as they stand.
    if (m_options.flags & exportLimitBoneWeights) {
      mesh.LimitBoneWeights();
    } else {
      mesh.NormalizeBoneWeights();
    }
    for (uint32_t w = 0; w < mesh.GetWeightMapCount(); ++w) {
      // Only a weight map with flag 0x1 is looked up as a bone, by its name in the composition. It
      // stays null if no such item exists or no bone was made for it, and its weights are then not
      // exported.
      ItemSerializer* bone = (mesh.GetWeightMapInfo(w).flags & 0x1) != 0
                                 ? m_pComposition->FindItem(mesh.GetWeightMapName(w).GetString())
                                 : nullptr;
      auto found = bone != nullptr ? m_boneOf.find(bone) : m_boneOf.end();
      mapBones[w] = found != m_boneOf.end() ? found->second : nullptr;
    }
  } else if (withBones) {
    // The search starts at the placer, so a mesh drawn by a "multi_instance" item follows the bone
    // above that item and not the one above the mesh.
    rigid = FindAncestorBone(placer);
  }
  PrepareMesh(mesh, item, matrix, translation);
  const Editor::BuildParam& param = item->GetMeshHolder().GetBuildParam();
  const SSystem::SString base = BaseName(placer);
  const std::u16string baseText = base.GetString();
  // The name is cut before the "@" so that patch names and numbers can go in between: "arm@body"
  // with patch "p" becomes "arm.p@body". Unlike SuffixOf, the suffix here keeps its "@".
  const size_t at = baseText.find(u'@');
  const std::u16string stem = at == std::u16string::npos ? baseText : baseText.substr(0, at);
  const std::u16string suffix = at == std::u16string::npos ? u"" : baseText.substr(at);
  // One group name per material slot, chosen when the first patch of that slot is emitted and used
  // for the rest of this instance.
  std::u16string groupOf[S3DMeshEditorSerializer::kSlots];
  // The first model mesh of each patch, or -1 for a patch that made none. ExportMorphTargets uses
  // it to find the mesh a target belongs to.
  std::vector<int> patchMeshes(mesh.GetPatchCount(), -1);
  for (uint32_t j = 0; j < mesh.GetPatchCount(); ++j) {
    Patch* patch = mesh.GetPatch(j);
    const uint32_t s = patch->GetLayer();
    // The layer of a patch is its material slot, so a layer beyond the slots has no material to
    // use and is left out with the hidden patches.
    if ((patch->GetFlags() & kPatchHidden) != 0 || s >= S3DMeshEditorSerializer::kSlots) {
      continue;
    }
    if (slots[s] == nullptr) {
      slots[s] = ExportMaterial(S3DVertexBufferInterface::GetEngineDefaultMaterial(), kDefaultMaterialId);
    }
    // Emitting can add no mesh at all, so the count before and after tells which model meshes
    // belong to the patch.
    const unsigned first = m_pModel->GetMeshEntryCount();
    std::vector<uint32_t> sources;
    EmitPatch(m_pModel, slots[s], mesh, *patch, param, sources);
    const unsigned added = m_pModel->GetMeshEntryCount() - first;
    if (added == 0) {
      continue;
    }
    patchMeshes[j] = static_cast<int>(first);
    MeshInfo info;
    info.iFirstMesh = first;
    info.countMesh = added;
    info.vCenter = CentreOfMeshes(*m_pModel, first, added);
    const std::u16string patchName = patch->GetName().GetString() != nullptr ? patch->GetName().GetString() : u"";
    const std::u16string dotted = stem + (mesh.GetPatchCount() > 1 ? u"." + patchName : u"");
    SSystem::SString id = (dotted + suffix).c_str();
    // On a clash the patch name goes in even if there is just one patch. With "arm" taken by the
    // first instance and a patch "p", the second instance (index 1) gets "arm.p.2".
    if (m_pModel->m_mapMeshGroup.Find(id.GetString()) >= 0) {
      id = UniqueMeshId((stem + u"." + patchName).c_str(), suffix.c_str(), instance + 1);
    }
    m_pModel->m_mapMeshGroup.Insert(id.GetString(), info);
    // Slot 0 uses the base name and slot 2 of "arm" asks for "arm.2". As the name is made unique
    // here, patches share a group only within one instance and one slot, and MergeMeshGroups does
    // not join different instances.
    if (groupOf[s].empty()) {
      groupOf[s] = UniqueGroupName(s == 0 ? baseText : baseText + u"." + Decimal(s), instance);
    }
    m_groups[groupOf[s]].push_back(info);
    for (unsigned m = first; m < first + added; ++m) {
      const S3DModelBuffer::MeshEntry* e = m_pModel->GetMeshEntry(m);
      std::vector<float> weights(e->countVertex, 0.0f);
      for (uint32_t w = 0; w < mapBones.size(); ++w) {
        if (mapBones[w] == nullptr) {
          continue;
        }
        // sources leads from the emitted vertex back to its patch vertex, since emission may split
        // or drop vertices. Vertices beyond sources keep weight 0, as do those of a patch that
        // lacks the weight map.
        for (uint32_t v = 0; v < e->countVertex && v < sources.size(); ++v) {
          const uint32_t source = sources[v];
          weights[v] = w < patch->GetWeightMapCount() && source < patch->GetVertexCount() ? patch->GetWeight(w, source)
                                                                                          : 0.0f;
        }
        BindMesh(mapBones[w], m, weights.data());
      }
      if (rigid != nullptr) {
        BindMesh(rigid, m, nullptr);
      }
    }
  }
  // mesh refers to the object released here and must not be used below this line.
  // ExportMorphTargets makes copies of its own.
  shown.reset();
  ExportMorphTargets(item, matrix, translation, instance, patchMeshes);
  return resultDone;
}

void S3DCompositionExporter::ExportMorphTargets(S3DMeshEditorSerializer* item, const S3DMatrix& matrix,
                                                const S3DVector& translation, uint32_t instance,
                                                const std::vector<int>& patchMeshes) {
  const Editor::BuildParam& param = item->GetMeshHolder().GetBuildParam();
  S3DModelBuffer* libraries = Libraries();
  // Each morph controller becomes one target per patch mesh, built the same way as the base mesh
  // so that vertex v means the same vertex in both.
  for (uint32_t c = 0; c < item->GetControllerCount(); ++c) {
    auto* morph = vkl_cast<S3DMorphMeshController>(item->GetController(c));
    if (morph == nullptr) {
      continue;
    }
    const std::u16string name = Text(morph->GetItemIdentity());
    std::unique_ptr<S3DMeshEditor> shown, finer;
    // The modifiers start at c + 1: those before the morph controller are not applied to its
    // target.
    S3DMeshEditor& target = *ShownMesh(item, morph->GetTarget(), &morph->GetTarget(), c + 1, shown, finer);
    finer.reset();
    PrepareMesh(target, item, matrix, translation);
    // Patches are paired with the base mesh by index, not by name; patches that either side lacks
    // are passed over.
    for (uint32_t j = 0; j < target.GetPatchCount() && j < patchMeshes.size(); ++j) {
      S3DModelBuffer::MeshEntry* entry = patchMeshes[j] >= 0 ? m_pModel->GetMeshEntry(unsigned(patchMeshes[j])) : nullptr;
      if (entry == nullptr) {
        continue;
      }
      // The target is emitted into a model of its own to get its final vertices without adding a
      // mesh to the export. It is released at the end of the round.
      S3DModelBuffer scratch;
      std::vector<uint32_t> sources;
      EmitPatch(&scratch, entry->material, target, *target.GetPatch(j), param, sources);
      const S3DModelBuffer::MeshEntry* made = scratch.GetMeshEntry(0);
      // A target works vertex by vertex, so one with another vertex count than its base mesh
      // cannot be matched and is left out.
      if (made == nullptr || made->countVertex != entry->countVertex) {
        continue;
      }
      auto* vertices = new S3DModelBuffer::MeshVertices;
      vertices->countVertex = made->countVertex;
      const S3DVertexPosition* p = S3DModelBuffer::RunOf(scratch.m_arrayVertex, made->iFirstVertex, made->countVertex);
      const S3DVertexPosition* n = S3DModelBuffer::RunOf(scratch.m_arrayNormal, made->iFirstNormal, made->countVertex);
      for (uint32_t v = 0; v < made->countVertex; ++v) {
        if (p != nullptr) {
          vertices->arrayVertex.Add(p[v]);
        }
        if (n != nullptr) {
          vertices->arrayNormal.Add(n[v]);
        }
        // The first extension word of a vertex holds the bits of a float, read with memcpy because
        // the array stores integers. With 2 words per vertex, vertex 3 reads word 6.
        if (made->countExtendAttr != 0 && v * made->countExtendAttr < made->arrayExtendAttr.GetLength()) {
          float value;
          std::memcpy(&value, &made->arrayExtendAttr[v * made->countExtendAttr], sizeof(value));
          vertices->arrayWeight.Add(value);
        }
      }
      vertices->arrayUV = made->arrayUV;
      vertices->arrayColor = made->arrayColor;
      const std::u16string patchName = Text(target.GetPatch(j)->GetName().GetString());
      std::u16string id = target.GetPatchCount() > 1 ? name + u"." + patchName : name;
      // Targets are in model space, so each instance needs its own. If "smile" is taken, the
      // second instance (index 1) with patch "p" gets "smile.p.2"; the patch name goes in here
      // even for a single patch.
      for (uint64_t k = uint64_t{instance} + 1; libraries->m_mapMorphMesh.Find(id.c_str()) >= 0; ++k) {
        id = name + u"." + patchName + u"." + Decimal(k);
      }
      libraries->AddMorphMesh(id.c_str(), vertices);
      entry->arrayMorphTarget.Add(new SSystem::SString(id.c_str()));
    }
  }
}

// Expects the vertices and the bone's rest position both in model space. A null bone is allowed
// and does nothing, which ExportMeshBuffer relies on for items without a bone.
void S3DCompositionExporter::BindMesh(S3DModelBoneSpace* bone, unsigned mesh, const float* weights) {
  const S3DModelBuffer::MeshEntry* e = m_pModel->GetMeshEntry(mesh);
  if (bone == nullptr || e == nullptr || e->iFirstVertex < 0) {
    return;
  }
  S3DMatrix r, inverse;
  S3DVector p, back;
  bone->GetGlobalTransform(r, p);
  // The inverse of x = R·y + p is y = R⁻¹·x − R⁻¹·p, so back is negated when it goes into the last
  // column. For an unrotated bone at (5, 0, 0), the vertex (6, 0, 0) becomes (1, 0, 0) in the
  // bone's frame.
  inverse.Inverse(r);
  inverse.TransformVector(back, p);
  float matrices[2][16];
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      matrices[0][row * 4 + column] = static_cast<float>(inverse.At(row, column));
    }
  }
  // The matrix is stored row by row, which puts the translation at 3, 7 and 11 and the row 0, 0,
  // 0, 1 at the end.
  matrices[0][3] = static_cast<float>(-back.x);
  matrices[0][7] = static_cast<float>(-back.y);
  matrices[0][11] = static_cast<float>(-back.z);
  matrices[0][12] = matrices[0][13] = matrices[0][14] = 0.0f;
  matrices[0][15] = 1.0f;
  S3DModelBoneEntry::SetIdentity(matrices[1]);
  bone->SetMeshMatrices(static_cast<int32_t>(mesh), matrices[0], matrices[1]);
  uint32_t first = static_cast<uint32_t>(e->iFirstVertex), count = e->countVertex;
  if (bone->m_mapWeight.SetRange(first, count) != 0) {
    return;
  }
  // weights counts from the mesh's first vertex. Indexing relative to start keeps it right even if
  // the lock answers another first: with start 100 and first 104, run[0] takes weights[4].
  const uint32_t start = first;
  if (float* run = bone->m_mapWeight.Lock(first, count)) {
    for (uint32_t i = 0; i < count; ++i) {
      run[i] = weights != nullptr ? weights[first - start + i] : 1.0f;
    }
    bone->m_mapWeight.Unlock(true);
  }
}

// ---- mesh buffers

int S3DCompositionExporter::ExportMeshBuffer(S3DMeshBufferItemSerializer* item, const S3DMatrix& matrix,
                                             const S3DVector& translation, uint32_t instance, ItemSerializer* indirect) {
  // The arrays below hold four slots, so further materials of the item are cut off here.
  const uint32_t count = std::min<uint32_t>(item->GetMaterialCount(), 4);
  S3DMaterial* slots[4] = {};
  for (uint32_t i = 0; i < count; ++i) {
    const SSystem::SString& name = item->GetSlotMaterialName(i);
    S3DMaterial* source = item->GetSlotMaterial(i);
    if (name.IsEmpty()) {
      continue;
    }
    // Same rule as for edited meshes: strict mode stops before a mesh is made, otherwise the slot
    // falls back to the default material later.
    if (source == nullptr) {
      if (Strict()) {
        return resultMissing;
      }
      continue;
    }
    slots[i] = ExportMaterial(source, name.GetString());
    if (slots[i] == nullptr && Strict()) {
      return resultMissing;
    }
  }
  std::unique_ptr<S3DRenderBuffer> buffers[4];
  S3DVertexBufferInterface* targets[4] = {};
  // One scratch buffer per slot, so geometry of different materials ends up in separate model
  // meshes. The item's own material is attached for the build; the exported mesh gets slots[i]
  // instead.
  for (uint32_t i = 0; i < count; ++i) {
    buffers[i] = std::make_unique<S3DRenderBuffer>();
    buffers[i]->AttachDefaultMaterial(item->GetSlotMaterial(i));
    targets[i] = buffers[i].get();
    // A plain mesh buffer puts in its own data before the controllers run. For an indirect item
    // the buffers start empty and are filled by the build below.
    if (indirect == nullptr) {
      item->GetMeshData(i).RenderTo(buffers[i].get());
    }
  }
  {
    // The scene lives just for this build and is gone before the buffers are read.
    S3DScene scene;
    S3DMeshBufferItemSerializer::BuildWithControllers(&scene, indirect != nullptr ? indirect : item, targets, count);
  }
  ItemSerializer* named = indirect != nullptr ? indirect : item;
  const SSystem::SString base = BaseName(named);
  S3DModelBoneSpace* rigid = (m_options.flags & exportWithoutBones) == 0 ? FindAncestorBone(named) : nullptr;
  S3DRenderBuffer::MergeBuffer merge;
  for (uint32_t i = 0; i < count; ++i) {
    merge.Reset();
    // A slot that fails to merge or holds no vertices is skipped but keeps its number: with three
    // slots and the second empty, the ids end in ".0" and ".2".
    if (merge.AppendVertexBuffer(buffers[i].get()) != 0 || merge.GetVertexCount() == 0) {
      continue;
    }
    const uint32_t n = merge.GetVertexCount();
    // The positions are copied because they are moved into model space, while w is carried over
    // unchanged.
    std::vector<S3DVertexPosition> positions(merge.GetPositions(), merge.GetPositions() + n);
    std::vector<S3DVertexPosition> normals;
    for (S3DVertexPosition& v : positions) {
      S3DVector out;
      matrix.TransformVector(out, S3DVector{v.x, v.y, v.z});
      v = {static_cast<float>(out.x + translation.x), static_cast<float>(out.y + translation.y),
           static_cast<float>(out.z + translation.z), v.w};
    }
    if (merge.GetNormals() != nullptr) {
      normals.assign(merge.GetNormals(), merge.GetNormals() + n);
      // Normals take the matrix without the translation and are brought back to unit length, since
      // the matrix may scale. A zero normal stays zero instead of being divided by zero.
      for (S3DVertexPosition& v : normals) {
        S3DVector out;
        matrix.TransformVector(out, S3DVector{v.x, v.y, v.z});
        const double length = out.Length();
        const double scale = length > 0.0 ? 1.0 / length : 1.0;
        v = {static_cast<float>(out.x * scale), static_cast<float>(out.y * scale), static_cast<float>(out.z * scale),
             v.w};
      }
    }
    if (slots[i] == nullptr) {
      slots[i] = ExportMaterial(S3DVertexBufferInterface::GetEngineDefaultMaterial(), kDefaultMaterialId);
    }
    // The index the new mesh will get, read before it is added at the end. If adding fails, no
    // info, extension words or binding are made for it.
    const unsigned mesh = m_pModel->GetMeshEntryCount();
    if (m_pModel->AddIndexedPrimitiveList(slots[i], 0, merge.GetType(), merge.GetIndexCount(), n, positions.data(),
                                          normals.empty() ? nullptr : normals.data(), merge.GetTextureCoordinates(),
                                          merge.GetColors(), merge.GetIndices()) != 0) {
      continue;
    }
    if (merge.GetExtensionWords() != 0) {
      m_pModel->SetExtendVertexAttribute(mesh, merge.GetExtensionWords(), n, merge.GetExtensions());
    }
    MeshInfo info;
    info.iFirstMesh = mesh;
    info.countMesh = 1;
    Bounds bounds;
    bounds.Add(positions.data(), n);
    info.vCenter = bounds.Centre();
    // Slots are numbered only if the item has two or more. With "box.0" taken, the second instance
    // (index 1) gets "box.0.2". These meshes do not go into m_groups, so MergeMeshGroups leaves
    // them alone.
    SSystem::SString id = count >= 2 ? base + SSystem::SString(u".") + SSystem::SString(Decimal(i).c_str()) : base;
    if (m_pModel->m_mapMeshGroup.Find(id.GetString()) >= 0) {
      id = UniqueMeshId(id, u"", instance + 1);
    }
    m_pModel->m_mapMeshGroup.Insert(id.GetString(), info);
    BindMesh(rigid, mesh, nullptr);
  }
  return resultDone;
}

// ---- markers

void S3DCompositionExporter::ExportMarker(ItemSerializer* item) {
  const char16_t* name = NameOf(item);
  auto* marker = vkl_cast<S3DMarkerItemSerializer>(item);
  if (name == nullptr || marker == nullptr) {
    return;
  }
  // The item's parent frame mapped through the export transformation.
  S3DMatrix parentMatrix, frame;
  S3DVector parentPosition, framePosition;
  parentMatrix.SetIdentity();
  parentPosition = {0.0, 0.0, 0.0};
  // The marker's position and direction are relative to its parent space, so the parent's global
  // frame is used and not the marker's own. Without a parent the identity stands.
  if (S3DScene::Space* parent = vkl_cast<S3DScene::Item>(item)->GetParentSpace()) {
    parent->GetGlobalTransformation(&parentMatrix, &parentPosition);
  }
  ComposePlacement(m_options.matrix, m_options.translation, parentMatrix, parentPosition, frame, framePosition);
  auto* record = new S3DModelMarker;
  record->kind = marker->GetMarkerType();
  record->shape = marker->GetShapeType();
  record->collider_index = marker->GetIntegerParameter(S3DMarkerItemSerializer::rowColliderClass);
  S3DQuaternion q;
  q.FromMatrix(marker->GetMatrixParameter(CommonRows::rowRotation));
  record->q0 = static_cast<float>(q.q0);
  record->q1 = static_cast<float>(q.q1);
  record->q2 = static_cast<float>(q.q2);
  record->q3 = static_cast<float>(q.q3);
  S3DVector position;
  frame.TransformVector(position, marker->GetVectorParameter(CommonRows::rowPosition));
  position = {position.x + framePosition.x, position.y + framePosition.y, position.z + framePosition.z};
  S3DVector direction;
  frame.TransformVector(direction, marker->GetVectorParameter(S3DMarkerItemSerializer::rowDirection));
  // A zero direction has no length to divide by and stays zero.
  if (direction.Length() > 0.0) {
    direction.Normalize();
  }
  S3DVector zoom;
  frame.TransformVector(zoom, marker->GetVectorParameter(CommonRows::rowZoom));
  record->radius = static_cast<float>(marker->GetScalarParameter(S3DMarkerItemSerializer::rowRadius));
  record->length = static_cast<float>(marker->GetScalarParameter(S3DMarkerItemSerializer::rowLength));
  // Climbs from the marker itself to the nearest item or space that has a bone, stopping short of
  // the root. Without one the position stays in model space and ref_bone is not set.
  for (ItemSerializer* at = item; at != nullptr && at != static_cast<ItemSerializer*>(m_pRoot);
       at = at->GetParentSpaceSerializer()) {
    if (m_boneOf.count(at) == 0) {
      continue;
    }
    S3DMatrix m;
    S3DVector p;
    GlobalOf(at, m, p);
    // The bone's origin goes through the export transformation like the position, so the
    // difference is taken within one space. A marker at (5, 2, 0) with its bone at (5, 0, 0) gets
    // (0, 2, 0); the axes remain those of the model.
    const S3DVector origin = Exported(p);
    position = {position.x - origin.x, position.y - origin.y, position.z - origin.z};
    const char16_t* bone = NameOf(at);
    record->ref_bone = bone != nullptr ? bone : u"";
    break;
  }
  record->x = static_cast<float>(position.x);
  record->y = static_cast<float>(position.y);
  record->z = static_cast<float>(position.z);
  record->dx = static_cast<float>(direction.x);
  record->dy = static_cast<float>(direction.y);
  record->dz = static_cast<float>(direction.z);
  record->sx = static_cast<float>(zoom.x);
  record->sy = static_cast<float>(zoom.y);
  record->sz = static_cast<float>(zoom.z);
  Libraries()->m_mapMarker.Insert(name, record);
}

// ---- materials and textures

S3DMaterial* S3DCompositionExporter::ExportMaterial(S3DMaterial* source, const char16_t* id) {
  S3DMaterialLibrary& library = Libraries()->m_libMaterial;
  // The id alone decides: once it is in the library that material is used, whatever source is.
  // This lets instances and items share one copy.
  if (S3DMaterial* found = library.FindMaterial(id)) {
    return found;
  }
  if (source == nullptr) {
    return nullptr;
  }
  // A shared material is the composition's own object, so its textures are neither copied nor
  // checked for strict mode.
  if (m_options.flags & exportShareMaterials) {
    library.AddBorrowedMaterial(id, source);
    return source;
  }
  auto* material = new S3DMaterial;
  material->front = source->front;
  material->back = source->back;
  material->m_flagBackSurface = source->m_flagBackSurface;
  // The material must be in the library before its textures are exported, because ExportTexture
  // looks up its id there to name unnamed textures.
  library.AddMaterial(id, material);
  for (bool back : {false, true}) {
    if (back && source->m_flagBackSurface == 0) {
      break;
    }
    for (uint32_t slot = 0; slot < textureMaxCount; ++slot) {
      const S3DMaterial::Texture& texture = source->Textures(back)[slot];
      if (texture.pImage != nullptr) {
        // A slot with an image is exported. A slot with a name but no image refers to a texture
        // that is not loaded, which strict mode answers with null.
        ExportTexture(*material, *source, slot, back);
      } else if (!texture.strName.IsEmpty() && Strict()) {
        return nullptr;
      }
    }
  }
  return material;
}

void S3DCompositionExporter::ExportTexture(S3DMaterial& target, const S3DMaterial& source, uint32_t slot, bool back) {
  const S3DMaterial::Texture& from = source.Textures(back)[slot];
  // Keyed by the source image, so an image used by several slots or materials enters the library
  // once.
  auto found = m_textures.find(from.pImage);
  if (found == m_textures.end()) {
    S3DTextureLibrary& library = Libraries()->m_libTexture;
    SSystem::SString name = from.strName;
    // The name comes from the slot, else from the composer's texture library, else it is made up
    // from the material's id below.
    if (name.IsEmpty()) {
      S3DTextureLibrary& composer = m_pComposition->GetComposer()->GetAssets().TextureLibrary();
      const int index = composer.IndexOf(from.pImage);
      if (const char16_t* known = index >= 0 ? composer.GetTextureNameAt(index) : nullptr) {
        name = known;
      }
    }
    const int materialIndex = Libraries()->m_libMaterial.IndexOf(&target);
    const SSystem::SString materialId =
        materialIndex >= 0 ? Libraries()->m_libMaterial.GetMaterialIDAt(unsigned(materialIndex)) : SSystem::SString();
    // Counting starts at the slot number and goes on until a name is free: slot 2 of "skin" tries
    // "skin.002", then "skin.003". The three digits do not wrap as long as the slot is below 100.
    for (uint32_t a = slot; name.IsEmpty() && a < slot + kTextureNameTries; ++a) {
      char16_t digits[4] = {char16_t(u'0' + a / 100 % 10), char16_t(u'0' + a / 10 % 10), char16_t(u'0' + a % 10), 0};
      const SSystem::SString candidate = materialId + SSystem::SString(u".") + SSystem::SString(digits);
      if (library.GetTexture(candidate.GetString(), true) == nullptr) {
        name = candidate;
      }
    }
    ZGLImageObject* texture = from.pImage;
    if (m_options.flags & exportShareTextures) {
      library.AddBorrowedTexture(name.GetString(), texture);
    } else {
      texture = DuplicateImage(from.pImage);
      // Nothing is recorded when the copy fails, so the next slot with the same image tries again.
      if (texture == nullptr) {
        return;
      }
      library.AddTexture(name.GetString(), texture);
    }
    found = m_textures.emplace(from.pImage, TextureEntry{texture, name}).first;
  }
  // The image and its name are shared between slots, but flags and parameters come from this very
  // slot, so one texture can be applied differently in two places.
  S3DMaterial::Texture& to = target.Textures(back)[slot];
  to.pImage = found->second.texture;
  to.strName = found->second.name;
  to.flagsTexture = from.flagsTexture;
  to.fpApply = from.fpApply;
  to.fpParam1 = from.fpParam1;
  target.NotifyModified();
}

}  // namespace ZorvikGL
