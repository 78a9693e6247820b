// ZorvikGL::S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE: the chained look-up.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_descriptor.h"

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

  // Hash of id and its length: from the length and three units (the
  // identifiers of a chain differ there, and a probe compares them whole),
  // which costs a look-up less than a hash of every unit.
  static uint32_t Hash(const char16_t* id, size_t& length) {
    length = std::char_traits<char16_t>::length(id);
    if (length == 0) {
      return 0;
    }
    const uint32_t hash = (static_cast<uint32_t>(length) * 0x9E3779B1u) ^ (id[0] * 0x85EBCA6Bu) ^
                          (id[length / 2] * 0xC2B2AE35u) ^ (id[length - 1] * 0x27D4EB2Fu);
    return hash ^ (hash >> 16);
  }

  // The slot of id, or the empty one where it would go.
  SLOT& Probe(const char16_t* id, size_t length, uint32_t hash) const {
    for (uint32_t at = hash & nMask;; at = (at + 1) & nMask) {
      SLOT& slot = slots[at];
      if (slot.pwszID == nullptr ||
          (slot.nHash == hash && slot.nLength == length &&
           std::char_traits<char16_t>::compare(slot.pwszID, id, length) == 0)) {
        return slot;
      }
    }
  }
};

S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::~PARAMETER_DESCRIPTOR_TABLE() {
  delete pRowIndex.exchange(nullptr, std::memory_order_acquire);
}

// Rows go in in the order of the linear look-up (most derived table first,
// each table's rows in order), and a row whose identifier is in already
// stays out, so the first row found is the one the index gives.
const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::ROW_INDEX&
S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::ProvideRowIndex() const {
  if (const ROW_INDEX* index = pRowIndex.load(std::memory_order_acquire)) {
    return *index;
  }
  auto made = std::make_unique<ROW_INDEX>();
  made->nTotal = GetTotalCount();
  made->rows = std::make_unique<const PARAMETER_DESCRIPTOR*[]>(made->nTotal);
  uint32_t size = 8;
  while (size < 2 * made->nTotal) {
    size *= 2;
  }
  made->nMask = size - 1;
  made->slots = std::make_unique<ROW_INDEX::SLOT[]>(size);
  for (const PARAMETER_DESCRIPTOR_TABLE* table = this; table != nullptr; table = table->pParent) {
    for (uint32_t i = 0; i < table->nCount; ++i) {
      made->rows[table->GetAncestorCount() + i] = &table->pDescriptors[i];
      const char16_t* id = table->pDescriptors[i].pwszID;
      if (id == nullptr) {
        continue;
      }
      size_t length;
      const uint32_t hash = ROW_INDEX::Hash(id, length);
      ROW_INDEX::SLOT& slot = made->Probe(id, length, hash);
      if (slot.pwszID == nullptr) {
        slot = {id, hash, static_cast<uint32_t>(length), static_cast<int32_t>(table->GetAncestorCount() + i)};
      }
    }
  }
  const ROW_INDEX* expected = nullptr;
  if (pRowIndex.compare_exchange_strong(expected, made.get(), std::memory_order_acq_rel, std::memory_order_acquire)) {
    return *made.release();
  }
  return *expected;
}

const S3DSceneComposer::PARAMETER_DESCRIPTOR* S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::GetDescriptor(
    uint32_t index) const {
  const ROW_INDEX& rows = ProvideRowIndex();
  return index < rows.nTotal ? rows.rows[index] : nullptr;
}

int32_t S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::FindParameterID(const char16_t* id) const {
  if (id == nullptr) {
    return -1;
  }
  const ROW_INDEX& index = ProvideRowIndex();
  size_t length;
  const uint32_t hash = ROW_INDEX::Hash(id, length);
  const ROW_INDEX::SLOT& slot = index.Probe(id, length, hash);
  return slot.pwszID != nullptr ? slot.nIndex : -1;
}

}  // namespace ZorvikGL
