// QYSZorvik2::ExecutableModule: a compiled script module in memory: its code
// image, three data images, the class and native names its code uses, its
// function and symbol tables and the positions in its code that linking
// patches.
//
// Module file: a chunk file whose top-level chunks (any order; unknown ids
// are skipped) are
//   "header  "  up to 36 bytes: 16 bytes kept, u32 stack unit, u32 heap block
//               size, u32 code offsets of main, of the static initialiser and
//               of a third entry (0xFFFFFFFF: none)
//   "image   "  the code image; "imgglobl", "imgconst", "imgshare" the
//               globals, constants and shared data
//   "classinf"  string table of class names (class indices in file order)
//   "initnfnc"  offset lists of the initialisation and finalisation functions
//   "funcinfo"  u32 count, then {u32 flags, code offset, code size
//               (0xFFFFFFFF: no code), extra length; name; extra bytes}
//   "symblinf"  u32 count, then {u32 word 0, word 1, address low, address
//               high (top byte the segment id); name}
//   "linkex64"  u32 link flags; relocation lists 1-3 (and 0 with flag 8);
//               link tables of imported symbols 1-3 (and of imported
//               functions with flag 8)
//   "refclass"  offset list of image positions holding class indices
//   "impnativ"  sub-chunks "nakedfnc": a string table of native names and an
//               offset list of image positions holding native indices
// where a string is u32 n and n UTF-16 units, a string table u32 count and
// the strings, an offset list u32 n and n u32 image offsets, and a link table
// u32 count and {string name, offset list} entries (all little-endian).
//
// Module files are outside input: Load verifies every count, length,
// position and code range before the module can be attached, so linking
// never writes outside the image and the code of every function decodes
// into whole instructions with static transfers to instruction starts (the
// rules are listed in qys_module_verifier.h). A refused module traces one
// line naming the chunk, the offset and the rule broken.
//
// Lifecycle: empty (index -1) -> loaded -> attached (the machine links it
// and gives its four data objects handles) -> compiled (optional) ->
// detached (index -1) -> cleared. Load always starts from Clear.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_sorted_string_table.h"
#include "common/system/vkl_object.h"

namespace SSystem {
class SFileInterface;
class SFileOpener;
}  // namespace SSystem

namespace QYSZorvik2JIT {
class CodeBuffer;
}

namespace QYSZorvik2 {

class BufferObject;
class DualBufferObject;
class ModuleReader;
class ModuleVerifier;

// The module header; read and written field by field.
struct MODULE_HEADER {
  static constexpr uint32_t SIZE = 36;
  static constexpr uint32_t DEFAULT_UNIT = 4096;
  static constexpr uint32_t NO_ENTRY = 0xFFFFFFFF;
  // Byte offsets of the fields in the stored header.
  static constexpr uint32_t MAIN_OFFSET = 24;
  static constexpr uint32_t STATIC_INITIALIZE_OFFSET = 28;

  uint8_t reserved[16];
  uint32_t stackUnit;
  uint32_t heapBlockSize;
  uint32_t codeMain;
  uint32_t codeStaticInitialize;
  uint32_t codeThird;

  // Zeros, units 4096, no entries.
  void SetDefaults();
  void Store(uint8_t bytes[SIZE]) const;
  void Load(const uint8_t bytes[SIZE]);
};

// The 16-byte record of a function entry.
struct FUNCTION_RECORD {
  static constexpr uint32_t NO_CODE = 0xFFFFFFFF;
  static constexpr uint32_t FLAG_COMPILE = 0x20;  // the JIT translates it

  uint32_t flags;
  uint32_t codeOffset;
  uint32_t codeSize;
  uint32_t extraLength;

  bool HasCode() const { return codeSize != NO_CODE; }
};

// The 16-byte record of a symbol entry.
struct SYMBOL_RECORD {
  uint32_t word0;
  uint32_t word1;
  uint32_t addressLow;
  uint32_t addressHigh;
};

class ZORVIK_API ExecutableModule : public VKLObject {
  VKL_DECLARE_RUNTIME_CLASS(ExecutableModule, VKLObject)
  friend class ModuleReader;
  friend class ModuleVerifier;

 public:
  // Link flag that adds relocation list 0 and the imported functions.
  static constexpr uint32_t LINK_FLAG_FUNCTIONS = 8;
  // The segment ids of the module's code and data in VM addresses.
  static constexpr uint32_t SEGMENT_CODE = 0x01000000;
  static constexpr uint32_t SEGMENT_MASK = 0xFF000000;

  ExecutableModule();
  ~ExecutableModule() override;
  ExecutableModule(const ExecutableModule&) = delete;
  ExecutableModule& operator=(const ExecutableModule&) = delete;

  // Attaching at index: patches the module index into the relocated
  // positions and the symbols, and the machine-wide indices of the module's
  // class and native names (added to the tables when missing) into the class
  // and native positions. Patches nothing in a module that Load did not
  // accept.
  virtual void LinkIndices(int32_t moduleIndex, SSystem::SSortedStringTable& constructors,
                           SSystem::SSortedStringTable& natives);
  // Resolves the imported functions and symbols against the attached modules
  // (this one included; null entries are free indices), first hit in index
  // order; returns how many names were found nowhere (their positions stay).
  virtual uint32_t LinkImports(const SSystem::SPointerArray<ExecutableModule>& modules);
  // Frees the four images (the code image with its shadows) and empties every
  // list and table; the header, the index and file_opener stay.
  virtual void Clear();
  // Clear, then reads and verifies a module file from the file's position.
  // 0 accepted, 1 refused (traced). The file stays the caller's.
  virtual int Load(SSystem::SFileInterface* file);
  // Translates the functions flagged for it into machine code; 0 when it
  // did, 1 when the module stays with the interpreter (no image, no memory
  // for the shadows, or no room in the code arena: the image is then as it
  // was). A second compile starts again from the unpatched image. Compiling,
  // and releasing translated code (Clear, a new compile, destruction), stop
  // every context of the process (AssertLock), so none runs code that
  // changes; call them outside the interpreter.
  virtual int Compile(int boundary, uint32_t featureMaskLow, uint32_t featureMaskHigh);

  // The first function in name order with code whose range holds the
  // offset: its name (record filled), or null.
  const char16_t* FindFunctionAt(uint32_t codeOffset, FUNCTION_RECORD& record) const;
  // By name; null when absent.
  const FUNCTION_RECORD* FindFunction(const char16_t* name) const;
  const SYMBOL_RECORD* FindSymbol(const char16_t* name) const;
  // The tables in name order.
  uint32_t GetFunctionCount() const { return functions.GetLength(); }
  const char16_t* GetFunctionName(uint32_t position) const;
  const FUNCTION_RECORD& GetFunctionRecord(uint32_t position) const {
    return functions[position].record;
  }
  // The extra records of a function as stored ({u32 tag, u32 length, bytes}
  // after one another); returns their byte count.
  uint32_t GetFunctionExtra(uint32_t position, const uint8_t*& bytes) const;
  uint32_t GetSymbolCount() const { return symbols.GetLength(); }
  const char16_t* GetSymbolName(uint32_t position) const;
  const SYMBOL_RECORD& GetSymbolRecord(uint32_t position) const {
    return symbols[position].record;
  }
  // Load accepted the module as it is now.
  bool IsVerified() const { return m_bVerified; }

  int32_t index = -1;
  MODULE_HEADER header;
  // The code image (base 0, followed by the processor's guard bytes):
  // shadow0 becomes the JIT's native entry table and shadow1 the pristine
  // copy of the image. The four objects belong to the module.
  DualBufferObject* image;
  BufferObject* globals;
  BufferObject* constants;
  BufferObject* shared;
  SSystem::SArray<uint32_t> init_functions;
  SSystem::SArray<uint32_t> exit_functions;
  SSystem::SSortedStringTable class_names;
  SSystem::SSortedStringTable native_names;
  uint32_t link_flags = 0;
  // Opener the machine asks first for this module's files; owned; the
  // loader leaves it empty.
  SSystem::SFileOpener* file_opener = nullptr;
  // The translated code of the last Compile (owned), or null.
  QYSZorvik2JIT::CodeBuffer* code_main = nullptr;
  QYSZorvik2JIT::CodeBuffer* code_second = nullptr;

 private:
  // A name in the name pool: offset and length in units (a 0 follows it).
  struct NAME {
    uint32_t offset;
    uint32_t length;
  };
  struct FUNCTION_ENTRY {
    NAME name;
    FUNCTION_RECORD record;
    uint32_t extraOffset;   // in m_extras
    uint32_t sourceOffset;  // of the record in "funcinfo"
    uint32_t filePosition;  // among the functions read, in file order
  };
  struct SYMBOL_ENTRY {
    NAME name;
    SYMBOL_RECORD record;
  };
  // Where a run of positions was stored: its chunk and the chunk offset of
  // its first position.
  struct POSITION_RUN {
    char chunk[8];
    uint32_t sourceOffset;
    uint32_t first;
  };
  // Image positions to patch, with their origin for refusals.
  struct POSITION_LIST {
    SSystem::SArray<uint32_t> positions;
    SSystem::SArray<POSITION_RUN> runs;
    void Clear() {
      positions.RemoveAll();
      runs.RemoveAll();
    }
  };
  struct IMPORT_ENTRY {
    NAME name;
    uint32_t first;  // its positions in the table's list
    uint32_t count;
  };
  struct IMPORT_TABLE {
    SSystem::SArray<IMPORT_ENTRY> entries;
    POSITION_LIST list;
  };
  enum : uint32_t { IMPORTED_FUNCTIONS = 0 };  // IMPORT_TABLE 1-3: symbols 1-3

  int CompareName(const NAME& name, const char16_t* text) const;
  int CompareNames(const NAME& a, const NAME& b) const;
  // The units two names share from their start, at most most.
  uint32_t CommonPrefix(const NAME& a, const NAME& b, uint32_t most) const;
  // Units from..from+3 of the name, the first in the high bits.
  uint64_t NameKey(const NAME& name, uint32_t from) const;
  template <class Entry>
  void SortByName(SSystem::SArray<Entry>& table);
  template <class Entry>
  const Entry* FindByName(const SSystem::SArray<Entry>& table, const char16_t* text) const;
  // Replaces each patched index below the count of the module's names with
  // the machine-wide index of that name.
  void LinkNames(SSystem::SSortedStringTable& own, SSystem::SSortedStringTable& machine,
                 const POSITION_LIST& list);

  SSystem::SArray<char16_t> m_names;
  SSystem::SArray<uint8_t> m_extras;
  SSystem::SArray<FUNCTION_ENTRY> functions;
  SSystem::SArray<SYMBOL_ENTRY> symbols;
  POSITION_LIST relocations[4];
  POSITION_LIST class_patches;
  POSITION_LIST native_patches;
  IMPORT_TABLE imports[4];
  // Where the entry lists were stored ("initnfnc" offsets of their first
  // entries).
  uint32_t m_initSource = 0;
  uint32_t m_exitSource = 0;
  bool m_bVerified = false;
  // Deletes the code buffers and puts the unpatched image back.
  void ReleaseNativeCode();
};

}  // namespace QYSZorvik2
