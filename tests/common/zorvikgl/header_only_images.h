// Image files of every format the engine decodes that hold their headers
// and nothing of their pixels, each declaring a picture of hundreds of
// megabytes: what a decoder must refuse before it makes the picture's
// memory. Built here field by field (the OXQ one by the engine's own
// container writer); a fuzzer found the bitmap one inside a model file.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "common/codec/oxmir_media_file_writer.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/zcl_crc32.h"
#include "common/zorvikgl/zgl_image_info.h"

namespace header_only {

using Bytes = std::vector<uint8_t>;

struct File {
  const char* name;
  const char16_t* mime;  // what the model files store for it
  Bytes bytes;
};

// Declared sides: 13314 x 24578 (3.9 GB of 32-bit pixels), as the fuzzer's
// bitmap asked; 8192 x 8192 where a format's own cap is lower.
constexpr uint32_t kWidth = 13314;
constexpr uint32_t kHeight = 24578;
constexpr uint32_t kCappedSide = 8192;

inline void PutLE(Bytes& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

inline void PutBE(Bytes& out, uint64_t value, int bytes) {
  for (int i = bytes - 1; i >= 0; --i) {
    out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  }
}

inline void PutText(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

inline Bytes Bitmap() {
  Bytes out;
  PutText(out, "BM");
  PutLE(out, 54, 4);
  PutLE(out, 0, 4);
  PutLE(out, 54, 4);
  PutLE(out, 40, 4);
  PutLE(out, kWidth, 4);
  PutLE(out, kHeight, 4);
  PutLE(out, 1, 2);
  PutLE(out, 32, 2);
  out.resize(54, 0);
  return out;
}

inline Bytes Targa(uint8_t type) {
  Bytes out = {0, 0, type, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  PutLE(out, kWidth, 2);
  PutLE(out, kHeight, 2);
  out.push_back(32);
  out.push_back(0);
  return out;
}

inline Bytes Photoshop() {
  Bytes out;
  PutText(out, "8BPS");
  PutBE(out, 1, 2);
  out.resize(out.size() + 6, 0);
  PutBE(out, 4, 2);  // channels
  PutBE(out, kHeight, 4);
  PutBE(out, kWidth, 4);
  PutBE(out, 8, 2);
  PutBE(out, 3, 2);  // RGB
  PutBE(out, 0, 4);  // colour-mode data, image resources, layers: none
  PutBE(out, 0, 4);
  PutBE(out, 0, 4);
  PutBE(out, 0, 2);  // raw merged image data, of which nothing follows
  return out;
}

// A container of one lossless frame in its header and no frame record.
inline Bytes OXQ() {
  SSystem::SSmartBuffer file;
  OXMIR::ZGLMediaFileWriter writer;
  writer.Create(&file, OXMIR::ZGLMediaFileWriter::kindImage, false);
  writer.WriteHeader(0, 0, 3);
  OXMIR::IMAGE_INFORMATION record{};
  record.dwVersion = OXMIR::kImageLosslessVersion1;
  record.dwTransformation = OXMIR::kImageLossless;
  record.nArchitecture = OXMIR::kImageGamma;
  record.dwFormatType = ZorvikGL::formatRGB;
  record.nWidth = kCappedSide;
  record.nHeight = -static_cast<int32_t>(kCappedSide);
  record.nBitsPerPixel = 24;
  record.nBlockDegree = 3;
  writer.WriteImageInfo(record);
  writer.EndHeader();
  writer.BeginStream();
  writer.EndStream(0);
  writer.Close();
  Bytes out(file.GetLength());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(out.data(), static_cast<unsigned>(out.size()));
  // The header's frame count (the record's fourth word) says one.
  const std::string text(out.begin(), out.end());
  const size_t header = text.find("FileHdr ");
  if (header != std::string::npos && header + 16 + 16 <= out.size()) {
    out[header + 16 + 12] = 1;
  }
  return out;
}

inline void PutPNGChunk(Bytes& out, const char* type, const Bytes& data) {
  PutBE(out, data.size(), 4);
  const size_t start = out.size();
  PutText(out, type);
  out.insert(out.end(), data.begin(), data.end());
  PutBE(out, ~ZorvikCL::AdvanceCRC32(0xFFFFFFFF, out.data() + start, out.size() - start), 4);
}

inline Bytes PNG() {
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  PutBE(header, kWidth, 4);
  PutBE(header, kHeight, 4);
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA
  PutPNGChunk(out, "IHDR", header);
  PutPNGChunk(out, "IEND", {});
  return out;
}

// Baseline, three components, one quantisation table and a one-code
// Huffman table of each class; the scan header is followed at once by the
// end-of-image marker.
inline Bytes JPEG() {
  Bytes out = {0xFF, 0xD8, 0xFF, 0xDB, 0x00, 0x43, 0x00};
  out.resize(out.size() + 64, 1);
  out.insert(out.end(), {0xFF, 0xC0, 0x00, 0x11, 0x08});
  PutBE(out, kHeight, 2);
  PutBE(out, kWidth, 2);
  out.insert(out.end(), {0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x00, 0x03, 0x11, 0x00});
  for (const uint8_t table : {0x00, 0x10}) {
    out.insert(out.end(), {0xFF, 0xC4, 0x00, 0x14, table, 1});
    out.resize(out.size() + 15, 0);
    out.push_back(0);
  }
  out.insert(out.end(), {0xFF, 0xDA, 0x00, 0x0C, 0x03, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x3F, 0x00});
  out.insert(out.end(), {0xFF, 0xD9});
  return out;
}

// The screen and one image's descriptor; the file ends before its data.
inline Bytes GIF() {
  Bytes out;
  PutText(out, "GIF89a");
  PutLE(out, kCappedSide, 2);
  PutLE(out, kCappedSide, 2);
  out.insert(out.end(), {0x00, 0x00, 0x00, 0x2C, 0, 0, 0, 0});
  PutLE(out, kCappedSide, 2);
  PutLE(out, kCappedSide, 2);
  out.insert(out.end(), {0x00, 0x08});
  return out;
}

inline void PutRIFF(Bytes& out, const char* id, const Bytes& data) {
  PutText(out, id);
  PutLE(out, data.size(), 4);
  out.insert(out.end(), data.begin(), data.end());
}

// One uncompressed 24-bit video stream of one frame in its headers; the
// movie list holds no chunk.
inline Bytes AVI() {
  const uint32_t side = 8000;  // a frame buffer libav can make
  Bytes main;
  for (const uint32_t word : {40000u, 0u, 0u, 0x10u, 1u, 0u, 1u, 0u, side, side}) {
    PutLE(main, word, 4);
  }
  main.resize(56, 0);
  Bytes stream;
  PutText(stream, "vidsDIB ");
  for (const uint32_t word : {0u, 0u, 0u, 1u, 25u, 0u, 1u, 0u, 0u, 0u}) {
    PutLE(stream, word, 4);
  }
  stream.resize(56, 0);
  Bytes format;
  for (const uint32_t word : {40u, side, side}) {
    PutLE(format, word, 4);
  }
  PutLE(format, 1, 2);
  PutLE(format, 24, 2);
  format.resize(40, 0);
  Bytes streamList;
  PutText(streamList, "strl");
  PutRIFF(streamList, "strh", stream);
  PutRIFF(streamList, "strf", format);
  Bytes headerList;
  PutText(headerList, "hdrl");
  PutRIFF(headerList, "avih", main);
  PutRIFF(headerList, "LIST", streamList);
  Bytes movie;
  PutText(movie, "movi");
  Bytes form;
  PutText(form, "AVI ");
  PutRIFF(form, "LIST", headerList);
  PutRIFF(form, "LIST", movie);
  Bytes out;
  PutRIFF(out, "RIFF", form);
  return out;
}

inline std::vector<File> Files() {
  return {{"bmp", u"image/bmp", Bitmap()},          {"tga", u"image/tga", Targa(2)},
          {"tga-rle", u"image/tga", Targa(10)},     {"psd", u"image/x-photoshop", Photoshop()},
          {"oxq", u"image/x-oxq", OXQ()},           {"png", u"image/png", PNG()},
          {"jpeg", u"image/jpeg", JPEG()},          {"gif", u"image/gif", GIF()},
          {"avi", u"video/avi", AVI()}};
}

}  // namespace header_only
