// The libav peers' decoding loop: every packet of one stream from where the
// demuxer stands to the end of the file sent to the decoder, then the
// decoder drained, each decoded frame handed to onFrame(frame).
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace LibavBench {

template <class OnFrame>
void DecodeToEnd(AVFormatContext* format, AVCodecContext* codec, int stream, AVPacket* packet, AVFrame* frame,
                 OnFrame&& onFrame) {
  const auto receive = [&] {
    while (avcodec_receive_frame(codec, frame) == 0) {
      onFrame(frame);
    }
  };
  while (av_read_frame(format, packet) >= 0) {
    if (packet->stream_index == stream && avcodec_send_packet(codec, packet) == 0) {
      receive();
    }
    av_packet_unref(packet);
  }
  avcodec_send_packet(codec, nullptr);
  receive();
}

}  // namespace LibavBench
