// ZorvikGL::S3DModelBuffer: instances of another model, the bone names,
// morph targets, mesh groups, markers and the resources a scene prepares.
#include <map>

#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_buffer.h"

namespace ZorvikGL {

// Pairs each source bone with its copy during one InstantiateFrom call. CopyBoneTree fills it and
// uses it to skip bones already copied; CopyMeshEntries uses it to redirect mesh bones.
struct S3DModelBuffer::BoneCopyMap {
  std::map<const S3DModelBoneSpace*, S3DModelBoneSpace*> bones;
};

// Turns this model into an instance of source. The master is the root of source's chain, so an
// instance of an instance refers straight to the root, while libraries, bones and mesh entries
// come from source itself.
int S3DModelBuffer::InstantiateFrom(S3DModelBuffer* source) {
  if (source == nullptr || source->GetRootModel() == this) {
    // An instance of itself would make the master chain a cycle.
    return 1;
  }
  // Obtained before ClearBuffer, so a failure here leaves this model as it was.
  S3DVertexBufferInterface* reference = source->NewReferenceVariantBuffer();
  if (reference == nullptr) {
    return 1;
  }
  ClearBuffer();
  m_pMaster = source->GetRootModel();
  ReplaceInnerBuffer(reference, true);
  m_libTexture.SetParentLibrary(&source->m_libTexture);
  m_libMaterial.SetParentLibrary(&source->m_libMaterial);
  m_libPose.SetParentLibrary(&source->m_libPose);
  BoneCopyMap copies;
  // Bones go first, because CopyMeshEntries looks up each mesh bone in the finished map.
  CopyBoneTree(copies, &m_spaceBoneRoot, source, &source->m_spaceBoneRoot);
  UpdateBoneNames();
  CopyMeshEntries(source, copies);
  return 0;
}

// Copies the bones below sourceParent depth first, keeping their hierarchy. A child that is not a
// bone is skipped with everything beneath it, and a bone reachable by two paths is copied only at
// the first.
void S3DModelBuffer::CopyBoneTree(BoneCopyMap& copies, S3DModelBoneSpace* target, S3DModelBuffer* source,
                                  S3DScene::Space* sourceParent) {
  for (unsigned c = 0; c < sourceParent->GetChildSpaceCount(); ++c) {
    auto* bone = vkl_cast<S3DModelBoneSpace>(sourceParent->GetChildSpace(c));
    if (bone == nullptr || copies.bones.count(bone) != 0) {
      continue;
    }
    SSystem::SString name;
    // The map is keyed by name, so finding a bone's name takes a linear search; with several names
    // the first in map order is used.
    for (unsigned i = 0; i < source->m_mapBone.GetLength(); ++i) {
      if (source->m_mapBone.GetValueAt(i) == bone) {
        name = source->m_mapBone.GetKeyAt(i);
        break;
      }
    }
    // An unnamed bone gets the lowest free number in this model's map: with "bone1" and "bone2"
    // present it becomes "bone3".
    if (name.IsEmpty()) {
      SSystem::SString number;
      for (int n = 1;; ++n) {
        name = u"bone";
        name += number.FromInteger(n);
        if (m_mapBone.Find(name.GetString()) < 0) {
          break;
        }
      }
    }
    auto* copy = new S3DModelBoneSpace;
    copy->CopyBoneSettingsFrom(*bone);
    copy->m_pModel = this;
    m_mapBone.Insert(name.GetString(), copy);
    target->AddChildSpace(copy);
    // One flag for the whole model, set as soon as a single copied bone has physics.
    if ((copy->m_nFlags & boneFlagPhysics) != 0) {
      m_fPhysicsBone = true;
    }
    // Recorded before the recursion, so a link from a descendant back to this bone is skipped and
    // the descent ends.
    copies.bones[bone] = copy;
    CopyBoneTree(copies, copy, source, bone);
  }
}

// Keeps mesh indices equal to those of source; a null source entry leaves its slot without a new
// entry. Vertex and normal offsets are taken over unchanged, since they index the reference buffer
// that InstantiateFrom has installed.
void S3DModelBuffer::CopyMeshEntries(S3DModelBuffer* source, const BoneCopyMap& copies) {
  m_arrayMesh.SetLength(source->m_arrayMesh.GetLength());
  for (unsigned i = 0; i < source->m_arrayMesh.GetLength(); ++i) {
    const MeshEntry* from = source->m_arrayMesh[i];
    if (from == nullptr) {
      continue;
    }
    auto* entry = new MeshEntry;
    entry->material = from->material;
    entry->typePrimitive = from->typePrimitive;
    entry->countPrimitive = from->countPrimitive;
    std::copy_n(from->countSubIndex, 4, entry->countSubIndex);
    entry->countVertex = from->countVertex;
    entry->iFirstVertex = from->iFirstVertex;
    entry->iFirstNormal = from->iFirstNormal;
    entry->fSubMeshDensity = from->fSubMeshDensity;
    // A null name becomes an empty string instead of being left out, so later morph targets keep
    // their positions.
    for (const SSystem::SString* name : from->arrayMorphTarget) {
      entry->arrayMorphTarget.Add(new SSystem::SString(name != nullptr ? name->GetString() : u""));
    }
    entry->arrayMorphingTarget = from->arrayMorphingTarget;
    entry->arrayMorphingWeight = from->arrayMorphingWeight;
    entry->tag = from->tag;
    for (const BoneEntry& bone : from->arrayBone) {
      // The bone pointer is swapped for its copy, so the instance's meshes follow its own
      // skeleton. A bone with no copy is dropped, as its pointer would lead back to source.
      const auto found = copies.bones.find(bone.bone);
      if (found != copies.bones.end()) {
        BoneEntry copy = bone;
        copy.bone = found->second;
        entry->arrayBone.Add(copy);
      }
    }
    m_arrayMesh.SetAt(i, entry);
  }
}

// A null name is stored under the empty key.
void S3DModelBuffer::AddMorphMesh(const char16_t* name, MeshVertices* vertices) {
  m_mapMorphMesh.Insert(name != nullptr ? name : u"", vertices);
}

// Finds a group in the root model that holds exactly this mesh. A group starting at mesh 2 with
// three meshes does not match mesh 2. The first match wins, and null means none.
const S3DModelBuffer::MeshGroup* S3DModelBuffer::FindSingleMeshGroup(unsigned mesh) {
  const S3DModelBuffer* root = GetRootModel();
  for (unsigned i = 0; i < root->m_mapMeshGroup.GetLength(); ++i) {
    const MeshGroup& group = root->m_mapMeshGroup.GetValueAt(i);
    if (group.iFirstMesh == mesh && group.countMesh == 1) {
      return &group;
    }
  }
  return nullptr;
}

// The map key is the authority for a bone's name. A bone listed under two keys ends up with the
// later one.
void S3DModelBuffer::UpdateBoneNames() {
  for (unsigned i = 0; i < m_mapBone.GetLength(); ++i) {
    if (S3DModelBoneSpace* bone = m_mapBone.GetValueAt(i)) {
      bone->SetName(m_mapBone.GetKeyAt(i).GetString());
    }
  }
}

// Markers are stored in the root model even when called on an instance, so instances share them.
// Children without an id are skipped, as the id is the map key, and the result is 0 even then.
int S3DModelBuffer::ReadMarkers(const SSystem::SXMLDocument& element) {
  S3DModelBuffer* root = GetRootModel();
  for (const SSystem::SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr) {
      continue;
    }
    const SSystem::SString id = child->GetAttrString(u"id");
    if (id.IsEmpty()) {
      continue;
    }
    auto* marker = new S3DModelMarker;
    marker->ReadXML(*child);
    root->m_mapMarker.SetAt(id.GetString(), marker);
  }
  return 0;
}

int S3DModelBuffer::WriteMarkers(SSystem::SXMLDocument& element) {
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = u"markers";
  S3DModelBuffer* root = GetRootModel();
  for (unsigned i = 0; i < root->m_mapMarker.GetLength(); ++i) {
    S3DModelMarker* marker = root->m_mapMarker.GetValueAt(i);
    if (marker == nullptr) {
      continue;
    }
    marker->WriteXML();
    // Set after WriteXML so that the map key decides the id that is written.
    marker->GetElement().SetAttrString(u"id", root->m_mapMarker.GetKeyAt(i).GetString());
    // A copy is added, so the output tree doesn't share the marker's own element.
    element.m_arrayChildren.Add(new SSystem::SXMLDocument(marker->GetElement()));
  }
  return 0;
}

// Hands over the textures first, then the vertex buffer. Results of PrepareImage are ignored; only
// that of PrepareBuffer is returned.
int S3DModelBuffer::EnumerateResources(S3DScene::ResourceTarget* collector) {
  if (collector == nullptr || GetInnerBuffer() == nullptr) {
    return 1;
  }
  const int count = m_libTexture.GetTextureCount();
  for (int i = 0; i < count; ++i) {
    if (ZGLImageObject* image = m_libTexture.GetTextureAt(i)) {
      collector->PrepareImage(image, S3DScene::ResourceTarget::kindModel, 0);
    }
  }
  return collector->PrepareBuffer(GetInnerBuffer(), S3DScene::ResourceTarget::kindModel, 0);
}

}  // namespace ZorvikGL
