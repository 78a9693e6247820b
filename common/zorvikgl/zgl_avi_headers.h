// The header list of an AVI file: the main header and the first video and
// first audio stream's headers and formats, read field by field with every
// size checked against the file and the caps.
#pragma once

#include <cstdint>
#include <vector>

namespace SSystem {
class SFileInterface;
}  // namespace SSystem

namespace ZorvikGL {

// One stream's "strh" fields and its "strf" bytes.
struct ZGLAVIStreamRecord {
  int number = -1;  // the stream's place among all streams of the file; -1: none
  uint32_t type = 0;
  uint32_t handler = 0;
  uint32_t flags = 0;
  uint32_t initialFrames = 0;
  uint32_t scale = 0;
  uint32_t rate = 0;
  uint32_t start = 0;
  uint32_t length = 0;
  uint32_t suggestedBufferSize = 0;
  uint32_t quality = 0;
  uint32_t sampleSize = 0;
  std::vector<uint8_t> format;
  bool Exists() const { return number >= 0; }
};

struct ZGLAVIHeaders {
  uint64_t start = 0;  // where the first RIFF chunk begins
  // "avih": microseconds per frame, the largest rate, the padding, the flags,
  // total frames, initial frames, streams, the suggested buffer, width and
  // height.
  uint32_t mainHeader[10] = {};
  ZGLAVIStreamRecord video;
  ZGLAVIStreamRecord audio;

  uint32_t MicroSecPerFrame() const { return mainHeader[0]; }
  uint32_t TotalFrames() const { return mainHeader[4]; }
};

// Reads the headers from the file's position: the first chunk must be a
// "RIFF" of form "AVI " whose first chunk is a "LIST" "hdrl" led by "avih".
// 0, or 1 for a file that does not have that shape; the file's position
// afterwards is undefined.
int zglReadAVIHeaders(SSystem::SFileInterface* file, ZGLAVIHeaders& headers);

// A four-character code as the file stores it (first character lowest).
constexpr uint32_t zglFourCC(const char (&text)[5]) {
  return uint32_t(uint8_t(text[0])) | uint32_t(uint8_t(text[1])) << 8 | uint32_t(uint8_t(text[2])) << 16 |
         uint32_t(uint8_t(text[3])) << 24;
}

}  // namespace ZorvikGL
