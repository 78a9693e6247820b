// The test writer of module files.
#include "support/qys_module_writer.h"

#include <cstdlib>
#include <cstring>

namespace ZorvikTest {
namespace {

// Builds a compiled script module in memory as a 64-byte file header followed by chunks.
// ScriptModuleWriter::Write serialises its tables one by one into a fresh ModuleBytes buffer and
// hands the bytes to ChunkFileBuilder, which puts an id and length in front and records where the
// chunk landed. Numbers are stored little-endian, and lists and strings carry their count first,
// so a reader can walk a chunk without separators. Find and Boundaries then work on the recorded
// positions, not on the bytes.
class ModuleBytes {
 public:
  // Shifting gives the same bytes on any host: 0x12345678 is stored as 78 56 34 12.
  void Word(uint32_t value) {
    for (int i = 0; i < 4; ++i) {
      m_bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    }
  }
  void Bytes(const std::vector<uint8_t>& bytes) {
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
  }
  void Bytes(const uint8_t* bytes, size_t length) { m_bytes.insert(m_bytes.end(), bytes, bytes + length); }
  // The count is in UTF-16 units, not bytes, and no terminator follows: u"main" takes 4 + 8 = 12
  // bytes.
  void String(const std::u16string& text) {
    Word(static_cast<uint32_t>(text.size()));
    for (char16_t unit : text) {
      m_bytes.push_back(static_cast<uint8_t>(unit));
      m_bytes.push_back(static_cast<uint8_t>(unit >> 8));
    }
  }
  void StringTable(const std::vector<std::u16string>& table) {
    Word(static_cast<uint32_t>(table.size()));
    for (const auto& text : table) {
      String(text);
    }
  }
  void OffsetList(const std::vector<uint32_t>& list) {
    Word(static_cast<uint32_t>(list.size()));
    for (uint32_t offset : list) {
      Word(offset);
    }
  }
  void LinkTable(const std::vector<ScriptModuleLink>& table) {
    Word(static_cast<uint32_t>(table.size()));
    for (const auto& entry : table) {
      String(entry.name);
      OffsetList(entry.positions);
    }
  }
  std::vector<uint8_t>& Get() { return m_bytes; }

 private:
  std::vector<uint8_t> m_bytes;
};

class ChunkFileBuilder {
 public:
  // The header is exactly 64 bytes, so the first chunk starts at offset 64, which Boundaries also
  // takes as its first entry.
  ChunkFileBuilder() {
    const uint8_t signature[8] = {'K', 'e', 'l', 't', 'o', 0x1A, 0, 0};
    m_file.bytes.assign(signature, signature + 8);
    m_file.bytes.resize(64, 0);  // type id, reserved, description: zeros
  }
  // A chunk is 8 id bytes, an 8-byte length and the data, with no alignment after it. With 36
  // bytes of data the first chunk has its header at 64 and its data at 80, and the next header
  // starts at 116.
  void Chunk(const std::string& id, const std::vector<uint8_t>& data) {
    ScriptModuleFile::Chunk chunk;
    chunk.id = id;
    // Pads short ids with spaces and cuts longer ones, so the id field keeps its width.
    chunk.id.resize(8, ' ');
    chunk.header = m_file.bytes.size();
    m_file.bytes.insert(m_file.bytes.end(), chunk.id.begin(), chunk.id.end());
    const uint64_t length = data.size();
    for (int i = 0; i < 8; ++i) {
      m_file.bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
    }
    chunk.data = m_file.bytes.size();
    chunk.length = data.size();
    m_file.bytes.insert(m_file.bytes.end(), data.begin(), data.end());
    m_file.chunks.push_back(chunk);
  }
  // Moves the file out, so the builder is spent after this call.
  ScriptModuleFile Finish() { return std::move(m_file); }

 private:
  ScriptModuleFile m_file;
};

// Uses the same 16-byte header as a top-level chunk, but records no position: Find and Boundaries
// see only the chunk around it.
std::vector<uint8_t> SubChunk(const std::string& id, const std::vector<uint8_t>& data) {
  std::string padded = id;
  padded.resize(8, ' ');
  std::vector<uint8_t> bytes(padded.begin(), padded.end());
  const uint64_t length = data.size();
  for (int i = 0; i < 8; ++i) {
    bytes.push_back(static_cast<uint8_t>(length >> (8 * i)));
  }
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

}  // namespace

// With duplicate ids the first one written wins. The reference points into chunks and lasts only
// while that vector is left alone.
const ScriptModuleFile::Chunk& ScriptModuleFile::Find(const std::string& id) const {
  std::string padded = id;
  padded.resize(8, ' ');
  for (const Chunk& chunk : chunks) {
    if (chunk.id == padded) {
      return chunk;
    }
  }
  std::abort();
}

// A file with a single 36-byte chunk gives 64 and 116.
std::vector<size_t> ScriptModuleFile::Boundaries() const {
  std::vector<size_t> boundaries = {64};
  for (const Chunk& chunk : chunks) {
    boundaries.push_back(chunk.data + chunk.length);
  }
  return boundaries;
}

// Takes the size of the image at the time of the call, so the image must be filled first.
void ScriptModuleWriter::AddWholeImageFunction(const std::u16string& name) {
  ScriptModuleFunction function;
  function.name = name;
  function.offset = 0;
  function.size = static_cast<uint32_t>(image.size());
  functions.push_back(function);
}

ScriptModuleFile ScriptModuleWriter::Write() const {
  ChunkFileBuilder file;
  if (headerLength != 0) {
    ModuleBytes header;
    header.Bytes(headerReserved, sizeof(headerReserved));
    for (uint32_t word : {stackUnit, heapBlockSize, main, staticInitialize, third}) {
      header.Word(word);
    }
    // The reserved bytes and five words make 16 + 20 = 36 bytes. A smaller headerLength cuts words
    // off the end, a larger one adds zeros.
    header.Get().resize(headerLength, 0);
    file.Chunk("header", header.Get());
  }
  const std::pair<const char*, const std::vector<uint8_t>*> images[] = {
      {"image", &image}, {"imgglobl", &globals}, {"imgconst", &constants}, {"imgshare", &shared}};
  for (const auto& [id, bytes] : images) {
    if (!bytes->empty()) {
      file.Chunk(id, *bytes);
    }
  }
  if (!classNames.empty()) {
    ModuleBytes chunk;
    chunk.StringTable(classNames);
    file.Chunk("classinf", chunk.Get());
  }
  // One filled list is enough to write both. The empty one becomes a zero count, which keeps the
  // second list findable.
  if (!initFunctions.empty() || !exitFunctions.empty()) {
    ModuleBytes chunk;
    chunk.OffsetList(initFunctions);
    chunk.OffsetList(exitFunctions);
    file.Chunk("initnfnc", chunk.Get());
  }
  if (!functions.empty()) {
    ModuleBytes chunk;
    chunk.Word(static_cast<uint32_t>(functions.size()));
    for (const auto& function : functions) {
      chunk.Word(function.flags);
      chunk.Word(function.offset);
      chunk.Word(function.size);
      // The length of the extra records goes with the fixed words, ahead of the name, while the
      // records themselves come after it.
      chunk.Word(static_cast<uint32_t>(function.extra.size()));
      chunk.String(function.name);
      chunk.Bytes(function.extra);
    }
    file.Chunk("funcinfo", chunk.Get());
  }
  if (!symbols.empty()) {
    ModuleBytes chunk;
    chunk.Word(static_cast<uint32_t>(symbols.size()));
    for (const auto& symbol : symbols) {
      for (uint32_t word : {symbol.word0, symbol.word1, symbol.low, symbol.high}) {
        chunk.Word(word);
      }
      chunk.String(symbol.name);
    }
    file.Chunk("symblinf", chunk.Get());
  }
  // Nonzero linkFlags alone also bring the chunk out, with zero counts for the empty lists.
  bool links = linkFlags != 0;
  for (int i = 0; i < 4; ++i) {
    links |= !relocations[i].empty();
  }
  for (const auto& table : importedSymbols) {
    links |= !table.empty();
  }
  if (links) {
    // Flag 8 adds two parts at different places: relocation list 0 after lists 1 to 3, and the
    // function links at the very end.
    const bool functionsToo = (linkFlags & 8) != 0;
    ModuleBytes chunk;
    chunk.Word(linkFlags);
    for (int list = 1; list <= 3; ++list) {
      chunk.OffsetList(relocations[list]);
    }
    if (functionsToo) {
      chunk.OffsetList(relocations[0]);
    }
    for (const auto& table : importedSymbols) {
      chunk.LinkTable(table);
    }
    if (functionsToo) {
      chunk.LinkTable(importedFunctions);
    }
    file.Chunk("linkex64", chunk.Get());
  }
  if (!classPositions.empty()) {
    ModuleBytes chunk;
    chunk.OffsetList(classPositions);
    file.Chunk("refclass", chunk.Get());
  }
  if (!natives.empty()) {
    ModuleBytes chunk;
    // Each group becomes its own sub-chunk, laid end to end inside the one outer chunk.
    for (const auto& group : natives) {
      ModuleBytes sub;
      sub.StringTable(group.names);
      sub.OffsetList(group.positions);
      chunk.Bytes(SubChunk("nakedfnc", sub.Get()));
    }
    file.Chunk("impnativ", chunk.Get());
  }
  for (const auto& [id, bytes] : otherChunks) {
    file.Chunk(id, bytes);
  }
  return file.Finish();
}

}  // namespace ZorvikTest
