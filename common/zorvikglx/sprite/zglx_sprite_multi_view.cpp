// ZorvikGL::ZGLSpriteMultiView and its SecondaryBuffer.
#include "common/zorvikglx/sprite/zglx_sprite_multi_view.h"

#include <algorithm>

#include "common/zorvikgl/window/zgl_secondary_view_producer.h"
#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Gives one sprite a separate off-screen buffer and pending update region per view. UpdateBuffer
// selects the calling thread's view through SelectView, which swaps that region in and out of the
// sprite's members and repoints its image references; AfterDraw returns to the primary view.
// GetViewBuffer makes a buffer on demand for the selected view, CreateBuffer and
// CreateStereoBuffer fill it with images, and ReleaseBuffer drops it. PostUpdateRect spreads a
// change to the views not selected, so that they repaint in their turn. The selection shared by
// these calls is m_pCurrentProducer with m_pCurrentBuffer.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteMultiView, "ZorvikGL::ZGLSpriteMultiView", ZGLSprite, zglNewSpriteMultiView)
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteMultiView::SecondaryBuffer, "ZorvikGL::ZGLSpriteMultiView::SecondaryBuffer",
                        ZGLSprite::Buffer, zglNewSpriteMultiViewSecondaryBuffer)

namespace {

// 60 bytes: the flags, the left image's width and height, and two affines of six 4-byte floats. It
// must match what WriteObject puts after the base data.
constexpr unsigned kViewBytes = 4 + 8 + 2 * 24;
constexpr int64_t kMultiViewDetachTimeout = 100;

// Goes column by column; LoadAffine has to read in the same order or stored matrices come back
// transposed.
void StoreAffine(ZGLRecordWriter& writer, const ZGLAffine& a) {
  writer.F32(a.a11).F32(a.a21).F32(a.a12).F32(a.a22).F32(a.a13).F32(a.a23);
}

ZGLAffine LoadAffine(ZGLRecordReader& reader) {
  ZGLAffine a;
  a.a11 = reader.F32();
  a.a21 = reader.F32();
  a.a12 = reader.F32();
  a.a22 = reader.F32();
  a.a13 = reader.F32();
  a.a23 = reader.F32();
  return a;
}

// a with v applied first, in single precision.
ZGLAffine ApplyFirst(const ZGLAffine& a, const ZGLAffine& v) {
  // The order matters: if a scales by 2 and v shifts by 5 in x, the result's a13 is 2 * 5 + 0 =
  // 10, so v's shift is scaled too.
  return {a.a11 * v.a11 + a.a12 * v.a21,        a.a21 * v.a11 + a.a22 * v.a21,
          a.a11 * v.a12 + a.a12 * v.a22,        a.a21 * v.a12 + a.a22 * v.a22,
          a.a11 * v.a13 + a.a12 * v.a23 + a.a13, a.a21 * v.a13 + a.a22 * v.a23 + a.a23};
}

// The rectangle's right and bottom are inclusive, so {0, 0, 639, 479} covers a 640 by 480 image.
// The sums are 64-bit so that adding 1 to the largest int cannot overflow. An image without
// readable info counts as not covered.
bool CoversImage(const ZGLRect& rect, ZGLImageObject* image) {
  ZGLImageInfo info{};
  return image->GetImageInfo(&info) == 0 && rect.left <= 0 && rect.top <= 0 &&
         int64_t{rect.right} + 1 >= info.width && int64_t{rect.bottom} + 1 >= info.height;
}

}  // namespace

// --- SecondaryBuffer.

ZGLSpriteMultiView::SecondaryBuffer::SecondaryBuffer(int rendererKind) : Buffer(rendererKind) {}

ZGLSpriteMultiView::SecondaryBuffer::~SecondaryBuffer() { delete attachment; }

// Copies settings and makes new images of the same size; no pixels are copied here, and the update
// state keeps its initial value.
ZGLObject* ZGLSpriteMultiView::SecondaryBuffer::Duplicate() {
  auto* copy = new SecondaryBuffer(1);
  copy->m_bLeftImage = m_bLeftImage;
  copy->m_bDepthImage = m_bDepthImage;
  copy->m_bSeparateTargets = m_bSeparateTargets;
  copy->m_bFillBack = m_bFillBack;
  copy->m_argbFill = m_argbFill;
  copy->m_flagsBuffer = m_flagsBuffer;
  copy->created = created;
  copy->visibleInView = visibleInView;
  copy->viewTransparency = viewTransparency;
  copy->rightAffine = rightAffine;
  copy->leftAffine = leftAffine;
  ZGLImageInfo info{};
  // The outcome of Create replaces the copied flag, so a copy whose images could not be made is
  // not handed out by GetBuffer.
  if (created && m_imageMain.GetImageInfo(&info) == 0) {
    copy->created =
        copy->Create(info.width, info.height, info.format, info.depth, m_flagsBuffer, m_bDepthImage, m_bLeftImage) == 0;
  }
  return copy;
}

int ZGLSpriteMultiView::SecondaryBuffer::WriteObject(SSystem::SFileInterface* file) {
  if (Buffer::WriteObject(file) != 0) {
    return 1;
  }
  // Without a left image the stored size is 0 by 0, which ReadObject ignores because the
  // left-image switch is then off.
  const ZGLSize left = m_bLeftImage ? m_imageLeft.GetSize() : ZGLSize{0, 0};
  ZGLRecordWriter writer;
  writer.U32((visibleInView ? viewVisible : 0) | (created ? viewCreated : 0)).I32(left.w).I32(left.h);
  StoreAffine(writer, rightAffine);
  StoreAffine(writer, leftAffine);
  return writer.WriteTo(file) ? 0 : 1;
}

// Both records are loaded and the total size is checked before a member is set, so each return of
// 1 leaves the buffer as it was.
int ZGLSpriteMultiView::SecondaryBuffer::ReadObject(SSystem::SFileInterface* file) {
  StoredForm form;
  ZGLRecordReader view;
  if (!ReadStoredForm(file, form) || !view.Load(file, kViewBytes)) {
    return 1;
  }
  const uint32_t flags = view.U32();
  const int leftWidth = view.I32();
  const int leftHeight = view.I32();
  // A left-view image of its own size is made besides the one of the main
  // size: both count against the cap.
  const bool ownLeft = (flags & viewCreated) != 0 && (form.switches & switchLeftImage) != 0 &&
                       (leftWidth != form.width || leftHeight != form.height);
  // These are the flags the left image is created with further down; the two expressions must stay
  // equal for the byte count to match the image.
  const uint64_t leftFlags = (form.bufferFlags & ~separateTargetFlags) | bufferNonPowerOf2;
  const uint64_t bytes =
      form.ImageBytes() + (ownLeft ? PlaneBytes(form.format, form.depth, leftWidth, leftHeight, leftFlags) : 0);
  if (bytes > m_nStoredBytesCap) {
    return 1;
  }
  m_nStoredBytes = bytes;
  ApplyStoredForm(form);
  visibleInView = (flags & viewVisible) != 0;
  created = (flags & viewCreated) != 0;
  rightAffine = LoadAffine(view);
  leftAffine = LoadAffine(view);
  // With a main image of 800 by 600 and a stored left size of 400 by 600, the left image is made
  // again at 400 by 600. Equal sizes need no second creation.
  if (created && m_bLeftImage && (leftWidth != form.width || leftHeight != form.height)) {
    ZGLImageInfo info{};
    info.format = form.format;
    info.depth = form.depth;
    info.width = leftWidth;
    info.height = leftHeight;
    // A left image that cannot be made only clears m_bLeftImage; the read still succeeds and the
    // buffer goes on without it.
    m_bLeftImage = CreateImage(m_imageLeft, info, (form.bufferFlags & ~separateTargetFlags) | bufferNonPowerOf2) == 0;
  }
  return 0;
}

int ZGLSpriteMultiView::SecondaryBuffer::CreateStereo(ZGLSize mainSize, ZGLSize leftSize, uint32_t format,
                                                      uint32_t depth, uint64_t bufferFlags, bool depthImage) {
  // The new flags go in here before m_flagsBuffer is read on the next line, so this order has to
  // stay.
  ResetImages(bufferFlags);
  const uint64_t imageFlags = (m_flagsBuffer & ~separateTargetFlags) | bufferNonPowerOf2;
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = mainSize.w;
  info.height = mainSize.h;
  if (CreateImage(m_imageMain, info, imageFlags) != 0) {
    return 1;
  }
  info.width = leftSize.w;
  info.height = leftSize.h;
  // Failure of the left or depth image is not an error: the matching flag turns false and callers
  // find out from HasLeftImage or HasDepthImage.
  m_bLeftImage = CreateImage(m_imageLeft, info, imageFlags) == 0;
  if (depthImage) {
    info.format = formatDepth;
    info.depth = 32;
    // One depth image serves both views, so it takes the larger extent on each axis: 800 by 600
    // and 400 by 700 give 800 by 700.
    info.width = std::max(mainSize.w, leftSize.w);
    info.height = std::max(mainSize.h, leftSize.h);
    m_bDepthImage = CreateImage(m_imageDepth, info, imageFlags) == 0;
  }
  if (m_bSeparateTargets) {
    CreateWorkImages();
  }
  created = true;
  return 0;
}

// --- The multi-view sprite.

ZGLSpriteMultiView::ZGLSpriteMultiView(const ZGLSpriteMultiView& source) : ZGLSprite(source) {}

ZGLSpriteMultiView::~ZGLSpriteMultiView() {
  // The detach with its timeout comes before the table is cleared, so the view buffers still exist
  // while it waits.
  DetachSyncTimeout(kMultiViewDetachTimeout);
  m_views.clear();
}

ZGLObject* ZGLSpriteMultiView::Duplicate() { return new ZGLSpriteMultiView(*this); }

int ZGLSpriteMultiView::ReadObject(SSystem::SFileInterface* file) {
  const int result = ZGLSprite::ReadObject(file);
  auto* own = vkl_cast<SecondaryBuffer>(m_pBufferObject);
  // The cast gives null for a plain buffer, and the hook is then not called.
  if (own != nullptr) {
    // Zeroed first, so the hook receives a size of 0 by 0 if the image info cannot be read.
    ZGLImageInfo info{};
    own->GetMainImage()->GetImageInfo(&info);
    const ZGLSize left = own->HasSeparateTargets() ? own->GetRenderTarget(viewLeft)->GetSize() : ZGLSize{0, 0};
    OnViewBufferCreated(own, {info.width, info.height}, left, info.format, info.depth, own->GetBufferFlags(),
                        own->HasDepthImage(), own->HasLeftImage());
  }
  return result;
}

// Binary search over m_views, which stays sorted by key address. The keys are compared as integers
// because the built-in < on unrelated pointers has no specified order. The result may be the end
// or a different key, so callers test both before using it.
std::vector<ZGLSpriteMultiView::ViewEntry>::iterator ZGLSpriteMultiView::LowerBound(
    ZGLSecondaryViewProducer* producer) {
  return std::lower_bound(m_views.begin(), m_views.end(), producer, [](const ViewEntry& entry, auto* key) {
    return reinterpret_cast<uintptr_t>(entry.key) < reinterpret_cast<uintptr_t>(key);
  });
}

// For the primary view this is null when the sprite's own buffer is a plain one, not just when
// there is none.
ZGLSpriteMultiView::SecondaryBuffer* ZGLSpriteMultiView::FindViewBuffer(ZGLSecondaryViewProducer* producer) {
  if (producer == nullptr) {
    return vkl_cast<SecondaryBuffer>(m_pBufferObject);
  }
  auto found = LowerBound(producer);
  return found != m_views.end() && found->key == producer ? found->buffer.get() : nullptr;
}

void ZGLSpriteMultiView::PointImagesAt(Buffer* buffer) {
  SetImageReferences(buffer->GetMainImage(), buffer->GetLeftImage());
}

int ZGLSpriteMultiView::SelectView(ZGLSecondaryViewProducer* producer) {
  AutoLock lock(this, __LINE__);
  // Saving comes before the switch, since the members hold the live region of the view being left.
  // Selecting the same view again saves and reloads the same values.
  if (m_pCurrentBuffer != nullptr) {
    m_pCurrentBuffer->savedUpdateState = m_nUpdateState;
    m_pCurrentBuffer->savedUpdateRect = m_rectUpdate;
  }
  m_pCurrentProducer = producer;
  m_pCurrentBuffer = FindViewBuffer(producer);
  if (m_pCurrentBuffer != nullptr) {
    m_nUpdateState = m_pCurrentBuffer->savedUpdateState;
    m_rectUpdate = m_pCurrentBuffer->savedUpdateRect;
    PointImagesAt(m_pCurrentBuffer);
    return 0;
  }
  if (Buffer* own = vkl_cast<Buffer>(m_pBufferObject)) {
    PointImagesAt(own);
  } else {
    // With no buffer at all the references are cleared, so they do not keep pointing at the images
    // of the view just left.
    SetImageReferences(nullptr, nullptr);
  }
  return 0;
}

// Selection must precede the base call, which then works on this view's images and update region.
// The view stays selected until AfterDraw.
void ZGLSpriteMultiView::UpdateBuffer(int view) {
  SelectView(ZGLSecondaryViewProducer::Current());
  ZGLSprite::UpdateBuffer(view);
}

void ZGLSpriteMultiView::AfterDraw(int view) { SelectView(nullptr); }

// A secondary view without a buffer gets null and not the primary view's buffer, so the two views'
// contents do not mix.
ZGLSprite::Buffer* ZGLSpriteMultiView::GetBuffer() {
  if (m_pCurrentBuffer != nullptr) {
    return m_pCurrentBuffer->created ? m_pCurrentBuffer : nullptr;
  }
  return m_pCurrentProducer == nullptr ? vkl_cast<Buffer>(m_pBufferObject) : nullptr;
}

bool ZGLSpriteMultiView::GetTransform(ZGLPaintParam* param, ZGLAffine* affine, const Projection* projection,
                                      int view) {
  if (!ZGLSprite::GetTransform(param, affine, projection, view)) {
    return false;
  }
  // Looks the view up by the thread's producer and not by m_pCurrentBuffer, so the answer does not
  // depend on which view is selected.
  SecondaryBuffer* buffer = FindViewBuffer(ZGLSecondaryViewProducer::Current());
  if (buffer == nullptr) {
    return true;
  }
  if (!buffer->visibleInView) {
    return false;
  }
  if (buffer->viewTransparency != 0) {
    const int t = static_cast<int>(param->nTransparency);
    // The opaque shares are multiplied on a scale of 256. A view value of 128 over a sprite value
    // of 64 gives 256 - 128 * 192 / 256 = 160; a view value of 256 gives 256 whatever the sprite
    // has.
    param->nTransparency = static_cast<uint32_t>(256 - ((256 - buffer->viewTransparency) * (256 - t)) / 256);
  }
  const ZGLAffine& v = view == viewLeft ? buffer->leftAffine : buffer->rightAffine;
  // The product is complete before it is assigned, so pAffine may already point at *affine.
  // Afterwards pAffine refers to the caller's affine, which must live as long as param is used.
  if (param->pAffine != nullptr) {
    *affine = ApplyFirst(*param->pAffine, v);
    param->pAffine = affine;
  } else {
    *affine = v;
    param->pAffine = affine;
  }
  return true;
}

// Takes no lock itself; CreateBuffer and CreateStereoBuffer call it with the sprite lock held. A
// buffer that is already current is returned as it is, whatever rendererKind asks for.
ZGLSpriteMultiView::SecondaryBuffer* ZGLSpriteMultiView::GetViewBuffer(int rendererKind) {
  if (m_pCurrentBuffer != nullptr) {
    return m_pCurrentBuffer;
  }
  auto made = std::make_unique<SecondaryBuffer>(rendererKind);
  SecondaryBuffer* buffer = made.get();
  if (m_pCurrentProducer == nullptr) {
    if (auto* own = vkl_cast<Buffer>(m_pBufferObject)) {
      // The old buffer's size, format and flags must be read before DeleteBufferObject destroys
      // it. Its pixels are not carried over.
      ZGLImageInfo info{};
      if (own->GetMainImage()->GetImageInfo(&info) == 0) {
        buffer->created = buffer->Create(info.width, info.height, info.format, info.depth, own->GetBufferFlags(),
                                         own->HasDepthImage(), own->HasLeftImage()) == 0;
      }
    }
    DeleteBufferObject();
    // Ownership passes to m_pBufferObject, which DeleteBufferObject frees; the raw pointer taken
    // above stays valid.
    m_pBufferObject = made.release();
  } else {
    auto at = LowerBound(m_pCurrentProducer);
    if (at != m_views.end() && at->key == m_pCurrentProducer) {
      // Replaces the buffer in place, which destroys the old one and keeps one entry per key.
      at->buffer = std::move(made);
    } else {
      // Inserting at the lower bound keeps the table sorted for later searches. Entries may move,
      // but the buffers are heap objects, so m_pCurrentBuffer is not affected.
      m_views.insert(at, ViewEntry{m_pCurrentProducer, std::move(made)});
    }
  }
  m_pCurrentBuffer = buffer;
  return buffer;
}

int ZGLSpriteMultiView::CreateBuffer(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags,
                                     bool depthImage, bool stereo, int rendererKind) {
  AutoLock lock(this, __LINE__);
  SecondaryBuffer* buffer = GetViewBuffer(rendererKind);
  if (buffer == nullptr) {
    return 1;
  }
  buffer->created = buffer->Create(width, height, format, depth, bufferFlags, depthImage, stereo) == 0;
  // The failed buffer stays attached to the view with created false, so GetBuffer returns null for
  // it and a later call can try again on the same object.
  if (!buffer->created) {
    return 1;
  }
  // The references are set before the hook, so an override already sees the new images through the
  // sprite.
  PointImagesAt(buffer);
  OnViewBufferCreated(buffer, {width, height}, {width, height}, format, depth, bufferFlags, depthImage, stereo);
  return 0;
}

int ZGLSpriteMultiView::CreateStereoBuffer(ZGLSize mainSize, ZGLSize leftSize, uint32_t format, uint32_t depth,
                                           uint64_t bufferFlags, bool depthImage, int rendererKind) {
  AutoLock lock(this, __LINE__);
  SecondaryBuffer* buffer = GetViewBuffer(rendererKind);
  // On failure the method leaves before the references are moved and before the hook is called.
  if (buffer == nullptr || buffer->CreateStereo(mainSize, leftSize, format, depth, bufferFlags, depthImage) != 0) {
    return 1;
  }
  PointImagesAt(buffer);
  OnViewBufferCreated(buffer, mainSize, leftSize, format, depth, bufferFlags, depthImage, true);
  return 0;
}

void ZGLSpriteMultiView::OnViewBufferCreated(SecondaryBuffer* buffer, ZGLSize mainSize, ZGLSize leftSize,
                                             uint32_t format, uint32_t depth, uint64_t bufferFlags, bool depthImage,
                                             bool leftImage) {}

// ReleaseBuffer calls this while the attachment is still alive. The buffer deletes the attachment
// afterwards, so an override must not delete it.
void ZGLSpriteMultiView::OnViewBufferReleased(ZGLObject* attachment) {}

// The hook comes first because erasing the entry or deleting the own buffer also destroys the
// attachment.
void ZGLSpriteMultiView::ReleaseBuffer() {
  AutoLock lock(this, __LINE__);
  if (m_pCurrentBuffer != nullptr && m_pCurrentBuffer->attachment != nullptr) {
    OnViewBufferReleased(m_pCurrentBuffer->attachment);
  }
  if (m_pCurrentProducer != nullptr) {
    auto at = LowerBound(m_pCurrentProducer);
    if (at != m_views.end() && at->key == m_pCurrentProducer) {
      m_views.erase(at);
    }
  } else {
    DeleteBufferObject();
  }
  // The pointer would dangle otherwise. The producer stays selected, so the next GetViewBuffer
  // makes a new buffer for the same view.
  m_pCurrentBuffer = nullptr;
}

int ZGLSpriteMultiView::ConfigureBufferContext(S3DRenderDevice* device) {
  AutoLock lock(this, __LINE__);
  int first = 0;
  if (Buffer* own = vkl_cast<Buffer>(m_pBufferObject)) {
    first = own->SetRenderDevice(device);
  }
  for (ViewEntry& entry : m_views) {
    const int result = entry.buffer->SetRenderDevice(device);
    // The loop goes on after a failure so that the remaining buffers still get the device; results
    // of 0, 3 and 5 return 3.
    if (first == 0) {
      first = result;
    }
  }
  return first;
}

void ZGLSpriteMultiView::ReleaseBufferDevices(S3DRenderDevice* device) {
  AutoLock lock(this, __LINE__);
  ZGLSprite::ReleaseBufferDevices(device);
  for (ViewEntry& entry : m_views) {
    if (!entry.buffer->ReleaseDeviceObjects(device)) {
      continue;
    }
    // The selected view's live state is in the sprite's member, and its saved copy is overwritten
    // at the next SelectView. The other views have just the saved copy.
    if (entry.buffer.get() == m_pCurrentBuffer) {
      m_nUpdateState = updateAll;
    } else {
      entry.buffer->savedUpdateState = updateAll;
    }
  }
}

// A view that is not fully dirty yet takes the rectangle into its saved
// region; one that had nothing pending starts from the rectangle (its saved
// rectangle is stale then).
void ZGLSpriteMultiView::PostUpdateRect(const ZGLRect* rect) {
  AutoLock lock(this, __LINE__);
  // Taken before the base call, to tell afterwards whether that call changed the selected view's
  // region.
  const int stateBefore = m_nUpdateState;
  const ZGLRect rectBefore = m_rectUpdate;
  ZGLSprite::PostUpdateRect(rect);
  const bool changed = m_nUpdateState != stateBefore || m_rectUpdate.left != rectBefore.left ||
                       m_rectUpdate.top != rectBefore.top || m_rectUpdate.right != rectBefore.right ||
                       m_rectUpdate.bottom != rectBefore.bottom;
  if (m_pCurrentBuffer != nullptr) {
    m_pCurrentBuffer->savedUpdateState = m_nUpdateState;
    m_pCurrentBuffer->savedUpdateRect = m_rectUpdate;
  }
  bool touched = false;
  auto touch = [&](SecondaryBuffer* buffer) {
    // The selected view was handled by the base call, and a view already fully dirty has nothing
    // to add.
    if (buffer == nullptr || buffer == m_pCurrentBuffer || buffer->savedUpdateState == updateAll) {
      return;
    }
    touched = true;
    if (rect == nullptr) {
      buffer->savedUpdateState = updateAll;
      return;
    }
    ZGLRect& saved = buffer->savedUpdateRect;
    if (buffer->savedUpdateState == updateRect) {
      // Bounding box of both: {0, 0, 9, 9} with {5, 5, 19, 14} becomes {0, 0, 19, 14}.
      saved = {std::min(saved.left, rect->left), std::min(saved.top, rect->top), std::max(saved.right, rect->right),
               std::max(saved.bottom, rect->bottom)};
    } else {
      saved = *rect;
    }
    buffer->savedUpdateState = updateRect;
    // A region that has grown to the whole image becomes a full update, and later calls then skip
    // this view.
    if (buffer->created && CoversImage(saved, buffer->GetMainImage())) {
      buffer->savedUpdateState = updateAll;
    }
  };
  touch(vkl_cast<SecondaryBuffer>(m_pBufferObject));
  for (ViewEntry& entry : m_views) {
    touch(entry.buffer.get());
  }
  ZGLSprite* parent = GetParent();
  // Covers the case where the selected view was already dirty enough to stay unchanged while
  // another view became dirty: the parent still has to hear of it. Without an update rectangle it
  // is told to update in full.
  if (!changed && touched && parent != nullptr) {
    ZGLRect own = {0, 0, -1, -1};
    parent->PostUpdateRect(GetUpdateRect(&own) ? &own : nullptr);
  }
}

}  // namespace ZorvikGL
