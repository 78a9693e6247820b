// Formed sprites: elements addressed by id path in the form and among the
// children, item rectangles, frame switching by name, mouse routing and its
// redraws, the redraw margin, drawing order, commands and stored data.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "basic_form_test_support.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_thread.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_object_saving_mapper.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "common/zorvikglx/sprite/zglx_basic_form_items.h"
#include "common/zorvikglx/sprite/zglx_basic_form_parser.h"
#include "common/zorvikglx/sprite/zglx_skin_manager.h"
#include "common/zorvikglx/sprite/zglx_sprite_formed.h"
#include "sprite_test_support.h"

namespace sprite_formed_test {

using namespace ZorvikGL;
using basic_form_test::CommandSprite;

// A child sprite that keeps the widget values the by-id operations set.
class ValueSprite : public ZGLSprite {
 public:
  // The ID is set at construction so that an id path given to the formed sprite finds this child
  // from the moment it is added.
  explicit ValueSprite(const char16_t* id) { SetID(id); }
  int64_t GetScrollPos(int) override { return scroll; }
  void SetScrollPos(int64_t value, int) override { scroll = value; }
  int64_t GetScrollRange(int) override { return range; }
  void SetScrollRange(int64_t value, int) override { range = value; }
  SSystem::SString GetText() override { return text.c_str(); }
  void SetText(const char16_t* value) override { text = value; }
  bool IsButtonChecked() override { return checked; }
  void CheckButton(bool check) override { checked = check; }
  // The starting values 7 and 9 differ from those the tests give a gauge item, such as 40 and 100,
  // so an answer taken from the wrong one of the two shows up.
  int64_t scroll = 7;
  int64_t range = 9;
  std::u16string text = u"child";
  bool checked = false;
};

// A parser whose images come from the test and which records the asks.
class ImageParser : public ZGLBasicFormParser {
 public:
  // Each ask is recorded before the lookup, so an id without an image is recorded too and answers
  // null. The images stay owned by whoever filled the map.
  ZGLImageObject* GetImage(const char16_t* id, ZGLResourceProducer*) override {
    asked.emplace_back(id);
    auto found = images.find(id);
    return found != images.end() ? found->second : nullptr;
  }
  std::map<std::u16string, ZGLImageObject*> images;
  std::vector<std::u16string> asked;
};

// Puts itself into the thread's local storage while it lives, which is where the sprite's storing
// and reading look for a mapper. The destructor stores null and not an earlier entry, so two of
// them on one thread must not overlap.
class NameMapper : public ZGLObjectSavingMapper {
 public:
  NameMapper() { SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", this); }
  ~NameMapper() override { SSystem::SThread::SetLocalStorageAs(u"ZGLObjectSavingMapper", nullptr); }
  // The comparison is by address: the object in named is called "skin", and any other object gets
  // an empty name.
  SSystem::SString GetObjectName(SSystem::SObject* object) override {
    return object == named ? SSystem::SString(u"skin") : SSystem::SString();
  }
  SSystem::SObject* FindObject(const char16_t* name) override {
    // When set, found answers for any name, which lets a test return an object of the wrong kind
    // for a name that was stored properly.
    if (found != nullptr) {
      return found;
    }
    return std::u16string(name) == u"skin" ? named : nullptr;
  }
  SSystem::SObject* named = nullptr;
  SSystem::SObject* found = nullptr;
};

// Holds the root and the images that the tests share. The root records the commands that reach it
// and owns the formed sprites put under it.
class SpriteFormedTest : public sprite_test::SpriteFixture {
 protected:
  // The fixture keeps the image and the caller gets a borrowed pointer. The vector holds owning
  // pointers, so its growth moves these and not the images, and pointers handed out earlier stay
  // good.
  ZGLImageObject* Image(int w, int h, uint32_t colour) {
    m_images.push_back(sprite_test::MakeImage(w, h, colour));
    return m_images.back().get();
  }
  // A hit-testable image item of w x h at (x, y).
  ZGLBasicForm::Image* AddImage(ZGLBasicForm& form, const char16_t* id, int w, int h, float x, float y) {
    // The item is handed to the form and the tests do not delete it; the returned pointer is for
    // looking at it afterwards. Hits are switched on here because the mouse tests depend on the
    // item being found under the pointer.
    auto* item = new ZGLBasicForm::Image;
    item->SetImage(Image(w, h, 0xFF808080));
    item->EnableHit(true);
    item->m_position = {x, y};
    item->m_rect = {0, 0, w, h};
    form.AddItem(item, id);
    return item;
  }
  // A formed sprite with a form at (formX, formY) of w x h, under a root.
  ZGLSpriteFormed* MakeFormed(int formX = 0, int formY = 0, int w = 200, int h = 100) {
    // The ID "page" matters to callers: it is the first part of the path under which the root sees
    // a command from one of the form's items.
    auto* formed = new ZGLSpriteFormed;
    formed->SetID(u"page");
    auto* form = new ZGLBasicForm;
    // The four numbers are x, y, width and height, so a form of width 100 at x 10 ends at point
    // 109.
    form->SetRect({formX, formY, w, h});
    formed->AttachForm(form);
    // The root takes the sprite over, so the returned pointer lives as long as the fixture's root
    // and the sprite outlasts the locals of a test body.
    m_root.AddOwnedChild(formed);
    return formed;
  }

  CommandSprite m_root;
  // Members are destroyed in reverse order of declaration, so these images go before m_root and
  // the sprites it owns.
  std::vector<std::unique_ptr<ZGLMultiImage>> m_images;
};

TEST_F(SpriteFormedTest, AttachingAFormPutsItsOriginAtTheCentre) {
  ZGLSpriteFormed* formed = MakeFormed(30, -12);
  // The centre is the form's origin with its signs turned: an origin of (30, -12) gives (-30, 12).
  EXPECT_EQ(formed->GetParameter().vCenter.x, -30.0);
  EXPECT_EQ(formed->GetParameter().vCenter.y, 12.0);
  EXPECT_EQ(formed->GetForm()->GetFormedSprite(), formed);
  // Attaching null is the way to take the form off again; the sprite then has none.
  formed->AttachForm(nullptr);
  EXPECT_EQ(formed->GetForm(), nullptr);
}

// Reading looks at the form's items first and falls back to the child, while writing goes to both.
// Item and child therefore start with different values, and after each write both are looked at.
TEST_F(SpriteFormedTest, AnIdNamingAnItemAndAChildAnswersFromTheItemAndSetsBoth) {
  ZGLSpriteFormed* formed = MakeFormed();
  auto* gauge = new ZGLBasicForm::GaugeBar(false, false);
  gauge->SetScrollRange(100);
  gauge->SetScrollPos(40);
  formed->GetForm()->AddItem(gauge, u"both");
  auto* child = new ValueSprite(u"both");
  formed->AddOwnedChild(child);
  // The item's transparency is left at 0, so the 0 read below can't have come from the child,
  // which has 5.
  child->SetTransparency(5);

  EXPECT_EQ(formed->GetSpriteScrollPos(u"both", 0), 40);
  EXPECT_EQ(formed->GetSpriteScrollRange(u"both", 0), 100);
  EXPECT_EQ(formed->GetSpriteTransparency(u"both"), 0);

  formed->SetSpriteVisible(u"both", false);
  formed->SetSpriteTransparency(u"both", 64);
  formed->SetSpriteEnable(u"both", false);
  formed->SetSpriteScrollRange(u"both", 50, 0);
  formed->SetSpriteScrollPos(u"both", 20, 0);
  EXPECT_FALSE(gauge->m_bVisible);
  EXPECT_FALSE(child->IsVisible());
  EXPECT_EQ(gauge->m_nTransparency, 64);
  EXPECT_EQ(child->GetParameter().nTransparency, 64);
  EXPECT_TRUE(gauge->IsDisabled());
  EXPECT_FALSE(child->IsEnabled());
  // Both are disabled by now, so this shows the combined answer and not which of the two gave it.
  EXPECT_FALSE(formed->IsSpriteEnabled(u"both"));
  EXPECT_EQ(gauge->GetScrollRange(), 50);
  EXPECT_EQ(child->range, 50);
  EXPECT_EQ(gauge->GetScrollPos(), 20);
  // A gauge holds no text, so the lookup goes past the item, although its id matches, and takes
  // the child's "child".
  EXPECT_EQ(child->scroll, 20);
  // The text and the check state answer only for their item kinds.
  EXPECT_EQ(formed->GetSpriteText(u"both"), SSystem::SString(u"child"));
  formed->CheckSpriteButton(u"both", true);
  EXPECT_TRUE(child->checked);
  EXPECT_TRUE(formed->IsSpriteButtonChecked(u"both"));
}

// The clamp to zero belongs to the items: -5 becomes 0 in the gauge, while the child is handed -5
// as it came and may give negative positions a meaning of its own.
TEST_F(SpriteFormedTest, NegativeScrollPositionsStopAtZeroForItemsOnly) {
  ZGLSpriteFormed* formed = MakeFormed();
  auto* gauge = new ZGLBasicForm::GaugeBar(false, false);
  // Starting from 30 makes the 0 below the result of the clamped write and not of a fresh gauge.
  gauge->SetScrollPos(30);
  formed->GetForm()->AddItem(gauge, u"bar");
  auto* child = new ValueSprite(u"bar");
  formed->AddOwnedChild(child);
  formed->SetSpriteScrollPos(u"bar", -5, 0);
  EXPECT_EQ(gauge->GetScrollPos(), 0);
  EXPECT_EQ(child->scroll, -5);
  // The range follows the same rule as the position: -1 is stored as 0 in the item and passed on
  // unchanged to the child.
  formed->SetSpriteScrollRange(u"bar", -1, 0);
  EXPECT_EQ(gauge->GetScrollRange(), 0);
  EXPECT_EQ(child->range, -1);
}

// A path that finds neither item nor child must not fall back on the formed sprite itself, and
// each getter has an empty answer for it: false, 0 or an empty text.
TEST_F(SpriteFormedTest, UnknownIdsDoNothingAndAnswerEmpty) {
  ZGLSpriteFormed* formed = MakeFormed();
  ZGLRect rect = {1, 2, 3, 4};
  EXPECT_FALSE(formed->IsSpriteVisible(u"none"));
  EXPECT_EQ(formed->GetSpriteTransparency(u"none"), 0);
  EXPECT_FALSE(formed->GetSpriteRectangle(u"none", &rect));
  EXPECT_TRUE(formed->GetSpriteText(u"none").IsEmpty());
  EXPECT_EQ(formed->GetSpriteScrollPos(u"none", 0), 0);
  // Hiding an unknown id must leave the formed sprite visible, which the last check looks at.
  formed->SetSpriteVisible(u"none", false);
  formed->SetSpriteImage(u"none", u"img");
  EXPECT_TRUE(formed->IsVisible());
}

TEST_F(SpriteFormedTest, ItemRectanglesAreTheirTransformedCornersGrownByOne) {
  ZGLSpriteFormed* formed = MakeFormed();
  // A width of 20 at x 100 has its last point at 119, and a height of 10 at y 50 has its last at
  // 59. One more on each side gives 99 to 120 and 49 to 60.
  AddImage(*formed->GetForm(), u"item", 20, 10, 100.0f, 50.0f);
  ZGLRect rect = {};
  ASSERT_TRUE(formed->GetSpriteRectangle(u"item", &rect));
  EXPECT_EQ(rect.left, 99);
  EXPECT_EQ(rect.top, 49);
  EXPECT_EQ(rect.right, 120);
  EXPECT_EQ(rect.bottom, 60);

  // Inside a sub-form at (10, 20) and turned by 90 degrees: the corners
  // (0, 0) to (19, 9) map to x -9..0, y 0..19, then move by the sub-form.
  auto* inner = new ZGLBasicForm;
  ZGLBasicForm::Image* turned = AddImage(*inner, u"deep", 20, 10, 0.0f, 0.0f);
  // A quarter turn takes (x, y) to (-y, x), so the far corner (19, 9) lands on (-9, 19).
  turned->m_rotation = 90.0f;
  auto* sub = new ZGLBasicForm::SubForm(inner);
  sub->m_position = {10.0f, 20.0f};
  formed->GetForm()->AddItem(sub, u"sub");
  // The backslash in the path steps from the sub-form into its own items. Moved by (10, 20) the
  // corners span x 1 to 10 and y 20 to 39; grown by one this gives 0 to 11 and 19 to 40.
  ASSERT_TRUE(formed->GetSpriteRectangle(u"sub\\deep", &rect));
  EXPECT_EQ(rect.left, 0);
  EXPECT_EQ(rect.top, 19);
  EXPECT_EQ(rect.right, 11);
  EXPECT_EQ(rect.bottom, 40);
}

// A name is first looked for among the selector's own frames. Only when no frame has it is the
// parser asked, and the image it returns is then shown in place of a frame.
TEST_F(SpriteFormedTest, ImageNamesSwitchSelectorFramesOrAskTheParser) {
  ZGLSpriteFormed* formed = MakeFormed();
  ImageParser parser;
  ZGLImageObject* loaded = Image(4, 4, 0xFF00FF00);
  parser.images[u"other"] = loaded;
  formed->SetFormParser(&parser);
  ZGLBasicFormImageSet set;
  // The three lists run in parallel, one entry in each per frame, so "normal" is frame 0 and "lit"
  // is frame 1.
  for (const char16_t* id : {u"normal", u"lit"}) {
    set.resourceIds.emplace_back(id);
    set.images.push_back(Image(4, 4, 0xFF000000));
    set.frameIds.emplace_back(id);
  }
  auto* selector = new ZGLBasicForm::ImageSelector;
  selector->SetImageSet(&set);
  // Frame 0 is chosen first so that the index 1 seen later must come from the name "lit".
  selector->SelectImage(0);
  formed->GetForm()->AddItem(selector, u"sel");

  formed->SetSpriteImage(u"sel", u"lit");
  EXPECT_EQ(selector->GetSelectedIndex(), 1);
  // A name that matches a frame is settled without the parser, so nothing has been asked yet.
  EXPECT_TRUE(parser.asked.empty());
  formed->SetSpriteImage(u"sel", u"other");
  // The whole list is compared, which also shows that "other" was asked for once and not
  // repeatedly.
  EXPECT_EQ(parser.asked, std::vector<std::u16string>{u"other"});
  EXPECT_EQ(selector->GetImage(), loaded);
  // The parser is a local, while the sprite lives on under the fixture's root, so the link is cut
  // before the parser goes.
  formed->SetFormParser(nullptr);
}

TEST_F(SpriteFormedTest, ChildImagesComeFromTheSkinsImageSources) {
  ZGLSpriteFormed* formed = MakeFormed();
  ZGLSkinManager skin;
  // The image is released from its owning pointer, which leaves it to the skin manager from here
  // on.
  skin.SetResource(u"panel", sprite_test::MakeImage(64, 64, 0xFF0000FF).release());
  formed->SetSkinManager(&skin);
  auto* child = new ValueSprite(u"pic");
  formed->AddOwnedChild(child);
  // The part before the colon names the resource and the rectangle gives x, y, width and height
  // within it. The child must then report 16 x 8 and not the 64 x 64 of the whole image.
  formed->SetSpriteImage(u"pic", u"panel:RECT(0,32,16,8)");
  EXPECT_EQ(child->GetImageSize().w, 16);
  EXPECT_EQ(child->GetImageSize().h, 8);
  // The skin manager is a local and goes before the child does. The sprite's link to it and the
  // image and imager that the child got from it are therefore dropped first.
  formed->SetSkinManager(nullptr);
  child->SetImage(nullptr, nullptr);
  child->SetImager(nullptr);
}

TEST_F(SpriteFormedTest, OnlyMovesOverItemsRedraw) {
  ZGLSpriteFormed* formed = MakeFormed();
  AddImage(*formed->GetForm(), u"item", 20, 10, 100.0f, 50.0f);
  // Both update states are settled first, so that an updateAll seen later can only come from the
  // mouse move.
  formed->UpdateBuffer(ZGLSprite::viewMono);
  m_root.UpdateBuffer(ZGLSprite::viewMono);
  ASSERT_EQ(m_root.GetUpdateState(), ZGLSprite::updateNone);

  // (10, 10) lies inside the form but on no item. The move is not taken and neither the sprite nor
  // its parent is marked.
  EXPECT_FALSE(formed->OnMouseMove(10.0, 10.0, 0, 0));
  EXPECT_EQ(m_root.GetUpdateState(), ZGLSprite::updateNone);
  EXPECT_EQ(formed->GetUpdateState(), ZGLSprite::updateNone);

  // (105, 55) falls on the item, which covers x 100 to 119 and y 50 to 59. The mark has to reach
  // the root as well, or the parent's picture would keep the old look.
  EXPECT_TRUE(formed->OnMouseMove(105.0, 55.0, 0, 0));
  EXPECT_EQ(formed->GetUpdateState(), ZGLSprite::updateAll);
  EXPECT_EQ(m_root.GetUpdateState(), ZGLSprite::updateAll);
  EXPECT_EQ(formed->GetForm()->GetHoveredItem(), formed->GetForm()->FindItem(u"item"));
  // Leaving the sprite must clear the hovered item, since no further move arrives that could do
  // so.
  formed->OnMouseLeave(0, 0);
  EXPECT_EQ(formed->GetForm()->GetHoveredItem(), nullptr);
}

// A press and a release over the same button item make a click, which leaves the form as a command
// of the formed sprite and climbs to the root with the sprite's ID before the item's.
TEST_F(SpriteFormedTest, ButtonItemsSendTheirCommandsUpAsTheSpritesOwn) {
  ZGLSpriteFormed* formed = MakeFormed();
  ZGLBasicFormImageSet set;
  set.resourceIds.emplace_back(u"normal");
  set.images.push_back(Image(30, 20, 0xFFFFFFFF));
  set.frameIds.emplace_back(u"normal");
  auto* button = new ZGLBasicForm::Button;
  button->SetImageSet(&set);
  button->SetButtonState(ZGLBasicForm::Button::stateNormal);
  button->EnableHit(true);
  // The button's image is 30 x 20, so at (10, 10) it covers the point (15, 15) used for the clicks
  // and lies far from (150, 90).
  button->m_position = {10.0f, 10.0f};
  formed->GetForm()->AddItem(button, u"ok");
  EXPECT_TRUE(formed->OnButtonDown(15.0, 15.0, 0, 0));
  EXPECT_TRUE(formed->OnButtonUp(15.0, 15.0, 0, 0));
  // The check must stop the test here, because back() on an empty list is undefined.
  ASSERT_FALSE(m_root.commands.empty());
  EXPECT_EQ(m_root.commands.back().id, u"page\\ok");
  // A right press goes to the item as button 1 and is no click.
  const size_t before = m_root.commands.size();
  // The flag is given with the press and with the release, so that both halves belong to the same
  // button. The number of commands must stay as it was.
  formed->OnButtonDown(15.0, 15.0, ZGLSprite::pointerRightButton, 0);
  formed->OnButtonUp(15.0, 15.0, ZGLSprite::pointerRightButton, 0);
  EXPECT_EQ(m_root.commands.size(), before);
  // Nothing under the point: the sprite's own handling (no child, false).
  EXPECT_FALSE(formed->OnButtonDown(150.0, 90.0, 0, 0));
}

// The margin is added on all four sides of the form's rectangle, because items may lie outside it
// and would otherwise be left out of a redraw.
TEST_F(SpriteFormedTest, TheFormIsRedrawnWithAMarginOf4096) {
  ZGLSpriteFormed* formed = MakeFormed(10, 20, 100, 50);
  formed->SetPosition(5.0, 6.0);
  ZGLRect rect = {};
  ASSERT_TRUE(formed->GetUpdateRect(&rect));
  // The centre (-10, -20) sits at (5, 6): form point p is at p + (15, 26).
  EXPECT_EQ(rect.left, 10 - 4096 + 15);
  EXPECT_EQ(rect.top, 20 - 4096 + 26);
  EXPECT_EQ(rect.right, 10 + 99 + 4096 + 15);
  EXPECT_EQ(rect.bottom, 20 + 49 + 4096 + 26);
  // An item far outside the form's rectangle still lies inside.
  AddImage(*formed->GetForm(), u"far", 8, 8, 4000.0f, -4000.0f);
  ZGLRect item = {};
  ASSERT_TRUE(formed->GetSpriteRectangle(u"far", &item));
  // The item's rectangle is in form points, so it needs the same shift by (15, 26) before it can
  // be compared: x 3999 to 4008 becomes 4014 to 4023, and the top -4001 becomes -3975.
  EXPECT_GE(item.left + 15, rect.left);
  EXPECT_LE(item.right + 15, rect.right);
  EXPECT_GE(item.top + 26, rect.top);
}

// Later entries of a draw list lie above earlier ones. The child's image must therefore come
// before the form's item when the sprite writes itself into a list.
TEST_F(SpriteFormedTest, FormItemsAreListedAboveTheChildren) {
  ZGLSpriteFormed* formed = MakeFormed();
  ZGLBasicForm::Image* item = AddImage(*formed->GetForm(), u"item", 4, 4, 0.0f, 0.0f);
  auto* child = new ValueSprite(u"child");
  ZGLImageObject* childImage = Image(4, 4, 0xFFFF0000);
  child->SetImage(childImage, nullptr);
  formed->AddOwnedChild(child);
  formed->PrepareRender();
  // The sprite's own list holds the item alone; the child's image joins when the whole sprite is
  // listed below.
  ASSERT_EQ(formed->GetDrawList().GetCount(), 1u);
  ZGLDrawImageParamList list;
  formed->DrawToImageList(&list, nullptr, ZGLSprite::viewMono);
  ASSERT_EQ(list.GetCount(), 2u);
  EXPECT_EQ(list.GetImages()[0], childImage);
  EXPECT_EQ(list.GetImages()[1], item->GetImage());
  // A hidden sprite lists no form items.
  formed->SetVisible(false);
  // Preparing again is what empties the list; the entry from the first call must not survive in a
  // hidden sprite.
  formed->PrepareRender();
  EXPECT_EQ(formed->GetDrawList().GetCount(), 0u);
  // The fixture's images go before its root does, so the child lets go of its image here.
  child->SetImage(nullptr, nullptr);
}

// The record holds no pointer to the skin manager but the name the mapper gives it, and reading
// asks the mapper for the object of that name. Return codes are 0 for success and 1 for failure.
TEST_F(SpriteFormedTest, StoredDataNamesTheSkinThroughTheMapper) {
  ZGLSkinManager skin;
  ZGLSkinManager otherSkin;
  SSystem::SSmartBuffer stored;
  {
    NameMapper mapper;
    mapper.named = static_cast<ZGLObject*>(&skin);
    ZGLSpriteFormed formed;
    formed.SetSkinManager(&skin);
    ASSERT_EQ(formed.WriteObject(&stored), 0);
    // Writing leaves the position behind the record, so each reading has to begin with a rewind.
    stored.Seek(0, SSystem::SFileInterface::SeekBegin);
    // The sprite that reads starts without a skin manager, so the one it has afterwards must come
    // from the mapper.
    ZGLSpriteFormed back;
    ASSERT_EQ(back.ReadObject(&stored), 0);
    EXPECT_EQ(back.GetSkinManager(), &skin);
    // A name that finds something else than a skin manager sets nothing.
    ZGLSprite notASkin;
    mapper.found = &notASkin;
    stored.Seek(0, SSystem::SFileInterface::SeekBegin);
    ZGLSpriteFormed wrongKind;
    // It starts with another skin manager, so the null below shows that reading clears the old one
    // when the name yields nothing usable.
    wrongKind.SetSkinManager(&otherSkin);
    ASSERT_EQ(wrongKind.ReadObject(&stored), 0);
    EXPECT_EQ(wrongKind.GetSkinManager(), nullptr);
  }
  // Without a mapper: no name is written and none is found.
  SSystem::SSmartBuffer plain;
  // The block above has ended and with it the mapper, whose destructor emptied the thread's entry.
  ZGLSpriteFormed formed;
  formed.SetSkinManager(&skin);
  ASSERT_EQ(formed.WriteObject(&plain), 0);
  plain.Seek(0, SSystem::SFileInterface::SeekBegin);
  ZGLSpriteFormed back;
  ASSERT_EQ(back.ReadObject(&plain), 0);
  EXPECT_EQ(back.GetSkinManager(), nullptr);
  // A record cut inside the name fails.
  const auto bytes = plain.GetLength();
  plain.Seek(bytes - 2, SSystem::SFileInterface::SeekBegin);
  // Cuts the buffer at the current position, two bytes before its end, so the last thing in the
  // record, the name, is incomplete.
  plain.SetEndOfFile();
  plain.Seek(0, SSystem::SFileInterface::SeekBegin);
  EXPECT_EQ(back.ReadObject(&plain), 1);
}

// A duplicate shares the skin manager by pointer but starts without a form, so whoever copies a
// formed sprite has to attach one. Both class names must also be known to the factory that creates
// objects by name.
TEST_F(SpriteFormedTest, CopiesKeepTheSkinButNoForm) {
  ZGLSpriteFormed* formed = MakeFormed();
  ZGLSkinManager skin;
  formed->SetSkinManager(&skin);
  std::unique_ptr<ZGLObject> copy(formed->Duplicate());
  auto* formedCopy = vkl_cast<ZGLSpriteFormed>(copy.get());
  ASSERT_NE(formedCopy, nullptr);
  EXPECT_EQ(formedCopy->GetSkinManager(), &skin);
  EXPECT_EQ(formedCopy->GetForm(), nullptr);
  for (const char16_t* name : {u"ZorvikGL::ZGLSpriteFormed", u"ZorvikGL::ZGLSpriteFormFramed"}) {
    auto create = ZGLObject::FindNewObjectFunc(name);
    ASSERT_NE(create, nullptr);
    std::unique_ptr<VKLObject> created(create());
    // The framed class passes the cast too, since it is derived from ZGLSpriteFormed.
    EXPECT_NE(vkl_cast<ZGLSpriteFormed>(created.get()), nullptr);
  }
}

TEST_F(SpriteFormedTest, AFrameIsListedAboveTheItemsAndReleasedWithTheForm) {
  auto* framed = new ZGLSpriteFormFramed;
  auto* form = new ZGLBasicForm;
  form->SetRect({0, 0, 50, 50});
  framed->AttachForm(form);
  m_root.AddOwnedChild(framed);
  AddImage(*form, u"item", 4, 4, 0.0f, 0.0f);
  // Released from its owning pointer because the framed sprite takes the image over in SetFrame.
  ZGLImageObject* frame = sprite_test::MakeImage(8, 8, 0xFF00FFFF).release();
  framed->SetFrame(frame, 3, 4, u"title");
  framed->PrepareRender();
  ASSERT_EQ(framed->GetDrawList().GetCount(), 2u);
  // Entry 0 is the form's item and entry 1 the frame, which therefore covers it; its paint
  // position is the x of 3 given to SetFrame.
  EXPECT_EQ(framed->GetDrawList().GetImages()[1], frame);
  EXPECT_EQ(framed->GetDrawList().GetParams()[1].ptPaint.x, 3);
  // Releasing the frame takes the form off as well, so the pointers form and frame are not used
  // after this call.
  EXPECT_EQ(framed->ReleaseFrame(), 0);
  EXPECT_EQ(framed->GetForm(), nullptr);
  EXPECT_EQ(framed->GetFrameImage(), nullptr);
  EXPECT_FALSE(framed->IsFrameLoaded());
  EXPECT_TRUE(framed->GetFrameText().IsEmpty());
}

}  // namespace sprite_formed_test
