// ZorvikGL::S3DStdModelSaver: the writer of the engine's own binary model
// file (see S3DStdModelLoader). The record order is the order readers rely
// on: textures before the materials that name them, meshes before the
// groups and morph targets that count them.
//
// A texture that its encoder refuses makes Save answer 1 (with a trace line
// naming the texture), so a file is never reported saved with a lost image.
#pragma once

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"

namespace SSystem {
class SChunkFile;
}

namespace ZorvikGL {

class ZORVIK_API S3DStdModelSaver : public S3DModelSaverInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DStdModelSaver, S3DModelSaverInterface)

 public:
  using Model = S3DModelBuffer;
  using ChunkFile = SSystem::SChunkFile;

  bool IsSupportedMIMEType(const char16_t* mimeType) override;  // "application/x-mdfx"
  // Stores the texture MIME type (the extension and options are not used). 0.
  int SetImageFormat(const char16_t* mimeType, const char16_t* extension, const void* options) override;
  // 0; 1 when the file cannot be written or a texture cannot be encoded.
  int Save(SSystem::SFileInterface* stream, S3DModelBuffer* model) override;

  // One writer per top-level record, the file positioned inside it.
  virtual int WriteTextures(ChunkFile& file, Model* model);
  virtual int WriteMaterials(ChunkFile& file, Model* model);
  virtual int WriteMeshes(ChunkFile& file, Model* model);
  virtual int WriteMeshGroups(ChunkFile& file, Model* model);
  virtual int WriteMorphMeshes(ChunkFile& file, Model* model);
  virtual int WriteMeshDivisions(ChunkFile& file, Model* model);
  // The bone tree with weights (sparse when fewer than half the mesh's
  // vertices carry one), the markers, the pose library and the two
  // documents. The cloth record is never written.
  virtual int WriteBones(ChunkFile& file, Model* model);
  virtual int WriteMarkers(ChunkFile& file, Model* model);
  virtual int WriteClothInfo(ChunkFile& file, Model* model);
  virtual int WritePoses(ChunkFile& file, Model* model);
  virtual int WriteMetaInfo(ChunkFile& file, Model* model);
  virtual int WriteScene(ChunkFile& file, Model* model);
  virtual int WriteExtraRecords(ChunkFile& file, Model* model);

  // Writes the non-null strings of the array as one "strings " record.
  static int WriteStringsRecord(ChunkFile& file, const SSystem::SObjectArray<SSystem::SString>& strings);
  // Index of the first string equal to text (case-sensitive), or -1.
  static int FindStringIndex(const SSystem::SObjectArray<SSystem::SString>& strings, const char16_t* text);

  static S3DModelSaverInterface* Make();

 private:
  SSystem::SString m_strImageMimeType{u"image/x-oxq"};
};

}  // namespace ZorvikGL
