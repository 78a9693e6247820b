// The texture buffer's records, formats, invalidations, look-ups and the
// destroyer of GL names; the uploads and read-backs are in
// zgl_opengl_texture_buffer_upload.cpp.
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"

#include <algorithm>

#include "common/system/s_sync_procedure.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_object.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_frame_buffer.h"

namespace ZorvikGL {

// Ties an image buffer to its GL textures, with one GLResource record per context in a chain the
// buffer owns. The invalidate methods only note in each record what must be cleared or uploaded;
// CommitBuffer is where commits go. GetImageTexture and FindResource make the buffer and the
// record on first need. Records also go away when their context is released, so code that needs
// both locks takes the global one before m_lock. GL names are deleted through a posted
// TextureDestroyer, and InstallDeviceHooks opens all this to the rest of the device code.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLOpenGLTextureBuffer, "ZorvikGL::ZGLOpenGLTextureBuffer", ZGLImageBufferInterface)

bool ZGLOpenGLTextureBuffer::s_bRGBAFallback = false;
int ZGLOpenGLTextureBuffer::s_nRGBAFallbackCount = 0;

namespace {

constexpr uint32_t kTextureFormatDXT1 = 0x1103;
constexpr uint32_t kTextureFormatFloatGray = 0x4002;
constexpr uint32_t kTextureFormatFloatColor = 0x4003;

// Indexed by the face number in the record flags. This order, negative faces first, is not the
// order of GL's own constants, so a face cannot be found by adding to the first one. The last two
// entries repeat negative X.
constexpr GLenum kTextureCubeFaces[8] = {
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y, GL_TEXTURE_CUBE_MAP_NEGATIVE_Z,
    GL_TEXTURE_CUBE_MAP_POSITIVE_X, GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z,
    GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_X,
};

// DXT compression works on blocks of 4 × 4 pixels: 64 × 32 passes, 66 × 32 does not and is stored
// uncompressed.
bool TextureSidesOf4(const ZGLImageBuffer* buffer) { return buffer->width % 4 == 0 && buffer->height % 4 == 0; }

}  // namespace

// Derives the GL target, layer and formats from a buffer's flags and pixel format. The flags are
// tested in a fixed order, so a cube map wins over an array, an array over a 3D texture and that
// over multisampling. False means an unknown pixel format; the target and the default formats are
// filled in even then.
bool ZGLOpenGLTextureBuffer::TextureFormat::Select(const ZGLImageBuffer* buffer) {
  const uint64_t flags = buffer->recordFlags;
  const uint32_t layerWord = uint32_t((flags & recordFlagLayerMask) >> 32);
  target = GL_TEXTURE_2D;
  layer = 0;
  if ((flags & recordFlagCubeMap) != 0) {
    layer = uint32_t((flags & recordFlagFaceMask) >> 12);
    target = kTextureCubeFaces[layer];
  } else if ((flags & recordFlagTextureArray) != 0) {
    target = GL_TEXTURE_2D_ARRAY;
    layer = layerWord;
  } else if ((flags & recordFlagTexture3D) != 0) {
    target = GL_TEXTURE_3D;
    layer = layerWord;
  } else if ((flags & recordFlagMultisample) != 0) {
    target = GL_TEXTURE_2D_MULTISAMPLE;
  }
  // Desktop GL takes no GL_BGRA internal format: BGRA bytes go into RGBA8.
  internalFormat = GL_RGBA8;
  format = GL_BGRA;
  type = GL_UNSIGNED_BYTE;
  const bool alpha = (buffer->format & formatFlagAlpha) != 0;
  const bool compressed = (flags & recordFlagCompressed) != 0 && TextureSidesOf4(buffer);
  switch (buffer->format & formatTypeMask) {
    case formatRGB:
      // GL_COMPRESSED_RGBA leaves the choice of the compressed format to the driver, which packs
      // plain pixels itself. The DXT1 case below is different: there the data comes in blocks
      // already.
      internalFormat = compressed ? GL_COMPRESSED_RGBA : GL_RGBA8;
      return true;
    case formatGray:
      // Gray at any other depth keeps the four-channel defaults and still counts as known.
      if (buffer->depth == 8) {
        internalFormat = GL_R8;
        format = GL_RED;
      } else if (alpha && buffer->depth == 16) {
        internalFormat = GL_RG8;
        format = GL_RG;
      }
      return true;
    case formatBGR:
      internalFormat = compressed ? GL_COMPRESSED_RGBA : GL_RGBA;
      // The two colour codes differ in the byte order told to GL: formatRGB goes up as GL_BGRA,
      // this one as GL_RGBA.
      format = GL_RGBA;
      return true;
    case kTextureFormatDXT1:
      internalFormat = format = alpha ? GL_COMPRESSED_RGBA_S3TC_DXT1_EXT : GL_COMPRESSED_RGB_S3TC_DXT1_EXT;
      return true;
    case formatZ:
      internalFormat = format = GL_DEPTH_COMPONENT;
      type = GL_FLOAT;
      return true;
    case kTextureFormatFloatGray:
      if (buffer->depth == 32) {
        internalFormat = GL_R32F;
        format = GL_RED;
        type = GL_FLOAT;
      } else if (alpha && buffer->depth == 64) {
        internalFormat = GL_RG32F;
        format = GL_RG;
        type = GL_FLOAT;
      }
      return true;
    case kTextureFormatFloatColor:
      internalFormat = alpha ? GL_RGBA32F : GL_RGB32F;
      format = alpha ? GL_RGBA : GL_RGB;
      type = GL_FLOAT;
      return true;
    default:
      return false;
  }
}

bool ZGLOpenGLTextureBuffer::TextureFormat::IsDXT1() const {
  return internalFormat == GL_COMPRESSED_RGB_S3TC_DXT1_EXT || internalFormat == GL_COMPRESSED_RGBA_S3TC_DXT1_EXT;
}

// True also for textures the driver compresses itself; IsDXT1 is the narrower test, for ready-made
// blocks.
bool ZGLOpenGLTextureBuffer::TextureFormat::IsCompressed() const {
  return internalFormat == GL_COMPRESSED_RGBA || IsDXT1();
}

// ---- records

ZGLOpenGLTextureBuffer::GLResource::GLResource(ZGLOpenGLTextureBuffer* bufferOwner, ZGLOpenGLContext* context)
    : owner(bufferOwner), refContext(context), target(GL_TEXTURE_2D), filter(GL_LINEAR), wrap(GL_CLAMP_TO_EDGE) {
  // Registers for the context's release, so that OnReleaseDevice can remove the record before the
  // context is gone.
  if (context != nullptr) {
    context->AddNotify(this);
  }
}

ZGLOpenGLTextureBuffer::GLResource::~GLResource() {
  ZGLOpenGLContext* context = GetContext();
  if (context != nullptr) {
    S3DRenderDevice::RemoveNotify(this);
  }
  // The names are handed to a destroyer because this destructor can run on a thread without the GL
  // context. When the context is gone there is no byte count left to correct, so 0 is passed.
  if ((texture != 0 || renderBuffer != 0) && storageMade) {
    zglPostGLDestroyer(context, new TextureDestroyer(context, texture, renderBuffer, context != nullptr ? bytes : 0));
  }
  storageMade = false;
  texture = renderBuffer = 0;
  // The chain is short (one record per context): recursion stays shallow.
  delete next;
}

// Runs when a context goes away and drops this buffer's record for it. The record is unlinked
// under the owner's lock and deleted after that lock is released.
void ZGLOpenGLTextureBuffer::GLResource::OnReleaseDevice(S3DRenderDevice* device) {
  if (device != static_cast<S3DRenderDevice*>(GetContext())) {
    return;
  }
  bool linked = false;
  {
    SSystem::SCriticalSection::Scope scope(owner->m_lock);
    for (GLResource** link = &owner->m_pFirstResource; *link != nullptr; link = &(*link)->next) {
      if (*link == this) {
        *link = next;
        linked = true;
        break;
      }
    }
    // The cached record must go as well, or GetImageResource would return a deleted one.
    if (owner->m_pLastResource == this) {
      owner->m_pLastResource = nullptr;
    }
  }
  // A record no longer in its chain is being deleted by its owner.
  if (linked) {
    // The destructor deletes everything behind next. Without this line the records of the other
    // contexts, still in the chain, would go too.
    next = nullptr;
    delete this;
  }
}

// Asks for an upload of the full image, from its first slice, and drops a waiting clear. Without a
// buffer the area is 0 × 0, which PrepareMipmap widens afterwards.
void ZGLOpenGLTextureBuffer::GLResource::MarkWhole(const ZGLImageBuffer* buffer) {
  uploadPending = true;
  dirtyX = dirtyY = 0;
  dirtyWidth = buffer != nullptr ? buffer->width : 0;
  dirtyHeight = buffer != nullptr ? buffer->height : 0;
  slicesDone = 0;
  sliceCap = UINT32_MAX;
  clearRequested = false;
}

void ZGLOpenGLTextureBuffer::TextureDestroyer::Run() {
  if (m_nTexture != 0) {
    g_gl.glDeleteTextures(1, &m_nTexture);
    zglTraceGLError("glDeleteTextures(1)");
  }
  if (m_nRenderBuffer != 0 && zglHasEntryGroup(ZGLOpenGLEntryGroup::FrameBufferObject)) {
    g_gl.glDeleteRenderbuffers(1, &m_nRenderBuffer);
    zglTraceGLError("glDeleteRenderbuffers(1)");
  }
  // Taken off only after the names are deleted. The count is widened before the minus, so that the
  // context's total goes down.
  if (m_pContext != nullptr) {
    m_pContext->AddTextureBytes(-int64_t(m_nBytes));
  }
}

// Takes over the procedure whatever happens, so the caller must not use it afterwards. With a
// context it goes to that context's queue, otherwise to RunOrPostProcedure. If neither accepts it,
// it is deleted without having run.
void zglPostGLDestroyer(ZGLOpenGLContext* context, SSystem::SProcedure* procedure) {
  auto* wrapper = new SSystem::SSyncProcedure(procedure, true);
  const int posted = context != nullptr ? context->PostProcedure(wrapper, procedureDelayable)
                                        : ZGLOpenGLContext::RunOrPostProcedure(wrapper);
  if (posted != 0) {
    // Nothing will run it: no GL thread is left to delete the names on.
    delete procedure;
    delete wrapper;
    return;
  }
  wrapper->Release();
}

// ---- the buffer

ZGLOpenGLTextureBuffer::~ZGLOpenGLTextureBuffer() {
  // Under the global lock, so that a context's release notification does
  // not meet a record half deleted here.
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  // The chain is taken off the buffer under m_lock and deleted after it. A release notification
  // that comes in between finds an empty chain and leaves the record to this destructor.
  GLResource* first;
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    first = m_pFirstResource;
    m_pFirstResource = m_pLastResource = nullptr;
  }
  delete first;
}

// Returns the context's record and makes it if there is none, so null comes back only for a null
// argument. The chain keeps ownership: the pointer is good until the buffer or the context goes.
ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLTextureBuffer::FindResource(ZGLOpenGLTextureBuffer* buffer,
                                                                           ZGLOpenGLContext* context) {
  if (buffer == nullptr || context == nullptr) {
    return nullptr;
  }
  // The global lock first, as a context's release notification takes them.
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  SSystem::SCriticalSection::Scope scope(buffer->m_lock);
  // Walks the links rather than the records. When nothing matches, link ends on the empty slot at
  // the end, or on the head of an empty chain, and the new record is stored right there.
  GLResource** link = &buffer->m_pFirstResource;
  for (; *link != nullptr; link = &(*link)->next) {
    if ((*link)->GetContext() == context) {
      return *link;
    }
  }
  *link = new GLResource(buffer, context);
  return *link;
}

ZGLOpenGLTextureBuffer* ZGLOpenGLTextureBuffer::GetImageTexture(ZGLOpenGLContext* context, ZGLImageObject* image,
                                                                ZGLImageRect* region) {
  if (image == nullptr) {
    return nullptr;
  }
  // Done before the look-up, so that the interface is searched for on the image as it will be
  // uploaded. Other sizes than powers of two are allowed only if the context is known to support
  // them.
  image->NormalizeToTexture(context != nullptr && context->GetCapabilities().nonPowerOf2 ? bufferNonPowerOf2 : 0);
  auto* found = vkl_cast<ZGLOpenGLTextureBuffer>(image->FindBufferInterface(interfaceKindOpenGLTexture, region, false));
  if (found != nullptr) {
    return found;
  }
  auto* made = new ZGLOpenGLTextureBuffer;
  // A refused buffer still belongs to this method and is deleted. An accepted one is looked up
  // again with the same region, so both paths return what the look-up gives.
  if (!image->AttachBufferInterface(made, true)) {
    delete made;
    return nullptr;
  }
  return vkl_cast<ZGLOpenGLTextureBuffer>(image->FindBufferInterface(interfaceKindOpenGLTexture, region, false));
}

ZGLOpenGLTextureBuffer::GLResource* ZGLOpenGLTextureBuffer::GetImageResource(ZGLOpenGLContext* context,
                                                                               ZGLImageObject* image,
                                                                               ZGLImageRect* region) {
  ZGLOpenGLTextureBuffer* buffer = GetImageTexture(context, image, region);
  if (buffer == nullptr || context == nullptr) {
    return nullptr;
  }
  {
    // A shortcut past the chain for the context used last. The lock is let go before FindResource
    // is called, because that takes the global lock first; holding m_lock there would reverse the
    // order and could deadlock with a context's release.
    SSystem::SCriticalSection::Scope scope(buffer->m_lock);
    if (buffer->m_pLastResource != nullptr && buffer->m_pLastResource->GetContext() == context) {
      return buffer->m_pLastResource;
    }
  }
  return FindResource(buffer, context);
}

// Replaces the upload of each record by a clear to one colour. Nothing reaches GL here; the
// request waits in the record.
int ZGLOpenGLTextureBuffer::Invalidate(ZGLImageBuffer*, int colour) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (GLResource* record = m_pFirstResource; record != nullptr; record = record->next) {
    record->clearRequested = true;
    record->uploadPending = false;
    record->clearColor = uint32_t(colour);
  }
  return 0;
}

// A null rect means the whole image. While an upload is already waiting, the dirty area grows to
// the box around both: x 10 with width 20 joined with x 25 and width 15 gives x 10 and width 30.
int ZGLOpenGLTextureBuffer::InvalidateRect(ZGLImageBuffer* buffer, const ZGLImageRect* rect) {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (GLResource* record = m_pFirstResource; record != nullptr; record = record->next) {
    if (rect == nullptr || !record->uploadPending) {
      const bool whole = rect == nullptr;
      record->uploadPending = true;
      record->dirtyX = whole ? 0 : rect->x;
      record->dirtyY = whole ? 0 : rect->y;
      record->dirtyWidth = whole ? (buffer != nullptr ? buffer->width : 0) : rect->w;
      record->dirtyHeight = whole ? (buffer != nullptr ? buffer->height : 0) : rect->h;
    } else {
      // The far edges are worked out before dirtyX and dirtyY move, since they depend on the old
      // values.
      const int32_t right = std::max(record->dirtyX + record->dirtyWidth, rect->x + rect->w);
      const int32_t bottom = std::max(record->dirtyY + record->dirtyHeight, rect->y + rect->h);
      record->dirtyX = std::min(record->dirtyX, rect->x);
      record->dirtyY = std::min(record->dirtyY, rect->y);
      record->dirtyWidth = right - record->dirtyX;
      record->dirtyHeight = bottom - record->dirtyY;
    }
    // New pixels make an upload done in slices start over, or the slices already sent would stay
    // old.
    record->slicesDone = 0;
    record->sliceCap = UINT32_MAX;
    record->clearRequested = false;
  }
  return 0;
}

// Marks every record for a full upload, so that the mipmap levels are built from the complete
// image.
int ZGLOpenGLTextureBuffer::PrepareMipmap() {
  SSystem::SCriticalSection::Scope scope(m_lock);
  for (GLResource* record = m_pFirstResource; record != nullptr; record = record->next) {
    // Before any commit there is no buffer to take the size from: the next
    // commit takes the whole image then.
    record->MarkWhole(m_pLastImageBuffer);
    if (m_pLastImageBuffer == nullptr) {
      record->dirtyWidth = record->dirtyHeight = INT32_MAX;
    }
  }
  m_bGenerateMipmaps = true;
  return 0;
}

int ZGLOpenGLTextureBuffer::UpdateFromImageBuffer(ZGLImageBuffer* record) {
  // Commits for the context current on the calling thread, with a budget of 0;
  // UploadImageSliceHook passes its caller's budget instead.
  return record != nullptr ? CommitBuffer(ZGLOpenGLContext::GetCurrentContext(), record, 0) : 1;
}

int ZGLOpenGLTextureBuffer::UpdateToImageBuffer(ZGLImageBuffer* record, int) { return UpdateImageBuffer(record); }

// The perspective form equals a + b / z, so z must not be 0. With a = 2 and b = -2, z = 1 gives
// depth 0 and z = 2 gives depth 1. The values are changed in place.
void ZGLOpenGLTextureBuffer::ConvertZBufferToDepth(float* values, int count, float a, float b, bool screenProjection) {
  for (int i = 0; i < count; ++i) {
    const float z = values[i];
    values[i] = screenProjection ? a * z + b : (a * z + b) / z;
  }
}

// Without screenProjection this goes back from depth to z: with a = 2 and b = -2, depth 1 gives -2
// / (1 - 2) = 2. A depth equal to a has no z.
void ZGLOpenGLTextureBuffer::ConvertDepthToZBuffer(float* values, int count, float a, float b, bool screenProjection) {
  for (int i = 0; i < count; ++i) {
    const float depth = values[i];
    values[i] = screenProjection ? (b - depth) / a : b / (depth - a);
  }
}

// ---- the device hooks

bool ZGLOpenGLTextureBuffer::GetImageBindingHook(ZGLOpenGLContext* context, ZGLImageObject* image, ZGLOpenGLTextureBinding* binding) {
  ZGLImageRect region{};
  GLResource* record = GetImageResource(context, image, &region);
  // The look-up may have just made the record, which has no GL name until a commit. False then
  // tells the uniform upload to bind nothing.
  if (record == nullptr || record->texture == 0) {
    return false;
  }
  *binding = {record->target == GL_TEXTURE_CUBE_MAP_NEGATIVE_X ? uint32_t(GL_TEXTURE_CUBE_MAP) : record->target,
              record->texture,
              record->filter,
              record->wrap,
              record->mipmapsMade,
              record->smooth};
  return true;
}

int ZGLOpenGLTextureBuffer::CommitImageHook(ZGLOpenGLContext* context, ZGLImageObject* image) {
  ZGLImageRect region{};
  return GetImageTexture(context, image, &region) != nullptr ? 0 : 1;
}

int ZGLOpenGLTextureBuffer::UploadImageSliceHook(ZGLOpenGLContext* context, ZGLImageObject* image, uint32_t budget) {
  // The image must not be null here, unlike in GetImageTexture. An image without a buffer returns
  // 1.
  ZGLImageBuffer* buffer = image->GetImageBuffer();
  if (buffer == nullptr) {
    return 1;
  }
  ZGLImageBuffer* holder = nullptr;
  auto* texture = vkl_cast<ZGLOpenGLTextureBuffer>(
      ZGLImageBuffer::FindInterface(buffer, interfaceKindOpenGLTexture, &holder, nullptr, false));
  // A first upload makes and attaches the texture buffer; if the image refuses it, it is deleted
  // and nothing is uploaded.
  if (texture == nullptr) {
    texture = new ZGLOpenGLTextureBuffer;
    if (!image->AttachBufferInterface(texture, true)) {
      delete texture;
      return 1;
    }
  }
  return texture->CommitBuffer(context, buffer, budget);
}

// Must run before textures are drawn: the shader program reaches them only through this table, and
// with pfnGetImageTexture still null it sets the sampler units but binds no texture.
void ZGLOpenGLTextureBuffer::InstallDeviceHooks() {
  g_openGLDeviceHooks.pfnCommitImageTexture = CommitImageHook;
  g_openGLDeviceHooks.pfnUploadImageSlice = UploadImageSliceHook;
  g_openGLDeviceHooks.pfnGetImageTexture = GetImageBindingHook;
  g_openGLDeviceHooks.pfnGetFrameBufferBinding = ZGLOpenGLFrameBuffer::GetBinding;
}

}  // namespace ZorvikGL
