// ZorvikGL::ZGLMultiImage: frames, play time, selection, copies, layered
// layouts and their merge, and format conversion of every frame.
#include "common/zorvikgl/zgl_multi_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_normalize.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_pixel_format.h"

namespace ZorvikGL {

// Keeps an image as an array of frame buffers with a play duration and an optional sequence table,
// plus one selected buffer that the ZGLSmartImage base works on. Each filled array slot holds its
// own reference and so does the selection, so code that replaces frames has to call SelectFrame
// again or the base keeps the old buffer. Layered textures and animation sheets both store many
// frames in one root buffer and put views of it into the array. The normalizing methods return 1
// and change nothing while the image is locked.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMultiImage, "ZorvikGL::ZGLMultiImage", ZGLSmartImage)

namespace {

using SSystem::SCriticalSection;

// A record with a parent is a view into that parent's pixels. The parent pointer is read under the
// global lock.
bool IsImageView(const ZGLImageBuffer* record) {
  SCriticalSection::Scope lock(*SSystem::g_csmutexGlobal);
  return record->pParent != nullptr;
}

// Relaxed order is enough, because the caller reaches the record through a reference that already
// keeps it alive. Each call is balanced by one zglReleaseImageBuffer.
void AddImageReference(ZGLImageBuffer* record) { __atomic_add_fetch(&record->nRefCount, 1, __ATOMIC_RELAXED); }

bool IsSideBySide(const ZGLImageBuffer* record) { return (record->format & formatFlagSideBySide) != 0; }

// How the layers of a layered buffer are told apart.
enum class LayerIndex { Face, Layer };

// One root holding count layers of layer's size stacked one below the other
// (all at row 0 without pixel memory), and a view of each layer in views,
// each carrying its face index (the first six of a cube) or layer index.
// False, making nothing, when the root cannot be made.
bool BuildLayeredViews(const ZGLImageInfo& layer, uint64_t recordFlags, unsigned count, LayerIndex index,
                       const char16_t* name, SSystem::SArray<ZGLImageBuffer*>& views) {
  const bool pixelMemory = (recordFlags & recordFlagNoPixelMemory) == 0;
  // Computed in 64 bits, so a large count is caught by the limit below before the height is
  // narrowed. Six faces of 512 by 512 need a root 3072 rows high, or 512 without pixel memory.
  const int64_t height = pixelMemory ? int64_t{layer.height} * count : layer.height;
  if (count > SSystem::kMaxImageFrames || height > SSystem::kMaxImageSide) {
    return false;
  }
  ZGLImageInfo info = layer;
  info.height = static_cast<int32_t>(height);
  ZGLImageBuffer* created = zglCreateImageBuffer(&info, recordFlags);
  if (created == nullptr) {
    return false;
  }
  // The layer figures belong to the root, which need not be the record that creation returned.
  ZGLImageBuffer* root = ImageRootOf(created);
  root->nLayerCount = static_cast<int32_t>(count);
  root->nLayerWidth = layer.width;
  root->nLayerHeight = layer.height;
  zglSetImageBufferName(root, name);
  views.SetLength(count);
  for (unsigned i = 0; i < count; ++i) {
    const ZGLImageRect rect = {0, pixelMemory ? static_cast<int32_t>(i) * layer.height : 0, layer.width, layer.height};
    ZGLImageBuffer* view = zglNewImageBufferView(created, &rect, stereoRight);
    if (index == LayerIndex::Face && i < 6) {
      // The old face bits are cleared before the index goes in from bit 12 up, so face 3 becomes
      // 0x3000.
      view->recordFlags = (view->recordFlags & ~recordFlagFaceMask) | (uint64_t{i} << 12);
    } else if (index == LayerIndex::Layer) {
      // The layer index takes 16 bits from bit 32 up, so layer 5 becomes 0x500000000.
      view->recordFlags = (view->recordFlags & ~recordFlagLayerMask) | (uint64_t{i & 0xFFFF} << 32);
    }
    views[i] = view;
  }
  // Gives up the creation reference; from here on the views keep the root alive.
  zglReleaseImageBuffer(created);
  return true;
}

}  // namespace

// Other images may share the frames and outlive this one, so the listener is taken off every frame
// before the references are given up.
ZGLMultiImage::~ZGLMultiImage() {
  for (ZGLImageBuffer* frame : m_arrayFrames) {
    ZGLImageBuffer::RemoveListener(frame, this);
  }
  ReleaseFrames();
}

// The selection has its own reference, so the selected buffer survives this until SetBuffer or the
// base releases it.
void ZGLMultiImage::ReleaseFrames() {
  for (ZGLImageBuffer* frame : m_arrayFrames) {
    zglReleaseImageBuffer(frame);
  }
  m_arrayFrames.RemoveAll();
}

// Takes over the caller's reference to record. It must not be given the record already in the
// slot, as the release could free it; callers compare the two first.
void ZGLMultiImage::ReplaceFrame(unsigned i, ZGLImageBuffer* record) {
  zglReleaseImageBuffer(m_arrayFrames[i]);
  m_arrayFrames[i] = record;
}

unsigned ZGLMultiImage::GetFrameCount() { return m_arrayFrames.GetLength(); }

unsigned ZGLMultiImage::GetSequenceLength() { return m_arraySequence.GetLength(); }

unsigned ZGLMultiImage::GetSequenceTable(int* table, unsigned count) {
  // A short table receives the first entries only. With a count of 0 or an empty sequence, table
  // is not touched.
  const unsigned n = std::min(count, m_arraySequence.GetLength());
  if (n != 0) {
    std::memcpy(table, m_arraySequence.GetData(), n * sizeof(int));
  }
  return n;
}

int64_t ZGLMultiImage::GetTotalTime() { return m_nDuration; }

// Spreads the duration evenly over the sequence entries, or over the frames when there is no
// sequence. With 1000 ms and 4 frames, 250 gives index 1 and 999 gives index 3.
int ZGLMultiImage::FrameFromMilliSec(int64_t ms) {
  const auto duration = static_cast<uint64_t>(m_nDuration);
  if (duration == 0) {
    return 0;
  }
  // Times at or past the end stay on the last entry; without this, 1000 of 1000 ms with 4 frames
  // would give index 4. A negative time becomes a huge unsigned value and lands there too.
  const uint64_t time = std::min(static_cast<uint64_t>(ms), duration - 1);
  const unsigned entries = m_arraySequence.GetLength();
  const unsigned frames = entries != 0 ? entries : m_arrayFrames.GetLength();
  // Below frames, as time is below duration; the product needs 96 bits.
  const auto index = static_cast<unsigned>(static_cast<unsigned __int128>(time) * frames / duration);
  // The index counts sequence entries, so it is translated into a frame number; a table of 0, 1,
  // 2, 1 shows frame 1 twice.
  return entries != 0 ? m_arraySequence[index] : static_cast<int>(index);
}

int ZGLMultiImage::SelectFrame(unsigned frame, int half) {
  ZGLImageBuffer* selected = nullptr;
  if (ZGLImageBuffer* record = GetFrameBuffer(frame)) {
    // Only one half of a side-by-side frame needs a view of its own. stereoRight and plain frames
    // share the record itself.
    if (IsSideBySide(record) && half != stereoRight) {
      selected = zglNewImageBufferView(record, nullptr, half);
      // A failed view leaves the previous selection and its remembered numbers as they were.
      if (selected == nullptr) {
        return 1;
      }
    } else {
      AddImageReference(record);
      selected = record;
    }
  }
  // SetBuffer takes over the reference gained above. A missing frame clears the selection, yet its
  // number is remembered and the result is still 0.
  SetBuffer(selected);
  m_nSelectedFrame = static_cast<int>(frame);
  m_nSelectedHalf = half;
  return 0;
}

int ZGLMultiImage::GetSelectedFrame(int* half) {
  if (half != nullptr) {
    *half = m_nSelectedHalf;
  }
  return m_nSelectedFrame;
}

int ZGLMultiImage::ReadFrameBuffer(const ZGLImageInfo* info, void* pixels, unsigned frame, int half) {
  ZGLImageBuffer* record = GetFrameBuffer(frame);
  if (record == nullptr || info == nullptr) {
    return 1;
  }
  return ReadImageRecord(record, info, pixels, half, true);
}

// A frame number of 0 or more gives a plain image of that one frame, or null if it is missing. A
// negative number copies the whole animation, sharing pixels with this one.
ZGLImageObject* ZGLMultiImage::NewReference(const ZGLImageRect* rect, int frame, int half) {
  if (frame >= 0) {
    ZGLImageBuffer* record = GetFrameBuffer(static_cast<unsigned>(frame));
    return record != nullptr ? new ZGLSmartImage(zglNewImageBufferView(record, rect, half)) : nullptr;
  }
  auto* copy = new ZGLMultiImage;
  copy->m_arraySequence = m_arraySequence;
  copy->m_nDuration = m_nDuration;
  copy->m_arrayFrames.SetLength(m_arrayFrames.GetLength());
  for (unsigned i = 0; i < m_arrayFrames.GetLength(); ++i) {
    ZGLImageBuffer* record = m_arrayFrames[i];
    // An empty slot stays empty in the copy, so frame numbers and sequence entries keep their
    // meaning.
    if (record == nullptr) {
      continue;
    }
    // A new view is needed only when a rectangle or a stereo half cuts the frame; otherwise the
    // same record is shared.
    if (rect != nullptr || (half != stereoBoth && IsSideBySide(record))) {
      copy->m_arrayFrames[i] = zglNewImageBufferView(record, rect, half);
    } else {
      AddImageReference(record);
      copy->m_arrayFrames[i] = record;
    }
  }
  copy->SelectFrame(static_cast<unsigned>(m_nSelectedFrame), half);
  return copy;
}

// Moves all frames into one layered root. Size, format and name come from the selected buffer, so
// without a selection nothing is merged and false is returned.
bool ZGLMultiImage::MergeFrames(uint64_t recordFlags, unsigned count, bool cube) {
  ZGLImageBuffer* selected = m_pBuffer;
  if (selected == nullptr) {
    return false;
  }
  const bool pixelMemory = selected->pPixels != nullptr;
  ZGLImageInfo layer = *selected;
  layer.reserved = 0;
  // When the selected buffer has no pixels in memory, the root gets none either and is marked
  // neither readable nor writable.
  const uint64_t flags =
      recordFlags | (pixelMemory ? 0 : recordFlagNoPixelMemory | recordFlagNotReadable | recordFlagNotWritable);
  SSystem::SArray<ZGLImageBuffer*> views;
  if (!BuildLayeredViews(layer, flags, count, cube ? LayerIndex::Face : LayerIndex::Layer, selected->pName, views)) {
    return false;
  }
  for (unsigned i = 0; i < count; ++i) {
    ZGLImageBuffer* old = GetFrameBuffer(i);
    // A cube can have more layers than there are frames: 4 frames still make 6 faces. Layers
    // without a source frame keep the contents they were created with.
    if (old != nullptr && old->pPixels != nullptr && views[i]->pPixels != nullptr) {
      zglCopyImageBuffer(views[i], old, 0, 0, nullptr);
    }
    zglReleaseImageBuffer(old);
  }
  // After the swap, views holds the old pointers, whose references were already released in the
  // loop, so they must not be released again.
  m_arrayFrames.Swap(views);
  return true;
}

int ZGLMultiImage::NormalizeToTexture(uint32_t bufferFlags) {
  if (IsLocked()) {
    return 1;
  }
  // Flags gathered from the rebuilt frames show whether they already belong to a layered root, so
  // a repeated call does not merge them twice.
  const uint64_t flags = NormalizeTextureFlags(bufferFlags, 0x3, 0x5);
  uint64_t carried = 0;
  RebuildFrames(flags, false);
  for (ZGLImageBuffer* frame : m_arrayFrames) {
    carried |= frame != nullptr ? frame->recordFlags : 0;
  }
  const unsigned count = m_arrayFrames.GetLength();
  bool merged;
  // A cube map is tested first and wins when several layered kinds are requested together.
  if ((carried & recordFlagCubeMap) == 0 && (bufferFlags & bufferCubeMapTexture) != 0) {
    merged = MergeFrames(flags, std::max(count, 6u), true);
  } else if (((bufferFlags & bufferTexture3D) != 0 && (carried & recordFlagTexture3D) == 0) ||
             ((bufferFlags & bufferTextureArray) != 0 && (carried & recordFlagTextureArray) == 0)) {
    merged = MergeFrames(flags, count, false);
  } else {
    return 0;
  }
  if (merged) {
    // The selection still refers to a frame from before the merge, so it is moved to the matching
    // layer view.
    SelectFrame(static_cast<unsigned>(m_nSelectedFrame), stereoRight);
  }
  return 0;
}

int ZGLMultiImage::NormalizeToMipmapTexture(uint32_t bufferFlags) {
  if (IsLocked()) {
    return 1;
  }
  RebuildFrames(NormalizeTextureFlags(bufferFlags, 0x103, 0x105), false);
  for (ZGLImageBuffer* frame : m_arrayFrames) {
    // These are the frames that RebuildFrames has just normalized; views are passed over in both
    // places.
    if (frame != nullptr && !IsImageView(frame)) {
      ZGLImageBuffer::InvalidateInterfacesAll(frame);
    }
  }
  return 0;
}

int ZGLMultiImage::NormalizeToRenderTarget(uint32_t bufferFlags) {
  if (IsLocked()) {
    return 1;
  }
  // Views are normalized as well here, unlike in the two texture variants.
  RebuildFrames(0x3, true);
  return 0;
}

// Calls the base ReleaseBuffer by name, since this class's own version would also discard the
// frames, the sequence and the selected numbers. Those numbers are needed at the end to select the
// same frame and half again.
void ZGLMultiImage::RebuildFrames(uint64_t recordFlags, bool views) {
  // The selection lets go of a frame it shares first: a frame that no one
  // else holds gives its old memory back at once.
  ZGLSmartImage::ReleaseBuffer();
  for (ZGLImageBuffer* frame : m_arrayFrames) {
    if (frame != nullptr && (views || !IsImageView(frame))) {
      zglNormalizeImageBuffer(frame, recordFlags);
    }
  }
  SelectFrame(static_cast<unsigned>(m_nSelectedFrame), m_nSelectedHalf);
}

int ZGLMultiImage::DenormalizeForTexture(uint32_t bufferFlags) {
  // The mask limits the change to device flags, so other record flags survive whatever bufferFlags
  // holds.
  const uint64_t dropped = zglBufferFlagsToRecordFlags(bufferFlags) & recordFlagDeviceMask;
  for (ZGLImageBuffer* frame : m_arrayFrames) {
    if (frame == nullptr || (frame->recordFlags & dropped) == 0) {
      continue;
    }
    DropImageDeviceFlags(frame, dropped);
  }
  return 0;
}

// Works out what CreateBuffer would allocate without creating anything. The two follow the same
// cases and limits and have to be changed together; 0 stands for a request that cannot be made.
uint64_t ZGLMultiImage::GetCreationBytes(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount) {
  if (info == nullptr) {
    return 0;
  }
  uint64_t flags = ImageCreationRecordFlags(bufferFlags);
  ZGLImageInfo record = *info;
  uint64_t records = frameCount;
  if ((bufferFlags & (bufferCubeMapTexture | bufferTexture3D | bufferTextureArray)) != 0) {
    // One root of the layers stacked one below the other.
    const bool cube = (bufferFlags & bufferCubeMapTexture) != 0;
    const unsigned count = cube ? std::max(frameCount, 6u) : frameCount;
    flags |= cube ? recordFlagCubeMap : (bufferFlags & bufferTexture3D) != 0 ? recordFlagTexture3D : recordFlagTextureArray;
    const int64_t height = (flags & recordFlagNoPixelMemory) == 0 ? int64_t{info->height} * count : info->height;
    if (count > SSystem::kMaxImageFrames || height > SSystem::kMaxImageSide) {
      return 0;
    }
    // The layers count as one tall record: eight array layers of 256 by 256 are measured as a
    // single record of 256 by 2048.
    record.height = static_cast<int32_t>(height);
    records = 1;
  } else if ((bufferFlags & bufferMultisample) != 0) {
    records = 1;
  } else if (frameCount > SSystem::kMaxImageFrames) {
    return 0;
  }
  const int64_t each = zglImageBufferBytes(&record, flags);
  return each > 0 ? static_cast<uint64_t>(each) * records : 0;
}

// The old contents go first, so a failed call leaves the image empty rather than unchanged.
int ZGLMultiImage::CreateBuffer(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount,
                                int64_t durationMs) {
  ReleaseBuffer();
  if (info == nullptr) {
    return 1;
  }
  const uint64_t flags = ImageCreationRecordFlags(bufferFlags);
  bool made = true;
  if ((bufferFlags & bufferCubeMapTexture) != 0) {
    // A cube always gets at least six faces, even if fewer frames are asked for.
    made = BuildLayeredViews(*info, flags | recordFlagCubeMap, std::max(frameCount, 6u), LayerIndex::Face, nullptr,
                             m_arrayFrames);
  } else if ((bufferFlags & (bufferTexture3D | bufferTextureArray)) != 0) {
    const uint64_t kind = (bufferFlags & bufferTexture3D) != 0 ? recordFlagTexture3D : recordFlagTextureArray;
    made = BuildLayeredViews(*info, flags | kind, frameCount, LayerIndex::Layer, nullptr, m_arrayFrames);
  } else if ((bufferFlags & bufferMultisample) != 0) {
    ZGLImageBuffer* record = zglCreateImageBuffer(info, flags);
    made = record != nullptr;
    if (made) {
      ZGLImageBuffer* root = ImageRootOf(record);
      // frameCount is stored as the layer count of a single record here; the image itself still
      // has one frame.
      root->nLayerCount = static_cast<int32_t>(frameCount);
      root->nLayerWidth = info->width;
      root->nLayerHeight = info->height;
      m_arrayFrames.Add(record);
    }
  } else {
    made = frameCount <= SSystem::kMaxImageFrames;
    // Stops at the first record that cannot be created; the frames made up to then are released
    // below.
    for (unsigned i = 0; made && i < frameCount; ++i) {
      ZGLImageBuffer* record = zglCreateImageBuffer(info, flags);
      made = record != nullptr;
      if (made) {
        m_arrayFrames.Add(record);
      }
    }
  }
  if (!made) {
    ReleaseFrames();
    return 1;
  }
  m_nDuration = durationMs;
  return SelectFrame(0, stereoRight);
}

// Besides the buffers this clears the sequence and the duration, and sets the selected numbers to
// -1 for no selection.
void ZGLMultiImage::ReleaseBuffer() {
  ZGLSmartImage::ReleaseBuffer();
  ReleaseFrames();
  m_arraySequence.RemoveAll();
  m_nDuration = 0;
  m_nSelectedFrame = -1;
  m_nSelectedHalf = -1;
}

// Entries are frame numbers in play order. A count of 0 removes the table, and FrameFromMilliSec
// then runs through the frames in order.
void ZGLMultiImage::SetSequenceTable(const int* table, unsigned count) {
  m_arraySequence.SetLength(count);
  if (count != 0) {
    std::memcpy(m_arraySequence.GetData(), table, count * sizeof(int));
  }
}

void ZGLMultiImage::SetAnimationDuration(int ms) { m_nDuration = ms; }

int ZGLMultiImage::NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth, int maxHeight) {
  if (IsLocked()) {
    return 1;
  }
  const ZGLImageBuffer* first = GetFrameBuffer(0);
  // Packing takes its default format, its depth and its sheet size from the first frame, so it
  // needs one that is not empty; otherwise each frame is converted on its own.
  if ((flags & normalizeFormatMergeAnimation) != 0 && first != nullptr && first->width > 0 && first->height > 0) {
    PackFramesIntoSheets(format, depth, maxWidth, maxHeight);
  } else {
    for (unsigned i = 0; i < m_arrayFrames.GetLength(); ++i) {
      ZGLImageBuffer* frame = m_arrayFrames[i];
      ZGLImageBuffer* converted = zglNormalizeImageBufferFormat(frame, format, depth, flags, maxWidth, maxHeight);
      // A frame that needs no conversion comes back as the same record, and replacing it with
      // itself would release it.
      if (converted != frame) {
        ReplaceFrame(i, converted);
      }
    }
  }
  SelectFrame(static_cast<unsigned>(m_nSelectedFrame), m_nSelectedHalf);
  return 0;
}

// Gives one image for the root that the first count frames share, and each frame's place in it
// through regions. Null means that a frame is missing or that the frames lie in different roots.
ZGLImageObject* ZGLMultiImage::NewAnimationReference(ZGLImageRect* regions, unsigned count) {
  if (count > m_arrayFrames.GetLength()) {
    return nullptr;
  }
  ZGLImageBuffer* root = nullptr;
  for (unsigned i = 0; i < count; ++i) {
    if (m_arrayFrames[i] == nullptr) {
      return nullptr;
    }
    ZGLImageBuffer* frameRoot = ImageRootOf(m_arrayFrames[i]);
    if (root != nullptr && frameRoot != root) {
      return nullptr;
    }
    root = frameRoot;
  }
  // The places are written in a second pass, once all frames have been checked, so regions is
  // untouched when null is returned.
  for (unsigned i = 0; i < count; ++i) {
    ImageReferenceOffset(m_arrayFrames[i], &regions[i]);
  }
  // Only a count of 0 gets here without a root, and it gives an empty image.
  if (root == nullptr) {
    return new ZGLSmartImage;
  }
  AddImageReference(root);
  return new ZGLSmartImage(root);
}

int ZGLMultiImage::GetReferenceOffset(ZGLImageRect* out, int frame) {
  // A negative frame number means the current selection.
  ZGLImageBuffer* record = frame < 0 ? m_pBuffer : GetFrameBuffer(static_cast<unsigned>(frame));
  if (record == nullptr) {
    *out = {0, 0, 0, 0};
    return 1;
  }
  ImageReferenceOffset(record, out);
  return 0;
}

ZGLImageObject* ZGLMultiImage::GetReferenceRegion(ZGLImageRect* out, int frame) {
  ZGLImageBuffer* record = frame < 0 ? m_pBuffer : GetFrameBuffer(static_cast<unsigned>(frame));
  // A frame that is not selected and is no view covers its whole record, so its region starts at
  // 0, 0 and the answer is the image that owns the record.
  if (record != nullptr && record != m_pBuffer && !IsImageView(record)) {
    *out = {0, 0, record->width, record->height};
    return ZGLImageBuffer::GetOwnerImage(record);
  }
  return ImageReferenceRegion(record, out, this);
}

int ZGLMultiImage::ReferImage(int frame, ZGLImageObject* source, const ZGLImageRect* rect) {
  if (source == nullptr) {
    return 3;
  }
  // A negative number does not mean the selection here; it is rejected with 1, like a missing
  // buffer or a frame referring to itself.
  ZGLImageBuffer* record = frame >= 0 ? GetFrameBuffer(static_cast<unsigned>(frame)) : nullptr;
  ZGLImageBuffer* sourceBuffer = source->GetImageBuffer();
  if (record == nullptr || sourceBuffer == nullptr || sourceBuffer == record) {
    return 1;
  }
  return zglReferImageBuffer(record, sourceBuffer, rect);
}

// Places frames left to right in rows with a one-pixel gutter around each,
// starting a new sheet when one is full.
class ZGLMultiImage::SheetPacker {
 public:
  SheetPacker(ZGLMultiImage& image, uint32_t format, uint32_t depth, uint64_t sheetFlags, int64_t width, int64_t height)
      : m_image(image), m_nFormat(format), m_nDepth(depth), m_nSheetFlags(sheetFlags), m_nWidth(width), m_nHeight(height) {}

  // False when the frame does not fit a sheet at all.
  bool Place(unsigned index, const ZGLImageBuffer& frame) {
    // A frame must be more than 8 pixels smaller than the sheet both ways: a sheet 1024 wide takes
    // frames up to 1015. This also ensures that a frame moved to a new row or sheet fits there.
    if (frame.width >= m_nWidth - 8 || frame.height >= m_nHeight - 8) {
      return false;
    }
    // The 2 stands for the gutter on both sides. In a sheet 256 wide, frames 100 wide are placed
    // at x 1 and 102; the third would need 202 + 102 = 304, so it starts a new row.
    if (m_nX + frame.width + 2 > m_nWidth) {
      m_nRight = std::max(m_nRight, m_nX);
      m_nX = 0;
      m_nRowTop += m_nRowHeight;
      m_nRowHeight = 0;
    }
    if (m_nRowTop + frame.height + 2 > m_nHeight) {
      // Flush sets the position back to 0, so the place computed next is the first one of a new
      // sheet.
      Flush();
    }
    const ZGLImageRect place = {static_cast<int32_t>(m_nX + 1), static_cast<int32_t>(m_nRowTop + 1), frame.width,
                                frame.height};
    // Only the place is noted now. Pixels are copied in Flush, when the extent of the sheet is
    // known.
    m_arrayPending.Add({index, place});
    m_nX += 1 + frame.width;
    // The tallest frame of the row decides where the next row starts, so
    // frames of different heights never overlap.
    m_nRowHeight = std::max<int64_t>(m_nRowHeight, frame.height + 2);
    m_nBottom = std::max<int64_t>(m_nBottom, int64_t{place.y} + place.h + 1);
    return true;
  }

  // Turns the pending places into a sheet and the frames into views of it.
  void Flush();

 private:
  struct Pending {
    unsigned index;
    ZGLImageRect place;
  };

  // The packer replaces frames directly in this image's array, so the image must outlive it.
  ZGLMultiImage& m_image;
  uint32_t m_nFormat;
  uint32_t m_nDepth;
  uint64_t m_nSheetFlags;
  int64_t m_nWidth;
  int64_t m_nHeight;
  // Corner of the next cell, gutter included; the frame itself starts one pixel further right and
  // down.
  int64_t m_nX = 0;
  int64_t m_nRowTop = 0;
  int64_t m_nRowHeight = 0;
  // Right end of the widest finished row. The row in progress is still in m_nX, so Flush takes the
  // greater of the two.
  int64_t m_nRight = 0;
  int64_t m_nBottom = 0;
  SSystem::SArray<Pending> m_arrayPending;
};

namespace {

// Copies the frame's outermost pixels into the gutter around its place.
void ReplicateSheetBorder(ZGLImageBuffer* sheet, const ZGLImageBuffer* frame, const ZGLImageRect& place) {
  const int32_t w = place.w;
  const int32_t h = place.h;
  const int32_t x = place.x;
  const int32_t y = place.y;
  struct Strip {
    ZGLImageRect from;
    int32_t x;
    int32_t y;
  };
  // Four edges, then four corners. For a frame 4 wide and 3 high at 1, 1, its last row goes to y 4
  // and its last column to x 5.
  const Strip strips[] = {
      {{0, 0, w, 1}, x, y - 1},         {{0, h - 1, w, 1}, x, y + h},         {{0, 0, 1, h}, x - 1, y},
      {{w - 1, 0, 1, h}, x + w, y},     {{0, 0, 1, 1}, x - 1, y - 1},         {{w - 1, 0, 1, 1}, x + w, y - 1},
      {{0, h - 1, 1, 1}, x - 1, y + h}, {{w - 1, h - 1, 1, 1}, x + w, y + h},
  };
  for (const Strip& strip : strips) {
    zglConvertImageBuffer(sheet, frame, strip.x, strip.y, &strip.from);
  }
}

}  // namespace

void ZGLMultiImage::SheetPacker::Flush() {
  if (m_arrayPending.GetLength() != 0) {
    ZGLImageInfo info{};
    info.format = m_nFormat;
    info.depth = m_nDepth;
    info.width = static_cast<int32_t>(std::min<int64_t>(RoundUpPowerOf2(std::max(m_nRight, m_nX)), INT32_MAX));
    info.height =
        static_cast<int32_t>(std::min<int64_t>(RoundUpPowerOf2(std::max(m_nBottom, m_nRowTop + m_nRowHeight)), INT32_MAX));
    ZGLImageBuffer* sheet = zglCreateImageBuffer(&info, m_nSheetFlags);
    for (const Pending& pending : m_arrayPending) {
      ZGLImageBuffer* frame = m_image.m_arrayFrames[pending.index];
      if (sheet == nullptr) {
        // No sheet could be made: the frame is converted on its own.
        ZGLImageBuffer* converted = zglNormalizeImageBufferFormat(frame, m_nFormat, m_nDepth, 0, 0, 0);
        if (converted != frame) {
          m_image.ReplaceFrame(pending.index, converted);
        }
        continue;
      }
      zglConvertImageBuffer(sheet, frame, pending.place.x, pending.place.y, nullptr);
      // The sheet takes the name of the first frame that has one.
      if (sheet->pName == nullptr && frame->pName != nullptr) {
        zglSetImageBufferName(sheet, frame->pName);
      }
      // Only frames without alpha get their edge pixels repeated, so that filtering at an edge
      // blends in the frame's own colours. Around frames with alpha the gutter is left as created.
      if ((frame->format & formatFlagAlpha) == 0) {
        ReplicateSheetBorder(sheet, frame, pending.place);
      }
      // Comes last, because replacing the frame may free the record that the steps above still
      // read.
      m_image.ReplaceFrame(pending.index, zglNewImageBufferView(sheet, &pending.place, stereoBoth));
    }
    zglReleaseImageBuffer(sheet);
  }
  // The list and the position are cleared together, so the packer can go on with an empty sheet.
  m_arrayPending.RemoveAll();
  m_nX = m_nRowTop = m_nRowHeight = m_nRight = m_nBottom = 0;
}

void ZGLMultiImage::PackFramesIntoSheets(uint32_t format, uint32_t depth, int maxWidth, int maxHeight) {
  // The caller has checked that this frame exists. All that is needed from it is read before the
  // loop below, which may replace and free it.
  const ZGLImageBuffer* first = m_arrayFrames[0];
  format = format != 0 ? format : first->format;
  depth = depth != 0 ? depth : first->depth;
  int64_t width = maxWidth;
  int64_t height = maxHeight;
  // Without limits from the caller, a sheet size is estimated from the total area of all cells,
  // gutters included.
  if (maxWidth == 0 && maxHeight == 0) {
    const int64_t cellWidth = int64_t{first->width} + 2;
    const int64_t cellHeight = int64_t{first->height} + 2;
    const int64_t count = m_arrayFrames.GetLength();
    const double area = static_cast<double>(cellWidth) * static_cast<double>(cellHeight) * static_cast<double>(count);
    // Picks a power of two near the side of a square of that area. Ten frames of 62 by 62 make
    // cells of 64 and an area of 40960, whose side is about 202; log2 is 7.66, plus 0.3 rounds to
    // 8, so 256. That gives 4 columns and 3 rows, and a sheet of 256 by 256.
    const auto k = static_cast<int>(std::lround(std::log2(std::sqrt(area)) + 0.3));
    // At least one column is kept, even if a single cell is wider than the estimate.
    const int64_t columns = std::max<int64_t>((int64_t{1} << std::clamp(k, 0, 62)) / cellWidth, 1);
    const int64_t rows = (count + columns - 1) / columns;
    width = RoundUpPowerOf2(columns * cellWidth);
    height = RoundUpPowerOf2(rows * cellHeight);
  }
  // Only the low 32 flag bits are passed on; the layer index that BuildLayeredViews stores above
  // them does not belong on a sheet.
  SheetPacker packer(*this, format, depth, first->recordFlags & 0xFFFFFFFFu, width, height);
  for (unsigned i = 0; i < m_arrayFrames.GetLength(); ++i) {
    ZGLImageBuffer* frame = m_arrayFrames[i];
    // Empty slots are skipped and keep their number. A frame too large for a sheet is converted on
    // its own below.
    if (frame == nullptr || packer.Place(i, *frame)) {
      continue;
    }
    ZGLImageBuffer* converted = zglNormalizeImageBufferFormat(frame, format, depth, 0, 0, 0);
    if (converted != frame) {
      ReplaceFrame(i, converted);
    }
  }
  // The last sheet is still pending at this point; without this call its frames would stay
  // unconverted.
  packer.Flush();
}

}  // namespace ZorvikGL
