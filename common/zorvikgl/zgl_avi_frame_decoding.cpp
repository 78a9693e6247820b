// The AVI reader's decoding steps: one video chunk into the frame buffer
// (uncompressed rows converted here, compressed pictures decoded by
// libavcodec and converted by libswscale), and audio chunks into PCM.
#include "common/zorvikgl/zgl_windows_avi_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_sample_convert.h"
#include "common/zorvikgl/zgl_windows_avi_reader_state.h"

namespace ZorvikGL {

namespace {

// 5 bits to 8: the top bits repeated below.
inline uint8_t ExpandFiveBits(uint32_t v) { return static_cast<uint8_t>(v << 3 | v >> 2); }

// One stored row of an uncompressed frame to a row of the frame buffer:
// palette indices and 5-5-5 pixels to 24 bits, 24 bits as they are, 32 bits
// with alpha 255 (the fourth byte of such files is padding, mostly 0).
void ConvertStoredRow(uint8_t* target, const uint8_t* source, int32_t width, uint32_t bits, const uint32_t* palette) {
  switch (bits) {
    case 8:
      for (int32_t x = 0; x < width; ++x, target += 3) {
        const uint32_t colour = palette[source[x]];
        target[0] = static_cast<uint8_t>(colour);
        target[1] = static_cast<uint8_t>(colour >> 8);
        target[2] = static_cast<uint8_t>(colour >> 16);
      }
      return;
    case 16:
      for (int32_t x = 0; x < width; ++x, target += 3) {
        const uint32_t v = OXMIR::LoadLittleEndian16(source + 2 * x);
        target[0] = ExpandFiveBits(v & 31);
        target[1] = ExpandFiveBits(v >> 5 & 31);
        target[2] = ExpandFiveBits(v >> 10 & 31);
      }
      return;
    case 24:
      std::memcpy(target, source, size_t(width) * 3);
      return;
    default:
      std::memcpy(target, source, size_t(width) * 4);
      for (int32_t x = 0; x < width; ++x) {
        target[4 * x + 3] = 0xFF;
      }
  }
}

}  // namespace

int ZGLWindowsAVIReader::DecodeNextFrame() {
  VideoState& video = *m_pVideo;
  if (video.compressed) {
    return DecodeCompressedFrame();
  }
  if (!video.demuxer.ReadPacket(video.packet)) {
    return 1;
  }
  const int result = DecodeVideoFrame(video.packet->data, static_cast<unsigned>(video.packet->size));
  av_packet_unref(video.packet);
  return result;
}

int ZGLWindowsAVIReader::DecodeVideoFrame(const uint8_t* chunk, unsigned bytes) {
  VideoState& video = *m_pVideo;
  const uint32_t bits = video.sourceBits;
  if (bits != 8 && bits != 16 && bits != 24 && bits != 32) {
    return -1;
  }
  // A chunk shorter than the picture gives the rows it holds, each in its
  // place; the others keep what they had.
  const uint32_t rowBytes = ((uint32_t(video.width) * bits + 31) / 8) & ~3u;
  const int32_t rows = static_cast<int32_t>(std::min<uint64_t>(uint64_t(video.height), bytes / rowBytes));
  if (rows == 0 || !video.HasFrameBuffer()) {
    return 1;
  }
  for (int32_t r = 0; r < rows; ++r) {
    const int32_t y = video.bottomUp ? video.height - 1 - r : r;
    ConvertStoredRow(video.frame + size_t(y) * size_t(video.frameInfo.pitchLine), chunk + size_t(r) * rowBytes,
                     video.width, bits, video.palette);
  }
  video.validTop = video.bottomUp ? video.height - rows : 0;
  video.validRows = rows;
  video.decoded = true;
  return 0;
}

int ZGLWindowsAVIReader::DecodeCompressedFrame() {
  VideoState& video = *m_pVideo;
  if (video.codec == nullptr) {
    // No decoder: the chunk is used up and the frame fails.
    if (video.demuxer.ReadPacket(video.packet)) {
      av_packet_unref(video.packet);
    }
    return 1;
  }
  for (;;) {
    const int received = avcodec_receive_frame(video.codec, video.received);
    if (received == 0) {
      // The new picture becomes the last one, unless its size is past the
      // image caps (the frame then fails).
      AVFrame* picture = video.received;
      if (picture->width <= 0 || picture->height <= 0 || picture->width > SSystem::kMaxImageSide ||
          picture->height > SSystem::kMaxImageSide) {
        av_frame_unref(picture);
        return 1;
      }
      av_frame_unref(video.picture);
      av_frame_move_ref(video.picture, picture);
      video.decoded = true;
      return 0;
    }
    if (received != AVERROR(EAGAIN)) {
      return 1;
    }
    if (!video.demuxer.ReadPacket(video.packet)) {
      if (video.flushed) {
        return 1;
      }
      video.flushed = true;
      avcodec_send_packet(video.codec, nullptr);
      continue;
    }
    if (video.packet->size == 0) {
      // A dropped frame repeats the picture before it.
      av_packet_unref(video.packet);
      return video.decoded ? 0 : 1;
    }
    const int sent = avcodec_send_packet(video.codec, video.packet);
    av_packet_unref(video.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) {
      return 1;
    }
  }
}

bool ZGLWindowsAVIReader::IsDirectTarget(const ZGLImageInfo& info, const void* pixels) const {
  const VideoState& video = *m_pVideo;
  const AVPixFmtDescriptor* source = av_pix_fmt_desc_get(static_cast<AVPixelFormat>(video.picture->format));
  // The scaler writes 32-bit rows in whole groups of 16 pixels; in rows of
  // another width it writes past their end (the frame buffer has room).
  // Pictures with alpha or a palette are made opaque by the conversion from
  // the frame buffer.
  return source != nullptr && (source->flags & (AV_PIX_FMT_FLAG_ALPHA | AV_PIX_FMT_FLAG_PAL)) == 0 &&
         (info.format & formatTypeMask) == formatRGB && info.depth == 32 && info.pitchPixel == 4 &&
         info.width == video.width && info.height == video.height && video.width % 16 == 0 &&
         info.pitchLine >= video.width * 4 && info.pitchLine % 16 == 0 &&
         reinterpret_cast<uintptr_t>(pixels) % 16 == 0;
}

int ZGLWindowsAVIReader::ConvertDecodedPicture(uint8_t* target, int pitch, int pixelFormat) {
  VideoState& video = *m_pVideo;
  const AVFrame* picture = video.picture;
  // The scaler is made again only when the pictures or the target change
  // (a cached context would be made anew for every JPEG-range picture).
  if (video.scaler == nullptr || picture->width != video.scaledWidth || picture->height != video.scaledHeight ||
      picture->format != video.scaledFormat || pixelFormat != video.scaledTarget) {
    sws_freeContext(video.scaler);
    video.scaler = sws_getContext(picture->width, picture->height, static_cast<AVPixelFormat>(picture->format),
                                  video.width, video.height, static_cast<AVPixelFormat>(pixelFormat), SWS_BICUBIC,
                                  nullptr, nullptr, nullptr);
    video.scaledWidth = picture->width;
    video.scaledHeight = picture->height;
    video.scaledFormat = picture->format;
    video.scaledTarget = pixelFormat;
    if (video.scaler == nullptr) {
      return 1;
    }
  }
  if (target == nullptr) {
    if (!video.HasFrameBuffer()) {
      return 1;
    }
    target = video.frame;
    pitch = video.frameInfo.pitchLine;
  }
  uint8_t* planes[4] = {target, nullptr, nullptr, nullptr};
  const int strides[4] = {pitch, 0, 0, 0};
  if (sws_scale(video.scaler, picture->data, picture->linesize, 0, picture->height, planes, strides) <= 0) {
    return 1;
  }
  video.validTop = 0;
  video.validRows = video.height;
  return 0;
}

bool ZGLWindowsAVIReader::DecodeAudioChunk() {
  AudioState& audio = *m_pAudio;
  if (audio.mode == AudioState::Mode::none) {
    return false;
  }
  if (audio.packet == nullptr && (audio.packet = av_packet_alloc()) == nullptr) {
    return false;
  }
  AVPacket* packet = audio.packet;
  if (!audio.demuxer.ReadPacket(packet)) {
    return false;
  }
  if (audio.seekTarget >= 0) {
    // Where the seek landed: the samples before the asked one are passed over.
    const int64_t timestamp = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (timestamp != AV_NOPTS_VALUE) {
      const int64_t landed = audio.FrameOfTimestamp(timestamp);
      if (landed < audio.seekTarget) {
        audio.dropBytes = uint64_t(audio.seekTarget - landed) * audio.OutputBlockAlign();
      }
    }
    audio.seekTarget = -1;
  }
  if (audio.decodedRead != 0) {
    audio.decoded.erase(audio.decoded.begin(), audio.decoded.begin() + static_cast<ptrdiff_t>(audio.decodedRead));
    audio.decodedRead = 0;
  }
  const uint8_t* data = packet->data;
  const unsigned size = static_cast<unsigned>(packet->size);
  switch (audio.mode) {
    case AudioState::Mode::passThrough:
      audio.decoded.insert(audio.decoded.end(), data, data + size);
      break;
    case AudioState::Mode::ownFloat:
    case AudioState::Mode::ownInt32: {
      const int frames = static_cast<int>(size / (4 * audio.channels));
      const int channels = static_cast<int>(audio.channels);
      std::vector<uint8_t> samples(data, data + size_t(frames) * 4 * audio.channels);
      const size_t at = audio.decoded.size();
      audio.decoded.resize(at + size_t(frames) * 2 * audio.channels);
      if (audio.mode == AudioState::Mode::ownFloat) {
        zglConvertFloatSamples(&audio.reported, audio.decoded.data() + at,
                               reinterpret_cast<const float*>(samples.data()), channels, 1, frames, channels);
      } else {
        zglConvertInt32Samples(&audio.reported, audio.decoded.data() + at,
                               reinterpret_cast<const int32_t*>(samples.data()), channels, 1, frames, channels);
      }
      break;
    }
    default:
      // A chunk the codec fails on adds nothing; the next starts afresh.
      if (audio.codec.Convert(data, size) != 0) {
        audio.codec.Reset();
      }
      for (SSystem::SQueueBuffer& output = audio.codec.GetOutputQueue(); output.GetQueuedLength() != 0;) {
        const size_t at = audio.decoded.size();
        audio.decoded.resize(at + output.GetQueuedLength());
        const unsigned got = output.Read(audio.decoded.data() + at, output.GetQueuedLength());
        audio.decoded.resize(at + got);
        if (got == 0) {
          break;
        }
      }
  }
  av_packet_unref(packet);
  const uint64_t dropped = std::min<uint64_t>(audio.dropBytes, audio.decoded.size() - audio.decodedRead);
  audio.decodedRead += static_cast<size_t>(dropped);
  audio.dropBytes -= dropped;
  return true;
}

}  // namespace ZorvikGL
