// ZorvikGL::S3DMaterialLibrary: materials kept by id, with a parent library,
// linked libraries reached by "name#id" (S3DLibraryLinks) and an attached
// texture library through which the model's materials find their images.
//
// It reads and writes the "materials" element: a list of "material"
// elements, each with its "id".
#pragma once

#include "common/system/s_object.h"
#include "common/zorvikgl/render3d/s3d_library_links.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class S3DMaterial;
class S3DTextureLibrary;
class S3DTextureLibraryReferencer;

class ZORVIK_API S3DMaterialLibrary : public SSystem::SObject, public S3DLibraryLinks<S3DMaterialLibrary> {
  VKL_DECLARE_RUNTIME_CLASS(S3DMaterialLibrary, SSystem::SObject)

 public:
  S3DMaterialLibrary() = default;
  S3DMaterialLibrary(const S3DMaterialLibrary&) = delete;
  S3DMaterialLibrary& operator=(const S3DMaterialLibrary&) = delete;
  ~S3DMaterialLibrary() override = default;

  // Stores material under id (in front of an equal id); the library owns
  // it from now on. 0.
  int AddMaterial(const char16_t* id, S3DMaterial* material);
  // Stores material under id without owning it (in front of an equal id):
  // the entry reads as no material once material dies elsewhere. 0.
  int AddBorrowedMaterial(const char16_t* id, S3DMaterial* material);
  // The material of id through the own map, the parent and the links;
  // null when none is found or id is null.
  S3DMaterial* FindMaterial(const char16_t* id) const;
  // The position of material in the own map (by identity), or -1.
  int IndexOf(const S3DMaterial* material) const;
  unsigned GetMaterialCount() const { return m_mapEntries.GetLength(); }
  const SSystem::SString& GetMaterialIDAt(unsigned index) const { return m_mapEntries.GetKeyAt(index); }
  S3DMaterial* GetMaterialAt(unsigned index) const;
  void RemoveMaterialAt(unsigned index) { m_mapEntries.RemoveAt(index); }

  // The texture library the materials' texture names belong to (weak).
  void SetTextureLibrary(S3DTextureLibrary* textures);
  S3DTextureLibrary* GetTextureLibrary() const;

  // Adds a material for every "material" child of element that has a
  // non-empty "id", read by the material itself with textures resolving its
  // texture ids; other children are passed over. 0.
  int ReadXML(const SSystem::SXMLDocument& element, S3DTextureLibraryReferencer& textures);
  // Appends a "material" child with its "id" for every own entry that has
  // an id and a material, in id order, naming textures through textures. 0.
  int WriteXML(SSystem::SXMLDocument& element, S3DTextureLibraryReferencer& textures) const;
  // Without an attached texture library: points every named texture slot
  // of the own materials at textures' image of that name (null when there
  // is none), without marking them modified. Then the same on every linked
  // library (each checks its own attachment).
  void BindTextures(S3DTextureLibraryReferencer& textures);

 private:
  void BindTexturesFrom(S3DTextureLibraryReferencer& textures, unsigned depth);

  SSystem::SSmartReference<S3DTextureLibrary> m_refTextures;
};

}  // namespace ZorvikGL
