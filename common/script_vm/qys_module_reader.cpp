// QYSZorvik2::ModuleReader: the chunk walk and the parsers of the tables and
// lists. Each table chunk is read whole into memory (its length is bounded
// by the file) and parsed there with every count checked first.
#include "common/script_vm/qys_module_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_module_verifier.h"
#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_record_stream.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_limits.h"

namespace QYSZorvik2 {

namespace {

// The least bytes an entry of each kind takes in its chunk.
constexpr uint32_t kReaderWordBytes = 4;
constexpr uint32_t kReaderStringBytes = 4;           // an empty string
constexpr uint32_t kReaderRecordBytes = 16;
constexpr uint32_t kReaderEntryBytes = 16 + 4;       // record and empty name
constexpr uint32_t kReaderLinkEntryBytes = 4 + 4;    // empty name and list
// The most the name and extra pools of one module hold.
constexpr uint32_t kReaderMaxPoolUnits = SSystem::kMaxScriptBufferBytes / 2;

void AppendWords(SSystem::SArray<uint32_t>& list, const uint8_t* bytes, uint32_t count) {
  const uint32_t first = list.GetLength();
  list.SetLength(first + count);
  uint32_t* words = list.GetData() + first;
  for (uint32_t i = 0; i < count; ++i, bytes += 4) {
    words[i] = uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
               uint32_t{bytes[3]} << 24;
  }
}

}  // namespace

uint32_t ModuleReader::CURSOR::Word() {
  const uint8_t* bytes = data + at;
  at += 4;
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

bool ModuleReader::Refuse(const CURSOR& cursor, const char* rule) const {
  return RefuseModule(cursor.chunk, cursor.at, rule);
}

ModuleReader::~ModuleReader() { vkl_stub_free(m_scratch); }

bool ModuleReader::Read(SSystem::SFileInterface* file) {
  SSystem::SChunkFile chunks;
  if (!file || chunks.Open(file, false, 0, nullptr) != 0) {
    return RefuseModule(nullptr, 0, "no chunk-file header");
  }
  const bool read = ReadLevel(chunks, true);
  chunks.Close();
  return read;
}

bool ModuleReader::ReadLevel(SSystem::SChunkFile& chunks, bool top) {
  for (;;) {
    const SSystem::SChunkFile::CHUNK_RECORD parent = *chunks.GetCurrentChunk();
    const uint64_t at = chunks.GetPosition();
    const uint64_t left = parent.length > at ? parent.length - at : 0;
    if (left == 0) {
      return true;
    }
    if (left < SSystem::SChunkFile::CHUNK_HEADER_SIZE || chunks.DescendChunk(nullptr) != 0) {
      return RefuseModule(parent.id, at, "chunk header cut short");
    }
    const SSystem::SChunkFile::CHUNK_RECORD& chunk = *chunks.GetCurrentChunk();
    if (chunk.length != chunk.lengthStored) {
      return RefuseModule(chunk.id, chunk.length, "chunk cut short");
    }
    if (!(top ? ReadTopChunk(chunks) : ReadNativeChunk(chunks))) {
      return false;
    }
    chunks.AscendChunk();
  }
}

bool ModuleReader::LoadChunk(SSystem::SChunkFile& chunks, CURSOR& cursor) {
  const SSystem::SChunkFile::CHUNK_RECORD& chunk = *chunks.GetCurrentChunk();
  cursor = {chunk.id, nullptr, 0, 0};
  if (chunk.length > SSystem::kMaxScriptBufferBytes) {
    return Refuse(cursor, "chunk longer than a module may hold");
  }
  const uint32_t size = static_cast<uint32_t>(chunk.length);
  // Bytes that are read at once need no clearing: the scratch block grows
  // without it.
  if (size > m_scratchCapacity) {
    void* grown = vkl_stub_relloc(m_scratch, size);
    if (!grown) {
      return Refuse(cursor, "no memory for the chunk");
    }
    m_scratch = static_cast<uint8_t*>(grown);
    m_scratchCapacity = size;
  }
  if (!ReadRecordBytes(&chunks, m_scratch, size)) {
    return Refuse(cursor, "chunk cut short");
  }
  cursor.data = m_scratch;
  cursor.size = size;
  return true;
}

bool ModuleReader::ReadTopChunk(SSystem::SChunkFile& chunks) {
  ExecutableModule& module = m_module;
  if (chunks.IsChunkID("header")) {
    return ReadHeader(chunks);
  }
  if (chunks.IsChunkID("image")) {
    return ReadImage(chunks);
  }
  if (chunks.IsChunkID("imgglobl")) {
    return ReadData(chunks, *module.globals);
  }
  if (chunks.IsChunkID("imgconst")) {
    return ReadData(chunks, *module.constants);
  }
  if (chunks.IsChunkID("imgshare")) {
    return ReadData(chunks, *module.shared);
  }
  if (chunks.IsChunkID("impnativ")) {
    return ReadLevel(chunks, false);
  }
  const bool known = chunks.IsChunkID("classinf") || chunks.IsChunkID("initnfnc") ||
                     chunks.IsChunkID("funcinfo") || chunks.IsChunkID("symblinf") ||
                     chunks.IsChunkID("linkex64") || chunks.IsChunkID("refclass");
  if (!known) {
    return true;
  }
  CURSOR cursor;
  if (!LoadChunk(chunks, cursor)) {
    return false;
  }
  if (chunks.IsChunkID("classinf")) {
    return ReadStringTable(cursor, module.class_names);
  }
  if (chunks.IsChunkID("initnfnc")) {
    return ReadEntryList(cursor, module.init_functions, module.m_initSource) &&
           ReadEntryList(cursor, module.exit_functions, module.m_exitSource);
  }
  if (chunks.IsChunkID("funcinfo")) {
    return ReadFunctions(cursor);
  }
  if (chunks.IsChunkID("symblinf")) {
    return ReadSymbols(cursor);
  }
  if (chunks.IsChunkID("linkex64")) {
    return ReadLinks(cursor);
  }
  return ReadPositions(cursor, module.class_patches);
}

bool ModuleReader::ReadNativeChunk(SSystem::SChunkFile& chunks) {
  if (!chunks.IsChunkID("nakedfnc")) {
    return true;
  }
  CURSOR cursor;
  return LoadChunk(chunks, cursor) && ReadStringTable(cursor, m_module.native_names) &&
         ReadPositions(cursor, m_module.native_patches);
}

bool ModuleReader::ReadHeader(SSystem::SChunkFile& chunks) {
  const uint64_t length = chunks.GetCurrentChunk()->length;
  const uint32_t size = static_cast<uint32_t>(std::min<uint64_t>(length, MODULE_HEADER::SIZE));
  MODULE_HEADER& header = m_module.header;
  header.SetDefaults();
  uint8_t bytes[MODULE_HEADER::SIZE];
  header.Store(bytes);
  if (!ReadRecordBytes(&chunks, bytes, size)) {
    return RefuseModule("header", 0, "chunk cut short");
  }
  header.Load(bytes);
  return true;
}

// The image carries the processor's guard bytes after its end, so an
// instruction cut by the end reads only those.
bool ModuleReader::ReadImage(SSystem::SChunkFile& chunks) {
  const uint64_t length = chunks.GetCurrentChunk()->length;
  if (length > SSystem::kMaxScriptBufferBytes - QYSZorvik2Processor::kCodeGuardSize) {
    return RefuseModule("image", 0, "chunk longer than a module may hold");
  }
  const uint32_t size = static_cast<uint32_t>(length);
  DualBufferObject& image = *m_module.image;
  if (image.Allocate(size + QYSZorvik2Processor::kCodeGuardSize, 0) != 0 ||
      image.Resize(size, 0) != 0 || !image.data) {
    return RefuseModule("image", 0, "no memory for the image");
  }
  std::memset(image.data + size, QYSZorvik2Processor::kCodeGuardOpcode,
              QYSZorvik2Processor::kCodeGuardSize);
  if (!ReadRecordBytes(&chunks, image.data, size)) {
    return RefuseModule("image", 0, "chunk cut short");
  }
  return true;
}

bool ModuleReader::ReadData(SSystem::SChunkFile& chunks, Buffer& buffer) {
  const SSystem::SChunkFile::CHUNK_RECORD& chunk = *chunks.GetCurrentChunk();
  if (chunk.length > SSystem::kMaxScriptBufferBytes) {
    return RefuseModule(chunk.id, 0, "chunk longer than a module may hold");
  }
  const uint32_t size = static_cast<uint32_t>(chunk.length);
  if (buffer.Allocate(size, 0) != 0 || (size != 0 && !buffer.data)) {
    return RefuseModule(chunk.id, 0, "no memory for the data image");
  }
  if (!ReadRecordBytes(&chunks, buffer.data, size)) {
    return RefuseModule(chunk.id, 0, "chunk cut short");
  }
  return true;
}

bool ModuleReader::ReadCount(CURSOR& cursor, uint32_t& count, uint32_t itemBytes,
                             const char* what) {
  char rule[64];
  if (!cursor.Fits(1, kReaderWordBytes)) {
    std::snprintf(rule, sizeof(rule), "%s cut short", what);
    return Refuse(cursor, rule);
  }
  count = cursor.Word();
  if (!cursor.Fits(count, itemBytes)) {
    std::snprintf(rule, sizeof(rule), "%s exceeds the chunk", what);
    return Refuse(cursor, rule);
  }
  return true;
}

// Each of count entries still in the chunk takes entryBytes besides the
// units of its name, so what is left of those bytes over 2 bounds the units
// of the names, and each adds a terminator. Without a count, a name takes
// at least its 4-byte length, so the chunk's bytes over 2 bound the units
// and terminators.
void ModuleReader::ReserveNames(const CURSOR& cursor, uint32_t count, uint32_t entryBytes) {
  SSystem::SArray<char16_t>& pool = m_module.m_names;
  const uint64_t fixed = uint64_t{count} * entryBytes;
  const uint64_t units = count == 0 ? cursor.Left() / 2 : (cursor.Left() - fixed) / 2 + count;
  const uint64_t wanted = uint64_t{pool.GetLength()} + units;
  if (wanted <= kReaderMaxPoolUnits) {
    pool.Reserve(static_cast<uint32_t>(wanted));
  }
}

bool ModuleReader::ReadName(CURSOR& cursor, NAME& name) {
  uint32_t units = 0;
  if (!ReadCount(cursor, units, 2, "string length")) {
    return false;
  }
  SSystem::SArray<char16_t>& pool = m_module.m_names;
  const uint32_t offset = pool.GetLength();
  if (uint64_t{offset} + units + 1 > kReaderMaxPoolUnits) {
    return Refuse(cursor, "names longer than a module may hold");
  }
  pool.SetLength(offset + units + 1);
  std::memcpy(pool.GetData() + offset, cursor.data + cursor.at, uint64_t{units} * 2);
  cursor.at += units * 2;
  name = {offset, units};
  return true;
}

bool ModuleReader::ReadStringTable(CURSOR& cursor, SSystem::SSortedStringTable& table) {
  uint32_t count = 0;
  if (!ReadCount(cursor, count, kReaderStringBytes, "string count")) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t units = 0;
    if (!ReadCount(cursor, units, 2, "string length")) {
      return false;
    }
    auto* text = new SSystem::SString;
    if (units != 0) {
      std::memcpy(text->GetBuffer(units), cursor.data + cursor.at, uint64_t{units} * 2);
      text->ReleaseBuffer(static_cast<int>(units));
    }
    cursor.at += units * 2;
    table.Add(text);
  }
  return true;
}

bool ModuleReader::ReadEntryList(CURSOR& cursor, SSystem::SArray<uint32_t>& list,
                                 uint32_t& source) {
  uint32_t count = 0;
  if (!ReadCount(cursor, count, kReaderWordBytes, "list length")) {
    return false;
  }
  if (list.GetLength() == 0) {
    source = cursor.at;
  }
  AppendWords(list, cursor.data + cursor.at, count);
  cursor.at += count * kReaderWordBytes;
  return true;
}

bool ModuleReader::ReadPositions(CURSOR& cursor, POSITION_LIST& list) {
  uint32_t count = 0;
  if (!ReadCount(cursor, count, kReaderWordBytes, "list length")) {
    return false;
  }
  if (count == 0) {
    return true;
  }
  ExecutableModule::POSITION_RUN run = {};
  std::memcpy(run.chunk, cursor.chunk, sizeof(run.chunk));
  run.sourceOffset = cursor.at;
  run.first = list.positions.GetLength();
  list.runs.Add(run);
  AppendWords(list.positions, cursor.data + cursor.at, count);
  cursor.at += count * kReaderWordBytes;
  return true;
}

bool ModuleReader::ReadLinkTable(CURSOR& cursor, IMPORT_TABLE& table) {
  uint32_t count = 0;
  if (!ReadCount(cursor, count, kReaderLinkEntryBytes, "link table count")) {
    return false;
  }
  for (uint32_t i = 0; i < count; ++i) {
    ExecutableModule::IMPORT_ENTRY entry = {};
    if (!ReadName(cursor, entry.name)) {
      return false;
    }
    entry.first = table.list.positions.GetLength();
    if (!ReadPositions(cursor, table.list)) {
      return false;
    }
    entry.count = table.list.positions.GetLength() - entry.first;
    table.entries.Add(entry);
  }
  return true;
}

bool ModuleReader::ReadFunctions(CURSOR& cursor) {
  uint32_t count = 0;
  if (!ReadCount(cursor, count, kReaderEntryBytes, "function count")) {
    return false;
  }
  ExecutableModule& module = m_module;
  module.functions.Reserve(module.functions.GetLength() + count);
  ReserveNames(cursor, count, kReaderEntryBytes);
  for (uint32_t i = 0; i < count; ++i) {
    ExecutableModule::FUNCTION_ENTRY entry = {};
    entry.sourceOffset = cursor.at;
    entry.filePosition = module.functions.GetLength();
    if (!cursor.Fits(1, kReaderRecordBytes)) {
      return Refuse(cursor, "function record cut short");
    }
    entry.record.flags = cursor.Word();
    entry.record.codeOffset = cursor.Word();
    entry.record.codeSize = cursor.Word();
    entry.record.extraLength = cursor.Word();
    if (!ReadName(cursor, entry.name)) {
      return false;
    }
    const uint32_t extra = entry.record.extraLength;
    if (!cursor.Fits(extra, 1)) {
      return Refuse(cursor, "extra records exceed the chunk");
    }
    entry.extraOffset = module.m_extras.GetLength();
    if (uint64_t{entry.extraOffset} + extra > SSystem::kMaxScriptBufferBytes) {
      return Refuse(cursor, "extra records longer than a module may hold");
    }
    if (extra != 0) {
      module.m_extras.SetLength(entry.extraOffset + extra);
      std::memcpy(module.m_extras.GetData() + entry.extraOffset, cursor.data + cursor.at, extra);
      cursor.at += extra;
    }
    module.functions.Add(entry);
  }
  return true;
}

bool ModuleReader::ReadSymbols(CURSOR& cursor) {
  uint32_t count = 0;
  if (!ReadCount(cursor, count, kReaderEntryBytes, "symbol count")) {
    return false;
  }
  ExecutableModule& module = m_module;
  module.symbols.Reserve(module.symbols.GetLength() + count);
  ReserveNames(cursor, count, kReaderEntryBytes);
  for (uint32_t i = 0; i < count; ++i) {
    ExecutableModule::SYMBOL_ENTRY entry = {};
    if (!cursor.Fits(1, kReaderRecordBytes)) {
      return Refuse(cursor, "symbol record cut short");
    }
    entry.record.word0 = cursor.Word();
    entry.record.word1 = cursor.Word();
    entry.record.addressLow = cursor.Word();
    entry.record.addressHigh = cursor.Word();
    if (!ReadName(cursor, entry.name)) {
      return false;
    }
    module.symbols.Add(entry);
  }
  return true;
}

bool ModuleReader::ReadLinks(CURSOR& cursor) {
  ExecutableModule& module = m_module;
  ReserveNames(cursor, 0, 0);
  // At most the first 4 bytes hold the flags; missing bytes read as 0.
  uint8_t flags[4] = {};
  const uint32_t flagBytes = std::min<uint32_t>(cursor.size, 4);
  if (flagBytes != 0) {
    std::memcpy(flags, cursor.data, flagBytes);
  }
  cursor.at = flagBytes;
  module.link_flags = uint32_t{flags[0]} | uint32_t{flags[1]} << 8 | uint32_t{flags[2]} << 16 |
                      uint32_t{flags[3]} << 24;
  const bool functions = (module.link_flags & ExecutableModule::LINK_FLAG_FUNCTIONS) != 0;
  for (uint32_t list = 1; list <= 3; ++list) {
    if (!ReadPositions(cursor, module.relocations[list])) {
      return false;
    }
  }
  if (functions && !ReadPositions(cursor, module.relocations[0])) {
    return false;
  }
  for (uint32_t table = 1; table <= 3; ++table) {
    if (!ReadLinkTable(cursor, module.imports[table])) {
      return false;
    }
  }
  return !functions || ReadLinkTable(cursor, module.imports[ExecutableModule::IMPORTED_FUNCTIONS]);
}

}  // namespace QYSZorvik2
