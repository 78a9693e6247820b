// ZorvikGL::S3DModelLoaderInterface and ZorvikGL::S3DModelSaverInterface:
// the readers and writers of model files, and the table that ties file
// extensions and MIME types to readers.
//
// Readers and writers are small objects made for one load or save. The
// factories make them by type index: a registered maker first, else the
// reader or writer built into the engine (the standard chunk file's), and
// a type without either gives null (the model then answers 1). The interface defaults refuse
// everything: no extension, no MIME type, and SetImageFormat answers -1.
#pragma once

#include <cstdint>

#include "common/system/vkl_object.h"

namespace SSystem {
class SFileInterface;
}

namespace ZorvikGL {

class S3DModelBuffer;

// Reader type indices of the loader table.
inline constexpr int32_t modelLoaderStandard = 0;  // the standard chunk file
inline constexpr int32_t modelLoaderXML = 1;
inline constexpr int32_t modelLoaderLegacy = 2;
inline constexpr int32_t modelLoaderGLTF = 3;
// Writer type indices.
inline constexpr int32_t modelSaverStandard = 0;
inline constexpr int32_t modelSaverXML = 1;

// One row of the loader table: up to eight extensions (the rest null) and
// the MIME types that select the reader (the second may be null).
struct S3DModelLoaderTableRow {
  int32_t type;
  const char16_t* extensions[8];
  const char16_t* mimeTypes[2];
};
inline constexpr unsigned kModelLoaderTableRows = 4;
ZORVIK_API extern const S3DModelLoaderTableRow g_s3dModelLoaderTable[kModelLoaderTableRows];

// The reader type of the first row that lists extension (ASCII case
// ignored), or -1.
ZORVIK_API int32_t zglFindModelLoaderByExtension(const char16_t* extension);
// The same for a MIME type.
ZORVIK_API int32_t zglFindModelLoaderByMIMEType(const char16_t* mimeType);
// The extension of path: the text after the last "." that follows the last
// "/" or "\" (empty when the file name has none; never null).
ZORVIK_API const char16_t* zglModelFileExtension(const char16_t* path);
// The extension of texture files written beside an XML model for an image
// MIME type: ".png", ".jpg" (image/jpg, image/jpeg) or ".oxq".
ZORVIK_API const char16_t* zglModelTextureExtension(const char16_t* imageMimeType);

class ZORVIK_API S3DModelLoaderInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelLoaderInterface, VKLObject)

 public:
  using Maker = S3DModelLoaderInterface* (*)();

  virtual bool IsLoadableFileExtension(const char16_t* extension);  // false
  virtual bool IsLoadableMIMEType(const char16_t* mimeType);        // false
  // Reads a model from stream (positioned at the start, not closed) into
  // model: 0, or nonzero with what was read so far left in the model.
  virtual int Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) = 0;

  // A new reader of type (the caller's), or null.
  static S3DModelLoaderInterface* CreateLoader(int32_t type);
  // Registers (or with null removes) the maker of a reader type.
  static void RegisterLoader(int32_t type, Maker maker);
};

class ZORVIK_API S3DModelSaverInterface : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelSaverInterface, VKLObject)

 public:
  using Maker = S3DModelSaverInterface* (*)();

  virtual bool IsSupportedMIMEType(const char16_t* mimeType);  // false
  // How textures are stored: their MIME type, the extension of texture
  // files and encoder options. -1 here.
  virtual int SetImageFormat(const char16_t* mimeType, const char16_t* extension, const void* options);
  virtual int Save(SSystem::SFileInterface* stream, S3DModelBuffer* model) = 0;

  static S3DModelSaverInterface* CreateSaver(int32_t type);
  static void RegisterSaver(int32_t type, Maker maker);
};

}  // namespace ZorvikGL
