// The test client's video and cursor decoding, written from the protocol
// alone and sharing no code with the server: it rebuilds the picture from
// kind-2 datagrams (gamma decoding, zig-zag order, dequantisation with the
// tables the client set, luma DC prediction undone, the inverse integer DCT,
// chroma upsampling, the inverse colour transform, the packing of blocks cut
// by the picture's edge) and reads kind-3 cursor records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace BrimsolTest {

class TestDatagramSocket;
class TestBitReader;

// Block modes of a kind-2 payload, and "not received" for a block no piece
// of the frame carried.
enum VideoBlockMode { videoIntra = 0, videoDifference = 1, videoSkip = 2, videoMissing = 3 };

// The 24-byte block header of a kind-2 payload.
struct VideoPieceHeader {
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t firstBlock = 0;
  uint32_t blockCount = 0;
  uint32_t difference = 0;
  uint32_t shift = 0;
};
bool ParseVideoPieceHeader(const std::string& payload, VideoPieceHeader& header);

// A kind-3 payload.
struct CursorRecord {
  int32_t x = 0;
  int32_t y = 0;
  uint32_t flags = 0;
  uint32_t handle = 0;
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t hotX = 0;
  uint32_t hotY = 0;
  std::vector<uint32_t> pixels;  // B, G, R, A words, rows from the top
};
bool ParseCursorRecord(const std::string& payload, CursorRecord& record);

// Where the bits of a piece lie: its coded bytes (after the header), the
// bit at which its last block began and the bit after that block.
struct VideoPieceBits {
  size_t codedBytes = 0;
  uint64_t lastBlockStart = 0;
  uint64_t end = 0;
};

// One decoded frame: its number, its pieces' headers and bits and the mode
// of every block.
struct VideoFrame {
  uint64_t number = 0;
  std::vector<VideoPieceHeader> pieces;
  std::vector<VideoPieceBits> pieceBits;
  std::vector<VideoBlockMode> modes;
  size_t datagramBytes = 0;  // the whole datagrams, headers included
  int64_t arrival = 0;       // when its last piece reached the socket (wall clock, ms)
  int64_t firstArrival = 0;  // when its first piece did
  bool IsFull() const { return !pieces.empty() && pieces[0].difference == 0; }
};

class TestVideoDecoder {
 public:
  static constexpr int kTableEntries = 64;

  TestVideoDecoder();
  // The quantiser table (0 to 3) the client sent, natural order.
  void SetQuantizer(int table, const int16_t* values);
  // Decodes one kind-2 payload onto the picture and records its blocks'
  // modes in frame; false when it is damaged (the picture may then be
  // partly changed).
  bool DecodePiece(const std::string& payload, VideoFrame& frame);
  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  // The picture as 0xRRGGBB, rows from the top.
  std::vector<uint32_t> Picture() const;

 private:
  bool DecodeBlock(TestBitReader& bits, int block, uint32_t shift, bool difference);

  int m_nWidth = 0;
  int m_nHeight = 0;
  std::vector<uint8_t> m_bgr;  // 3 bytes a pixel
  int16_t m_tables[4][kTableEntries];
};

// Receives the datagrams of one socket: kind-2 pieces become frames,
// kind-3 records are kept in order.
class TestVideoReceiver {
 public:
  explicit TestVideoReceiver(TestDatagramSocket& socket) : m_socket(socket) {}
  TestVideoDecoder& Decoder() { return m_decoder; }
  // The next whole frame (every block covered by its pieces), decoded;
  // false when none completes within timeoutMs or a piece is damaged.
  bool NextFrame(VideoFrame& frame, int timeoutMs);
  // Reads datagrams for timeoutMs (frames are decoded and dropped) or until
  // a cursor record arrives; false when none did.
  bool NextCursor(CursorRecord& record, int timeoutMs);
  // Cursor records received so far, and every datagram's size and kind
  // with the milliseconds (wall clock) of its arrival at the socket.
  std::vector<CursorRecord> cursors;
  struct Arrival {
    int64_t milliseconds;
    size_t bytes;
    uint32_t kind;
  };
  std::vector<Arrival> arrivals;

 private:
  // Takes one datagram: false on time-out or a damaged datagram.
  bool ReceiveOne(int timeoutMs);

  TestDatagramSocket& m_socket;
  TestVideoDecoder m_decoder;
  VideoFrame m_building;
  std::vector<VideoFrame> m_done;
  bool m_bDamaged = false;
};

// One gamma-coded block of count values from bytes (at offset), with the
// coded values in the order they were written; false when damaged.
bool DecodeGammaValues(const std::string& bytes, size_t offset, int16_t* values, int count);

// The luma (the server's integer weights) PSNR between two pictures of
// 0xRRGGBB pixels, in dB (999 when they are equal).
double LumaPSNR(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b);

}  // namespace BrimsolTest
