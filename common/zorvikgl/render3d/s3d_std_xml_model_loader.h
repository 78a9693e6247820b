// ZorvikGL::S3DStdXMLModelLoader: the reader of the XML model file
// ("xmlmdf", "application/x-xmlmdf"): one "model" element whose children
// (textures, materials, meshes, mesh groups, morph meshes, mesh divisions,
// bones, markers, poses, meta information, scene, extensions) are read in
// that fixed order whatever their order in the file; the first child of a
// tag counts, a missing one is skipped.
//
// The document is read whole under the XML reader's size cap. Texture files
// named by "src" open only through the model's document opener (beside the
// document or inside its archive): absolute paths, names leaving the folder
// and URL schemes fail with the "falied to open" trace. A mesh whose
// declared counts pass the primitive caps, whose lists hold fewer numbers
// than it declares, or whose indices reach its vertex count fails the load
// like the other mesh errors. A bone's weights over a mesh are taken only
// up to the mesh's vertex count.
//
// Textures, materials, poses, groups, divisions and markers of an instance
// go to its master; meshes, morph meshes, bones and the physics palette
// stay with the model.
#pragma once

#include <cstdint>

#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZORVIK_API S3DStdXMLModelLoader : public S3DModelLoaderInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DStdXMLModelLoader, S3DModelLoaderInterface)

 public:
  using Model = S3DModelBuffer;
  using Element = SSystem::SXMLDocument;

  bool IsLoadableFileExtension(const char16_t* extension) override;  // "xmlmdf"
  bool IsLoadableMIMEType(const char16_t* mimeType) override;        // "application/x-xmlmdf"
  // 1 when the stream is no XML document or has no "model" element, else
  // ReadModel's result.
  int Load(S3DModelBuffer* model, SSystem::SFileInterface* stream) override;

  // The children of the "model" element in the fixed order; the first
  // nonzero result ends the read.
  virtual int ReadModel(Model* model, Element& element, SSystem::SFileInterface* stream);
  virtual int ReadTextures(Model* model, Element& element, SSystem::SFileInterface* stream);
  virtual int ReadMaterials(Model* model, Element& element);
  virtual int ReadMeshes(Model* model, Element& element);
  virtual int ReadMeshGroups(Model* model, Element& element);
  virtual int ReadMorphMeshes(Model* model, Element& element);
  virtual int ReadMeshDivisions(Model* model, Element& element);
  virtual int ReadBones(Model* model, Element& element);
  // The bones' flags, IK, physics and effective bones and the palette again
  // for bones that exist, without making bones, weights or links.
  virtual int ReadBonePhysics(Model* model, Element& element);
  virtual int ReadMarkers(Model* model, Element& element);
  virtual int ReadClothEntries(Model* model, Element& element);  // 0
  virtual int ReadPoses(Model* model, Element& element);
  virtual int ReadExtension(Model* model, Element& element);  // 0

  static S3DModelLoaderInterface* Make();

 private:
  int ReadOneMesh(Model* model, Element& mesh);
};

}  // namespace ZorvikGL
