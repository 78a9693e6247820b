// Block rows of a video frame coded in parallel.
#include "app/zgl_video_row_coder.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

#include "app/zgl_streaming_byte_output.h"
#include "app/zgl_video_bit_writer.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/system/s_parallel_procedure.h"
#include "common/zorvikgl/zgl_image_buffer.h"

namespace ZorvikGL {

namespace {

using RowInstance = ZGLMediaStreamingServer::Instance;

// The bit writer's buffer for one row.
constexpr unsigned kRowBitBuffer = 4096;
// Zero bytes after a row's bits, so that whole words can be read from any
// block's bits.
constexpr unsigned kRowReadMargin = 8;
// Rows that held more than this give their bytes back after the frame.
constexpr unsigned kRowBytesKept = 64 * 1024;
// Once the intra cache found less than one block in kCacheUsefulShare of
// those it was asked for in kCacheProbeRounds rounds in a row, only every
// kCacheProbeRounds-th round uses it, till one finds enough again.
constexpr unsigned kCacheUsefulShare = 8;
constexpr unsigned kCacheProbeRounds = 8;

// Whether the block of picture at (x, y) has the bytes of previous.
bool SameBlockPixels(const ZGLImageBuffer* picture, int x, int y, const ZGLCaptureLayer::BlockPixels& previous) {
  // The block is cut at the right and bottom edges of the picture. With a width of 1000 the block
  // at x = 992 has 8 columns, so 32 bytes of each row are compared.
  const int64_t columns = std::min<int64_t>(RowInstance::kBlockSide, picture->width - x);
  const int64_t rows = std::min<int64_t>(RowInstance::kBlockSide, picture->height - y);
  const size_t bytes = static_cast<size_t>(columns * 4);
  for (int64_t row = 0; row < rows; ++row) {
    // All four bytes of a pixel count here, so a block that differs only in the fourth byte is not
    // the same and goes on to the comparison of samples.
    const uint8_t* pa = picture->pPixels + (y + row) * picture->pitchLine + int64_t{x} * 4;
    if (std::memcmp(pa, previous.pixels + row * previous.pitch, bytes) != 0) {
      return false;
    }
  }
  return true;
}

}  // namespace

// Hands out the rows of a frame to the threads.
class ZGLVideoRowCoder::Procedure : public SSystem::SParallelProcedure {
 public:
  // Holds references only: coder and frame must outlive Execute.
  Procedure(ZGLVideoRowCoder& coder, const Frame& frame) : m_coder(coder), m_frame(frame) {}
  // Claims the next row for the slot param, where the Process call with the same param finds it.
  // Slots must be distinct among the threads, and the plain counter counts on HasNext calls not
  // overlapping.
  bool HasNext(int param) override {
    if (m_nNext >= m_coder.m_rows.size()) {
      return false;
    }
    m_nClaimed[param] = m_nNext++;
    return true;
  }
  void Process(int param) override { m_coder.CodeRow(m_frame, m_nClaimed[param]); }

 private:
  ZGLVideoRowCoder& m_coder;
  const Frame& m_frame;
  unsigned m_nNext = 0;
  unsigned m_nClaimed[MAX_THREADS] = {};
};

// The bit stream of one row and the work space of its blocks. Each block's
// values start on a whole word, so that they can be shared and copied a word
// at a time.
struct ZGLVideoRowCoder::BlockWork {
  // The members are built in the order they are declared: output takes the row's array, and gamma
  // is given the address of bits.
  explicit BlockWork(SSystem::SArray<unsigned char>& into) : output(into), bits(kRowBitBuffer), gamma(&bits) {
    bits.AttachOutputStream(&output);
  }
  // The bits written to the row so far.
  uint64_t Position() const {
    // Whole bytes in the array, whole bytes still in the stream's buffer, then the loose bits.
    // With 4096 bytes in the array, 8 in the buffer and 5 loose bits this is 4104 * 8 + 5 = 32837.
    return (uint64_t{output.GetArray().GetLength()} + bits.GetFillLength()) * 8 +
           static_cast<uint64_t>(bits.GetBitCount());
  }
  // Brings the stream to a word boundary with zeros: 13 bits used in the last word take 19 more,
  // and a full word takes none. Callers read a block's length before this, so the padding is never
  // counted as the block's bits.
  void PadToWord() {
    if (const int used = bits.GetBitCount() % 32; used != 0) {
      bits.PutNBits(0, 32 - used);
    }
  }

  ZGLStreamingByteOutput output;
  OXMIR::ZGLEncodeBitStream bits;
  OXMIR::ZGLGammaEncodeContext gamma;
  alignas(16) int16_t samples[RowInstance::kBlockSamples];
  alignas(16) int16_t values[RowInstance::kBlockValues];
  // What the client shows of the block, from which CodeDifference takes the difference.
  alignas(16) int16_t shown[RowInstance::kBlockValues];
  // Overwritten by the next block that makes its own planes, so no entry may keep a pointer to it.
  alignas(16) uint8_t planes[ZGLVideoIntraCache::kPlaneBytes];
};

// The sum of the squared differences of a block's samples, and the largest single square. Both
// arrays must lie on 16-byte boundaries, as the loads are aligned ones.
void ZGLVideoRowCoder::SquaredDifferences(const int16_t* cur, const int16_t* prev, uint32_t& sum, uint32_t& peak) {
  // Differences of samples of 0 to 255 fit 16 bits, a pair of their squares
  // 32 bits, and each lane's sum of 96 pairs too.
  const __m128i zero = _mm_setzero_si128();
  __m128i total = zero, largest = zero;
  for (unsigned i = 0; i < RowInstance::kBlockSamples; i += 8) {
    const __m128i d = _mm_sub_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(cur + i)),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(prev + i)));
    total = _mm_add_epi32(total, _mm_madd_epi16(d, d));
    // The magnitude is the larger of d and -d; with d between -255 and 255 the negation cannot
    // overflow.
    largest = _mm_max_epi16(largest, _mm_max_epi16(d, _mm_sub_epi16(zero, d)));
  }
  FinishDifferences(total, largest, sum, peak);
}

// Does the same straight from pixels, without extracting samples. There is no cut at the picture's
// edge: all 16 rows of 64 bytes must be readable in both pictures. The loads are unaligned, so any
// address and pitch will do.
void ZGLVideoRowCoder::PixelDifferences(const uint8_t* cur, int64_t curPitch, const uint8_t* prev, int64_t prevPitch,
                                        uint32_t& sum, uint32_t& peak) {
  // The blue, green and red bytes of 16 rows of 16 pixels; the fourth byte
  // is no sample.
  const __m128i zero = _mm_setzero_si128();
  const __m128i colours = _mm_set1_epi32(0x00FFFFFF);
  __m128i total = zero, largest = zero;
  for (int row = 0; row < RowInstance::kBlockSide; ++row) {
    const auto* a = reinterpret_cast<const __m128i*>(cur + row * curPitch);
    const auto* b = reinterpret_cast<const __m128i*>(prev + row * prevPitch);
    for (int i = 0; i < 4; ++i) {
      const __m128i x = _mm_and_si128(_mm_loadu_si128(a + i), colours);
      const __m128i y = _mm_and_si128(_mm_loadu_si128(b + i), colours);
      // Bytes are widened to 16 bits before the subtraction, so that negative differences survive.
      const __m128i low = _mm_sub_epi16(_mm_unpacklo_epi8(x, zero), _mm_unpacklo_epi8(y, zero));
      const __m128i high = _mm_sub_epi16(_mm_unpackhi_epi8(x, zero), _mm_unpackhi_epi8(y, zero));
      total = _mm_add_epi32(total, _mm_add_epi32(_mm_madd_epi16(low, low), _mm_madd_epi16(high, high)));
      largest = _mm_max_epi16(largest, _mm_max_epi16(low, _mm_sub_epi16(zero, low)));
      largest = _mm_max_epi16(largest, _mm_max_epi16(high, _mm_sub_epi16(zero, high)));
    }
  }
  FinishDifferences(total, largest, sum, peak);
}

// Folds the vectors to one number each: the halves are combined, then neighbouring 32-bit lanes.
// That leaves two 16-bit magnitudes in the lowest lane of largest, and the shift brings the upper
// one down. If they are 40 and 90, the low half becomes 90 and peak is 8100.
void ZGLVideoRowCoder::FinishDifferences(__m128i total, __m128i largest, uint32_t& sum, uint32_t& peak) {
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(1, 0, 3, 2)));
  total = _mm_add_epi32(total, _mm_shuffle_epi32(total, _MM_SHUFFLE(2, 3, 0, 1)));
  largest = _mm_max_epi16(largest, _mm_shuffle_epi32(largest, _MM_SHUFFLE(1, 0, 3, 2)));
  largest = _mm_max_epi16(largest, _mm_shuffle_epi32(largest, _MM_SHUFFLE(2, 3, 0, 1)));
  largest = _mm_max_epi16(largest, _mm_srli_epi32(largest, 16));
  sum = static_cast<uint32_t>(_mm_cvtsi128_si32(total));
  const auto magnitude = static_cast<uint32_t>(_mm_cvtsi128_si32(largest) & 0xFFFF);
  peak = magnitude * magnitude;
}

// The limits are multiplied in 64 bits, so large ones cannot wrap. With limits of 4 (difference),
// 100 (intra) and 10000 (peak), a sum of 48 is skipped, 49 is coded as a difference and 1200 goes
// intra. One sample off by 101 goes intra as well, its square of 10201 being over the peak limit.
// The skip is tested first, so a small enough sum is skipped whatever its peak.
ZGLVideoRowCoder::BlockMode ZGLVideoRowCoder::ChooseMode(uint32_t sum, uint32_t peak, const Limits& limits) {
  if (sum <= uint64_t{12} * limits.difference) {
    return blockSkip;
  }
  if (peak > limits.peak || sum >= uint64_t{12} * limits.intra) {
    return blockIntra;
  }
  return blockDifference;
}

// The differences are written whichever mode comes back, so the caller may use them without a
// second pass.
ZGLVideoRowCoder::BlockMode ZGLVideoRowCoder::CompareBlock(int16_t* difference, const int16_t* cur,
                                                           const int16_t* prev, const Limits& limits) {
  for (unsigned i = 0; i < RowInstance::kBlockSamples; ++i) {
    difference[i] = static_cast<int16_t>(cur[i] - prev[i]);
  }
  uint32_t sum, peak;
  SquaredDifferences(cur, prev, sum, peak);
  return ChooseMode(sum, peak, limits);
}

// Repeats what the client did with the block's intra coding: the same pixels are transformed,
// quantised at the noted shift and rebuilt. pixels must therefore be the ones that coding was made
// from, and quantizer must hold the tables it used.
void ZGLVideoRowCoder::MakePlanes(ZGLVideoClientPicture& client, unsigned block, const uint8_t* pixels,
                                  int64_t pitch, int columns, int rows,
                                  const ZGLMediaStreamingServer::Instance::QuantizerTables& quantizer) {
  alignas(16) int16_t samples[RowInstance::kBlockSamples];
  alignas(16) int16_t values[RowInstance::kBlockValues];
  RowInstance::ExtractBlockPixels(samples, pixels, pitch, columns, rows);
  RowInstance::TransformColor(samples);
  RowInstance::SubsampleChroma(values, samples);
  // Read before MarkMade, which overwrites the state byte the shift is kept in.
  const int shift = client.GetNotedShift(block);
  RowInstance::QuantiseValues(values, shift, 0, quantizer);
  RowInstance::RebuildPlanes(client.Planes(block), values, shift, 0, quantizer, columns, rows, false);
  client.MarkMade(block);
}

// Takes the block's values from the planes the capture layer already holds, when it has facts on
// the block, and otherwise works them out from the pixels.
void ZGLVideoRowCoder::CurrentValues(const Frame& frame, unsigned block, int x, int y, int16_t* values) {
  if (const ZGLCaptureLayer::BlockFacts* facts = frame.layer != nullptr ? frame.layer->FindFacts(block) : nullptr) {
    RowInstance::PlanesToValues(values, facts->planes);
    return;
  }
  alignas(16) int16_t samples[RowInstance::kBlockSamples];
  RowInstance::ExtractBlock(samples, frame.current, x, y);
  RowInstance::TransformColor(samples);
  RowInstance::SubsampleChroma(values, samples);
}

// The result may point into the layer's facts and leave planes untouched. CodeIntra compares the
// pointers to tell which it was.
const uint8_t* ZGLVideoRowCoder::CurrentPlanes(const Frame& frame, unsigned block, int x, int y, uint8_t* planes) {
  if (const ZGLCaptureLayer::BlockFacts* facts = frame.layer != nullptr ? frame.layer->FindFacts(block) : nullptr) {
    return facts->planes;
  }
  alignas(16) int16_t samples[RowInstance::kBlockSamples];
  RowInstance::ExtractBlock(samples, frame.current, x, y);
  RowInstance::SamplesToPlanes(planes, samples);
  return planes;
}

// Tries the cheapest source first: bits another client's coding left in the layer, then the cache,
// then coding the block. The first two leave only a pointer and a length in the entry and write
// nothing to the row.
void ZGLVideoRowCoder::CodeIntra(const Frame& frame, BlockWork& work, unsigned block, int x, int y, Row& out,
                                 Entry& entry) const {
  ZGLCaptureLayer::IntraBits intra;
  // The layer is used without a null check, so shareIntra may be set only on a frame that has one.
  if (frame.shareIntra && frame.layer->FindIntra(block, frame.shift, intra)) {
    entry.shared = intra.bytes;
    entry.bits = intra.bits;
    return;
  }
  // On a word boundary, since every coded block before it was padded; start / 32 below is
  // therefore exact.
  const uint64_t start = work.Position();
  if (!m_bCacheOn) {
    CurrentValues(frame, block, x, y, work.values);
  } else {
    const uint8_t* planes = CurrentPlanes(frame, block, x, y, work.planes);
    const uint64_t hash = ZGLVideoIntraCache::Hash(planes, frame.shift);
    ZGLVideoIntraCache::Bits cached;
    if (m_intraCache.Find(hash, planes, frame.shift, cached)) {
      ++out.cacheHits;
      entry.shared = cached.bytes;
      entry.bits = cached.bits;
      return;
    }
    ++out.cacheMisses;
    // Only a miss sets the hash, which is how RememberIntra finds the blocks to add.
    entry.hash = hash;
    // Planes in the work space will be overwritten, so null tells RememberIntra to make them
    // again. Planes of the layer are kept by pointer and must stay valid until then.
    entry.planes = planes == work.planes ? nullptr : planes;
    RowInstance::PlanesToValues(work.values, planes);
  }
  RowInstance::EncodeBlock(work.gamma, work.values, frame.shift, 0, *frame.quantizer);
  entry.word = static_cast<uint32_t>(start / 32);
  entry.bits = static_cast<uint32_t>(work.Position() - start);
  work.PadToWord();
}

// The client's planes must be made already, as they are both the base of the difference and the
// place its result goes.
void ZGLVideoRowCoder::CodeDifference(const Frame& frame, BlockWork& work, unsigned block, int x, int y, int columns,
                                      int rows) {
  ZGLVideoClientPicture& client = *frame.client;
  CurrentValues(frame, block, x, y, work.values);
  RowInstance::PlanesToValues(work.shown, client.Planes(block));
  for (unsigned i = 0; i < RowInstance::kBlockValues; ++i) {
    work.values[i] = static_cast<int16_t>(work.values[i] - work.shown[i]);
  }
  RowInstance::EncodeBlock(work.gamma, work.values, frame.shift, 2, *frame.quantizer);
  // Comes after EncodeBlock and takes the values as that call leaves them, so that the planes
  // follow what the client will rebuild and not the exact pixels.
  RowInstance::RebuildPlanes(client.Planes(block), work.values, frame.shift, 2, *frame.quantizer, columns, rows,
                             true);
}

// Writes only to this row's entries and bytes and to the counters, requests and client state of
// its own blocks, so different rows can be coded at the same time. The cache is only read here.
void ZGLVideoRowCoder::CodeRow(const Frame& frame, unsigned row) {
  Row& out = m_rows[row];
  out.bytes.SetLength(0);
  // Entries start as skipped with no bits and no hash, so nothing of the last frame is left in the
  // row.
  out.entries.assign(m_nAcross, Entry{blockSkip, 0, 0, nullptr, 0, nullptr});
  out.cacheHits = 0;
  out.cacheMisses = 0;
  BlockWork work(out.bytes);
  const int y = RowInstance::kBlockSide * static_cast<int>(row);
  const int rows = std::min(RowInstance::kBlockSide, frame.current->height - y);
  ZGLVideoClientPicture& client = *frame.client;
  for (unsigned column = 0; column < m_nAcross; ++column) {
    const unsigned block = row * m_nAcross + column;
    const int x = RowInstance::kBlockSide * static_cast<int>(column);
    const int columns = std::min(RowInstance::kBlockSide, frame.current->width - x);
    uint8_t& counter = frame.counters[block];
    const ZGLCaptureLayer::BlockPixels& previous = frame.previous[block];
    BlockMode mode = blockIntra;
    bool compared = false;
    // The counter holds the differences coded since the last intra coding, and skips leave it
    // alone. Once it reaches kForceIntraAfter the block goes intra on the next round, even if its
    // pixels are unchanged.
    if (!frame.full && counter < kForceIntraAfter) {
      // A requested block keeps the intra mode set above. The request list may be shorter than the
      // frame has blocks.
      if (block < frame.requestCount && frame.requests[block] != 0) {
        frame.requests[block] = 0;
      } else if (previous.pixels == nullptr) {
        mode = blockSkip;
      } else if (previous.facts != nullptr) {
        mode = ChooseMode(previous.facts->sum, previous.facts->peak, frame.limits);
        compared = true;
      } else if (SameBlockPixels(frame.current, x, y, previous)) {
        // compared stays false: the pixels are equal, so a noted intra coding still describes what
        // the client shows.
        mode = blockSkip;
      } else {
        RowInstance::ExtractBlock(work.samples, frame.current, x, y);
        alignas(16) int16_t before[RowInstance::kBlockSamples];
        RowInstance::ExtractBlockPixels(before, previous.pixels, previous.pitch, columns, rows);
        uint32_t sum, peak;
        SquaredDifferences(work.samples, before, sum, peak);
        mode = ChooseMode(sum, peak, frame.limits);
        compared = true;
      }
    }
    Entry& entry = out.entries[column];
    entry.mode = static_cast<uint8_t>(mode);
    // A block the client shows as the intra coding of the pixels compared
    // with gets its planes before those pixels are left behind: when it is
    // coded as a difference, or skipped though they changed.
    if (mode != blockIntra && compared && client.IsNoted(block)) {
      MakePlanes(client, block, previous.pixels, previous.pitch, columns, rows, *frame.quantizer);
    }
    if (mode == blockIntra) {
      counter = 0;
      CodeIntra(frame, work, block, x, y, out, entry);
      // Noted wherever the bits came from, since shared, cached and new bits all give the client
      // the same coding.
      client.NoteIntra(block, frame.shift);
    } else if (mode == blockDifference) {
      ++counter;
      const uint64_t start = work.Position();
      CodeDifference(frame, work, block, x, y, columns, rows);
      entry.word = static_cast<uint32_t>(start / 32);
      entry.bits = static_cast<uint32_t>(work.Position() - start);
      work.PadToWord();
    }
  }
  // The last bits must reach the array before the margin is added behind them.
  work.bits.Flush();
  out.bytes.SetLength(out.bytes.GetLength() + kRowReadMargin);
  if (!frame.shareIntra) {
    return;
  }
  // Shared only once the row is complete: the array may move while it grows, which is also why
  // entries keep a word index and not a pointer.
  for (unsigned column = 0; column < m_nAcross; ++column) {
    const Entry& entry = out.entries[column];
    // Bits that came from the layer or the cache have shared set and are not offered again.
    if (entry.mode == blockIntra && entry.shared == nullptr) {
      frame.layer->ShareIntra(row * m_nAcross + column, frame.shift, out.bytes.GetData() + size_t{entry.word} * 4,
                              entry.bits);
    }
  }
}

void ZGLVideoRowCoder::Code(const Frame& frame, unsigned threads) {
  const ZGLImageBuffer* picture = frame.current;
  // Done before any row is coded, because it may drop the entries that the threads then search.
  m_intraCache.Adopt((*frame.quantizer)[0], (*frame.quantizer)[1]);
  // Full frames leave the cache alone. The round counter moves only while the cache is held
  // useless: from 0, seven rounds go without it and the eighth tries it.
  m_bCacheOn =
      !frame.full && (m_nUselessRounds < kCacheProbeRounds || ++m_nCacheRounds % kCacheProbeRounds == 0);
  m_nShift = frame.shift;
  // RememberIntra may read this picture again, so it must stay in place with the same pixels until
  // then.
  m_pPicture = picture;
  // Rounded up, so that a partial block at the edge counts: a width of 1000 gives 63 blocks, the
  // last 8 pixels wide.
  m_nAcross = static_cast<unsigned>((picture->width + RowInstance::kBlockSide - 1) / RowInstance::kBlockSide);
  m_rows.resize(static_cast<size_t>((picture->height + RowInstance::kBlockSide - 1) / RowInstance::kBlockSide));
  if (threads == 0) {
    // As many as the engine can give now; Execute takes no more.
    threads = SSystem::SParallelProcedure::MAX_THREADS;
  }
  // More threads than rows would find nothing to do. One row, or none, is handled on the calling
  // thread.
  threads = std::min({threads, static_cast<unsigned>(m_rows.size()), SSystem::SParallelProcedure::MAX_THREADS});
  if (threads <= 1) {
    for (unsigned row = 0; row < m_rows.size(); ++row) {
      CodeRow(frame, row);
    }
    return;
  }
  int params[SSystem::SParallelProcedure::MAX_THREADS];
  for (unsigned i = 0; i < threads; ++i) {
    // Each thread's param is its own slot in m_nClaimed.
    params[i] = static_cast<int>(i);
  }
  Procedure procedure(*this, frame);
  procedure.Execute(params, threads);
}

ZGLVideoRowCoder::BlockMode ZGLVideoRowCoder::GetMode(unsigned block) const {
  return static_cast<BlockMode>(m_rows[block / m_nAcross].entries[block % m_nAcross].mode);
}

unsigned ZGLVideoRowCoder::GetCachedIntraCount() const {
  unsigned count = 0;
  // Hits are counted by row, so the threads need no shared counter; they are added up here after
  // the frame.
  for (const Row& row : m_rows) {
    count += row.cacheHits;
  }
  return count;
}

size_t ZGLVideoRowCoder::GetKeptBytes() const { return m_intraCache.GetBytes(); }

// Writes the mode in 2 bits, then the block's bits if it has any. A shared pointer may lead into
// the cache, so blocks must be appended before RememberIntra, whose additions can replace those
// bytes.
void ZGLVideoRowCoder::AppendBlock(ZGLVideoBitWriter& bits, unsigned block) const {
  const Row& row = m_rows[block / m_nAcross];
  const Entry& entry = row.entries[block % m_nAcross];
  bits.Put(entry.mode, 2);
  if (entry.bits != 0) {
    bits.Append(entry.shared != nullptr ? entry.shared : row.bytes.GetData() + size_t{entry.word} * 4, entry.bits);
  }
}

// Runs after all rows are coded and before Trim, since it copies the new codings out of the rows'
// bytes.
void ZGLVideoRowCoder::RememberIntra() {
  if (!m_bCacheOn) {
    return;
  }
  const size_t hits = GetCachedIntraCount();
  size_t misses = 0;
  for (const Row& coded : m_rows) {
    misses += coded.cacheMisses;
  }
  // A round that asked for nothing leaves the count as it was. 3 hits and 21 misses are just
  // enough (3 * 8 = 24) and set it to 0; 2 hits and 21 misses (16 against 23) add one, up to
  // kCacheProbeRounds.
  if (hits + misses != 0) {
    m_nUselessRounds =
        hits * kCacheUsefulShare >= hits + misses ? 0 : std::min(m_nUselessRounds + 1, kCacheProbeRounds);
  }
  // More than the cache holds: most would push out one another (and what
  // the cache holds) before a later round could find them.
  if (misses > ZGLVideoIntraCache::kEntries) {
    return;
  }
  alignas(16) uint8_t made[ZGLVideoIntraCache::kPlaneBytes];
  for (unsigned row = 0; row < m_rows.size(); ++row) {
    const Row& coded = m_rows[row];
    for (unsigned column = 0; column < m_nAcross; ++column) {
      const Entry& entry = coded.entries[column];
      // Hash never gives 0, so 0 marks a block that was not looked up and missed.
      if (entry.hash == 0) {
        continue;
      }
      const uint8_t* planes = entry.planes;
      if (planes == nullptr) {
        // Planes the coder made from the pixels: made again here rather
        // than held through the round.
        alignas(16) int16_t samples[RowInstance::kBlockSamples];
        RowInstance::ExtractBlock(samples, m_pPicture, RowInstance::kBlockSide * static_cast<int>(column),
                                  RowInstance::kBlockSide * static_cast<int>(row));
        RowInstance::SamplesToPlanes(made, samples);
        planes = made;
      }
      m_intraCache.Add(entry.hash, planes, m_nShift, coded.bytes.GetData() + size_t{entry.word} * 4, entry.bits);
    }
  }
}

// Gives back the memory of unusually large rows only; the others keep theirs for the next frame.
// Entries of a trimmed row point at bytes that are gone, so its blocks cannot be appended until
// Code has run again.
void ZGLVideoRowCoder::Trim() {
  for (Row& row : m_rows) {
    if (row.bytes.GetLimit() > kRowBytesKept) {
      row.bytes.RemoveAll();
    }
  }
}

}  // namespace ZorvikGL
