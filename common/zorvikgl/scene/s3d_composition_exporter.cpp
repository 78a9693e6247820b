// ZorvikGL::S3DCompositionExporter: the entry, the caps, the pose and the
// bone tree.
#include "common/zorvikgl/scene/s3d_composition_exporter.h"

#include <cmath>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material_library.h"
#include "common/zorvikgl/render3d/s3d_model_bone_space.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_common_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_xml.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/s3d_bone_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor_serializer.h"

namespace ZorvikGL {

namespace {

using CommonRows = S3DSceneComposer::CommonSerializer;

constexpr uint32_t kRowVisible = CommonRows::rowVisible;
constexpr uint32_t kRowPoseWeight = S3DBoneSerializer::rowPoseWeight;
// Bend directions count from this length on.
constexpr double kMinBendLength = 1e-7;

CommonRows* CommonOf(S3DSceneComposer::ItemSerializer* item) { return vkl_cast<CommonRows>(item); }

// The sequencer of row index of item, or null.
S3DSceneComposer::Sequencer* TrackOf(S3DSceneComposer::ItemSerializer* item, uint32_t index) {
  return item != nullptr ? item->GetParameterSequencer(index) : nullptr;
}

// A null item has no track, so callers may pass the result of a failed cast.
bool HasPlacementTrack(S3DSceneComposer::ItemSerializer* item) {
  return TrackOf(item, CommonRows::rowPosition) != nullptr || TrackOf(item, CommonRows::rowRotation) != nullptr ||
         TrackOf(item, CommonRows::rowZoom) != nullptr;
}

// Whether item is a "mesh_editor" item whose mesh is skinned to bones of
// its composition.
bool IsSkinnedEditor(S3DSceneComposer::ItemSerializer* item) {
  // Such a mesh follows the bones it is bound to, so ExportBones neither makes a bone for the item
  // nor counts it as rigid geometry.
  auto* editor = vkl_cast<S3DMeshEditorSerializer>(item);
  return editor != nullptr && editor->GetBooleanParameter(S3DMeshEditorSerializer::rowEnableBone) &&
         editor->HasBoundBones();
}

float ExportFloat(double value) { return static_cast<float>(value); }

}  // namespace

// ---- entries

int S3DCompositionExporter::ExportModel(S3DModelBuffer* model, Composition*, Composition* composition,
                                        const EXPORT_PARAMETER* options) {
  // The composition serves both as the source of names and frame count and as the root space to
  // walk; the second parameter is ignored.
  return ExportComposition(model, composition, composition, options);
}

int S3DCompositionExporter::ExportComposition(S3DModelBuffer* model, Composition* composition, SpaceSerializer* root,
                                              const EXPORT_PARAMETER* options) {
  if (model == nullptr || composition == nullptr || root == nullptr) {
    return resultRefused;
  }
  // Stands in for null options. The exporter keeps no state between calls: a new one is made for
  // the one run.
  const EXPORT_PARAMETER defaults;
  S3DCompositionExporter exporter(model, composition, root, options != nullptr ? *options : defaults);
  return exporter.Run();
}

S3DCompositionExporter::S3DCompositionExporter(S3DModelBuffer* model, Composition* composition, SpaceSerializer* root,
                                               const EXPORT_PARAMETER& options)
    : m_pModel(model), m_pComposition(composition), m_pRoot(root), m_options(options) {
  if (S3DSceneComposer::CompositionInfo* info = composition->GetInfo()) {
    m_nFrames = info->m_nTotalFrames;
  }
}

S3DCompositionExporter::~S3DCompositionExporter() {
  // Set only when SetUpPose kept the pose out of the pose library; a pose handed to the library
  // must not be deleted here.
  if (m_flagOwnPose) {
    delete m_pPose;
  }
}

int S3DCompositionExporter::Run() {
  // Tested before anything is added, so a refused export leaves the model as it was.
  if (!FitsCaps()) {
    return resultRefused;
  }
  // The pose must exist before the bone walk, which writes joints and mesh selectors into it
  // through m_pPose.
  SetUpPose();
  if ((m_options.flags & exportWithoutBones) == 0) {
    ExportBones(m_pRoot, false, 0);
    // A separate pass, because ExportBones visits inner spaces first: when a bone is made, the
    // bone of its parent space does not exist yet.
    LinkBones();
  }
  if (m_options.flags & exportMaterialLibraries) {
    ExportMaterialLibraries();
  }
  // Any non-zero result ends the run here, before the finishing and merging passes below.
  if (const int result = ExportSpaceMeshes(m_pRoot, 0)) {
    return result;
  }
  m_pModel->UpdateBoneNames();
  m_pModel->RebuildRenderBuffer();
  m_pModel->ApplyBoneWeights();
  m_pModel->ApplyMorphTargets();
  // Runs ahead of the merge by material, so that pass walks the library as this one left it.
  // Merging by material takes precedence over merging mesh groups when both flags are set.
  if (m_options.flags & exportMergeByMaterialId) {
    MergeMaterialsByIdSuffix();
  }
  if (m_options.flags & exportMergeByMaterial) {
    S3DMaterialLibrary& library = Libraries()->m_libMaterial;
    for (unsigned i = 0; i < library.GetMaterialCount(); ++i) {
      m_pModel->MergeMeshesByMaterial(library.GetMaterialAt(i));
    }
  } else if (m_options.flags & exportMergeMeshGroups) {
    MergeMeshGroups();
  }
  if (m_options.flags & exportMergeByMeshId) {
    MergeMeshesByIdSuffix();
  }
  if (m_options.flags & exportStoreDocument) {
    StoreDocument();
  }
  return resultDone;
}

void S3DCompositionExporter::ExportMaterialLibraries() {
  S3DSceneComposer* composer = m_pComposition->GetComposer();
  if (composer == nullptr) {
    return;
  }
  S3DSceneComposer::ResourceAssets& assets = composer->GetAssets();
  SSystem::SObjectArray<SSystem::SString> ids;
  assets.ListResourceIds(ids, &S3DMaterialLibrary::m_RuntimeClass);
  for (const SSystem::SString* id : ids) {
    const S3DMaterialLibrary* library = id != nullptr ? assets.GetMaterialLibrary(id->GetString()) : nullptr;
    for (unsigned i = 0; library != nullptr && i < library->GetMaterialCount(); ++i) {
      // Materials without an id are passed over, since the id is what ExportMaterial is given to
      // file them under.
      if (!library->GetMaterialIDAt(i).IsEmpty()) {
        ExportMaterial(library->GetMaterialAt(i), library->GetMaterialIDAt(i).GetString());
      }
    }
  }
}

void S3DCompositionExporter::StoreDocument() {
  using S3DComposerXML::AppendElement;
  // The composition's id in its document, or "scene".
  SSystem::SString name(u"scene");
  S3DSceneComposer::CompositionInfo* info = m_pComposition->GetInfo();
  if (S3DSceneComposer* composer = m_pComposition->GetComposer(); composer != nullptr && info != nullptr) {
    SSystem::SObjectArray<SSystem::SString> ids;
    composer->ListCompositionIds(ids, true);
    for (const SSystem::SString* id : ids) {
      // Takes the first non-empty id that resolves to this composition's own info; when none does,
      // the name stays "scene".
      if (id != nullptr && !id->IsEmpty() && composer->FindComposition(id->GetString(), true) == info) {
        name = *id;
        break;
      }
    }
  }
  SSystem::SXMLDocument& root = m_pModel->m_xmlScene;
  // Drops whatever scene the model held, so that exporting twice does not stack documents.
  root.m_arrayChildren.RemoveAll();
  root.m_nKind = SSystem::SXMLDocument::nodeRoot;
  SSystem::SXMLDocument* scene = AppendElement(root, u"scene");
  SSystem::SXMLDocument* element = AppendElement(*AppendElement(*scene, u"compositions"), u"composition");
  if (info != nullptr) {
    info->WriteXML(*element);
    // Keeps only what WriteXML put on the element itself; the content is replaced by the single
    // "space" element added below.
    element->m_arrayChildren.RemoveAll();
  }
  element->SetAttrString(u"id", name.GetString());
  SSystem::SXMLDocument* space = AppendElement(*element, u"space");
  m_pComposition->WriteXML(nullptr, *space, 0);
  // Set again after WriteXML, so the element is called "space" whatever tag the composition wrote
  // for itself.
  space->m_strTag = u"space";
  scene->SetAttrString(u"mesh_editor", u"true");
}

// ---- caps

namespace {

// Upper bounds of what the bone walk makes: bones (animated items and
// nested spaces) and visibility tracks.
void CountBoneCandidates(S3DScene::Space* space, unsigned depth, uint64_t& bones, uint64_t& tracks) {
  // The same depth limit as in ExportBones, so the count covers the spaces that walk can reach.
  if (space == nullptr || depth > SSystem::kMaxSceneSpaceDepth) {
    return;
  }
  for (unsigned i = 0; i < space->GetChildSpaceCount(); ++i) {
    // A nested space counts even if ExportBones later finds no reason to make a bone for it; the
    // total may be too high but not too low.
    ++bones;
    CountBoneCandidates(space->GetChildSpace(i), depth + 1, bones, tracks);
  }
  for (unsigned i = 0; i < space->GetItemCount(); ++i) {
    auto* item = vkl_cast<S3DSceneComposer::ItemSerializer>(space->GetItem(i));
    bones += HasPlacementTrack(item) ? 1 : 0;
    tracks += TrackOf(item, kRowVisible) != nullptr ? 1 : 0;
  }
}

}  // namespace

bool S3DCompositionExporter::FitsCaps() {
  if (m_nFrames > SSystem::kMaxExportFrames) {
    return false;
  }
  // Without the bone walk no joint or visibility track is sampled, so only the frame cap applies.
  if ((m_options.flags & exportWithoutBones) != 0) {
    return true;
  }
  uint64_t bones = 0, tracks = 0;
  // A bone may cost one matrix per frame and a visibility track one flag per frame: 100 bones and
  // 20 tracks over 600 frames count as 72,000 samples.
  CountBoneCandidates(m_pRoot, 0, bones, tracks);
  // Below 2^20 frames × 2^32 tracks: no overflow.
  return bones <= SSystem::kMaxExportBones && (bones + tracks) * m_nFrames <= SSystem::kMaxExportSampledFrames;
}

// ---- the pose

void S3DCompositionExporter::SetUpPose() {
  S3DSceneComposer::CompositionInfo* info = m_pComposition->GetInfo();
  const double frames = static_cast<double>(m_nFrames);
  const double fps = info != nullptr ? info->m_nFramesPerSecond : 0.0;
  const double scale = info != nullptr ? info->m_nFrameScale : 0.0;
  m_pPose = new S3DModelPose;
  m_pPose->m_nReserved = 0;
  // Length in milliseconds: 300 frames at 30 per second with scale 1 give 10,000. The ratio below
  // is then 30 · 65536 = 1,966,080. A zero divisor yields 0 in either field.
  m_pPose->m_nDuration = fps != 0.0 ? static_cast<uint32_t>(std::llround(scale * frames / fps * 1000.0)) : 0;
  m_pPose->m_nFrameRatio = scale != 0.0 ? static_cast<uint32_t>(std::llround(fps * 65536.0 / scale)) : 0;
  // A discarded pose is still filled by the bone walk, which needs no special case for it; it only
  // stays out of the library and goes with the exporter.
  if (m_options.flags & exportDiscardPose) {
    m_flagOwnPose = true;
    return;
  }
  const char16_t* id = m_options.compositionId != nullptr ? m_options.compositionId : u"";
  Libraries()->m_libPose.AddPose(id, m_pPose);
}

// ---- bones

const char16_t* S3DCompositionExporter::NameOf(ItemSerializer* item) { return m_pComposition->GetItemName(item); }

// For positions: the matrix first, then the translation. Directions, as in SetBoneRecord, take the
// matrix alone.
S3DVector S3DCompositionExporter::Exported(const S3DVector& p) const {
  S3DVector out;
  m_options.matrix.TransformVector(out, p);
  return {out.x + m_options.translation.x, out.y + m_options.translation.y, out.z + m_options.translation.z};
}

// The caller gives up the bone here. m_bones keeps the order of making for LinkBones, m_boneOf
// answers its search for a parent, and the model's map files the bone by name, a null name as an
// empty one.
void S3DCompositionExporter::AddBone(S3DModelBoneSpace* bone, ItemSerializer* owner, const char16_t* name) {
  bone->m_pModel = m_pModel;
  m_bones.emplace_back(bone, owner);
  m_boneOf[owner] = bone;
  m_pModel->m_mapBone.Insert(name != nullptr ? name : u"", bone);
}

// Walks inner spaces before the space itself, because whether a space needs a bone depends on what
// lies below it. The returned flags carry that upwards: boneMade when a space below or this one
// became a bone, boneRigidBelow when geometry that is not skinned was met. The root call passes
// nested as false, so the root never becomes a bone.
uint32_t S3DCompositionExporter::ExportBones(S3DScene::Space* space, bool nested, unsigned depth) {
  uint32_t result = 0;
  if (depth > SSystem::kMaxSceneSpaceDepth) {
    return result;
  }
  for (unsigned i = 0; i < space->GetChildSpaceCount(); ++i) {
    if (S3DScene::Space* child = space->GetChildSpace(i); vkl_cast<SpaceSerializer>(child) != nullptr) {
      result |= ExportBones(child, true, depth + 1);
    }
  }
  for (unsigned i = 0; i < space->GetItemCount(); ++i) {
    auto* item = vkl_cast<ItemSerializer>(space->GetItem(i));
    if (item == nullptr) {
      continue;
    }
    const bool skinned = IsSkinnedEditor(item);
    // An animated item gets a bone of its own besides any its space gets. The bone is held by a
    // unique_ptr until AddBone takes it.
    if (CommonOf(item) != nullptr && HasPlacementTrack(item) && !skinned) {
      auto bone = std::make_unique<S3DModelBoneSpace>();
      if (S3DModelPose::Joint* joint = BuildJoint(TrackOf(item, CommonRows::rowPosition), TrackOf(item, CommonRows::rowRotation),
                                                  TrackOf(item, CommonRows::rowZoom), nullptr, bone.get())) {
        const char16_t* name = NameOf(item);
        m_pPose->SetJoint(name != nullptr ? name : u"", joint);
        AddBone(bone.release(), item, name);
      }
    }
    if (!IsGeometryItem(item)) {
      continue;
    }
    // The selector is filed by name, so an unnamed item gets none. Visibility is sampled once per
    // frame into a 0 or 1.
    if (Sequencer* visible = TrackOf(item, kRowVisible); visible != nullptr && NameOf(item) != nullptr) {
      auto* selector = new S3DModelPose::MeshSelector;
      selector->visible = true;
      selector->sequence.SetLength(static_cast<unsigned>(m_nFrames));
      for (uint64_t f = 0; f < m_nFrames; ++f) {
        selector->sequence[static_cast<unsigned>(f)] = visible->GetBooleanAt(static_cast<double>(f)) ? 1 : 0;
      }
      m_pPose->SetMeshSelector(NameOf(item), selector);
    }
    // Rigid geometry makes the nested spaces around it into bones, even when nothing there is
    // animated.
    if (!skinned) {
      result |= boneRigidBelow;
    }
  }
  auto* self = vkl_cast<ItemSerializer>(space);
  auto* bone = vkl_cast<S3DBoneSerializer>(space);
  const bool animated = HasPlacementTrack(self);
  // A nested space becomes a bone if it is a bone item, is animated, or has a bone-making space or
  // rigid geometry below. Since boneMade travels upwards, the nested spaces around a bone are
  // bones too, and the chain has no gaps.
  if (!nested || self == nullptr || (bone == nullptr && !animated && (result & (boneMade | boneRigidBelow)) == 0)) {
    return result;
  }
  auto* made = new S3DModelBoneSpace;
  S3DVector global, parent{0.0, 0.0, 0.0};
  space->GetGlobalTransformation(nullptr, &global);
  if (S3DScene::Space* up = space->GetParentSpace()) {
    up->GetGlobalTransformation(nullptr, &parent);
  }
  // The difference of two exported positions: the translation cancels out, and LinkBones adds it
  // back for bones without a parent bone. With an identity matrix, origins (3, 2, 0) and (1, 2, 0)
  // give the local position (2, 0, 0).
  const S3DVector a = Exported(global), b = Exported(parent);
  made->SetLocalPosition(S3DVector{a.x - b.x, a.y - b.y, a.z - b.z});
  if (bone != nullptr) {
    SetBoneRecord(*made, *bone);
  }
  const char16_t* name = NameOf(self);
  AddBone(made, self, name);
  Sequencer* weight = bone != nullptr ? TrackOf(self, kRowPoseWeight) : nullptr;
  // Must follow SetLocalPosition, as BuildJoint reads the rest position from the bone. A space
  // without tracks yields no joint, and its bone is added without a pose entry.
  if (S3DModelPose::Joint* joint = BuildJoint(TrackOf(self, CommonRows::rowPosition), TrackOf(self, CommonRows::rowRotation),
                                              TrackOf(self, CommonRows::rowZoom), weight, made)) {
    if (bone != nullptr) {
      joint->params.physicsBlend = bone->GetPoseWeight();
    }
    m_pPose->SetJoint(name != nullptr ? name : u"", joint);
  }
  return result | boneMade | (animated ? boneAnimated : 0);
}

// Copies a bone item's settings into the exported bone. The handle is turned by the bone's own
// global rotation and the bend direction by its parent's, since each is given in that space; both
// then pass through the export matrix.
void S3DCompositionExporter::SetBoneRecord(S3DModelBoneSpace& made, S3DBoneSerializer& bone) {
  S3DMatrix rotation, parentRotation;
  bone.GetGlobalTransformation(&rotation, nullptr);
  // Stays identity for a bone item without a parent space.
  parentRotation.SetIdentity();
  if (S3DScene::Space* up = bone.GetParentSpace()) {
    up->GetGlobalTransformation(&parentRotation, nullptr);
  }
  S3DVector handle, turned;
  rotation.TransformVector(handle, bone.GetHandle());
  m_options.matrix.TransformVector(turned, handle);
  made.m_vRestVector = turned;
  const bool noCollision = bone.GetBooleanParameter(S3DBoneSerializer::rowDisableBoneCol);
  made.m_nFlags = (bone.IsPhysicsEnabled() ? boneFlagPhysics : 0) | (noCollision ? boneFlagNoCollision : 0);
  double original[16];
  // Taken only when the full 128 bytes of sixteen doubles come back; otherwise the matrix keeps
  // its initial value.
  if (bone.GetBinaryParameter(original, sizeof(original), S3DBoneSerializer::rowOrgMatrix4) == sizeof(original)) {
    for (int k = 0; k < 16; ++k) {
      made.m_matOriginal[k] = ExportFloat(original[k]);
    }
  }
  S3DModelBoneIKParameter& ik = made.m_ikParameter;
  const S3DVector direction = bone.GetVectorParameter(S3DBoneSerializer::rowBendDir);
  // A direction of practically no length cannot steer a bend, so it switches off both direction
  // flags below, even where the item enables them.
  const bool bends = direction.Length() > kMinBendLength;
  ik.flags |= ikFlagMaxBent;
  if (bends && bone.GetBooleanParameter(S3DBoneSerializer::rowEnableBendDir)) {
    ik.flags |= ikFlagBendDirection;
  }
  if (bends && bone.GetBooleanParameter(S3DBoneSerializer::rowUseParentAxis)) {
    ik.flags |= ikFlagParentAxis;
  }
  if (bone.GetBooleanParameter(S3DBoneSerializer::rowIKTerminate)) {
    ik.flags |= ikFlagTerminate;
  }
  ik.weight = ExportFloat(bone.GetScalarParameter(S3DBoneSerializer::rowBendWeight));
  ik.max_bent = ExportFloat(bone.GetScalarParameter(S3DBoneSerializer::rowBendMaxAngle));
  S3DVector bend, exported;
  parentRotation.TransformVector(bend, direction);
  m_options.matrix.TransformVector(exported, bend);
  ik.bend_dir_x = ExportFloat(exported.x);
  ik.bend_dir_y = ExportFloat(exported.y);
  ik.bend_dir_z = ExportFloat(exported.z);
  made.m_physParameter = bone.GetPhysParams();
  const char16_t* material = bone.GetCommandParameter(S3DBoneSerializer::rowPhysMaterialRef);
  made.m_strPhysMaterial = material != nullptr ? material : u"";
}

// Samples up to four tracks into one matrix, and with a weight track one blend value, per frame. A
// missing track counts as no rotation, unit zoom or no movement; with no track at all there is no
// joint.
S3DModelPose::Joint* S3DCompositionExporter::BuildJoint(Sequencer* position, Sequencer* rotation, Sequencer* zoom,
                                                        Sequencer* weight, S3DModelBoneSpace* bone) {
  if (position == nullptr && rotation == nullptr && zoom == nullptr && weight == nullptr) {
    return nullptr;
  }
  S3DVector rest{0.0, 0.0, 0.0};
  if (position != nullptr) {
    // The joint stores movement relative to the rest position: with the rest at (1, 0, 0), a key
    // of (1, 2, 0) becomes (0, 2, 0).
    bone->GetLocalPosition(rest);
  }
  auto* joint = new S3DModelPose::Joint;
  const unsigned frames = static_cast<unsigned>(m_nFrames);
  joint->trackMatrix.SetLength(frames);
  if (weight != nullptr) {
    joint->trackPhysicsBlend.SetLength(frames);
  }
  for (unsigned i = 0; i < frames; ++i) {
    const double time = i;
    S3DMatrix r;
    if (rotation != nullptr) {
      r = rotation->GetMatrixAt(time);
    } else {
      r.SetIdentity();
    }
    const S3DVector z = zoom != nullptr ? zoom->GetVectorAt(time) : S3DVector{1.0, 1.0, 1.0};
    S3DVector p{0.0, 0.0, 0.0};
    if (position != nullptr) {
      const S3DVector at = position->GetVectorAt(time);
      p = {at.x - rest.x, at.y - rest.y, at.z - rest.z};
    }
    float* m = joint->trackMatrix[i].m;
    const double zoomOf[3] = {z.x, z.y, z.z};
    const double move[3] = {p.x, p.y, p.z};
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 3; ++column) {
        // Scaling the columns applies the zoom before the rotation; the movement goes in the
        // fourth column. Without rotation, zoom (2, 1, 1) and movement (0, 3, 0) give the rows 2 0
        // 0 0, 0 1 0 3 and 0 0 1 0, closed by 0 0 0 1.
        m[row * 4 + column] = ExportFloat(r.At(row, column) * zoomOf[column]);
      }
      m[row * 4 + 3] = ExportFloat(move[row]);
    }
    m[12] = m[13] = m[14] = 0.0f;
    m[15] = 1.0f;
    if (weight != nullptr) {
      joint->trackPhysicsBlend[i] = ExportFloat(weight->GetScalarAt(time));
    }
  }
  return joint;
}

// Climbs from start itself to the nearest space that has a bone. The root is tested before the
// lookup and ends the search with null, and the step limit bounds the climb.
S3DModelBoneSpace* S3DCompositionExporter::FindAncestorBone(ItemSerializer* start) {
  for (unsigned depth = 0; start != nullptr && depth <= SSystem::kMaxSceneSpaceDepth + 1; ++depth) {
    if (start == static_cast<ItemSerializer*>(m_pRoot)) {
      return nullptr;
    }
    if (auto found = m_boneOf.find(start); found != m_boneOf.end()) {
      return found->second;
    }
    start = start->GetParentSpaceSerializer();
  }
  return nullptr;
}

void S3DCompositionExporter::LinkBones() {
  for (auto& [bone, item] : m_bones) {
    // The search starts at the item's parent, so a bone cannot find itself.
    S3DModelBoneSpace* parent = FindAncestorBone(item->GetParentSpaceSerializer());
    if (parent != nullptr) {
      parent->AddChildSpace(bone);
      continue;
    }
    S3DVector local;
    bone->GetLocalPosition(local);
    const S3DVector& t = m_options.translation;
    // Only top bones take the translation; lower ones inherit it through their parent. A local
    // position of (1, 0, 0) with translation (0, 5, 0) becomes (1, 5, 0). The joints are already
    // built by now, from the rest position without it.
    bone->SetLocalPosition(S3DVector{local.x + t.x, local.y + t.y, local.z + t.z});
    m_pModel->GetBoneRoot().AddChildSpace(bone);
  }
}

}  // namespace ZorvikGL
