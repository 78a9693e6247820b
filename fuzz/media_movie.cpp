// Reads arbitrary bytes as a movie held in an engine file: the render media
// player opens and closes it, and its picture stream decodes the frames (as
// they come in the frame sink's layouts, else converted to 32-bit pixels),
// converts each into a 32-bit image as the frame sink does, seeks and
// decodes again, as the player's presentation thread does. No access
// outside the input, no endless loop, nothing left allocated.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/system/s_memory_reference_file.h"
#include "common/zorvikgl/zgl_ds_file_source.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "linux/zorvikgl/zgl_ds_render_media_player.h"
#include "linux/zorvikgl/zgl_ds_video_stream.h"

namespace {

// Frames read at most per input: the pictures of a small input end long
// before; a run that keeps going would be a loop that never ends.
constexpr int kMediaMovieFrames = 200;

void ReadSome(ZorvikGL::ZGLDSVideoStream& stream, ZorvikGL::ZGLDSVideoStream::Frame& frame) {
  std::vector<uint8_t> image;
  for (int count = 0; count < kMediaMovieFrames && stream.ReadFrame(frame); ++count) {
    ZorvikGL::ZGLImageBuffer source;
    frame.Describe(source);
    image.resize(size_t(frame.width) * size_t(frame.height) * 4);
    ZorvikGL::ZGLImageBuffer target;
    target.InitFromInfo(ZorvikGL::ZGLImageInfo{ZorvikGL::formatRGB, 32, frame.width, frame.height, {0, 0}, 0, 4,
                                               frame.width * 4, 0});
    target.pPixels = image.data();
    zglConvertImageBuffer(&target, &source, 0, 0, nullptr);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0x40000) {
    return 0;
  }
  SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(data), static_cast<unsigned>(size));
  {
    ZorvikGL::ZGLDSRenderMediaPlayer player;
    if (player.Create(&file, false, 0) == 0) {
      player.GetTotalLength();
      player.Close();
    }
  }
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  auto* source = new ZorvikGL::ZGLDSFileSource(&file, false);
  ZorvikGL::ZGLDSVideoStream stream;
  if (stream.Open(source) != 0) {
    delete source;
    return 0;
  }
  stream.GetDurationMs();
  ZorvikGL::ZGLDSVideoStream::Frame frame;
  ReadSome(stream, frame);
  stream.Seek(size > 1 ? int64_t{data[size - 1]} * 17 : 0);
  ReadSome(stream, frame);
  return 0;
}
