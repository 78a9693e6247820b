// ZorvikGL::S3DCompositionExporter: bakes a live composition into a model.
// Animated items and spaces and the "bone_space" items become the model's
// bone tree, their keyframe tracks one pose (a joint per bone, a visibility
// track per geometry item); "mesh_editor", "mesh_buffer", "mesh_indirect"
// and "multi_instance" items become model meshes, once per instance, with
// their materials, textures, skin weights and morph targets; physics
// materials and markers follow, and optional passes merge materials and
// meshes. Every exported position p becomes M·p + t (the options' matrix and
// translation); directions take M alone.
//
// One exporter object lives for one export and holds its working lists (the
// bone list keyed by the item or space a bone was made for, the mesh groups,
// the texture map); every scratch mesh and buffer is released before the
// entry returns.
//
// The composition's "total_frames" sizes every joint's matrix track and
// every visibility track: a composition past the frame or bone caps of the
// limits header is refused (resultRefused) before anything is made.
//
// Runs on the caller's thread with the composition loaded and not being
// updated: sequencers are sampled, never advanced, and no item lock is taken.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_vector.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/s3d_mesh_editor.h"

namespace ZorvikGL {

class S3DBoneSerializer;
class S3DMaterial;
class S3DModelBoneSpace;
class S3DModelPose;
class S3DMeshBufferItemSerializer;
class S3DMeshEditorSerializer;
class S3DItemInstancingSerializer;
class ZGLImageObject;

class ZORVIK_API S3DCompositionExporter {
 public:
  using Composition = S3DSceneComposer::Composition;
  using ItemSerializer = S3DSceneComposer::ItemSerializer;
  using SpaceSerializer = S3DSceneComposer::SpaceSerializer;
  using Sequencer = S3DSceneComposer::Sequencer;

  // The options of one export: the flag bits below, the name the pose is
  // kept under in the model's pose library, and the export transformation.
  struct EXPORT_PARAMETER {
    uint32_t flags = 0;
    const char16_t* compositionId = nullptr;
    S3DMatrix matrix{1, 0, 0, 0, 1, 0, 0, 0, 1};
    S3DVector translation{0.0, 0.0, 0.0};
  };
  using CompositionExportOptions = EXPORT_PARAMETER;

  enum : uint32_t {
    exportShareTextures = 0x1,
    exportShareMaterials = 0x2,
    exportLimitBoneWeights = 0x4,
    exportMergeMeshGroups = 0x10,
    exportMergeByMaterial = 0x20,
    exportMergeByMeshId = 0x40,
    exportMergeByMaterialId = 0x80,
    exportStoreDocument = 0x100,
    exportDiscardPose = 0x200,
    exportWithoutBones = 0x400,
    exportStrict = 0x1000,
    exportMaterialLibraries = 0x2000,
    exportAllItems = 0x10000,
    exportAllSpaces = 0x20000,
  };
  // Results: done; strict mode met a named material or texture that is not
  // loaded (the model is incomplete, the caller discards it and may try
  // again without strict mode); refused past the caps (trying again cannot
  // help).
  enum : int { resultDone = 0, resultMissing = 1, resultRefused = 2 };
  // Bits of ExportBones.
  enum : uint32_t { boneMade = 0x1, boneRigidBelow = 0x2, boneAnimated = 0x4 };

  // The composition (the root space of its tree) into model.
  static int ExportModel(S3DModelBuffer* model, Composition* root, Composition* composition,
                         const EXPORT_PARAMETER* options);
  // The tree below root (a space of composition) into model.
  static int ExportComposition(S3DModelBuffer* model, Composition* composition, SpaceSerializer* root,
                               const EXPORT_PARAMETER* options);
  // "mesh_editor", "mesh_buffer", "mesh_indirect" and "multi_instance".
  static bool IsGeometryItem(ItemSerializer* item);

  S3DCompositionExporter(S3DModelBuffer* model, Composition* composition, SpaceSerializer* root,
                         const EXPORT_PARAMETER& options);
  ~S3DCompositionExporter();
  S3DCompositionExporter(const S3DCompositionExporter&) = delete;
  S3DCompositionExporter& operator=(const S3DCompositionExporter&) = delete;

  int Run();

  // ---- the bone side
  // Whether the frames, bones and tracks the export would make stay within
  // the caps.
  bool FitsCaps();
  void SetUpPose();
  // The bones of space's tree (bit set above).
  uint32_t ExportBones(S3DScene::Space* space, bool nested, unsigned depth);
  void LinkBones();
  // A joint of total_frames matrices from the tracks (any may be null; all
  // null: none) relative to the bone's rest position.
  S3DModelPose::Joint* BuildJoint(Sequencer* position, Sequencer* rotation, Sequencer* zoom, Sequencer* weight,
                                  S3DModelBoneSpace* bone);
  // The bone of start or its nearest ancestor below the root, or null.
  S3DModelBoneSpace* FindAncestorBone(ItemSerializer* start);

  // ---- the mesh side (s3d_composition_exporter_meshes.cpp)
  int ExportSpaceMeshes(S3DScene::Space* space, unsigned depth);
  int ExportItem(ItemSerializer* item);
  // Each instance of holder placed by placer (the item, or the
  // "multi_instance" item that draws it).
  int ExportInstances(ItemSerializer* item, S3DItemInstancingSerializer* holder, ItemSerializer* placer);
  int ExportEditedMesh(S3DMeshEditorSerializer* item, const S3DMatrix& matrix, const S3DVector& translation,
                       uint32_t instance, ItemSerializer* placer);
  int ExportMeshBuffer(S3DMeshBufferItemSerializer* item, const S3DMatrix& matrix, const S3DVector& translation,
                       uint32_t instance, ItemSerializer* indirect);
  void ExportMarker(ItemSerializer* marker);
  // The model's material of id: found, shared or copied (null in strict
  // mode when a texture slot names a texture that is not loaded).
  S3DMaterial* ExportMaterial(S3DMaterial* source, const char16_t* id);

  // Every material of the document's material-library assets.
  void ExportMaterialLibraries();
  // The composition, as a document of its own, into the model's document
  // (attribute "mesh_editor" = "true").
  void StoreDocument();

  // ---- the merges (s3d_composition_exporter_merges.cpp)
  void MergeMaterialsByIdSuffix();
  void MergeMeshGroups();
  void MergeMeshesByIdSuffix();

 private:
  struct TextureEntry {
    ZGLImageObject* texture;
    SSystem::SString name;
  };
  using MeshInfo = S3DModelBuffer::MeshGroup;

  bool Strict() const { return (m_options.flags & exportStrict) != 0; }
  // The model whose libraries and maps an export fills (the parent model
  // when there is one).
  S3DModelBuffer* Libraries() const { return m_pModel->GetRootModel(); }
  const char16_t* NameOf(ItemSerializer* item);
  // item's global transformation followed by the export transformation.
  void ExportedPlacement(ItemSerializer* item, S3DMatrix& matrix, S3DVector& position) const;
  // p mapped through the export transformation.
  S3DVector Exported(const S3DVector& p) const;
  void AddBone(S3DModelBoneSpace* bone, ItemSerializer* owner, const char16_t* name);
  void SetBoneRecord(S3DModelBoneSpace& made, S3DBoneSerializer& bone);
  // The base name of a placing item ("mesh", "mesh1", … without a name).
  SSystem::SString BaseName(ItemSerializer* placer);
  // name made unique against the mesh infos: name + "." + j + suffix.
  SSystem::SString UniqueMeshId(const SSystem::SString& stem, const SSystem::SString& suffix, uint32_t from) const;
  std::u16string UniqueGroupName(const std::u16string& name, uint32_t instance) const;
  void ExportTexture(S3DMaterial& target, const S3DMaterial& source, uint32_t slot, bool back);
  // The rigid (or skinned) binding of model mesh mesh: the bone's two mesh
  // matrices and weight for every vertex (1 when weights is null).
  void BindMesh(S3DModelBoneSpace* bone, unsigned mesh, const float* weights);
  void ExportMorphTargets(S3DMeshEditorSerializer* item, const S3DMatrix& matrix, const S3DVector& translation,
                          uint32_t instance, const std::vector<int>& patchMeshes);
  void PrepareMesh(S3DMeshEditor& mesh, S3DMeshEditorSerializer* item, const S3DMatrix& matrix,
                   const S3DVector& translation);
  void RekeyMeshInfos();

  S3DModelBuffer* m_pModel;
  Composition* m_pComposition;
  SpaceSerializer* m_pRoot;
  EXPORT_PARAMETER m_options;
  uint64_t m_nFrames = 0;
  S3DModelPose* m_pPose = nullptr;
  bool m_flagOwnPose = false;
  std::vector<std::pair<S3DModelBoneSpace*, ItemSerializer*>> m_bones;
  std::map<ItemSerializer*, S3DModelBoneSpace*> m_boneOf;
  std::map<std::u16string, std::vector<MeshInfo>> m_groups;
  std::map<ZGLImageObject*, TextureEntry> m_textures;
  uint32_t m_nUnnamed = 0;
};

}  // namespace ZorvikGL
