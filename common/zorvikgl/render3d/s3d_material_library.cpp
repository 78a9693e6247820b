// ZorvikGL::S3DMaterialLibrary: lookups, the "materials" element and
// texture binding.
#include "common/zorvikgl/render3d/s3d_material_library.h"

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/render3d/s3d_texture_library.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DMaterialLibrary, "ZorvikGL::S3DMaterialLibrary", SSystem::SObject)

int S3DMaterialLibrary::AddMaterial(const char16_t* id, S3DMaterial* material) {
  AddEntry(id, material);
  return 0;
}

int S3DMaterialLibrary::AddBorrowedMaterial(const char16_t* id, S3DMaterial* material) {
  AddBorrowedEntry(id, material);
  return 0;
}

S3DMaterial* S3DMaterialLibrary::FindMaterial(const char16_t* id) const {
  return FindChained<S3DMaterial>(id, 0);
}

// Compares pointers, so equal contents do not count. Null goes straight to -1: without that test
// it would match a borrowed entry whose material has died, since such an entry reads as null.
int S3DMaterialLibrary::IndexOf(const S3DMaterial* material) const {
  for (unsigned i = 0; material != nullptr && i < m_mapEntries.GetLength(); ++i) {
    if (GetEntryObject(i) == material) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

// Gives null past the end as well as for an entry without a material, so callers test the result
// before using it.
S3DMaterial* S3DMaterialLibrary::GetMaterialAt(unsigned index) const {
  return index < m_mapEntries.GetLength() ? vkl_cast<S3DMaterial>(GetEntryObject(index)) : nullptr;
}

void S3DMaterialLibrary::SetTextureLibrary(S3DTextureLibrary* textures) { m_refTextures = textures; }

S3DTextureLibrary* S3DMaterialLibrary::GetTextureLibrary() const { return m_refTextures.Get(); }

int S3DMaterialLibrary::ReadXML(const SSystem::SXMLDocument& element, S3DTextureLibraryReferencer& textures) {
  for (const SSystem::SXMLDocument* child : element.m_arrayChildren) {
    if (child == nullptr || child->m_nKind != SSystem::SXMLDocument::nodeElement ||
        child->m_strTag.Compare(u"material") != 0) {
      continue;
    }
    const SSystem::SString id = child->GetAttrString(u"id");
    if (id.IsEmpty()) {
      continue;
    }
    auto* material = new S3DMaterial;
    // The library takes ownership before the read, so a material whose ReadXML stops early stays
    // in the map with what it got. That result is not looked at, and one incomplete element does
    // not end the loop.
    AddMaterial(id.GetString(), material);
    material->ReadXML(*child, textures);
  }
  return 0;
}

int S3DMaterialLibrary::WriteXML(SSystem::SXMLDocument& element, S3DTextureLibraryReferencer& textures) const {
  for (unsigned i = 0; i < m_mapEntries.GetLength(); ++i) {
    S3DMaterial* material = GetMaterialAt(i);
    if (material == nullptr || GetMaterialIDAt(i).IsEmpty()) {
      continue;
    }
    auto* child = element.NewDocument();
    child->m_nKind = SSystem::SXMLDocument::nodeElement;
    child->m_strTag = u"material";
    child->SetAttrString(u"id", GetMaterialIDAt(i).GetString());
    element.m_arrayChildren.Add(child);
    material->WriteXML(*child, textures);
  }
  return 0;
}

void S3DMaterialLibrary::BindTextures(S3DTextureLibraryReferencer& textures) { BindTexturesFrom(textures, 0); }

void S3DMaterialLibrary::BindTexturesFrom(S3DTextureLibraryReferencer& textures, unsigned depth) {
  // Ends the recursion when libraries link back to each other: with A linked to B and B to A, the
  // calls alternate until depth reaches the limit.
  if (depth >= SSystem::kMaxLibraryChainDepth) {
    return;
  }
  // The attachment test belongs to this loop alone, so a library with its own textures skips its
  // materials but still passes the call on to its links.
  for (unsigned i = 0; GetTextureLibrary() == nullptr && i < m_mapEntries.GetLength(); ++i) {
    S3DMaterial* material = GetMaterialAt(i);
    // Both sides are bound even while the back surface is off, so enabling it later finds its
    // images in place.
    for (int side = 0; material != nullptr && side < 2; ++side) {
      S3DMaterial::Texture* slots = material->Textures(side != 0);
      for (int slot = 0; slot < textureMaxCount; ++slot) {
        // An unnamed slot keeps its image, which may have been set directly.
        if (!slots[slot].strName.IsEmpty()) {
          slots[slot].pImage = textures.GetTexture(slots[slot].strName.GetString(), false);
        }
      }
    }
  }
  for (unsigned i = 0; i < GetLibraryCount(); ++i) {
    if (S3DMaterialLibrary* link = GetLibraryAt(i)) {
      link->BindTexturesFrom(textures, depth + 1);
    }
  }
}

}  // namespace ZorvikGL
