// ZorvikGL::S3DStdModelLoader: the reader of the engine's own binary model
// file, a chunk file ("mdfx", "application/x-mdfx") of textures with their
// image data, materials, meshes, mesh groups, morph targets, mesh
// divisions, bones, markers, poses and two documents.
//
// Every count a file gives is weighed against the bytes its record really
// holds and against the primitive caps before anything is allocated: a mesh
// whose counts, indices or strip length do not fit is skipped with a trace
// line, a group or a morph-target mesh index that leaves the model is
// ignored, and a string table longer than kMaxModelStringUnits fails the
// load. A reader's nonzero result stops the load and leaves what was read.
//
// A bone weight record that does not fit the mesh it names leaves its bone
// without weights (see s3d_std_model_loader_bones.cpp).
//
// "index   " holds the indices of every primitive (three a triangle, two a
// line, one a point), so point and line meshes keep theirs.
//
// A file of the legacy type (0x3001200) is read by the legacy record loop
// (S3DModelMDFLoader::ReadRecords).
//
// Textures, materials, mesh groups and divisions of an instance go to its
// master model; meshes and morph targets stay with the instance.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"

namespace SSystem {
class SChunkFile;
}

namespace ZorvikGL {

// File types and descriptions of the engine's model chunk files.
inline constexpr uint32_t kStdModelFileType = 0x3001201;
inline constexpr uint32_t kLegacyModelFileType = 0x3001200;
inline constexpr const char* kStdModelFileDescription = "KeltoZKT4 standard model file";

class ZORVIK_API S3DStdModelLoader : public S3DModelLoaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DStdModelLoader, S3DModelLoaderInterface)

 public:
  using Model = S3DModelBuffer;
  using ChunkFile = SSystem::SChunkFile;

  bool IsLoadableFileExtension(const char16_t* extension) override;  // "mdfx"
  bool IsLoadableMIMEType(const char16_t* mimeType) override;        // "application/x-mdfx"
  int Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) override;

  // One reader per top-level record, the file positioned inside it: 0 to
  // go on, nonzero to stop the load.
  virtual int ReadTextures(Model* model, ChunkFile& file);
  virtual int ReadMaterials(Model* model, ChunkFile& file);
  virtual int ReadMeshes(Model* model, ChunkFile& file);
  virtual int ReadMeshGroups(Model* model, ChunkFile& file);
  virtual int ReadMorphMeshes(Model* model, ChunkFile& file);
  virtual int ReadMeshDivisions(Model* model, ChunkFile& file);
  // The bone tree ("bones   ": a string table, one "bone    " record per
  // bone, the physics material palette), the markers and the cloth record
  // (XML, the cloth document parsed and dropped: 1 when either does not
  // parse), the pose library (its own result) and the two documents (a
  // reserved word, then XML: 1 when it does not parse).
  virtual int ReadBones(Model* model, ChunkFile& file);
  virtual int ReadMarkers(Model* model, ChunkFile& file);
  virtual int ReadClothInfo(Model* model, ChunkFile& file);
  virtual int ReadPoses(Model* model, ChunkFile& file);
  virtual int ReadMetaInfo(Model* model, ChunkFile& file);
  virtual int ReadScene(Model* model, ChunkFile& file);
  virtual int ReadUnknownRecord(Model* model, ChunkFile& file);  // 0

  // Appends the strings of the current "strings " record (UTF-16LE, each
  // ended by a zero unit; trailing text without one is a last string).
  // 0; 1 (nothing appended) for a record longer than kMaxModelStringUnits
  // units or one that cannot be read.
  static int ReadStringsRecord(SSystem::SObjectArray<SSystem::SString>& strings, ChunkFile& file);
  // Enters the next "strings " record and reads it: 0, or 1 when there is
  // none or it is refused.
  static int ReadStringsChild(SSystem::SObjectArray<SSystem::SString>& strings, ChunkFile& file);

  static S3DModelLoaderInterface* Make();

 private:
  int ReadRecord(Model* model, ChunkFile& file);
  int ReadOneMesh(Model* model, ChunkFile& file, int32_t kind);
  int ReadOneMorphTarget(Model* model, ChunkFile& file, const SSystem::SObjectArray<SSystem::SString>& names);
  int ReadOneDivision(Model* model, ChunkFile& file, const SSystem::SObjectArray<SSystem::SString>& names);
};

}  // namespace ZorvikGL
