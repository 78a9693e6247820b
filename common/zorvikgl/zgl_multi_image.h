// ZorvikGL::ZGLMultiImage: the general image object: an array of frames
// (image buffer records), a sequence table that maps play time to frames and
// a duration. The selected frame sits in the smart image's buffer, so that
// locking, counterparts and references work on it. It also builds the
// layouts that keep several frames in one buffer (cube maps, 3D textures,
// texture arrays, multisample buffers) and packs animation frames into
// shared sheets.
#pragma once

#include "common/system/s_array.h"
#include "common/zorvikgl/zgl_smart_image.h"

namespace ZorvikGL {

// Frames must not be replaced while another thread locks or normalises the
// image; locking itself is the smart image's.
class ZORVIK_API ZGLMultiImage : public ZGLSmartImage {
  VKL_DECLARE_RUNTIME_CLASS(ZGLMultiImage, ZGLSmartImage)

 public:
  ZGLMultiImage() = default;
  ~ZGLMultiImage() override;

  unsigned GetFrameCount() override;
  unsigned GetSequenceLength() override;
  unsigned GetSequenceTable(int* table, unsigned count) override;
  int64_t GetTotalTime() override;
  // The frame shown at ms: through the sequence table when there is one,
  // else spread evenly over the duration (ms past its end: the last).
  int FrameFromMilliSec(int64_t ms) override;
  // Selects a frame (a side-by-side frame's half other than stereoRight as a
  // view of that half); a frame out of range selects none. 0, or 1 when the
  // half's view cannot be made.
  int SelectFrame(unsigned frame, int half) override;
  int GetSelectedFrame(int* half) override;
  int ReadFrameBuffer(const ZGLImageInfo* info, void* pixels, unsigned frame, int half) override;
  // frame < 0: a copy of this image (views of rect or half of each frame);
  // a frame: a smart image over a view of it.
  ZGLImageObject* NewReference(const ZGLImageRect* rect, int frame, int half) override;
  // Also merges the frames into one cube, 3D or array root when asked.
  int NormalizeToTexture(uint32_t bufferFlags) override;
  int NormalizeToMipmapTexture(uint32_t bufferFlags) override;
  int NormalizeToRenderTarget(uint32_t bufferFlags) override;
  int DenormalizeForTexture(uint32_t bufferFlags) override;
  // frameCount frames, or the layered layouts the flags ask for. 1, holding
  // no frame, when the records cannot be made.
  int CreateBuffer(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount, int64_t durationMs) override;
  using ZGLImageObject::CreateBuffer;
  // The bytes of pixel memory CreateBuffer would take for the same
  // arguments, without making anything (0 when it would refuse them): what
  // a reader of stored sizes weighs against its cap first.
  static uint64_t GetCreationBytes(const ZGLImageInfo* info, uint64_t bufferFlags, unsigned frameCount);
  void ReleaseBuffer() override;
  void SetSequenceTable(const int* table, unsigned count) override;
  void SetAnimationDuration(int ms) override;
  int NormalizeFormat(uint32_t format, uint32_t depth, uint32_t flags, int maxWidth, int maxHeight) override;
  ZGLImageObject* NewAnimationReference(ZGLImageRect* regions, unsigned count) override;
  int GetReferenceOffset(ZGLImageRect* out, int frame) override;
  ZGLImageObject* GetReferenceRegion(ZGLImageRect* out, int frame) override;
  int ReferImage(int frame, ZGLImageObject* source, const ZGLImageRect* rect) override;

  // The record of a frame (not a new reference), or null.
  ZGLImageBuffer* GetFrameBuffer(unsigned frame) const {
    return frame < m_arrayFrames.GetLength() ? m_arrayFrames[frame] : nullptr;
  }

 protected:
  // Releases every frame and empties the array.
  void ReleaseFrames();
  // Replaces frame i by record (taking over the caller's reference).
  void ReplaceFrame(unsigned i, ZGLImageBuffer* record);
  // Rebuilds the layout of every frame that is not a view (with views, of
  // every frame), selecting the selected frame again afterwards.
  void RebuildFrames(uint64_t recordFlags, bool views);
  // Replaces the frames by count views of one layered root shaped like the
  // selected frame (a cube's faces, or 3D or array layers), copying each
  // old frame into its view. False, changing nothing, when that root
  // cannot be made.
  bool MergeFrames(uint64_t recordFlags, unsigned count, bool cube);
  // Packs the frames into sheets (normalizeFormatMergeAnimation).
  void PackFramesIntoSheets(uint32_t format, uint32_t depth, int maxWidth, int maxHeight);
  class SheetPacker;

  SSystem::SArray<ZGLImageBuffer*> m_arrayFrames;  // one reference to each non-null frame
  SSystem::SArray<int> m_arraySequence;            // frame numbers
  int64_t m_nDuration = 0;                         // milliseconds
  int m_nSelectedFrame = -1;
  int m_nSelectedHalf = -1;
};

}  // namespace ZorvikGL
