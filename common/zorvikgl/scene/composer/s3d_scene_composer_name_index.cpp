// ZorvikGL::S3DComposerNameIndex.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_name_index.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"

namespace ZorvikGL {

// A block of carved entries; it goes when the last of them does. Only
// entries made while the order is deferred (a read) are carved, so that the
// room chunks keep for released entries never exceeds what one read made.
struct S3DComposerNameIndex::CHUNK {
  unsigned live;  // entries carved and not yet released
  unsigned used;  // bytes carved, this header's included
};

// The value, its chunk (null for an entry in a block of its own), the
// name's hash and length, then the name's units and a terminator.
struct S3DComposerNameIndex::ENTRY {
  ItemSerializer* value;
  CHUNK* chunk;
  uint32_t hash;
  unsigned length;
  char16_t name[1];

  static size_t BytesFor(unsigned length) {
    return (offsetof(ENTRY, name) + (size_t{length} + 1) * sizeof(char16_t) + 7) & ~size_t{7};
  }
  void Fill(const char16_t* source, unsigned count, uint32_t sourceHash, ItemSerializer* item) {
    value = item;
    hash = sourceHash;
    length = count;
    std::memcpy(name, source, count * sizeof(char16_t));
    name[count] = 0;
  }
};

namespace {

// An appended tail this short is sorted in by insertion; a longer one by
// sorting the whole array.
constexpr unsigned kInsertedTail = 16;
constexpr unsigned kFirstSlots = 16;
// How far ahead FetchAhead asks for entries and for items: an item is
// reached through its entry, which must have come first.
constexpr unsigned kFetchedEntries = 8;
constexpr unsigned kFetchedItems = 4;
// A deleting walk asks for this much of each item, this far ahead: the
// destructors of a model item write across its first kilobyte.
constexpr unsigned kFetchedWholeItems = 6;
constexpr unsigned kFetchedItemBytes = 1024;
// Entries made while the order is deferred are carved side by side from
// blocks of this length, those of up to a sixteenth of it: a read of
// thousands of names then takes a block of the hooks for some hundreds of
// them, and gives back as few.
constexpr size_t kChunkBytes = 16384;
constexpr size_t kLongestChunkEntry = kChunkBytes / 16;
// AddSlot's slot when the caller has none.
constexpr unsigned kNoSlot = ~0u;

}  // namespace

S3DComposerNameIndex::~S3DComposerNameIndex() { RemoveAll(); }

uint32_t S3DComposerNameIndex::Hash(const char16_t* name, unsigned length) {
  uint32_t hash = 2166136261u;
  for (unsigned i = 0; i < length; ++i) {
    hash = (hash ^ name[i]) * 16777619u;
  }
  return hash ^ (hash >> 15);
}

int S3DComposerNameIndex::Compare(const ENTRY* entry, const char16_t* name, unsigned length) {
  const unsigned shorter = std::min(entry->length, length);
  for (unsigned i = 0; i < shorter; ++i) {
    if (entry->name[i] != name[i]) {
      return entry->name[i] < name[i] ? -1 : 1;
    }
  }
  return entry->length == length ? 0 : entry->length < length ? -1 : 1;
}

bool S3DComposerNameIndex::Less(const ENTRY* a, const ENTRY* b) { return Compare(a, b->name, b->length) < 0; }

const char16_t* S3DComposerNameIndex::GetKeyAt(unsigned index) const {
  Sort();
  return m_arrayEntries[index]->name;
}

S3DComposerNameIndex::ItemSerializer*& S3DComposerNameIndex::GetValueAt(unsigned index) {
  Sort();
  return m_arrayEntries[index]->value;
}

S3DComposerNameIndex::ItemSerializer* S3DComposerNameIndex::GetValueAt(unsigned index) const {
  Sort();
  return m_arrayEntries[index]->value;
}

void S3DComposerNameIndex::FetchSlot(const char16_t* name, unsigned length) const {
  const unsigned slots = m_arraySlots.GetLength();
  if (slots != 0) {
    __builtin_prefetch(&m_arraySlots[Hash(name, length) & (slots - 1)]);
  }
}

void S3DComposerNameIndex::FetchAhead(unsigned index) const {
  Sort();
  const unsigned length = m_arrayEntries.GetLength();
  if (index + kFetchedEntries < length) {
    __builtin_prefetch(m_arrayEntries[index + kFetchedEntries]);
  }
  if (index + kFetchedItems < length) {
    if (const ItemSerializer* item = m_arrayEntries[index + kFetchedItems]->value) {
      __builtin_prefetch(item);
      __builtin_prefetch(reinterpret_cast<const char*>(item) + 64);
    }
  }
}

S3DComposerNameIndex::SORT_KEY S3DComposerNameIndex::Pack(ENTRY* entry) {
  SORT_KEY key{{0, 0, 0}, entry};
  for (unsigned i = 0; i < 12 && i < entry->length; ++i) {
    key.head[i / 4] |= uint64_t{entry->name[i]} << (48 - 16 * (i % 4));
  }
  return key;
}

void S3DComposerNameIndex::SortAppended() const {
  const unsigned length = m_arrayEntries.GetLength();
  if (length - m_nSorted <= kInsertedTail) {
    InsertAppended();
  } else {
    SortByHeads();
  }
  m_arrayAppendedKeys.RemoveAll();
  m_nSorted = length;
}

void S3DComposerNameIndex::InsertAppended() const {
  ENTRY** entries = m_arrayEntries.GetData();
  for (unsigned i = m_nSorted; i < m_arrayEntries.GetLength(); ++i) {
    ENTRY* entry = entries[i];
    ENTRY** place = std::upper_bound(entries, entries + i, entry, Less);
    std::memmove(static_cast<void*>(place + 1), place, static_cast<size_t>(entries + i - place) * sizeof(ENTRY*));
    *place = entry;
  }
}

void S3DComposerNameIndex::SortByHeads() const {
  const unsigned length = m_arrayEntries.GetLength();
  SSystem::SArray<SORT_KEY> keys;
  // The appended entries' keys were packed as they came when every one of
  // them has its key; when they are all the entries, they are sorted where
  // they lie.
  const bool packed = m_arrayAppendedKeys.GetLength() == length - m_nSorted;
  if (packed && m_nSorted == 0) {
    keys.Swap(m_arrayAppendedKeys);
  } else {
    keys.SetLength(length);
    const unsigned ownKeys = packed ? m_nSorted : length;
    for (unsigned i = 0; i < ownKeys; ++i) {
      keys[i] = Pack(m_arrayEntries[i]);
    }
    if (ownKeys != length) {
      std::memcpy(static_cast<void*>(&keys[ownKeys]), m_arrayAppendedKeys.GetData(),
                  sizeof(SORT_KEY) * (length - ownKeys));
    }
  }
  // Equal heads are equal names unless both go on past twelve units.
  std::sort(keys.begin(), keys.end(), [](const SORT_KEY& a, const SORT_KEY& b) {
    for (unsigned word = 0; word < 3; ++word) {
      if (a.head[word] != b.head[word]) {
        return a.head[word] < b.head[word];
      }
    }
    return Less(a.entry, b.entry);
  });
  for (unsigned i = 0; i < length; ++i) {
    m_arrayEntries[i] = keys[i].entry;
  }
}

void S3DComposerNameIndex::RestoreOrder() {
  m_flagDeferred = false;
  CloseChunk();
  Sort();
}

// ---- the entries

S3DComposerNameIndex::ENTRY* S3DComposerNameIndex::MakeEntry(const char16_t* name, unsigned length, uint32_t hash,
                                                             ItemSerializer* value) {
  const size_t bytes = ENTRY::BytesFor(length);
  ENTRY* entry = nullptr;
  if (m_flagDeferred && bytes <= kLongestChunkEntry) {
    entry = Carve(bytes);
  } else {
    entry = static_cast<ENTRY*>(SSystem::AllocateMemory(bytes));
    entry->chunk = nullptr;
  }
  entry->Fill(name, length, hash, value);
  return entry;
}

S3DComposerNameIndex::ENTRY* S3DComposerNameIndex::Carve(size_t bytes) {
  if (m_pOpenChunk != nullptr && m_pOpenChunk->used + bytes > kChunkBytes) {
    CloseChunk();
  }
  if (m_pOpenChunk == nullptr) {
    m_pOpenChunk = static_cast<CHUNK*>(SSystem::AllocateMemory(kChunkBytes));
    m_pOpenChunk->live = 0;
    m_pOpenChunk->used = sizeof(CHUNK);
  }
  auto* entry = reinterpret_cast<ENTRY*>(reinterpret_cast<unsigned char*>(m_pOpenChunk) + m_pOpenChunk->used);
  m_pOpenChunk->used += static_cast<unsigned>(bytes);
  ++m_pOpenChunk->live;
  entry->chunk = m_pOpenChunk;
  return entry;
}

void S3DComposerNameIndex::ReleaseEntry(ENTRY* entry) {
  CHUNK* chunk = entry->chunk;
  if (chunk == nullptr) {
    vkl_stub_free(entry);
    return;
  }
  // The open chunk stays while entries may still be carved from it.
  if (--chunk->live == 0 && chunk != m_pOpenChunk) {
    vkl_stub_free(chunk);
  }
}

void S3DComposerNameIndex::CloseChunk() {
  if (m_pOpenChunk != nullptr && m_pOpenChunk->live == 0) {
    vkl_stub_free(m_pOpenChunk);
  }
  m_pOpenChunk = nullptr;
}

// ---- the slots

unsigned S3DComposerNameIndex::Probe(uint32_t hash, const char16_t* name, unsigned length) const {
  const unsigned mask = m_arraySlots.GetLength() - 1;
  for (unsigned slot = hash & mask;; slot = (slot + 1) & mask) {
    const SLOT& at = m_arraySlots[slot];
    if (at.entry == nullptr || (at.hash == hash && Compare(at.entry, name, length) == 0)) {
      return slot;
    }
  }
}

void S3DComposerNameIndex::AddSlot(ENTRY* entry, unsigned slot) {
  if ((m_arrayEntries.GetLength() + 1) * 2 > m_arraySlots.GetLength()) {
    GrowSlots();
    slot = kNoSlot;
  }
  if (slot == kNoSlot || m_arraySlots[slot].entry != nullptr) {
    const unsigned mask = m_arraySlots.GetLength() - 1;
    slot = entry->hash & mask;
    while (m_arraySlots[slot].entry != nullptr) {
      slot = (slot + 1) & mask;
    }
  }
  m_arraySlots[slot] = SLOT{entry, entry->hash};
}

void S3DComposerNameIndex::GrowSlots() {
  const unsigned count = std::max(kFirstSlots, m_arraySlots.GetLength() * 2);
  SSystem::SArray<SLOT> slots;
  slots.SetLength(count);  // zero-filled: every slot empty
  const unsigned mask = count - 1;
  for (const SLOT& old : m_arraySlots) {
    if (old.entry != nullptr) {
      unsigned slot = old.hash & mask;
      while (slots[slot].entry != nullptr) {
        slot = (slot + 1) & mask;
      }
      slots[slot] = old;
    }
  }
  m_arraySlots.Swap(slots);
}

// Backward-shift deletion: the entries of the run behind the freed slot
// move up where their probe would otherwise stop short of them.
void S3DComposerNameIndex::RemoveSlot(const ENTRY* entry) {
  const unsigned mask = m_arraySlots.GetLength() - 1;
  unsigned hole = entry->hash & mask;
  while (m_arraySlots[hole].entry != entry) {
    hole = (hole + 1) & mask;
  }
  for (unsigned next = (hole + 1) & mask; m_arraySlots[next].entry != nullptr; next = (next + 1) & mask) {
    const unsigned home = m_arraySlots[next].hash & mask;
    // Moves when home does not lie cyclically in (hole, next].
    if (((next - home) & mask) >= ((next - hole) & mask)) {
      m_arraySlots[hole] = m_arraySlots[next];
      hole = next;
    }
  }
  m_arraySlots[hole] = SLOT{nullptr, 0};
}

// ---- look-ups and changes

unsigned S3DComposerNameIndex::SortedPosition(const char16_t* name, unsigned length) const {
  int lo = 0;
  int hi = static_cast<int>(m_arrayEntries.GetLength()) - 1;
  while (lo <= hi) {
    const int mid = lo + (hi - lo) / 2;
    const int difference = Compare(m_arrayEntries[static_cast<unsigned>(mid)], name, length);
    if (difference == 0) {
      return static_cast<unsigned>(mid);
    }
    if (difference > 0) {
      hi = mid - 1;
    } else {
      lo = mid + 1;
    }
  }
  return static_cast<unsigned>(lo);
}

S3DComposerNameIndex::ItemSerializer* S3DComposerNameIndex::SearchSorted(const char16_t* name,
                                                                         unsigned length) const {
  Sort();
  const unsigned position = SortedPosition(name, length);
  if (position >= m_arrayEntries.GetLength()) {
    return nullptr;
  }
  const ENTRY* entry = m_arrayEntries[position];
  return Compare(entry, name, length) == 0 ? entry->value : nullptr;
}

S3DComposerNameIndex::ItemSerializer* S3DComposerNameIndex::Get(const char16_t* name, unsigned length) const {
  if (m_arraySlots.GetLength() == 0) {
    return nullptr;
  }
  if (m_flagRepeated) {
    return SearchSorted(name, length);
  }
  const ENTRY* entry = m_arraySlots[Probe(Hash(name, length), name, length)].entry;
  return entry != nullptr ? entry->value : nullptr;
}

bool S3DComposerNameIndex::Contains(const char16_t* name, unsigned length) const {
  return m_arraySlots.GetLength() != 0 && m_arraySlots[Probe(Hash(name, length), name, length)].entry != nullptr;
}

void S3DComposerNameIndex::Insert(const char16_t* name, ItemSerializer* value) {
  const auto length = static_cast<unsigned>(std::char_traits<char16_t>::length(name));
  const uint32_t hash = Hash(name, length);
  if (!m_flagRepeated && m_arraySlots.GetLength() != 0 && m_arraySlots[Probe(hash, name, length)].entry != nullptr) {
    m_flagRepeated = true;
  }
  Add(MakeEntry(name, length, hash, value), kNoSlot);
}

bool S3DComposerNameIndex::InsertNew(const char16_t* name, ItemSerializer* value) {
  const auto length = static_cast<unsigned>(std::char_traits<char16_t>::length(name));
  const uint32_t hash = Hash(name, length);
  unsigned slot = kNoSlot;
  if (m_arraySlots.GetLength() != 0) {
    slot = Probe(hash, name, length);
    if (m_arraySlots[slot].entry != nullptr) {
      return false;
    }
  }
  Add(MakeEntry(name, length, hash, value), slot);
  return true;
}

void S3DComposerNameIndex::Add(ENTRY* entry, unsigned slot) {
  AddSlot(entry, slot);
  if (m_flagDeferred && !m_flagRepeated) {
    if (m_arrayAppendedKeys.GetLength() == m_arrayEntries.GetLength() - m_nSorted) {
      m_arrayAppendedKeys.Add(Pack(entry));
    }
    m_arrayEntries.Add(entry);
    return;
  }
  Sort();
  m_arrayEntries.InsertAt(SortedPosition(entry->name, entry->length), entry);
  m_nSorted = m_arrayEntries.GetLength();
}

void S3DComposerNameIndex::RemoveAt(unsigned index) {
  Sort();
  ENTRY* entry = m_arrayEntries[index];
  RemoveSlot(entry);
  delete entry->value;
  ReleaseEntry(entry);
  m_arrayEntries.RemoveBetween(index, 1);
  m_nSorted = m_arrayEntries.GetLength();
}

void S3DComposerNameIndex::FetchAheadWhole(unsigned index) const {
  FetchAhead(index);
  if (index + kFetchedWholeItems >= m_arrayEntries.GetLength()) {
    return;
  }
  if (const ItemSerializer* item = m_arrayEntries[index + kFetchedWholeItems]->value) {
    const auto* bytes = reinterpret_cast<const char*>(item);
    for (unsigned at = 128; at < kFetchedItemBytes; at += 64) {
      __builtin_prefetch(bytes + at, 1, 2);
    }
  }
}

void S3DComposerNameIndex::RemoveAll() {
  Sort();
  for (unsigned i = 0; i < m_arrayEntries.GetLength(); ++i) {
    FetchAheadWhole(i);
    delete m_arrayEntries[i]->value;
  }
  for (ENTRY* entry : m_arrayEntries) {
    ReleaseEntry(entry);
  }
  CloseChunk();
  m_arrayEntries.RemoveAll();
  m_arraySlots.RemoveAll();
  m_nSorted = 0;
  m_flagRepeated = false;
}

}  // namespace ZorvikGL
