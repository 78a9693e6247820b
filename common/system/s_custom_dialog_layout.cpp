// The custom dialog's layout.
//
// Sizes come from scripts: each is taken between 0 and kMaxDialogExtent, and
// places are summed in 64 bits, so no count or size of items overflows.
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
constexpr int64_t kMaxDialogExtent = 0x7FFF;  // a control is never larger in either direction

struct LayoutBox {
  int64_t x;
  int64_t y;
  int64_t width;
  int64_t height;
};
constexpr uint32_t kLayoutColumnFlags[] = {SCustomDialog::flagArrangeCol1, SCustomDialog::flagArrangeCol2,
                                           SCustomDialog::flagArrangeCol3, SCustomDialog::flagArrangeCol4};

struct LayoutRow {
  unsigned first;  // first child and the child that ends the row
  unsigned last;
  uint32_t flags;
};

class DialogLayouter {
 public:
  DialogLayouter(const Cell* cells, unsigned count) : m_cells(cells), m_rects(count), m_end(count) {
    for (unsigned i = 0; i < count; ++i) {
      if (HasControl(i)) {
        m_rects[i] = {0, 0, std::clamp<int64_t>(cells[i].width, 0, kMaxDialogExtent),
                      std::clamp<int64_t>(cells[i].height, 0, kMaxDialogExtent)};
      } else {
        m_rects[i] = {0, 0, 0, 0};
      }
      m_end[i] = i + 1;
    }
  }

  // The places, each within what 32 bits hold.
  void CopyOut(Rect* rects) const {
    for (size_t i = 0; i < m_rects.size(); ++i) {
      rects[i] = {ToExtent(m_rects[i].x), ToExtent(m_rects[i].y), ToExtent(m_rects[i].width),
                  ToExtent(m_rects[i].height)};
    }
  }

  static int32_t ToExtent(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
  }

  // Lays out the items [first, end) as the children of one node whose
  // content starts at (x0, y0); width and height become the node's size.
  void Layout(unsigned first, unsigned end, int64_t x0, int64_t y0, int64_t& width, int64_t& height) {
    std::vector<LayoutRow> rows;
    int64_t y = y0;
    int64_t right = x0;
    unsigned rowFirst = first;
    for (unsigned i = first; i < end; i = m_end[i]) {
      if (m_cells[i].type == SCustomDialog::itemGroupBox) {
        LayOutGroup(i, end);
      }
      if ((m_cells[i].flags & SCustomDialog::flagEndOfLine) == 0 && m_end[i] < end) {
        continue;
      }
      int64_t rowHeight = kLayoutMinRowHeight;
      for (unsigned k = rowFirst; k <= i; k = m_end[k]) {
        rowHeight = std::max(rowHeight, m_rects[k].height);
      }
      int64_t x = x0;
      for (unsigned k = rowFirst; k <= i; k = m_end[k]) {
        Move(k, x, y + (rowHeight - m_rects[k].height) / 2);
        x += m_rects[k].width + kLayoutSpacing;
      }
      right = std::max(right, x + kLayoutMargin);
      rows.push_back({rowFirst, i, m_cells[i].flags});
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
  void Move(unsigned i, int64_t dx, int64_t dy) {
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
    const int64_t g = m_rects[i].height;
    int64_t width = 0;
    int64_t height = 0;
    Layout(i + 1, last + 1, g, g + 4, width, height);
    // A box of no members would be narrower than nothing.
    m_rects[i].width = std::max<int64_t>(width + g * 3 / 2 - 16, 0);
    m_rects[i].height = height + 16 + g;
  }

  // Children of one column group get the left edge of the rightmost of them;
  // the rest of each such row moves along.
  void ArrangeColumns(unsigned first, unsigned end, int64_t& right) {
    for (uint32_t column : kLayoutColumnFlags) {
      int64_t target = INT64_MIN;
      for (unsigned k = first; k < end; k = m_end[k]) {
        if ((m_cells[k].flags & column) != 0) {
          target = std::max(target, m_rects[k].x);
        }
      }
      if (target == INT64_MIN) {
        continue;
      }
      int64_t shift = 0;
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

  // A row's right edge is taken where its controls end now, after column
  // groups and stretches moved them (the edge recorded when the row ended
  // would push such a row past the dialog's edge); a row that reaches the
  // margin already stays.
  void AlignRows(const std::vector<LayoutRow>& rows, int64_t right) {
    for (const LayoutRow& row : rows) {
      int64_t end = INT64_MIN;
      for (unsigned k = row.first; k <= row.last; k = m_end[k]) {
        end = std::max(end, m_rects[k].x + m_rects[k].width);
      }
      const int64_t rowRight = end + kLayoutSpacing + kLayoutMargin;
      int64_t shift = 0;
      if ((row.flags & SCustomDialog::flagLineCenter) != 0) {
        shift = (right - rowRight) / 2;
      } else if ((row.flags & SCustomDialog::flagLineRight) != 0) {
        shift = right - rowRight;
      }
      if (shift <= 0) {
        continue;
      }
      for (unsigned k = row.first; k <= row.last; k = m_end[k]) {
        Move(k, shift, 0);
      }
    }
  }

  const Cell* m_cells;
  std::vector<LayoutBox> m_rects;
  // One past the last item of each node's range (past its members for a
  // group box).
  std::vector<unsigned> m_end;
};

}  // namespace

void SCustomDialogLayout::LayoutItems(const Cell* cells, unsigned count, Rect* rects, int32_t client[2]) {
  int64_t width = 0;
  int64_t height = 0;
  if (count > 0) {
    DialogLayouter layouter(cells, count);
    layouter.Layout(0, count, kLayoutMargin, kLayoutMargin, width, height);
    layouter.CopyOut(rects);
  }
  client[0] = DialogLayouter::ToExtent(kLayoutMargin + width);
  client[1] = DialogLayouter::ToExtent(kLayoutMargin + height + 8);
}

}  // namespace SSystem
