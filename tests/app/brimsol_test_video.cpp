// The test client's video decoder, from the protocol alone.
#include "brimsol_test_video.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

#include "brimsol_test_client.h"

namespace BrimsolTest {

namespace {

constexpr int kVideoBlockSide = 16;
constexpr int kVideoPlane = 256;
constexpr int kVideoSubBlock = 64;
constexpr int kVideoValues = 384;
constexpr size_t kVideoPieceHeader = 24;
constexpr size_t kCursorRecordHeader = 32;

constexpr int kVideoZigZag[kVideoSubBlock] = {
    0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,  12, 19, 26, 33, 40, 48,
    41, 34, 27, 20, 13, 6,  7,  14, 21, 28, 35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23,
    30, 37, 44, 51, 58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63,
};

// The inverse transform's coefficients G[x][u].
constexpr int32_t kVideoInverseDCT[64] = {
    16385, 16069,  15137,  13623,  11585,  9103,   6271,   3197,  16385, 13623,  6271,   -3196,  -11585,
    -16069, -15137, -9102, 16385,  9103,   -6270,  -16069, -11585, 3197,  15137,  13623,  16385,  3197,
    -15137, -9102,  11585, 13623,  -6270,  -16069, 16385,  -3196,  -15137, 9103,  11585,  -13623, -6270,
    16069,  16385,  -9102, -6270,  16069,  -11585, -3196,  15137,  -13623, 16385, -13623, 6271,   3197,
    -11585, 16069,  -15137, 9103,  16385,  -16069, 15137,  -13623, 11585,  -9102, 6271,   -3196,
};

int16_t SaturateVideo16(int32_t n) { return static_cast<int16_t>(std::clamp(n, -32768, 32767)); }

// One pass: out[x][r] = (sum_u G[x][u] in[r][u]) >> shift.
void InverseVideoPass(const int16_t* in, int16_t* out, int shift) {
  for (int r = 0; r < 8; ++r) {
    for (int x = 0; x < 8; ++x) {
      int64_t sum = 0;
      for (int u = 0; u < 8; ++u) {
        sum += int64_t{kVideoInverseDCT[8 * x + u]} * in[8 * r + u];
      }
      out[8 * x + r] = SaturateVideo16(static_cast<int32_t>(sum >> shift));
    }
  }
}

void InverseVideoDCT(int16_t* block) {
  int16_t t[64];
  InverseVideoPass(block, t, 14);
  InverseVideoPass(t, block, 16);
}

int VideoSampleIndex(int y, int x) { return kVideoSubBlock * (2 * (y >= 8) + (x >= 8)) + 8 * (y % 8) + x % 8; }

uint32_t ReadVideo32(const std::string& bytes, size_t offset) { return LittleEndian32(bytes, offset); }

// The inverse of the colour weights (rows luma, blue and red chroma;
// columns blue, green, red; each over 256).
struct VideoInverseColour {
  double m[3][3];
  VideoInverseColour() {
    const double a[3][3] = {{32, 149, 75}, {128, -85, -43}, {-21, -100, 121}};
    const double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1]) -
                       a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) +
                       a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) {
        // Cofactor of a[j][i], times 256 for the weights' scale.
        const int r0 = (j + 1) % 3, r1 = (j + 2) % 3, c0 = (i + 1) % 3, c1 = (i + 2) % 3;
        m[i][j] = 256.0 * (a[r0][c0] * a[r1][c1] - a[r0][c1] * a[r1][c0]) / det;
      }
    }
  }
};
const VideoInverseColour kVideoInverseColour;

}  // namespace

// Bits most significant first from 32-bit big-endian words.
class TestBitReader {
 public:
  TestBitReader(const std::string& bytes, size_t offset) : m_bytes(bytes), m_nStart(offset * 8), m_nBit(offset * 8) {}
  // Bits read since the offset.
  uint64_t Position() const { return m_nBit - m_nStart; }
  // -1 past the end.
  int Bit() {
    if (m_nBit >= m_bytes.size() * 8) {
      return -1;
    }
    const auto byte = static_cast<unsigned char>(m_bytes[m_nBit / 8]);
    const int bit = (byte >> (7 - m_nBit % 8)) & 1;
    ++m_nBit;
    return bit;
  }
  // A gamma code; 0 when the data ends inside it.
  uint32_t Gamma() {
    int bit = Bit();
    if (bit <= 0) {
      return bit == 0 ? 1 : 0;
    }
    uint64_t base = 2, rest = 0;
    for (;;) {
      const int data = Bit();
      const int more = Bit();
      if (data < 0 || more < 0 || base > (uint64_t{1} << 31)) {
        return 0;
      }
      rest = 2 * rest + static_cast<uint64_t>(data);
      if (more == 0) {
        return static_cast<uint32_t>(base + rest);
      }
      base *= 2;
    }
  }
  // One gamma-coded block of count values; false when damaged.
  bool Values(int16_t* out, int count) {
    int kind = Bit();
    if (kind < 0) {
      return false;
    }
    int at = 0;
    while (at < count) {
      const uint32_t run = Gamma();
      if (run == 0 || run > static_cast<uint32_t>(count - at)) {
        return false;
      }
      for (uint32_t i = 0; i < run; ++i, ++at) {
        if (kind == 0) {
          out[at] = 0;
          continue;
        }
        const int sign = Bit();
        const uint32_t magnitude = Gamma();
        if (sign < 0 || magnitude == 0 || magnitude > 32768) {
          return false;
        }
        out[at] = static_cast<int16_t>(sign != 0 ? -static_cast<int32_t>(magnitude) : static_cast<int32_t>(magnitude));
      }
      kind ^= 1;
    }
    return true;
  }

 private:
  const std::string& m_bytes;
  size_t m_nStart;
  size_t m_nBit;
};

bool DecodeGammaValues(const std::string& bytes, size_t offset, int16_t* values, int count) {
  TestBitReader bits(bytes, offset);
  return bits.Values(values, count);
}

bool ParseVideoPieceHeader(const std::string& payload, VideoPieceHeader& header) {
  if (payload.size() < kVideoPieceHeader) {
    return false;
  }
  header.width = ReadVideo32(payload, 0);
  header.height = ReadVideo32(payload, 4);
  header.firstBlock = ReadVideo32(payload, 8);
  header.blockCount = ReadVideo32(payload, 12);
  header.difference = ReadVideo32(payload, 16);
  header.shift = static_cast<unsigned char>(payload[20]);
  return payload[21] == 0 && payload[22] == 0 && payload[23] == 0;
}

bool ParseCursorRecord(const std::string& payload, CursorRecord& record) {
  if (payload.size() < kCursorRecordHeader) {
    return false;
  }
  record.x = static_cast<int32_t>(ReadVideo32(payload, 0));
  record.y = static_cast<int32_t>(ReadVideo32(payload, 4));
  record.flags = ReadVideo32(payload, 8);
  record.handle = ReadVideo32(payload, 12);
  record.width = ReadVideo32(payload, 16);
  record.height = ReadVideo32(payload, 20);
  record.hotX = ReadVideo32(payload, 24);
  record.hotY = ReadVideo32(payload, 28);
  record.pixels.clear();
  const size_t pixels = (record.flags & 2) != 0 ? size_t{record.width} * record.height : 0;
  if (payload.size() != kCursorRecordHeader + 4 * pixels) {
    return false;
  }
  for (size_t i = 0; i < pixels; ++i) {
    record.pixels.push_back(ReadVideo32(payload, kCursorRecordHeader + 4 * i));
  }
  return true;
}

TestVideoDecoder::TestVideoDecoder() { std::fill(&m_tables[0][0], &m_tables[0][0] + 4 * kTableEntries, 32); }

void TestVideoDecoder::SetQuantizer(int table, const int16_t* values) {
  std::copy(values, values + kTableEntries, m_tables[table]);
}

std::vector<uint32_t> TestVideoDecoder::Picture() const {
  std::vector<uint32_t> pixels(m_bgr.size() / 3);
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = uint32_t{m_bgr[3 * i + 2]} << 16 | uint32_t{m_bgr[3 * i + 1]} << 8 | m_bgr[3 * i];
  }
  return pixels;
}

bool TestVideoDecoder::DecodePiece(const std::string& payload, VideoFrame& frame) {
  VideoPieceHeader header;
  if (!ParseVideoPieceHeader(payload, header) || header.width == 0 || header.height == 0 ||
      header.width > 16384 || header.height > 16384) {
    return false;
  }
  if (static_cast<int>(header.width) != m_nWidth || static_cast<int>(header.height) != m_nHeight) {
    m_nWidth = static_cast<int>(header.width);
    m_nHeight = static_cast<int>(header.height);
    m_bgr.assign(static_cast<size_t>(m_nWidth) * m_nHeight * 3, 0);
  }
  const uint32_t blocks = ((header.width + 15) / 16) * ((header.height + 15) / 16);
  if (frame.modes.size() != blocks) {
    frame.modes.assign(blocks, videoMissing);
  }
  if (header.firstBlock > blocks || header.blockCount > blocks - header.firstBlock) {
    return false;
  }
  frame.pieces.push_back(header);
  TestBitReader bits(payload, kVideoPieceHeader);
  VideoPieceBits& where = frame.pieceBits.emplace_back();
  where.codedBytes = payload.size() - kVideoPieceHeader;
  for (uint32_t i = 0; i < header.blockCount; ++i) {
    const uint32_t block = header.firstBlock + i;
    where.lastBlockStart = bits.Position();
    const int high = bits.Bit(), low = bits.Bit();
    if (high < 0 || low < 0 || (high == 1 && low == 1)) {
      return false;
    }
    const auto mode = static_cast<VideoBlockMode>(2 * high + low);
    frame.modes[block] = mode;
    if (mode != videoSkip && !DecodeBlock(bits, static_cast<int>(block), header.shift, mode == videoDifference)) {
      return false;
    }
  }
  where.end = bits.Position();
  return true;
}

bool TestVideoDecoder::DecodeBlock(TestBitReader& bits, int block, uint32_t shift, bool difference) {
  int16_t coded[kVideoValues];
  if (shift > 16 || !bits.Values(coded, kVideoValues)) {
    return false;
  }
  // Natural order, dequantised with the tables of the block's kind.
  const int table = difference ? 2 : 0;
  int16_t natural[kVideoValues];
  for (int b = 0; b < 6; ++b) {
    const int16_t* multipliers = m_tables[b < 4 ? table : table + 1];
    for (int i = 0; i < kVideoSubBlock; ++i) {
      const int k = kVideoZigZag[i];
      const int32_t m = multipliers[k];
      const double value = m == 0 ? 0.0 : std::ldexp(coded[kVideoSubBlock * b + i], static_cast<int>(shift) + 8) / m;
      natural[kVideoSubBlock * b + k] = SaturateVideo16(static_cast<int32_t>(std::lround(std::clamp(value, -32768.0, 32767.0))));
    }
  }
  const int16_t d0 = natural[0];
  const auto d1 = static_cast<int16_t>(natural[64] + d0);
  const auto d2 = static_cast<int16_t>(natural[128] + d0);
  natural[192] = static_cast<int16_t>(natural[192] + d1 + d2 - d0);
  natural[64] = d1;
  natural[128] = d2;
  for (int b = 0; b < 6; ++b) {
    InverseVideoDCT(natural + kVideoSubBlock * b);
  }
  // Luma as it is; each chroma value over its 2 x 2 square.
  int16_t planes[3][kVideoPlane];
  std::copy(natural, natural + kVideoPlane, planes[0]);
  for (int p = 1; p < 3; ++p) {
    const int16_t* chroma = natural + kVideoPlane + kVideoSubBlock * (p - 1);
    for (int y = 0; y < kVideoBlockSide; ++y) {
      for (int x = 0; x < kVideoBlockSide; ++x) {
        planes[p][VideoSampleIndex(y, x)] = chroma[8 * (y / 2) + x / 2];
      }
    }
  }
  const int across = (m_nWidth + 15) / 16;
  const int left = kVideoBlockSide * (block % across), top = kVideoBlockSide * (block / across);
  const bool whole = left + kVideoBlockSide <= m_nWidth && top + kVideoBlockSide <= m_nHeight;
  for (int q = 0; q < 4; ++q) {
    const int subLeft = left + 8 * (q & 1), subTop = top + 8 * (q >> 1);
    const int columns = whole ? 8 : std::clamp(m_nWidth - subLeft, 0, 8);
    const int rows = whole ? 8 : std::clamp(m_nHeight - subTop, 0, 8);
    for (int n = 0; n < rows * columns; ++n) {
      // A whole sub-block row by row; a cut one packed without padding.
      const int at = kVideoSubBlock * q + n;
      const int y = subTop + n / columns, x = subLeft + n % columns;
      uint8_t* pixel = &m_bgr[3 * (static_cast<size_t>(y) * m_nWidth + x)];
      const double yuv[3] = {double(planes[0][at]), double(planes[1][at]), double(planes[2][at])};
      for (int c = 0; c < 3; ++c) {
        const double value = kVideoInverseColour.m[c][0] * yuv[0] + kVideoInverseColour.m[c][1] * yuv[1] +
                             kVideoInverseColour.m[c][2] * yuv[2];
        const long base = difference ? pixel[c] : 0;
        pixel[c] = static_cast<uint8_t>(std::clamp<long>(base + std::lround(value), 0, 255));
      }
    }
  }
  return true;
}

bool TestVideoReceiver::ReceiveOne(int timeoutMs) {
  std::string bytes;
  ServerDatagram datagram;
  if (!m_socket.Receive(bytes, timeoutMs)) {
    return false;
  }
  if (!ParseServerDatagram(bytes, datagram)) {
    m_bDamaged = true;
    return false;
  }
  const int64_t now = m_socket.GetLastArrival();
  arrivals.push_back({now, bytes.size(), datagram.kind});
  if (datagram.kind == 3) {
    CursorRecord record;
    if (!ParseCursorRecord(datagram.payload, record)) {
      m_bDamaged = true;
      return false;
    }
    cursors.push_back(record);
    return true;
  }
  if (datagram.kind != 2) {
    return true;
  }
  if (!m_building.pieces.empty() && m_building.number != datagram.sequence) {
    // The rest of the last frame never came.
    m_done.push_back(m_building);
    m_building = VideoFrame();
  }
  m_building.number = datagram.sequence;
  m_building.datagramBytes += bytes.size();
  if (m_building.datagramBytes == bytes.size()) {
    m_building.firstArrival = now;
  }
  m_building.arrival = now;
  if (!m_decoder.DecodePiece(datagram.payload, m_building)) {
    m_bDamaged = true;
    return false;
  }
  const VideoPieceHeader& last = m_building.pieces.back();
  if (last.firstBlock + last.blockCount == m_building.modes.size()) {
    m_done.push_back(m_building);
    m_building = VideoFrame();
  }
  return true;
}

bool TestVideoReceiver::NextFrame(VideoFrame& frame, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_done.empty()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || m_bDamaged) {
      return false;
    }
    ReceiveOne(static_cast<int>(left.count()));
  }
  frame = m_done.front();
  m_done.erase(m_done.begin());
  return !m_bDamaged;
}

bool TestVideoReceiver::NextCursor(CursorRecord& record, int timeoutMs) {
  const size_t seen = cursors.size();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (cursors.size() == seen) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || m_bDamaged) {
      return false;
    }
    ReceiveOne(static_cast<int>(left.count()));
    m_done.clear();
  }
  record = cursors[seen];
  return true;
}

double LumaPSNR(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
  if (a.size() != b.size() || a.empty()) {
    return 0;
  }
  auto luma = [](uint32_t p) {
    return (32.0 * (p & 0xFF) + 149.0 * ((p >> 8) & 0xFF) + 75.0 * ((p >> 16) & 0xFF)) / 256.0;
  };
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double d = luma(a[i]) - luma(b[i]);
    sum += d * d;
  }
  if (sum == 0) {
    return 999;
  }
  return 10.0 * std::log10(255.0 * 255.0 / (sum / static_cast<double>(a.size())));
}

}  // namespace BrimsolTest
