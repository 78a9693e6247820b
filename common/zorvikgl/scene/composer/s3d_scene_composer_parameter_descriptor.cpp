// ZorvikGL::S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE: the chained look-up.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_descriptor.h"

#include <cstring>
#include <memory>
#include <string>

namespace ZorvikGL {

bool S3DSceneComposer::PARAMETER_DESCRIPTOR::RangeOf(const PARAMETER_DESCRIPTOR* row, double& minimum,
                                                     double& maximum) {
  if (row == nullptr) {
    return false;
  }
  minimum = row->rMinimum;
  maximum = row->rMaximum;
  return (row->nAttributes & attrUIScalarSlider) != 0;
}

uint32_t S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::GetAncestorCount() const {
  uint32_t total = nAncestorCount.load(std::memory_order_relaxed);
  if (total != kAncestorsUnknown) {
    return total;
  }
  total = 0;
  for (const PARAMETER_DESCRIPTOR_TABLE* table = pParent; table != nullptr; table = table->pParent) {
    total += table->nCount;
  }
  nAncestorCount.store(total, std::memory_order_relaxed);
  return total;
}

uint32_t S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::GetTotalCount() const { return GetAncestorCount() + nCount; }

// The rows of the chain in the order of their global indices, and their
// identifiers in an open-addressed table of twice the rows or more (a power
// of two). Made with the C++ allocator rather than the memory hooks: the
// static tables outlive any engine heap, which Finalize retires.
struct S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::ROW_INDEX {
  struct SLOT {
    const char16_t* pwszID;  // null: empty
    uint32_t nHash;
    uint32_t nLength;
    int32_t nIndex;
  };
  uint32_t nTotal = 0;
  std::unique_ptr<const PARAMETER_DESCRIPTOR*[]> rows;
  uint32_t nMask = 0;
  std::unique_ptr<SLOT[]> slots;

  // Hash of the length units at id: from the length and three units (the
  // identifiers of a chain differ there, and a probe compares them whole),
  // which costs a look-up less than a hash of every unit.
  static uint32_t Hash(const char16_t* id, size_t length) {
    if (length == 0) {
      return 0;
    }
    const uint32_t hash = (static_cast<uint32_t>(length) * 0x9E3779B1u) ^ (id[0] * 0x85EBCA6Bu) ^
                          (id[length / 2] * 0xC2B2AE35u) ^ (id[length - 1] * 0x27D4EB2Fu);
    return hash ^ (hash >> 16);
  }

  // Whether length units at a and b are the same, four at a time: a
  // probe that met the hash and the length mostly finds its row.
  static bool SameUnits(const char16_t* a, const char16_t* b, size_t length) {
    size_t i = 0;
    for (; i + 4 <= length; i += 4) {
      uint64_t left;
      uint64_t right;
      std::memcpy(&left, a + i, sizeof(left));
      std::memcpy(&right, b + i, sizeof(right));
      if (left != right) {
        return false;
      }
    }
    for (; i < length; ++i) {
      if (a[i] != b[i]) {
        return false;
      }
    }
    return true;
  }

  // The slot of id, or the empty one where it would go.
  SLOT& Probe(const char16_t* id, size_t length, uint32_t hash) const {
    for (uint32_t at = hash & nMask;; at = (at + 1) & nMask) {
      SLOT& slot = slots[at];
      if (slot.pwszID == nullptr ||
          (slot.nHash == hash && slot.nLength == length && SameUnits(slot.pwszID, id, length))) {
        return slot;
      }
    }
  }
};

S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::~PARAMETER_DESCRIPTOR_TABLE() {
  delete pRowIndex.exchange(nullptr, std::memory_order_acquire);
}

namespace {

using RowIndex = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::ROW_INDEX;

// The index of table made and published, or the one another thread
// published first; apart from the look-ups, which then save no registers.
// Rows go in in the order of the linear look-up (most derived table first,
// each table's rows in order), and a row whose identifier is in already
// stays out, so the first row found is the one the index gives.
[[gnu::noinline]] const RowIndex& MakeRowIndex(const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE& table) {
  using Table = S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE;
  auto made = std::make_unique<RowIndex>();
  made->nTotal = table.GetTotalCount();
  made->rows = std::make_unique<const S3DSceneComposer::PARAMETER_DESCRIPTOR*[]>(made->nTotal);
  uint32_t size = 8;
  while (size < 2 * made->nTotal) {
    size *= 2;
  }
  made->nMask = size - 1;
  made->slots = std::make_unique<RowIndex::SLOT[]>(size);
  for (const Table* chained = &table; chained != nullptr; chained = chained->pParent) {
    for (uint32_t i = 0; i < chained->nCount; ++i) {
      made->rows[chained->GetAncestorCount() + i] = &chained->pDescriptors[i];
      const char16_t* id = chained->pDescriptors[i].pwszID;
      if (id == nullptr) {
        continue;
      }
      const size_t length = std::char_traits<char16_t>::length(id);
      const uint32_t hash = RowIndex::Hash(id, length);
      RowIndex::SLOT& slot = made->Probe(id, length, hash);
      if (slot.pwszID == nullptr) {
        slot = {id, hash, static_cast<uint32_t>(length), static_cast<int32_t>(chained->GetAncestorCount() + i)};
      }
    }
  }
  const RowIndex* expected = nullptr;
  if (table.pRowIndex.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
    return *made.release();
  }
  return *expected;
}

}  // namespace

// Every look-up starts here: inline, the made index costs them one load.
[[gnu::always_inline]] inline const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::ROW_INDEX&
S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::ProvideRowIndex() const {
  if (const ROW_INDEX* index = pRowIndex.load(std::memory_order_acquire)) {
    return *index;
  }
  return MakeRowIndex(*this);
}

const S3DSceneComposer::PARAMETER_DESCRIPTOR* S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::GetDescriptor(
    uint32_t index) const {
  const ROW_INDEX& rows = ProvideRowIndex();
  return index < rows.nTotal ? rows.rows[index] : nullptr;
}

int32_t S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::FindParameterID(const char16_t* id) const {
  return id != nullptr ? FindParameterID(id, std::char_traits<char16_t>::length(id)) : -1;
}

int32_t S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::FindParameterID(const char16_t* id, size_t length) const {
  if (id == nullptr) {
    return -1;
  }
  const ROW_INDEX& index = ProvideRowIndex();
  const ROW_INDEX::SLOT& slot = index.Probe(id, length, ROW_INDEX::Hash(id, length));
  return slot.pwszID != nullptr ? slot.nIndex : -1;
}

}  // namespace ZorvikGL
