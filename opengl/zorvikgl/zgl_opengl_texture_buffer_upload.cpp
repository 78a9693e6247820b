// The texture buffer's GL work: storage with its fallback ladder, banded and
// sub-rectangle uploads, compressed, cube and 3D uploads, and the read-back
// of the bound frame buffer.
//
// Rows reach GL at the image's own line pitch (GL_UNPACK_ROW_LENGTH /
// GL_PACK_ROW_LENGTH); a pitch GL cannot express (bottom-up images, a pitch
// that is no whole number of pixels) goes row by row through the context's
// transfer buffer.
#include <algorithm>
#include <cstring>

#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_image_system_memory.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "opengl/zorvikgl/zgl_opengl_context.h"
#include "opengl/zorvikgl/zgl_opengl_entry_points.h"
#include "opengl/zorvikgl/zgl_opengl_error.h"
#include "opengl/zorvikgl/zgl_opengl_texture_buffer.h"
#include "opengl/zorvikgl/zgl_opengl_view_record.h"

namespace ZorvikGL {

namespace {

using TextureFormat = ZGLOpenGLTextureBuffer::TextureFormat;
using GLResource = ZGLOpenGLTextureBuffer::GLResource;

// The root is the top of the parent chain; texture storage, pixels and line pitch are taken from
// it. A buffer without a parent is its own root, and buffer must not be null.
ZGLImageBuffer* TextureRootOf(ZGLImageBuffer* buffer) {
  while (buffer->pParent != nullptr) {
    buffer = buffer->pParent;
  }
  return buffer;
}

// The faces in the order a cube image stacks them.
constexpr GLenum kTextureUploadCubeFaces[6] = {GL_TEXTURE_CUBE_MAP_NEGATIVE_X, GL_TEXTURE_CUBE_MAP_NEGATIVE_Y,
                                               GL_TEXTURE_CUBE_MAP_NEGATIVE_Z, GL_TEXTURE_CUBE_MAP_POSITIVE_X,
                                               GL_TEXTURE_CUBE_MAP_POSITIVE_Y, GL_TEXTURE_CUBE_MAP_POSITIVE_Z};

// A single range test is enough because GL numbers its six face targets consecutively, positive X
// first and negative Z last. That numbering differs from the stacking order in the table above, so
// a face number must never be added to the first target.
bool IsTextureCubeFace(uint32_t target) {
  return target >= GL_TEXTURE_CUBE_MAP_POSITIVE_X && target <= GL_TEXTURE_CUBE_MAP_NEGATIVE_Z;
}

// Bytes of one pixel as GL reads or writes it (0 for compressed formats).
int32_t TextureGLPixelBytes(const TextureFormat& tf) {
  // The count starts at four because RGBA and BGRA keep it, and other formats lower it. Only
  // GL_FLOAT counts as 4 bytes per component, anything else as one: GL_RG floats give 8, GL_RGB
  // bytes give 3.
  int32_t components = 4;
  switch (tf.format) {
    case GL_RED:
    case GL_DEPTH_COMPONENT:
      components = 1;
      break;
    case GL_RG:
      components = 2;
      break;
    case GL_RGB:
      components = 3;
      break;
    case GL_RGBA:
    case GL_BGRA:
      break;
    default:
      return 0;
  }
  return components * (tf.type == GL_FLOAT ? 4 : 1);
}

// Whether GL reads more bytes for a pixel than image has.
bool TextureIsNarrow(const ZGLImageBuffer& image, const TextureFormat& tf) {
  // A 16-bit colour pixel going up as BGRA bytes is narrow (4 > 2), while an 8-bit grey one going
  // up as GL_RED is not (1 > 1 fails). Block-compressed data has no bytes per pixel, so DXT1 is
  // ruled out first.
  return !tf.IsDXT1() && TextureGLPixelBytes(tf) > image.pitchPixel;
}

// Without support for odd sizes each side grows to the next power of two, so 300 becomes 512. A
// null context is treated as lacking that support.
int64_t TextureSizeFor(const ZGLOpenGLContext* context, int64_t side) {
  const bool rounded = context == nullptr || !context->GetCapabilities().nonPowerOf2;
  return rounded ? RoundUpPowerOf2(side) : side;
}

// Where GL finds rows of pixelBytes-sized pixels laid at pitch: the rows
// themselves with GL_UNPACK_ROW_LENGTH set (or GL_PACK_ROW_LENGTH for a
// read), or a packed copy in the context's transfer buffer. Null when the
// transfer buffer cannot hold them.
class TextureRowWindow {
 public:
  // The window has to stay alive until the GL call that uses its pointer has returned, because the
  // destructor takes the row length back. Only one window per direction may be open at a time,
  // since the row length is GL state and not kept here.
  TextureRowWindow(ZGLOpenGLContext* context, GLenum rowLengthName, int32_t pixelBytes, int32_t pitch,
                   int32_t rowPixels, int32_t rows)
      : m_pContext(context),
        m_nRowLengthName(rowLengthName),
        m_nRowBytes(int64_t(rowPixels) * pixelBytes),
        m_nRows(rows),
        m_nPitch(pitch) {
    // GL counts the row length in whole pixels. With 4-byte pixels a pitch of 400 is a row length
    // of 100 and goes direct, while 402 or -400 needs the packed copy. The test for pixelBytes
    // comes before the modulo, which would otherwise divide by zero.
    m_bDirect = pitch > 0 && pixelBytes > 0 && pitch % pixelBytes == 0;
    // GL's default alignment of 4 would round each row up: a packed row of 3 grey pixels would be
    // taken as 4 bytes. Alignment 1 makes the row length alone decide where the next row starts;
    // it is left at 1 afterwards.
    g_gl.glPixelStorei(rowLengthName == GL_UNPACK_ROW_LENGTH ? GL_UNPACK_ALIGNMENT : GL_PACK_ALIGNMENT, 1);
    g_gl.glPixelStorei(rowLengthName, m_bDirect ? pitch / pixelBytes : 0);
  }
  // Code that calls GL without a window, such as the sub-rectangle upload, counts on row length 0,
  // meaning that rows are as long as the transferred width.
  ~TextureRowWindow() { g_gl.glPixelStorei(m_nRowLengthName, 0); }
  // A copy's destructor would reset the row length while the first window is still in use.
  TextureRowWindow(const TextureRowWindow&) = delete;
  TextureRowWindow& operator=(const TextureRowWindow&) = delete;

  // Rows to upload, starting at first.
  const uint8_t* Source(const uint8_t* first) {
    if (m_bDirect) {
      return first;
    }
    // The pitch is signed, so for a bottom-up image each step moves back in memory from first,
    // which must point to the top row. The copy puts rows back to back, as GL expects with row
    // length 0 and alignment 1.
    uint8_t* packed = Transfer();
    for (int32_t row = 0; packed != nullptr && row < m_nRows; ++row) {
      std::memcpy(packed + row * m_nRowBytes, first + int64_t(row) * m_nPitch, size_t(m_nRowBytes));
    }
    return packed;
  }
  // Where a read lands; Finish copies it to first when it went elsewhere.
  uint8_t* Destination(uint8_t* first) { return m_bDirect ? first : Transfer(); }
  // To be called after a read that succeeded. Only the pixel bytes of each row are written, so
  // padding between the image's rows keeps its contents.
  void Finish(uint8_t* first) {
    if (m_bDirect || m_pTransfer == nullptr) {
      return;
    }
    for (int32_t row = 0; row < m_nRows; ++row) {
      std::memcpy(first + int64_t(row) * m_nPitch, m_pTransfer + row * m_nRowBytes, size_t(m_nRowBytes));
    }
  }

 private:
  // The buffer is asked for as an 8-bit grey image whose width is the row's byte count, so one
  // pixel is one byte: 100 pixels of 4 bytes make it 400 wide. That width is an int32_t, hence the
  // range test on the 64-bit row size before the cast.
  uint8_t* Transfer() {
    ZGLImageBuffer transfer;
    if (m_nRowBytes > INT32_MAX ||
        m_pContext->PrepareTransferBuffer(&transfer, formatGray, 8, int32_t(m_nRowBytes), m_nRows) != 0) {
      return nullptr;
    }
    // The memory belongs to the context and is not freed here. Finish recognises by this pointer
    // that there is something to copy back.
    m_pTransfer = transfer.pPixels;
    return m_pTransfer;
  }

  ZGLOpenGLContext* m_pContext;
  GLenum m_nRowLengthName;
  int64_t m_nRowBytes;
  int32_t m_nRows;
  int32_t m_nPitch;
  bool m_bDirect;
  uint8_t* m_pTransfer = nullptr;
};

// The format that pixels narrower than GL reads them (8-bit palette, 16 or
// 24-bit colour, which a root others hold keeps as its layout cannot move)
// go up as: 4-byte pixels of the same colour model, colours looked up in the
// palette. 0 when GL reads the pixels as they are, or for formats that do not
// widen into the GL format.
uint32_t TextureWidenedFormat(const ZGLImageBuffer& root, const TextureFormat& tf) {
  // The colour model has to match the GL byte order, formatRGB with GL_BGRA and formatBGR with
  // GL_RGBA, because widening keeps the order of the channels. Narrow grey or depth pixels
  // therefore give 0, and CommitRecord then refuses to upload them.
  const uint32_t type = root.format & formatTypeMask;
  const bool colour = (type == formatRGB && tf.format == GL_BGRA) || (type == formatBGR && tf.format == GL_RGBA);
  if (!colour || tf.type != GL_UNSIGNED_BYTE || !TextureIsNarrow(root, tf)) {
    return 0;
  }
  // Once looked up, the colours are no longer indexes, so the palette flag goes. The pixel size is
  // not part of this value: users ask for the transfer buffer with a depth of 32 themselves.
  return root.format & ~formatFlagPalette;
}

// This copies the first nine 32-bit words of ZGLImageInfo, so it depends on the order of its
// fields. CreateTexture reads word 0 back as the format, and words 2 and 3 are overwritten with
// the size GL was given.
void CopyStorageInfo(uint32_t (&storage)[9], const ZGLImageInfo& info) {
  std::memcpy(storage, &info, sizeof storage);
}

// The pixels of buffer's root turned from format RGB (B, G, R bytes) into
// format BGR (R, G, B bytes), every level up from buffer taking the root's
// format; a root already swapped (by another texture of the image) or
// without pixels of its own stays as it is.
void TextureSwapRootToBGR(ZGLImageBuffer* buffer) {
  // The lock spans both the test and the swap. If two textures of one image got here together, a
  // second swap would turn the bytes back to B, G, R.
  SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
  ZGLImageBuffer* root = TextureRootOf(buffer);
  if ((root->format & formatTypeMask) == formatBGR || zglSwapImageBufferRGB(root) != 0) {
    return;
  }
  // When buffer is itself the root the loop does nothing, as the swap has dealt with the root.
  for (ZGLImageBuffer* level = buffer; level != root; level = level->pParent) {
    level->format = root->format;
  }
}

// Reads the bound frame buffer into pixels narrower than GL writes them
// (at first, laid out as root): through 4-byte pixels of the format they
// widen to, converted into root's. Palette indexes are not made from
// colours: such pixels stay as they are.
void TextureReadWidened(ZGLOpenGLContext* context, const ZGLImageBuffer* root, uint8_t* first,
                        const TextureFormat& tf) {
  const uint32_t widened = TextureWidenedFormat(*root, tf);
  ZGLImageBuffer transfer;
  // The format tests come first so that the transfer buffer is requested only for pixels that can
  // really be converted back.
  if (widened == 0 || (root->format & formatFlagPalette) != 0 ||
      context->PrepareTransferBuffer(&transfer, widened, 32, root->width, root->height) != 0) {
    SSystem::Trace("failed to glReadPixels: %d-byte pixels for format %08X\n", root->pitchPixel, root->format);
    return;
  }
  g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
  zglClearGLErrors();
  g_gl.glReadPixels(0, 0, root->width, root->height, tf.format, tf.type, transfer.pPixels);
  if (zglCheckGLError("glReadPixels") != 0) {
    return;
  }
  // The target takes over root's layout but points at first, so the conversion lands on the layer
  // being read while root itself keeps its own pointer.
  ZGLImageBuffer target;
  target.CopyFrom(*root);
  target.pPixels = first;
  zglConvertImageBuffer(&target, &transfer, 0, 0, nullptr);
}

// Grey pixels (one channel, or grey and alpha) are stored in GL's red and
// green channels: sampled, they read as grey (and their alpha), as the
// software painter widens them, instead of red.
void TextureSwizzleGrey(const ZGLOpenGLContext* context, GLenum target, const TextureFormat& tf) {
  // Texture swizzles became core in GL 3.3. Below that, grey textures keep GL's own reading of
  // their channels.
  const bool swizzles = context != nullptr && (context->GetVersionMajor() > 3 ||
                                               (context->GetVersionMajor() == 3 && context->GetVersionMinor() >= 3));
  if (!swizzles || (tf.format != GL_RED && tf.format != GL_RG)) {
    return;
  }
  // The texture must be bound to target here; CreateTexture calls this before it unbinds. A grey
  // of 0x80 with alpha 0x40 then samples as 80, 80, 80, 40, and a single channel gets full alpha
  // from GL_ONE.
  g_gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_G, GL_RED);
  zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_SWIZZLE_G)");
  g_gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_B, GL_RED);
  zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_SWIZZLE_B)");
  g_gl.glTexParameteri(target, GL_TEXTURE_SWIZZLE_A, tf.format == GL_RG ? GL_GREEN : GL_ONE);
  zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_SWIZZLE_A)");
}

}  // namespace

// ---- storage

void GLResource::CreateTexture(const ZGLImageBuffer* root) {
  // An existing name is kept, so a second call gives the same texture new storage.
  if (texture == 0) {
    zglClearGLErrors();
    g_gl.glGenTextures(1, &texture);
    if (zglCheckGLError("glGenTextures(1)") != 0) {
      uploadPending = true;
    }
  }
  storageMade = true;
  TextureFormat tf;
  tf.Select(root);
  // The copy comes before the sizes are worked out: the ladder's format is derived from word 0
  // further down, and words 2 and 3 are replaced once the GL size is known.
  CopyStorageInfo(storageInfo, *root);
  ZGLOpenGLContext* context = GetContext();
  int64_t width = root->width, height = root->height, depth = 1;
  int images = 1;
  target = tf.target;
  multisample = false;
  // A cube image stacks its faces, so GL gets the size of one layer: an image of 64x384 with 64x64
  // layers becomes six images of 64x64. The record binds the cube target as a whole, and the face
  // targets serve only to specify and fill images.
  if (IsTextureCubeFace(tf.target)) {
    target = GL_TEXTURE_CUBE_MAP;
    images = 6;
    width = root->nLayerWidth;
    height = root->nLayerHeight;
  } else if (tf.target == GL_TEXTURE_2D_ARRAY || tf.target == GL_TEXTURE_3D) {
    width = root->nLayerWidth;
    height = root->nLayerHeight;
    // Depth is the number of slices here, but the number of samples for a multisample texture
    // below, where it is kept at 1 or more.
    depth = root->nLayerCount;
  } else if (tf.target == GL_TEXTURE_2D_MULTISAMPLE && context != nullptr && context->GetCapabilities().multisample) {
    multisample = true;
    width = root->nLayerWidth;
    height = root->nLayerHeight;
    depth = std::max(root->nLayerCount, 1);
  } else {
    // A multisample image on a context without that capability also ends up here and gets an
    // ordinary 2D texture.
    target = GL_TEXTURE_2D;
  }
  g_gl.glBindTexture(target, texture);
  zglTraceGLError("glBindTexture(GL_TEXTURE_2D)");
  // After rounding, the storage may be larger than the image: 300x200 becomes 512x256, and uploads
  // fill the top left part. The number of slices or samples is not rounded.
  width = TextureSizeFor(context, width);
  height = TextureSizeFor(context, height);
  smooth = (root->recordFlags & recordFlagSampleNoSmooth) == 0;
  tiling = (root->recordFlags & recordFlagSampleTiling) != 0;
  filter = smooth ? GL_LINEAR : GL_NEAREST;
  wrap = tiling ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  storageInfo[2] = uint32_t(width);
  storageInfo[3] = uint32_t(height);
  convertedFormat = TextureWidenedFormat(*root, tf);
  // What the RGBA rung of the ladder converts to: R, G, B bytes of the
  // format the pixels go up as.
  const uint32_t rgbaFormat =
      ((convertedFormat != 0 ? convertedFormat : storageInfo[0]) & ~formatTypeMask) | formatBGR;
  const GLsizei w = GLsizei(width), h = GLsizei(height), d = GLsizei(depth);
  // Only plain colour and compressed formats may drop to GL_RGBA. For others, such as depth or
  // single-channel formats, that would change what the texture means, so a refusal is just traced.
  const bool ladder = tf.internalFormat == GL_RGBA || tf.internalFormat == GL_RGB || tf.internalFormat == GL_RGBA8 ||
                      tf.IsCompressed();
  if (multisample) {
    g_gl.glTexImage2DMultisample(target, d, tf.internalFormat, w, h, GL_TRUE);
    zglTraceGLError("glTexImage2DMultisample(GL_TEXTURE_2D_MULTISAMPLE)");
  } else if (target == GL_TEXTURE_3D || target == GL_TEXTURE_2D_ARRAY) {
    // The null pointer reserves storage without filling it; the pixels follow in the commit that
    // asked for the texture.
    g_gl.glTexImage3D(target, 0, GLint(tf.internalFormat), w, h, d, 0, tf.format, tf.type, nullptr);
    if (g_gl.glGetError() != GL_NO_ERROR) {
      if (!ladder) {
        SSystem::Trace("failed to glTexImage3D(GL_TEXTURE_3D,0,%08X,%d,%d,0,%08X,%08X)", tf.internalFormat, w, h,
                       tf.format, tf.type);
      } else {
        zglClearGLErrors();
        g_gl.glTexImage3D(target, 0, GL_RGBA, w, h, d, 0, tf.format, tf.type, nullptr);
        if (zglCheckGLError("glTexImage3D(GL_TEXTURE_3D,0,GL_RGBA)") != 0) {
          g_gl.glTexImage3D(target, 0, GL_RGBA, w, h, d, 0, GL_RGBA, tf.type, nullptr);
          zglTraceGLError("glTexImage3D(GL_TEXTURE_3D,0,GL_RGBA,,,,GL_RGBA)");
          convertedFormat = rgbaFormat;
        }
      }
    }
  } else {
    // One pass for a 2D texture, six for a cube. Each face walks the ladder by itself, and a
    // refused face does not keep the others from being tried.
    for (int i = 0; i < images; ++i) {
      const GLenum imageTarget = images == 6 ? kTextureUploadCubeFaces[i] : target;
      if (tf.IsDXT1()) {
        // GL wants the exact byte count of the blocks. The pitch counts bytes per pixel row, not
        // per row of blocks: at 64 pixels wide, 16 blocks of 8 bytes cover four rows, which is 32
        // bytes a row and 2048 for 64 rows. A negative pitch counts as 0.
        g_gl.glCompressedTexImage2D(imageTarget, 0, tf.internalFormat, w, h, 0,
                                    GLsizei(std::max(int64_t(root->pitchLine), int64_t(0)) * height), nullptr);
        zglTraceGLError("glCompressedTexImage2D()");
        continue;
      }
      g_gl.glTexImage2D(imageTarget, 0, GLint(tf.internalFormat), w, h, 0, tf.format, tf.type, nullptr);
      if (g_gl.glGetError() == GL_NO_ERROR) {
        continue;
      }
      if (!ladder) {
        SSystem::Trace("failed to glTexImage2D(%08X,0,%08X,%d,%d,0,%08X,%08X)", imageTarget, tf.internalFormat, w, h,
                       tf.format, tf.type);
        continue;
      }
      zglClearGLErrors();
      // The first rung changes only GL's internal format, so the pixels can still go up in their
      // own byte order.
      g_gl.glTexImage2D(imageTarget, 0, GL_RGBA, w, h, 0, tf.format, tf.type, nullptr);
      if (zglCheckGLError("glTexImage2D(GL_TEXTURE_2D,0,GL_RGBA)") != 0) {
        g_gl.glTexImage2D(imageTarget, 0, GL_RGBA, w, h, 0, GL_RGBA, tf.type, nullptr);
        zglTraceGLError("glTexImage2D(GL_TEXTURE_2D,0,GL_RGBA,,,,GL_RGBA)");
        // On the last rung GL also expects R, G, B, A bytes. Setting convertedFormat makes
        // UploadTexture2D send later uploads through its converting path.
        convertedFormat = rgbaFormat;
      }
    }
  }
  // GL rejects filter and wrap parameters on multisample targets, which are read by sample and
  // never filtered.
  if (!multisample) {
    // GL's default minifying filter needs a full set of mipmaps, and without them the texture
    // counts as incomplete. These filters read level 0 alone, so the texture can be sampled before
    // any mipmap exists.
    g_gl.glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GLint(filter));
    zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_MIN_FILTER)");
    g_gl.glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GLint(filter));
    zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_MAG_FILTER)");
    g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_S, GLint(wrap));
    zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_WRAP_S)");
    g_gl.glTexParameteri(target, GL_TEXTURE_WRAP_T, GLint(wrap));
    zglTraceGLError("glTexParameteri(GL_TEXTURE_2D,GL_TEXTURE_WRAP_T)");
    TextureSwizzleGrey(context, target, tf);
  }
  g_gl.glBindTexture(target, 0);
  zglTraceGLError("glBindTexture(GL_TEXTURE_2D,0)");
  // New storage has no defined contents, so whatever was marked before, the whole image has to go
  // up.
  MarkWhole(root);
  layers = uint32_t(images == 6 ? 6 : depth);
  // This is an estimate for the context's accounting, done in 64 bits so that large sizes cannot
  // wrap: 256x256 at 32 bits gives 262144 bytes, and six times that for a cube.
  uint64_t total = uint64_t(layers) * uint64_t(width) * uint64_t(height) * root->depth / 8;
  if (tf.internalFormat == GL_COMPRESSED_RGBA) {
    total /= 8;
  }
  // A full mipmap chain adds about a third, so doubling errs on the high side.
  if ((root->recordFlags & recordFlagMipmap) != 0) {
    total *= 2;
  }
  if (context != nullptr) {
    // The record keeps the same clamped figure that is added to the context's total, so that
    // exactly this amount can be taken off again when the texture goes.
    bytes = uint32_t(std::min<uint64_t>(total, UINT32_MAX));
    context->AddTextureBytes(bytes);
  }
}

// A record makes its render buffer once; later calls return without touching it, even if root has
// changed its size.
void GLResource::CreateRenderBuffer(const ZGLImageBuffer* root) {
  if (renderBuffer != 0) {
    return;
  }
  TextureFormat tf;
  tf.Select(root);
  ZGLOpenGLContext* context = GetContext();
  zglClearGLErrors();
  g_gl.glGenRenderbuffers(1, &renderBuffer);
  if (zglCheckGLError("glGenRenderbuffers(1)") != 0 || renderBuffer == 0) {
    // A zero name marks the record as having no render buffer, which CommitRecord and HasBothNames
    // test. The pending flag set here does not outlast a commit, as CommitRecord clears it right
    // after the call.
    renderBuffer = 0;
    uploadPending = storageMade = true;
    return;
  }
  g_gl.glBindRenderbuffer(GL_RENDERBUFFER, renderBuffer);
  zglTraceGLError("glBindRenderbuffer(GL_RENDERBUFFER)");
  const GLsizei width = GLsizei(TextureSizeFor(context, root->width));
  const GLsizei height = GLsizei(TextureSizeFor(context, root->height));
  bool failed;
  if (tf.target == GL_TEXTURE_2D_MULTISAMPLE && context != nullptr && context->GetCapabilities().multisample) {
    multisample = true;
    // For a render buffer, layers holds the number of samples, at least 1.
    layers = uint32_t(std::max(root->nLayerCount, 1));
    zglClearGLErrors();
    g_gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, GLsizei(layers), tf.internalFormat, width, height);
    failed = zglCheckGLError("glRenderbufferStorageMultisample") != 0;
  } else {
    multisample = false;
    layers = 1;
    zglClearGLErrors();
    g_gl.glRenderbufferStorage(GL_RENDERBUFFER, tf.internalFormat, width, height);
    failed = zglCheckGLError("glRenderbufferStorage") != 0;
    // GL_DEPTH_COMPONENT leaves the precision to the driver. If that is refused, 24 and then 16
    // bits are asked for by name; other formats have no second try.
    if (failed && tf.internalFormat == GL_DEPTH_COMPONENT) {
      SSystem::Trace("try to create depth24 render-buffer.\n");
      zglClearGLErrors();
      g_gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, root->width, root->height);
      failed = zglCheckGLError("glRenderbufferStorage(,GL_DEPTH_COMPONENT24)") != 0;
      if (failed) {
        SSystem::Trace("try to create depth16 render-buffer.\n");
        zglClearGLErrors();
        g_gl.glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT16, root->width, root->height);
        failed = zglCheckGLError("glRenderbufferStorage(,GL_DEPTH_COMPONENT16)") != 0;
      }
    }
  }
  g_gl.glBindRenderbuffer(GL_RENDERBUFFER, 0);
  zglTraceGLError("glBindRenderbuffer(GL_RENDERBUFFER,0)");
  // The render buffer has been unbound by now, so deleting it cannot pull it from under a binding.
  // storageInfo is written only on success and so never describes storage that was refused.
  if (failed) {
    g_gl.glDeleteRenderbuffers(1, &renderBuffer);
    zglTraceGLError("glDeleteRenderbuffers(1)");
    renderBuffer = 0;
    uploadPending = storageMade = true;
    return;
  }
  CopyStorageInfo(storageInfo, *root);
  storageInfo[2] = uint32_t(width);
  storageInfo[3] = uint32_t(height);
  storageMade = true;
}

// ---- commits

// What a commit reads, found before the buffer's lock, and the upload it
// prepared under it.
struct ZGLOpenGLTextureBuffer::CommitSource {
  ZGLImageBuffer* root = nullptr;
  // The root's addressable pixels and their layout (null: none).
  uint8_t* pixels = nullptr;
  // The layout that belongs to pixels. It can differ from root's own when the pixels come from
  // system memory, so the upload has to use this one.
  ZGLImageInfo info{};
  // The prepared image and its GL format live here and not in CommitRecord, because CommitBuffer
  // needs both again after the swap, when CommitRecord has already returned.
  ZGLImageBuffer image;
  TextureFormat tf{};
};

// A budget is counted in texels, not bytes. After an answer of 6 the caller has to commit again to
// send the next band; the record remembers where to go on.
int ZGLOpenGLTextureBuffer::CommitBuffer(ZGLOpenGLContext* context, ZGLImageBuffer* buffer, uint32_t budget) {
  if (context == nullptr || buffer == nullptr) {
    return 1;
  }
  // Everything that takes the global lock comes before the buffer's lock:
  // the record's look-up, the walk to the root and, for a root without
  // pixels of its own, the look-up of the system memory that holds them.
  GLResource* record;
  CommitSource source;
  {
    // This scope ends before the buffer's lock is taken. Nesting the two the other way round could
    // deadlock with a thread that holds the global lock and waits for this buffer.
    SSystem::SCriticalSection::Scope global(*SSystem::g_csmutexGlobal);
    record = FindResource(this, context);
    source.root = TextureRootOf(buffer);
    source.pixels = zglGetAddressableImageBuffer(source.root, &source.info);
  }
  int result;
  {
    SSystem::SCriticalSection::Scope scope(m_lock);
    result = CommitRecord(context, record, buffer, source, budget);
  }
  // CommitRecord returns the swap code with the texture still bound, so the bindings must not
  // change before UploadAsRGBA has run.
  if (result != kCommitSwapToBGR) {
    return result;
  }
  // GL took B, G, R pixels neither as they are nor into plain RGBA storage:
  // the root's pixels become R, G, B (under the global lock alone, which
  // guards the chain whose levels take the new format) and go up as such.
  TextureSwapRootToBGR(buffer);
  SSystem::SCriticalSection::Scope scope(m_lock);
  // The prepared image still names the old colour order, which does no harm: UploadAsRGBA takes
  // only size, pitch and pixel pointer from it and passes GL_RGBA itself. The swap keeps four
  // bytes per pixel, so the row window works out the same.
  result = UploadAsRGBA(context, record, source.image, source.tf);
  g_gl.glBindTexture(record->target, 0);
  zglTraceGLError("glTexImage2D(GL_TEXTURE_2D,0)");
  return result;
}

int ZGLOpenGLTextureBuffer::CommitRecord(ZGLOpenGLContext* context, GLResource* record, ZGLImageBuffer* buffer,
                                         CommitSource& source, uint32_t budget) {
  m_pLastImageBuffer = buffer;
  m_pLastResource = record;
  // A requested clear lets the commit go on although no pixels are stale, so that there is storage
  // to clear. It then ends at the test for pending further down, without an upload.
  if (!record->uploadPending && !record->clearRequested) {
    return 0;
  }
  // The old value is kept because CreateTexture marks the whole image stale again, and the flag
  // then no longer tells whether this commit was asked to upload.
  const bool pending = record->uploadPending;
  record->uploadPending = false;
  ZGLImageBuffer* root = source.root;
  // An empty image has nothing to commit (and no rows to band).
  if (root->width <= 0 || root->height <= 0) {
    return 0;
  }
  TextureFormat& tf = source.tf;
  tf.Select(root);
  if (record->texture == 0 && record->renderBuffer == 0) {
    if ((root->recordFlags & recordFlagMipmap) != 0) {
      // The flag belongs to the buffer and is not taken back here, so once set it applies to the
      // records of all contexts.
      m_bGenerateMipmaps = true;
    }
    // Depth images use a render buffer where the context cannot make depth textures. Such a record
    // has no texture name, so the commit ends before the upload.
    if ((root->recordFlags & recordFlagRenderBuffer) != 0 ||
        (tf.internalFormat == GL_DEPTH_COMPONENT && !context->GetCapabilities().depthTexture)) {
      record->CreateRenderBuffer(root);
      record->uploadPending = false;
    } else {
      // CreateTexture binds its texture, and a binding goes to whichever unit is active, so the
      // unit is chosen first.
      g_gl.glActiveTexture(GL_TEXTURE0 + GLenum(context->GetActiveTextureUnit()));
      zglTraceGLError("glActiveTexture(GL_TEXTUREx)");
      record->CreateTexture(root);
    }
  }
  // From here the record is pending again only while bands remain.
  record->uploadPending = false;
  // An image flagged as not writable still uploads when the record has both a texture and a render
  // buffer, since the texture is then a separate copy that has to be filled.
  const bool writable = (root->recordFlags & recordFlagNotWritable) == 0 || record->HasBothNames();
  if (!pending || record->texture == 0 || source.pixels == nullptr || !writable) {
    return 0;
  }
  // The root as the upload reads it: its addressable pixels and their pitch.
  ZGLImageBuffer& image = source.image;
  // The order matters: the copy brings root's own layout and pointer, and the next two lines
  // replace them with those of the addressable pixels. Turned round, a root without pixels of its
  // own would lose them again.
  image.CopyFrom(*root);
  static_cast<ZGLImageInfo&>(image) = source.info;
  image.pPixels = source.pixels;
  // Pixels narrower than GL reads them go up only widened, and only into a
  // 2D texture: GL would read past each pixel and past the last line.
  const bool narrow = TextureIsNarrow(image, tf);
  if (narrow && (record->convertedFormat == 0 || tf.target != GL_TEXTURE_2D)) {
    SSystem::Trace("failed to glTexSubImage2D: %d-byte pixels for format %08X\n", image.pitchPixel, image.format);
    return 1;
  }
  // GL is left on the upload unit when the commit returns, so code that binds a texture afterwards
  // has to select its unit first.
  g_gl.glActiveTexture(GL_TEXTURE0 + GLenum(context->GetUploadTextureUnit()));
  zglTraceGLError("glActiveTexture(GL_TEXTUREx)");
  g_gl.glBindTexture(record->target, record->texture);
  zglTraceGLError("glBindTexture(GL_TEXTURE_2D)");
  // The image holds Z values while GL stores depth, so the floats are converted in place, row by
  // row, with the current view's terms. Without a view they go up as they are. UpdateImageBuffer
  // does the reverse after a read.
  if (tf.internalFormat == GL_DEPTH_COMPONENT && (root->format & formatFlagDepth) == 0 &&
      context->GetCurrentView() != nullptr) {
    SSystem::Trace("convert Depth from ZBuffer in ZGLOpenGLTextureBuffer::CommitBuffer.\n");
    if (buffer->pitchPixel == 4 && (buffer->format & formatTypeMask) == formatZ && buffer->depth == 32 &&
        buffer->pPixels != nullptr) {
      const ZGLOpenGLViewRecord* view = context->GetCurrentView();
      for (int32_t y = 0; y < buffer->height; ++y) {
        ConvertZBufferToDepth(reinterpret_cast<float*>(buffer->pPixels + int64_t(y) * buffer->pitchLine),
                              buffer->width, view->depthTerms[0], view->depthTerms[1], view->screenProjection);
      }
    }
  }
  // DXT1 is tested before the general 2D case, as its blocks need GL's compressed call. A
  // multisample target matches no branch and keeps result 0, since GL cannot fill such a texture
  // from client memory.
  int result = 0;
  if (tf.target == GL_TEXTURE_2D && tf.IsDXT1()) {
    result = UploadCompressed(context, record, image, tf, budget);
  } else if (tf.target == GL_TEXTURE_2D) {
    result = UploadTexture2D(context, record, image, tf, budget);
  } else if (IsTextureCubeFace(tf.target)) {
    result = UploadCubeMap(context, record, image, tf);
  } else if (tf.target == GL_TEXTURE_3D || tf.target == GL_TEXTURE_2D_ARRAY) {
    result = UploadTexture3D(context, record, image, tf, budget);
  }
  // Narrow pixels stay out of the fallback because it hands the image's rows to GL unconverted.
  if (result == 1 && !narrow && tf.target == GL_TEXTURE_2D &&
      (tf.internalFormat == GL_RGBA8 || tf.internalFormat == GL_RGB || tf.internalFormat == GL_RGBA ||
       tf.IsCompressed())) {
    result = UploadRGBAFallback(context, record, buffer, image, tf);
  }
  if (result == kCommitSwapToBGR) {
    // Still bound: the caller uploads again once the pixels were swapped.
    return result;
  }
  g_gl.glBindTexture(record->target, 0);
  zglTraceGLError("glTexImage2D(GL_TEXTURE_2D,0)");
  return result;
}

// The texture has to be bound to its target by the caller. A failure is only traced and leaves
// mipmapsMade as it was; the upload itself still counts as done.
void ZGLOpenGLTextureBuffer::GenerateMipmap(GLResource* record, const char* label) {
  if (!m_bGenerateMipmaps) {
    return;
  }
  zglClearGLErrors();
  g_gl.glGenerateMipmap(record->target);
  if (zglCheckGLError(label) == 0) {
    record->mipmapsMade = true;
  }
}

int ZGLOpenGLTextureBuffer::UploadTexture2D(ZGLOpenGLContext* context, GLResource* record,
                                            const ZGLImageBuffer& image, const TextureFormat& tf, uint32_t budget) {
  // The stale rectangle may reach beyond the image, so it is clipped: x = -5 with a width of 20
  // leaves columns 0 to 14. The sums are made in 64 bits, as position plus size could overflow an
  // int32_t.
  const int32_t x0 = std::max(record->dirtyX, 0), y0 = std::max(record->dirtyY, 0);
  const int32_t x1 = int32_t(std::min<int64_t>(int64_t(record->dirtyX) + record->dirtyWidth, image.width));
  const int32_t y1 = int32_t(std::min<int64_t>(int64_t(record->dirtyY) + record->dirtyHeight, image.height));
  if (x1 <= x0 || y1 <= y0) {
    return 0;
  }
  const int32_t w = x1 - x0;
  int32_t h = y1 - y0;
  const int64_t imageWidth = image.width;
  // Converted: into the RGBA fallback's format, or widened to 4-byte pixels.
  const bool converted =
      record->convertedFormat != 0 && (record->convertedFormat != image.format || TextureIsNarrow(image, tf));
  // A small piece is cheaper to copy out than to send in full-width rows. In a 1000x1000 image
  // 400x600 goes as a rectangle (800 < 1000 and 960000 < 1000000), while 400x700 goes as a band.
  // Converted pixels always come this way, whatever the budget, because only this path converts.
  const bool rect = (2 * int64_t(w) < imageWidth && 4 * int64_t(w) * h < imageWidth * image.height) || converted;
  bool more = false;
  uint32_t error;
  if (!rect) {
    // Splitting starts above twice the budget, which avoids a tiny last band. With width 1000,
    // budget 100000 and 500 stale rows, the commits send 100, 100, 100 and then 200 rows.
    if (budget != 0 && imageWidth * h > 2 * int64_t(budget)) {
      // Rounding up gives at least one row, so each commit makes progress even when the budget is
      // less than a line. The width is not zero, as CommitRecord returns early for empty images.
      int32_t rows = int32_t((int64_t(budget) + imageWidth - 1) / imageWidth);
      if (tf.IsCompressed()) {
        // Compressed storage works in blocks four rows high, so a band must not end inside one
        // unless it is the last.
        rows = rows / 4 * 4;
        if (rows < 4) {
          rows = record->dirtyHeight <= 4 ? record->dirtyHeight : 4;
        }
      }
      // The record moves on before GL is called, but y0 was taken earlier and still names the
      // first row of this band.
      record->dirtyY += rows;
      record->dirtyHeight -= rows;
      if (record->dirtyHeight > 0) {
        record->uploadPending = more = true;
        h = rows;
      }
    }
    // A band covers whole rows, so it starts at column 0 and x0 plays no part. That lets the
    // image's own lines be used without a copy.
    TextureRowWindow rows(context, GL_UNPACK_ROW_LENGTH, TextureGLPixelBytes(tf), image.pitchLine, image.width, h);
    const uint8_t* source = rows.Source(image.pPixels + int64_t(y0) * image.pitchLine);
    zglClearGLErrors();
    g_gl.glTexSubImage2D(record->target, 0, 0, y0, image.width, h, tf.format, tf.type, source);
    error = zglCheckGLError("glTexSubImage2D(GL_TEXTURE_2D) - band");
    context->FrameCounters().texels += uint32_t(imageWidth * h);
  } else {
    ZGLImageBuffer transfer;
    const uint32_t format = converted ? record->convertedFormat : image.format;
    TextureFormat upload = tf;
    if (context->PrepareTransferBuffer(&transfer, format, converted ? 32 : image.depth, w, h) != 0) {
      return 1;
    }
    const ZGLImageRect region{x0, y0, w, h};
    if (converted) {
      // The converted pixels may have another byte order than the image, so their GL format is
      // looked up afresh; tf keeps describing the image for the recovery below.
      upload.Select(&transfer);
      zglConvertImageBuffer(&transfer, &image, 0, 0, &region);
    } else {
      zglCopyImageBuffer(&transfer, &image, 0, 0, &region);
    }
    // No window is open here, so the row length is 0 and GL takes the lines of the transfer buffer
    // as following each other directly.
    g_gl.glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    zglClearGLErrors();
    g_gl.glTexSubImage2D(record->target, 0, x0, y0, w, h, upload.format, upload.type, transfer.pPixels);
    error = zglCheckGLError("glTexSubImage2D(GL_TEXTURE_2D) - rect");
    context->FrameCounters().texels += uint32_t(int64_t(w) * h);
  }
  if (error != 0) {
    // Respecifying from the pixels as they are is no way out for widened
    // ones: GL would read past their lines.
    if ((tf.internalFormat == GL_RGBA8 && s_bRGBAFallback) || TextureIsNarrow(image, tf)) {
      return 1;
    }
    SSystem::Trace("glTexImage2D %dx%d in ZGLOpenGLTextureBuffer::CommitBuffer.\n", image.width, image.height);
    TextureRowWindow rows(context, GL_UNPACK_ROW_LENGTH, TextureGLPixelBytes(tf), image.pitchLine, image.width,
                          image.height);
    zglClearGLErrors();
    // The whole image is specified again, storage and pixels in one call, at the image's own size.
    // storageInfo is then copied anew because a rounded size no longer applies.
    g_gl.glTexImage2D(record->target, 0, GLint(tf.internalFormat), image.width, image.height, 0, tf.format, tf.type,
                      rows.Source(image.pPixels));
    CopyStorageInfo(record->storageInfo, image);
    if (zglCheckGLError("glTexImage2D(GL_TEXTURE_2D)") != 0) {
      return 1;
    }
    // The call above sent all rows, so bands still waiting from a split have nothing left to do.
    record->uploadPending = more = false;
  }
  // Mipmaps are made from the complete level 0, so they wait for the last band.
  if (!more) {
    GenerateMipmap(record, "glGenerateMipmap(GL_TEXTURE_2D)");
  }
  return more ? 6 : 0;
}

int ZGLOpenGLTextureBuffer::UploadCompressed(ZGLOpenGLContext* context, GLResource* record,
                                             const ZGLImageBuffer& image, const TextureFormat& tf, uint32_t budget) {
  const int32_t y0 = std::max(record->dirtyY, 0);
  const int32_t y1 = int32_t(std::min<int64_t>(int64_t(record->dirtyY) + record->dirtyHeight, image.height));
  // Blocks cannot be read backwards, so a pitch of zero or below is a failure, whereas an empty
  // stale range simply has nothing to do.
  if (y1 <= y0 || image.pitchLine <= 0) {
    return y1 <= y0 ? 0 : 1;
  }
  int32_t h = y1 - y0;
  const int64_t imageWidth = image.width;
  bool more = false;
  if (budget != 0 && 2 * int64_t(budget) < int64_t(h) * imageWidth) {
    int32_t rows = int32_t((int64_t(budget) + imageWidth - 1) / imageWidth);
    // Bands are whole groups of four rows. With width 256 and budget 2500, 10 rows fit and 8 are
    // sent. If fewer than 4 fit, 4 are sent all the same, or all that is left when that is under
    // 5.
    rows = rows > 3 ? rows / 4 * 4 : (record->dirtyHeight < 5 ? record->dirtyHeight : 4);
    record->dirtyY += rows;
    record->dirtyHeight -= rows;
    if (record->dirtyHeight > 0) {
      record->uploadPending = more = true;
      h = rows;
    }
  }
  zglClearGLErrors();
  // Size and offset both use the pitch as bytes per pixel row, in line with the size given when
  // CreateTexture made the storage. No row window is needed, as the blocks are passed as one run.
  g_gl.glCompressedTexSubImage2D(record->target, 0, 0, y0, image.width, h, tf.format,
                                 GLsizei(int64_t(h) * image.pitchLine), image.pPixels + int64_t(y0) * image.pitchLine);
  const uint32_t error = zglCheckGLError("glCompressedTexSubImage2D(GL_TEXTURE_2D)");
  context->FrameCounters().texels += uint32_t(int64_t(h) * imageWidth);
  if (error != 0) {
    return 1;
  }
  if (!more) {
    GenerateMipmap(record, "glGenerateMipmap(GL_TEXTURE_2D)");
  }
  return more ? 6 : 0;
}

int ZGLOpenGLTextureBuffer::UploadCubeMap(ZGLOpenGLContext* context, GLResource* record, const ZGLImageBuffer& image,
                                          const TextureFormat& tf) {
  const int32_t w = image.nLayerWidth, h = image.nLayerHeight;
  // All six faces have to be stacked inside the image, otherwise the last ones would be read past
  // its end.
  if (w <= 0 || h <= 0 || int64_t(h) * 6 > image.height) {
    return 0;
  }
  const int64_t dirtyTop = record->dirtyY, dirtyBottom = dirtyTop + record->dirtyHeight;
  for (int i = 0; i < 6; ++i) {
    const int64_t top = int64_t(i) * h;
    // A face goes up whole as soon as one of its rows is stale. With faces 64 rows high, stale
    // rows 100 to 139 send face 1 (64 to 127) and face 2 (128 to 191).
    if (top + h <= dirtyTop || top >= dirtyBottom || record->dirtyWidth <= 0) {
      continue;
    }
    TextureRowWindow rows(context, GL_UNPACK_ROW_LENGTH, TextureGLPixelBytes(tf), image.pitchLine, w, h);
    g_gl.glTexSubImage2D(kTextureUploadCubeFaces[i], 0, 0, 0, w, h, tf.format, tf.type,
                         rows.Source(image.pPixels + top * image.pitchLine));
    // Errors are traced but not returned, so a refused face does not stop the rest. There is no
    // budget here either: the stale faces all go up in one commit.
    zglTraceGLError("glTexSubImage2D(GL_TEXTURE_CUBE_MAP_*)");
    context->FrameCounters().texels += uint32_t(int64_t(w) * h);
  }
  return 0;
}

int ZGLOpenGLTextureBuffer::UploadTexture3D(ZGLOpenGLContext* context, GLResource* record,
                                            const ZGLImageBuffer& image, const TextureFormat& tf, uint32_t budget) {
  const uint32_t depth = uint32_t(std::max(image.nLayerCount, 0));
  const int32_t width = image.nLayerWidth, height = image.nLayerHeight;
  // The slices are stacked like the faces of a cube, and all of them must fit into the image's
  // height. The stale rectangle is not consulted; progress is counted in slices.
  if (depth == 0 || width <= 0 || height <= 0 || int64_t(height) * depth > image.height) {
    return 0;
  }
  uint32_t first = 0, slices = depth;
  bool more = false;
  if (budget != 0) {
    if (record->slicesDone >= depth) {
      return 0;
    }
    const uint64_t area = std::max<uint64_t>(uint64_t(width) * uint64_t(height), 1);
    // The budget is rounded up to whole slices: with 64x64 slices (4096 texels) a budget of 10000
    // sends 3. The area is at least 1, so the division is defined.
    slices = uint32_t(std::min<uint64_t>((budget + area - 1) / area, depth));
    if (record->sliceCap != UINT32_MAX) {
      slices = std::min(slices, record->sliceCap);
    }
    // The cap holds for a single upload and is lifted as soon as it has been applied.
    record->sliceCap = UINT32_MAX;
    first = record->slicesDone;
    // With 8 slices at 3 per commit the uploads are 0 to 2, 3 to 5 and 6 to 7. The last one is cut
    // to what remains, and the count returns to 0 so that the next change starts from the first
    // slice.
    if (record->slicesDone + slices < depth) {
      record->slicesDone += slices;
      record->uploadPending = more = true;
    } else {
      slices = depth - record->slicesDone;
      record->slicesDone = 0;
      record->uploadPending = false;
    }
  }
  // The slices follow each other without a gap, so for the window they are one long run of rows,
  // height times slices.
  const int32_t rowCount = int32_t(uint64_t(height) * slices);
  TextureRowWindow rows(context, GL_UNPACK_ROW_LENGTH, TextureGLPixelBytes(tf), image.pitchLine, width, rowCount);
  zglClearGLErrors();
  g_gl.glTexSubImage3D(record->target, 0, 0, 0, GLint(first), width, height, GLsizei(slices), tf.format, tf.type,
                       rows.Source(image.pPixels + int64_t(first) * height * image.pitchLine));
  const uint32_t error = zglCheckGLError("glTexSubImage3D(GL_TEXTURE_3D)");
  // Unlike in the 2D path, this runs after each band that succeeds, not just after the last.
  if (error == 0) {
    GenerateMipmap(record, "glGenerateMipmap(GL_TEXTURE_3D)");
  }
  context->FrameCounters().texels += uint32_t(uint64_t(width) * height * slices);
  return error != 0 ? 1 : more ? 6 : 0;
}

int ZGLOpenGLTextureBuffer::UploadRGBAFallback(ZGLOpenGLContext* context, GLResource* record, ZGLImageBuffer* buffer,
                                               const ZGLImageBuffer& image, const TextureFormat& tf) {
  SSystem::Trace("glTexImage2D GL_RGBA, %d, %d.\n", image.width, image.height);
  // The flag holds for the whole process: from now on UploadTexture2D no longer tries to respecify
  // RGBA8 textures that fail, but comes here directly.
  s_bRGBAFallback = true;
  {
    TextureRowWindow rows(context, GL_UNPACK_ROW_LENGTH, TextureGLPixelBytes(tf), image.pitchLine, image.width,
                          image.height);
    zglClearGLErrors();
    g_gl.glTexImage2D(record->target, 0, GL_RGBA, image.width, image.height, 0, tf.format, tf.type,
                      rows.Source(image.pPixels));
  }
  CopyStorageInfo(record->storageInfo, image);
  if (zglCheckGLError("glTexImage2D(GL_TEXTURE_2D,0,GL_RGBA)") == 0) {
    // The 128th success switches the fallback off and restarts the count, so that the usual
    // respecifying gets another chance.
    if (++s_nRGBAFallbackCount > 127) {
      s_bRGBAFallback = false;
      s_nRGBAFallbackCount = 0;
    }
    return 0;
  }
  SSystem::Trace("try convert RGBA format and glTexImage2D.\n");
  // formatRGB means B, G, R bytes in memory, which GL_RGBA would show with red and blue exchanged.
  // The swap needs the global lock and so cannot be done here under the buffer's lock; pixels
  // already in R, G, B order go up at once.
  if ((buffer->format & formatTypeMask) == formatRGB) {
    return kCommitSwapToBGR;
  }
  return UploadAsRGBA(context, record, image, tf);
}

int ZGLOpenGLTextureBuffer::UploadAsRGBA(ZGLOpenGLContext* context, GLResource* record, const ZGLImageBuffer& image,
                                         const TextureFormat& tf) {
  TextureRowWindow rows(context, GL_UNPACK_ROW_LENGTH, TextureGLPixelBytes(tf), image.pitchLine, image.width,
                        image.height);
  zglClearGLErrors();
  // Only the format argument differs from the attempt before: it names the client pixels as R, G,
  // B, A, which the caller has to have ensured.
  g_gl.glTexImage2D(record->target, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, tf.type,
                    rows.Source(image.pPixels));
  return zglCheckGLError("glTexImage2D(GL_TEXTURE_2D,0,GL_RGBA,,,GL_RGBA)") != 0 ? 1 : 0;
}

// ---- read-back

int ZGLOpenGLTextureBuffer::UpdateImageBuffer(ZGLImageBuffer* buffer) {
  if (buffer == nullptr) {
    return 1;
  }
  ZGLOpenGLContext* context = ZGLOpenGLContext::GetCurrentContext();
  // The look-up comes before the buffer's lock because it needs the global one. It yields null
  // when no context is current, and the test below returns before record is used.
  GLResource* record = FindResource(this, context);
  SSystem::SCriticalSection::Scope scope(m_lock);
  m_pLastImageBuffer = buffer;
  if (context == nullptr || buffer->pPixels == nullptr) {
    return context == nullptr ? 1 : 0;
  }
  ZGLImageBuffer* root = TextureRootOf(buffer);
  // The image is about to be overwritten from GL, so pixels that were waiting to go up are
  // dropped.
  record->uploadPending = false;
  int64_t layer = 0;
  if ((buffer->recordFlags & (recordFlagTextureArray | recordFlagTexture3D)) != 0) {
    layer = int64_t((buffer->recordFlags & recordFlagLayerMask) >> 32) & 0xFFFF;
  } else if ((buffer->recordFlags & recordFlagCubeMap) != 0) {
    layer = int64_t((buffer->recordFlags & recordFlagFaceMask) >> 12);
  }
  // A layer number the root does not have falls back to the first one.
  if (layer >= root->nLayerCount) {
    layer = 0;
  }
  const int64_t offset = layer * root->nLayerHeight * root->pitchLine;
  const bool readable = (root->recordFlags & recordFlagNotReadable) == 0 || record->HasBothNames();
  if (root->pPixels == nullptr || !readable || root->width <= 0 || root->height <= 0) {
    return 0;
  }
  TextureFormat tf;
  tf.Select(root);
  g_gl.glFlush();
  uint8_t* first = root->pPixels + offset;
  uint32_t error;
  // Narrow pixels take their own way through 4-byte ones. Problems there are traced inside, and
  // error stays 0 so that the BGRA retry below does not run for them.
  if (TextureIsNarrow(*root, tf)) {
    // GL would write past each pixel and past the last line.
    TextureReadWidened(context, root, first, tf);
    error = 0;
  } else {
    TextureRowWindow rows(context, GL_PACK_ROW_LENGTH, TextureGLPixelBytes(tf), root->pitchLine, root->width,
                          root->height);
    uint8_t* destination = rows.Destination(first);
    zglClearGLErrors();
    g_gl.glReadPixels(0, 0, root->width, root->height, tf.format, tf.type, destination);
    error = destination != nullptr ? zglCheckGLError("glReadPixels") : GL_OUT_OF_MEMORY;
    // Rows are copied back only after a successful read, so a failed one does not spread old
    // transfer contents over the image.
    if (error == 0) {
      rows.Finish(first);
    }
  }
  // Some GL implementations refuse BGRA for reads. The retry asks for RGBA, which is widely
  // accepted, into a buffer labelled formatBGR, and the conversion puts the channels back into
  // root's order.
  if (error != 0 && tf.format == GL_BGRA) {
    SSystem::Trace("glReadPixels %dx%d with conversion BGRA format.\n", root->width, root->height);
    ZGLImageBuffer transfer;
    if (context->PrepareTransferBuffer(&transfer, (root->format & ~formatTypeMask) | formatBGR, root->depth,
                                       root->width, root->height) == 0) {
      g_gl.glPixelStorei(GL_PACK_ALIGNMENT, 1);
      zglClearGLErrors();
      g_gl.glReadPixels(0, 0, root->width, root->height, GL_RGBA, tf.type, transfer.pPixels);
      if (zglCheckGLError("glReadPixels,,,,GL_RGBA") == 0) {
        ZGLImageBuffer target;
        target.CopyFrom(*root);
        target.pPixels = first;
        zglConvertImageBuffer(&target, &transfer, 0, 0, nullptr);
      }
    }
  }
  context->FrameCounters().texels += uint32_t(int64_t(root->width) * root->height);
  // The counterpart of the conversion in CommitRecord: GL returned depth, and the image is to hold
  // Z values again. It needs the same view terms and 4-byte float pixels, and works in place.
  if (tf.internalFormat == GL_DEPTH_COMPONENT && (root->format & formatFlagDepth) == 0 &&
      context->GetCurrentView() != nullptr && buffer->pitchPixel == 4 &&
      (buffer->format & formatTypeMask) == formatZ && buffer->depth == 32) {
    const ZGLOpenGLViewRecord* view = context->GetCurrentView();
    for (int32_t y = 0; y < buffer->height; ++y) {
      ConvertDepthToZBuffer(reinterpret_cast<float*>(buffer->pPixels + int64_t(y) * buffer->pitchLine), buffer->width,
                            view->depthTerms[0], view->depthTerms[1], view->screenProjection);
    }
  }
  // With both names the pixels just read have not reached the record's texture yet, so the next
  // commit uploads them. With a single name nothing is left to send.
  record->uploadPending = record->HasBothNames();
  return 0;
}

}  // namespace ZorvikGL
