// ZorvikGL::S3DModelMDFLoader: the reader of the engine's earlier model
// file ("mdf", "application/x-mdf"; a chunk file of type 0x3001200): plain
// image files as textures, flat surface records as materials, one geometry
// record of shared vertex and normal arrays with polygon lists, and mesh
// groups. Nothing writes such files; the standard reader hands files of the
// legacy type to ReadRecords.
//
// The reader is strict: a missing sub-record, a short count or string, an
// image that does not decode, a primitive whose material is unknown, and
// anything that leaves its record (a counted string, a polygon list, a
// corner count) or the shared arrays (a run from "first vertex" or "first
// normal", a corner index at or past the vertex count) ends the load with
// 1, keeping what was read before. Only primitives of the kinds 0x100 and
// 10 and those without geometry are skipped quietly.
//
// Textures and materials of an instance go to its master's libraries and
// its groups to the master's map; geometry stays with the model.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"

namespace SSystem {
class SChunkFile;
}

namespace ZorvikGL {

class ZGLImageObject;

class ZORVIK_API S3DModelMDFLoader : public S3DModelLoaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DModelMDFLoader, S3DModelLoaderInterface)

 public:
  using Model = S3DModelBuffer;
  using ChunkFile = SSystem::SChunkFile;

  bool IsLoadableFileExtension(const char16_t* extension) override;  // "mdf"
  bool IsLoadableMIMEType(const char16_t* mimeType) override;        // "application/x-mdf"
  // ReadRecords on stream whatever the file's type; 1 when it is no chunk
  // file.
  int Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) override;

  // One reader per top-level record, the file positioned inside it: 0 to
  // go on, nonzero to stop the load.
  virtual int ReadTextures(Model* model, ChunkFile& file);
  virtual int ReadSurfaces(Model* model, ChunkFile& file);
  virtual int ReadModelRecord(Model* model, ChunkFile& file);
  // "portion " (mesh groups, replacing the model's); other ids nothing.
  virtual int ReadOtherRecord(Model* model, ChunkFile& file);

  // Every top-level record in turn, then the model flushed: 0, or the
  // first nonzero result of a reader.
  int ReadRecords(Model* model, ChunkFile& file);
  // The alpha hint of the material flags that describes image: 0x100000
  // without an alpha channel or when every pixel is opaque, 0x200000 when
  // at least 95 % are opaque or all zero, 0x300000 below, 0 for an image
  // that is not 32 bits a pixel.
  static uint32_t GetAlphaHint(ZGLImageObject* image);

  static S3DModelLoaderInterface* Make();
};

}  // namespace ZorvikGL
