// A picture that several clients code from, with each client's view of the
// picture it coded last.
#include "app/zgl_capture_layer.h"

#include <algorithm>
#include <cstring>

#include "app/zgl_screen_capture.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_image_memory.h"

namespace ZorvikGL {

namespace {

constexpr int kSide = ZGLCaptureLayer::kBlockSide;
// One saved block: 16 rows of 16 words.
constexpr int64_t kSavedPitch = kSide * 4;
constexpr size_t kSavedBytes = kSide * kSavedPitch;
// Saved blocks past this many bytes are given back when a viewer drops
// them; fewer are kept for its next lag.
constexpr size_t kSavedBytesKept = 256 * kSavedBytes;

// A black record of width × height 32-bit pixels, rows packed from the top,
// in shared image memory when shared is set; null without memory.
ZGLImageBuffer* NewPicture(int width, int height, bool shared) {
  const ZGLImageInfo info = ZGLScreenCapture::GetPictureInfo(width, height);
  ZGLImageBuffer* record = zglCreateImageBuffer(&info, recordFlagExactPitch | (shared ? recordFlagNoPixelMemory : 0));
  if (record == nullptr) {
    return nullptr;
  }
  const int64_t bytes = int64_t{record->pitchLine} * record->height;
  if (shared) {
    record->pPixels = static_cast<uint8_t*>(zglAllocSharedImageMemory(bytes));
    if (record->pPixels == nullptr) {
      zglReleaseImageBuffer(record);
      return nullptr;
    }
    record->recordFlags &= ~recordFlagNoPixelMemory;
  }
  std::memset(record->pPixels, 0, static_cast<size_t>(bytes));
  return record;
}

void CopyBlock(uint8_t* to, int64_t toPitch, const uint8_t* from, int64_t fromPitch, int columns, int rows) {
  for (int y = 0; y < rows; ++y) {
    std::memcpy(to + y * toPitch, from + y * fromPitch, static_cast<size_t>(columns) * 4);
  }
}

bool SameBlock(const uint8_t* a, const uint8_t* b, int64_t pitch, int columns, int rows) {
  for (int y = 0; y < rows; ++y) {
    if (std::memcmp(a + y * pitch, b + y * pitch, static_cast<size_t>(columns) * 4) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

const uint8_t* ZGLCaptureLayer::Viewer::Saved(unsigned block) const {
  if (block >= m_slotOf.size() || m_slotOf[block] == 0) {
    return nullptr;
  }
  return m_saved.data() + (m_slotOf[block] - 1) * kSavedBytes;
}

uint8_t* ZGLCaptureLayer::Viewer::Save(unsigned block) {
  if (block >= m_slotOf.size()) {
    m_slotOf.resize(block + 1, 0);
  }
  if (m_slotOf[block] == 0) {
    m_slotOf[block] = static_cast<uint32_t>(m_saved.size() / kSavedBytes + 1);
    m_saved.resize(m_saved.size() + kSavedBytes);
  }
  return m_saved.data() + (m_slotOf[block] - 1) * kSavedBytes;
}

void ZGLCaptureLayer::Viewer::DropSaved() {
  m_bComplete = false;
  if (m_saved.empty()) {
    return;
  }
  std::fill(m_slotOf.begin(), m_slotOf.end(), 0);
  m_saved.clear();
  if (m_saved.capacity() > kSavedBytesKept) {
    m_saved.shrink_to_fit();
    m_slotOf = std::vector<uint32_t>();
  }
}

ZGLCaptureLayer::~ZGLCaptureLayer() {
  for (Viewer* viewer : m_viewers) {
    viewer->m_pLayer = nullptr;
  }
  Free();
}

void ZGLCaptureLayer::Free() {
  if (m_pCurrent != nullptr) {
    zglReleaseImageBuffer(m_pCurrent);
  }
  if (m_pPrevious != nullptr) {
    zglReleaseImageBuffer(m_pPrevious);
  }
  m_pCurrent = m_pPrevious = nullptr;
  m_nWidth = m_nHeight = 0;
  m_nAcross = m_nDown = 0;
  m_changedAt.clear();
  m_changedLast.clear();
}

bool ZGLCaptureLayer::Resize(int width, int height, bool shared) {
  if (m_pCurrent != nullptr && width == m_nWidth && height == m_nHeight) {
    return true;
  }
  Free();
  ++m_nResizes;
  for (Viewer* viewer : m_viewers) {
    viewer->m_nCoded = -1;
    // A picture saved whole stays: it is the viewer's own. Any other viewer
    // has nothing to compare with.
    if (!viewer->m_bComplete) {
      viewer->DropSaved();
      viewer->m_nCodedWidth = viewer->m_nCodedHeight = 0;
    }
  }
  if (width <= 0 || height <= 0) {
    return false;
  }
  m_pCurrent = NewPicture(width, height, shared);
  m_pPrevious = m_pCurrent != nullptr ? NewPicture(width, height, false) : nullptr;
  if (m_pPrevious == nullptr) {
    Free();
    return false;
  }
  m_nWidth = width;
  m_nHeight = height;
  m_nAcross = static_cast<unsigned>((width + kSide - 1) / kSide);
  m_nDown = static_cast<unsigned>((height + kSide - 1) / kSide);
  m_changedAt.assign(size_t{m_nAcross} * m_nDown, 0);
  return true;
}

uint8_t* ZGLCaptureLayer::PreviousBlock(unsigned block) const {
  const int64_t x = int64_t{kSide} * (block % m_nAcross), y = int64_t{kSide} * (block / m_nAcross);
  return m_pPrevious->pPixels + y * m_pPrevious->pitchLine + x * 4;
}

int ZGLCaptureLayer::BlockColumns(unsigned block) const {
  return std::min(kSide, m_nWidth - kSide * static_cast<int>(block % m_nAcross));
}

int ZGLCaptureLayer::BlockRows(unsigned block) const {
  return std::min(kSide, m_nHeight - kSide * static_cast<int>(block / m_nAcross));
}

void ZGLCaptureLayer::BeginUpdate() {
  if (m_pCurrent == nullptr) {
    return;
  }
  const int64_t pitch = m_pCurrent->pitchLine;
  const int64_t offset = m_pCurrent->pPixels - m_pPrevious->pPixels;
  for (const unsigned block : m_changedLast) {
    uint8_t* previous = PreviousBlock(block);
    const int columns = BlockColumns(block), rows = BlockRows(block);
    for (Viewer* viewer : m_viewers) {
      if (viewer->m_nCoded >= 0 && viewer->m_nCoded < m_nGeneration && viewer->Saved(block) == nullptr) {
        CopyBlock(viewer->Save(block), kSavedPitch, previous, pitch, columns, rows);
      }
    }
    CopyBlock(previous, pitch, previous + offset, pitch, columns, rows);
  }
  m_changedLast.clear();
  ++m_nGeneration;
}

void ZGLCaptureLayer::MarkWritten(const ZGLImageRect& rect) {
  if (m_pCurrent == nullptr) {
    return;
  }
  const int left = std::max(rect.x, 0), top = std::max(rect.y, 0);
  const int right = std::min<int64_t>(int64_t{rect.x} + rect.w, m_nWidth);
  const int bottom = std::min<int64_t>(int64_t{rect.y} + rect.h, m_nHeight);
  if (right <= left || bottom <= top) {
    return;
  }
  const int64_t pitch = m_pCurrent->pitchLine;
  const int64_t offset = m_pCurrent->pPixels - m_pPrevious->pPixels;
  for (unsigned row = static_cast<unsigned>(top / kSide); row <= static_cast<unsigned>((bottom - 1) / kSide); ++row) {
    for (unsigned column = static_cast<unsigned>(left / kSide); column <= static_cast<unsigned>((right - 1) / kSide);
         ++column) {
      const unsigned block = row * m_nAcross + column;
      if (m_changedAt[block] == m_nGeneration) {
        continue;
      }
      const uint8_t* previous = PreviousBlock(block);
      if (!SameBlock(previous + offset, previous, pitch, BlockColumns(block), BlockRows(block))) {
        m_changedAt[block] = m_nGeneration;
        m_changedLast.push_back(block);
      }
    }
  }
}

void ZGLCaptureLayer::Attach(Viewer& viewer) {
  viewer.m_pLayer = this;
  viewer.m_nCoded = -1;
  m_viewers.push_back(&viewer);
}

void ZGLCaptureLayer::Detach(Viewer& viewer) {
  m_viewers.erase(std::remove(m_viewers.begin(), m_viewers.end(), &viewer), m_viewers.end());
  viewer.m_pLayer = nullptr;
}

ZGLCaptureLayer::BlockPixels ZGLCaptureLayer::HeldBlock(const Viewer& viewer, unsigned block) const {
  if (const uint8_t* saved = viewer.Saved(block)) {
    return {saved, kSavedPitch};
  }
  if (viewer.m_nCoded == m_nGeneration) {
    return {PreviousBlock(block) + (m_pCurrent->pPixels - m_pPrevious->pPixels), m_pCurrent->pitchLine};
  }
  return {PreviousBlock(block), m_pPrevious->pitchLine};
}

void ZGLCaptureLayer::SaveWhole(Viewer& viewer, const ZGLCaptureLayer& from, int width, int height) {
  if (viewer.m_bComplete) {
    return;
  }
  if (viewer.m_pLayer != &from || from.m_pCurrent == nullptr || viewer.m_nCoded < 0 ||
      viewer.m_nCodedWidth != from.m_nWidth || viewer.m_nCodedHeight != from.m_nHeight || width != from.m_nWidth ||
      height != from.m_nHeight) {
    viewer.DropSaved();
    return;
  }
  const unsigned count = from.GetBlockCount();
  std::vector<uint32_t> slotOf(count);
  std::vector<uint8_t> saved(size_t{count} * kSavedBytes);
  for (unsigned block = 0; block < count; ++block) {
    const BlockPixels held = from.HeldBlock(viewer, block);
    slotOf[block] = block + 1;
    CopyBlock(saved.data() + block * kSavedBytes, kSavedPitch, held.pixels, held.pitch, from.BlockColumns(block),
              from.BlockRows(block));
  }
  viewer.m_slotOf.swap(slotOf);
  viewer.m_saved.swap(saved);
  viewer.m_bComplete = true;
}

unsigned ZGLCaptureLayer::GetPreviousBlocks(const Viewer& viewer, BlockPixels* blocks) const {
  const unsigned count = GetBlockCount();
  unsigned changed = 0;
  for (unsigned block = 0; block < count; ++block) {
    if (viewer.m_nCoded >= 0 && m_changedAt[block] <= viewer.m_nCoded) {
      blocks[block] = {nullptr, 0};
      continue;
    }
    // A viewer with nothing coded here and nothing saved codes a full frame:
    // what it is given then is never read.
    blocks[block] = HeldBlock(viewer, block);
    ++changed;
  }
  return changed;
}

void ZGLCaptureLayer::SetCoded(Viewer& viewer) const {
  viewer.m_nCoded = m_nGeneration;
  viewer.m_nCodedWidth = m_nWidth;
  viewer.m_nCodedHeight = m_nHeight;
  viewer.DropSaved();
}

}  // namespace ZorvikGL
