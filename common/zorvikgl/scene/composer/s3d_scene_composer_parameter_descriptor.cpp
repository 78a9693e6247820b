// ZorvikGL::S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE: the chained look-up.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter_descriptor.h"

#include "common/system/s_string.h"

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

// Walks up while the index lies in the rows above the current table.
const S3DSceneComposer::PARAMETER_DESCRIPTOR* S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::GetDescriptor(
    uint32_t index) const {
  const PARAMETER_DESCRIPTOR_TABLE* table = this;
  uint32_t above = GetAncestorCount();
  while (table != nullptr && index < above) {
    table = table->pParent;
    above -= table->nCount;
  }
  if (table == nullptr || index - above >= table->nCount) {
    return nullptr;
  }
  return &table->pDescriptors[index - above];
}

int32_t S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE::FindParameterID(const char16_t* id) const {
  if (id == nullptr) {
    return -1;
  }
  for (const PARAMETER_DESCRIPTOR_TABLE* table = this; table != nullptr; table = table->pParent) {
    for (uint32_t i = 0; i < table->nCount; ++i) {
      // Most rows differ in their first unit; the call is for those that do not.
      const char16_t* own = table->pDescriptors[i].pwszID;
      if (own != nullptr && own[0] == id[0] && SSystem::SString::Compare(own, id) == 0) {
        return static_cast<int32_t>(table->GetAncestorCount() + i);
      }
    }
  }
  return -1;
}

}  // namespace ZorvikGL
