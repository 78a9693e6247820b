// The custom dialog's layout: items in rows, group boxes around their
// members, column groups, stretched and aligned rows. A pure function of the
// items' types, flags and the sizes their controls take; no toolkit in it.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace SSystem {

class ZORVIK_API SCustomDialogLayout {
 public:
  // One item: its type and flags (those of SCustomDialog), and the size its
  // control takes ({0, 0} for an item without a control), each taken between
  // 0 and 0x7FFF.
  struct Cell {
    int32_t type;
    uint32_t flags;
    int32_t width;
    int32_t height;
  };
  struct Rect {
    int32_t x;
    int32_t y;
    int32_t width;
    int32_t height;
  };

  // Lays the count items out from (16, 16): rects[i] becomes item i's
  // control rectangle in client pixels (a group box sized around its
  // members; an item without a control gets its place and no size), and
  // client the client area's {width, height}. Every rectangle lies inside
  // the client area; what 32 bits cannot hold is cut to their range.
  static void LayoutItems(const Cell* cells, unsigned count, Rect* rects, int32_t client[2]);
};

}  // namespace SSystem
