// ZorvikGL::S3DStdXMLModelSaver: the writer of the XML model file (see
// S3DStdXMLModelLoader). Textures are written as image files beside the
// document, through the model's document opener, under the lower-case id
// and the extension of the image format (a number before the extension
// while that name is taken); a texture file that cannot be created fails
// the save before the document is written. A save that fails removes the
// texture files it made, so that nothing of it stays beside the document.
//
// A mesh whose vertex run leaves the model's shared position array is not
// written (a trace line names it) and Save answers 1 after writing the rest.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_string.h"
#include "common/zorvikgl/render3d/s3d_model_loader_interface.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZORVIK_API S3DStdXMLModelSaver : public S3DModelSaverInterface {
  VKL_DECLARE_RUNTIME_CLASS(S3DStdXMLModelSaver, S3DModelSaverInterface)

 public:
  using Model = S3DModelBuffer;
  using Element = SSystem::SXMLDocument;

  bool IsSupportedMIMEType(const char16_t* mimeType) override;  // "application/x-xmlmdf"
  // The texture MIME type and extension ("." put in front when missing) and
  // two encoder parameter words (none when options is null). 0.
  int SetImageFormat(const char16_t* mimeType, const char16_t* extension, const void* options) override;
  // 0; 1 when a texture file cannot be created or written whole (nothing
  // reaches stream), when a part of the model has no form in the document
  // (a mesh outside the shared array, a pose entry the pose form refuses) or
  // the stream refuses the document.
  int Save(SSystem::SFileInterface* stream, S3DModelBuffer* model) override;

  virtual int WriteTextures(Element& element, Model* model, SSystem::SFileInterface* stream);
  virtual int WriteMaterials(Element& element, Model* model);
  virtual int WriteMeshes(Element& element, Model* model);
  virtual int WriteMeshGroups(Element& element, Model* model);
  virtual int WriteMorphMeshes(Element& element, Model* model);
  virtual int WriteMeshDivisions(Element& element, Model* model);
  // With physicsOnly, only bones with the "physics" flag and without their
  // weight maps.
  virtual int WriteBones(Element& element, Model* model, bool physicsOnly);
  virtual int WriteMarkers(Element& element, Model* model);
  virtual int WritePoses(Element& element, Model* model);

  static S3DModelSaverInterface* Make();

 private:
  void RemoveWrittenTextures(Model& model);

  // The texture files this save made, removed again when it fails.
  SSystem::SObjectArray<SSystem::SString> m_arrayWrittenTextures;
  SSystem::SString m_strImageMimeType{u"image/x-oxq"};
  SSystem::SString m_strImageExtension{u".oxq"};
  uint32_t m_imageParameters[2] = {0, 0};
};

}  // namespace ZorvikGL
