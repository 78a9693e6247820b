// ZorvikGL::S3DRsrcImageProcBase: what the image procedures share. Each one
// is an image procedure for the asset store and, for documents, scripts and
// editors, a parameter set whose values live in the procedure's own fields;
// the children of the asset's options element are its parameter elements.
//
// Only the parameter side of the controller part is used: a procedure is
// never attached to an item, so no controller hook is ever called.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_image_rsrc_procedure.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace ZorvikGL {

class ZGLImage;
class ZGLImageObject;
struct ZGLImageBuffer;

class ZORVIK_API S3DRsrcImageProcBase : public S3DSceneComposer::ImageRsrcProcedure,
                                        public S3DSceneComposer::Controller {
  VKL_DECLARE_RUNTIME_CLASS(S3DRsrcImageProcBase, S3DSceneComposer::ImageRsrcProcedure, S3DSceneComposer::Controller)

 public:
  using S3DSceneComposer::ImageRsrcProcedure::operator new;
  using S3DSceneComposer::ImageRsrcProcedure::operator delete;
  using S3DSceneComposer::Controller::ReadXML;
  using S3DSceneComposer::Controller::WriteXML;

  // tag: the procedure's tag, a text that lives as long as the class.
  explicit S3DRsrcImageProcBase(const char16_t* tag);
  ~S3DRsrcImageProcBase() override;

  void SetComposer(S3DSceneComposer* composer) override;
  S3DSceneComposer* GetComposer() const { return m_pComposer; }
  // Sets the parameters named by options' child elements, in document
  // order. 0.
  int ReadXML(SSystem::SXMLDocument& options) override;
  // "proc_id" becomes the tag and every child of options is replaced by
  // one element per parameter. 0.
  int WriteXML(SSystem::SXMLDocument& options) override;

  // Whether an image of that shape stays within the caps: each side 1 …
  // kMaxImageSide, the pixels of all frames together at most
  // kMaxMultiFrameImageBytes (sizes come from documents and multiply).
  static bool FitsImageCaps(int64_t width, int64_t height, uint64_t frames, uint32_t bitsPerPixel);
  // A new image of that shape (the caller owns it), or null, with nothing
  // allocated, when it is past the caps or cannot be created.
  static ZGLImage* NewImage(int64_t width, int64_t height, uint32_t format, uint32_t bitsPerPixel, uint64_t bufferFlags,
                            uint64_t frames, int64_t durationMs);

 protected:
  // One frame of a source image: the image, the frame and its record.
  struct SourceFrame {
    ZGLImageObject* pImage;
    unsigned nFrame;
    ZGLImageBuffer* pBuffer;
  };

  // Held while a procedure lists its source images, which may list those of
  // the procedures it reads: deeper than kMaxResourceProcedureDepth on one
  // thread (a cycle of references) it is too deep, and nothing more is
  // listed.
  class ZORVIK_API ListingScope {
   public:
    ListingScope();
    ~ListingScope();
    ListingScope(const ListingScope&) = delete;
    ListingScope& operator=(const ListingScope&) = delete;
    bool IsTooDeep() const;
  };

  // Appends the ids of the document's image assets (its own, then those of
  // the documents it imports); true, also without a document.
  bool ListImageAssets(SSystem::SObjectArray<SSystem::SString>& names);
  // Makes frame's record a view of rect of target, so that its image draws
  // from there. The views among nested that address the frame's pixels move
  // onto target first, at their place inside rect: a record whose pixels
  // views still address cannot become a view itself. False when the record
  // stays as it was.
  static bool MoveIntoView(const SourceFrame& frame, ZGLImageBuffer* target, const ZGLImageRect& rect,
                           const SSystem::SArray<ZGLImageBuffer*>& nested);

 private:
  S3DSceneComposer* m_pComposer = nullptr;
};

}  // namespace ZorvikGL
