// A picture that several clients code from, with each client's view of the
// picture it coded last.
#include "app/zgl_capture_layer.h"

#include <algorithm>
#include <cstring>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_screen_capture.h"
#include "app/zgl_video_row_coder.h"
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
  m_facts.clear();
  m_factsOf.clear();
  DropSharedIntra();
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
  m_factsOf.assign(m_changedAt.size(), 0);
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
    m_factsOf[block] = 0;
  }
  m_changedLast.clear();
  m_facts.clear();
  ++m_nGeneration;
}

void ZGLCaptureLayer::EndUpdate() {
  using Coder = ZGLMediaStreamingServer::Instance;
  if (m_pCurrent == nullptr) {
    return;
  }
  // Facts of a full change are a few MiB: kept for the next only while
  // changes that large go on.
  if (m_facts.capacity() > 4 * m_changedLast.size() && m_facts.capacity() > 1024) {
    std::vector<BlockFacts>().swap(m_facts);
  }
  m_facts.resize(m_changedLast.size());
  const int64_t pitch = m_pCurrent->pitchLine;
  const int64_t offset = m_pCurrent->pPixels - m_pPrevious->pPixels;
  alignas(16) int16_t current[Coder::kBlockSamples];
  alignas(16) int16_t previous[Coder::kBlockSamples];
  for (size_t i = 0; i < m_changedLast.size(); ++i) {
    const unsigned block = m_changedLast[i];
    const uint8_t* before = PreviousBlock(block);
    const int columns = BlockColumns(block), rows = BlockRows(block);
    BlockFacts& facts = m_facts[i];
    Coder::ExtractBlockPixels(current, before + offset, pitch, columns, rows);
    if (columns == kSide && rows == kSide) {
      ZGLVideoRowCoder::PixelDifferences(before + offset, pitch, before, pitch, facts.sum, facts.peak);
    } else {
      Coder::ExtractBlockPixels(previous, before, pitch, columns, rows);
      ZGLVideoRowCoder::SquaredDifferences(current, previous, facts.sum, facts.peak);
    }
    Coder::SamplesToPlanes(facts.planes, current);
    m_factsOf[block] = static_cast<uint32_t>(i + 1);
    if (!m_sharedIntra.empty()) {
      for (int shift = 0; shift < kSharedShifts; ++shift) {
        m_sharedIntra[size_t{block} * kSharedShifts + static_cast<size_t>(shift)] = SharedIntra();
      }
    }
  }
}

const ZGLCaptureLayer::BlockFacts* ZGLCaptureLayer::FindFacts(unsigned block) const {
  const uint32_t index = block < m_factsOf.size() ? m_factsOf[block] : 0;
  return index == 0 ? nullptr : &m_facts[index - 1];
}

void ZGLCaptureLayer::DropSharedIntra() { std::vector<SharedIntra>().swap(m_sharedIntra); }

void ZGLCaptureLayer::AdoptIntraTables(const int16_t* luma, const int16_t* chroma) {
  if (!KeepsIntra() || m_pCurrent == nullptr) {
    DropSharedIntra();
    return;
  }
  if (!m_sharedIntra.empty() && SharesIntra(luma, chroma)) {
    return;
  }
  std::copy(luma, luma + 64, m_intraTables[0]);
  std::copy(chroma, chroma + 64, m_intraTables[1]);
  DropSharedIntra();
  m_sharedIntra.resize(m_changedAt.size() * kSharedShifts);
}

bool ZGLCaptureLayer::SharesIntra(const int16_t* luma, const int16_t* chroma) const {
  return !m_sharedIntra.empty() && std::equal(luma, luma + 64, m_intraTables[0]) &&
         std::equal(chroma, chroma + 64, m_intraTables[1]);
}

bool ZGLCaptureLayer::FindIntra(unsigned block, int shift, IntraBits& intra) const {
  if (shift < 0 || shift >= kSharedShifts || m_sharedIntra.empty()) {
    return false;
  }
  std::lock_guard<std::mutex> guard(m_intraLocks[block % kIntraLocks]);
  const SharedIntra& shared = m_sharedIntra[size_t{block} * kSharedShifts + static_cast<size_t>(shift)];
  if (shared.generation != m_changedAt[block] || shared.bytes == nullptr) {
    return false;
  }
  // Kept codings change only when the block does, under the exclusive lock:
  // the bytes stay while the caller holds the lock shared.
  intra = {shared.bytes.get(), shared.bits};
  return true;
}

void ZGLCaptureLayer::ShareIntra(unsigned block, int shift, const uint8_t* bytes, uint32_t bits) {
  if (shift < 0 || shift >= kSharedShifts || m_sharedIntra.empty()) {
    return;
  }
  std::lock_guard<std::mutex> guard(m_intraLocks[block % kIntraLocks]);
  SharedIntra& shared = m_sharedIntra[size_t{block} * kSharedShifts + static_cast<size_t>(shift)];
  if (shared.generation == m_changedAt[block] && shared.bytes != nullptr) {
    return;
  }
  // Whole words, and one more that a reader of whole words may touch.
  const size_t length = (size_t{bits} + 31) / 32 * 4 + 4;
  shared.bytes.reset(new uint8_t[length]);
  std::memcpy(shared.bytes.get(), bytes, (size_t{bits} + 7) / 8);
  std::memset(shared.bytes.get() + (size_t{bits} + 7) / 8, 0, length - (size_t{bits} + 7) / 8);
  shared.bits = bits;
  shared.generation = m_changedAt[block];
}

size_t ZGLCaptureLayer::GetSharedIntraBytes() const {
  size_t bytes = 0;
  for (const SharedIntra& shared : m_sharedIntra) {
    bytes += shared.bytes != nullptr ? (size_t{shared.bits} + 31) / 32 * 4 + 4 : 0;
  }
  return bytes;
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
  if (!KeepsIntra()) {
    DropSharedIntra();
  }
}

ZGLCaptureLayer::BlockPixels ZGLCaptureLayer::HeldBlock(const Viewer& viewer, unsigned block) const {
  if (const uint8_t* saved = viewer.Saved(block)) {
    return {saved, kSavedPitch, nullptr};
  }
  if (viewer.m_nCoded == m_nGeneration) {
    return {PreviousBlock(block) + (m_pCurrent->pPixels - m_pPrevious->pPixels), m_pCurrent->pitchLine, nullptr};
  }
  return {PreviousBlock(block), m_pPrevious->pitchLine, nullptr};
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
      blocks[block] = {nullptr, 0, nullptr};
      continue;
    }
    // A viewer with nothing coded here and nothing saved codes a full frame:
    // what it is given then is never read.
    blocks[block] = HeldBlock(viewer, block);
    if (blocks[block].pixels == PreviousBlock(block) && m_changedAt[block] == m_nGeneration) {
      blocks[block].facts = FindFacts(block);
    }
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
