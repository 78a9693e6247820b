// ZorvikGL::S3DTextureLibrary: images kept by id for the materials of a
// model or a scene asset, with a parent library to fall back on and linked
// libraries reached by "name#id" (S3DLibraryLinks).
//
// The textures reachable from a library are numbered as one sequence: its
// own entries in map order, then all of its parent's (numbered the same
// way), then all of each linked library's in link order. Walks of that
// sequence stop at kMaxLibraryChainDepth like the lookups.
#pragma once

#include "common/zorvikgl/render3d/s3d_library_links.h"
#include "common/zorvikgl/render3d/s3d_texture_library_referencer.h"
#include "common/zorvikglx/sprite/zglx_resource_producer.h"

namespace ZorvikGL {

class ZORVIK_API S3DTextureLibrary : public ZGLResourceProducer,
                                     public S3DTextureLibraryReferencer,
                                     public S3DLibraryLinks<S3DTextureLibrary> {
  VKL_DECLARE_RUNTIME_CLASS(S3DTextureLibrary, ZGLResourceProducer)

 public:
  S3DTextureLibrary() = default;
  S3DTextureLibrary(const S3DTextureLibrary&) = delete;
  S3DTextureLibrary& operator=(const S3DTextureLibrary&) = delete;
  ~S3DTextureLibrary() override = default;

  // Stores image under id (in front of an equal id); the library owns the
  // image from now on. 0.
  int AddTexture(const char16_t* id, ZGLImageObject* image);
  // The same behind every equal id, for readers: textures added in the
  // order a file stores them keep that order. 0.
  int AddStoredTexture(const char16_t* id, ZGLImageObject* image);
  // Stores image under id without owning it (in front of an equal id): the
  // entry reads as no image once image dies elsewhere. 0.
  int AddBorrowedTexture(const char16_t* id, ZGLImageObject* image);
  // Deletes own entry index (its image goes unless referenced elsewhere).
  void RemoveTextureAt(unsigned index) { m_mapEntries.RemoveAt(index); }
  unsigned GetOwnTextureCount() const { return m_mapEntries.GetLength(); }
  const SSystem::SString& GetOwnTextureIdAt(unsigned index) const { return m_mapEntries.GetKeyAt(index); }

  // The referencer: lookups by id and the combined sequence.
  ZGLImageObject* GetTexture(const char16_t* id, bool ownOnly) override;
  int IndexOf(ZGLImageObject* image) override;
  int GetTextureCount() override;
  const char16_t* GetTextureNameAt(int index) override;
  ZGLImageObject* GetTextureAt(int index) override;

  // The producer: GetTexture(id, false), and the id under which the
  // library reaches object (null when it does not).
  SSystem::SObject* GetResource(const char16_t* id) override;
  const char16_t* GetResourceName(SSystem::SObject* object);

  // Fills target with a 32-bit normal map (bytes z, y, x, 255 per pixel)
  // from the brightness of source, heights scaled by scale; the map wraps
  // at the edges, so it tiles. 0; 1 when source has no readable pixels or
  // the target cannot be made or locked at source's size.
  static int MakeNormalMap(ZGLImageObject* target, ZGLImageObject* source, float scale);

  // The walks of the combined sequence, depth libraries down the chain.
  int CountFrom(unsigned depth) const;
  // The library that holds the own entry combined index stands for (index
  // is moved into its own entries); null past the end.
  const S3DTextureLibrary* EntryAt(int& index, unsigned depth) const;

 private:
  int IndexFrom(const ZGLImageObject* image, unsigned depth) const;
};

}  // namespace ZorvikGL
