// QYSZorvik2::ExecutableModule: its tables, lookups and linking. Reading and
// verifying the file are in qys_module_reader.cpp and
// qys_module_verifier.cpp.
#include "common/script_vm/qys_executable_module.h"

#include <algorithm>
#include <cstring>

#include "common/script_vm/qys_buffer_object.h"
#include "common/script_vm/qys_module_reader.h"
#include "common/script_vm/qys_module_verifier.h"
#include "common/script_vm/qys_radix_sort.h"
#include "common/system/s_file_opener.h"

namespace QYSZorvik2 {

// Turns a script module file into linkable tables and patches its code image when the machine
// attaches it. Load clears the module, lets the reader fill it, sorts functions and symbols by
// name, and sets the verified flag only once the verifier agrees. Names lie in one shared pool,
// and the sorted order is what the binary lookups by name rest on. Linking has two steps:
// LinkIndices writes the module's own index and machine-wide name indices, then LinkImports copies
// addresses out of other modules. Exporting modules must have been through LinkIndices first,
// since their symbol addresses carry the index it stores.
VKL_IMPLEMENT_RUNTIME_CLASS(ExecutableModule, "QYSZorvik2::ExecutableModule", VKLObject)

namespace {

// Builds the value byte by byte, so neither host byte order nor alignment matters: 00 10 00 00
// gives 0x1000, 4096.
uint32_t LoadHeaderWord(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
         uint32_t{bytes[3]} << 24;
}

void StoreHeaderWord(uint8_t* bytes, uint32_t value) {
  for (int i = 0; i < 4; ++i) {
    bytes[i] = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace

void MODULE_HEADER::SetDefaults() {
  std::memset(reserved, 0, sizeof(reserved));
  stackUnit = DEFAULT_UNIT;
  heapBlockSize = DEFAULT_UNIT;
  codeMain = NO_ENTRY;
  codeStaticInitialize = NO_ENTRY;
  codeThird = NO_ENTRY;
}

// The offsets must match those in Load; the last word starts at 32 and ends at 36, which is SIZE.
void MODULE_HEADER::Store(uint8_t bytes[SIZE]) const {
  std::memcpy(bytes, reserved, sizeof(reserved));
  StoreHeaderWord(bytes + 16, stackUnit);
  StoreHeaderWord(bytes + 20, heapBlockSize);
  StoreHeaderWord(bytes + MAIN_OFFSET, codeMain);
  StoreHeaderWord(bytes + STATIC_INITIALIZE_OFFSET, codeStaticInitialize);
  StoreHeaderWord(bytes + 32, codeThird);
}

// Reads all SIZE bytes unconditionally, so the caller has to supply a full buffer even when the
// stored header is shorter.
void MODULE_HEADER::Load(const uint8_t bytes[SIZE]) {
  std::memcpy(reserved, bytes, sizeof(reserved));
  stackUnit = LoadHeaderWord(bytes + 16);
  heapBlockSize = LoadHeaderWord(bytes + 20);
  codeMain = LoadHeaderWord(bytes + MAIN_OFFSET);
  codeStaticInitialize = LoadHeaderWord(bytes + STATIC_INITIALIZE_OFFSET);
  codeThird = LoadHeaderWord(bytes + 32);
}

// The four buffer objects are created once and live as long as the module; Clear frees their
// contents but keeps the objects, so these pointers stay the same across loads.
ExecutableModule::ExecutableModule()
    : image(new DualBufferObject),
      globals(new BufferObject),
      constants(new BufferObject),
      shared(new BufferObject) {
  header.SetDefaults();
}

ExecutableModule::~ExecutableModule() {
  // Has to come before the deletes, because releasing translated code puts the unpatched bytes
  // back into image.
  ReleaseNativeCode();
  delete image;
  delete globals;
  delete constants;
  delete shared;
  delete file_opener;
}

void ExecutableModule::Clear() {
  ReleaseNativeCode();
  image->Free();
  globals->Free();
  constants->Free();
  shared->Free();
  init_functions.RemoveAll();
  exit_functions.RemoveAll();
  class_names.RemoveAll();
  native_names.RemoveAll();
  link_flags = 0;
  m_names.RemoveAll();
  m_extras.RemoveAll();
  functions.RemoveAll();
  symbols.RemoveAll();
  for (POSITION_LIST& list : relocations) {
    list.Clear();
  }
  class_patches.Clear();
  native_patches.Clear();
  for (IMPORT_TABLE& table : imports) {
    table.entries.RemoveAll();
    table.list.Clear();
  }
  m_initSource = m_exitSource = 0;
  // From here until a Load succeeds, LinkIndices and LinkImports leave the image alone.
  m_bVerified = false;
}

// A refusal returns without clearing again, so tables may hold what was read so far; the verified
// flag, still false from Clear, marks them as unusable for patching.
int ExecutableModule::Load(SSystem::SFileInterface* file) {
  Clear();
  if (!ModuleReader(*this).Read(file)) {
    return 1;
  }
  // Sorted first: the verifier checks the functions that stay.
  SortByName(functions);
  SortByName(symbols);
  if (!ModuleVerifier(*this).Verify()) {
    return 1;
  }
  m_bVerified = true;
  return 0;
}

namespace {

// How many units two texts share from their start, counting at most count.
// Names often share long prefixes: equal runs are passed four units at a
// time.
uint32_t MatchingUnits(const char16_t* left, const char16_t* right, uint32_t count) {
  uint32_t i = 0;
  // Copies with memcpy because names are aligned only to two bytes. Only equality is tested, so
  // byte order is irrelevant. A differing block is left to the loop below, which finds the exact
  // unit: with six units differing at unit 5, this loop stops at 4 and the next one returns 5.
  for (uint64_t x, y; i + 4 <= count; i += 4) {
    std::memcpy(&x, left + i, sizeof(x));
    std::memcpy(&y, right + i, sizeof(y));
    if (x != y) {
      break;
    }
  }
  while (i < count && left[i] == right[i]) {
    ++i;
  }
  return i;
}

}  // namespace

// Orders by unit value, a name before its extensions. CompareName must give the same order, or the
// binary search would miss entries that exist.
int ExecutableModule::CompareNames(const NAME& a, const NAME& b) const {
  const char16_t* left = m_names.GetData() + a.offset;
  const char16_t* right = m_names.GetData() + b.offset;
  const uint32_t common = std::min(a.length, b.length);
  const uint32_t i = MatchingUnits(left, right, common);
  if (i < common) {
    return left[i] < right[i] ? -1 : 1;
  }
  return a.length == b.length ? 0 : a.length < b.length ? -1 : 1;
}

uint32_t ExecutableModule::CommonPrefix(const NAME& a, const NAME& b, uint32_t most) const {
  return MatchingUnits(m_names.GetData() + a.offset, m_names.GetData() + b.offset,
                       std::min({a.length, b.length, most}));
}

// For "ab" from 0 the key is 0x0061006200000000. Putting the first unit in the high bits makes
// integer order agree with name order.
uint64_t ExecutableModule::NameKey(const NAME& name, uint32_t from) const {
  const char16_t* units = m_names.GetData() + name.offset;
  uint64_t key = 0;
  for (uint32_t i = from; i < from + 4; ++i) {
    key = key << 16 | (i < name.length ? units[i] : 0);
  }
  return key;
}

// Sorted by name; of entries with one name the last one read stays. The
// sort orders 64-bit keys of the four units after the prefix all names share
// (missing units as 0, which keeps a name before its extensions) and compares
// whole names only within runs of equal keys; names that arrive in order are
// only checked.
template <class Entry>
void ExecutableModule::SortByName(SSystem::SArray<Entry>& table) {
  const uint32_t length = table.GetLength();
  uint32_t ordered = 1;
  // The strict comparison lets a duplicate end this scan, so tables with repeated names go through
  // the full sort, where duplicates are dropped. Empty and one-entry tables return just below.
  while (ordered < length && CompareNames(table[ordered - 1].name, table[ordered].name) < 0) {
    ++ordered;
  }
  if (ordered >= length) {
    return;
  }
  uint32_t prefix = table[0].name.length;
  for (uint32_t i = 1; i < length && prefix != 0; ++i) {
    // Passing the current prefix as the limit means it can only shrink, and the loop ends early
    // once it is 0.
    prefix = CommonPrefix(table[0].name, table[i].name, prefix);
  }
  SSystem::SArray<RADIX_SORT_KEY> keys;
  keys.SetLength(length);
  for (uint32_t i = 0; i < length; ++i) {
    keys[i] = {NameKey(table[i].name, prefix), i};
  }
  RadixSortKeys(keys);
  // Looks entries up through their index, which works because table itself is not reordered until
  // the final Swap.
  const auto byName = [this, &table](const RADIX_SORT_KEY& a, const RADIX_SORT_KEY& b) {
    return CompareNames(table[a.index].name, table[b.index].name) < 0;
  };
  for (uint32_t run = 0; run < length;) {
    uint32_t end = run + 1;
    while (end < length && keys[end].key == keys[run].key) {
      ++end;
    }
    if (end - run > 1) {
      // Equal names must stay in the order they were read for the last one to win, so an unstable
      // sort cannot replace this one.
      std::stable_sort(keys.begin() + run, keys.begin() + end, byName);
    }
    run = end;
  }
  SSystem::SArray<Entry> sorted;
  sorted.Reserve(length);
  for (uint32_t i = 0; i < length; ++i) {
    // Equal names are neighbours by now, and an entry followed by its own name is skipped. Names
    // f, g, f give the index order 0, 2, 1; index 0 is dropped and 2, 1 remain. Equal keys alone
    // do not prove equal names, since longer names may differ after the four units, hence the
    // second test.
    const bool replaced = i + 1 < length && keys[i].key == keys[i + 1].key &&
                          CompareNames(table[keys[i].index].name, table[keys[i + 1].index].name) == 0;
    if (!replaced) {
      sorted.Add(table[keys[i].index]);
    }
  }
  table.Swap(sorted);
}

int ExecutableModule::CompareName(const NAME& name, const char16_t* text) const {
  const char16_t* units = m_names.GetData() + name.offset;
  for (uint32_t i = 0; i < name.length; ++i) {
    // Tested before the units are compared, so text is never read past its terminator; a text
    // ending here is a prefix of the name and sorts before it.
    if (text[i] == 0) {
      return 1;
    }
    if (units[i] != text[i]) {
      return units[i] < text[i] ? -1 : 1;
    }
  }
  return text[name.length] == 0 ? 0 : -1;
}

template <class Entry>
const Entry* ExecutableModule::FindByName(const SSystem::SArray<Entry>& table,
                                          const char16_t* text) const {
  if (!text) {
    return nullptr;
  }
  uint32_t low = 0;
  uint32_t high = table.GetLength();
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    const int order = CompareName(table[middle].name, text);
    if (order == 0) {
      return &table[middle];
    }
    // A negative order means the table's name sorts before the text, so the search goes on in the
    // upper half.
    if (order < 0) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  return nullptr;
}

// The result points into the table, so it must not be kept across Clear or Load.
const FUNCTION_RECORD* ExecutableModule::FindFunction(const char16_t* name) const {
  const FUNCTION_ENTRY* entry = FindByName(functions, name);
  return entry ? &entry->record : nullptr;
}

const SYMBOL_RECORD* ExecutableModule::FindSymbol(const char16_t* name) const {
  const SYMBOL_ENTRY* entry = FindByName(symbols, name);
  return entry ? &entry->record : nullptr;
}

// A linear scan, because the table is ordered by name and not by offset. When nothing matches,
// record is left untouched.
const char16_t* ExecutableModule::FindFunctionAt(uint32_t codeOffset,
                                                 FUNCTION_RECORD& record) const {
  for (const FUNCTION_ENTRY& entry : functions) {
    const FUNCTION_RECORD& candidate = entry.record;
    // Seen as signed, NO_CODE is -1 and fails the first test; otherwise it would match nearly
    // every offset. Subtracting after the >= test avoids an overflowing sum: offset 0x100 with
    // size 0x20 covers 0x100 to 0x11F, and size 0 covers nothing.
    if (static_cast<int32_t>(candidate.codeSize) >= 0 && codeOffset >= candidate.codeOffset &&
        codeOffset - candidate.codeOffset < candidate.codeSize) {
      record = candidate;
      return m_names.GetData() + entry.name.offset;
    }
  }
  return nullptr;
}

const char16_t* ExecutableModule::GetFunctionName(uint32_t position) const {
  return m_names.GetData() + functions[position].name.offset;
}

const char16_t* ExecutableModule::GetSymbolName(uint32_t position) const {
  return m_names.GetData() + symbols[position].name.offset;
}

uint32_t ExecutableModule::GetFunctionExtra(uint32_t position, const uint8_t*& bytes) const {
  const FUNCTION_ENTRY& entry = functions[position];
  bytes = m_extras.GetData() + entry.extraOffset;
  return entry.record.extraLength;
}

namespace {

// The image as linking patches it. Every position was verified to lie in
// it; the bounds test only keeps a module whose image changed since from
// being written outside. Made once a link, so that its pointer and length
// stay in registers while the image is written.
class ImagePatcher {
 public:
  explicit ImagePatcher(const DualBufferObject& image)
      : m_data(image.data), m_length(image.data ? image.length : 0) {}

  // The sum is 64-bit, so a position near the 32-bit limit cannot wrap. In a 100-byte image 96 is
  // the last position accepted; an image without data accepts none.
  bool Holds(uint64_t position) const { return position + 4 <= m_length; }
  // A word in the image, after Holds(position).
  uint32_t Word(uint64_t position) const {
    uint32_t value;
    std::memcpy(&value, m_data + position, sizeof(value));
    return value;
  }
  void Patch(uint64_t position, uint32_t value) {
    if (Holds(position)) {
      std::memcpy(m_data + position, &value, sizeof(value));
    }
  }

 private:
  uint8_t* m_data;
  uint64_t m_length;
};

}  // namespace

// Expects the listed words to hold indices local to own. Each name is looked up once, then the
// positions are translated through the array: if local name 1 is machine name 7, every listed word
// holding 1 becomes 7. Words at or above count are left as they are.
void ExecutableModule::LinkNames(SSystem::SSortedStringTable& own,
                                 SSystem::SSortedStringTable& machine,
                                 const POSITION_LIST& list) {
  const uint32_t count = own.GetLength();
  SSystem::SArray<uint32_t> machineIndex;
  machineIndex.SetLength(count);
  for (uint32_t k = 0; k < count; ++k) {
    const SSystem::SString& name = own.GetString(k);
    const int found = machine.Find(name.GetString());
    machineIndex[k] = found >= 0 ? static_cast<uint32_t>(found)
                                 : machine.Add(new SSystem::SString(name));
  }
  ImagePatcher patcher(*image);
  for (uint32_t position : list.positions) {
    if (!patcher.Holds(position)) {
      continue;
    }
    const uint32_t local = patcher.Word(position);
    if (local < count) {
      patcher.Patch(position, machineIndex[local]);
    }
  }
}

void ExecutableModule::LinkIndices(int32_t moduleIndex, SSystem::SSortedStringTable& constructors,
                                   SSystem::SSortedStringTable& natives) {
  // Set even for a module that was not verified, although nothing else is linked then.
  index = moduleIndex;
  if (!m_bVerified) {
    return;
  }
  const uint32_t indexBits = static_cast<uint32_t>(moduleIndex) & ~SEGMENT_MASK;
  ImagePatcher patcher(*image);
  for (const POSITION_LIST& list : relocations) {
    for (uint32_t position : list.positions) {
      if (patcher.Holds(position)) {
        // Keeps the segment byte and replaces the low 24 bits, so linking again overwrites the
        // earlier index: 0x01000000 with index 5 becomes 0x01000005.
        patcher.Patch(position, (patcher.Word(position) & SEGMENT_MASK) | indexBits);
      }
    }
  }
  LinkNames(class_names, constructors, class_patches);
  LinkNames(native_names, natives, native_patches);
  for (SYMBOL_ENTRY& symbol : symbols) {
    // Symbol records live outside the image, so they are updated separately; LinkImports copies
    // this word into importing modules as it stands.
    symbol.record.addressHigh = (symbol.record.addressHigh & SEGMENT_MASK) | indexBits;
  }
}

uint32_t ExecutableModule::LinkImports(const SSystem::SPointerArray<ExecutableModule>& modules) {
  uint32_t unresolved = 0;
  ImagePatcher patcher(*image);
  for (uint32_t table = 0; table < 4; ++table) {
    const IMPORT_TABLE& imported = imports[table];
    for (const IMPORT_ENTRY& entry : imported.entries) {
      const char16_t* name = m_names.GetData() + entry.name.offset;
      uint32_t low = 0;
      uint32_t high = 0;
      bool found = false;
      for (uint32_t j = 0; j < modules.GetLength() && !found; ++j) {
        const ExecutableModule* module = modules[j];
        if (!module) {
          continue;
        }
        if (table == IMPORTED_FUNCTIONS) {
          if (const FUNCTION_RECORD* function = module->FindFunction(name)) {
            low = function->codeOffset;
            // The place in modules serves as the module index, so the array must be ordered by
            // index. A function at 0x40 in module 2 gives low 0x40 and high 0x01000002.
            high = SEGMENT_CODE | j;
            found = true;
          }
        } else if (const SYMBOL_RECORD* symbol = module->FindSymbol(name)) {
          low = symbol->addressLow;
          high = symbol->addressHigh;
          found = true;
        }
      }
      if (!found) {
        // Counts one per table entry, however many positions use the name.
        ++unresolved;
        continue;
      }
      // Tested after the lookup, so the unresolved count is right for an unverified module too.
      if (!m_bVerified) {
        continue;
      }
      // All entries of a table share one position list; first and count select this entry's slice
      // of it.
      for (uint32_t i = entry.first; i < entry.first + entry.count; ++i) {
        const uint32_t position = imported.list.positions[i];
        patcher.Patch(position, low);
        // The high word follows the low one; widening before adding 4 keeps the sum from wrapping
        // to the start of the image.
        patcher.Patch(uint64_t{position} + 4, high);
      }
    }
  }
  return unresolved;
}

}  // namespace QYSZorvik2
