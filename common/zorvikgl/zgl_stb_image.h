// The general image library (stb_image and its writers) compiled into the
// engine, behind two small classes and two functions: one class decodes a
// PNG picture, the other steps through the composited frames of a GIF; the
// functions write PNG and JPEG. Both decode from memory; every allocation
// goes through the engine's memory hooks and is refused beyond what the
// picture's declared size can need (kMaxExtendedImageWorkBytes besides).
#pragma once

#include <cstddef>
#include <cstdint>

namespace ZorvikGL {

// One PNG picture: 8-bit channels, rows top-down and packed. Channels
// are those of the file: 1 grey, 2 grey and alpha, 3 red, green, blue, 4 red,
// green, blue, alpha (alpha straight).
class ZGLStbPicture {
 public:
  ZGLStbPicture() = default;
  ~ZGLStbPicture();
  ZGLStbPicture(const ZGLStbPicture&) = delete;
  ZGLStbPicture& operator=(const ZGLStbPicture&) = delete;

  // The size and channels the header declares; false when the data is not a
  // PNG this library reads, or its sides exceed maxSide.
  static bool Probe(const uint8_t* data, size_t size, int maxSide, int& width, int& height, int& channels);
  // Decodes the whole picture; false on any fault of the data.
  bool Decode(const uint8_t* data, size_t size, int maxSide);

  int Width() const { return m_nWidth; }
  int Height() const { return m_nHeight; }
  int Channels() const { return m_nChannels; }
  const uint8_t* Pixels() const { return m_pPixels; }

 private:
  uint8_t* m_pPixels = nullptr;
  int m_nWidth = 0;
  int m_nHeight = 0;
  int m_nChannels = 0;
};

// The frames of a GIF, composited onto the full canvas in red, green, blue,
// alpha order (the disposal of each frame applied before the next).
class ZGLStbGifFrames {
 public:
  ZGLStbGifFrames();
  ~ZGLStbGifFrames();
  ZGLStbGifFrames(const ZGLStbGifFrames&) = delete;
  ZGLStbGifFrames& operator=(const ZGLStbGifFrames&) = delete;

  // Reads from data, which must stay alive while frames are taken; sides
  // above maxSide are a fault.
  void Start(const uint8_t* data, size_t size, int maxSide);
  // The canvas of the next frame (Width() x Height() x 4 bytes, valid until
  // the next call), or null at the end of the file or on a fault.
  const uint8_t* Next();
  int Width() const;
  int Height() const;

 private:
  struct State;
  State* m_pState;
};

// The writers: PNG, and JPEG at quality 1 to 100 (0: the writer's default),
// of packed top-down rows of 1 (grey), 3 or 4 channels (red first, alpha
// straight). The file's bytes go to write in pieces; false on a fault.
using ZGLStbWriteFunc = void (*)(void* context, void* data, int size);
bool zglStbWritePNG(ZGLStbWriteFunc write, void* context, int width, int height, int channels, const uint8_t* pixels);
bool zglStbWriteJPEG(ZGLStbWriteFunc write, void* context, int width, int height, int channels, const uint8_t* pixels,
                     int quality);

}  // namespace ZorvikGL
