// ZorvikGL::S3DRsrcImageProcBase: options, caps of made images and the
// turning of source frames into views.
#include "common/zorvikgl/scene/s3d_rsrc_image_proc_base.h"

#include <memory>

#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_multi_image.h"

namespace ZorvikGL {

// Gives image procedures their parameter XML, size-checked image creation, a guard on recursive
// listing and the re-pointing of source frames. A procedure lists its sources under a
// ListingScope, gets its result image from NewImage, fills it, and may then call MoveIntoView so
// that a source frame draws from that result. The listing depth is counted per thread, while the
// composer is a plain pointer that the destructor leaves alone.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DRsrcImageProcBase, "ZorvikGL::S3DRsrcImageProcBase",
                            S3DSceneComposer::ImageRsrcProcedure)

S3DRsrcImageProcBase::S3DRsrcImageProcBase(const char16_t* tag) : Controller(tag) {}

S3DRsrcImageProcBase::~S3DRsrcImageProcBase() = default;

namespace {

// The listings under way on this thread.
thread_local unsigned t_nListingDepth = 0;

}  // namespace

S3DRsrcImageProcBase::ListingScope::ListingScope() { ++t_nListingDepth; }

// Has to run on the thread that built the scope, since the counter is per thread.
S3DRsrcImageProcBase::ListingScope::~ListingScope() { --t_nListingDepth; }

bool S3DRsrcImageProcBase::ListingScope::IsTooDeep() const {
  // The constructor has already counted this listing. Were the limit 8, the eighth nested listing
  // would pass and the ninth be refused.
  return t_nListingDepth > SSystem::kMaxResourceProcedureDepth;
}

void S3DRsrcImageProcBase::SetComposer(S3DSceneComposer* composer) { m_pComposer = composer; }

int S3DRsrcImageProcBase::ReadXML(SSystem::SXMLDocument& options) {
  ReadParameterElements(options);
  return 0;
}

int S3DRsrcImageProcBase::WriteXML(SSystem::SXMLDocument& options) {
  options.SetAttrString(u"proc_id", GetTag());
  // Cleared first, so that writing into an element that already holds parameters replaces them
  // instead of adding a second set.
  options.m_arrayChildren.RemoveAll();
  WriteParameterElements(options);
  return 0;
}

bool S3DRsrcImageProcBase::FitsImageCaps(int64_t width, int64_t height, uint64_t frames, uint32_t bitsPerPixel) {
  if (width < 1 || height < 1 || width > SSystem::kMaxImageSide || height > SSystem::kMaxImageSide || frames < 1 ||
      frames > SSystem::kMaxImageFrames) {
    return false;
  }
  // Below 2^15 · 2^15 · 2^16 · 2^5: no overflow in 64 bits.
  const uint64_t bytes =
      static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * frames * ((bitsPerPixel + 7) / 8);
  // Bits round up to whole bytes per pixel, so 1 bit counts as 1 byte. At 32 bits, 1024 x 1024
  // pixels in 4 frames come to 16,777,216 bytes.
  return bytes <= SSystem::kMaxMultiFrameImageBytes;
}

ZGLImage* S3DRsrcImageProcBase::NewImage(int64_t width, int64_t height, uint32_t format, uint32_t bitsPerPixel,
                                         uint64_t bufferFlags, uint64_t frames, int64_t durationMs) {
  // Comes before the casts below: only sizes within the caps are narrowed to 32 bits.
  if (!FitsImageCaps(width, height, frames, bitsPerPixel)) {
    return nullptr;
  }
  ZGLImageInfo info{};
  info.format = format;
  info.depth = bitsPerPixel;
  info.width = static_cast<int32_t>(width);
  info.height = static_cast<int32_t>(height);
  // The layouts of stacked layers may refuse what the caps allow.
  const uint64_t bytes = ZGLMultiImage::GetCreationBytes(&info, bufferFlags, static_cast<unsigned>(frames));
  if (bytes == 0 || bytes > SSystem::kMaxMultiFrameImageBytes) {
    return nullptr;
  }
  // Until release() the smart pointer frees the image if its buffer cannot be created.
  auto image = std::make_unique<ZGLImage>();
  if (image->CreateBuffer(&info, bufferFlags, static_cast<unsigned>(frames), durationMs) != 0) {
    return nullptr;
  }
  return image.release();
}

bool S3DRsrcImageProcBase::ListImageAssets(SSystem::SObjectArray<SSystem::SString>& names) {
  if (m_pComposer != nullptr) {
    m_pComposer->GetAssets().ListResourceIds(names, &ZGLImageObject::m_RuntimeClass);
  }
  return true;
}

bool S3DRsrcImageProcBase::MoveIntoView(const SourceFrame& frame, ZGLImageBuffer* target, const ZGLImageRect& rect,
                                        const SSystem::SArray<ZGLImageBuffer*>& nested) {
  ZGLImageBuffer* record = frame.pBuffer;
  if (record == nullptr || target == nullptr || record == target) {
    return false;
  }
  for (unsigned i = 0; i < nested.GetLength(); ++i) {
    ZGLImageBuffer* view = nested[i];
    // Only direct views of record move; null entries, record itself and views of other buffers are
    // passed over.
    if (view == nullptr || view == record || view->pParent != record) {
      continue;
    }
    // The view keeps its size and its offset within the record: with rect at (100, 50), a view at
    // (16, 8) goes to (116, 58).
    const ZGLImageRect place = {rect.x + view->rcView.x, rect.y + view->rcView.y, view->width, view->height};
    zglReferImageBuffer(view, target, &place);
  }
  // The selection holds the frame's record too; a record held twice cannot
  // be re-pointed, so the image lets go of it around the change.
  ZGLImageObject* image = frame.pImage;
  int half = 0;
  const int selected = image != nullptr ? image->GetSelectedFrame(&half) : -1;
  if (image != nullptr) {
    image->SelectFrame(image->GetFrameCount(), 0);
  }
  const bool moved = zglReferImageBuffer(record, target, &rect) == 0;
  // Runs whether or not the move succeeded, so a failed move does not cost the image its
  // selection.
  if (image != nullptr && selected >= 0) {
    image->SelectFrame(static_cast<unsigned>(selected), half);
  }
  return moved;
}

}  // namespace ZorvikGL
