// ZorvikGL::S3DSceneSprite: the per-view entries, their layer images and
// depth images, the selection of a view and the screen operations.
#include <algorithm>

#include "common/zorvikgl/render3d/s3d_render_context.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/render3d/zgl_vr_view_producer.h"
#include "common/zorvikgl/zgl_paint_context_interface.h"
#include "common/zorvikglx/render/zglx3d_scene_sprite.h"
#include "opengl/zorvikgl/s3d_opengl_buffered_renderer.h"
#include "opengl/zorvikgl/s3d_render_device.h"

namespace ZorvikGL {

namespace {

// Layer images take the buffer's device flags, on the device only and of
// any size.
constexpr uint64_t kLayerImageFlags = 0x108;
// Used as a mask on a buffer's flags: of 0x740 it keeps 0x600, and the layer images then get 0x600
// | 0x108 = 0x708.
constexpr uint64_t kLayerDeviceFlags = 0x600;
// Layers 1 to this one are extra render targets, the ones above target
// values.
constexpr unsigned kLastRenderTargetLayer = 5;
// A head-mounted display's view buffers: on the device only, for render
// targets; a stereo one keeps the device flags of the buffer it replaces.
constexpr uint64_t kProducerBufferFlags = 0x140;
constexpr uint32_t kProducerBufferDepth = 32;

// 1 + the highest layer the mask asks for (0 for none).
unsigned LayerSpan(uint32_t mask) {
  // Gaps below the highest set bit count too: mask 0x5 asks for layers 0 and 2 and gives 3. Bits
  // from kLayerCount up are ignored.
  unsigned span = 0;
  for (unsigned layer = 0; layer < S3DSceneSprite::kLayerCount; ++layer) {
    if ((mask >> layer) & 1u) {
      span = layer + 1;
    }
  }
  return span;
}

// Returns CreateBuffer's code, which the callers read as success when it is 0. The info is zeroed
// first, so the fields not set here go in as zero.
int MakeImage(ZGLImage& image, ZGLSize size, uint32_t format, uint32_t depth, uint64_t flags) {
  ZGLImageInfo info{};
  info.format = format;
  info.depth = depth;
  info.width = size.w;
  info.height = size.h;
  return image.CreateBuffer(&info, flags, 1, 0);
}

}  // namespace

// --- InternalBuffer: a stereo view's layer shown.

S3DSceneSprite::InternalBuffer::~InternalBuffer() {
  // Both composers belong to this object. Deleting one that was never prepared, and so is null,
  // does nothing.
  for (int eye = 0; eye < 2; ++eye) {
    delete composers[eye];
    composed[eye].ReleaseBuffer();
  }
}

// Keeps the pair of composers as long as both exist and the buffer's render device is the one they
// were made for; otherwise both are replaced together. Without a device the renderer is chosen by
// the buffer's renderer kind.
void S3DSceneSprite::InternalBuffer::PrepareComposers(ZGLSprite::Buffer* buffer) {
  S3DRenderDevice* device = buffer->GetRenderDevice();
  // A null device matches a null composerDevice, so a pair made without a device is kept as well.
  // If creating either composer gave null, the next call tries again.
  if (composers[0] != nullptr && composers[1] != nullptr && device == composerDevice) {
    return;
  }
  for (S3DRenderContextInterface*& composer : composers) {
    delete composer;
    composer = device != nullptr ? device->CreateBufferedRenderer()
                                 : S3DRenderContext::CreateRenderer(buffer->GetRendererKind());
  }
  composerDevice = device;
}

// Draws one eye's layer into composed[eye], an image of the size of the one shown for that eye and
// of the layer's format. Returns true only after the copy is done, so a false result means
// composed[eye] must not be used.
bool S3DSceneSprite::InternalBuffer::ComposeEye(int eye, ZGLImageObject* source, ZGLImageObject* shown) {
  S3DRenderContextInterface* composer = composers[eye];
  if (source == nullptr || shown == nullptr || composer == nullptr) {
    return false;
  }
  const ZGLSize size = shown->GetSize();
  // An image that was not made counts as 0 x 0, so a creation that failed is tried again on the
  // next call for any shown size other than 0 x 0.
  const ZGLSize had = composedMade[eye] ? composed[eye].GetSize() : ZGLSize{0, 0};
  if (had.w != size.w || had.h != size.h) {
    ZGLImageInfo info{};
    source->GetImageInfo(&info);
    // layerFlags is stored by MakeLayerImages, so the layer images have to be made before anything
    // is composed.
    composedMade[eye] = MakeImage(composed[eye], size, info.format, 32, layerFlags) == 0;
  }
  if (!composedMade[eye] || composer->AttachTargetImage(&composed[eye], nullptr, nullptr) != 0) {
    return false;
  }
  // The clear may be kept for the next 3D pass: done before the copy.
  composer->FillClearTarget(0, clearTargetColor);
  composer->Finish();
  const ZGLPaintParam param{};
  composer->DrawImage(&param, source, nullptr);
  composer->Finish();
  // Detached before returning, because ComposeLayer hands this image out as a source to draw and
  // it should no longer be the composer's target.
  composer->DetachTargetImage();
  return true;
}

// Composes the layer for both eyes on each call and returns the image of the requested one, or
// null if that eye failed. Index 0 goes with the right view and index 1 with the left. The result
// stays owned by this InternalBuffer and is overwritten by the next call.
ZGLImageObject* S3DSceneSprite::InternalBuffer::ComposeLayer(ZGLSprite::Buffer* buffer, unsigned layer, int eye) {
  PrepareComposers(buffer);
  bool composedEye[2] = {};
  for (int each = 0; each < 2; ++each) {
    ZGLImageObject* shown = buffer->GetFinalImage(each == 1 ? ZGLSprite::viewLeft : ZGLSprite::viewRight);
    composedEye[each] = ComposeEye(each, GetLayer(each, layer), shown);
  }
  // Any eye number other than 1 is taken as the first eye, which keeps the index inside the
  // two-element arrays.
  const int index = eye == 1 ? 1 : 0;
  return composedEye[index] ? &composed[index] : nullptr;
}

// --- View entries.

S3DSceneSprite::ViewEntry* S3DSceneSprite::FindViewEntry(ZGLSecondaryViewProducer* producer) {
  // A plain lookup that does not add an entry, unlike EntryFor: callers use the null result to
  // tell that a view has none.
  auto found = m_entries.find(producer);
  return found != m_entries.end() ? found->second.get() : nullptr;
}

// Finds the producer's entry or creates it, starting from the scene's present screen and reset eye
// records. The map holds the entries through unique_ptr, so an entry keeps its address while
// others are added; m_pCurrentEntry relies on that.
S3DSceneSprite::ViewEntry& S3DSceneSprite::EntryFor(ZGLSecondaryViewProducer* producer) {
  std::unique_ptr<ViewEntry>& slot = m_entries[producer];
  if (slot == nullptr) {
    slot = std::make_unique<ViewEntry>();
    GetScreenParameter(&slot->screen);
    slot->eyes[0].Reset();
    slot->eyes[1].Reset();
  }
  return *slot;
}

// Replaces the whole set of flags instead of adding to it, and creates the entry if needed.
// Nothing is read from the producer here: the flags are looked at when SelectView next selects
// this view. The map keeps ownership of the returned entry.
S3DSceneSprite::ViewEntry* S3DSceneSprite::SetViewEntryFlags(ZGLSecondaryViewProducer* producer, uint32_t flags) {
  AutoLock lock(this, __LINE__);
  ViewEntry& entry = EntryFor(producer);
  entry.flags = flags;
  return &entry;
}

void S3DSceneSprite::TakeProducerEyes(ViewEntry& entry, ZGLVRViewProducer* producer) {
  // Both views are read before the loop because the second eye's record holds differences from the
  // first. With centres at x = 620 and x = 660, the first record gets fpCenterX 0 and the second
  // gets 40.
  const ZGLVRViewProducer::EyeView views[2] = {producer->GetEyeView(0), producer->GetEyeView(1)};
  for (int eye = 0; eye < 2; ++eye) {
    const ZGLVRViewProducer::EyeView& view = views[eye];
    ViewRecord& record = entry.eyes[eye];
    view.ToHead(record.matEye, record.vEyeOffset);
    // The first eye's screen is the view's; the second's lies off it.
    const bool second = eye == 1;
    record.fpCenterX = second ? view.view[0] - views[0].view[0] : 0.0f;
    record.fpCenterY = second ? view.view[1] - views[0].view[1] : 0.0f;
    record.fpScreenZ = second ? view.view[2] - views[0].view[2] : 0.0f;
    record.fpZoom = second ? view.view[3] - views[0].view[3] : 0.0f;
  }
}

// Takes the view's screen from the first eye and makes sure the view's buffer can hold either eye.
// The buffer is recreated only when the size needed differs from the one it has.
void S3DSceneSprite::TakeProducerScreen(ViewEntry& entry, ZGLVRViewProducer* producer) {
  const ZGLVRViewProducer::EyeView first = producer->GetEyeView(0);
  const ZGLVRViewProducer::EyeView second = producer->GetEyeView(1);
  entry.screen.fpCenterX = first.view[0];
  entry.screen.fpCenterY = first.view[1];
  entry.screen.fpScreenZ = first.view[2];
  entry.screen.fpPixelAspect = first.view[3];
  entry.screen.fpZoom = 1.0f;
  // Each dimension is chosen separately: eyes of 1440 x 1600 and 1500 x 1500 ask for 1500 x 1600.
  const ZGLSize size = {std::max(first.width, second.width), std::max(first.height, second.height)};
  // Without a usable size the present buffer stays as it is, although the screen values above have
  // already been taken over.
  if (size.w <= 0 || size.h <= 0) {
    return;
  }
  SecondaryBuffer* buffer = FindViewBuffer(producer);
  const bool made = buffer != nullptr && buffer->created;
  // This test runs each time such a view is selected, so an unchanged size has to end here;
  // otherwise the buffer would be recreated on each selection.
  if (made && buffer->GetMainImage()->GetSize().w == size.w && buffer->GetMainImage()->GetSize().h == size.h) {
    return;
  }
  const bool stereo = producer->IsStereo();
  ZGLImageInfo info{};
  const bool hasImage = made && buffer->GetMainImage()->GetImageInfo(&info) == 0;
  // For a stereo producer whose old buffer has flags 0x640 this gives 0x600 | 0x140 = 0x740. A
  // mono one, or one without a created buffer, gets 0x140 alone.
  const uint64_t flags =
      stereo && made ? (buffer->GetBufferFlags() & kLayerDeviceFlags) | kProducerBufferFlags : kProducerBufferFlags;
  const int kind = buffer != nullptr ? buffer->GetRendererKind() : 1;
  CreateBuffer(size.w, size.h, hasImage ? info.format : formatARGB, kProducerBufferDepth, flags, true, stereo, kind);
}

// The two flags work independently: a view may take its eyes, its screen, both or neither from the
// producer.
void S3DSceneSprite::RefreshFromProducer(ViewEntry& entry, ZGLVRViewProducer* producer) {
  if ((entry.flags & entryProducerEyes) != 0) {
    TakeProducerEyes(entry, producer);
  }
  if ((entry.flags & entryProducerScreen) != 0) {
    TakeProducerScreen(entry, producer);
  }
}

// Fills the output in each case: with the entry's screen if the view has one, otherwise with the
// scene's own. The code 3 tells the caller that a view was named but has no entry. Asking does not
// create one.
int S3DSceneSprite::GetViewScreenParameter(ScreenParameter* out, const void* viewKey) {
  AutoLock lock(this, __LINE__);
  auto* producer = static_cast<ZGLSecondaryViewProducer*>(const_cast<void*>(viewKey));
  if (ViewEntry* entry = FindViewEntry(producer)) {
    *out = entry->screen;
    return 0;
  }
  GetScreenParameter(out);
  return viewKey != nullptr ? 3 : 0;
}

// Keeps three copies in step: the scene's, the sprite's projection and the current entry's. The
// entry must be written too, because SelectView loads the scene's screen from it and would
// otherwise bring the old values back.
void S3DSceneSprite::SetScreenParameter(const ScreenParameter* screen) {
  AutoLock lock(this, __LINE__);
  S3DScene::SetScreenParameter(screen);
  const float values[3] = {screen->fpCenterX, screen->fpCenterY, screen->fpScreenZ};
  ZGLSpriteMultiView::SetProjectionScreen(values, screen->fpZoom, screen->fpPixelAspect);
  if (m_pCurrentEntry != nullptr) {
    m_pCurrentEntry->screen = *screen;
  }
}

void S3DSceneSprite::SetProjectionScreen(const float screen[3], float zScale, float pixelAspect) {
  AutoLock lock(this, __LINE__);
  // The configured parameters are read first, so any field the arguments do not cover keeps its
  // value when the whole structure is written back.
  ScreenParameter configured;
  GetScreenParameter(&configured);
  configured.fpCenterX = screen[0];
  configured.fpCenterY = screen[1];
  configured.fpScreenZ = screen[2];
  configured.fpZoom = zScale;
  configured.fpPixelAspect = pixelAspect;
  // Called on S3DScene directly: this class's SetScreenParameter would also set the projection,
  // which the next line does with the given arguments.
  S3DScene::SetScreenParameter(&configured);
  ZGLSpriteMultiView::SetProjectionScreen(screen, zScale, pixelAspect);
  if (m_pCurrentEntry != nullptr) {
    m_pCurrentEntry->screen = configured;
  }
}

void S3DSceneSprite::SetParallax(float parallax, float focusRate, float screenDelta) {
  AutoLock lock(this, __LINE__);
  ZGLSpriteMultiView::SetParallax(parallax, focusRate, screenDelta);
  SetStereoParameters(parallax, focusRate, screenDelta);
  if (m_pCurrentEntry == nullptr) {
    return;
  }
  // The records of the current entry are rebuilt because SelectView hands them to the scene. The
  // entry's own fpScreenZ is used, so each view gets eyes that suit its screen.
  for (int eye = 0; eye < 2; ++eye) {
    BuildStereoViewRecord(eye, parallax, focusRate, screenDelta, m_pCurrentEntry->screen.fpScreenZ,
                          m_pCurrentEntry->eyes[eye]);
  }
}

// The scene has a single set of targets for all views. For a mono view the second eye's target is
// therefore cleared explicitly, or the one of a stereo view selected before would stay set.
void S3DSceneSprite::PointSceneAtEntry(const ViewEntry& entry, bool stereo) {
  SetRenderTarget(entry.main, entry.depth, nullptr, nullptr, nullptr);
  SetSecondEyeTarget(stereo ? entry.secondMain : nullptr, nullptr);
}

// Makes the producer's view current and reloads the scene's targets, layers, screen, eye records
// and camera from its entry. A view without an entry leaves the scene's settings as they are. The
// base class selects first, because OnViewBufferCreated finds its entry through
// GetCurrentProducer.
int S3DSceneSprite::SelectView(ZGLSecondaryViewProducer* producer) {
  AutoLock lock(this, __LINE__);
  ZGLSpriteMultiView::SelectView(producer);
  ViewEntry* current = FindViewEntry(producer);
  m_pCurrentEntry = current;
  if (current == nullptr) {
    return 0;
  }
  auto* display = vkl_cast<ZGLVRViewProducer>(producer);
  if (display != nullptr && (current->flags & (entryProducerEyes | entryProducerScreen)) != 0) {
    RefreshFromProducer(*current, display);
    m_pCurrentEntry = current;
  }
  const ViewEntry& entry = *current;
  // Looked up after the refresh, which may have recreated the buffer with another size or with a
  // different number of eyes.
  SecondaryBuffer* buffer = FindViewBuffer(producer);
  const bool stereo = buffer != nullptr && buffer->GetLeftImage() != nullptr;
  PointSceneAtEntry(entry, stereo);
  const std::vector<ZGLImageObject*>& first = entry.layers[0];
  // One count is passed for both eyes' lists, so the second eye's layers are used only if there
  // are as many of them as of the first's.
  const bool alternatives = stereo && entry.layers[1].size() == first.size();
  SetRenderTargets(first.data(), static_cast<unsigned>(first.size()),
                   alternatives ? entry.layers[1].data() : nullptr);
  if (first.size() >= 7) {
    SetTargetValues(first.data() + 6, static_cast<unsigned>(first.size() - 6));
  } else {
    SetTargetValues(nullptr, 0);
  }
  // The S3DScene version is called on purpose: the one of this class would also write the entry
  // back onto itself and set the sprite's projection.
  S3DScene::SetScreenParameter(&entry.screen);
  SetViewRecords(&entry.eyes[0], &entry.eyes[1]);
  S3DScene::SetViewCamera(entry.camera);
  return 0;
}

void S3DSceneSprite::MakeLayerImages(InternalBuffer* internal, ZGLSize size, uint32_t format, uint64_t bufferFlags,
                                     bool depthImage, bool stereo) {
  const uint64_t flags = (bufferFlags & kLayerDeviceFlags) | kLayerImageFlags;
  internal->layerFlags = flags;
  const int eyes = stereo ? 2 : 1;
  // The loop visits both eyes even for a mono buffer, so that marks left in a reused
  // InternalBuffer by an earlier stereo one are set to false. The conditions are tested before
  // MakeImage, so a layer nobody asked for is not created.
  for (int eye = 0; eye < 2; ++eye) {
    for (unsigned layer = 0; layer < kLayerCount; ++layer) {
      internal->made[eye][layer] = eye < eyes && ((m_maskLayers >> layer) & 1u) != 0 &&
                                   MakeImage(internal->layers[eye][layer], size, format, 32, flags) == 0;
    }
    // A depth image goes with layer 0: it is made only if the mask has that layer and the buffer
    // itself has a depth image.
    internal->depthMade[eye] = eye < eyes && depthImage && (m_maskLayers & 1u) != 0 &&
                               MakeImage(internal->depth[eye], size, formatDepth, 32, flags) == 0;
  }
}

void S3DSceneSprite::AssignEntryTargets(ViewEntry& entry, InternalBuffer* internal, bool stereo) {
  // Remembers whose images the entry points to. The entry does not own them, and
  // OnViewBufferReleased uses this pointer to find the entries it has to empty.
  entry.targets = internal;
  const unsigned span = LayerSpan(m_maskLayers);
  // Without layer 0 in the mask these four pointers are left as they were.
  if ((m_maskLayers & 1u) != 0) {
    entry.main = internal->GetLayer(0, 0);
    entry.secondMain = internal->GetLayer(1, 0);
    entry.depth = internal->GetDepth(0);
    entry.secondDepth = internal->GetDepth(1);
  }
  for (int eye = 0; eye < 2; ++eye) {
    entry.layers[eye].clear();
    if (span < 2 || (eye == 1 && !stereo)) {
      continue;
    }
    // Gaps in the mask get a place as well, so that layer n is found at index n - 1. Mask 0x9 has
    // a span of 4 and fills three places, for layers 1, 2 and 3.
    for (unsigned layer = 1; layer < span; ++layer) {
      entry.layers[eye].push_back(internal->GetLayer(eye, layer));
    }
  }
}

// Makes the layer images for a new view buffer, records them in the current producer's entry and
// points the scene at them. The InternalBuffer hangs on the buffer as its attachment and is reused
// if one is already there.
void S3DSceneSprite::OnViewBufferCreated(SecondaryBuffer* buffer, ZGLSize mainSize, ZGLSize leftSize,
                                         uint32_t format, uint32_t, uint64_t bufferFlags, bool depthImage,
                                         bool leftImage) {
  auto* internal = vkl_cast<InternalBuffer>(buffer->attachment);
  if (internal == nullptr) {
    // An attachment of another type is replaced; deleting a null one does nothing.
    delete buffer->attachment;
    internal = new InternalBuffer;
    buffer->attachment = internal;
  }
  // Both eyes' layers share the larger size: a main image of 800 x 600 and a left one of 640 x 720
  // give layers of 800 x 720.
  const ZGLSize size = {std::max(mainSize.w, leftSize.w), std::max(mainSize.h, leftSize.h)};
  MakeLayerImages(internal, size, format, bufferFlags, depthImage, leftImage);
  ViewEntry& entry = EntryFor(GetCurrentProducer());
  m_pCurrentEntry = &entry;
  AssignEntryTargets(entry, internal, leftImage);
  PointSceneAtEntry(entry, leftImage);
  const unsigned span = LayerSpan(m_maskLayers);
  if (span < 2) {
    SetRenderTargets(nullptr, 0, nullptr);
  } else {
    // The span counts layer 0, which is not in the list, hence the minus 1. A span of 4 passes
    // layers 1 to 3; a span of 7 is held to the five layers 1 to 5.
    const unsigned count = std::min(span - 1, kLastRenderTargetLayer);
    SetRenderTargets(entry.layers[0].data(), count, leftImage ? entry.layers[1].data() : nullptr);
  }
  const std::vector<ZGLImageObject*>& values = leftImage ? entry.layers[1] : entry.layers[0];
  // Index 5 of the list is layer 6. A span of 7 leaves 7 - 1 - 5 = 1 target value, a span of 6
  // none.
  if (span > kLastRenderTargetLayer + 1) {
    SetTargetValues(values.data() + kLastRenderTargetLayer, span - 1 - kLastRenderTargetLayer);
  } else {
    SetTargetValues(nullptr, 0);
  }
}

void S3DSceneSprite::OnViewBufferReleased(ZGLObject* attachment) {
  auto* internal = vkl_cast<InternalBuffer>(attachment);
  if (internal == nullptr) {
    return;
  }
  // The scene lets go of its targets before the entries are emptied, since these may be the images
  // of the attachment being released.
  SetRenderTarget(nullptr, nullptr, nullptr, nullptr, nullptr);
  SetSecondEyeTarget(nullptr, nullptr);
  SetRenderTargets(nullptr, 0, nullptr);
  SetTargetValues(nullptr, 0);
  for (auto& [key, entry] : m_entries) {
    if (entry->targets == internal) {
      // The entry is emptied in place and not erased, so m_pCurrentEntry may go on pointing at it.
      // Its screen and camera do not depend on the released images and are carried over.
      const ScreenParameter screen = entry->screen;
      Camera* camera = entry->camera;
      *entry = ViewEntry{};
      entry->screen = screen;
      entry->camera = camera;
    }
  }
}

void S3DSceneSprite::RebindAfterComposing(ZGLPaintContextInterface* context, InternalBuffer* internal) {
  // The composers of a device share its state: a context drawing straight
  // on it finds its own target bound again.
  auto* renderer = vkl_cast<S3DRenderContextInterface>(context);
  // Composers made without a device have no state in common with the context, so there is nothing
  // to bind again.
  if (renderer == nullptr || internal->GetComposerDevice() == nullptr) {
    return;
  }
  ZGLImageRect viewport{};
  // The viewport is read first and passed along, so that attaching the same target again keeps the
  // area the context was drawing to.
  renderer->GetViewPort(&viewport);
  renderer->AttachTargetImage(renderer->GetTargetImage(), renderer->GetTargetZBuffer(), &viewport);
}

// Chooses by m_nDisplaySelector what is drawn for the sprite: -1 shows the depth image, 1 to 5
// show that layer if the mask has it, and other values leave the given picture.
void S3DSceneSprite::DrawSpriteImage(ZGLPaintContextInterface* context, const ZGLPaintParam* param,
                                     ZGLImageObject* image) {
  if (m_nDisplaySelector == -1) {
    Buffer* buffer = GetBuffer();
    // A buffer without a depth image keeps showing the picture.
    if (buffer != nullptr && buffer->GetDepthImage() != nullptr) {
      image = buffer->GetDepthImage();
    }
  } else if (m_nDisplaySelector >= 1 && m_nDisplaySelector <= static_cast<int>(kLastRenderTargetLayer) &&
             ((m_maskLayers >> m_nDisplaySelector) & 1u) != 0) {
    SecondaryBuffer* buffer = FindViewBuffer(GetCurrentProducer());
    auto* internal = buffer != nullptr ? vkl_cast<InternalBuffer>(buffer->attachment) : nullptr;
    const auto layer = static_cast<unsigned>(m_nDisplaySelector);
    // A mono view draws the layer itself. Only a stereo view, which has a left image, needs the
    // layer composed for each eye.
    if (internal != nullptr && buffer->GetLeftImage() == nullptr) {
      image = internal->GetLayer(0, layer);
    } else if (internal != nullptr) {
      // The left view draws the left image: the second eye's layer.
      const int eye = image != nullptr && image == buffer->GetLeftImage() ? 1 : 0;
      image = internal->ComposeLayer(buffer, layer, eye);
      RebindAfterComposing(context, internal);
    }
  }
  // A stereo layer that could not be composed is null here: nothing is drawn, and the picture does
  // not take its place.
  if (image != nullptr) {
    context->DrawImage(param, image, nullptr);
  }
}

}  // namespace ZorvikGL
