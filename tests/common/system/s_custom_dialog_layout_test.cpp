// The custom dialog's layout as one table: rows, group boxes, column groups,
// an empty place, stretched and aligned rows.
#include "common/system/s_custom_dialog_layout.h"

#include <gtest/gtest.h>

#include <vector>

#include "common/system/s_custom_dialog.h"

namespace SSystem {

// Found by argument-dependent lookup from the assertions.
bool operator==(const SCustomDialogLayout::Rect& a, const SCustomDialogLayout::Rect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// With this operator gtest prints the coordinates of a rectangle that differs, instead of its raw
// bytes.
std::ostream& operator<<(std::ostream& out, const SCustomDialogLayout::Rect& r) {
  return out << "{" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << "}";
}

}  // namespace SSystem

namespace {

using SSystem::SCustomDialog;
using Cell = SSystem::SCustomDialogLayout::Cell;
using Rect = SSystem::SCustomDialogLayout::Rect;

constexpr int32_t kText = SCustomDialog::itemText;
constexpr int32_t kEdit = SCustomDialog::itemEdit;
constexpr int32_t kButton = SCustomDialog::itemButton;
constexpr int32_t kCheck = SCustomDialog::itemCheck;
constexpr int32_t kGroup = SCustomDialog::itemGroupBox;
constexpr int32_t kNull = SCustomDialog::itemNull;
constexpr uint32_t kEnd = SCustomDialog::flagEndOfLine;

// A cell is written as type, flags, width and height, and a rectangle as x, y, width and height.
// Both lists need the same number of entries, because the test goes through them by one index. The
// last two numbers are the expected client size.
struct LayoutCase {
  const char* name;
  std::vector<Cell> cells;
  // In the column group case, the edit field would start at 16 + 30 + 8 = 54 in the first row and
  // at 16 + 70 + 8 = 94 in the second. Both take 94, and the button behind the first one moves by
  // the same 40, from 126 to 166.
  std::vector<Rect> rects;
  int32_t width;
  int32_t height;
};

// In the first case, items start at 16 and are 8 apart: 16, 16 + 40 + 8 = 64, 64 + 64 + 8 = 136.
// The tallest is 24, so the 18 high text is 3 lower, at 19, and the next row starts at 16 + 24 + 6
// = 46. The client width is the right edge 186 + 8 + 16 = 210, and the height is 46 + 18 + 6 + 8 =
// 78. In the group box cases, g is the height given in the box's own cell.
const LayoutCase kLayoutCases[] = {
    {"three in a row, centred on the tallest, the next row 6 below",
     {{kText, 0, 40, 18}, {kEdit, 0, 64, 20}, {kButton, kEnd, 50, 24}, {kText, 0, 30, 18}},
     {{16, 19, 40, 18}, {64, 18, 64, 20}, {136, 16, 50, 24}, {16, 46, 30, 18}},
     210, 78},
    {"a group box around two check boxes",
     {{kGroup, 0, 80, 20}, {kCheck, 0, 50, 18}, {kCheck, SCustomDialog::flagEndOfGroupBox, 60, 22}},
     // From (g, g + 4) inside the box; 50 + 60 + 16 + 30 wide, 22 + 20 + 22 high.
     {{16, 16, 156, 64}, {36, 42, 50, 18}, {94, 40, 60, 22}},
     196, 94},
    {"a group box ends its row, the next item starts another",
     {{kGroup, kEnd, 40, 10}, {kText, SCustomDialog::flagEndOfGroupBox, 20, 8}, {kButton, 0, 30, 12}},
     {{16, 16, 43, 40}, {26, 30, 20, 8}, {16, 62, 30, 12}},
     83, 88},
    {"column groups share the left edge of their rightmost member; the rest of a row moves along",
     {{kText, 0, 30, 16},
      {kEdit, SCustomDialog::flagArrangeCol1, 64, 20},
      {kButton, kEnd, 40, 20},
      {kText, 0, 70, 16},
      {kEdit, SCustomDialog::flagArrangeCol1 | kEnd, 64, 20}},
     {{16, 18, 30, 16}, {94, 16, 64, 20}, {166, 16, 40, 20}, {16, 44, 70, 16}, {94, 42, 64, 20}},
     222, 76},
    {"an empty place still takes its 8 pixels",
     {{kText, 0, 30, 16}, {kNull, 0, 0, 0}, {kButton, kEnd, 40, 20}},
     {{16, 18, 30, 16}, {54, 26, 0, 0}, {62, 16, 40, 20}},
     126, 50},
    {"a row of empty places is 8 high",
     {{kNull, kEnd, 0, 0}, {kText, 0, 10, 8}},
     {{16, 20, 0, 0}, {16, 30, 10, 8}},
     50, 52},
    {"a right-aligned row ends where the widest does",
     {{kEdit, kEnd, 200, 20}, {kButton, kEnd | SCustomDialog::flagLineRight, 50, 20}},
     {{16, 16, 200, 20}, {166, 42, 50, 20}},
     240, 76},
    {"a centred row",
     {{kEdit, kEnd, 200, 20}, {kButton, kEnd | SCustomDialog::flagLineCenter, 50, 20}},
     {{16, 16, 200, 20}, {91, 42, 50, 20}},
     240, 76},
    {"full width reaches the right margin",
     {{kEdit, kEnd, 200, 20}, {kText, 0, 30, 16}, {kEdit, kEnd | SCustomDialog::flagFullWidth, 64, 20}},
     {{16, 16, 200, 20}, {16, 44, 30, 16}, {54, 42, 170, 20}},
     240, 76},
    // A row's alignment starts from where its controls end after stretches
    // and column groups, so nothing leaves the dialog.
    {"a stretched control in a centred row stays inside the dialog",
     {{kEdit, kEnd | SCustomDialog::flagFullWidth | SCustomDialog::flagLineCenter, 20, 20}, {kEdit, kEnd, 200, 20}},
     {{16, 16, 208, 20}, {16, 42, 200, 20}},
     240, 76},
    {"a row moved by its column group and aligned right stays inside the dialog",
     {{kText, 0, 30, 16},
      {kEdit, SCustomDialog::flagArrangeCol1, 64, 20},
      {kButton, kEnd | SCustomDialog::flagLineRight, 40, 20},
      {kText, 0, 70, 16},
      {kEdit, SCustomDialog::flagArrangeCol1 | kEnd, 64, 20},
      {kButton, kEnd | SCustomDialog::flagLineRight, 20, 20}},
     {{16, 18, 30, 16}, {94, 16, 64, 20}, {166, 16, 40, 20}, {16, 44, 70, 16}, {94, 42, 64, 20}, {178, 68, 20, 20}},
     222, 102},
    {"the minimum width counts before the layout, so it is a plain width here",
     {{kButton, kEnd | SCustomDialog::flagMinWidth, 120, 20}},
     {{16, 16, 120, 20}},
     160, 50},
    {"no items", {}, {}, 16, 24},
};

TEST(CustomDialogLayoutTest, PlacesEachCaseAsTheRulesSay) {
  for (const LayoutCase& test : kLayoutCases) {
    SCOPED_TRACE(test.name);
    std::vector<Rect> rects(test.cells.size());
    // The starting values of -1 show whether both sizes are written, which matters most for the
    // case without items, where 16 and 24 are expected.
    int32_t client[2] = {-1, -1};
    SSystem::SCustomDialogLayout::LayoutItems(test.cells.data(), static_cast<unsigned>(test.cells.size()),
                                              rects.data(), client);
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_EQ(rects[i], test.rects[i]) << "item " << i;
    }
    EXPECT_EQ(client[0], test.width);
    EXPECT_EQ(client[1], test.height);
  }
}

// A group box inside a group box moves with it, and the inner box grows
// around its own members first.
TEST(CustomDialogLayoutTest, NestedGroupBoxesMoveTheirMembersAlong) {
  // The single end flag on the check box closes both boxes. The text in front puts the outer box
  // away from the left margin, so members that were not moved along would end up in the wrong
  // place.
  const std::vector<Cell> cells = {{kText, 0, 20, 10},
                                   {kGroup, 0, 40, 10},
                                   {kGroup, 0, 40, 10},
                                   {kCheck, SCustomDialog::flagEndOfGroupBox, 30, 10}};
  std::vector<Rect> rects(cells.size());
  int32_t client[2];
  SSystem::SCustomDialogLayout::LayoutItems(cells.data(), 4, rects.data(), client);
  // Both boxes end at the check box; each is its members' width + 24, + 1.5g
  // - 16 wide and their height + 6, + 16 + g high.
  const Rect inner = rects[2];
  // With g = 10 the inner box is 53 by 42. The outer one is built around that finished size and
  // becomes 76 by 74, so sizing it first would give too small a box.
  const Rect outer = rects[1];
  EXPECT_EQ(inner.width, 30 + 24 + 15 - 16);
  EXPECT_EQ(inner.height, 10 + 6 + 16 + 10);
  EXPECT_EQ(outer.width, inner.width + 24 + 15 - 16);
  EXPECT_EQ(outer.height, inner.height + 6 + 16 + 10);
  // Members start at (g, g + 4) inside their box, here (10, 14). The check box is two levels deep
  // and gets this offset twice, so its x is 44 + 10 + 10 = 64.
  EXPECT_EQ(inner.x, outer.x + 10);
  EXPECT_EQ(inner.y, outer.y + 14);
  EXPECT_EQ(rects[3].x, inner.x + 10);
  EXPECT_EQ(rects[3].y, inner.y + 14);
  // This ties the relative checks above to a fixed place: left margin 16, text width 20 and gap 8
  // give 44.
  EXPECT_EQ(outer.x, 16 + 20 + 8);
}

}  // namespace
