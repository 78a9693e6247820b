// A test-only writer of compiled script module files, byte for byte in the
// layout the module reader expects (see common/script_vm/
// qys_executable_module.h), so tests, fuzzers and benchmarks make modules
// from assembled code. Never installed, never part of libzorvik.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ZorvikTest {

struct ScriptModuleFunction {
  std::u16string name;
  uint32_t offset = 0;
  uint32_t size = 0xFFFFFFFF;  // no code
  uint32_t flags = 0;
  std::vector<uint8_t> extra;  // extra records as stored
};

struct ScriptModuleSymbol {
  std::u16string name;
  uint32_t low = 0;
  uint32_t high = 0;  // top byte the segment id
  uint32_t word0 = 0;
  uint32_t word1 = 0;
};

struct ScriptModuleLink {
  std::u16string name;
  std::vector<uint32_t> positions;
};

struct ScriptModuleNatives {
  std::vector<std::u16string> names;
  std::vector<uint32_t> positions;
};

// A written module file and where its chunks lie in it.
struct ScriptModuleFile {
  struct Chunk {
    std::string id;  // as written, 8 characters
    size_t header;   // offset of the chunk header
    size_t data;     // offset of its data
    size_t length;
  };
  std::vector<uint8_t> bytes;
  std::vector<Chunk> chunks;

  // The chunk with the id (trailing spaces may be left out); aborts when
  // there is none.
  const Chunk& Find(const std::string& id) const;
  // Offsets at which a prefix of the file ends a chunk (or the file header).
  std::vector<size_t> Boundaries() const;
};

class ScriptModuleWriter {
 public:
  // "header  ": written when headerLength is not 0 (its first headerLength
  // bytes).
  uint32_t headerLength = 36;
  uint8_t headerReserved[16] = {};
  uint32_t stackUnit = 4096;
  uint32_t heapBlockSize = 4096;
  uint32_t main = 0xFFFFFFFF;
  uint32_t staticInitialize = 0xFFFFFFFF;
  uint32_t third = 0xFFFFFFFF;

  // The other chunks are written when they hold anything.
  std::vector<uint8_t> image;
  std::vector<uint8_t> globals;
  std::vector<uint8_t> constants;
  std::vector<uint8_t> shared;
  std::vector<std::u16string> classNames;
  std::vector<uint32_t> initFunctions;
  std::vector<uint32_t> exitFunctions;
  std::vector<ScriptModuleFunction> functions;
  std::vector<ScriptModuleSymbol> symbols;
  uint32_t linkFlags = 0;
  std::vector<uint32_t> relocations[4];
  std::vector<ScriptModuleLink> importedSymbols[3];
  std::vector<ScriptModuleLink> importedFunctions;  // written with link flag 8
  std::vector<uint32_t> classPositions;
  std::vector<ScriptModuleNatives> natives;  // one "nakedfnc" each
  // Chunks the reader does not know, written last.
  std::vector<std::pair<std::string, std::vector<uint8_t>>> otherChunks;

  // A function over the whole image, named "main".
  void AddWholeImageFunction(const std::u16string& name = u"main");
  ScriptModuleFile Write() const;
};

}  // namespace ZorvikTest
