/*
 * Fills a query record with defaults, then answers from it whether an entry is skipped and which
 * collision classes apply, directly or through the nesting chain.
 */
#include "common/zorvikgl/render3d/s3d_collision_query.h"

#include <cstring>

#include "common/zorvikgl/render3d/s3d_collision_entry.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(S3DCollider, "ZorvikGL::S3DCollider", SSystem::SObject)

S3DCollisionQuery::S3DCollisionQuery() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
  color = 0xffffff;
  hitMatrix.SetIdentity();
  nearestDistance = 1e30f;
  hitId = -1;
  hitAddition = -1;
  element = -1;
  includeMask = ~uint64_t{0};
  // Null here would skip entries whose ownerTag is null; a copied record keeps the original's
  // address.
  ignoredOwner = this;
}

bool S3DCollisionQuery::IsExcluded(const S3DCollisionEntry* entry) const {
  // An entry with mask 0 is skipped even when includeMask is all ones.
  if ((includeMask & entry->mask) == 0 || (excludeMask & entry->mask) != 0 || entry->ownerTag == ignoredOwner) {
    return true;
  }
  for (uint32_t i = 0; i < ignoreCount; ++i) {
    if (ignoreList[i] == entry) {
      return true;
    }
  }
  return false;
}

uint32_t S3DCollisionQuery::TestEntryClass(const S3DCollisionEntry* entry, uint32_t classMask) const {
  // Widened before the shift so class 31 reaches bit 53; classMask 5 selects bits 22 and 24, and
  // an entry with only bit 24 gives 4.
  const uint64_t m = uint64_t{classMask} << collisionClassShift;
  if (entry != nullptr && (entry->mask & m) != 0) {
    return uint32_t((entry->mask & m) >> collisionClassShift);
  }
  for (const ChainNode* node = chain; node != nullptr; node = node->next) {
    if ((node->entry->mask & m) != 0) {
      return uint32_t((node->entry->mask & m) >> collisionClassShift);
    }
  }
  return 0;
}

}  // namespace ZorvikGL
