// Gaussian blur: the kernel, and the two passes as parallel procedures that
// hand out bands of neighbouring lines, each line blurred four pixels at a
// time (SSE2); and both half-size reductions with the blur of the quarter
// as one job over bands that each reduce what they blur.
#include "common/zorvikgl/zgl_gaussian_blur.h"

#include <emmintrin.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <utility>
#include <vector>

#include "common/system/s_parallel_procedure.h"
#include "common/system/s_platform_services.h"
#include "common/zorvikgl/zgl_image_operations.h"
#include "common/zorvikgl/zgl_packed_pixel.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace ZorvikGL {
namespace {

constexpr unsigned kGaussianTaps = 2 * kMaxGaussianHalfWidth + 1;
constexpr unsigned kMaxGaussianWorkers = 16;
constexpr int kGaussianWorkerParams[kMaxGaussianWorkers] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

// What both passes share: the images, the kernel and the job hand-out.
struct GaussianPass {
  const uint8_t* source;
  int32_t sourcePitch;
  uint8_t* destination;
  int32_t destinationPitch;
  int32_t width;
  int32_t height;
  const uint32_t* taps;     // 2m + 1 weights
  const __m128i* wideTaps;  // the same, each in eight 16-bit lanes
  int32_t halfWidth;        // m
};

// The pixel at offset of the taps' runs (runs[t] the run of tap t, the
// edge runs repeated), added up tap by tap with saturation.
uint32_t BlurPixel(const GaussianPass& pass, const uint8_t* const* runs, int64_t offset) {
  uint32_t sum = 0;
  for (int32_t t = 0; t <= 2 * pass.halfWidth; ++t) {
    sum = AddPixelSaturate(sum, ScalePixel(LoadPixel(runs[t] + offset), pass.taps[t]));
  }
  return sum;
}

// The pixel of position p of a line, blurred along it with the edge pixels
// repeated.
uint32_t BlurLinePixel(const GaussianPass& pass, const uint8_t* line, int32_t p) {
  const uint8_t* runs[kGaussianTaps];
  const int32_t m = pass.halfWidth;
  for (int32_t t = 0; t <= 2 * m; ++t) {
    runs[t] = line + int64_t{std::clamp(p - m + t, 0, pass.width - 1)} * 4;
  }
  return BlurPixel(pass, runs, 0);
}

// Four pixels blurred at once, tap t read from runs[t] + offset: each
// channel's products (c w) >> 8 summed in 16-bit lanes and saturated once
// at the end, which equals the byte-wise saturating sum since no term is
// negative (and the weights total at most 256, so no lane overflows).
void BlurFour(const GaussianPass& pass, const uint8_t* const* runs, int64_t offset, uint8_t* out) {
  const __m128i zero = _mm_setzero_si128();
  __m128i low = zero;
  __m128i high = zero;
  for (int32_t t = 0; t <= 2 * pass.halfWidth; ++t) {
    const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(runs[t] + offset));
    const __m128i w = pass.wideTaps[t];
    low = _mm_add_epi16(low, _mm_srli_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(four, zero), w), 8));
    high = _mm_add_epi16(high, _mm_srli_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(four, zero), w), 8));
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
}

// One line of the horizontal pass: four pixels at a time where every tap
// lies inside the line, one at a time near its ends.
void BlurLineAcross(const GaussianPass& pass, const uint8_t* line, uint8_t* out) {
  const int32_t m = pass.halfWidth;
  const uint8_t* runs[kGaussianTaps];
  for (int32_t t = 0; t <= 2 * m; ++t) {
    runs[t] = line + int64_t{t - m} * 4;
  }
  int32_t x = 0;
  for (; x < std::min(m, pass.width); ++x) {
    StorePixel(out + int64_t{x} * 4, BlurLinePixel(pass, line, x));
  }
  for (; x + 4 + m <= pass.width; x += 4) {
    BlurFour(pass, runs, int64_t{x} * 4, out + int64_t{x} * 4);
  }
  for (; x < pass.width; ++x) {
    StorePixel(out + int64_t{x} * 4, BlurLinePixel(pass, line, x));
  }
}

// One line of the vertical pass from the lines of its taps (runs[t] the
// line of tap t, the edge lines repeated), four pixels at a time.
void BlurLineDown(const GaussianPass& pass, const uint8_t* const* runs, uint8_t* out) {
  int32_t x = 0;
  for (; x + 4 <= pass.width; x += 4) {
    BlurFour(pass, runs, int64_t{x} * 4, out + int64_t{x} * 4);
  }
  for (; x < pass.width; ++x) {
    StorePixel(out + int64_t{x} * 4, BlurPixel(pass, runs, int64_t{x} * 4));
  }
}

// Line y of the horizontal pass.
void BlurAcross(const GaussianPass& pass, int32_t y) {
  BlurLineAcross(pass, pass.source + int64_t{y} * pass.sourcePitch,
                 pass.destination + int64_t{y} * pass.destinationPitch);
}

// Line y of the vertical pass.
void BlurDown(const GaussianPass& pass, int32_t y) {
  const int32_t m = pass.halfWidth;
  const uint8_t* runs[kGaussianTaps];
  for (int32_t t = 0; t <= 2 * m; ++t) {
    runs[t] = pass.source + int64_t{std::clamp(y - m + t, 0, pass.height - 1)} * pass.sourcePitch;
  }
  BlurLineDown(pass, runs, pass.destination + int64_t{y} * pass.destinationPitch);
}

// A pass handing out its lines in order, in bands of neighbouring lines (a
// few a worker, so that one woken late is evened out). A line a job took the
// procedure's lock for every line and interleaved the workers' lines, so
// that the lock and most vertical taps went from processor to processor:
// on two processors far apart the blur took longer than on one.
template <void (*Job)(const GaussianPass&, int32_t)>
class GaussianBlurPassProc : public SSystem::SParallelProcedure {
 public:
  GaussianBlurPassProc(const GaussianPass& pass, int32_t count, unsigned workers)
      : m_pass(pass), m_nCount(count), m_nBand(std::max<int32_t>(1, count / static_cast<int32_t>(4 * workers))) {}

  bool HasNext(int param) override {
    if (m_nNext >= m_nCount) {
      return false;
    }
    m_jobs[param] = m_nNext;
    m_nNext = std::min(m_nNext + m_nBand, m_nCount);
    return true;
  }

  void Process(int param) override {
    const int32_t last = std::min(m_jobs[param] + m_nBand, m_nCount);
    for (int32_t line = m_jobs[param]; line < last; ++line) {
      Job(m_pass, line);
    }
  }
  static void RunJob(const GaussianPass& pass, int32_t job) { Job(pass, job); }

 private:
  const GaussianPass m_pass;
  const int32_t m_nCount;
  const int32_t m_nBand;
  int32_t m_jobs[kMaxGaussianWorkers] = {};  // each worker's first line
  int32_t m_nNext = 0;
};

using GaussianBlurHorizontalProc = GaussianBlurPassProc<BlurAcross>;
using GaussianBlurVerticalProc = GaussianBlurPassProc<BlurDown>;

}  // namespace

unsigned BuildGaussianKernel(uint32_t* kernel, float deviation, unsigned radius) {
  const unsigned centre = kMaxGaussianHalfWidth;
  if (!(deviation > 0.0f) || !std::isfinite(deviation)) {
    kernel[centre] = 256;
    return 0;
  }
  const unsigned n = std::min(radius, kMaxGaussianHalfWidth);
  uint32_t raw[kMaxGaussianHalfWidth + 1];
  uint32_t total = 0;
  for (unsigned i = 0; i <= n; ++i) {
    const double odd = 2.0 * i + 1.0;
    const float weight = static_cast<float>(std::exp(-0.5 * odd * odd / deviation) * 256.0);
    raw[i] = std::max<uint32_t>(1, static_cast<uint32_t>(std::nearbyint(weight)));
    total += i == 0 ? raw[i] : 2 * raw[i];
  }
  for (unsigned j = 0; j <= n; ++j) {
    const uint32_t v = raw[j] * 256 / total;
    if (v == 0) {
      return j == 0 ? 0 : j - 1;
    }
    kernel[centre - j] = kernel[centre + j] = v;
  }
  return n;
}

namespace {

// Checks one pass's two buffers: 0, -1 or 3.
int CheckGaussianPass(const ZGLImageBuffer* destination, const ZGLImageBuffer* source) {
  if (destination == nullptr || source == nullptr) {
    return 3;
  }
  if (destination->pitchPixel != 4 || source->pitchPixel != 4) {
    return -1;
  }
  if (destination->width != source->width || destination->height != source->height ||
      destination->pPixels == nullptr || source->pPixels == nullptr) {
    return 3;
  }
  return 0;
}

// One thread runs the jobs in order; more share them, at most 16.
template <class Proc>
void RunGaussianPass(const GaussianPass& pass, int32_t jobs) {
  const unsigned processors = SSystem::g_cpuLogicalCount;
  if (processors < 2) {
    for (int32_t i = 0; i < jobs; ++i) {
      Proc::RunJob(pass, i);
    }
    return;
  }
  const unsigned workers = std::min(processors, kMaxGaussianWorkers);
  Proc(pass, jobs, workers).Execute(kGaussianWorkerParams, workers);
}

}  // namespace
}  // namespace ZorvikGL

namespace ZorvikGL {
namespace {

// The weights of one blur, as the passes take them.
struct GaussianTaps {
  uint32_t kernel[kGaussianTaps];
  __m128i wide[kGaussianTaps];
  const uint32_t* taps;
  int32_t halfWidth;

  GaussianTaps(float deviation, unsigned radius) {
    const unsigned m = BuildGaussianKernel(kernel, deviation, radius);
    taps = kernel + kMaxGaussianHalfWidth - m;
    halfWidth = static_cast<int32_t>(m);
    for (unsigned t = 0; t <= 2 * m; ++t) {
      wide[t] = _mm_set1_epi16(static_cast<int16_t>(taps[t]));
    }
  }
  GaussianTaps(const GaussianTaps&) = delete;
  GaussianTaps& operator=(const GaussianTaps&) = delete;
};

// The lines of one image record.
struct ImageLines {
  uint8_t* first;
  int64_t pitch;

  explicit ImageLines(const ZGLImageBuffer& record) : first(record.pPixels), pitch(record.pitchLine) {}
  uint8_t* Line(int64_t y) const { return first + y * pitch; }
};

// How one half-size reduction reads its source: pairs of pixels and an odd
// last column across, pairs of lines and an odd last line down.
struct HalfStep {
  int64_t pairs;
  bool oddColumn;
  int32_t fullRows;

  HalfStep(int32_t width, int32_t height, int32_t sourceWidth, int32_t sourceHeight)
      : pairs(sourceWidth < 2 * width ? width - 1 : width),
        oddColumn(sourceWidth < 2 * width),
        fullRows(sourceHeight < 2 * height ? height - 1 : height) {}
};

// Both reductions and the blur of the quarter for bands of the quarter's
// lines. A band reduces and blurs across every line its blur down reads
// (its own and up to halfWidth more either side); the lines it owns go to
// the images, its neighbours' to lines of its own, so that bands share
// nothing they write and need no order among them.
struct ReducedBlurJob {
  ImageLines source;
  ImageLines half;
  ImageLines quarter;
  ImageLines across;  // the temporary record: the owned lines blurred across
  HalfStep toHalf;
  HalfStep toQuarter;
  GaussianPass pass;  // the quarter's width and height, the weights
  int32_t halfWidthPixels;
  const ZGLPixelKernels* kernels;

  // Half line y into out.
  void HalfLine(int64_t y, uint8_t* out) const {
    const uint8_t* top = source.Line(2 * y);
    HalveImageLine(out, top, y < toHalf.fullRows ? top + source.pitch : top, toHalf.pairs, toHalf.oddColumn, 4,
                   *kernels);
  }

  void Band(int32_t first, int32_t end) const;
};

// A band's own lines: its neighbours' half lines, its quarter line, and its
// neighbours' lines blurred across. Kept by each thread from band to band.
struct ReducedBlurScratch {
  std::vector<uint8_t> bytes;
  std::vector<const uint8_t*> across;
};

thread_local ReducedBlurScratch t_reducedBlurScratch;

void ReducedBlurJob::Band(int32_t first, int32_t end) const {
  const int32_t m = pass.halfWidth;
  const int32_t lo = std::max(first - m, 0);
  const int32_t hi = std::min(end + m, pass.height);
  const size_t halfBytes = size_t(halfWidthPixels) * 4;
  const size_t quarterBytes = size_t(pass.width) * 4;
  const size_t haloLines = size_t(hi - lo) - size_t(end - first);
  ReducedBlurScratch& scratch = t_reducedBlurScratch;
  const size_t need = 2 * halfBytes + quarterBytes * (1 + haloLines);
  if (scratch.bytes.size() < need) {
    scratch.bytes.resize(need);
  }
  scratch.across.resize(size_t(hi - lo));
  uint8_t* halfScratch[2] = {scratch.bytes.data(), scratch.bytes.data() + halfBytes};
  uint8_t* quarterLine = scratch.bytes.data() + 2 * halfBytes;
  uint8_t* halo = quarterLine + quarterBytes;
  for (int32_t y = lo; y < hi; ++y) {
    const bool owned = y >= first && y < end;
    const bool pair = y < toQuarter.fullRows;
    uint8_t* top = owned ? half.Line(2 * int64_t{y}) : halfScratch[0];
    HalfLine(2 * int64_t{y}, top);
    uint8_t* bottom = top;
    if (pair) {
      bottom = owned ? half.Line(2 * int64_t{y} + 1) : halfScratch[1];
      HalfLine(2 * int64_t{y} + 1, bottom);
    }
    HalveImageLine(quarterLine, top, bottom, toQuarter.pairs, toQuarter.oddColumn, 4, *kernels);
    uint8_t* out = owned ? across.Line(y) : halo + quarterBytes * size_t(y < first ? y - lo : first - lo + y - end);
    BlurLineAcross(pass, quarterLine, out);
    scratch.across[size_t(y - lo)] = out;
  }
  const uint8_t* runs[kGaussianTaps];
  for (int32_t y = first; y < end; ++y) {
    for (int32_t t = 0; t <= 2 * m; ++t) {
      runs[t] = scratch.across[size_t(std::clamp(y - m + t, 0, pass.height - 1) - lo)];
    }
    BlurLineDown(pass, runs, quarter.Line(y));
  }
}

// When the follower may run: band b waits for every band within the blur's
// half-width plus the follower's reach of it (those that write the quarter
// lines it may read, or read the source rows it may write). Once they are
// done its lines are followed in pieces, which any thread claims: a thread
// that finishes a band follows what is ready, and a thread left without
// bands to take follows the last pieces as they become ready, so that the
// job's tail is shared. Bands never wait for each other.
class ReducedBlurFollowing {
 public:
  ReducedBlurFollowing(ReducedBlurFollower* follower, int32_t lines, int32_t bandLines, int32_t halfWidth)
      : m_pFollower(follower),
        m_nLines(lines),
        m_nBand(bandLines),
        m_nReach(halfWidth + kReducedBlurFollowReach),
        m_nBands(follower != nullptr ? (lines + bandLines - 1) / bandLines : 0),
        m_waiting(size_t(m_nBands)),
        m_claimed(size_t(m_nBands)) {
    int32_t pieces = 0;
    for (int32_t b = 0; b < m_nBands; ++b) {
      const auto [lo, hi] = Neighbours(b);
      m_waiting[size_t(b)].store(hi - lo, std::memory_order_relaxed);
      m_claimed[size_t(b)].store(0, std::memory_order_relaxed);
      pieces += PiecesOf(b);
    }
    m_nUnclaimed.store(pieces, std::memory_order_relaxed);
  }

  // Band `band` is written: one fewer for each band waiting on it.
  void Done(int32_t band) {
    if (m_pFollower == nullptr) {
      return;
    }
    const auto [lo, hi] = Neighbours(band);
    for (int32_t b = lo; b < hi; ++b) {
      m_waiting[size_t(b)].fetch_sub(1, std::memory_order_acq_rel);
    }
  }

  // Follows ready pieces until none is left to claim; true once every
  // piece is claimed.
  bool FollowReady() {
    for (bool claimed = true; claimed;) {
      claimed = false;
      for (int32_t b = 0; b < m_nBands; ++b) {
        claimed = FollowPieceOf(b) || claimed;
      }
    }
    return !Unclaimed();
  }

  bool Unclaimed() const { return m_nUnclaimed.load(std::memory_order_relaxed) > 0; }

 private:
  int32_t PiecesOf(int32_t b) const {
    const int32_t lines = std::min(m_nBand, m_nLines - b * m_nBand);
    return (lines + m_nPieceLines - 1) / m_nPieceLines;
  }

  // Claims and follows one piece of band b when it is ready and has one left.
  bool FollowPieceOf(int32_t b) {
    if (m_waiting[size_t(b)].load(std::memory_order_acquire) != 0 ||
        m_claimed[size_t(b)].load(std::memory_order_relaxed) >= PiecesOf(b)) {
      return false;
    }
    const int32_t piece = m_claimed[size_t(b)].fetch_add(1, std::memory_order_relaxed);
    if (piece >= PiecesOf(b)) {
      return false;
    }
    m_nUnclaimed.fetch_sub(1, std::memory_order_relaxed);
    const int32_t first = b * m_nBand + piece * m_nPieceLines;
    m_pFollower->Follow(first, std::min({first + m_nPieceLines, b * m_nBand + m_nBand, m_nLines}));
    return true;
  }

  // The bands [lo, hi) whose lines come within the reach of band b's (a
  // relation both ways).
  std::pair<int32_t, int32_t> Neighbours(int32_t b) const {
    const int32_t first = std::max(b * m_nBand - m_nReach, 0);
    const int32_t end = std::min(b * m_nBand + m_nBand + m_nReach, m_nLines);
    return {first / m_nBand, (end - 1) / m_nBand + 1};
  }


  ReducedBlurFollower* const m_pFollower;
  const int32_t m_nLines;
  const int32_t m_nBand;
  const int32_t m_nReach;
  const int32_t m_nBands;
  // Quarter lines a piece follows: half a band, so that the tail's few
  // bands are shared while claims (atomic operations on lines the threads
  // share) stay few.
  const int32_t m_nPieceLines = std::max(1, (m_nBand + 1) / 2);
  std::vector<std::atomic<int32_t>> m_waiting;
  std::vector<std::atomic<int32_t>> m_claimed;
  std::atomic<int32_t> m_nUnclaimed{0};
};

// Hands out the bands in order, then, while pieces of the follower are
// unclaimed, the job's tail: following them as they become ready.
class ReducedBlurProc : public SSystem::SParallelProcedure {
 public:
  ReducedBlurProc(const ReducedBlurJob& job, int32_t bandLines, ReducedBlurFollowing& following)
      : m_job(job), m_nBand(bandLines), m_following(following) {}

  bool HasNext(int param) override {
    if (m_nNext >= m_job.pass.height) {
      m_bands[param] = -1;
      return m_following.Unclaimed();
    }
    m_bands[param] = m_nNext;
    m_nNext = std::min(m_nNext + m_nBand, m_job.pass.height);
    return true;
  }

  void Process(int param) override {
    const int32_t first = m_bands[param];
    if (first < 0) {
      // Every band is taken: those still waited for finish on other threads.
      while (!m_following.FollowReady()) {
        _mm_pause();
      }
      return;
    }
    m_job.Band(first, std::min(first + m_nBand, m_job.pass.height));
    m_following.Done(first / m_nBand);
    m_following.FollowReady();
  }

 private:
  const ReducedBlurJob& m_job;
  const int32_t m_nBand;
  ReducedBlurFollowing& m_following;
  int32_t m_bands[kMaxGaussianWorkers] = {};
  int32_t m_nNext = 0;
};

// Quarter images below this many pixels are done on the calling thread.
constexpr int64_t kParallelReducedBlurPixels = 4096;
// The fewest quarter lines of a band chosen here: a band reduces and blurs
// across up to 2 halfWidth lines more than it owns, which a band of this
// height keeps to about half its work at 8 taps or fewer.
constexpr int32_t kMinReducedBlurBand = 16;

bool IsFourBytePixels(const ZGLImageBuffer* record) {
  return record != nullptr && record->pPixels != nullptr && record->pitchPixel == 4 && IsWholeBytePixel(*record);
}

bool IsHalfOf(const ZGLImageBuffer& half, const ZGLImageBuffer& whole) {
  return half.width == (int64_t{whole.width} + 1) / 2 && half.height == (int64_t{whole.height} + 1) / 2;
}

}  // namespace

int ReduceTwiceAndBlur(ZGLImageBuffer* half, ZGLImageBuffer* quarter, const ZGLImageBuffer* source, float deviation,
                       ZGLImageBuffer* temp, unsigned radius, int32_t bandLines, ReducedBlurFollower* follower) {
  if (!IsFourBytePixels(half) || !IsFourBytePixels(quarter) || !IsFourBytePixels(source) ||
      !IsFourBytePixels(temp)) {
    return 3;
  }
  if (source->width < 1 || source->height < 1 || !IsHalfOf(*half, *source) || !IsHalfOf(*quarter, *half) ||
      temp->width != quarter->width || temp->height != quarter->height) {
    return 3;
  }
  const uint8_t* distinct[4] = {half->pPixels, quarter->pPixels, source->pPixels, temp->pPixels};
  for (int i = 0; i < 4; ++i) {
    for (int j = i + 1; j < 4; ++j) {
      if (distinct[i] == distinct[j]) {
        return 3;
      }
    }
  }
  const GaussianTaps taps(deviation, radius);
  const ReducedBlurJob job = {ImageLines(*source),
                              ImageLines(*half),
                              ImageLines(*quarter),
                              ImageLines(*temp),
                              HalfStep(half->width, half->height, source->width, source->height),
                              HalfStep(quarter->width, quarter->height, half->width, half->height),
                              {nullptr, 0, nullptr, 0, quarter->width, quarter->height, taps.taps, taps.wide,
                               taps.halfWidth},
                              half->width,
                              &GetPixelKernels()};
  const int32_t lines = quarter->height;
  const unsigned processors = std::min(SSystem::g_cpuLogicalCount, kMaxGaussianWorkers);
  const bool alone = processors < 2 || int64_t{quarter->width} * lines < kParallelReducedBlurPixels;
  bandLines = std::min(bandLines, lines);
  if (bandLines <= 0) {
    const int32_t shares = 4 * static_cast<int32_t>(processors);
    bandLines = alone ? lines : std::max(kMinReducedBlurBand, (lines + shares - 1) / shares);
  }
  const int32_t bands = (lines + bandLines - 1) / bandLines;
  const unsigned workers = alone ? 1 : std::min<unsigned>(processors, std::max(1, bands / 2));
  ReducedBlurFollowing following(follower, lines, bandLines, taps.halfWidth);
  if (workers < 2) {
    for (int32_t first = 0; first < lines; first += bandLines) {
      job.Band(first, std::min(first + bandLines, lines));
      following.Done(first / bandLines);
      following.FollowReady();
    }
    return 0;
  }
  ReducedBlurProc(job, bandLines, following).Execute(kGaussianWorkerParams, workers);
  return 0;
}

}  // namespace ZorvikGL

extern "C" int zglGaussianBlur(ZorvikGL::ZGLImageBuffer* imgDst, const ZorvikGL::ZGLImageBuffer* imgSrc,
                               float deviation, ZorvikGL::ZGLImageBuffer* imgTemp, unsigned radius) {
  using namespace ZorvikGL;
  if (const int checked = CheckGaussianPass(imgTemp, imgSrc); checked != 0) {
    return checked;
  }
  if (const int checked = CheckGaussianPass(imgDst, imgTemp); checked != 0) {
    return checked;
  }
  const GaussianTaps taps(deviation, radius);
  const GaussianPass horizontal = {imgSrc->pPixels, imgSrc->pitchLine, imgTemp->pPixels, imgTemp->pitchLine,
                                   imgSrc->width,   imgSrc->height,    taps.taps,        taps.wide,
                                   taps.halfWidth};
  RunGaussianPass<GaussianBlurHorizontalProc>(horizontal, imgSrc->height);
  const GaussianPass vertical = {imgTemp->pPixels, imgTemp->pitchLine, imgDst->pPixels, imgDst->pitchLine,
                                 imgTemp->width,   imgTemp->height,    taps.taps,       taps.wide,
                                 taps.halfWidth};
  RunGaussianPass<GaussianBlurVerticalProc>(vertical, imgTemp->height);
  return 0;
}
