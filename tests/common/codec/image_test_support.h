// Helpers of the OXQ image tests: pixel images in memory with the record
// that describes them, the real images of scripts/image-fixtures.sh read
// with libpng, information records, and encode / decode through memory.
#pragma once

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/oxmir_bit_stream.h"
#include "common/codec/oxmir_huffman_coder.h"
#include "common/codec/oxmir_image_decoder.h"
#include "common/codec/oxmir_image_encoder.h"
#include "common/zorvikgl/zgl_image_buffer.h"
#include "support/run_program.h"
#include "support/source_path.h"

namespace ImageTest {

using OXMIR::IMAGE_INFORMATION;

// Pixels of one image, rows top to bottom, each nPitch bytes apart.
struct Image {
  uint32_t nFormat = ZorvikGL::formatRGB;
  uint32_t nBits = 32;
  int32_t nWidth = 0;
  int32_t nHeight = 0;
  int32_t nPitch = 0;
  std::vector<uint8_t> pixels;

  Image() = default;
  Image(uint32_t format, uint32_t bits, int32_t width, int32_t height, uint8_t fill = 0, int32_t extraPitch = 0)
      : nFormat(format),
        nBits(bits),
        nWidth(width),
        nHeight(height),
        nPitch(width * static_cast<int32_t>(bits / 8) + extraPitch),
        pixels(static_cast<size_t>(nPitch) * static_cast<size_t>(height), fill) {}

  unsigned BytesPerPixel() const { return nBits / 8; }
  uint8_t* Pixel(int32_t x, int32_t y) {
    return pixels.data() + static_cast<size_t>(y) * nPitch + static_cast<size_t>(x) * BytesPerPixel();
  }
  const uint8_t* Pixel(int32_t x, int32_t y) const { return const_cast<Image*>(this)->Pixel(x, y); }

  // The nine-word record of the pixels (pixel (0, 0) is pixels.data()).
  ZorvikGL::ZGLImageInfo Record() const {
    ZorvikGL::ZGLImageInfo info{};
    info.format = nFormat;
    info.depth = nBits;
    info.width = nWidth;
    info.height = nHeight;
    info.pitchPixel = static_cast<int32_t>(BytesPerPixel());
    info.pitchLine = nPitch;
    return info;
  }
  // An image buffer record over the pixels, for the image arithmetic.
  ZorvikGL::ZGLImageBuffer Buffer() {
    ZorvikGL::ZGLImageBuffer buffer;
    buffer.InitFromInfo(Record());
    buffer.pPixels = pixels.data();
    buffer.nRefCount = 1;
    return buffer;
  }
};

// Pseudo-random pixels of any depth.
inline Image NoiseImage(uint32_t format, uint32_t bits, int32_t width, int32_t height, uint32_t seed) {
  Image image(format, bits, width, height);
  image.pixels = CodecTest::Pattern(image.pixels.size(), seed);
  return image;
}

// A smooth gradient with some texture: what a photo's blocks look like to
// the predictors, in 32-bit pixels (blue, green, red, alpha).
inline Image GradientImage(int32_t width, int32_t height, uint32_t format = ZorvikGL::formatRGB) {
  Image image(format, 32, width, height);
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x) {
      uint8_t* p = image.Pixel(x, y);
      p[0] = static_cast<uint8_t>(x * 3 + y);
      p[1] = static_cast<uint8_t>(x + y * 2 + ((x * y) % 7));
      p[2] = static_cast<uint8_t>(200 - x - y);
      p[3] = static_cast<uint8_t>(255 - (x ^ y));
    }
  }
  return image;
}

// 32-bit pixels (blue, green, red, alpha) at another depth: 24 bits drops
// alpha, 16 bits packs 5-5-5 from the high bits of each colour.
inline Image ConvertDepth(const Image& source, uint32_t bits, uint32_t format) {
  Image image(format, bits, source.nWidth, source.nHeight);
  for (int32_t y = 0; y < source.nHeight; ++y) {
    for (int32_t x = 0; x < source.nWidth; ++x) {
      const uint8_t* s = source.Pixel(x, y);
      uint8_t* d = image.Pixel(x, y);
      if (bits == 16) {
        const unsigned w = (s[0] >> 3) | (s[1] >> 3) << 5 | (s[2] >> 3) << 10 | (x & 1) << 15;
        d[0] = static_cast<uint8_t>(w), d[1] = static_cast<uint8_t>(w >> 8);
      } else {
        std::memcpy(d, s, bits / 8);
      }
    }
  }
  return image;
}

// The fixture images (photo_, grey_, text_, palette_, alpha_, screen_),
// made once per build folder (the folder above the program's own) by
// scripts/image-fixtures.sh inside the test desktop; the script is run once
// per process.
inline const std::string& FixtureFolder() {
  static std::string folder;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::filesystem::path program = std::filesystem::canonical("/proc/self/exe");
    const std::string path = (program.parent_path().parent_path() / "oxq-fixtures").string();
    std::string output;
    const int status = ZorvikTest::RunProgram({ZorvikTest::SourcePath("scripts/image-fixtures.sh"), path}, output);
    if (status != 0) {
      ADD_FAILURE() << "image-fixtures.sh failed (" << status << "): " << output;
    }
    folder = path;
  });
  return folder;
}

// The fixture files whose names start with prefix, sorted.
inline std::vector<std::string> FixtureFiles(const std::string& prefix) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(FixtureFolder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) == 0 && entry.path().extension() == ".png") {
      files.push_back(entry.path().string());
    }
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Reads a PNG file: as 32-bit blue, green, red, alpha pixels (format 1, with
// the alpha bit when the file has alpha) when bColour is set or the file is
// in colour; else grey files as 8-bit format 2 and palette files as their
// 8-bit indices (format 1). An empty image when it cannot be read.
inline Image LoadPng(const std::string& path, bool bColour = false) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&png, path.c_str()) == 0) {
    ADD_FAILURE() << "cannot read " << path << ": " << png.message;
    return {};
  }
  const bool bPalette = !bColour && (png.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
  const bool bGrey = !bColour && !bPalette && (png.format & PNG_FORMAT_FLAG_COLOR) == 0;
  const bool bAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
  png.format = bPalette ? PNG_FORMAT_BGRA_COLORMAP : bGrey ? PNG_FORMAT_GRAY : PNG_FORMAT_BGRA;
  Image image(bGrey ? ZorvikGL::formatGray : bAlpha && !bPalette ? ZorvikGL::formatARGB : ZorvikGL::formatRGB,
              bGrey || bPalette ? 8 : 32, static_cast<int32_t>(png.width), static_cast<int32_t>(png.height));
  std::vector<uint8_t> colourMap(bPalette ? PNG_IMAGE_COLORMAP_SIZE(png) : 0);
  if (png_image_finish_read(&png, nullptr, image.pixels.data(), image.nPitch,
                            colourMap.empty() ? nullptr : colourMap.data()) == 0) {
    ADD_FAILURE() << "cannot decode " << path << ": " << png.message;
    png_image_free(&png);
    return {};
  }
  return image;
}

inline std::string BaseName(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// A lossless record of version 2 with 2^nDegree blocks.
inline IMAGE_INFORMATION LosslessInfo(int32_t nArchitecture, uint32_t nFormatType, uint32_t nWidth, int32_t nHeight,
                                      uint32_t nBits, uint32_t nDegree = 3) {
  IMAGE_INFORMATION info{};
  info.dwVersion = OXMIR::kImageLosslessVersion2;
  info.dwTransformation = OXMIR::kImageLossless;
  info.nArchitecture = nArchitecture;
  info.dwFormatType = nFormatType;
  info.nWidth = nWidth;
  info.nHeight = nHeight;
  info.nBitsPerPixel = nBits;
  info.nBlockDegree = nDegree;
  return info;
}

inline IMAGE_INFORMATION LosslessInfoOf(const Image& image, int32_t nArchitecture, uint32_t nDegree = 3) {
  return LosslessInfo(nArchitecture, image.nFormat, static_cast<uint32_t>(image.nWidth), image.nHeight, image.nBits,
                      nDegree);
}

// Encodes with an initialised encoder; the coded bytes, or empty when the
// encoder did not return 0 (its result in *pResult).
inline std::vector<uint8_t> Encode(OXMIR::ZGLImageEncoder& encoder, const Image& source, uint32_t nFlags,
                                   int* pResult = nullptr) {
  CodecTest::MemoryOutputStream output;
  OXMIR::ZGLEncodeBitStream bitStream(4096);
  bitStream.AttachOutputStream(&output);
  const ZorvikGL::ZGLImageInfo record = source.Record();
  const int nResult = encoder.EncodeImage(record, source.pixels.data(), bitStream, nFlags);
  if (pResult != nullptr) {
    *pResult = nResult;
  }
  return nResult == 0 ? output.Bytes() : std::vector<uint8_t>{};
}

inline std::vector<uint8_t> Encode(const IMAGE_INFORMATION& info, const Image& source, uint32_t nFlags = 0) {
  OXMIR::ZGLImageEncoder encoder;
  EXPECT_EQ(encoder.Initialize(info), 0);
  int nResult = 0;
  std::vector<uint8_t> bytes = Encode(encoder, source, nFlags, &nResult);
  EXPECT_EQ(nResult, 0);
  return bytes;
}

// Decodes bytes with an initialised decoder into destination (read in
// pieces of nPiece bytes).
inline int Decode(OXMIR::ZGLImageDecoder& decoder, const std::vector<uint8_t>& bytes, Image& destination,
                  uint32_t nFlags = 0, unsigned nPiece = ~0u) {
  CodecTest::MemoryInputStream input(bytes, nPiece);
  OXMIR::ZGLDecodeBitStream bitStream(4096);
  bitStream.AttachInputStream(&input);
  const ZorvikGL::ZGLImageInfo record = destination.Record();
  return decoder.DecodeImage(record, destination.pixels.data(), bitStream, nFlags);
}

inline int Decode(const IMAGE_INFORMATION& info, const std::vector<uint8_t>& bytes, Image& destination,
                  uint32_t nFlags = 0) {
  OXMIR::ZGLImageDecoder decoder;
  if (decoder.Initialize(info) != 0) {
    ADD_FAILURE() << "the decoder refused the record";
    return -1;
  }
  return Decode(decoder, bytes, destination, nFlags);
}

// The first pixel at which two images differ in their first nBytes bytes
// (all of each pixel by default), as text, or empty when none does.
inline std::string FirstDifference(const Image& expected, const Image& actual, unsigned nBytes = 0) {
  if (expected.nWidth != actual.nWidth || expected.nHeight != actual.nHeight) {
    return "sizes differ";
  }
  const unsigned n = nBytes != 0 ? nBytes : expected.BytesPerPixel();
  for (int32_t y = 0; y < expected.nHeight; ++y) {
    for (int32_t x = 0; x < expected.nWidth; ++x) {
      if (std::memcmp(expected.Pixel(x, y), actual.Pixel(x, y), n) != 0) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
      }
    }
  }
  return {};
}

// A lossy stream written field by field, as the format lays it out.
struct CraftedStream {
  uint8_t nOptions = 0;
  uint8_t nOverride = 1;
  std::vector<uint8_t> tables = std::vector<uint8_t>(128, 1);
  std::vector<uint8_t> codes;
  std::vector<uint8_t> modes;
  std::vector<uint8_t> vectors;
  std::vector<uint8_t> coefficients;

  std::vector<uint8_t> Bytes() const {
    CodecTest::MemoryOutputStream output;
    OXMIR::ZGLEncodeBitStream bitStream(64);
    bitStream.AttachOutputStream(&output);
    bitStream.PutNBits(40u << 24 | uint32_t{nOptions} << 16 | uint32_t{nOverride} << 8 | 8, 32);
    bitStream.PutNBits(0, 1);
    OXMIR::HUFFMAN_TREE tree;
    tree.Initialize();
    OXMIR::ZGLHuffmanEncodeContext huffman(&bitStream);
    huffman.PrepareToEncode(0);
    for (uint8_t nEntry : tables) {
      huffman.EncodeSymbol(&tree, nEntry);
    }
    OXMIR::ZGLGammaEncodeContext gamma(&bitStream);
    gamma.Write(codes.data(), static_cast<unsigned>(codes.size()));
    if ((nOptions & 1) != 0) {
      gamma.Write(modes.data(), static_cast<unsigned>(modes.size()));
      gamma.Write(vectors.data(), static_cast<unsigned>(vectors.size()));
    }
    huffman.Write(coefficients.data(), static_cast<unsigned>(coefficients.size()));
    EXPECT_EQ(bitStream.Flush(), 0);
    return output.Bytes();
  }
};

inline IMAGE_INFORMATION LossyInfo(uint32_t nTransformation, uint32_t nSampling, uint32_t nFormat, uint32_t nWidth,
                                   int32_t nHeight, uint32_t nBits = 32) {
  IMAGE_INFORMATION info{};
  info.dwVersion = OXMIR::kImageInformationVersion;
  info.dwTransformation = nTransformation;
  info.nArchitecture = OXMIR::kImageGamma;
  info.dwFormatType = nFormat;
  info.nWidth = nWidth;
  info.nHeight = nHeight;
  info.nBitsPerPixel = nBits;
  info.dwSampling = nSampling;
  info.nBlockDegree = 3;
  return info;
}

// Peak signal-to-noise ratio of luminance (0.299 R + 0.587 G + 0.114 B)
// and of the three colour bytes, over 32-bit pixels.
struct Quality {
  double dLuminance;
  double dColour;
};

inline double Psnr(double dSquares, double dCount) {
  return dSquares == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * dCount / dSquares);
}

inline Quality Measure(const Image& original, const Image& decoded) {
  double dLuminance = 0;
  double dColour = 0;
  for (int32_t y = 0; y < original.nHeight; ++y) {
    for (int32_t x = 0; x < original.nWidth; ++x) {
      const uint8_t* a = original.Pixel(x, y);
      const uint8_t* b = decoded.Pixel(x, y);
      const double dY = 0.114 * (a[0] - b[0]) + 0.587 * (a[1] - b[1]) + 0.299 * (a[2] - b[2]);
      dLuminance += dY * dY;
      for (unsigned k = 0; k < 3; ++k) {
        dColour += double(a[k] - b[k]) * (a[k] - b[k]);
      }
    }
  }
  const double dPixels = double(original.nWidth) * original.nHeight;
  return {Psnr(dLuminance, dPixels), Psnr(dColour, 3 * dPixels)};
}

}  // namespace ImageTest
