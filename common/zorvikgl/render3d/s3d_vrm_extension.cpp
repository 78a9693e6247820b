// ZorvikGL::S3DModelGLTFImporter: the VRM avatar extension: blend shapes
// into poses, spring bones into bone physics, colliders into markers.
// Every index the extension names (meshes, morph targets, nodes, collider
// groups) is checked against its list before it is used.
#include "common/zorvikgl/render3d/s3d_bone_physics_parameter.h"
#include "common/zorvikgl/render3d/s3d_gltf_document.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_marker.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"

namespace ZorvikGL {

namespace {

// Turns the VRM extension of a glTF document into model data, with ImportVRM handing each section
// to its own helper. Blend shape groups become poses in the root model's library, bone groups put
// physics parameters on whole bone subtrees, and collider groups become sphere markers in the
// root's marker map. Bone groups and colliders meet only through the collider group's number: a
// flag bit on one side, collider_index on the other. Binds and bones are looked up in mesh and
// node records, which must be filled before ImportVRM runs. Malformed entries are mostly skipped,
// so the rest still loads.
const tinygltf::Value* Element(const tinygltf::Value& array, size_t index) {
  return array.IsArray() && index < array.ArrayLen() ? &array.Get(int(index)) : nullptr;
}

}  // namespace

// A document without the extension is a success (0); an extension that is no object gives 3. The
// helpers' results are not passed on, so a bad blend shape section neither stops physics and
// colliders nor changes the 0.
int S3DModelGLTFImporter::ImportVRM() {
  const tinygltf::ExtensionMap& extensions = m_document->extensions;
  auto found = extensions.find("VRM");
  if (found == extensions.end()) {
    // The lowercase key is tried second, so "VRM" wins when both are present.
    found = extensions.find("vrm");
  }
  if (found == extensions.end()) {
    return 0;
  }
  const tinygltf::Value& vrm = found->second;
  if (!vrm.IsObject()) {
    return 3;
  }
  ImportVRMBlendShapes(vrm);
  const tinygltf::Value* secondary = gltf::Member(vrm, "secondaryAnimation");
  if (secondary != nullptr && secondary->IsObject()) {
    const tinygltf::Value* boneGroups = gltf::Member(*secondary, "boneGroups");
    if (boneGroups != nullptr && boneGroups->IsArray()) {
      // Bone groups name collider groups by number and never look at the markers, so they can be
      // read before the markers exist.
      ImportVRMBoneGroups(*boneGroups);
    }
    const tinygltf::Value* colliderGroups = gltf::Member(*secondary, "colliderGroups");
    if (colliderGroups != nullptr && colliderGroups->IsArray()) {
      ImportVRMColliderGroups(*colliderGroups);
    }
  }
  return 0;
}

// Makes one pose per named group. A group without a name, or without a binds array, turns the
// result into 3 but the loop goes on; in the second case the pose is already in the library and
// stays there without morphs.
int S3DModelGLTFImporter::ImportVRMBlendShapes(const tinygltf::Value& vrm) {
  const tinygltf::Value* master = gltf::Member(vrm, "blendShapeMaster");
  const tinygltf::Value* groups = master != nullptr ? gltf::Member(*master, "blendShapeGroups") : nullptr;
  if (groups == nullptr || !groups->IsArray()) {
    return 3;
  }
  S3DModelPoseLibrary& library = m_pModel->GetRootModel()->m_libPose;
  int result = 0;
  for (size_t g = 0; g < groups->ArrayLen(); ++g) {
    const tinygltf::Value& group = groups->Get(int(g));
    if (!group.IsObject()) {
      continue;
    }
    const tinygltf::Value* preset = gltf::Member(group, "presetName");
    const tinygltf::Value* named = gltf::Member(group, "name");
    // A string presetName goes before name; name serves only when the preset is missing or no
    // string.
    const tinygltf::Value* text = preset != nullptr && preset->IsString() ? preset
                                  : named != nullptr && named->IsString() ? named
                                                                          : nullptr;
    if (text == nullptr) {
      ReportError(u"VRM ブレンドシェイプ名がありません");
      result = 3;
      continue;
    }
    // The callback tests a candidate id against the library, which already holds the poses of
    // earlier groups, so two groups with the same preset can be told apart.
    const SSystem::SString id =
        UniqueName(SSystem::SString(u"vrm.blendshape.") + DecodeName(text->Get<std::string>()),
                   [&](const SSystem::SString& candidate) { return library.FindPose(candidate, false) != nullptr; });
    auto* pose = new S3DModelPose;
    library.AddPose(id.GetString(), pose);
    const tinygltf::Value* binds = gltf::Member(group, "binds");
    if (binds == nullptr || !binds->IsArray()) {
      ReportError(u"VRM ブレンドシェイプのバインド指定が不正です");
      result = 3;
      continue;
    }
    ImportVRMBinds(pose, *binds);
    // The empty name stands for the unmorphed shape: the weights of an
    // entry add up to 1.
    for (unsigned i = 0; i < pose->GetMorphingCount(); ++i) {
      S3DModelPose::Morphing* morphing = pose->GetMorphing(i);
      // This has to wait until all binds are read, since several may add to one entry. Weights 0.3
      // and 0.5 leave 0.2 for the added target; a sum above 1 makes it negative.
      float sum = 0.0f;
      for (unsigned k = 0; k < morphing->weights.GetLength(); ++k) {
        sum += morphing->weights[k];
      }
      morphing->targets.Add(new SSystem::SString(u""));
      morphing->weights.Add(1.0f - sum);
    }
  }
  return result;
}

// A bind names a glTF mesh, which may have become several model meshes, so the target is added to
// each of them. With iFirstMesh 5 and nMeshCount 3, entries 5, 6 and 7 are tried.
int S3DModelGLTFImporter::ImportVRMBinds(S3DModelPose* pose, const tinygltf::Value& binds) {
  for (size_t b = 0; b < binds.ArrayLen(); ++b) {
    const tinygltf::Value& bind = binds.Get(int(b));
    const tinygltf::Value* mesh = gltf::Member(bind, "mesh");
    const tinygltf::Value* index = gltf::Member(bind, "index");
    const tinygltf::Value* weight = gltf::Member(bind, "weight");
    if (!gltf::IsInteger(mesh) || !gltf::IsInteger(index) || !gltf::IsNumber(weight)) {
      continue;
    }
    const int meshIndex = mesh->Get<int>();
    const int target = index->Get<int>();
    // The sign is tested before the cast to size_t, and the null test comes last because it reads
    // the slot the range test has just admitted.
    if (meshIndex < 0 || size_t(meshIndex) >= m_arrayMeshNode.size() || m_arrayMeshNode[size_t(meshIndex)] == nullptr ||
        target < 0) {
      continue;
    }
    const NodeRecord& record = *m_arrayMeshNode[size_t(meshIndex)];
    for (unsigned j = 0; j < record.nMeshCount && j < record.arrayMeshName.size(); ++j) {
      const S3DModelBuffer::MeshEntry* entry = m_pModel->GetMeshEntry(unsigned(record.iFirstMesh) + j);
      // The target range is checked per model mesh, so one with too few targets is passed over
      // while its neighbours still take the bind.
      if (entry == nullptr || unsigned(target) >= entry->arrayMorphTarget.GetLength()) {
        continue;
      }
      const SSystem::SString& name = record.arrayMeshName[j];
      // Binds that hit the same mesh share one entry. targets and weights must grow together:
      // weight k belongs to target k.
      S3DModelPose::Morphing* morphing = pose->FindMorphing(name);
      if (morphing == nullptr) {
        morphing = pose->SetMorphing(name, new S3DModelPose::Morphing);
      }
      morphing->targets.Add(new SSystem::SString(*entry->arrayMorphTarget[unsigned(target)]));
      // The file gives the weight in percent: 100 becomes 1.0 and 25 becomes 0.25.
      morphing->weights.Add(float(weight->GetNumberAsDouble()) / 100.0f);
    }
  }
  return 0;
}

// Builds one parameter set per group and copies it to every bone below the group's listed nodes.
int S3DModelGLTFImporter::ImportVRMBoneGroups(const tinygltf::Value& boneGroups) {
  for (size_t g = 0; g < boneGroups.ArrayLen(); ++g) {
    const tinygltf::Value& group = boneGroups.Get(int(g));
    if (!group.IsObject()) {
      continue;
    }
    // The VRM 0 format itself spells the key "stiffiness"; with another spelling the lookup would
    // miss and every group would get 0.5.
    const double stiffness = gltf::NumberOf(gltf::Member(group, "stiffiness"), 0.5);
    S3DBonePhysicsParameter parameters;
    parameters.attenuation = 0.995;
    parameters.shrinkable = stiffness;
    parameters.elasticity = stiffness;
    parameters.min_stretch = 0.95;
    parameters.max_stretch = 1.05;
    // Squaring makes hardness fall faster than the stiffness it comes from: 0.5 gives 0.25, 0.1
    // gives 0.01.
    parameters.hardness = stiffness * stiffness;
    parameters.effect = 0.5;
    parameters.limited_angle = 120.0;
    parameters.collision_radius = gltf::NumberOf(gltf::Member(group, "hitRadius"), 0.0);
    parameters.frictional_resistance = 0.001;
    parameters.ex_flags1 = 0x10000;
    parameters.ex_flags2 = 0;
    if (const tinygltf::Value* colliders = gltf::Member(group, "colliderGroups")) {
      for (size_t i = 0; i < colliders->ArrayLen(); ++i) {
        const tinygltf::Value* value = Element(*colliders, i);
        // Groups 0 to 15 map to the low sixteen bits, which keeps them clear of 0x10000 set above.
        // Group 3 adds 8, making 0x10008; higher numbers are ignored.
        if (gltf::IsInteger(value) && value->Get<int>() >= 0 && value->Get<int>() <= 15) {
          parameters.ex_flags1 |= 1u << value->Get<int>();
        }
      }
    }
    if (const tinygltf::Value* bones = gltf::Member(group, "bones")) {
      for (size_t i = 0; i < bones->ArrayLen(); ++i) {
        const tinygltf::Value* value = Element(*bones, i);
        // Only an integer is used as a node number, and a node that has no bone is passed over.
        const NodeRecord* record = gltf::IsInteger(value) ? GetNodeRecord(value->Get<int>()) : nullptr;
        if (record != nullptr && record->pBone != nullptr) {
          SetBonePhysicsTree(record->pBone, parameters, 1);
        }
      }
    }
  }
  return 0;
}

// Sets the bone, then its children, depth first. The parameters are overwritten, so where subtrees
// of two groups overlap, the later group wins. A child that is no bone space is skipped with
// everything below it.
void S3DModelGLTFImporter::SetBonePhysicsTree(S3DModelBoneSpace* bone, const S3DBonePhysicsParameter& parameters,
                                              unsigned depth) {
  // Callers start at depth 1, so the limit bounds the recursion and deeper bones keep their former
  // parameters.
  if (depth > SSystem::kMaxGLTFNodeDepth + 1) {
    return;
  }
  bone->m_nFlags |= boneFlagPhysics;
  bone->m_physParameter = parameters;
  for (unsigned i = 0; i < bone->GetChildSpaceCount(); ++i) {
    if (auto* child = vkl_cast<S3DModelBoneSpace>(bone->GetChildSpace(i))) {
      SetBonePhysicsTree(child, parameters, depth + 1);
    }
  }
}

// counter runs across all groups and advances only for a marker that is made, so the ids stay
// distinct and without gaps: two colliders in the first group and one in the second give
// vrm.bone_collider0, 1 and 2.
int S3DModelGLTFImporter::ImportVRMColliderGroups(const tinygltf::Value& colliderGroups) {
  S3DModelBuffer* root = m_pModel->GetRootModel();
  unsigned counter = 0;
  for (size_t g = 0; g < colliderGroups.ArrayLen(); ++g) {
    const tinygltf::Value& group = colliderGroups.Get(int(g));
    if (!group.IsObject()) {
      continue;
    }
    const tinygltf::Value* node = gltf::Member(group, "node");
    const NodeRecord* record = gltf::IsInteger(node) ? GetNodeRecord(node->Get<int>()) : nullptr;
    // A group whose node has no bone still gets its markers, with a default-constructed bone name.
    const SSystem::SString bone = record != nullptr && record->pBone != nullptr ? record->strBoneName
                                                                                : SSystem::SString();
    const tinygltf::Value* colliders = gltf::Member(group, "colliders");
    if (colliders == nullptr || !colliders->IsArray()) {
      continue;
    }
    for (size_t c = 0; c < colliders->ArrayLen(); ++c) {
      const tinygltf::Value& collider = colliders->Get(int(c));
      const tinygltf::Value* offset = gltf::Member(collider, "offset");
      // The offset object is required, while a missing axis or radius counts as 0.
      if (offset == nullptr || !offset->IsObject()) {
        continue;
      }
      const double x = gltf::NumberOf(gltf::Member(*offset, "x"), 0.0);
      const double y = gltf::NumberOf(gltf::Member(*offset, "y"), 0.0);
      const double z = gltf::NumberOf(gltf::Member(*offset, "z"), 0.0);
      auto* marker = new S3DModelMarker;
      marker->kind = markerBoneCollider;
      marker->shape = markerShapeSphere;
      // g also counts skipped groups, so the number agrees with the one bone groups use in their
      // flag bits.
      marker->collider_index = int32_t(g);
      // Rows of m_matConvert times the offset as a column, with no translation added, since the
      // offset is relative. The sum is made in double and narrowed once.
      marker->x = float(m_matConvert.m11 * x + m_matConvert.m12 * y + m_matConvert.m13 * z);
      marker->y = float(m_matConvert.m21 * x + m_matConvert.m22 * y + m_matConvert.m23 * z);
      marker->z = float(m_matConvert.m31 * x + m_matConvert.m32 * y + m_matConvert.m33 * z);
      marker->radius = float(gltf::NumberOf(gltf::Member(collider, "radius"), 0.0));
      marker->ref_bone = bone;
      marker->WriteXML();
      SSystem::SString id;
      id.Format(u"vrm.bone_collider%d", int(counter++));
      root->m_mapMarker.Insert(id.GetString(), marker);
    }
  }
  return 0;
}

}  // namespace ZorvikGL
