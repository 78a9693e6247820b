// The video coder with everything a client sets from outside: the quantiser
// tables of its coefficient lines (any 16-bit values), the block limits, the
// frame interval, the rate reports, the intra-block requests, and pictures
// of any size. Frames are coded on one thread and on several (the bits must
// be equal), cut into datagrams (contiguous blocks, each datagram sendable,
// every block's values readable by the gamma decoder to the bit where the
// coder said the block ends), and the rate arithmetic stays a number at
// least the floor while the quantisation level stays within 0 to 2.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/zgl_media_streaming_instance.h"
#include "app/zgl_media_streaming_server.h"
#include "app/zgl_streaming_datagram.h"
#include "app/zgl_video_bit_writer.h"
#include "app/zgl_video_client_picture.h"
#include "app/zgl_video_row_coder.h"
#include "common/codec/oxmir_gamma_coder.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_initialize.h"
#include "engine_fuzz_support.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "entropy_fuzz_support.h"
#include "fuzz/fuzz_check.h"

namespace {

using VideoFuzzInstance = ZorvikGL::ZGLMediaStreamingServer::Instance;

// Reads the fuzz input front to back; zeros once it is used up.
class VideoFuzzInput {
 public:
  VideoFuzzInput(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
  uint8_t Byte() { return m_nAt < m_nSize ? m_pData[m_nAt++] : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = value << 8 | Byte();
    }
    return value;
  }
  // Pixels: the rest of the input, again and again.
  uint32_t Pixel(size_t i) const {
    if (m_nAt >= m_nSize) {
      return static_cast<uint32_t>(i * 2654435761u);
    }
    uint32_t value = 0;
    for (size_t k = 0; k < 4; ++k) {
      value = value << 8 | m_pData[m_nAt + (4 * i + k) % (m_nSize - m_nAt)];
    }
    return value;
  }

 private:
  const uint8_t* m_pData;
  size_t m_nSize;
  size_t m_nAt = 0;
};

ZorvikGL::ZGLImageBuffer* NewFuzzPicture(int width, int height, const VideoFuzzInput& input, size_t salt) {
  const ZorvikGL::ZGLImageInfo info = ZorvikGL::ZGLScreenCapture::GetPictureInfo(width, height);
  ZorvikGL::ZGLImageBuffer* picture = zglCreateImageBuffer(&info, 0);
  for (int i = 0; i < width * height; ++i) {
    const uint32_t value = input.Pixel(static_cast<size_t>(i) + salt);
    std::memcpy(picture->pPixels + 4 * i, &value, 4);
  }
  return picture;
}

// A client of a server that is not open: its datagrams wait in its queue.
// It lives in static memory, not on the engine heap, where the leak checker
// could not see what it holds; at exit the client and the engine end.
struct FuzzedVideoClient {
  struct Engine {
    Engine() { ZorvikFuzz::StartEngine(); }
    ~Engine() { SSystem::Finalize(); }
  } engine;
  ZorvikGL::ZGLMediaStreamingServer server;
  VideoFuzzInstance client{&server};
};

VideoFuzzInstance& FuzzClient() {
  static FuzzedVideoClient fuzzed;
  return fuzzed.client;
}

// Every block of the coded bits: a mode and, unless skipped, 384 values the
// gamma decoder reads to the block's recorded end.
void CheckBlocks(const ZorvikGL::ZGLVideoRowCoder& coder, const std::vector<uint8_t>& bits) {
  EntropyFuzz::CodeSource source(bits.data(), bits.size(), 4096, 16384);
  OXMIR::ZGLGammaDecodeContext gamma(&source.reader);
  uint64_t end = 0;
  for (unsigned block = 0; block < coder.GetBlockCount(); ++block) {
    const uint32_t mode = source.reader.GetNBits(2);
    FUZZ_CHECK(mode == static_cast<uint32_t>(coder.GetMode(block)));
    if (mode != ZorvikGL::ZGLVideoRowCoder::blockSkip) {
      int16_t values[VideoFuzzInstance::kBlockValues];
      gamma.PrepareToDecode();
      FUZZ_CHECK(gamma.DecodeSymbols16(values, VideoFuzzInstance::kBlockValues) == VideoFuzzInstance::kBlockValues);
    }
    end = source.reader.GetBitsTaken();
  }
  FUZZ_CHECK((end + 31) / 32 * 4 == bits.size());
}

std::vector<uint8_t> CodeRows(ZorvikGL::ZGLVideoRowCoder& coder, ZorvikGL::ZGLVideoRowCoder::Frame frame,
                              std::vector<uint8_t> counters, std::vector<uint8_t> requests, unsigned threads) {
  frame.counters = counters.data();
  frame.requests = requests.data();
  coder.Code(frame, threads);
  SSystem::SArray<unsigned char> bytes;
  ZorvikGL::ZGLVideoBitWriter bits(bytes);
  for (unsigned block = 0; block < coder.GetBlockCount(); ++block) {
    coder.AppendBlock(bits, block);
  }
  bits.Finish();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void FuzzRows(VideoFuzzInput& input, const VideoFuzzInstance::QuantizerTables& tables) {
  const int width = 1 + input.Byte() % 80, height = 1 + input.Byte() % 60;
  const unsigned blocks = static_cast<unsigned>(((width + 15) / 16) * ((height + 15) / 16));
  const ZorvikGL::ZGLVideoRowCoder::Limits limits{input.Word(), input.Word(), input.Word()};
  const bool full = (input.Byte() & 1) != 0;
  const int shift = input.Byte() % 3;
  std::vector<uint8_t> counters(blocks), requests(blocks);
  for (unsigned i = 0; i < blocks; ++i) {
    counters[i] = input.Byte() % 12;
    requests[i] = input.Byte() & 1;
  }
  const unsigned requestCount = input.Byte() % (blocks + 1);
  const size_t salt = input.Byte();
  ZorvikGL::ZGLImageBuffer* current = NewFuzzPicture(width, height, input, 0);
  ZorvikGL::ZGLImageBuffer* previous = NewFuzzPicture(width, height, input, salt);
  // Where each block's previous pixels are: the previous picture's, or none
  // (unchanged since) for the blocks the salt picks.
  const unsigned across = static_cast<unsigned>((width + 15) / 16);
  std::vector<ZorvikGL::ZGLCaptureLayer::BlockPixels> held(blocks);
  for (unsigned block = 0; block < blocks; ++block) {
    const int64_t x = 16 * int64_t{block % across}, y = 16 * int64_t{block / across};
    held[block] = (block + salt) % 5 == 0
                      ? ZorvikGL::ZGLCaptureLayer::BlockPixels{nullptr, 0, nullptr}
                      : ZorvikGL::ZGLCaptureLayer::BlockPixels{previous->pPixels + y * previous->pitchLine + x * 4,
                                                               previous->pitchLine, nullptr};
  }
  std::vector<uint8_t> coded[2];
  unsigned madeBlocks[2] = {};
  std::vector<uint8_t> planes[2];
  for (unsigned pass = 0; pass < 2; ++pass) {
    // The client shows planes of its own (any bytes) in the blocks the salt
    // picks, the intra coding of the previous picture elsewhere.
    ZorvikGL::ZGLVideoClientPicture client;
    FUZZ_CHECK(client.Reset(blocks));
    client.SetIntraTables(tables[0], tables[1]);
    for (unsigned block = 0; block < blocks; block += 1 + static_cast<unsigned>(salt % 4)) {
      for (unsigned i = 0; i < VideoFuzzInstance::kPlaneBytes; ++i) {
        client.Planes(block)[i] = static_cast<uint8_t>(input.Pixel(i + block) >> 8);
      }
      client.MarkMade(block);
    }
    ZorvikGL::ZGLVideoRowCoder coder;
    const ZorvikGL::ZGLVideoRowCoder::Frame frame{current, held.data(), nullptr, false, full, shift, &tables,
                                                  limits, nullptr, nullptr, requestCount, &client};
    coded[pass] = CodeRows(coder, frame, counters, requests, pass == 0 ? 1 : 3);
    if (pass == 0) {
      CheckBlocks(coder, coded[pass]);
    }
    madeBlocks[pass] = client.GetMadeCount();
    for (unsigned block = 0; block < blocks; ++block) {
      if (!client.IsNoted(block)) {
        planes[pass].insert(planes[pass].end(), client.Planes(block),
                            client.Planes(block) + VideoFuzzInstance::kPlaneBytes);
      }
    }
  }
  zglReleaseImageBuffer(previous);
  FUZZ_CHECK(madeBlocks[0] == madeBlocks[1]);
  FUZZ_CHECK(planes[0] == planes[1]);
  FUZZ_CHECK(coded[0] == coded[1]);
  zglReleaseImageBuffer(current);
}

// A full frame through the client: datagrams that hold every block once, in
// order, each small enough to send.
void FuzzFrame(VideoFuzzInput& input, VideoFuzzInstance& client) {
  const int width = 1 + input.Byte() % 300, height = 1 + input.Byte() % 100;
  ZorvikGL::ZGLImageBuffer* picture = NewFuzzPicture(width, height, input, 7);
  client.m_nQuantLevel = input.Byte() % 3;
  client.m_nRefreshInterval = 0;
  {
    SSystem::SCriticalSection::Scope scope(client.m_lockVideo);
    client.CodeVideoFrame(picture);
  }
  FUZZ_CHECK(client.m_nQuantLevel <= 2);
  const unsigned blocks = static_cast<unsigned>(((width + 15) / 16) * ((height + 15) / 16));
  unsigned next = 0;
  for (unsigned i = 0; i < client.m_arrayPending.GetLength(); ++i) {
    const SSystem::SArray<unsigned char>& datagram = *client.m_arrayPending[i];
    FUZZ_CHECK(datagram.GetLength() <= ZorvikGL::kMaxServerDatagramBytes);
    FUZZ_CHECK(ZorvikGL::ServerDatagramKind(datagram) == ZorvikGL::kDatagramVideo);
    const unsigned char* header = datagram.GetData() + ZorvikGL::kServerDatagramHeaderBytes;
    uint32_t first = 0, count = 0;
    for (int b = 3; b >= 0; --b) {
      first = first << 8 | header[8 + b];
      count = count << 8 | header[12 + b];
    }
    FUZZ_CHECK(first == next && count >= 1);
    next += count;
  }
  FUZZ_CHECK(next == blocks);
  zglReleaseImageBuffer(picture);
}

// The reports' arithmetic on any values.
void FuzzRates(VideoFuzzInput& input, VideoFuzzInstance& client) {
  client.m_nFrameInterval = input.Word() % 4 == 0 ? 0 : input.Word();
  const uint32_t bytes = input.Word(), duration = input.Word();
  client.UpdateRateReport(bytes, duration);
  for (uint32_t d : {duration, 0u, 1u, 4 * client.m_nFrameInterval}) {
    const double limit = client.GetRateLimit(d);
    FUZZ_CHECK(limit == limit && limit >= VideoFuzzInstance::kRateFloor);
  }
  client.m_nWindowBytes = input.Word();
  client.m_swWindow.SetMilliSec(input.Byte());
  const double rate = client.GetWindowRate();
  FUZZ_CHECK(rate == rate && rate >= 0);
  for (int i = 0; i < 4; ++i) {
    client.AdaptQuantization(input.Word());
    FUZZ_CHECK(client.m_nQuantLevel <= 2 && client.m_nOverBudget < 10);
  }
}

}  // namespace

// The engine, the client and the work memory its coder keeps are made
// before the inputs run, so that the leak check of each input sees only
// what that input made. On the engine heap what the warm-up keeps (the
// shared capture's layers and their lists) is reachable only from engine
// heap memory, where the leak checker does not look: it is made with leak
// checking off, from two pictures of the largest size an input gives (256
// x 100), every block of the second changed, so that no input grows those
// lists again (a list grown by an input was taken for a leak).
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static const uint8_t kWarmUps[2][64] = {{255, 99, 0, 1, 2, 3}, {255, 99, 0, 9, 8, 7, 6}};
  __lsan_disable();
  for (const uint8_t* warmUp : kWarmUps) {
    VideoFuzzInput input(warmUp, sizeof(kWarmUps[0]));
    FuzzFrame(input, FuzzClient());
  }
  __lsan_enable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) {
    return 0;
  }
  VideoFuzzInput input(data, size);
  VideoFuzzInstance& client = FuzzClient();
  for (auto& table : client.m_quantizer) {
    for (int16_t& entry : table) {
      entry = static_cast<int16_t>(input.Byte() << 8 | input.Byte());
    }
  }
  FuzzRates(input, client);
  FuzzRows(input, client.m_quantizer);
  FuzzFrame(input, client);
  return 0;
}
