// ZorvikGL::ZGLSpriteAnimator.
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"

#include <memory>

#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_multi_image.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_stored_path.h"

namespace ZorvikGL {

// Plays the frames of an image on a sprite. Loading or attaching an image installs two views of
// it, copies its frame sequence and resets the loop state; AttachSprite then passes both views to
// a sprite. FrameUpdate collects elapsed time, turns it into whole steps, applies the loop limits
// and selects the same frame on both views. The record holds the file name and loop state but no
// pixels, so ReadObject loads the image again by name.
ZGL_IMPLEMENT_DYNCREATE(ZGLSpriteAnimator, "ZorvikGL::ZGLSpriteAnimator", ZGLSprite::Imager, zglNewSpriteAnimator)

namespace {
// Six fields of four bytes each, as WriteObject puts them after the name.
constexpr unsigned kLoopBytes = 24;
}  // namespace

ZGLSpriteAnimator::ZGLSpriteAnimator(const ZGLSpriteAnimator& source)
    : ZGLSprite::Imager(source),
      m_nLoopCount(source.m_nLoopCount),
      m_nLoopStart(source.m_nLoopStart),
      m_nLoopEnd(source.m_nLoopEnd),
      m_msecPass(source.m_msecPass),
      m_msecAccumulated(source.m_msecAccumulated),
      m_nPosition(source.m_nPosition),
      m_strFileName(source.m_strFileName),
      m_arraySequence(source.m_arraySequence) {
  if (source.m_pMainImage != nullptr) {
    m_pMainImage = source.m_pMainImage->NewReference(nullptr, -1, 0);
  }
  if (source.m_pSecondImage != nullptr) {
    m_pSecondImage = source.m_pSecondImage->NewReference(nullptr, -1, 1);
  }
  // The views made above are new references, so the copied position has to be selected on them
  // explicitly.
  for (ZGLImageObject* image : {m_pMainImage, m_pSecondImage}) {
    if (image != nullptr) {
      image->SelectFrame(m_nPosition, 0);
    }
  }
}

ZGLSpriteAnimator::~ZGLSpriteAnimator() { TakeImages(nullptr, nullptr); }

ZGLObject* ZGLSpriteAnimator::Duplicate() { return new ZGLSpriteAnimator(*this); }

// Takes ownership of both arguments and deletes the views held before. Neither argument may be a
// view already held, as it would be deleted and then stored.
void ZGLSpriteAnimator::TakeImages(ZGLImageObject* main, ZGLImageObject* second) {
  delete m_pMainImage;
  delete m_pSecondImage;
  m_pMainImage = main;
  m_pSecondImage = second;
}

void ZGLSpriteAnimator::ReadSequence(ZGLImageObject* image) {
  const unsigned length = image->GetSequenceLength();
  m_arraySequence.SetLength(0);
  // An empty or oversized table leaves the sequence empty, and FrameUpdate then counts plain
  // frames instead.
  if (length == 0 || length > SSystem::kMaxImageSequenceEntries) {
    return;
  }
  SSystem::SArray<int> table;
  table.SetLength(length);
  const unsigned filled = image->GetSequenceTable(table.GetData(), length);
  // The image may fill fewer entries than it announced: with a length of 5 and 3 filled, 3 are
  // kept.
  m_arraySequence.SetLength(filled < length ? filled : length);
  for (unsigned i = 0; i < m_arraySequence.GetLength(); ++i) {
    m_arraySequence[i] = static_cast<uint32_t>(table[i]);
  }
}

// Runs after a new image is installed, so limits meant for the previous one do not carry over.
// Loop settings of the caller's own must therefore be made after loading or attaching.
void ZGLSpriteAnimator::ResetLoop() {
  m_nLoopCount = -1;
  m_nLoopStart = 0;
  m_nLoopEnd = 0;
  m_nPosition = 0;
  m_msecPass = 0;
  m_msecAccumulated = 0;
}

int ZGLSpriteAnimator::LoadImageFile(const char16_t* path) {
  // A null path is passed on as a null file, so both cases fail in one place.
  SSystem::SFileInterface* file =
      path != nullptr ? SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead)
                      : nullptr;
  return LoadImageFrom(file, path);
}

int ZGLSpriteAnimator::LoadImageFrom(SSystem::SFileInterface* file, const char16_t* path) {
  // Owns the file from the start, so it is released on the failure return as well as on success.
  std::unique_ptr<SSystem::SFileInterface> opened(file);
  auto* image = new ZGLImage;
  image->SetImageObject(new ZGLMultiImage, true);
  // Decoding comes before any member is changed; on failure the previous image, name and loop
  // state remain.
  if (image->DecodeImageFile(file, path) != 0) {
    delete image;
    return 1;
  }
  m_strFileName = path;
  // The decoded image itself becomes the main view, and the second is a reference made from it.
  TakeImages(image, image->NewReference(nullptr, -1, 1));
  ReadSequence(image);
  ResetLoop();
  return 0;
}

void ZGLSpriteAnimator::AttachImage(ZGLImageObject* image, const ZGLImageRect* region) {
  // The name is cleared first because the new image need not come from that file, and a later read
  // would load the old one.
  m_strFileName.Empty();
  if (image == nullptr) {
    m_arraySequence.SetLength(0);
    TakeImages(nullptr, nullptr);
    // A count of zero makes FrameUpdate return at once.
    m_nLoopCount = 0;
    return;
  }
  TakeImages(image->NewReference(region, -1, 0), image->NewReference(region, -1, 1));
  ReadSequence(image);
  ResetLoop();
}

void ZGLSpriteAnimator::AttachNamedImage(ZGLImageObject* image, const char16_t* fileName) {
  // AttachImage empties the file name, so the new name can be stored only afterwards.
  AttachImage(image, nullptr);
  if (image != nullptr && fileName != nullptr) {
    m_strFileName = fileName;
  }
}

void ZGLSpriteAnimator::AttachSprite(ZGLSprite* sprite) { sprite->SetImage(m_pMainImage, m_pSecondImage); }

void ZGLSpriteAnimator::FrameUpdate(ZGLSprite* sprite, uint32_t msecElapsed) {
  if (m_pMainImage == nullptr || m_nLoopCount == 0) {
    return;
  }
  // A pass duration set by the caller takes precedence over the image's own timing.
  const uint64_t total = m_msecPass != 0 ? m_msecPass : static_cast<uint64_t>(m_pMainImage->GetTotalTime());
  if (total == 0 || total > UINT32_MAX) {
    return;
  }
  uint64_t frames = m_arraySequence.GetLength();
  // A sequence of one entry gives nothing to step through, so the image's frame count is tried
  // before giving up.
  if (frames < 2) {
    frames = m_pMainImage->GetFrameCount();
  }
  if (frames < 2) {
    return;
  }
  m_msecAccumulated += msecElapsed;
  // With 10 frames in 1000 ms and 250 ms collected, step is 250 · 10 / 1000 = 2. The subtraction
  // below then takes off 200 ms and keeps 50 for the next call, so short updates are not lost.
  const uint64_t step = uint64_t{m_msecAccumulated} * frames / total;
  if (step == 0) {
    return;
  }
  uint64_t position = m_nPosition + step;
  m_msecAccumulated -= static_cast<uint32_t>(step * total / frames);
  const uint64_t end = m_nLoopEnd != 0 ? m_nLoopEnd : frames;
  if (position >= end) {
    const uint64_t over = position - end;
    // Reaching the end uses up one pass; the endless count of -1 is not touched.
    if (m_nLoopCount > 0) {
      --m_nLoopCount;
    }
    const uint64_t start = m_nLoopStart;
    // This test also keeps period above zero for the divisions below.
    if (start < end) {
      const uint64_t period = end - start;
      if (m_nLoopCount > 0) {
        // One long update may span several passes. With start 2, end 5, count 3 and position 9,
        // over is 4 and the count drops to 2; 4 / 3 = 1 more pass leaves 1, and the position
        // becomes 2 + 4 % 3 = 3.
        const uint64_t passes = over / period;
        if (passes >= static_cast<uint64_t>(m_nLoopCount)) {
          m_nLoopCount = 0;
          // When the passes run out, the animation rests on the last position of the loop, not on
          // its start.
          position = end - 1;
        } else {
          m_nLoopCount -= static_cast<int>(passes);
          position = start + over % period;
        }
      } else if (m_nLoopCount == 0) {
        position = end - 1;
      } else {
        position = start + over % period;
      }
    } else {
      position = m_nLoopCount == 0 ? end - 1 : start + over;
    }
  }
  // Without a sequence entry for it, the position itself serves as the frame number.
  const uint32_t frame =
      position < m_arraySequence.GetLength() ? m_arraySequence[static_cast<unsigned>(position)] : static_cast<uint32_t>(position);
  m_pMainImage->SelectFrame(frame, 0);
  if (m_pSecondImage != nullptr) {
    m_pSecondImage->SelectFrame(frame, 0);
  }
  m_nPosition = frame;
  sprite->PostUpdate();
}

int ZGLSpriteAnimator::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  writer.String(m_strFileName);
  // A count of -1 is stored as 4294967295, and I32 in ReadObject turns it back into -1.
  writer.U32(static_cast<uint32_t>(m_nLoopCount)).U32(m_nLoopStart).U32(m_nLoopEnd).U32(m_msecPass);
  writer.U32(m_msecAccumulated).U32(m_nPosition);
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSpriteAnimator::ReadObject(SSystem::SFileInterface* file) {
  SSystem::SString name;
  if (!zglReadBoundedString(file, name, SSystem::kMaxStreamTextUnits)) {
    return 1;
  }
  // The image must be loaded before the loop fields are read, because LoadImageFrom resets them.
  // An empty name skips loading, and a failed load still goes on to the loop fields, so the whole
  // record is consumed.
  if (!name.IsEmpty() && LoadImageFrom(ZGLStoredPathScope::OpenStoredFile(name), name) != 0) {
    SSystem::SArray<char> bytes;
    SSystem::Trace("failed to load image '%s'\n", name.ConvertToMultiByte(bytes));
  }
  ZGLRecordReader reader;
  if (!reader.Load(file, kLoopBytes)) {
    return 1;
  }
  m_nLoopCount = reader.I32();
  m_nLoopStart = reader.U32();
  m_nLoopEnd = reader.U32();
  m_msecPass = reader.U32();
  m_msecAccumulated = reader.U32();
  m_nPosition = reader.U32();
  return 0;
}

}  // namespace ZorvikGL
