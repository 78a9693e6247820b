// ZorvikGL::ZGLSprite::Buffer, and the sprite's operations on its buffer:
// creating, querying and configuring it, and rendering the children into it
// with the filter chain.
#include "common/zorvikglx/sprite/zglx_sprite_buffer.h"

#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite_drawer.h"
#include "common/zorvikglx/sprite/zglx_sprite_filter.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

namespace {

// Keeps a sprite's off-screen images together with the renderer that draws into them, and carries
// out a render of the sprite. RenderBuffer updates the child buffers, draws the children into the
// render target, copies that to the final image when separate targets are in use, and then runs
// the filters on the final image. m_nUpdateState decides whether and how much is drawn, and is
// cleared once the last view is done. The stored form is read and measured completely before it
// changes a buffer.
constexpr unsigned kFixedHeadBytes = 12;
constexpr unsigned kImageBytes = 16;
constexpr uint32_t kResolveBoth = 3;

ZGLImageInfo ImageInfo(uint32_t format, uint32_t depth, int width, int height) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = width;
  info.height = height;
  return info;
}

}  // namespace

// Made by class name with renderer kind 1.
ZGL_IMPLEMENT_DYNCREATE(ZGLSprite::Buffer, "ZorvikGL::ZGLSprite::Buffer", ZGLObject, zglNewSpriteBuffer)

ZGLSprite::Buffer::Buffer(int rendererKind)
    : m_nRendererKind(rendererKind), m_nStoredBytesCap(SSystem::kMaxStoredSpriteBufferBytes) {
  m_pRenderer = NewRenderer(rendererKind);
  m_bRendererOwned = m_pRenderer != nullptr;
}

// Every image is released while the main renderer still exists. Handing null to ReplaceRenderer
// deletes a renderer only if the buffer owns it.
ZGLSprite::Buffer::~Buffer() {
  m_workMain.ReleaseBuffer();
  m_workLeft.ReleaseBuffer();
  m_workDepth.ReleaseBuffer();
  ReplaceRenderer(m_pResolve, m_bResolveOwned, nullptr, false);
  m_imageDepth.ReleaseBuffer();
  m_imageLeft.ReleaseBuffer();
  m_imageMain.ReleaseBuffer();
  ReplaceRenderer(m_pRenderer, m_bRendererOwned, nullptr, false);
}

// The render-context factory makes every kind; the OpenGL ones start on the
// first OpenGL context of the process (none yet: they draw nothing until
// SetRenderDevice gives them one).
S3DRenderContextInterface* ZGLSprite::Buffer::NewRenderer(int kind) {
  return S3DRenderContext::CreateRenderer(kind);
}

// Works on either renderer slot, through references to the pointer and its ownership flag. The old
// renderer is deleted only when it is owned and differs from the new one, so passing the current
// renderer again changes nothing but its ownership. A null renderer leaves the slot unowned
// whatever owned says.
void ZGLSprite::Buffer::ReplaceRenderer(S3DRenderContextInterface*& slot, bool& ownedSlot,
                                        S3DRenderContextInterface* renderer, bool owned) {
  if (slot != renderer && ownedSlot) {
    delete slot;
  }
  slot = renderer;
  ownedSlot = renderer != nullptr && owned;
}

void ZGLSprite::Buffer::SetRenderer(S3DRenderContextInterface* renderer, bool owned) {
  ReplaceRenderer(m_pRenderer, m_bRendererOwned, renderer, owned);
  // The new renderer may be on another device. CreateWorkImages makes the work images again and
  // ends by checking the resolve renderer against that device.
  if (m_bSeparateTargets) {
    CreateWorkImages();
  }
}

int ZGLSprite::Buffer::SetRenderDevice(S3DRenderDevice* device) {
  if (m_pRenderer != nullptr && m_pRenderer->SetRenderDevice(device, 0, 0) == 0) {
    return 0;
  }
  // Made before the old renderer is let go, so that a failure returns 1 with the current one still
  // in place.
  S3DRenderContextInterface* made = device != nullptr ? device->CreateBufferedRenderer() : nullptr;
  if (made == nullptr) {
    return 1;
  }
  SetRenderer(made, true);
  return 0;
}

S3DRenderDevice* ZGLSprite::Buffer::GetRenderDevice() {
  return m_pRenderer != nullptr ? m_pRenderer->GetRenderDevice(0, 0) : nullptr;
}

void ZGLSprite::Buffer::SetFill(uint32_t argb, bool fill) {
  m_bFillBack = fill;
  // Switching the fill off keeps the last colour, so it is still stored by WriteObject and is
  // there when SetFillBack switches the fill on again.
  if (fill) {
    m_argbFill = argb;
  }
}

void ZGLSprite::Buffer::ResetImages(uint64_t bufferFlags) {
  m_imageMain.ReleaseBuffer();
  m_imageLeft.ReleaseBuffer();
  m_imageDepth.ReleaseBuffer();
  // Both switches go down here and come up in Create only when their image was really made, so
  // they tell what exists and not what was asked for.
  m_bLeftImage = false;
  m_bDepthImage = false;
  m_bSeparateTargets = (bufferFlags & separateTargetFlags) != 0;
  m_flagsBuffer = bufferFlags | bufferNonPowerOf2;
}

int ZGLSprite::Buffer::CreateImage(ZGLImage& image, const ZGLImageInfo& info, uint64_t flags) {
  return image.CreateBuffer(&info, flags, 1, 0);
}

int ZGLSprite::Buffer::Create(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags,
                              bool depthImage, bool leftImage) {
  ResetImages(bufferFlags);
  // m_flagsBuffer keeps the separate-target bits for the work images; the final images are created
  // without them.
  const uint64_t imageFlags = (m_flagsBuffer & ~separateTargetFlags) | bufferNonPowerOf2;
  const ZGLImageInfo info = ImageInfo(format, depth, width, height);
  // The earlier images are already released at this point, so a failure does not bring them back.
  if (CreateImage(m_imageMain, info, imageFlags) != 0) {
    return 1;
  }
  if (leftImage) {
    // A left image that cannot be made does not fail the call: GetFinalImage and GetRenderTarget
    // then give the main image for the left view.
    m_bLeftImage = CreateImage(m_imageLeft, info, imageFlags) == 0;
  }
  if (depthImage) {
    m_bDepthImage = CreateImage(m_imageDepth, ImageInfo(formatDepth, 32, width, height), imageFlags) == 0;
  }
  if (m_bSeparateTargets) {
    CreateWorkImages();
  }
  return 0;
}

void ZGLSprite::Buffer::CreateWorkImages() {
  ZGLImageInfo info{};
  // The work images take their size and format from the main image, so without one nothing is made
  // here, not even the resolve renderer. RenderChildrenInto asks for that one again before it
  // copies.
  if (!m_bSeparateTargets || m_imageMain.GetImageInfo(&info) != 0) {
    return;
  }
  const ZGLImageInfo main = ImageInfo(info.format, info.depth, info.width, info.height);
  CreateImage(m_workMain, main, m_flagsBuffer);
  CreateImage(m_workLeft, main, m_flagsBuffer);
  CreateImage(m_workDepth, ImageInfo(formatDepth, 32, info.width, info.height), m_flagsBuffer);
  EnsureResolveRenderer();
}

void ZGLSprite::Buffer::EnsureResolveRenderer() {
  if (!m_bSeparateTargets) {
    return;
  }
  S3DRenderDevice* device = GetRenderDevice();
  S3DRenderDevice* resolveDevice = m_pResolve != nullptr ? m_pResolve->GetRenderDevice(0, 0) : nullptr;
  // Does nothing while the renderer has no device or the resolve renderer is already on the same
  // one, so it can be called before every copy.
  if (device != nullptr && device != resolveDevice) {
    ReplaceRenderer(m_pResolve, m_bResolveOwned, device->CreateBufferedRenderer(), true);
  }
}

// The resolve renderer goes first, and its loss does not show in the result: only a replaced main
// renderer returns true, which makes the sprite redraw everything. A main renderer the buffer does
// not own is left alone even when it is on this device.
bool ZGLSprite::Buffer::ReleaseDeviceObjects(S3DRenderDevice* device) {
  if (device == nullptr) {
    return false;
  }
  if (m_pResolve != nullptr && m_pResolve->GetRenderDevice(0, 0) == device) {
    ReplaceRenderer(m_pResolve, m_bResolveOwned, nullptr, false);
  }
  if (m_pRenderer == nullptr || !m_bRendererOwned || m_pRenderer->GetRenderDevice(0, 0) != device) {
    return false;
  }
  S3DRenderContextInterface* fresh = NewRenderer(m_nRendererKind);
  if (fresh != nullptr) {
    fresh->SetRenderDevice(device, 0, 0);
  }
  ReplaceRenderer(m_pRenderer, m_bRendererOwned, fresh, true);
  return true;
}

ZGLImage* ZGLSprite::Buffer::GetFinalImage(int view) {
  return view == viewLeft && m_bLeftImage ? &m_imageLeft : &m_imageMain;
}

// Must agree with GetFinalImage on the view: both fall back to their main image when there is no
// left image, so the copy between them stays within one view.
ZGLImage* ZGLSprite::Buffer::GetRenderTarget(int view) {
  if (!m_bSeparateTargets) {
    return GetFinalImage(view);
  }
  return view == viewLeft && m_bLeftImage ? &m_workLeft : &m_workMain;
}

ZGLImage* ZGLSprite::Buffer::GetRenderDepth() {
  // The work depth image is made with every set of separate targets, but it is used only when the
  // buffer has a final depth image too.
  if (!m_bDepthImage) {
    return nullptr;
  }
  return m_bSeparateTargets ? &m_workDepth : &m_imageDepth;
}

ZGLObject* ZGLSprite::Buffer::Duplicate() {
  // The copy gets a renderer of its own of the same kind; one that was given to this buffer from
  // outside is not shared.
  auto* copy = new Buffer(m_nRendererKind);
  copy->m_bFillBack = m_bFillBack;
  copy->m_argbFill = m_argbFill;
  // Set before Create, which runs only when there is a main image, so that a buffer without images
  // passes its flags on as well.
  copy->m_flagsBuffer = m_flagsBuffer;
  ZGLImageInfo info{};
  if (m_imageMain.GetImageInfo(&info) == 0) {
    copy->Create(info.width, info.height, info.format, info.depth, m_flagsBuffer, m_bDepthImage, m_bLeftImage);
  }
  return copy;
}

int ZGLSprite::Buffer::WriteObject(SSystem::SFileInterface* file) {
  ZGLImageInfo info{};
  if (m_imageMain.GetImageInfo(&info) != 0) {
    // A buffer without a main image is stored with zero format, depth, width and height.
    info = ImageInfo(0, 0, 0, 0);
  }
  // The wide switch is written every time, matching the U64 below. A buffer with a left image and
  // a fill gives 0x10 | 0x1 | 0x4 = 0x15.
  const uint32_t switches = switchWideFlags | (m_bLeftImage ? switchLeftImage : 0) |
                            (m_bDepthImage ? switchDepthImage : 0) | (m_bFillBack ? switchFillBack : 0);
  ZGLRecordWriter writer;
  writer.U32(switches).I32(m_nRendererKind).U32(m_argbFill).U64(m_flagsBuffer);
  writer.U32(info.format).U32(info.depth).I32(info.width).I32(info.height);
  return writer.WriteTo(file) ? 0 : 1;
}

bool ZGLSprite::Buffer::ReadStoredForm(SSystem::SFileInterface* file, StoredForm& form) {
  ZGLRecordReader head;
  if (!head.Load(file, kFixedHeadBytes)) {
    return false;
  }
  form.switches = head.U32();
  form.rendererKind = head.I32();
  form.fillColor = head.U32();
  const bool wide = (form.switches & switchWideFlags) != 0;
  ZGLRecordReader flags;
  ZGLRecordReader image;
  // The length of the flags field is known only from the switches, hence the separate loads: 12 +
  // 8 + 16 = 36 bytes in the wide form, 12 + 4 + 16 = 32 in the narrow one. The flags have to be
  // loaded before the image fields that follow them.
  if (!flags.Load(file, wide ? 8 : 4) || !image.Load(file, kImageBytes)) {
    return false;
  }
  form.bufferFlags = wide ? flags.U64() : flags.U32();
  form.format = image.U32();
  form.depth = image.U32();
  form.width = image.I32();
  form.height = image.I32();
  return true;
}

uint64_t ZGLSprite::Buffer::PlaneBytes(uint32_t format, uint32_t depth, int32_t width, int32_t height,
                                       uint64_t flags) {
  const ZGLImageInfo info = ImageInfo(format, depth, width, height);
  return ZGLMultiImage::GetCreationBytes(&info, flags, 1);
}

uint64_t ZGLSprite::Buffer::StoredForm::ImageBytes() const {
  // The flags Create gives the final images and the work images.
  const uint64_t imageFlags = (bufferFlags & ~separateTargetFlags) | bufferNonPowerOf2;
  const uint64_t workFlags = bufferFlags | bufferNonPowerOf2;
  const uint64_t main = PlaneBytes(format, depth, width, height, imageFlags);
  uint64_t bytes = main;
  bytes += (switches & switchLeftImage) != 0 ? main : 0;
  bytes += (switches & switchDepthImage) != 0 ? PlaneBytes(formatDepth, 32, width, height, imageFlags) : 0;
  if ((bufferFlags & separateTargetFlags) != 0) {
    // CreateWorkImages makes both colour targets even when there is no left image, so both are
    // counted. With left image, depth image and separate targets the sum covers six images. This
    // has to follow what Create and CreateWorkImages make, or the cap is checked against the wrong
    // amount.
    bytes += 2 * PlaneBytes(format, depth, width, height, workFlags) + PlaneBytes(formatDepth, 32, width, height, workFlags);
  }
  return bytes;
}

int ZGLSprite::Buffer::ApplyStoredForm(const StoredForm& form) {
  // With the same kind the current renderer stays, and with it its device.
  if (form.rendererKind != m_nRendererKind) {
    m_nRendererKind = form.rendererKind;
    SetRenderer(NewRenderer(form.rendererKind), true);
  }
  m_bFillBack = (form.switches & switchFillBack) != 0;
  m_argbFill = form.fillColor;
  return Create(form.width, form.height, form.format, form.depth, form.bufferFlags,
                (form.switches & switchDepthImage) != 0, (form.switches & switchLeftImage) != 0);
}

int ZGLSprite::Buffer::ReadObject(SSystem::SFileInterface* file) {
  StoredForm form;
  // Width, height and flags come straight from the file, so the total is worked out from the form
  // alone, before an image is made. A total equal to the cap is accepted.
  if (!ReadStoredForm(file, form) || form.ImageBytes() > m_nStoredBytesCap) {
    return 1;
  }
  m_nStoredBytes = form.ImageBytes();
  ApplyStoredForm(form);
  return 0;
}

// --- The sprite's buffer operations.

int ZGLSprite::CreateBuffer(int width, int height, uint32_t format, uint32_t depth, uint64_t bufferFlags,
                            bool depthImage, bool stereo, int rendererKind) {
  AutoLock lock(this, __LINE__);
  auto* buffer = vkl_cast<Buffer>(m_pBufferObject);
  // An existing Buffer is used again with its renderer, so rendererKind counts only when a new one
  // is made here. A buffer object of another class casts to null and is deleted first.
  if (buffer == nullptr) {
    DeleteBufferObject();
    buffer = new Buffer(rendererKind);
    m_pBufferObject = buffer;
  }
  if (buffer->Create(width, height, format, depth, bufferFlags, depthImage, stereo) != 0) {
    return 1;
  }
  // Done after Create, because only then does GetLeftImage tell whether a left image exists.
  SetImageReferences(buffer->GetMainImage(), buffer->GetLeftImage());
  return 0;
}

void ZGLSprite::ReleaseBuffer() {
  AutoLock lock(this, __LINE__);
  DeleteBufferObject();
}

// True for a buffer object of any class, while GetBuffer gives null for one that is not a Buffer.
bool ZGLSprite::IsBuffered() { return m_pBufferObject != nullptr; }

ZGLSprite::Buffer* ZGLSprite::GetBuffer() { return vkl_cast<Buffer>(m_pBufferObject); }

int ZGLSprite::ConfigureBufferContext(S3DRenderDevice* device) {
  Buffer* buffer = GetBuffer();
  return buffer != nullptr ? buffer->SetRenderDevice(device) : 1;
}

S3DRenderContextInterface* ZGLSprite::GetBufferContext() {
  Buffer* buffer = GetBuffer();
  return buffer != nullptr ? buffer->GetRenderer() : nullptr;
}

S3DRenderDevice* ZGLSprite::GetBufferRenderDevice() {
  Buffer* buffer = GetBuffer();
  return buffer != nullptr ? buffer->GetRenderDevice() : nullptr;
}

int ZGLSprite::SetBufferRenderer(S3DRenderContextInterface* renderer, bool owned) {
  Buffer* buffer = GetBuffer();
  if (buffer == nullptr) {
    // Ownership was handed over with the call, so without a buffer to take the renderer it is
    // deleted here.
    if (owned) {
      delete renderer;
    }
    return 0;
  }
  buffer->SetRenderer(renderer, owned);
  return 0;
}

bool ZGLSprite::GetFillBackColor(uint32_t* color) {
  AutoLock lock(this, __LINE__);
  Buffer* buffer = GetBuffer();
  // The colour is left untouched when there is no buffer.
  if (buffer == nullptr) {
    return false;
  }
  *color = buffer->GetFillColor();
  return buffer->IsFillBack();
}

int ZGLSprite::SetFillBackColor(uint32_t color, bool fill) {
  AutoLock lock(this, __LINE__);
  Buffer* buffer = GetBuffer();
  if (buffer == nullptr) {
    return 1;
  }
  buffer->SetFill(color, fill);
  PostUpdate();
  return 0;
}

void ZGLSprite::ReleaseBufferDevices(S3DRenderDevice* device) {
  // The device's copies of the images go with it: drawn again in full on
  // the next render.
  auto* buffer = vkl_cast<Buffer>(m_pBufferObject);
  if (buffer != nullptr && buffer->ReleaseDeviceObjects(device)) {
    m_nUpdateState = updateAll;
  }
  // The children are visited even when this sprite has no buffer, as one further down may hold
  // objects of the device.
  for (unsigned i = 0; i < GetChildCount(); ++i) {
    if (ZGLSprite* child = GetChildAt(i)) {
      child->ReleaseBufferDevices(device);
    }
  }
}

uint64_t ZGLSprite::GetStoredBufferBytesCap() const { return SSystem::kMaxStoredSpriteBufferBytes; }

void ZGLSprite::TakeBufferImages() {
  Buffer* buffer = GetBuffer();
  if (buffer != nullptr) {
    SetImageReferences(buffer->GetMainImage(), buffer->GetLeftImage());
  }
}

// --- Rendering into the buffer.

void ZGLSprite::RenderBuffer(int view) {
  Buffer* buffer = GetBuffer();
  if (m_nUpdateState == updateNone || buffer == nullptr) {
    return;
  }
  // fetch_add returns the count before the addition: the first caller gets 0 and goes on, while a
  // call made during that render gets 1, takes its count back and leaves. Every way out after this
  // point has to give the count back, or the buffer is not rendered again.
  if (m_nBufferRenderCount.fetch_add(1) >= 1) {
    m_nBufferRenderCount.fetch_sub(1);
    return;
  }
  UpdateChildBuffers(view);
  if (S3DRenderContextInterface* context = buffer->GetRenderer()) {
    RenderChildrenInto(buffer, context, view);
    // Filters work on the final image, so they come after the children are drawn and copied there.
    RunFilterChain(buffer, context, view);
  }
  m_nBufferRenderCount.fetch_sub(1);
}

void ZGLSprite::RenderChildrenInto(Buffer* buffer, S3DRenderContextInterface* context, int view) {
  ZGLImage* target = buffer->GetRenderTarget(view);
  const ZGLSize size = target->GetSize();
  ZGLImageRect clip = {0, 0, size.w, size.h};
  // A buffer that lives on the device only is drawn in full even when just a rectangle was
  // reported.
  if (m_nUpdateState == updateRect && (buffer->GetBufferFlags() & bufferOnDeviceOnly) == 0) {
    // m_rectUpdate includes its right and bottom edges, while the clip holds a width and height:
    // left 10 and right 19 give 19 - 10 + 1 = 10.
    clip = {m_rectUpdate.left, m_rectUpdate.top, m_rectUpdate.right - m_rectUpdate.left + 1,
            m_rectUpdate.bottom - m_rectUpdate.top + 1};
  }
  context->AttachTargetImage(target, buffer->GetRenderDepth(), &clip);
  context->ResetTransformation();
  if (m_pProjection != nullptr) {
    context->SetProjectionScreen(m_pProjection->vScreen, m_pProjection->zScale, m_pProjection->pixelAspect);
    context->SetParallax(m_pProjection->parallax, m_pProjection->focusRate, m_pProjection->screenDelta);
  } else {
    // Without a projection of its own the sprite looks at the middle of the target: 640 × 480
    // gives (320, 240, 640).
    const float screen[3] = {static_cast<float>(size.w * 0.5), static_cast<float>(size.h * 0.5),
                             static_cast<float>(size.w)};
    context->SetProjectionScreen(screen, 1.0, 1.0);
    context->SetParallax(0.0, 1.0, 0.0);
  }
  if (buffer->IsFillBack()) {
    context->FillClearTarget(buffer->GetFillColor(), 0);
  }
  DrawChildren(context, view);
  // The drawing has to be finished before the resolve renderer copies from this context, which
  // keeps its target attached until the copy is done.
  context->Finish();
  buffer->EnsureResolveRenderer();
  if (S3DRenderContextInterface* resolve = buffer->HasSeparateTargets() ? buffer->GetResolveRenderer() : nullptr) {
    resolve->AttachTargetImage(buffer->GetFinalImage(view), buffer->GetDepthImage(), nullptr);
    resolve->CopyBuffer(context, kResolveBoth, 0, 0, nullptr);
    resolve->DetachTargetImage();
  }
  context->DetachTargetImage();
  // With a left image the other view leaves the update state set, so that the left view still
  // finds something to draw and clears it. The left view therefore has to be rendered last.
  if (view == viewLeft || buffer->GetLeftImage() == nullptr) {
    m_nUpdateState = updateNone;
  }
}

void ZGLSprite::RunFilterChain(Buffer* buffer, S3DRenderContextInterface* context, int view) {
  ZGLImageObject* final = buffer->GetFinalImage(view);
  ZGLImageObject* current = final;
  const unsigned count = m_listFilters.GetLength();
  // The length is read again in each round, so a filter that shortens the list while it runs does
  // not lead past the end. Filters added meanwhile wait for the next render.
  for (unsigned i = 0; i < count && i < m_listFilters.GetLength(); ++i) {
    ZGLSpriteFilter* filter = m_listFilters.GetAs<ZGLSpriteFilter>(i);
    if (filter == nullptr) {
      continue;
    }
    filter->SetFilterParameter(m_param.paramFilter, m_param.paramFilter2);
    filter->ApplyFilter(context, current);
    // Without a drawer, a drawing filter in the last place is not drawn into an image here, though
    // its ApplyFilter has run.
    if (!filter->IsDrawingFilter() || (m_pDrawer == nullptr && i + 1 == count)) {
      continue;
    }
    ZGLImageObject* target = final;
    // Source and target of a drawing must differ, so the result goes back and forth: three drawing
    // filters take it from the final image to the first one's work image, back to the final image,
    // and on to the third one's work image.
    if (current == final) {
      ZGLImageInfo info{};
      final->GetImageInfo(&info);
      target = filter->GetWorkImage(&info);
    }
    const ZGLPaintParam plain{};
    context->AttachTargetImage(target, nullptr, nullptr);
    context->FillClearTarget(0, 0);
    filter->Draw(context, &plain, current);
    context->DetachTargetImage();
    current = target;
  }
  ZGLImageObject* result = ApplyFilters(context, final, current);
  // The newest result is already in the final image, or there is none, so nothing has to be
  // brought back.
  if (result == final || result == nullptr) {
    return;
  }
  if ((buffer->GetBufferFlags() & bufferOnDeviceOnly) != 0) {
    const ZGLPaintParam plain{};
    context->AttachTargetImage(final, nullptr, nullptr);
    context->FillClearTarget(0, 0);
    context->DrawImage(&plain, result, nullptr);
    context->DetachTargetImage();
  } else {
    final->CopyImage(result, 0, 0);
  }
}

}  // namespace ZorvikGL
