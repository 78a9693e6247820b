// ZorvikGL::ZGLPaintBuffer: running the pipeline over rectangles and span
// lists, on the calling thread or spread over the workers by line.
#include <algorithm>
#include <vector>

#include "common/system/s_parallel_procedure.h"
#include "common/zorvikgl/zgl_packed_pixel.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikgl/zgl_paint_buffer_worker.h"
#include "common/zorvikgl/zgl_paint_spans.h"

namespace ZorvikGL {
namespace {

// Work below this many pixels is painted on the calling thread; above it,
// each worker a painting wakes gets at least as many.
constexpr uint64_t kParallelPaintPixels = 16384;
constexpr int kPaintWorkerParams[kMaxPaintWorkers] = {0, 1, 2, 3};
// Bands handed out per worker: enough to even out a worker that wakes late,
// few enough that a worker keeps runs of neighbouring lines (a stretched
// source's mixed lines serve the next target lines) and seldom takes the
// procedure's lock.
constexpr int32_t kPaintBandsPerWorker = 4;

int32_t PaintBandLines(int32_t lines, unsigned workers) {
  return std::max<int32_t>(1, lines / static_cast<int32_t>(workers * kPaintBandsPerWorker));
}

}  // namespace

// Hands out the lines of the rectangle in order; each worker paints the
// write stage alone.
class ZGLPaintBuffer::PaintRectSimpleProc : public SSystem::SParallelProcedure {
 public:
  PaintRectSimpleProc(const ZGLPaintBuffer& painter, unsigned workers)
      : m_painter(painter),
        m_job(painter.m_jobRect),
        m_nTargetPitch(painter.m_infoTarget.pitchLine),
        m_nZPitch(painter.m_infoZBuffer.pitchLine),
        m_nBand(PaintBandLines(m_job.nHeight, workers)) {}

  bool HasNext(int param) override {
    if (m_nNext >= m_job.nHeight) {
      return false;
    }
    Worker& worker = m_painter.m_pWorkers[param];
    worker.nLines = std::min(m_nBand, m_job.nHeight - m_nNext);
    worker.pSource = m_job.pSource + int64_t{m_nNext} * m_job.nSourcePitch;
    worker.pDestination = m_job.pDestination + int64_t{m_nNext} * m_nTargetPitch;
    worker.pZ = m_job.pZ != nullptr ? m_job.pZ + int64_t{m_nNext} * m_nZPitch : nullptr;
    m_nNext += worker.nLines;
    return true;
  }

  void Process(int param) override { PaintBand(m_painter.m_pWorkers[param], false); }

 protected:
  void PaintBand(Worker& worker, bool generic) {
    for (int32_t row = 0; row < worker.nLines; ++row) {
      m_painter.PaintRectLine(worker, generic, worker.pSource + int64_t{row} * m_job.nSourcePitch,
                              worker.pDestination + int64_t{row} * m_nTargetPitch,
                              worker.pZ != nullptr ? worker.pZ + int64_t{row} * m_nZPitch : nullptr);
    }
  }

  const ZGLPaintBuffer& m_painter;

 private:
  const RectJob m_job;
  const int32_t m_nTargetPitch;
  const int32_t m_nZPitch;
  const int32_t m_nBand;
  int32_t m_nNext = 0;
};

// As the simple procedure, with every stage of the pipeline.
class ZGLPaintBuffer::PaintRectGenericProc : public PaintRectSimpleProc {
 public:
  using PaintRectSimpleProc::PaintRectSimpleProc;
  void Process(int param) override;
};

// Hands out bands of the span list's lines; a worker skips the lines
// without pixels.
class ZGLPaintBuffer::PaintTransformedGenericProc : public SSystem::SParallelProcedure {
 public:
  PaintTransformedGenericProc(const ZGLPaintBuffer& painter, const ZGLSpanList& list, unsigned workers)
      : m_painter(painter),
        m_list(list),
        m_nNext(list.firstLine),
        m_nBand(PaintBandLines(list.lastLine - list.firstLine + 1, workers)) {}

  bool HasNext(int param) override {
    if (m_nNext > m_list.lastLine) {
      return false;
    }
    Worker& worker = m_painter.m_pWorkers[param];
    worker.nLine = m_nNext;
    worker.nLines = std::min(m_nBand, m_list.lastLine + 1 - m_nNext);
    m_nNext += worker.nLines;
    return true;
  }

  void Process(int param) override {
    Worker& worker = m_painter.m_pWorkers[param];
    for (int32_t line = worker.nLine; line < worker.nLine + worker.nLines; ++line) {
      const ZGLSpan& span = m_list.Spans()[line - m_list.firstLine];
      if (SpanFirstPixel(span) <= SpanLastPixel(span)) {
        m_painter.PaintSpanLine(worker.buffers, line);
      }
    }
  }

 private:
  const ZGLPaintBuffer& m_painter;
  const ZGLSpanList& m_list;
  int32_t m_nNext;
  const int32_t m_nBand;
};

void ZGLPaintBuffer::PaintRectGenericProc::Process(int param) { PaintBand(m_painter.m_pWorkers[param], true); }

// Lines that only the image core's kernels write (copies, over, solid
// fills) go at memory speed on the calling thread: more threads add little
// bandwidth and cost their waking.
unsigned ZGLPaintBuffer::PaintWorkersFor(uint64_t pixels, bool kernelWork) const {
  if (kernelWork || pixels < kParallelPaintPixels || m_nWorkers < 2) {
    return 1;
  }
  return static_cast<unsigned>(std::clamp<uint64_t>(pixels / kParallelPaintPixels, 2, m_nWorkers));
}

void ZGLPaintBuffer::PaintRectLine(Worker& worker, bool generic, const uint8_t* source, uint8_t* destination,
                                   uint8_t* z) const {
  const ZGLPaintPipeline& pipeline = *m_pPipeline;
  const int32_t width = m_jobRect.nWidth;
  if (!generic) {
    pipeline.write(pipeline, destination, z, reinterpret_cast<const uint32_t*>(source), width);
    return;
  }
  FetchPaintSourceRow(pipeline, worker.buffers, source, m_jobRect.nSourcePixel, width);
  RunPaintStages(pipeline, worker.buffers, destination, z, width);
}

void ZGLPaintBuffer::PaintSpanLine(const ZGLPaintLineBuffers& buffers, int32_t line) const {
  const auto& list = *reinterpret_cast<const ZGLSpanList*>(m_arraySpanStorage.GetData());
  const ZGLSpan& span = list.Spans()[line - list.firstLine];
  const int32_t first = SpanFirstPixel(span);
  const int32_t count = SpanLastPixel(span) - first + 1;
  uint8_t* destination = TargetPixel(first, line);
  const ZGLPaintPipeline& pipeline = *m_pPipeline;
  if (pipeline.solidOpaque) {
    for (int32_t i = 0; i < count; ++i) {
      StorePixel(destination + 4 * i, pipeline.solidPixel);
    }
    return;
  }
  pipeline.source(pipeline, buffers.source, first, line, count, buffers.scratch);
  RunPaintStages(pipeline, buffers, destination, ZPixel(first, line), count);
}

void ZGLPaintBuffer::PaintRect(bool generic) {
  const RectJob& job = m_jobRect;
  const unsigned workers =
      PaintWorkersFor(uint64_t(job.nWidth) * uint64_t(job.nHeight), m_pPipeline->IsKernelWork(!generic));
  if (workers < 2) {
    for (int32_t row = 0; row < job.nHeight; ++row) {
      PaintRectLine(m_pWorkers[0], generic, job.pSource + int64_t{row} * job.nSourcePitch,
                    job.pDestination + int64_t{row} * m_infoTarget.pitchLine,
                    job.pZ != nullptr ? job.pZ + int64_t{row} * m_infoZBuffer.pitchLine : nullptr);
    }
    return;
  }
  ++m_nParallelPaints;
  if (generic) {
    PaintRectGenericProc(*this, workers).Execute(kPaintWorkerParams, workers);
  } else {
    PaintRectSimpleProc(*this, workers).Execute(kPaintWorkerParams, workers);
  }
}

void ZGLPaintBuffer::PaintRectSimple() { PaintRect(false); }

void ZGLPaintBuffer::PaintRectGeneric() { PaintRect(true); }

void ZGLPaintBuffer::PaintSpans() {
  const auto& list = *reinterpret_cast<const ZGLSpanList*>(m_arraySpanStorage.GetData());
  const ZGLPaintPipeline& pipeline = *m_pPipeline;
  const bool solid = pipeline.source == SelectPaintFillSource(kPaintFillSolid);
  const unsigned workers = PaintWorkersFor(list.countPixels, pipeline.solidOpaque || pipeline.IsKernelWork(solid));
  if (workers < 2) {
    for (int32_t line = list.firstLine; line <= list.lastLine; ++line) {
      const ZGLSpan& span = list.Spans()[line - list.firstLine];
      if (SpanFirstPixel(span) <= SpanLastPixel(span)) {
        PaintSpanLine(m_pWorkers[0].buffers, line);
      }
    }
    return;
  }
  ++m_nParallelPaints;
  PaintTransformedGenericProc(*this, list, workers).Execute(kPaintWorkerParams, workers);
}

// A caller's thread paints with line buffers of its own, kept from band to
// band (the workers' are the paint buffer's).
struct BandLineBuffers {
  std::vector<uint32_t> lines;

  ZGLPaintLineBuffers Reserve(int32_t width) {
    const size_t w = static_cast<size_t>(width);
    if (lines.size() < 4 * w) {
      lines.resize(4 * w);
    }
    uint32_t* base = lines.data();
    return {base, base + w, base + 2 * w, base + 3 * w};
  }
};

thread_local BandLineBuffers t_bandLineBuffers;

void ZGLPaintBuffer::PaintImageBand(int32_t first, int32_t end) const {
  if (!m_bSpansPrepared) {
    return;
  }
  const auto& list = *reinterpret_cast<const ZGLSpanList*>(m_arraySpanStorage.GetData());
  const ZGLPaintLineBuffers buffers = t_bandLineBuffers.Reserve(m_rcClip.w);
  for (int32_t line = std::max(first, list.firstLine); line < end && line <= list.lastLine; ++line) {
    const ZGLSpan& span = list.Spans()[line - list.firstLine];
    if (SpanFirstPixel(span) <= SpanLastPixel(span)) {
      PaintSpanLine(buffers, line);
    }
  }
}

}  // namespace ZorvikGL
