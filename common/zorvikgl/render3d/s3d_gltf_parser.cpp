// The glTF parser compiled into the engine, and the importer's parse step:
// the GLB container handed to the parser with file access that refuses
// every name and an image decoder that applies the engine's image caps.
//
// This file is compiled on its own (outside the unity units): it holds the
// parser's implementation, whose internal helpers must not meet the
// engine's sources.
// The parser's file writer needs the stream header even without file access.
#include <fstream>

#define TINYGLTF_IMPLEMENTATION
#include "common/zorvikgl/render3d/s3d_gltf_document.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstring>
#include <exception>

#include "common/system/s_limits.h"
#include "common/zorvikgl/zgl_jpeg_scans.h"
#include "common/zorvikgl/zgl_stb_image.h"

namespace ZorvikGL {

namespace {

// Files named inside a GLB are never opened: buffers and images come from
// the binary chunk or from data: URIs only.
bool RefuseFileExists(const std::string&, void*) { return false; }

std::string KeepFilePath(const std::string& path, void*) { return path; }

bool RefuseReadWholeFile(std::vector<unsigned char>*, std::string* err, const std::string& path, void*) {
  if (err != nullptr) {
    *err += "external file refused: " + path + "\n";
  }
  return false;
}

bool RefuseWriteWholeFile(std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
  if (err != nullptr) {
    *err += "writing files is refused\n";
  }
  return false;
}

// Whether bytes..bytes + size lie inside the buffer the image's view names:
// the parser hands out a pointer into a buffer without checking the view's
// range, so the decoder checks it before reading a byte.
bool IsInsideImageView(const tinygltf::Model& document, const tinygltf::Image& image, uint64_t size) {
  if (image.bufferView < 0) {
    return true;  // a decoded data: URI, owned by the parser
  }
  if (size_t(image.bufferView) >= document.bufferViews.size()) {
    return false;
  }
  const tinygltf::BufferView& view = document.bufferViews[size_t(image.bufferView)];
  if (view.buffer < 0 || size_t(view.buffer) >= document.buffers.size()) {
    return false;
  }
  const uint64_t bufferBytes = document.buffers[size_t(view.buffer)].data.size();
  return view.byteOffset <= bufferBytes && view.byteLength <= bufferBytes - view.byteOffset &&
         size == view.byteLength;
}

bool IsJPEG(const unsigned char* bytes, int size) {
  return size >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// A PNG into 8-bit channels (16-bit channels keep their high byte); false
// when it is not a PNG within the caps or does not decode.
bool DecodePNG(tinygltf::Image* image, const unsigned char* bytes, int size) {
  int width = 0;
  int height = 0;
  int channels = 0;
  if (!ZGLStbPicture::Probe(bytes, size_t(size), SSystem::kMaxImageSide, width, height, channels)) {
    return false;
  }
  ZGLStbPicture picture;
  if (!picture.Decode(bytes, size_t(size), SSystem::kMaxImageSide)) {
    return false;
  }
  const size_t pixelBytes = size_t(picture.Width()) * size_t(picture.Height()) * size_t(picture.Channels());
  image->image.assign(picture.Pixels(), picture.Pixels() + pixelBytes);
  image->width = picture.Width();
  image->height = picture.Height();
  image->component = picture.Channels();
  return true;
}

// A JPEG into packed rows: grey files as one channel, colour files as red,
// green, blue. The sides and the pixel bytes are checked against the caps
// from the header, and the coded data from the markers, before anything is
// decoded; CMYK files are not read (the image then has no pixels). A file
// cut short, or headers alone, are refused, as the engine's image decoder
// refuses them.
bool DecodeJPEG(tinygltf::Image* image, const unsigned char* bytes, int size) {
  if (uint64_t(size) > SSystem::kMaxExtendedImageFileBytes) {
    return false;
  }
  tjhandle handle = tjInitDecompress();
  if (handle == nullptr) {
    return false;
  }
  struct Closer {
    tjhandle handle;
    ~Closer() { tjDestroy(handle); }
  } closer{handle};
  int width = 0;
  int height = 0;
  int subsampling = 0;
  int colourSpace = 0;
  if (tjDecompressHeader3(handle, bytes, static_cast<unsigned long>(size), &width, &height, &subsampling,
                          &colourSpace) != 0 ||
      colourSpace == TJCS_CMYK || colourSpace == TJCS_YCCK) {
    return false;
  }
  const int channels = colourSpace == TJCS_GRAY ? 1 : 3;
  if (width <= 0 || height <= 0 || width > SSystem::kMaxImageSide || height > SSystem::kMaxImageSide ||
      int64_t{width} * height * channels > SSystem::kMaxImageBlockBytes || !zglJPEGHoldsItsScans(bytes, size_t(size))) {
    return false;
  }
  image->image.resize(size_t(width) * size_t(height) * size_t(channels));
  // Many progressive scans over one picture are refused.
  const int decoded = tjDecompress2(handle, bytes, static_cast<unsigned long>(size), image->image.data(), width,
                                    width * channels, height, channels == 1 ? TJPF_GRAY : TJPF_RGB, TJFLAG_LIMITSCANS);
  if (decoded != 0 && tjGetErrorCode(handle) != TJERR_WARNING) {
    image->image.clear();
    return false;
  }
  image->width = width;
  image->height = height;
  image->component = channels;
  return true;
}

// Decodes a PNG or a JPEG under the engine's caps into 8-bit channels.
// Anything else (another format, a side above kMaxImageSide, damaged data,
// a view that leaves its buffer) is left undecoded: the importer then
// reports the image's format as unsupported and goes on.
bool DecodeImage(tinygltf::Image* image, const int, std::string*, std::string* warn, int, int,
                 const unsigned char* bytes, int size, void* context) {
  const auto* document = static_cast<const tinygltf::Model*>(context);
  image->component = 0;
  image->width = 0;
  image->height = 0;
  image->image.clear();
  if (size <= 0 || document == nullptr || !IsInsideImageView(*document, *image, uint64_t(size))) {
    return true;
  }
  const bool decoded = IsJPEG(bytes, size) ? DecodeJPEG(image, bytes, size) : DecodePNG(image, bytes, size);
  if (!decoded) {
    image->component = 0;
    if (warn != nullptr) {
      *warn += "image not decoded (not a PNG or JPEG within the size caps)\n";
    }
    return true;
  }
  image->bits = 8;
  image->pixel_type = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
  return true;
}

// The JSON chunk of a GLB when the header holds one inside the data.
bool FindJSONChunk(const uint8_t* bytes, uint64_t length, const uint8_t*& json, uint64_t& jsonLength) {
  if (length < 20 || std::memcmp(bytes, "glTF", 4) != 0) {
    return false;
  }
  uint32_t chunkLength = 0;
  std::memcpy(&chunkLength, bytes + 12, 4);
  if (chunkLength > length - 20) {
    return false;
  }
  json = bytes + 20;
  jsonLength = chunkLength;
  return true;
}

}  // namespace

namespace gltf {

unsigned MeasureJSONDepth(const uint8_t* text, uint64_t length) {
  unsigned depth = 0;
  unsigned deepest = 0;
  bool inString = false;
  for (uint64_t i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

}  // namespace gltf

int S3DModelGLTFImporter::ParseGLB(const uint8_t* bytes, uint64_t length) {
  if (length > SSystem::kMaxGLBFileBytes) {
    ReportError(u"GLB ファイルが大きすぎます");
    return 1;
  }
  const uint8_t* json = nullptr;
  uint64_t jsonLength = 0;
  // The parser turns extras and extensions into values recursively: a
  // deeper document is refused before it runs.
  if (FindJSONChunk(bytes, length, json, jsonLength) &&
      gltf::MeasureJSONDepth(json, jsonLength) > SSystem::kMaxGLTFJSONDepth) {
    ReportError(u"JSON の入れ子が深すぎます");
    m_fParsed = false;
    return 1;
  }
  std::string error;
  std::string warning;
  try {
    *m_document = tinygltf::Model();
    tinygltf::TinyGLTF loader;
    loader.SetFsCallbacks({&RefuseFileExists, &KeepFilePath, &RefuseReadWholeFile, &RefuseWriteWholeFile, nullptr});
    loader.SetImageLoader(&DecodeImage, m_document.get());
    m_fParsed = loader.LoadBinaryFromMemory(m_document.get(), &error, &warning, bytes, unsigned(length), "");
  } catch (const std::exception& exception) {
    error = exception.what();
    m_fParsed = false;
  }
  if (!error.empty()) {
    ReportError(SSystem::SString(error.c_str()));
  }
  if (!warning.empty()) {
    ReportWarning(SSystem::SString(warning.c_str()));
  }
  return m_fParsed ? 0 : 1;
}

}  // namespace ZorvikGL
