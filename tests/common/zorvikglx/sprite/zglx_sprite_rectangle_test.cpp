// The rectangle sprite: its drawer's fills and hits, its style from XML,
// replacing another drawer, and its stored data.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "common/system/s_smart_buffer.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_paint_buffer.h"
#include "common/zorvikglx/sprite/zglx_sprite_rectangle.h"
#include "sprite_test_support.h"

namespace sprite_rectangle_test {

using namespace ZorvikGL;

// Checks a sprite that paints one solid colour, from its drawer alone up to a stored and restored
// object. The drawer is first tested by itself, against a painter that records fills and against
// bare hit coordinates. Then a sprite gets that drawer through SetRectStyle, is placed under a
// root and drawn into a real image, whose pixels are counted. The last test passes one style
// through XML, a stream and a duplicate, and checks that the values survive each stage.
class SpriteRectangleTest : public sprite_test::SpriteFixture {};

// Transparency runs from 0 (opaque) to 256 (nothing drawn) and scales all four channels by (256 -
// t) / 256. With 128, 0xFF204060 becomes 0x7F102030: 255 x 128 / 256 is 127, and 0x20 halves to
// 0x10. A colour that is or becomes zero must produce no fill call at all.
TEST_F(SpriteRectangleTest, TheDrawerFillsWithTheTransparencyApplied) {
  struct Case {
    uint32_t color;
    uint32_t transparency;
    bool affine;
    std::optional<uint32_t> filled;  // the colour FillRectangle received
  } cases[] = {
      {0xFF204060, 0, false, 0xFF204060},
      {0xFF204060, 128, false, 0x7F102030},
      {0xFF204060, 256, false, std::nullopt},
      {0x00000000, 0, false, std::nullopt},
      {0xFF204060, 128, true, 0xFF204060},  // the transformation carries the transparency
  };
  for (const Case& c : cases) {
    ZGLSpriteRectangle::ZGLRectDrawer drawer;
    drawer.m_color = c.color;
    drawer.m_nWidth = 30;
    drawer.m_nHeight = 20;
    paint_test::RecordingPainter painter;
    ZGLPaintParam param{};
    param.nTransparency = c.transparency;
    const ZGLAffine affine = {1, 0, 0, 1, 5, 6};
    if (c.affine) {
      // With an affine given, the fill must receive the unscaled colour; scaling it here too would
      // apply the transparency twice.
      param.pAffine = &affine;
    }
    drawer.Draw(&painter, &param, nullptr);
    if (c.filled) {
      ASSERT_EQ(painter.shapes.size(), 1u) << std::hex << c.color;
      EXPECT_EQ(painter.shapes[0].argb, *c.filled);
    } else {
      EXPECT_TRUE(painter.shapes.empty()) << std::hex << c.color;
    }
  }
}

// The alpha limit lies between 0x7F (miss) and 0x80 (hit). The right edge is exclusive, so 10
// misses a width of 10 while 9.9 hits. On the left, -0.5 still counts as column 0, as with
// truncation toward zero, and -1 is outside.
TEST_F(SpriteRectangleTest, HitsNeedHalfOpacityInsideTheRectangle) {
  ZGLSpriteRectangle::ZGLRectDrawer drawer;
  drawer.m_nWidth = 10;
  drawer.m_nHeight = 5;
  struct Case {
    uint32_t color;
    double x, y;
    bool hit;
  } cases[] = {{0x80000000, 0, 0, true},   {0x7F000000, 0, 0, false},  {0xFF000000, 10, 0, false},
               {0xFF000000, 9.9, 4.9, true}, {0xFF000000, -0.5, 0, true}, {0xFF000000, -1, 0, false},
               {0, 1, 1, false}};
  for (const Case& c : cases) {
    drawer.m_color = c.color;
    EXPECT_EQ(drawer.HitTestImage(nullptr, c.x, c.y), c.hit) << std::hex << c.color << " " << c.x;
  }
  ZGLImageRect rect;
  EXPECT_TRUE(drawer.GetDrawRect(&rect, nullptr));
  EXPECT_EQ(rect.w, 10);
  EXPECT_EQ(rect.h, 5);
}

TEST_F(SpriteRectangleTest, TheSpriteFillsRealPixelsAndKeepsOneDrawer) {
  auto target = sprite_test::MakeImage(40, 30, 0xFF000000);
  ZGLSprite root;
  ZGLSpriteRectangle rectangle;
  // A plain drawer is installed first, so SetRectStyle has to replace it with a ZGLRectDrawer.
  rectangle.SetDrawer(new ZGLSpriteDrawer);
  rectangle.SetRectStyle({6, 4, 0xFF00FF00});
  auto* drawer = rectangle.GetDrawer();
  EXPECT_NE(vkl_cast<ZGLSpriteRectangle::ZGLRectDrawer>(drawer), nullptr);
  // A second style must update the drawer in place; the pointer comparison fails if a new one is
  // made.
  rectangle.SetRectStyle({6, 4, 0xFFFF0000});
  EXPECT_EQ(rectangle.GetDrawer(), drawer);
  rectangle.SetPosition(10, 5);
  root.AddChild(&rectangle);
  ZGLRect update;
  ASSERT_TRUE(rectangle.GetUpdateRect(&update));
  EXPECT_EQ(update.left, 10);
  // Update rectangles have inclusive edges: right is 10 + 6 - 1 = 15 and bottom is 5 + 4 - 1 = 8.
  EXPECT_EQ(update.right, 15);
  EXPECT_EQ(update.bottom, 8);
  ZGLPaintBuffer painter;
  ASSERT_EQ(painter.AttachTargetImage(target.get(), nullptr, nullptr), 0);
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  painter.DetachTargetImage();
  int red = 0;
  for (int y = 0; y < 30; ++y) {
    for (int x = 0; x < 40; ++x) {
      const bool inside = x >= 10 && x < 16 && y >= 5 && y < 9;
      const uint32_t pixel = paint_test::ReadPaintPixel(*target, x, y);
      EXPECT_EQ(pixel, inside ? 0xFFFF0000u : 0xFF000000u) << x << ", " << y;
      red += pixel == 0xFFFF0000u;
    }
  }
  // 6 x 4 pixels, so the fill covers its whole area once the sprite's position is applied.
  EXPECT_EQ(red, 24);
  ZGLDoublePoint point = {12, 6};
  EXPECT_EQ(root.GetHitSpriteAt(&point), &rectangle);
}

TEST_F(SpriteRectangleTest, StyleFromXmlAndStoredData) {
  SSystem::SXMLDocument document;
  SSystem::SStringParser parser(u"<rectangle width=\"32\" color=\"0x80102030\"/>");
  SSystem::SXMLDocument::EntityTable entities;
  ASSERT_EQ(document.ParseContents(parser, entities, nullptr), 0);
  // The starting values differ from those in the XML, so a kept field can be told from one that
  // was read.
  ZGLSpriteRectangle::RectStyle style = {1, 2, 3};
  ZGLSpriteRectangle::ReadXML(style, document.m_arrayChildren[0]);
  EXPECT_EQ(style.width, 32);
  EXPECT_EQ(style.height, 2);  // missing: kept
  EXPECT_EQ(style.color, 0x80102030u);

  ZGLSpriteRectangle rectangle;
  rectangle.SetRectStyle(style);
  rectangle.SetID(u"panel");
  SSystem::SSmartBuffer file;
  ASSERT_EQ(ZGLObject::WriteObjectToStream(&rectangle, &file), 0);
  // Writing leaves the position at the end of the buffer, so it must go back to the start before
  // reading.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  std::unique_ptr<ZGLObject> read(ZGLObject::ReadObjectFromStream(&file));
  auto* copy = vkl_cast<ZGLSpriteRectangle>(read.get());
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetRectStyle().width, 32);
  EXPECT_EQ(copy->GetRectStyle().color, 0x80102030u);
  EXPECT_EQ(copy->GetID(), u"panel");
  // The restored sprite must have a working drawer again, not just the style values.
  auto* drawer = vkl_cast<ZGLSpriteRectangle::ZGLRectDrawer>(copy->GetDrawer());
  ASSERT_NE(drawer, nullptr);
  EXPECT_EQ(drawer->m_nWidth, 32);
  std::unique_ptr<ZGLSprite> duplicate(static_cast<ZGLSprite*>(copy->Duplicate()));
  // Height 2 was never in the XML; it has come through the stream and the copy from the initial
  // style.
  EXPECT_EQ(static_cast<ZGLSpriteRectangle*>(duplicate.get())->GetRectStyle().height, 2);
}

}  // namespace sprite_rectangle_test
