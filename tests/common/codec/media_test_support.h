// Helpers of the media container tests: movies made here (a pan over a
// textured picture), frames as image objects, containers written into
// memory and read back record by record.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "common/codec/oxmir_coding_presets.h"
#include "common/codec/oxmir_media_file.h"
#include "common/codec/oxmir_media_file_writer.h"
#include "common/codec/oxmir_sound_decoder.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "common/zorvikgl/zgl_smart_image.h"
#include "image_test_support.h"
#include "sound_test_support.h"

namespace MediaTest {

using ImageTest::Image;

// A textured picture: smooth colour ramps with detail of several scales.
inline Image TexturedPicture(int32_t nWidth, int32_t nHeight) {
  Image picture(ZorvikGL::formatRGB, 32, nWidth, nHeight);
  for (int32_t y = 0; y < nHeight; ++y) {
    for (int32_t x = 0; x < nWidth; ++x) {
      uint8_t* p = picture.Pixel(x, y);
      const double d = 40 * std::sin(x * 0.11) * std::cos(y * 0.07) + 20 * std::sin((x + 2 * y) * 0.31);
      p[0] = static_cast<uint8_t>(std::lround(std::clamp(90 + x * 0.4 + d, 0.0, 255.0)));
      p[1] = static_cast<uint8_t>(std::lround(std::clamp(120 + y * 0.5 - d, 0.0, 255.0)));
      p[2] = static_cast<uint8_t>(std::lround(std::clamp(60 + (x + y) * 0.3 + d / 2, 0.0, 255.0)));
      p[3] = 255;
    }
  }
  return picture;
}

// Frame n of a window of nWidth x nHeight moving by (dx, dy) per frame.
inline Image PanFrame(const Image& picture, int nFrame, int32_t nWidth, int32_t nHeight, int dx = 2, int dy = 1) {
  Image frame(ZorvikGL::formatRGB, 32, nWidth, nHeight);
  for (int32_t y = 0; y < nHeight; ++y) {
    std::memcpy(frame.Pixel(0, y), picture.Pixel(nFrame * dx, nFrame * dy + y), static_cast<size_t>(nWidth) * 4);
  }
  return frame;
}

// An image object holding a copy of the pixels.
inline ZorvikGL::ZGLSmartImage* ToImageObject(const Image& image) {
  auto* pObject = new ZorvikGL::ZGLSmartImage;
  EXPECT_EQ(pObject->CreateBuffer(image.nWidth, image.nHeight, image.nFormat, image.nBits), 0);
  ZorvikGL::ZGLImageBuffer* pBuffer = pObject->GetImageBuffer();
  for (int32_t y = 0; y < image.nHeight; ++y) {
    std::memcpy(pBuffer->pPixels + static_cast<ptrdiff_t>(y) * pBuffer->pitchLine, image.Pixel(0, y),
                static_cast<size_t>(image.nWidth) * image.BytesPerPixel());
  }
  return pObject;
}

// The pixels of an image object's buffer (32-bit) as an Image.
inline Image FromImageObject(ZorvikGL::ZGLImageObject& object, int32_t nWidth = 0, int32_t nHeight = 0) {
  ZorvikGL::ZGLImageBuffer* pBuffer = object.GetImageBuffer();
  Image image(pBuffer->format & 0xFFFF, pBuffer->depth, nWidth != 0 ? nWidth : pBuffer->width,
              nHeight != 0 ? nHeight : pBuffer->height);
  for (int32_t y = 0; y < image.nHeight; ++y) {
    std::memcpy(image.Pixel(0, y), pBuffer->pPixels + static_cast<ptrdiff_t>(y) * pBuffer->pitchLine,
                static_cast<size_t>(image.nWidth) * image.BytesPerPixel());
  }
  return image;
}

inline OXMIR::IMAGE_INFORMATION MovieInfo(int32_t nWidth, int32_t nHeight, bool bLossy) {
  if (bLossy) {
    return ImageTest::LossyInfo(OXMIR::kImageDCT, OXMIR::kImageHalfChromaSampling, ZorvikGL::formatRGB,
                                static_cast<uint32_t>(nWidth), nHeight);
  }
  return ImageTest::LosslessInfo(OXMIR::kImageGamma, ZorvikGL::formatRGB, static_cast<uint32_t>(nWidth), nHeight, 32);
}

// One record of a container's stream.
struct Record {
  std::string id;
  std::vector<uint8_t> bytes;
};

inline std::vector<Record> ReadRecords(OXMIR::ZGLMediaFile& media) {
  std::vector<Record> records;
  while (media.DescendChunk(nullptr) == 0) {
    Record record;
    record.id.assign(media.GetCurrentChunk()->id, 8);
    record.bytes.resize(static_cast<size_t>(media.GetCurrentChunk()->length));
    if (!record.bytes.empty()) {
      EXPECT_EQ(media.Read(record.bytes.data(), static_cast<unsigned>(record.bytes.size())), record.bytes.size());
    }
    media.AscendChunk();
    records.push_back(std::move(record));
  }
  return records;
}

// The ids of the records, "K" for "ImageFrm", "D" for a forward and "B"
// for a bidirectional "DiffeFrm", "S" for "SoundStm", "P" for "Palette ".
inline std::string RecordKinds(const std::vector<Record>& records) {
  std::string kinds;
  for (const Record& record : records) {
    if (record.id == "ImageFrm") {
      kinds += 'K';
    } else if (record.id == "DiffeFrm") {
      kinds += record.bytes.size() >= 2 && (record.bytes[1] & 2) != 0 ? 'B' : 'D';
    } else if (record.id == "SoundStm") {
      kinds += 'S';
    } else if (record.id == "Palette ") {
      kinds += 'P';
    } else {
      kinds += '?';
    }
  }
  return kinds;
}

// The coded sound blocks of a container's stream, in file order.
inline std::vector<SoundTest::CodedBlock> SoundBlocks(const std::vector<Record>& records) {
  std::vector<SoundTest::CodedBlock> blocks;
  for (const Record& record : records) {
    if (record.id == "SoundStm" && record.bytes.size() >= 8) {
      SoundTest::CodedBlock block;
      block.header.Read(record.bytes.data());
      block.bytes.assign(record.bytes.begin() + 8, record.bytes.end());
      blocks.push_back(block);
    }
  }
  return blocks;
}

// The whole sound track of the container in file, decoded in order.
inline std::vector<int16_t> DecodeSoundTrack(SSystem::SFileInterface& file) {
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  OXMIR::ZGLMediaFile media;
  EXPECT_EQ(media.Open(&file, false), 0);
  const std::vector<SoundTest::CodedBlock> blocks = SoundBlocks(ReadRecords(media));
  EXPECT_FALSE(blocks.empty());
  EXPECT_EQ(blocks.empty() ? 0 : blocks.front().header.nFlags & 1, 1);
  OXMIR::ZGLSoundDecoder decoder;
  EXPECT_EQ(decoder.Initialize(media.GetSoundInfo()), 0);
  return SoundTest::DecodeBlocks<int16_t>(decoder, blocks);
}

// A container in memory: written through the writer, then read back.
struct MemoryMovie {
  SSystem::SSmartBuffer file;
  std::vector<Image> references;  // the writer's reconstruction of each reference frame, by frame

  OXMIR::ZGLMediaFile* OpenReader(OXMIR::ZGLMediaFile& media) {
    file.Seek(0, SSystem::SFileInterface::SeekBegin);
    EXPECT_EQ(media.Open(&file, false), 0);
    return &media;
  }
};

// Writes frames 0 .. nFrames - 1 of a pan over a textured picture as a
// movie closed with nTotalTime; with pSound (interleaved 16-bit stereo at
// 22050 Hz), nSamplesPerFrame sample frames go with each frame.
inline void WriteTestMovie(SSystem::SFileInterface& file, bool bLossy, int nFrames, uint32_t nInterval,
                           uint32_t nGroup, int32_t nWidth, int32_t nHeight, uint32_t nTotalTime,
                           const std::vector<int16_t>* pSound = nullptr, unsigned nSamplesPerFrame = 0) {
  const Image picture = TexturedPicture(nWidth + 2 * nFrames, nHeight + nFrames);
  OXMIR::ZGLMediaFileWriter writer;
  ASSERT_EQ(writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindMovie, false), 0);
  ASSERT_EQ(writer.WriteHeader(nInterval, 0, nGroup), 0);
  ASSERT_EQ(writer.WriteImageInfo(MovieInfo(nWidth, nHeight, bLossy)), 0);
  if (pSound != nullptr) {
    OXMIR::SOUND_INFORMATION format{};
    format.dwVersion = OXMIR::kSoundInformationVersion;
    format.dwTransformation = OXMIR::kSoundLappedTransform;
    format.nArchitecture = OXMIR::kSoundOXMIR;
    format.nChannels = 2;
    format.nFrequency = 22050;
    format.nSubbandDegree = 10;
    format.nLappedDegree = 1;
    format.nBitsPerSample = 16;
    ASSERT_EQ(writer.WriteSoundInfo(format), 0);
  }
  ASSERT_EQ(writer.EndHeader(), 0);
  ASSERT_EQ(writer.BeginStream(), 0);
  for (int n = 0; n < nFrames; ++n) {
    if (pSound != nullptr) {
      ASSERT_EQ(writer.WriteSoundData(pSound->data() + size_t{2} * nSamplesPerFrame * static_cast<size_t>(n),
                                      nSamplesPerFrame),
                0);
    }
    ZorvikGL::ZGLSmartImage* pFrame = ToImageObject(PanFrame(picture, n, nWidth, nHeight));
    const int nResult = writer.WriteFrame(pFrame);
    delete pFrame;
    ASSERT_EQ(nResult, 0) << "frame " << n;
  }
  ASSERT_EQ(writer.EndStream(nTotalTime), 0);
  writer.Close();
}

}  // namespace MediaTest
