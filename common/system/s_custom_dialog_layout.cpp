// The custom dialog's layout.
//
// Every item is a node; a group box's members (the items after it up to the
// first, counted from the group box itself, that ends a group box) are its
// child nodes and follow it directly, so a node and all its descendants are
// one range of items. Moving a node moves that whole range.
#include "common/system/s_custom_dialog_layout.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "common/system/s_custom_dialog.h"

namespace SSystem {
namespace {

using Cell = SCustomDialogLayout::Cell;
using Rect = SCustomDialogLayout::Rect;

constexpr int32_t kLayoutMargin = 16;      // left and top of the root, right edge past a row
constexpr int32_t kLayoutSpacing = 8;      // between the controls of a row
constexpr int32_t kLayoutRowSpacing = 6;   // between rows
constexpr int32_t kLayoutMinRowHeight = 8;
constexpr uint32_t kLayoutColumnFlags[] = {SCustomDialog::flagArrangeCol1, SCustomDialog::flagArrangeCol2,
                                           SCustomDialog::flagArrangeCol3, SCustomDialog::flagArrangeCol4};

struct LayoutRow {
  unsigned first;  // first child and the child that ends the row
  unsigned last;
  int32_t right;
  uint32_t flags;
};

class DialogLayouter {
 public:
  DialogLayouter(const Cell* cells, unsigned count, Rect* rects)
      : m_cells(cells), m_rects(rects), m_end(count) {
    for (unsigned i = 0; i < count; ++i) {
      m_rects[i] = {0, 0, HasControl(i) ? cells[i].width : 0, HasControl(i) ? cells[i].height : 0};
      m_end[i] = i + 1;
    }
  }

  // Lays out the items [first, end) as the children of one node whose
  // content starts at (x0, y0); width and height become the node's size.
  void Layout(unsigned first, unsigned end, int32_t x0, int32_t y0, int32_t& width, int32_t& height) {
    std::vector<LayoutRow> rows;
    int32_t y = y0;
    int32_t right = x0;
    unsigned rowFirst = first;
    for (unsigned i = first; i < end; i = m_end[i]) {
      if (m_cells[i].type == SCustomDialog::itemGroupBox) {
        LayOutGroup(i, end);
      }
      if ((m_cells[i].flags & SCustomDialog::flagEndOfLine) == 0 && m_end[i] < end) {
        continue;
      }
      int32_t rowHeight = kLayoutMinRowHeight;
      for (unsigned k = rowFirst; k <= i; k = m_end[k]) {
        rowHeight = std::max(rowHeight, m_rects[k].height);
      }
      int32_t x = x0;
      for (unsigned k = rowFirst; k <= i; k = m_end[k]) {
        Move(k, x, y + (rowHeight - m_rects[k].height) / 2);
        x += m_rects[k].width + kLayoutSpacing;
      }
      right = std::max(right, x + kLayoutMargin);
      rows.push_back({rowFirst, i, x + kLayoutMargin, m_cells[i].flags});
      y += rowHeight + kLayoutRowSpacing;
      rowFirst = m_end[i];
    }
    ArrangeColumns(first, end, right);
    for (unsigned k = first; k < end; k = m_end[k]) {
      if ((m_cells[k].flags & SCustomDialog::flagFullWidth) != 0 && HasControl(k) &&
          m_rects[k].x < right - kLayoutMargin) {
        m_rects[k].width = right - m_rects[k].x - kLayoutMargin;
      }
    }
    width = right - x0;
    height = y - y0;
    AlignRows(rows, right);
  }

 private:
  bool HasControl(unsigned i) const {
    return m_cells[i].type >= SCustomDialog::itemText && m_cells[i].type <= SCustomDialog::itemDropDownList;
  }

  // Moves node i (its control and every member below it).
  void Move(unsigned i, int32_t dx, int32_t dy) {
    for (unsigned k = i; k < m_end[i]; ++k) {
      m_rects[k].x += dx;
      m_rects[k].y += dy;
    }
  }

  // The members of the group box i are laid out inside it; the box grows
  // around them. Its measured height g is the frame's title line.
  void LayOutGroup(unsigned i, unsigned end) {
    unsigned last = i;
    while (last < end && (m_cells[last].flags & SCustomDialog::flagEndOfGroupBox) == 0) {
      ++last;
    }
    if (last == end) {
      last = end - 1;
    }
    m_end[i] = last + 1;
    const int32_t g = m_rects[i].height;
    int32_t width = 0;
    int32_t height = 0;
    Layout(i + 1, last + 1, g, g + 4, width, height);
    m_rects[i].width = width + g * 3 / 2 - 16;
    m_rects[i].height = height + 16 + g;
  }

  // Children of one column group get the left edge of the rightmost of them;
  // the rest of each such row moves along.
  void ArrangeColumns(unsigned first, unsigned end, int32_t& right) {
    for (uint32_t column : kLayoutColumnFlags) {
      int32_t target = INT32_MIN;
      for (unsigned k = first; k < end; k = m_end[k]) {
        if ((m_cells[k].flags & column) != 0) {
          target = std::max(target, m_rects[k].x);
        }
      }
      if (target == INT32_MIN) {
        continue;
      }
      int32_t shift = 0;
      for (unsigned k = first; k < end; k = m_end[k]) {
        if ((m_cells[k].flags & column) != 0) {
          shift = target - m_rects[k].x;
        }
        if (shift != 0) {
          Move(k, shift, 0);
          right = std::max(right, m_rects[k].x + m_rects[k].width + kLayoutMargin);
        }
        if ((m_cells[k].flags & SCustomDialog::flagEndOfLine) != 0) {
          shift = 0;
        }
      }
    }
  }

  void AlignRows(const std::vector<LayoutRow>& rows, int32_t right) {
    for (const LayoutRow& row : rows) {
      int32_t shift = 0;
      if ((row.flags & SCustomDialog::flagLineCenter) != 0) {
        shift = (right - row.right) / 2;
      } else if ((row.flags & SCustomDialog::flagLineRight) != 0) {
        shift = right - row.right;
      }
      if (shift == 0) {
        continue;
      }
      for (unsigned k = row.first; k <= row.last; k = m_end[k]) {
        Move(k, shift, 0);
      }
    }
  }

  const Cell* m_cells;
  Rect* m_rects;
  // One past the last item of each node's range (past its members for a
  // group box).
  std::vector<unsigned> m_end;
};

}  // namespace

void SCustomDialogLayout::LayoutItems(const Cell* cells, unsigned count, Rect* rects, int32_t client[2]) {
  int32_t width = 0;
  int32_t height = 0;
  if (count > 0) {
    DialogLayouter layouter(cells, count, rects);
    layouter.Layout(0, count, kLayoutMargin, kLayoutMargin, width, height);
  }
  client[0] = kLayoutMargin + width;
  client[1] = kLayoutMargin + height + 8;
}

}  // namespace SSystem
