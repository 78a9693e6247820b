// The output streams into the engine's containers: the formats and sizes
// they refuse, one preparation only, and the auxiliary information coming
// back from the written file's tags.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/codec/zgl_media_file_audio_output_stream.h"
#include "common/codec/zgl_media_file_video_output_stream.h"
#include "common/codec/zgl_qvd_media_input_stream.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_audio_optional_info.h"
#include "common/zorvikgl/zgl_image_info.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_wvz_audio_decoder.h"

namespace {

using ZorvikGL::ZGLMediaOptionalInfo;
using ZorvikGL::ZGLSoundFormat;

TEST(MediaFileAudioOutputStream, RefusesWhatTheLosslessCoderCannotTake) {
  // Each row departs from an acceptable format in one value: three channels, 24 bits, a frequency
  // of 0, another format tag, no channels. The fourth row keeps 44100 Hz, stereo and 16 bits, so
  // only its tag can be the cause.
  const ZGLSoundFormat refused[] = {
      {ZorvikGL::formatSoundLinearPCM, 44100, 3, 16}, {ZorvikGL::formatSoundLinearPCM, 44100, 2, 24},
      {ZorvikGL::formatSoundLinearPCM, 0, 2, 16},     {1, 44100, 2, 16},
      {ZorvikGL::formatSoundLinearPCM, 44100, 0, 16},
  };
  for (const ZGLSoundFormat& format : refused) {
    SSystem::SSmartBuffer file;
    // The buffer is a local object, so the stream is given false and must not delete it.
    ZorvikGL::ZGLMediaFileAudioOutputStream stream(&file, false);
    EXPECT_EQ(stream.PrepareAudio(&format, -1, nullptr), 1) << format.channels << " " << format.bitsPerSample;
    ZGLSoundFormat prepared{};
    // A refused preparation leaves the stream unprepared: it has no format to report, and a write
    // takes 0 samples instead of failing later in the coder.
    EXPECT_EQ(stream.GetAudioFormat(&prepared), 1);
    const int16_t samples[4] = {};
    EXPECT_EQ(stream.WriteAudio(samples, 1), 0u);
  }
  SSystem::SSmartBuffer file;
  ZorvikGL::ZGLMediaFileAudioOutputStream stream(&file, false);
  const ZGLSoundFormat mono8{ZorvikGL::formatSoundLinearPCM, 8000, 1, 8};
  EXPECT_EQ(stream.PrepareAudio(&mono8, 3, nullptr), 0);
  // The arguments are those just accepted, so the refusal comes from the stream's state and not
  // from the format.
  EXPECT_EQ(stream.PrepareAudio(&mono8, 3, nullptr), 1);
  const uint8_t samples[3] = {1, 128, 255};
  EXPECT_EQ(stream.WriteAudio(samples, 3), 3u);
  EXPECT_EQ(stream.WriteAudio(nullptr, 3), 0u);
}

TEST(MediaFileAudioOutputStream, LoopPointsAndTextsComeBackFromTheTags) {
  // The buffer is on the heap because the decoder opened on it further down takes it over; the
  // test itself never deletes it.
  auto* file = new SSystem::SSmartBuffer;
  {
    // The inner scope destroys the stream before the file is rewound and read. No other closing
    // step is made here, so decoding inside the scope could meet an unfinished file.
    ZorvikGL::ZGLMediaFileAudioOutputStream stream(file, false);
    ZGLMediaOptionalInfo info;
    info.m_nFlags = ZGLMediaOptionalInfo::flagLoopStart | ZGLMediaOptionalInfo::flagLoopEnd |
                    ZGLMediaOptionalInfo::flagComposer;
    info.m_nLoopStart = 100;
    info.m_nLoopEnd = 900;
    info.m_strComposer = u"someone";
    // The title is set but its flag is not. The flags decide what is written, so the title must
    // come back as a null pointer.
    info.m_strTitle = u"not flagged";
    const ZGLSoundFormat stereo{ZorvikGL::formatSoundLinearPCM, 22050, 2, 16};
    ASSERT_EQ(stream.PrepareAudio(&stereo, 1000, &info), 0);
    std::vector<int16_t> samples(2000);
    for (size_t i = 0; i < samples.size(); ++i) {
      // The ramp passes the 16-bit range and the cast wraps it: index 885 gives 32745, index 886
      // gives 32782 and is stored as -32754.
      samples[i] = static_cast<int16_t>(i * 37);
    }
    // Lengths count samples per channel: 2000 values in stereo are 1000 samples.
    ASSERT_EQ(stream.WriteAudio(samples.data(), 1000), 1000u);
  }
  file->Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::ZGLWVZAudioDecoder decoder;
  ASSERT_EQ(decoder.OpenStream(file, true), 0);
  EXPECT_EQ(decoder.GetTotalLength(), 1000u);
  ZorvikGL::ZGLAudioOptionalInfo back;
  ASSERT_EQ(decoder.GetOptinalInfo(&back), 0);
  EXPECT_EQ(back.dwFlags, ZGLMediaOptionalInfo::flagLoopStart | ZGLMediaOptionalInfo::flagLoopEnd |
                              ZGLMediaOptionalInfo::flagComposer);
  EXPECT_EQ(back.nLoopStart, 100);
  EXPECT_EQ(back.nLoopEnd, 900);
  EXPECT_EQ(back.pwszTitle, nullptr);
}

TEST(MediaFileVideoOutputStream, RefusesSizesAndPalettesAndWritesOnce) {
  const struct {
    int32_t width, height;
  } refused[] = {{0, 10}, {10, 0}, {-4, 10}, {8193, 10}, {10, -8193}};
  // Zero is refused on either side, as are a negative width, a width of 8193 and a height of
  // -8193.
  for (const auto& size : refused) {
    SSystem::SSmartBuffer file;
    ZorvikGL::ZGLMediaFileVideoOutputStream stream(&file, false);
    ZorvikGL::ZGLImageInfo info{};
    info.width = size.width;
    info.height = size.height;
    EXPECT_EQ(stream.PrepareVideo(&info, 1, 100, nullptr), 1) << size.width << "x" << size.height;
  }
  SSystem::SSmartBuffer file;
  ZorvikGL::ZGLMediaFileVideoOutputStream stream(&file, false);
  ZorvikGL::ZGLImageInfo info{};
  info.format = ZorvikGL::formatRGB;
  info.depth = 32;
  info.width = 4;
  info.height = 2;
  info.pitchPixel = 4;
  // Four pixels of 4 bytes make a line of 16 bytes, and two lines take up exactly the eight values
  // of the pixel array.
  info.pitchLine = 16;
  ASSERT_EQ(stream.PrepareVideo(&info, 1, 100, nullptr), 0);
  EXPECT_EQ(stream.PrepareVideo(&info, 1, 100, nullptr), 1);
  uint32_t pixels[8] = {0x112233, 0x445566, 0x778899, 0xAABBCC, 1, 2, 3, 4};
  // The pitches are adjusted along with the depth, so the record is consistent in itself and the
  // refusal can only be due to the 8-bit format.
  ZorvikGL::ZGLImageInfo palette = info;
  palette.depth = 8;
  palette.pitchPixel = 1;
  palette.pitchLine = 4;
  EXPECT_EQ(stream.WriteFrame(&palette, pixels), 1);
  EXPECT_EQ(stream.WriteFrame(&info, nullptr), 1);
  EXPECT_EQ(stream.WriteFrame(&info, pixels), 0);
  stream.Close();
  // The same call succeeded just before Close. The length of 1 read back below shows that neither
  // the refused writes nor this late one added a frame.
  EXPECT_EQ(stream.WriteFrame(&info, pixels), 1);
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZorvikGL::ZGLQVDMediaInputStream movie;
  // The movie stream keeps the file it is opened on, so it gets a heap copy; the local buffer
  // could not be handed over that way.
  auto* copy = new SSystem::SSmartBuffer;
  std::vector<uint8_t> bytes(static_cast<size_t>(file.GetLength()));
  ASSERT_EQ(file.Read(bytes.data(), static_cast<unsigned>(bytes.size())), bytes.size());
  copy->Write(bytes.data(), static_cast<unsigned>(bytes.size()));
  copy->Seek(0, SSystem::SFileInterface::SeekBegin);
  ASSERT_EQ(movie.Open(copy), 0);
  EXPECT_EQ(movie.GetVideoLength(), 1u);
  EXPECT_EQ(movie.GetVideoDuration(), 100u);
  uint32_t back[8] = {};
  EXPECT_EQ(movie.ReadFrame(&info, back), 0);
  for (int i = 0; i < 8; ++i) {
    // The coding is lossless, so the colours must match exactly; the top byte is masked off
    // because it carries no colour in this format.
    EXPECT_EQ(back[i] & 0xFFFFFF, pixels[i]) << i;
  }
}

}  // namespace
