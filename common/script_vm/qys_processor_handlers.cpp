// The initial tables of a context: one opcode handler per byte, and the typed
// read and write routines with their block-cache refill; the native-entry
// instruction.
#include <array>

#include "common/script_vm/qys_processor.h"
#include "common/script_vm/qys_processor_exec.h"

namespace QYSZorvik2Processor {
namespace Execution {
namespace {

// ---- typed memory routines ----

// Makes entry describe the block of high through the lookup; a failed lookup
// leaves it naming high with size 0, so later accesses fault without asking
// again (blocks only appear under the machine-wide stop, after which the
// next entry clears the caches).
// A store entry of a code block keeps size 0 (see TypedStore).
void RefillBlockEntry(Context* c, MEMORY_BLOCK& entry, LookupRoutine lookup, uint32_t low,
                      uint32_t high, bool forStores) {
  if (!lookup(c, entry, low, high) || (forStores && IsCodeBlockId(high))) {
    entry.sizeBlock = 0;
  }
  entry.idBlock = high;
  entry.limitWord = WordLimit(entry.sizeBlock);
}

template <unsigned Type>
uint64_t TypedLoad(Context* c, uint32_t low, uint32_t high) {
  MEMORY_BLOCK& entry = c->cacheLoad[high & 3];
  if (entry.idBlock != high) {
    RefillBlockEntry(c, entry, c->procLookupBlock, low, high, false);
  }
  const uint32_t offset = low - entry.offsetBase;
  if (!Fits(entry, offset, kValueTypeSize[Type])) {
    c->RaiseFlags(FLAG_MEMORY_READ);
    return 0;
  }
  return ReadValue(entry.ptrData + offset, Type);
}

// Writes into code blocks fault: a module's code image was verified when it
// was loaded, and translated code stands in for parts of it.
template <unsigned Type>
void TypedStore(Context* c, uint32_t low, uint32_t high, uint64_t value) {
  MEMORY_BLOCK& entry = c->cacheStore[high & 3];
  if (entry.idBlock != high) {
    RefillBlockEntry(c, entry, c->procLookupBlock, low, high, true);
  }
  const uint32_t offset = low - entry.offsetBase;
  if (!Fits(entry, offset, kValueTypeSize[Type])) {
    c->RaiseFlags(FLAG_MEMORY_WRITE);
    return;
  }
  WriteValue(entry.ptrData + offset, Type, value);
}

// ---- opcode handlers: the executors on the context's own ip ----

// Exec takes (Context*, IpWord& ip, const uint8_t* p); the memory
// executors also answer whether the block caches served them, which only
// the inline loop uses.
template <auto Exec>
void Handler(Context* c) {
  Execution::IpWord ip = c->IpLow();
  Exec(c, ip, c->ptrCodeImage + ip);
  c->ip = WithLow(c->ip, ip);
}

constexpr std::array<OpcodeHandler, 256> MakeOpcodeTable() {
  std::array<OpcodeHandler, 256> table{};
  for (unsigned op = 0; op < 256; ++op) {
    table[op] = op < 0x80 ? Handler<ObjectMode> : Handler<IllegalOpcode>;
  }
#define QYS_SET_HANDLER(opcode, exec) table[opcode] = Handler<exec>;
  QYS_OPCODE_ROWS(QYS_SET_HANDLER)
#undef QYS_SET_HANDLER
  return table;
}

constexpr std::array<OpcodeHandler, 256> kOpcodeTable = MakeOpcodeTable();

}  // namespace

// The entry must name an entry routine that the translator recorded for this
// very instruction of this code block; anything else is illegal. The table
// word lies within sizeCode: its 4 bytes are checked against the block.
uint32_t NativeEntry(Context* c, uint32_t ip) {
  const uint8_t* table = c->ptrNativeEntry;
  if (!table || uint64_t{ip} + 4 > c->sizeCode) {
    Illegal(c);
    return ip;
  }
  uint32_t word;
  std::memcpy(&word, table + ip, 4);
  const uint8_t* base = __atomic_load_n(&arenaNative.base, __ATOMIC_ACQUIRE);
  const uint32_t used = __atomic_load_n(&arenaNative.sizeUsed, __ATOMIC_ACQUIRE);
  if (!base || word < kNativeEntryTagSize || word >= used) {
    Illegal(c);
    return ip;
  }
  uint64_t tag;
  std::memcpy(&tag, base + word - kNativeEntryTagSize, sizeof(tag));
  if (tag != reinterpret_cast<uintptr_t>(c->ptrCode + ip)) {
    Illegal(c);
    return ip;
  }
  const uint32_t high = c->IpHigh();
  c->ip = WithLow(c->ip, ip);
  reinterpret_cast<NativeEntryRoutine>(reinterpret_cast<uintptr_t>(base + word))(c);
  // Translated code leaves only with ip in its block or a far jump raised;
  // anything else would make the loop read outside the block.
  const uint32_t next = c->IpLow();
  if (c->IpHigh() != high || next >= c->sizeCode) {
    c->RaiseFlags(FLAG_FAR_JUMP);
  }
  return next;
}

}  // namespace Execution

const OpcodeHandler initialOpcodeTable[256] = {
#define QYS_ROW16(i)                                                                     \
  Execution::kOpcodeTable[i], Execution::kOpcodeTable[i + 1], Execution::kOpcodeTable[i + 2], \
      Execution::kOpcodeTable[i + 3], Execution::kOpcodeTable[i + 4],                   \
      Execution::kOpcodeTable[i + 5], Execution::kOpcodeTable[i + 6],                   \
      Execution::kOpcodeTable[i + 7], Execution::kOpcodeTable[i + 8],                   \
      Execution::kOpcodeTable[i + 9], Execution::kOpcodeTable[i + 10],                  \
      Execution::kOpcodeTable[i + 11], Execution::kOpcodeTable[i + 12],                 \
      Execution::kOpcodeTable[i + 13], Execution::kOpcodeTable[i + 14],                 \
      Execution::kOpcodeTable[i + 15]
    QYS_ROW16(0x00), QYS_ROW16(0x10), QYS_ROW16(0x20), QYS_ROW16(0x30),
    QYS_ROW16(0x40), QYS_ROW16(0x50), QYS_ROW16(0x60), QYS_ROW16(0x70),
    QYS_ROW16(0x80), QYS_ROW16(0x90), QYS_ROW16(0xA0), QYS_ROW16(0xB0),
    QYS_ROW16(0xC0), QYS_ROW16(0xD0), QYS_ROW16(0xE0), QYS_ROW16(0xF0),
#undef QYS_ROW16
};

const LoadRoutine initialLoadTable[8] = {
    Execution::TypedLoad<0>, Execution::TypedLoad<1>, Execution::TypedLoad<2>,
    Execution::TypedLoad<3>, Execution::TypedLoad<4>, Execution::TypedLoad<5>,
    Execution::TypedLoad<6>, Execution::TypedLoad<7>,
};

// The write routines of types 5, 6 and 7 are those of 1, 2 and 3.
const StoreRoutine initialStoreTable[8] = {
    Execution::TypedStore<0>, Execution::TypedStore<1>, Execution::TypedStore<2>,
    Execution::TypedStore<3>, Execution::TypedStore<4>, Execution::TypedStore<1>,
    Execution::TypedStore<2>, Execution::TypedStore<3>,
};

}  // namespace QYSZorvik2Processor
