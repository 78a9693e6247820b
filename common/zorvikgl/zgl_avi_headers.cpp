// The AVI header list. Chunks are walked by their sizes inside the chunk
// that holds them; nothing is read past that chunk or the file's end, and a
// format is read only when it fits under kMaxAVIStreamFormatBytes.
#include "common/zorvikgl/zgl_avi_headers.h"

#include <algorithm>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_file_interface.h"
#include "common/system/s_limits.h"

namespace ZorvikGL {

namespace {

constexpr unsigned kAVIMainHeaderBytes = 40;    // the words kept of "avih"
constexpr unsigned kAVIStreamHeaderBytes = 48;  // "strh" up to the frame rectangle

struct AVIChunk {
  uint32_t id = 0;
  uint32_t size = 0;
  uint64_t data = 0;  // where its data begins
  uint64_t Next() const { return data + size + (size & 1); }
  uint64_t End() const { return data + size; }
};

class AVIHeaderWalker {
 public:
  explicit AVIHeaderWalker(SSystem::SFileInterface* file) : m_pFile(file), m_nLength(file->GetLength()) {}

  // Reads count bytes at position; false when they are not all there.
  bool ReadAt(uint64_t position, void* bytes, unsigned count) {
    return position <= m_nLength && count <= m_nLength - position &&
           m_pFile->Seek(static_cast<int64_t>(position), SSystem::SFileInterface::SeekBegin) == position &&
           m_pFile->Read(bytes, count) == count;
  }
  // The chunk at position, whose data must end by end.
  bool ReadChunk(uint64_t position, uint64_t end, AVIChunk& chunk) {
    uint8_t header[8];
    if (position > end || end - position < 8 || !ReadAt(position, header, 8)) {
      return false;
    }
    chunk.id = OXMIR::LoadLittleEndian32(header);
    chunk.size = OXMIR::LoadLittleEndian32(header + 4);
    chunk.data = position + 8;
    return chunk.size <= end - chunk.data;
  }
  // The list type of a "LIST" chunk, 0 for any other chunk.
  uint32_t ListType(const AVIChunk& chunk) {
    uint8_t type[4];
    return chunk.id == zglFourCC("LIST") && chunk.size >= 4 && ReadAt(chunk.data, type, 4)
               ? OXMIR::LoadLittleEndian32(type)
               : 0;
  }
  uint64_t Length() const { return m_nLength; }

 private:
  SSystem::SFileInterface* m_pFile;
  uint64_t m_nLength;
};

bool ReadStreamHeader(AVIHeaderWalker& walker, const AVIChunk& chunk, ZGLAVIStreamRecord& record) {
  uint8_t bytes[kAVIStreamHeaderBytes];
  if (chunk.size < kAVIStreamHeaderBytes || !walker.ReadAt(chunk.data, bytes, kAVIStreamHeaderBytes)) {
    return false;
  }
  auto word = [&bytes](unsigned at) { return OXMIR::LoadLittleEndian32(bytes + at); };
  record.type = word(0);
  record.handler = word(4);
  record.flags = word(8);
  record.initialFrames = word(16);
  record.scale = word(20);
  record.rate = word(24);
  record.start = word(28);
  record.length = word(32);
  record.suggestedBufferSize = word(36);
  record.quality = word(40);
  record.sampleSize = word(44);
  return true;
}

// One "strl" list: its "strh" and "strf". False for a list that cannot be
// read; a list without "strh" leaves the record without a type.
bool ReadStreamList(AVIHeaderWalker& walker, const AVIChunk& list, ZGLAVIStreamRecord& record) {
  AVIChunk chunk;
  for (uint64_t at = list.data + 4; walker.ReadChunk(at, list.End(), chunk); at = chunk.Next()) {
    if (chunk.id == zglFourCC("strh") && !ReadStreamHeader(walker, chunk, record)) {
      return false;
    }
    if (chunk.id == zglFourCC("strf")) {
      if (chunk.size > SSystem::kMaxAVIStreamFormatBytes) {
        return false;
      }
      record.format.resize(chunk.size);
      if (!walker.ReadAt(chunk.data, record.format.data(), chunk.size)) {
        return false;
      }
    }
  }
  return true;
}

}  // namespace

int zglReadAVIHeaders(SSystem::SFileInterface* file, ZGLAVIHeaders& headers) {
  headers = ZGLAVIHeaders{};
  headers.start = file->GetPosition();
  AVIHeaderWalker walker(file);
  // A RIFF chunk longer than the file (a file cut short) is read up to the
  // file's end.
  AVIChunk riff;
  walker.ReadChunk(headers.start, walker.Length(), riff);
  uint8_t form[4];
  if (riff.id != zglFourCC("RIFF") || !walker.ReadAt(riff.data, form, 4) ||
      OXMIR::LoadLittleEndian32(form) != zglFourCC("AVI ")) {
    return 1;
  }
  const uint64_t riffEnd = std::min<uint64_t>(riff.End(), walker.Length());
  AVIChunk list;
  AVIChunk main;
  if (!walker.ReadChunk(riff.data + 4, riffEnd, list) || walker.ListType(list) != zglFourCC("hdrl") ||
      !walker.ReadChunk(list.data + 4, list.End(), main) || main.id != zglFourCC("avih") ||
      main.size < kAVIMainHeaderBytes) {
    return 1;
  }
  uint8_t words[kAVIMainHeaderBytes];
  if (!walker.ReadAt(main.data, words, kAVIMainHeaderBytes)) {
    return 1;
  }
  for (unsigned i = 0; i < 10; ++i) {
    headers.mainHeader[i] = OXMIR::LoadLittleEndian32(words + 4 * i);
  }
  int streams = 0;
  AVIChunk chunk;
  for (uint64_t at = main.Next(); walker.ReadChunk(at, list.End(), chunk); at = chunk.Next()) {
    if (walker.ListType(chunk) != zglFourCC("strl")) {
      continue;
    }
    ZGLAVIStreamRecord record;
    if (!ReadStreamList(walker, chunk, record)) {
      return 1;
    }
    if (record.type == 0) {
      continue;  // no "strh": the demuxer makes no stream of it either
    }
    record.number = streams++;
    if (record.type == zglFourCC("vids") && !headers.video.Exists()) {
      headers.video = std::move(record);
    } else if (record.type == zglFourCC("auds") && !headers.audio.Exists()) {
      headers.audio = std::move(record);
    }
  }
  return 0;
}

}  // namespace ZorvikGL
