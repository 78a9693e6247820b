// The library side of a screen-streaming server, on the display that DISPLAY
// names: a server thread captures an area of the screen with the engine's
// display capture, codes each frame losslessly as OXQ with the engine's
// image codecs and sends it over a loopback TCP connection (the coded
// length, the CRC-32 of the captured pixels, the coded bytes); the client on
// the main thread receives each frame, decodes it and checks it against the
// CRC. Prints each frame's coded size and whether it came back exactly.
//   example_capture_stream [FRAMES [WIDTH HEIGHT]]
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_socket.h"
#include "common/system/zcl_crc32.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikgl/zgl_image_decoder_manager.h"
#include "common/zorvikgl/zgl_image_encoder_manager.h"
#include "common/zorvikgl/zgl_initialize.h"
#include "linux/platform/pf_display_capture.h"

namespace {

using ZorvikGL::ZGLImage;
using ZorvikGL::ZGLImageInfo;

constexpr const char16_t* kOXQ = u"image/x-oxq";

// The CRC-32 of the image's pixels, row by row.
uint32_t PixelCRC(ZGLImage& image) {
  ZGLImageInfo info{};
  const uint8_t* pixels = image.LockBuffer(&info, ZorvikGL::lockRead, nullptr);
  ZorvikCL::CRC32Context crc;
  crc.InitializeCRC32();
  for (int y = 0; y < info.height; ++y) {
    crc.UpdateCRC32(pixels + int64_t{y} * info.pitchLine, static_cast<unsigned>(info.width) * 4);
  }
  image.UnlockBuffer(ZorvikGL::lockRead);
  return crc.GetCRC32();
}

// The screen's area from the top left corner into frame, made opaque.
bool CaptureFrame(ZPlatform::DisplayCapture& capture, ZGLImage& frame) {
  ZGLImageInfo info{};
  uint8_t* pixels = frame.LockBuffer(&info, ZorvikGL::lockWrite, nullptr);
  const ZPlatform::DisplayCaptureTarget target = {pixels, info.width, info.height, info.pitchLine, -1, nullptr};
  const bool captured = capture.CaptureArea(0, 0, target) == ZPlatform::displayCaptured;
  for (int y = 0; y < info.height; ++y) {
    for (int x = 0; x < info.width; ++x) {
      pixels[int64_t{y} * info.pitchLine + int64_t{x} * 4 + 3] = 0xFF;
    }
  }
  frame.UnlockBuffer(ZorvikGL::lockWrite);
  return captured;
}

// The server's side of one connection: frames captured, coded and sent.
void Serve(SSystem::SSocket& listener, int frames, int width, int height) {
  SSystem::SSyncSocket connection;
  const int accepted = listener.Accept(connection);
  // One connection only: closing the listener also ends a client's wait
  // when the accept failed.
  listener.Close();
  if (accepted != 0) {
    return;
  }
  ZPlatform::DisplayCapture capture;
  ZGLImage frame;
  frame.CreateBuffer(width, height, ZorvikGL::formatARGB, 32);
  for (int i = 0; i < frames; ++i) {
    SSystem::SSmartBuffer coded;
    if (!CaptureFrame(capture, frame) ||
        ZorvikGL::ZGLImageEncoderManager::EncodeImage(&coded, &frame, kOXQ, nullptr) != 0) {
      break;
    }
    const uint32_t header[2] = {static_cast<uint32_t>(coded.GetLength()), PixelCRC(frame)};
    if (connection.Write(header, sizeof header) != sizeof header ||
        coded.WriteToStream(&connection, -1) != static_cast<int>(header[0])) {
      break;
    }
  }
}

// The client's side: every frame received, decoded and checked. The count
// of frames that came back exactly.
int Receive(int port, int frames) {
  SSystem::SSyncSocket client;
  if (client.Create(0, SSystem::SSocket::KIND_STREAM, nullptr) != 0 || client.Connect(u"127.0.0.1", port) != 0) {
    return 0;
  }
  int exact = 0;
  for (int i = 0; i < frames; ++i) {
    uint32_t header[2] = {};
    if (client.Read(header, sizeof header) != sizeof header) {
      break;
    }
    std::vector<uint8_t> bytes(header[0]);
    if (client.Read(bytes.data(), header[0]) != header[0]) {
      break;
    }
    SSystem::SMemoryReferenceFile file(bytes.data(), header[0]);
    ZGLImage decoded;
    const bool same = ZorvikGL::ZGLImageDecoderManager::DecodeImageFile(&decoded, &file, kOXQ) == 0 &&
                      PixelCRC(decoded) == header[1];
    std::printf("frame %d: %u bytes, %s\n", i, header[0], same ? "decoded exactly" : "DIFFERENT");
    exact += same ? 1 : 0;
  }
  return exact;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::atoi(argv[1]) : 3;
  const int width = argc > 3 ? std::atoi(argv[2]) : 320;
  const int height = argc > 3 ? std::atoi(argv[3]) : 240;
  if (frames <= 0 || width <= 0 || height <= 0) {
    std::fprintf(stderr, "usage: %s [FRAMES [WIDTH HEIGHT]]\n", argv[0]);
    return 2;
  }
  ZorvikGL::Initialize();
  SSystem::SSocket listener;
  int exact = 0;
  if (listener.Create(0, SSystem::SSocket::KIND_STREAM, u"127.0.0.1") == 0 && listener.Listen(1) == 0) {
    const int port = listener.GetLocalPort();
    std::thread server([&] { Serve(listener, frames, width, height); });
    exact = Receive(port, frames);
    server.join();
  }
  ZorvikGL::Finalize();
  std::printf("%d of %d frames of %d x %d came back exactly\n", exact, frames, width, height);
  return exact == frames ? 0 : 1;
}
