// QYSZorvik2::ModuleReader: reads the chunks of a module file into an
// ExecutableModule. Every count and string length is checked against what is
// left of its chunk before anything is reserved for it, and a chunk cut short
// by the end of the file (or of its parent) refuses the module.
#pragma once

#include <cstdint>

#include "common/script_vm/qys_executable_module.h"

namespace SSystem {
class SChunkFile;
}

namespace QYSZorvik2 {

class Buffer;

class ModuleReader {
 public:
  explicit ModuleReader(ExecutableModule& module) : m_module(module) {}
  ~ModuleReader();
  ModuleReader(const ModuleReader&) = delete;
  ModuleReader& operator=(const ModuleReader&) = delete;

  // Reads the module file at the file's position; false when it is refused
  // (traced). The function and symbol tables are left in file order.
  bool Read(SSystem::SFileInterface* file);

 private:
  // The bytes of one chunk being parsed.
  struct CURSOR {
    const char* chunk;  // 8-character id
    const uint8_t* data;
    uint32_t size;
    uint32_t at;
    uint32_t Left() const { return size - at; }
    // count items of itemBytes each fit in what is left.
    bool Fits(uint64_t count, uint32_t itemBytes) const {
      return count * itemBytes <= Left();
    }
    uint32_t Word();  // after Fits(1, 4)
  };
  using POSITION_LIST = ExecutableModule::POSITION_LIST;
  using IMPORT_TABLE = ExecutableModule::IMPORT_TABLE;
  using NAME = ExecutableModule::NAME;

  // Walks the chunks of the current level: top-level chunks, or the
  // sub-chunks of "impnativ".
  bool ReadLevel(SSystem::SChunkFile& chunks, bool top);
  bool ReadTopChunk(SSystem::SChunkFile& chunks);
  bool ReadNativeChunk(SSystem::SChunkFile& chunks);
  // The whole chunk into the scratch bytes, and a cursor over them.
  bool LoadChunk(SSystem::SChunkFile& chunks, CURSOR& cursor);
  bool ReadHeader(SSystem::SChunkFile& chunks);
  bool ReadImage(SSystem::SChunkFile& chunks);
  bool ReadData(SSystem::SChunkFile& chunks, Buffer& buffer);

  // A count of items of itemBytes each that fit in what is left; what
  // names it in the refusal.
  bool ReadCount(CURSOR& cursor, uint32_t& count, uint32_t itemBytes, const char* what);
  // Room in the name pool for the names of count entries of at least
  // entryBytes each besides their units (0: names of any entries).
  void ReserveNames(const CURSOR& cursor, uint32_t count, uint32_t entryBytes);
  bool ReadName(CURSOR& cursor, NAME& name);
  bool ReadStringTable(CURSOR& cursor, SSystem::SSortedStringTable& table);
  bool ReadEntryList(CURSOR& cursor, SSystem::SArray<uint32_t>& list, uint32_t& source);
  bool ReadPositions(CURSOR& cursor, POSITION_LIST& list);
  bool ReadLinkTable(CURSOR& cursor, IMPORT_TABLE& table);
  bool ReadFunctions(CURSOR& cursor);
  bool ReadSymbols(CURSOR& cursor);
  bool ReadLinks(CURSOR& cursor);
  bool Refuse(const CURSOR& cursor, const char* rule) const;

  ExecutableModule& m_module;
  // The bytes of the chunk being parsed (from the memory hooks).
  uint8_t* m_scratch = nullptr;
  uint32_t m_scratchCapacity = 0;
};

}  // namespace QYSZorvik2
