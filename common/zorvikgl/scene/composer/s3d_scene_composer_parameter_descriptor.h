// ZorvikGL::S3DSceneComposer::PARAMETER_DESCRIPTOR and
// PARAMETER_DESCRIPTOR_TABLE: the description of one parameter, and the
// constant header of a static table of them.
//
// Tables chain from the most derived class's header to the root's through
// the parent pointers. The root's rows come first in the index space: a
// row's global index is its position in its own table plus the counts of
// all the tables above it (its ancestors). Looking an identifier up starts
// at the most derived table, so a derived row that repeats a base row's
// identifier hides the base row from the look-up (the base row keeps its
// index).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"

namespace ZorvikGL {

struct ZORVIK_API S3DSceneComposer::PARAMETER_DESCRIPTOR {
  const char16_t* pwszID;            // the element name in documents, e.g. "position"
  int32_t nType;                     // type code
  uint32_t nAttributes;              // attribute bits
  const char16_t* pwszFriendlyName;  // label for editors, or null
  const char16_t* pwszDescription;   // help text, or null
  double rMinimum;                   // slider bounds (with attrUIScalarSlider)
  double rMaximum;

  // The bounds of row into minimum and maximum and whether its slider bit
  // is set; false, the outputs untouched, without a row.
  static bool RangeOf(const PARAMETER_DESCRIPTOR* row, double& minimum, double& maximum);
};

struct ZORVIK_API S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE {
  // The rows of the whole chain by global index and by identifier (see the
  // source), for GetDescriptor and FindParameterID.
  struct ROW_INDEX;

  // A table made at run time (a test's) frees its index with it; the static
  // tables of the item classes keep theirs for the process.
  ~PARAMETER_DESCRIPTOR_TABLE();

  const PARAMETER_DESCRIPTOR_TABLE* pParent;  // null for the root table
  uint32_t nCount;
  const PARAMETER_DESCRIPTOR* pDescriptors;

  // The sum of the counts of the whole chain.
  uint32_t GetTotalCount() const;
  // The row of global index, or null past the chain.
  const PARAMETER_DESCRIPTOR* GetDescriptor(uint32_t index) const;
  // The global index of the first row (most derived table first, each
  // table's rows in order) whose identifier equals id exactly, or -1.
  int32_t FindParameterID(const char16_t* id) const;
  // The same for the length units at id (a tag's text and its length, which
  // spares counting them; nothing past them is read).
  int32_t FindParameterID(const char16_t* id, size_t length) const;
  // The counts of the tables above this one towards the root, summed on the
  // first call and kept (tables and their chains never change).
  uint32_t GetAncestorCount() const;

  // GetAncestorCount's sum, or kAncestorsUnknown before the first call;
  // threads that race to fill it store the same value.
  static constexpr uint32_t kAncestorsUnknown = ~0u;
  mutable std::atomic<uint32_t> nAncestorCount{kAncestorsUnknown};
  // The row index, made on the first look-up; threads that race to make it
  // keep the first one published and drop their own.
  mutable std::atomic<const ROW_INDEX*> pRowIndex{nullptr};

 private:
  const ROW_INDEX& ProvideRowIndex() const;
};

}  // namespace ZorvikGL
