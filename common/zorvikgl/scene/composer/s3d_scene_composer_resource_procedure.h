// ZorvikGL::S3DSceneComposer::ResourceProcedure: the generator of an asset
// whose options name a procedure ("proc_id"). The document hands it its
// options, and asks it for the object once the document's assets are read
// and again in later passes while it answers "not ready" (an input it
// waits for, such as another procedure's image, is not there yet).
#pragma once

#include "common/system/vkl_object.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::ResourceProcedure : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ResourceProcedure, VKLObject)

 public:
  // Results of Execute.
  enum : int { resultDone = 0, resultFailed = 1, resultNotReady = 5 };

  ResourceProcedure() = default;
  ~ResourceProcedure() override = default;
  ResourceProcedure(const ResourceProcedure&) = delete;
  ResourceProcedure& operator=(const ResourceProcedure&) = delete;

  // The document whose assets the procedure produces.
  virtual void SetComposer(S3DSceneComposer* composer) = 0;
  // Takes the procedure's parameters from the asset's options element.
  virtual int ReadXML(SSystem::SXMLDocument& options) = 0;
  // Puts the parameters back before the document is written.
  virtual int WriteXML(SSystem::SXMLDocument& options) = 0;
  // resultDone or resultFailed: *object (null allowed, owned by the caller)
  // becomes the asset's object; resultNotReady: ask again in a later pass.
  virtual int Execute(VKLObject** object, ResourceAssets* store) = 0;
};

}  // namespace ZorvikGL
