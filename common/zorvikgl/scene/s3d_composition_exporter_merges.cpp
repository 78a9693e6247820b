// ZorvikGL::S3DCompositionExporter: the optional passes that merge
// materials by the text after "@" in their ids, the meshes of each mesh
// group, and meshes by the text after "@" in their ids.
#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/scene/s3d_composition_exporter.h"

namespace ZorvikGL {

namespace {

// The text after the first "@" of id, or empty without one.
std::u16string SuffixOf(const SSystem::SString& id) {
  // Splits at the first "@", so "arm@skin@2" gives "skin@2". An id that ends in "@" gives the same
  // empty text as an id without one, which is why callers ask HasSuffix first.
  const std::u16string text = id.GetString() != nullptr ? id.GetString() : u"";
  const size_t at = text.find(u'@');
  return at == std::u16string::npos ? std::u16string() : text.substr(at + 1);
}

bool HasSuffix(const SSystem::SString& id) {
  const char16_t* text = id.GetString();
  return text != nullptr && std::u16string(text).find(u'@') != std::u16string::npos;
}

// Digits come out lowest first and are put in front: "skin" with 12 becomes "skin.12". The do loop
// still writes one digit for 0.
std::u16string NumberedId(const std::u16string& base, unsigned j) {
  std::u16string digits;
  do {
    digits.insert(digits.begin(), static_cast<char16_t>(u'0' + j % 10));
    j /= 10;
  } while (j != 0);
  return base + u"." + digits;
}

// The indices of the meshes entries are now at (those still there).
std::vector<unsigned> IndicesOf(S3DModelBuffer& model, const std::vector<const S3DModelBuffer::MeshEntry*>& entries) {
  // Entries are recognised by address because a merge moves the indices of the meshes behind it.
  // The answer follows the order of entries, and an entry no longer in the model is skipped.
  std::vector<unsigned> indices;
  for (const S3DModelBuffer::MeshEntry* e : entries) {
    for (unsigned i = 0; i < model.GetMeshEntryCount(); ++i) {
      if (model.GetMeshEntry(i) == e) {
        indices.push_back(i);
        break;
      }
    }
  }
  return indices;
}

void CollectEntries(S3DModelBuffer& model, const S3DModelBuffer::MeshGroup& info,
                    std::vector<const S3DModelBuffer::MeshEntry*>& entries) {
  for (unsigned m = info.iFirstMesh; m < info.iFirstMesh + info.countMesh; ++m) {
    if (const S3DModelBuffer::MeshEntry* e = model.GetMeshEntry(m)) {
      entries.push_back(e);
    }
  }
}

}  // namespace

// Each round takes the first id with an "@", merges the later materials of the same suffix into it
// and renames the result to the bare suffix. The new name has one "@" fewer, so "a@b@c" becomes
// "b@c" and then "c" before the search runs dry.
void S3DCompositionExporter::MergeMaterialsByIdSuffix() {
  S3DModelBuffer* model = Libraries();
  S3DMaterialLibrary& library = model->m_libMaterial;
  for (unsigned i = 0; i < library.GetMaterialCount(); ++i) {
    const SSystem::SString id = library.GetMaterialIDAt(i);
    if (!HasSuffix(id)) {
      continue;
    }
    const std::u16string suffix = SuffixOf(id);
    std::vector<S3DMaterial*> same{library.GetMaterialAt(i)};
    for (unsigned j = i + 1; j < library.GetMaterialCount(); ++j) {
      const SSystem::SString other = library.GetMaterialIDAt(j);
      if (HasSuffix(other) && SuffixOf(other) == suffix) {
        same.push_back(library.GetMaterialAt(j));
      }
    }
    // A material alone with its suffix is not merged but still goes on to be renamed.
    if (same.size() >= 2) {
      model->MergeMaterials(same.data(), static_cast<unsigned>(same.size()), (suffix + u"_").c_str(),
                            (suffix + u"_back_").c_str());
    }
    // The position is looked up again because merging can shift the library's entries, so i may no
    // longer be the place of same[0].
    const int at = library.IndexOf(same[0]);
    if (at < 0) {
      continue;
    }
    std::u16string name = suffix;
    // When "skin" is already taken the names "skin.1", "skin.2" and so on are tried until one is
    // free.
    for (unsigned j = 1; library.FindOwnIndex(name.c_str()) >= 0; ++j) {
      name = NumberedId(suffix, j);
    }
    library.RenameEntryAt(static_cast<unsigned>(at), name.c_str());
    // The same position holds another material now: it is examined again.
    i = static_cast<unsigned>(-1);
  }
  // Textures no material slot names any more go.
  std::set<const ZGLImageObject*> used;
  // Back slots are read whether or not the material has a back surface, so a texture named only
  // there is kept as well.
  for (unsigned i = 0; i < library.GetMaterialCount(); ++i) {
    if (const S3DMaterial* material = library.GetMaterialAt(i)) {
      for (bool back : {false, true}) {
        for (uint32_t slot = 0; slot < textureMaxCount; ++slot) {
          used.insert(material->Textures(back)[slot].pImage);
        }
      }
    }
  }
  S3DTextureLibrary& textures = model->m_libTexture;
  // Runs from the end so that removing an entry leaves the indices still to be visited unchanged.
  for (unsigned i = textures.GetOwnTextureCount(); i-- > 0;) {
    if (used.count(textures.GetTexture(textures.GetOwnTextureIdAt(i).GetString(), true)) == 0) {
      textures.RemoveTextureAt(i);
    }
  }
}

// The infos in m_groups hold the mesh indices of export time, so they are turned into entry
// addresses for all groups before the first merge moves anything. Only ExportEditedMesh fills
// m_groups, hence meshes from mesh buffers are not merged here. The indices in m_groups are not
// brought up to date afterwards.
void S3DCompositionExporter::MergeMeshGroups() {
  std::vector<std::vector<const S3DModelBuffer::MeshEntry*>> groups;
  for (const auto& [name, infos] : m_groups) {
    if (infos.size() < 2) {
      continue;
    }
    groups.emplace_back();
    for (const MeshInfo& info : infos) {
      CollectEntries(*m_pModel, info, groups.back());
    }
  }
  for (const auto& entries : groups) {
    // Looked up per group, right before its merge, because the merge of the group before has
    // changed the numbering.
    const std::vector<unsigned> indices = IndicesOf(*m_pModel, entries);
    if (indices.size() >= 2) {
      m_pModel->MergeMeshes(indices.data(), static_cast<unsigned>(indices.size()));
    }
  }
  RekeyMeshInfos();
}

// Shortens the keys of the mesh infos to their file title part where that causes no clash. The map
// is copied and emptied first, since keys cannot be changed while it is being walked.
void S3DCompositionExporter::RekeyMeshInfos() {
  auto& map = m_pModel->m_mapMeshGroup;
  std::vector<std::pair<SSystem::SString, MeshInfo>> entries;
  std::set<std::u16string> before;
  for (unsigned i = 0; i < map.GetLength(); ++i) {
    entries.emplace_back(map.GetKeyAt(i), map.GetValueAt(i));
    before.insert(map.GetKeyAt(i).GetString() != nullptr ? map.GetKeyAt(i).GetString() : u"");
  }
  std::set<std::u16string> given;
  map.RemoveAll();
  for (const auto& [id, info] : entries) {
    SSystem::SString slashed = id;
    slashed.Replace(u'\\', u'/');
    const SSystem::SString shortened = slashed.GetFileTitlePart();
    std::u16string key = shortened.GetString() != nullptr ? shortened.GetString() : u"";
    // A short name that was already another mesh's key, or was handed out in this pass, is not
    // used and the full id stays. If "a/arm" and "b/arm" both shorten to "arm", the first gets
    // "arm" and the second keeps "b/arm".
    if (before.count(key) != 0 && key != (id.GetString() != nullptr ? id.GetString() : u"")) {
      key = id.GetString() != nullptr ? id.GetString() : u"";
    } else if (given.count(key) != 0) {
      key = id.GetString() != nullptr ? id.GetString() : u"";
    }
    given.insert(key);
    map.Insert(key.c_str(), info);
  }
}

// Works like the material merge, but on mesh infos and from the lowest mesh index up. The map is
// searched afresh each round because merging and renaming change both its keys and its indices.
void S3DCompositionExporter::MergeMeshesByIdSuffix() {
  auto& map = m_pModel->m_mapMeshGroup;
  std::set<const S3DModelBuffer::MeshEntry*> done;
  for (;;) {
    // The first mesh (in index order) with an "@" in its id not yet done.
    int current = -1;
    for (unsigned i = 0; i < map.GetLength(); ++i) {
      const MeshInfo& info = map.GetValueAt(i);
      const S3DModelBuffer::MeshEntry* e = m_pModel->GetMeshEntry(info.iFirstMesh);
      if (HasSuffix(map.GetKeyAt(i)) && e != nullptr && done.count(e) == 0 &&
          (current < 0 || info.iFirstMesh < map.GetValueAt(unsigned(current)).iFirstMesh)) {
        current = static_cast<int>(i);
      }
    }
    if (current < 0) {
      return;
    }
    const SSystem::SString id = map.GetKeyAt(unsigned(current));
    const std::u16string suffix = SuffixOf(id);
    const MeshInfo first = map.GetValueAt(unsigned(current));
    std::vector<const S3DModelBuffer::MeshEntry*> entries;
    CollectEntries(*m_pModel, first, entries);
    // Only infos behind the first one join, so the merged mesh takes the place of the lowest
    // index.
    for (unsigned i = 0; i < map.GetLength(); ++i) {
      const MeshInfo& info = map.GetValueAt(i);
      if (i != unsigned(current) && HasSuffix(map.GetKeyAt(i)) && SuffixOf(map.GetKeyAt(i)) == suffix &&
          info.iFirstMesh > first.iFirstMesh) {
        CollectEntries(*m_pModel, info, entries);
      }
    }
    // Marks the mesh as handled even if its new name still holds an "@", as with "a@b@c"; without
    // this the loop would pick it again. front() needs the first info to count at least one mesh.
    done.insert(entries.front());
    const std::vector<unsigned> indices = IndicesOf(*m_pModel, entries);
    if (indices.size() >= 2) {
      m_pModel->MergeMeshes(indices.data(), static_cast<unsigned>(indices.size()));
    }
    std::u16string name = suffix;
    // The name must be free among all mesh infos: "arm@body" and "leg@body" become "body", or
    // "body.1" if a mesh called "body" exists.
    for (unsigned j = 1; map.Find(name.c_str()) >= 0; ++j) {
      name = NumberedId(suffix, j);
    }
    m_pModel->RenameMeshGroup(id.GetString(), name.c_str());
  }
}

}  // namespace ZorvikGL
