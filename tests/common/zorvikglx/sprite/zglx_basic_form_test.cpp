// Basic forms and their items: drawing order, hit testing, capture, commands,
// animations, the image items and the container items.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>

#include "basic_form_test_support.h"
#include "common/zorvikgl/zgl_draw_image_param_list.h"
#include "common/zorvikgl/zgl_image.h"
#include "common/zorvikglx/sprite/zglx_basic_form_animation.h"
#include "common/zorvikglx/sprite/zglx_basic_form_containers.h"
#include "sprite_test_support.h"
#include "support/python_script.h"

namespace basic_form_test_cases {

using namespace ZorvikGL;
using basic_form_test::CommandSprite;

class BasicFormTest : public sprite_test::SpriteFixture {
 protected:
  // An image item showing a w x h image of colour, hit-testable.
  ZGLBasicForm::Image* AddImage(ZGLBasicForm& form, const char16_t* id, int w, int h, uint32_t colour, float x = 0,
                                float y = 0) {
    m_images.push_back(sprite_test::MakeImage(w, h, colour));
    auto* item = new ZGLBasicForm::Image;
    item->SetImage(m_images.back().get());
    item->EnableHit(true);
    item->m_position = {x, y};
    form.AddItem(item, id);
    return item;
  }
  // An image set of frames named by ids, each a 4 x 4 image of its own.
  ZGLBasicFormImageSet& MakeSet(std::initializer_list<const char16_t*> ids, int w = 4, int h = 4) {
    m_sets.push_back(std::make_unique<ZGLBasicFormImageSet>());
    ZGLBasicFormImageSet& set = *m_sets.back();
    for (const char16_t* id : ids) {
      m_images.push_back(sprite_test::MakeImage(w, h, 0xFF000000u | static_cast<uint32_t>(m_images.size())));
      set.resourceIds.emplace_back(id);
      set.images.push_back(m_images.back().get());
      set.frameIds.emplace_back(id);
    }
    return set;
  }
  ZGLImageObject* FrameOf(const ZGLBasicFormImageSet& set, const char16_t* id) {
    return set.images[static_cast<unsigned>(set.FindFrame(id))];
  }

  std::vector<std::unique_ptr<ZGLMultiImage>> m_images;
  std::vector<std::unique_ptr<ZGLBasicFormImageSet>> m_sets;
};

// --- Form.

TEST_F(BasicFormTest, ItemsWithOneIdAreAllDrawnAndTheFirstItemEndsOnTop) {
  ZGLBasicForm form;
  ZGLBasicForm::Image* first = AddImage(form, u"same", 4, 4, 0xFFFF0000);
  ZGLBasicForm::Image* second = AddImage(form, u"same", 4, 4, 0xFF00FF00);
  AddImage(form, nullptr, 4, 4, 0xFF0000FF);
  ZGLDrawImageParamList list;
  form.DrawTo(&list);
  ASSERT_EQ(list.GetCount(), 3u);
  EXPECT_EQ(list.GetImages()[2], first->GetImage());
  EXPECT_EQ(list.GetImages()[1], second->GetImage());
  ZGLBasicForm::Item* found = form.FindItem(u"same");
  EXPECT_TRUE(found == first || found == second);
  S2DVector local;
  EXPECT_EQ(form.FindItemAt(&local, {1.0f, 1.0f}), first);
}

TEST_F(BasicFormTest, PathsGoThroughSubFormsOnly) {
  ZGLBasicForm form;
  AddImage(form, u"plain", 4, 4, 0xFFFF0000);
  auto* inner = new ZGLBasicForm;
  ZGLBasicForm::Image* deep = AddImage(*inner, u"deep", 4, 4, 0xFFFF0000);
  form.AddItem(new ZGLBasicForm::SubForm(inner), u"sub");
  EXPECT_EQ(form.FindItem(u"sub\\deep"), deep);
  EXPECT_EQ(form.FindItem(u"\\sub\\deep"), deep);
  EXPECT_EQ(form.FindItem(u"plain\\deep"), nullptr);
  EXPECT_EQ(form.FindItem(u"sub\\none"), nullptr);
  EXPECT_EQ(form.FindItem(u"\\plain"), form.FindItem(u"plain"));
}

TEST_F(BasicFormTest, TheCapturedItemIsHitWhereverThePointLies) {
  ZGLBasicForm form;
  CommandSprite sprite;
  form.SetFormedSprite(&sprite);
  ZGLBasicForm::Image* image = AddImage(form, u"a", 4, 4, 0xFFFF0000, 10, 10);
  S2DVector local;
  EXPECT_EQ(form.HitTestItem(&local, {100.0f, 100.0f}), nullptr);
  image->SetCapture();
  EXPECT_EQ(sprite.captures, 1);
  EXPECT_EQ(form.HitTestItem(&local, {100.0f, 50.0f}), image);
  EXPECT_EQ(local.x, 90.0f);
  EXPECT_EQ(local.y, 40.0f);
  image->ReleaseCapture();
  EXPECT_EQ(sprite.releases, 1);
  EXPECT_EQ(form.HitTestItem(&local, {100.0f, 100.0f}), nullptr);
}

TEST_F(BasicFormTest, PlainImagesAndFlattenedItemsAreNotHit) {
  ZGLBasicForm form;
  ZGLBasicForm::Image* image = AddImage(form, u"a", 4, 4, 0xFFFF0000);
  image->EnableHit(false);
  EXPECT_FALSE(form.HitTest({1.0f, 1.0f}));
  image->EnableHit(true);
  EXPECT_TRUE(form.HitTest({1.0f, 1.0f}));
  // A zoom of zero maps every point to the origin: nothing is hit.
  image->m_zoom = {0.0f, 1.0f};
  EXPECT_FALSE(form.HitTest({0.0f, 0.0f}));
  image->m_zoom = {1.0f, 1.0f};
  image->m_rotation = 90.0f;  // local (x, y) lands at (-y, x)
  EXPECT_TRUE(form.HitTest({-1.0f, 1.0f}));
  EXPECT_FALSE(form.HitTest({1.0f, 1.0f}));
}

TEST_F(BasicFormTest, CommandsCarryTheirAttributesAndNeedAnId) {
  ZGLBasicForm form;
  CommandSprite sprite;
  form.SetFormedSprite(&sprite);
  auto* named = new ZGLBasicForm::Button;
  form.AddItem(named, u"ok");
  auto* anonymous = new ZGLBasicForm::Button;
  form.AddItem(anonymous, nullptr);
  EXPECT_TRUE(named->OnButtonDown({0, 0}, 0));
  EXPECT_TRUE(anonymous->OnButtonDown({0, 0}, 0));
  ASSERT_EQ(sprite.commands.size(), 1u);
  EXPECT_EQ(sprite.commands[0].id, u"ok");
  EXPECT_EQ(sprite.commands[0].param, 1u);
  EXPECT_FALSE(sprite.commands[0].overwritable);
  struct Case {
    const char16_t* text;
    int32_t param;
    uint64_t code;
    int priority;
    bool overwritable;
  };
  const Case cases[] = {
      {u"code=\"5\" priority=\"2\" overwitable=\"true\"", -1, 5, 2, true},
      {u"overwitable=\"yes\"", 3, 0, 0, false},
      {u"overwritable=\"true\"", 3, 0, 0, false},
      {u"", 0, 0, 0, false},
  };
  for (const Case& c : cases) {
    sprite.commands.clear();
    EXPECT_TRUE(form.InvokeCommand(named, c.param, c.text));
    ASSERT_EQ(sprite.commands.size(), 1u);
    EXPECT_EQ(sprite.commands[0].param, static_cast<uint64_t>(static_cast<int64_t>(c.param)));
    EXPECT_EQ(sprite.commands[0].code, c.code);
    EXPECT_EQ(sprite.commands[0].priority, c.priority);
    EXPECT_EQ(sprite.commands[0].overwritable, c.overwritable);
  }
}

class RecordingListener : public ZGLBasicForm::ItemInteractive {
 public:
  bool OnItemCommand(ZGLBasicForm::Item* item, int32_t param, const char16_t*) override {
    items.push_back(item);
    params.push_back(param);
    return handle;
  }
  bool OnButtonDown(ZGLBasicForm::Item*, const S2DVector&, int) override {
    ++downs;
    return false;
  }
  std::vector<ZGLBasicForm::Item*> items;
  std::vector<int32_t> params;
  int downs = 0;
  bool handle = false;
};

TEST_F(BasicFormTest, NestedCommandsAskTheSubFormsListenerThenTheTopForm) {
  ZGLBasicForm form;
  CommandSprite sprite;
  form.SetFormedSprite(&sprite);
  auto* inner = new ZGLBasicForm;
  auto* button = new ZGLBasicForm::Button;
  inner->AddItem(button, nullptr);
  auto* sub = new ZGLBasicForm::SubForm(inner);
  RecordingListener listener;
  sub->m_pListener = &listener;
  form.AddItem(sub, u"sub");
  button->OnButtonDown({0, 0}, 0);
  ASSERT_EQ(listener.items.size(), 1u);
  EXPECT_EQ(listener.items[0], button);
  EXPECT_TRUE(sprite.commands.empty());  // the button has no id
  auto* named = new ZGLBasicForm::Button;
  inner->AddItem(named, u"n");
  listener.handle = true;
  named->OnButtonDown({0, 0}, 0);
  EXPECT_TRUE(sprite.commands.empty());
  listener.handle = false;
  named->OnButtonDown({0, 0}, 0);
  ASSERT_EQ(sprite.commands.size(), 1u);
  EXPECT_EQ(sprite.commands[0].id, u"n");
}

// --- Animations.

TEST_F(BasicFormTest, AnimationsFollowTheirKeys) {
  ZGLBasicForm form;
  ZGLBasicForm::Image* image = AddImage(form, u"a", 4, 4, 0xFFFF0000);
  auto* animation = new ZGLBasicForm::ItemAnimation(image);
  const S2DVector target = {100.0f, 50.0f};
  const S2DVector zoom = {3.0f, 5.0f};
  animation->AddKey(100, &target, nullptr, &zoom, 1.0f, 1.0f);
  form.AddAnimation(animation);
  EXPECT_EQ(form.FindItemAnimation(image), animation);
  EXPECT_TRUE(form.FrameUpdate(50));
  EXPECT_FLOAT_EQ(image->m_position.x, 50.0f);
  EXPECT_FLOAT_EQ(image->m_position.y, 25.0f);
  EXPECT_FLOAT_EQ(image->m_zoom.x, 2.0f);
  EXPECT_FLOAT_EQ(image->m_zoom.y, 3.0f);
  EXPECT_TRUE(form.IsUpdated());
  form.SetUpdated(false);
  EXPECT_TRUE(form.FrameUpdate(60));  // past the end: flushed and removed
  EXPECT_EQ(image->m_position.x, 100.0f);
  EXPECT_EQ(form.GetAnimationCount(), 0u);
  EXPECT_EQ(form.FindItemAnimation(image), nullptr);
  EXPECT_FALSE(form.FrameUpdate(10));
}

TEST_F(BasicFormTest, AnimationEdgeCases) {
  ZGLBasicForm form;
  ZGLBasicForm::Image* image = AddImage(form, u"a", 4, 4, 0xFFFF0000);
  image->m_nTransparency = 0;
  auto* animation = new ZGLBasicForm::ItemAnimation(image);
  const S2DVector p1 = {10.0f, 0.0f};
  const S2DVector p2 = {20.0f, 0.0f};
  const S2DVector p3 = {40.0f, 0.0f};
  const int32_t invisible = 256;
  animation->AddKey(0, &p1, nullptr, nullptr, 0.0f, 2.0f);       // reached at once
  animation->AddKey(100, nullptr, nullptr, nullptr, 1.0f, 1.0f);  // holds
  animation->AddKey(100, &p2, nullptr, nullptr, 1.0f, 1.0f);
  animation->AddKey(100, &p3, &invisible, nullptr, 0.0f, 2.0f);
  form.AddAnimation(animation);
  form.FrameUpdate(0);
  EXPECT_EQ(animation->GetSegment(), 1u);
  EXPECT_FLOAT_EQ(image->m_position.x, 10.0f);
  form.FrameUpdate(50);
  EXPECT_FLOAT_EQ(image->m_position.x, 10.0f);
  EXPECT_EQ(image->m_nTransparency, 0);
  // 50 + 160 ms: the hold and the move to 20 are skipped in one tick.
  form.FrameUpdate(160);
  EXPECT_EQ(animation->GetSegment(), 3u);
  // Ease 0, 2 at t = 0.1: the offset grows as t^2 (starting at rest), the
  // transparency linearly.
  const float t = 0.1f;
  EXPECT_NEAR(image->m_position.x, 20.0f + 20.0f * t * t, 1e-4);
  EXPECT_EQ(image->m_nTransparency, 26);
  form.FrameUpdate(1000);
  EXPECT_EQ(image->m_position.x, 40.0f);
  EXPECT_EQ(image->m_nTransparency, 256);
  EXPECT_EQ(form.GetAnimationCount(), 0u);
}

TEST_F(BasicFormTest, FinishingAnItemsAnimationsPutsItAtTheirEndAndLeavesTheOthers) {
  ZGLBasicForm form;
  ZGLBasicForm::Image* moved = AddImage(form, u"a", 4, 4, 0xFFFF0000);
  ZGLBasicForm::Image* other = AddImage(form, u"b", 4, 4, 0xFFFF0000);
  const S2DVector first = {10.0f, 0.0f};
  const S2DVector last = {30.0f, 6.0f};
  const int32_t half = 128;
  auto* a1 = new ZGLBasicForm::ItemAnimation(moved);
  a1->AddKey(100, &first, nullptr, nullptr, 1.0f, 1.0f);
  auto* b = new ZGLBasicForm::ItemAnimation(other);
  b->AddKey(100, &last, nullptr, nullptr, 1.0f, 1.0f);
  auto* a2 = new ZGLBasicForm::ItemAnimation(moved);
  a2->AddKey(200, &last, &half, nullptr, 1.0f, 1.0f);
  form.AddAnimation(a1);
  form.AddAnimation(b);
  form.AddAnimation(a2);
  form.FrameUpdate(50);
  EXPECT_TRUE(form.FinishItemAnimation(moved));
  // The animations in list order: the last one's end is where the item stays.
  EXPECT_EQ(moved->m_position.x, 30.0f);
  EXPECT_EQ(moved->m_position.y, 6.0f);
  EXPECT_EQ(moved->m_nTransparency, 128);
  EXPECT_EQ(form.FindItemAnimation(moved), nullptr);
  EXPECT_EQ(form.GetAnimationCount(), 1u);
  EXPECT_FALSE(form.FinishItemAnimation(moved));
  form.FrameUpdate(25);
  EXPECT_FLOAT_EQ(other->m_position.x, 22.5f);
  EXPECT_EQ(moved->m_position.x, 30.0f);
  form.FrameUpdate(25);
  EXPECT_EQ(form.GetAnimationCount(), 0u);
}

TEST_F(BasicFormTest, AnAnimationWhoseItemDiesGoesWithoutTouchingIt) {
  ZGLBasicForm form;
  auto image = std::make_unique<ZGLBasicForm::Image>();
  auto* animation = new ZGLBasicForm::ItemAnimation(image.get());
  const S2DVector target = {5.0f, 5.0f};
  animation->AddKey(100, &target, nullptr, nullptr, 1.0f, 1.0f);
  form.AddAnimation(animation);
  form.FrameUpdate(10);
  EXPECT_EQ(form.GetAnimationCount(), 1u);
  image.reset();
  form.FrameUpdate(10);
  EXPECT_EQ(form.GetAnimationCount(), 0u);
}

// --- Image items.

TEST_F(BasicFormTest, ButtonFramesFallBackToNormalThenToTheFirstFrame) {
  ZGLBasicForm form;
  const ZGLBasicFormImageSet& onlyNormal = MakeSet({u"other", u"normal"});
  const ZGLBasicFormImageSet& noNormal = MakeSet({u"first", u"second"});
  const ZGLBasicFormImageSet& full =
      MakeSet({u"normal", u"focus", u"pushed", u"pushed_focus", u"pushing", u"disable", u"pushed_disable"});
  for (int state = 0; state <= 6; ++state) {
    ZGLBasicForm::Button button;
    button.SetImageSet(&onlyNormal);
    button.SetButtonState(state);
    EXPECT_EQ(button.GetImage(), onlyNormal.images[1]) << state;
    button.SetImageSet(&noNormal);
    button.SetButtonState(state);
    EXPECT_EQ(button.GetImage(), noNormal.images[0]) << state;
    button.SetImageSet(&full);
    button.SetButtonState(state);
    EXPECT_EQ(button.GetImage(), full.images[static_cast<unsigned>(state)]) << state;
  }
}

TEST_F(BasicFormTest, ButtonsAndCheckBoxesKeepTheirState) {
  ZGLBasicForm form;
  CommandSprite sprite;
  form.SetFormedSprite(&sprite);
  const ZGLBasicFormImageSet& set =
      MakeSet({u"normal", u"focus", u"pushed", u"pushed_focus", u"pushing", u"disable", u"pushed_disable"});
  auto* check = new ZGLBasicForm::Button(true);
  check->SetImageSet(&set);
  form.AddItem(check, u"check");
  auto* button = new ZGLBasicForm::Button(false);
  button->SetImageSet(&set);
  form.AddItem(button, u"button");
  for (int press = 0; press < 2; ++press) {
    check->OnMouseMove({1, 1});
    EXPECT_TRUE(check->OnButtonDown({1, 1}, 0));
    EXPECT_EQ(check->GetButtonState(), ZGLBasicForm::Button::statePressing);
    EXPECT_TRUE(check->OnButtonUp({1, 1}, 0));
  }
  EXPECT_FALSE(check->IsChecked());
  EXPECT_EQ(check->GetButtonState(), ZGLBasicForm::Button::stateHovered);
  EXPECT_EQ(check->GetPressCount(), 2);
  check->OnButtonDown({1, 1}, 0);
  check->OnButtonUp({1, 1}, 0);
  check->OnMouseLeave();
  EXPECT_TRUE(check->IsChecked());
  EXPECT_EQ(check->GetImage(), FrameOf(set, u"pushed"));
  button->OnButtonDown({1, 1}, 0);
  button->OnButtonUp({1, 1}, 0);
  EXPECT_FALSE(button->IsChecked());
  EXPECT_EQ(sprite.commands.size(), 4u);  // issued on each press
  // Disabled: presses are ignored, the listener still hears them.
  RecordingListener listener;
  button->m_pListener = &listener;
  button->SetDisabled(true);
  EXPECT_EQ(button->GetImage(), FrameOf(set, u"disable"));
  EXPECT_FALSE(button->OnButtonDown({1, 1}, 0));
  EXPECT_EQ(listener.downs, 1);
  EXPECT_EQ(button->GetPressCount(), 1);
  EXPECT_EQ(sprite.commands.size(), 4u);
  check->SetDisabled(true);
  EXPECT_EQ(check->GetImage(), FrameOf(set, u"pushed_disable"));
  // The right button does nothing for an enabled button either.
  button->SetDisabled(false);
  EXPECT_FALSE(button->OnButtonDown({1, 1}, 1));
  EXPECT_EQ(button->GetPressCount(), 1);
}

TEST_F(BasicFormTest, GaugesShowTheirFraction) {
  struct Case {
    bool vertical;
    bool inverse;
    int32_t position;
    int32_t range;
    bool drawn;
    ZGLImageRect source;
    float offsetX;
    float offsetY;
  };
  const Case cases[] = {
      {false, false, 0, 256, false, {}, 0, 0},
      {false, false, 300, 256, true, {0, 0, 20, 10}, 0, 0},
      {false, false, 7, 0, true, {0, 0, 20, 10}, 0, 0},
      {false, false, 128, 256, true, {0, 0, 10, 10}, 0, 0},
      {false, true, 128, 256, true, {10, 0, 10, 10}, 10, 0},
      {true, false, 64, 256, true, {0, 0, 20, 2}, 0, 0},
      {true, true, 64, 256, true, {0, 8, 20, 2}, 0, 8},
  };
  for (const Case& c : cases) {
    auto image = sprite_test::MakeImage(20, 10, 0xFFFFFFFF);
    ZGLBasicForm::GaugeBar gauge(c.vertical, c.inverse);
    gauge.SetImage(image.get());
    gauge.m_position = {5.0f, 7.0f};
    gauge.SetScrollRange(c.range);
    gauge.SetScrollPos(c.position);
    ZGLDrawImageParamList list;
    gauge.DrawTo(&list);
    ASSERT_EQ(list.GetCount(), c.drawn ? 1u : 0u) << c.position;
    if (!c.drawn) {
      continue;
    }
    const ZGLImageRect& source = list.GetSourceRects()[0];
    EXPECT_EQ(source.x, c.source.x);
    EXPECT_EQ(source.y, c.source.y);
    EXPECT_EQ(source.w, c.source.w);
    EXPECT_EQ(source.h, c.source.h);
    const ZGLAffine* affine = list.GetParams()[0].pAffine;
    ASSERT_NE(affine, nullptr);
    EXPECT_EQ(affine->a13, 5.0f + c.offsetX);
    EXPECT_EQ(affine->a23, 7.0f + c.offsetY);
  }
}

TEST_F(BasicFormTest, TrackBarsMoveByClickAndDrag) {
  ZGLBasicForm form;
  CommandSprite sprite;
  form.SetFormedSprite(&sprite);
  const ZGLBasicFormImageSet& set = MakeSet({u"normal", u"focus", u"disable"}, 10, 4);
  auto* bar = new ZGLBasicForm::TrackBar(false);
  bar->SetImageSet(&set);
  bar->SelectImageByName(u"normal", nullptr, 0);
  bar->m_rect = {0, 0, 110, 4};
  bar->SetScrollRange(100);
  form.AddItem(bar, u"bar");
  auto* gauge = new ZGLBasicForm::GaugeBar(false, false);
  form.AddItem(gauge, nullptr);
  bar->SetGauge(gauge);
  EXPECT_TRUE(bar->HitTest({105.0f, 1.0f}));
  EXPECT_FALSE(bar->HitTest({111.0f, 1.0f}));
  // A click off the knob centres the knob on the point.
  EXPECT_TRUE(bar->OnButtonDown({55.0f, 2.0f}, 0));
  EXPECT_EQ(bar->GetScrollPos(), 50);
  EXPECT_EQ(gauge->GetScrollPos(), 50);
  ASSERT_EQ(sprite.commands.size(), 1u);
  EXPECT_EQ(sprite.commands[0].param, 50u);
  EXPECT_TRUE(sprite.commands[0].overwritable);
  EXPECT_FALSE(bar->IsDragging());
  // A press on the knob drags it.
  EXPECT_TRUE(bar->OnButtonDown({52.0f, 2.0f}, 0));
  EXPECT_TRUE(bar->IsDragging());
  EXPECT_EQ(form.GetCapturedItem(), bar);
  bar->OnMouseMove({72.0f, 30.0f});
  EXPECT_EQ(bar->GetScrollPos(), 70);
  EXPECT_EQ(bar->GetImage(), FrameOf(set, u"focus"));
  bar->OnMouseMove({500.0f, 2.0f});
  EXPECT_EQ(bar->GetScrollPos(), 100);
  EXPECT_TRUE(bar->OnButtonUp({0.0f, 0.0f}, 0));
  EXPECT_EQ(form.GetCapturedItem(), nullptr);
  // The same position again tells nobody.
  const size_t told = sprite.commands.size();
  bar->SetPositionNotify(100);
  EXPECT_EQ(sprite.commands.size(), told);
  bar->SetDisabled(true);
  EXPECT_EQ(bar->GetImage(), FrameOf(set, u"disable"));
  EXPECT_TRUE(bar->OnButtonDown({5.0f, 2.0f}, 0) == false);
  EXPECT_EQ(bar->GetScrollPos(), 100);
}

TEST_F(BasicFormTest, ATrackBarNoLongerThanItsKnobNeverMoves) {
  ZGLBasicForm form;
  const ZGLBasicFormImageSet& set = MakeSet({u"normal"}, 10, 4);
  auto* bar = new ZGLBasicForm::TrackBar(false);
  bar->SetImageSet(&set);
  bar->SelectImageByName(u"normal", nullptr, 0);
  bar->m_rect = {0, 0, 10, 4};
  bar->SetScrollRange(100);
  bar->SetScrollPos(30);
  form.AddItem(bar, u"bar");
  bar->OnButtonDown({9.0f, 1.0f}, 0);
  EXPECT_EQ(bar->GetScrollPos(), 30);
  bar->OnMouseMove({100.0f, 1.0f});
  EXPECT_EQ(bar->GetScrollPos(), 30);
}

// --- Container items.

TEST_F(BasicFormTest, StretchFramesStretchTheirMiddleCells) {
  struct Case {
    std::vector<const char16_t*> parts;
    int32_t width;
    int32_t height;
    // The x scale of each drawn part, in order.
    std::vector<float> scales;
  };
  const Case cases[] = {
      // Sides in column 1 and 3 take the stretch, the centre keeps its width.
      {{u"upper_left", u"upper_center_l", u"upper_center", u"upper_center_r", u"upper_right"}, 44, 4,
       {1.0f, 4.0f, 1.0f, 4.0f, 1.0f}},
      // Only the centre: it takes the whole middle span.
      {{u"upper_left", u"upper_center", u"upper_right"}, 44, 4, {1.0f, 9.0f, 1.0f}},
      // Narrower than the corners: the middle keeps its minimum.
      {{u"upper_left", u"upper_center_l", u"upper_center", u"upper_center_r", u"upper_right"}, 2, 4,
       {1.0f, 0.0f, 1.0f, 0.0f, 1.0f}},
      // No middle: nothing stretches.
      {{u"upper_left", u"upper_right"}, 44, 4, {1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    ZGLBasicFormImageSet& set = MakeSet({});
    for (const char16_t* part : c.parts) {
      m_images.push_back(sprite_test::MakeImage(4, 4, 0xFFFFFFFF));
      set.resourceIds.emplace_back(part);
      set.images.push_back(m_images.back().get());
      set.frameIds.emplace_back(part);
    }
    ZGLBasicForm::StretchFrame frame;
    frame.SetImageSet(&set);
    frame.SetDrawSize(c.width, c.height);
    ZGLDrawImageParamList list;
    frame.DrawTo(&list);
    ASSERT_EQ(list.GetCount(), c.scales.size());
    for (unsigned i = 0; i < list.GetCount(); ++i) {
      EXPECT_FLOAT_EQ(list.GetParams()[i].pAffine->a11, c.scales[i]) << i;
    }
  }
  // A back frame alone covers the draw size less its margins.
  ZGLBasicFormImageSet& back = MakeSet({u"back_frame"}, 4, 4);
  ZGLBasicForm::StretchFrame frame;
  frame.SetImageSet(&back);
  frame.SetDrawSize(40, 20);
  frame.SetBackMargins(2, 3, 6, 1);
  ZGLDrawImageParamList list;
  frame.DrawTo(&list);
  ASSERT_EQ(list.GetCount(), 1u);
  const ZGLAffine* affine = list.GetParams()[0].pAffine;
  EXPECT_FLOAT_EQ(affine->a11, 32.0f / 4.0f);
  EXPECT_FLOAT_EQ(affine->a22, 16.0f / 4.0f);
  EXPECT_FLOAT_EQ(affine->a13, 2.0f);
  EXPECT_FLOAT_EQ(affine->a23, 3.0f);
}

std::vector<double> ReadReferenceValues(std::istringstream& in, int count) {
  std::vector<double> values;
  std::string word;
  for (int i = 0; i < count && in >> word; ++i) {
    values.push_back(std::strtod(word.c_str(), nullptr));
  }
  return values;
}

// Item affines and stretch-frame placements against basic_form_reference.py.
TEST_F(BasicFormTest, PlacementsMatchTheReference) {
  std::string output;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikglx/sprite/basic_form_reference.py"), {}, output),
            0)
      << output;
  std::istringstream lines(output);
  std::string line;
  int affines = 0;
  int frames = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    std::string kind;
    std::string colon;
    in >> kind;
    if (kind == "A") {
      const std::vector<double> v = ReadReferenceValues(in, 7);
      in >> colon;
      const std::vector<double> expected = ReadReferenceValues(in, 6);
      ZGLBasicForm::Item item;
      item.m_position = {static_cast<float>(v[0]), static_cast<float>(v[1])};
      item.m_center = {static_cast<float>(v[2]), static_cast<float>(v[3])};
      item.m_zoom = {static_cast<float>(v[4]), static_cast<float>(v[5])};
      item.m_rotation = static_cast<float>(v[6]);
      const ZGLAffine a = item.GetAffine();
      const float got[6] = {a.a11, a.a21, a.a12, a.a22, a.a13, a.a23};
      for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(got[i], static_cast<float>(expected[static_cast<size_t>(i)])) << line << " at " << i;
      }
      ++affines;
    } else if (kind == "S") {
      const std::vector<double> v = ReadReferenceValues(in, 12);
      in >> colon;
      int32_t cols[5];
      int32_t rows[5];
      for (int i = 0; i < 5; ++i) {
        cols[i] = static_cast<int32_t>(v[static_cast<size_t>(i)]);
        rows[i] = static_cast<int32_t>(v[static_cast<size_t>(i) + 5]);
      }
      // Each present cell's part at its column's width and its row's height.
      static const char16_t* const kNames[16] = {
          u"upper_left", u"upper_center_l", u"upper_center", u"upper_center_r", u"upper_right", u"left_upper",
          u"left", u"left_under", u"right_upper", u"right", u"right_under", u"under_left", u"under_center_l",
          u"under_center", u"under_center_r", u"under_right"};
      static const int kCell[16][2] = {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {0, 1}, {0, 2}, {0, 3},
                                       {4, 1}, {4, 2}, {4, 3}, {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}};
      ZGLBasicFormImageSet& set = MakeSet({});
      for (int part = 0; part < 16; ++part) {
        const int32_t w = cols[kCell[part][0]];
        const int32_t h = rows[kCell[part][1]];
        if (w > 0 && h > 0) {
          m_images.push_back(sprite_test::MakeImage(w, h, 0xFFFFFFFF));
          set.resourceIds.emplace_back(kNames[part]);
          set.images.push_back(m_images.back().get());
          set.frameIds.emplace_back(kNames[part]);
        }
      }
      ZGLBasicForm::StretchFrame frame;
      frame.SetImageSet(&set);
      frame.SetDrawSize(static_cast<int32_t>(v[10]), static_cast<int32_t>(v[11]));
      ZGLDrawImageParamList list;
      frame.DrawTo(&list);
      unsigned drawn = 0;
      std::string partText;
      while (in >> partText) {
        const std::vector<double> expected = ReadReferenceValues(in, 4);
        ASSERT_LT(drawn, list.GetCount()) << line;
        const int part = std::stoi(partText);
        EXPECT_EQ(list.GetImages()[drawn], set.images[static_cast<unsigned>(set.FindFrame(kNames[part]))]) << line;
        const ZGLAffine* a = list.GetParams()[drawn].pAffine;
        EXPECT_EQ(a->a13, static_cast<float>(expected[0])) << line << " part " << part;
        EXPECT_EQ(a->a23, static_cast<float>(expected[1])) << line << " part " << part;
        EXPECT_EQ(a->a11, static_cast<float>(expected[2])) << line << " part " << part;
        EXPECT_EQ(a->a22, static_cast<float>(expected[3])) << line << " part " << part;
        ++drawn;
      }
      EXPECT_EQ(drawn, list.GetCount()) << line;
      ++frames;
    }
  }
  EXPECT_EQ(affines, 5);
  EXPECT_EQ(frames, 5);
}

// A sub-form of a 40 x 200 content in a 40 x 50 buffer.
struct ScrollingForm {
  ZGLBasicForm form;
  ZGLBasicForm* inner = new ZGLBasicForm;
  ZGLBasicForm::SubForm* sub = new ZGLBasicForm::SubForm(inner);
  CommandSprite sprite;
  explicit ScrollingForm(bool buffered, bool vertical = true, int32_t contentHeight = 200) {
    inner->SetRect({0, 0, 40, contentHeight});
    if (buffered) {
      sub->CreateBuffer(40, 50);
    }
    sub->SetScrollable(true, vertical);
    form.AddItem(sub, u"sub");
    form.SetFormedSprite(&sprite);
  }
};

TEST_F(BasicFormTest, SubFormsScrollWithinTheirContent) {
  ScrollingForm small(true, true, 30);
  small.sub->SetScroll({0.0f, 100.0f}, true);
  EXPECT_EQ(small.sub->GetScroll().y, 0.0f);
  ScrollingForm big(true);
  EXPECT_TRUE(big.sub->OnMouseWheel({5.0f, 5.0f}, 1.0f));
  EXPECT_EQ(big.sub->GetScroll().y, 32.0f);
  big.sub->OnMouseWheel({5.0f, 5.0f}, 10.0f);
  EXPECT_EQ(big.sub->GetScroll().y, 150.0f);
  big.sub->OnMouseWheel({5.0f, 5.0f}, -20.0f);
  EXPECT_EQ(big.sub->GetScroll().y, 0.0f);
  // A drag up by 20 and sideways by 15 scrolls down by 20 only.
  EXPECT_TRUE(big.sub->OnButtonDown({10.0f, 40.0f}, 0));
  EXPECT_EQ(big.form.GetCapturedItem(), big.sub);
  big.sub->OnMouseMove({25.0f, 20.0f});
  EXPECT_EQ(big.sub->GetScroll().x, 0.0f);
  EXPECT_EQ(big.sub->GetScroll().y, 20.0f);
  EXPECT_TRUE(big.sub->OnButtonUp({25.0f, 20.0f}, 0));
  EXPECT_EQ(big.form.GetCapturedItem(), nullptr);
  // Unbuffered: neither wheel nor drag moves it.
  ScrollingForm flat(false);
  EXPECT_FALSE(flat.sub->OnMouseWheel({5.0f, 5.0f}, 1.0f));
  EXPECT_FALSE(flat.sub->OnButtonDown({10.0f, 40.0f}, 0));
  EXPECT_EQ(flat.sub->GetScroll().y, 0.0f);
}

TEST_F(BasicFormTest, ATrackBarScrollsItsSubFormAndFollowsIt) {
  ScrollingForm scrolling(true);
  auto* bar = new ZGLBasicForm::TrackBar(true);
  bar->m_rect = {0, 0, 4, 100};
  scrolling.form.AddItem(bar, u"bar");
  scrolling.sub->SetScrollBar(bar);
  EXPECT_EQ(bar->GetScrollRange(), 150);
  bar->SetPositionNotify(75);
  EXPECT_EQ(scrolling.sub->GetScroll().y, 75.0f);
  scrolling.sub->OnMouseWheel({1.0f, 1.0f}, 1.0f);
  EXPECT_EQ(bar->GetScrollPos(), 107);
}

TEST_F(BasicFormTest, ABufferedSubFormPaintsItsScrolledContent) {
  ScrollingForm scrolling(true);
  // Red at the top of the content, green from y = 100 on.
  m_images.push_back(sprite_test::MakeImage(40, 100, 0xFFFF0000));
  auto* top = new ZGLBasicForm::Image;
  top->SetImage(m_images.back().get());
  scrolling.inner->AddItem(top, u"top");
  m_images.push_back(sprite_test::MakeImage(40, 100, 0xFF00FF00));
  auto* bottom = new ZGLBasicForm::Image;
  bottom->SetImage(m_images.back().get());
  bottom->m_position = {0.0f, 100.0f};
  scrolling.inner->AddItem(bottom, u"bottom");
  scrolling.sub->SetScroll({0.0f, 80.0f}, false);
  ZGLDrawImageParamList list;
  scrolling.form.DrawTo(&list);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetImages()[0], scrolling.sub->GetBufferImage());
  ZGLImageObject* buffer = scrolling.sub->GetBufferImage();
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 5, 5), 0xFFFF0000u);
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 5, 19), 0xFFFF0000u);
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 5, 20), 0xFF00FF00u);
  EXPECT_EQ(paint_test::ReadPaintPixel(*buffer, 39, 49), 0xFF00FF00u);
}

TEST_F(BasicFormTest, AMaskedSubFormTakesTheAlphaOfItsMask) {
  ZGLBasicForm form;
  auto* inner = new ZGLBasicForm;
  inner->SetRect({0, 0, 4, 2});
  m_images.push_back(sprite_test::MakeImage(4, 2, 0xFF8040C0));
  auto* content = new ZGLBasicForm::Image;
  content->SetImage(m_images.back().get());
  inner->AddItem(content, nullptr);
  auto* sub = new ZGLBasicForm::SubForm(inner);
  auto mask = sprite_test::MakeImage(4, 2, 0);
  paint_test::WritePaintPixels(*mask, {0xFF000000, 0x80000000, 0x00000000, 0xFF000000, 0, 0, 0, 0x40000000});
  ASSERT_TRUE(sub->CreateMaskedBuffer(mask.get()));
  form.AddItem(sub, u"sub");
  ZGLDrawImageParamList list;
  form.DrawTo(&list);
  ASSERT_EQ(list.GetCount(), 1u);
  EXPECT_EQ(list.GetImages()[0], sub->GetMaskedImage());
  const std::vector<uint32_t> pixels = paint_test::ReadPaintPixels(*sub->GetMaskedImage());
  EXPECT_EQ(pixels[0], 0xFF8040C0u);
  EXPECT_EQ(pixels[1], 0x80402060u);
  EXPECT_EQ(pixels[2], 0u);
  EXPECT_EQ(pixels[7], 0x40201030u);
}

TEST_F(BasicFormTest, HostedSpriteCommandsReachTheNearestFormedSprite) {
  ZGLBasicForm form;
  CommandSprite sprite;
  form.SetFormedSprite(&sprite);
  auto* inner = new ZGLBasicForm;
  auto* item = new ZGLBasicForm::Sprite;
  auto* hosted = new ZGLSprite;
  hosted->SetID(u"link");
  item->SetSprite(hosted);
  inner->AddItem(item, u"text");
  form.AddItem(new ZGLBasicForm::SubForm(inner), u"sub");
  EXPECT_TRUE(hosted->BubbleCommand(u"go", 3, 4, 5, true));
  ASSERT_EQ(sprite.commands.size(), 1u);
  EXPECT_EQ(sprite.commands[0].id, u"link\\go");
  EXPECT_EQ(sprite.commands[0].param, 3u);
  EXPECT_TRUE(sprite.commands[0].overwritable);
}

}  // namespace basic_form_test_cases
