// ZorvikGL::S3DTextureLibraryReferencer: how materials find their textures:
// the look-up side of a texture library. Its textures are numbered as one
// sequence (its own, then its parent's, then each linked library's), and
// ids find images through the same chain.
#pragma once

namespace ZorvikGL {

class ZGLImageObject;

class S3DTextureLibraryReferencer {
 public:
  virtual ~S3DTextureLibraryReferencer() = default;
  // The image known by id, or null; ownOnly: the library's own textures.
  virtual ZGLImageObject* GetTexture(const char16_t* id, bool ownOnly) = 0;
  // The index of image in the combined sequence, or −1.
  virtual int IndexOf(ZGLImageObject* image) = 0;
  virtual int GetTextureCount() = 0;
  // The id, respectively the image, at an index; null past the end.
  virtual const char16_t* GetTextureNameAt(int index) = 0;
  virtual ZGLImageObject* GetTextureAt(int index) = 0;
};

}  // namespace ZorvikGL
