// The AVI reader: opening, the stream formats and lengths, reading and
// seeking. The decoding of one chunk is in zgl_avi_frame_decoding.cpp.
#include "common/zorvikgl/zgl_windows_avi_reader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstring>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_file_opener.h"
#include "common/system/s_limits.h"
#include "common/system/s_stopwatch.h"
#include "common/zorvikgl/zgl_avi_headers.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_media_optional_info.h"
#include "common/zorvikgl/zgl_pixel_format.h"
#include "common/zorvikgl/zgl_windows_avi_reader_state.h"

namespace ZorvikGL {

// Turns the headers of an AVI file into a video state and an audio state, and serves formats,
// lengths, reads and seeks from them. A stream that is absent leaves its state null, so its reads
// and seeks fail while the other stream works. Video chunks become a frame buffer or a decoded
// picture and then the caller's pixels, with m_nCurrentFrame counting the frames. Sound is queued
// as decoded bytes, from which ReadAudio copies whole sample frames. Lengths come from the headers
// and not from decoding, so they are known as soon as Open succeeds.
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLWindowsAVIReader, "ZorvikGL::ZGLWindowsAVIReader", ZGLAudioInputStream)

namespace {

constexpr unsigned kBitmapInfoBytes = 40;
constexpr unsigned kWaveFormatBytes = 16;
constexpr uint16_t kWaveFormatPCM = 1;
constexpr uint16_t kWaveFormatExtensible = 0xFFFE;

// The subformat of an extensible wave format: 1 PCM, 3 float, 0 another or
// none.
uint32_t ExtensibleSubformat(const std::vector<uint8_t>& format) {
  // {0000000X-0000-0010-8000-00AA00389B71}, its first word at byte 24.
  static const uint8_t tail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
  // 40 bytes are the 18 of a wave format with its size word plus the 22 of the extension, which
  // the word at byte 16 has to declare. They also cover the 12 bytes compared from byte 28.
  if (format.size() < 40 || OXMIR::LoadLittleEndian16(format.data() + 16) < 22 ||
      std::memcmp(format.data() + 28, tail, sizeof tail) != 0) {
    return 0;
  }
  const uint32_t subformat = OXMIR::LoadLittleEndian32(format.data() + 24);
  return subformat == 1 || subformat == 3 ? subformat : 0;
}

// Rows of width pixels of bits each, in whole 4-byte words.
uint32_t RowBytes(int32_t width, uint32_t bits) { return ((uint32_t(width) * bits + 31) / 8) & ~3u; }

}  // namespace

ZGLWindowsAVIReader::VideoState::VideoState() = default;

// The libav free functions accept null, so a state that OpenVideo left half built can be deleted
// too.
ZGLWindowsAVIReader::VideoState::~VideoState() {
  av_free(frame);
  avcodec_free_context(&codec);
  sws_freeContext(scaler);
  av_frame_free(&received);
  av_frame_free(&picture);
  av_packet_free(&packet);
}

// The buffer is made on first use and zeroed, with the pitch of frameInfo and not that of output.
// A failed allocation leaves null, and the next call tries again.
bool ZGLWindowsAVIReader::VideoState::HasFrameBuffer() {
  if (frame == nullptr) {
    frame = static_cast<uint8_t*>(av_mallocz(size_t(frameInfo.pitchLine) * size_t(height)));
  }
  return frame != nullptr;
}

ZGLWindowsAVIReader::AudioState::AudioState() = default;

ZGLWindowsAVIReader::AudioState::~AudioState() { av_packet_free(&packet); }

// Streams of fixed-size samples count their timestamps in units of the
// header's sample size (bytes); others in the stream's time base.
int64_t ZGLWindowsAVIReader::AudioState::FrameOfTimestamp(int64_t timestamp) const {
  if (sampleSize == 0) {
    return av_rescale_q(timestamp, demuxer.GetStream()->time_base, AVRational{1, static_cast<int>(sampleRate)});
  }
  // Bytes become whole blocks before they become frames. With a sample size of 1, 1024-byte blocks
  // and 1000 frames per block, timestamp 2500 is in block 2 and gives frame 2000. The product is
  // taken in 128 bits so that it can't overflow.
  return static_cast<int64_t>(static_cast<__int128>(timestamp) * sampleSize / blockAlign * framesPerBlock);
}

int64_t ZGLWindowsAVIReader::AudioState::TimestampOfFrame(int64_t frame) const {
  if (sampleSize == 0) {
    return av_rescale_q(frame, AVRational{1, static_cast<int>(sampleRate)}, demuxer.GetStream()->time_base);
  }
  // Rounds down to the start of the block: with a sample size of 1, 1024-byte blocks and 1000
  // frames per block, frame 2500 gives 2048.
  return static_cast<int64_t>(static_cast<__int128>(frame) / framesPerBlock * blockAlign / sampleSize);
}

// The headers live as long as the reader. Close only resets their contents, so a reference from
// GetHeaders stays valid from one file to the next.
ZGLWindowsAVIReader::ZGLWindowsAVIReader() : m_pHeaders(new ZGLAVIHeaders) {}

ZGLWindowsAVIReader::~ZGLWindowsAVIReader() {
  Close();
  delete m_pHeaders;
}

const ZGLAVIHeaders& ZGLWindowsAVIReader::GetHeaders() const { return *m_pHeaders; }

// The states go first, as their demuxers were opened on the file that is deleted after them.
void ZGLWindowsAVIReader::Close() {
  delete m_pVideo;
  m_pVideo = nullptr;
  delete m_pAudio;
  m_pAudio = nullptr;
  if (m_bOwnsFile) {
    delete m_pFile;
  }
  m_pFile = nullptr;
  m_bOwnsFile = false;
  *m_pHeaders = ZGLAVIHeaders{};
  m_nCurrentFrame = 0;
}

int ZGLWindowsAVIReader::Open(const char16_t* path) {
  SSystem::SFileInterface* file =
      SSystem::SFileInterface::OpenDefaultFile(path, SSystem::modeRead | SSystem::shareRead);
  return file != nullptr ? Open(file, true) : 1;
}

int ZGLWindowsAVIReader::Open(SSystem::SFileInterface* file, bool owns) {
  Close();
  // Stored before the checks, so that Close deletes an owned file on each failure. The headers are
  // read before OpenVideo and OpenAudio run, as both take their stream records from them.
  m_pFile = file;
  m_bOwnsFile = owns;
  if (file == nullptr || !file->IsSeekable() || zglReadAVIHeaders(file, *m_pHeaders) != 0 || OpenVideo() != 0 ||
      OpenAudio() != 0) {
    Close();
    return 1;
  }
  return 0;
}

int ZGLWindowsAVIReader::OpenVideo() {
  const ZGLAVIStreamRecord& stream = m_pHeaders->video;
  if (!stream.Exists()) {
    return 0;
  }
  // The duration divides by the rate whenever the scale is given.
  if (stream.scale != 0 && stream.rate == 0) {
    return 1;
  }
  // Held by the member from the start: the failures below just return, and the Close in Open
  // deletes the state.
  m_pVideo = new VideoState;
  VideoState& video = *m_pVideo;
  const std::vector<uint8_t>& format = stream.format;
  if (format.size() < kBitmapInfoBytes) {
    return 0;  // no format: no frames
  }
  video.width = static_cast<int32_t>(OXMIR::LoadLittleEndian32(format.data() + 4));
  const int32_t height = static_cast<int32_t>(OXMIR::LoadLittleEndian32(format.data() + 8));
  video.bottomUp = height > 0;
  // INT32_MIN has no positive counterpart, so it becomes 0 and is refused by the range check
  // below.
  video.height = height == INT32_MIN ? 0 : height < 0 ? -height : height;
  video.sourceBits = OXMIR::LoadLittleEndian16(format.data() + 14);
  video.compressed = OXMIR::LoadLittleEndian32(format.data() + 16) != 0;
  if (video.width <= 0 || video.height <= 0 || video.width > SSystem::kMaxImageSide ||
      video.height > SSystem::kMaxImageSide) {
    return 1;
  }
  const uint32_t outputBits = !video.compressed && video.sourceBits == 32 ? 32 : 24;
  video.output.format = formatRGB;
  video.output.depth = outputBits;
  video.output.width = video.width;
  video.output.height = video.height;
  video.output.pitchPixel = static_cast<int32_t>(outputBits / 8);
  video.output.pitchLine = static_cast<int32_t>(RowBytes(video.width, outputBits));
  if (int64_t{video.output.pitchLine} * video.height > SSystem::kMaxImageBlockBytes) {
    return 1;
  }
  video.frameInfo = video.output;
  // Rounded up to a multiple of 64 for the frame buffer only: 720 pixels of 24 bits take 2160
  // bytes a row in output and 2176 here. Code that walks the frame buffer has to use this pitch.
  video.frameInfo.pitchLine = (video.output.pitchLine + 63) & ~63;
  if (uint64_t(video.frameInfo.pitchLine) * uint64_t(video.height) > SSystem::kMaxLibavAllocationBytes) {
    return 1;  // a frame buffer libav could never make
  }
  video.hasFormat = true;
  if (!video.compressed && video.sourceBits == 8) {
    // The palette follows the header (its size is the header's first word).
    const uint32_t headerBytes = OXMIR::LoadLittleEndian32(format.data());
    const uint32_t used = OXMIR::LoadLittleEndian32(format.data() + 32);
    const uint32_t entries = used == 0 || used > 256 ? 256 : used;
    // headerBytes is compared with the size first, or the unsigned subtraction could wrap. A short
    // format ends the palette early: 72 bytes with a 40-byte header hold 8 entries, even if the
    // header claims 256.
    for (uint32_t i = 0; i < entries && headerBytes <= format.size() && (format.size() - headerBytes) / 4 > i; ++i) {
      video.palette[i] = 0xFF000000u | OXMIR::LoadLittleEndian32(format.data() + headerBytes + 4 * i);
    }
  }
  if (!video.demuxer.Open(m_pFile, m_pHeaders->start, stream.number, true)) {
    return 1;
  }
  video.packet = av_packet_alloc();
  if (video.packet == nullptr) {
    return 1;
  }
  if (!video.compressed) {
    return 0;
  }
  // A compressed stream without a decoder keeps its format; its frames fail.
  const AVCodec* decoder = avcodec_find_decoder(video.demuxer.GetStream()->codecpar->codec_id);
  video.codec = decoder != nullptr ? avcodec_alloc_context3(decoder) : nullptr;
  video.received = av_frame_alloc();
  video.picture = av_frame_alloc();
  // A step that fails counts as having no decoder: freeing also sets video.codec to null, and the
  // file still opens.
  if (video.codec != nullptr && (video.received == nullptr || video.picture == nullptr ||
                                 avcodec_parameters_to_context(video.codec, video.demuxer.GetStream()->codecpar) < 0 ||
                                 avcodec_open2(video.codec, decoder, nullptr) < 0)) {
    avcodec_free_context(&video.codec);
  }
  return 0;
}

int ZGLWindowsAVIReader::OpenAudio() {
  const ZGLAVIStreamRecord& stream = m_pHeaders->audio;
  if (!stream.Exists()) {
    return 0;
  }
  const std::vector<uint8_t>& format = stream.format;
  if (format.size() < kWaveFormatBytes) {
    return 1;
  }
  const uint16_t tag = OXMIR::LoadLittleEndian16(format.data());
  const uint32_t channels = OXMIR::LoadLittleEndian16(format.data() + 2);
  const uint32_t sampleRate = OXMIR::LoadLittleEndian32(format.data() + 4);
  const uint32_t blockAlign = OXMIR::LoadLittleEndian16(format.data() + 12);
  const uint32_t bits = OXMIR::LoadLittleEndian16(format.data() + 14);
  // Lengths and seeks divide by each of these.
  if (channels == 0 || sampleRate == 0 || blockAlign == 0 || stream.scale == 0 || stream.rate == 0) {
    return 1;
  }
  m_pAudio = new AudioState;
  AudioState& audio = *m_pAudio;
  audio.channels = channels;
  audio.sampleRate = sampleRate;
  audio.sourceBits = bits;
  audio.blockAlign = blockAlign;
  audio.sampleSize = stream.sampleSize;
  audio.reported = {formatSoundLinearPCM, sampleRate, channels, 16};
  const uint32_t subformat = tag == kWaveFormatExtensible ? ExtensibleSubformat(format) : 0;
  // PCM is handed on in its own width, so 24-bit extensible PCM is reported with 24 bits.
  // Extensible PCM of 32 bits is left to the next branch, which converts it, and stays reported as
  // 16 bits.
  if (tag == kWaveFormatPCM || (subformat == 1 && bits != 32)) {
    audio.mode = AudioState::Mode::passThrough;
    audio.reported.bitsPerSample = bits;
  } else if (subformat != 0) {
    audio.mode = bits != 32       ? AudioState::Mode::none
                 : subformat == 3 ? AudioState::Mode::ownFloat
                                  : AudioState::Mode::ownInt32;
  } else {
    // Takes the other tags, and extensible formats whose subformat is neither PCM nor float. A
    // codec that doesn't open leaves the mode none, and the file still opens with its sound format
    // and length.
    audio.mode = audio.codec.Open(format.data(), static_cast<uint32_t>(format.size())) == 0 ? AudioState::Mode::codec
                                                                                            : AudioState::Mode::none;
    // At least 1, because TimestampOfFrame divides by it.
    audio.framesPerBlock = std::max<uint32_t>(audio.codec.GetFramesPerBlock(), 1);
  }
  return 0;
}

int ZGLWindowsAVIReader::GetAudioFormat(ZGLSoundFormat* format) {
  if (m_pAudio == nullptr || format == nullptr) {
    return 1;
  }
  *format = m_pAudio->reported;
  return 0;
}

int ZGLWindowsAVIReader::GetAudioOptinalInfo(ZGLMediaOptionalInfo* info) {
  if (info != nullptr) {
    info->m_nFlags = 0;
  }
  return 0;
}

uint64_t ZGLWindowsAVIReader::GetAudioLength() {
  if (m_pAudio == nullptr) {
    return 0;
  }
  // The header's length counts units of scale / rate seconds.
  const ZGLAVIStreamRecord& stream = m_pHeaders->audio;
  // Multiplied before dividing so that no fraction is lost early: 90 units of 1/30 second at 44100
  // Hz are 132300 frames. OpenAudio refused a rate of 0.
  const unsigned __int128 frames =
      static_cast<unsigned __int128>(stream.length) * stream.scale * m_pAudio->sampleRate / stream.rate;
  return static_cast<uint64_t>(frames);
}

// The first read or seek opens the audio demuxer. Fewer frames than asked for, down to 0, come
// back when no more sound can be decoded.
unsigned ZGLWindowsAVIReader::ReadAudio(void* buffer, unsigned frames) {
  if (m_pAudio == nullptr || buffer == nullptr) {
    return 0;
  }
  AudioState& audio = *m_pAudio;
  const uint32_t blockAlign = audio.OutputBlockAlign();
  if (blockAlign == 0 ||
      (!audio.demuxer.IsOpen() && !audio.demuxer.Open(m_pFile, m_pHeaders->start, m_pHeaders->audio.number, false))) {
    return 0;
  }
  const uint64_t wanted = uint64_t{frames} * blockAlign;
  uint64_t delivered = 0;
  auto* out = static_cast<uint8_t*>(buffer);
  while (delivered < wanted) {
    const size_t queued = audio.decoded.size() - audio.decodedRead;
    // Only whole frames are copied: of 10 queued bytes with 4-byte frames 8 are taken, and 2 wait
    // for the bytes of the next chunk.
    if (queued >= blockAlign) {
      const size_t take = static_cast<size_t>(std::min<uint64_t>(wanted - delivered, queued / blockAlign * blockAlign));
      std::memcpy(out + delivered, audio.decoded.data() + audio.decodedRead, take);
      audio.decodedRead += take;
      delivered += take;
      continue;
    }
    if (!DecodeAudioChunk()) {
      break;
    }
  }
  return static_cast<unsigned>(delivered / blockAlign);
}

int ZGLWindowsAVIReader::SeekAudio(int64_t frame) {
  if (m_pAudio == nullptr || frame < 0) {
    return 1;
  }
  AudioState& audio = *m_pAudio;
  if (!audio.demuxer.IsOpen() && !audio.demuxer.Open(m_pFile, m_pHeaders->start, m_pHeaders->audio.number, false)) {
    return 1;
  }
  // The timestamp is rounded down and the demuxer can land before the frame, so seekTarget keeps
  // the exact one. The queue is dropped only after the seek succeeded; a failed seek leaves the
  // queued sound as it was.
  if (!audio.demuxer.SeekBefore(audio.TimestampOfFrame(frame))) {
    return 1;
  }
  audio.decoded.clear();
  audio.decodedRead = 0;
  audio.dropBytes = 0;
  audio.seekTarget = frame;
  if (audio.mode == AudioState::Mode::codec) {
    audio.codec.Reset();
  }
  return 0;
}

int ZGLWindowsAVIReader::GetImageFormat(ZGLImageInfo* info) {
  if (m_pVideo == nullptr || !m_pVideo->hasFormat || info == nullptr) {
    return 1;
  }
  *info = m_pVideo->output;
  return 0;
}

int ZGLWindowsAVIReader::GetVideoOptinalInfo(ZGLMediaOptionalInfo* info) { return GetAudioOptinalInfo(info); }

uint64_t ZGLWindowsAVIReader::GetVideoLength() {
  return m_pHeaders->video.Exists() ? m_pHeaders->video.length : m_pHeaders->TotalFrames();
}

uint64_t ZGLWindowsAVIReader::GetVideoDuration() {
  const ZGLAVIStreamRecord& stream = m_pHeaders->video;
  if (stream.Exists() && stream.scale != 0) {
    // Open refused a rate of 0 with a scale.
    return static_cast<uint64_t>(static_cast<unsigned __int128>(stream.length) * stream.scale * 1000 / stream.rate);
  }
  // Milliseconds from the main header's frame time: 250 frames of 40000 microseconds make 10000.
  return GetVideoLength() * m_pHeaders->MicroSecPerFrame() / 1000;
}

int ZGLWindowsAVIReader::ReadFrame(const ZGLImageInfo* info, void* pixels) {
  if (m_pVideo == nullptr || !m_pVideo->hasFormat) {
    return 1;
  }
  const int decoded = DecodeNextFrame();
  // Counted before the result is checked. The loop in SeekFrame relies on this: a failing frame
  // that didn't count would hold it until the budget ran out.
  ++m_nCurrentFrame;
  if (decoded != 0) {
    return 1;
  }
  if (info == nullptr || pixels == nullptr) {
    return 0;  // decoded only (a seek's way to its frame)
  }
  VideoState& video = *m_pVideo;
  if (video.compressed) {
    // Straight into 32-bit pixels where the scaler writes them as the
    // frame buffer's conversion would (alpha 255), without the frame buffer.
    if (IsDirectTarget(*info, pixels)) {
      return ConvertDecodedPicture(static_cast<uint8_t*>(pixels), info->pitchLine, AV_PIX_FMT_BGRA);
    }
    // A null target means the frame buffer, whose 24-bit pixels are then converted below like
    // those of an uncompressed frame.
    if (ConvertDecodedPicture(nullptr, 0, AV_PIX_FMT_BGR24) != 0) {
      return 1;
    }
  }
  ZGLImageBuffer source;
  source.InitFromInfo(video.frameInfo);
  source.pPixels = video.frame;
  ZGLImageBuffer target;
  target.InitFromInfo(*info);
  target.pPixels = static_cast<uint8_t*>(pixels);
  // Only the rows that were decoded are converted, to the same rows of the target, so the others
  // keep the caller's pixels.
  const ZGLImageRect rows{0, video.validTop, video.width, video.validRows};
  return zglConvertImageBuffer(&target, &source, 0, video.validTop, &rows) == 0 ? 0 : 1;
}

int ZGLWindowsAVIReader::SeekFrame(int64_t frame) {
  if (m_pVideo == nullptr || !m_pVideo->hasFormat || frame < 0) {
    return 1;
  }
  const uint64_t target = static_cast<uint64_t>(frame);
  if (target == m_nCurrentFrame) {
    return 0;
  }
  VideoState& video = *m_pVideo;
  // Uncompressed frames don't depend on earlier ones, so they are sought directly.
  const int64_t key = video.compressed ? video.demuxer.KeyFrameBefore(frame) : -1;
  const bool fromKey = key > 0 && key < frame;
  // Repositions only when decoding on from the current frame can't reach the target. For key frame
  // 100 and target 120, a reader at 110 just decodes on, while one at 90 or 130 goes to 100 first.
  if (!fromKey || m_nCurrentFrame < uint64_t(key) || m_nCurrentFrame > target) {
    if (!video.demuxer.SeekBefore(fromKey ? key : frame)) {
      return 1;
    }
    if (video.codec != nullptr) {
      // Pictures the decoder still holds belong to the old position and would otherwise come out
      // as frames of the new one.
      avcodec_flush_buffers(video.codec);
    }
    video.flushed = false;
    m_nCurrentFrame = fromKey ? uint64_t(key) : target;
  }
  // Forward from the key frame, within the budget.
  int result = 0;
  const SSystem::SStopwatch watch;
  // The time is checked between frames, so one slow frame can overrun the budget. A failed frame
  // doesn't stop the loop. The result is that of the last frame decoded, so 0 can also come back
  // with m_nCurrentFrame still short of the target.
  while (m_nCurrentFrame < target && watch.GetMilliSec() < kKeyFrameSeekBudgetMs) {
    result = ReadFrame(nullptr, nullptr);
  }
  return result;
}

}  // namespace ZorvikGL
