// The child list: priority order, moving and copying children, owned and
// weak children, detaching and removing, paths, and walks that change the
// list under them.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_sharable_mutex.h"
#include "common/zorvikglx/sprite/zglx_sprite.h"
#include "sprite_test_support.h"
#include "support/trace_capture.h"

namespace sprite_tree_test {

using namespace ZorvikGL;
using sprite_test::LoggingSprite;

class SpriteTreeTest : public sprite_test::SpriteFixture {};

// Gives the child list from front to back as text, with '-' for an entry whose sprite is gone. The
// tests use one-letter IDs, so a letter's position is the child's index.
std::string ChildIDs(ZGLSprite& parent) {
  std::string ids;
  for (unsigned i = 0; i < parent.GetChildCount(); ++i) {
    ZGLSprite* child = parent.GetChildAt(i);
    if (child == nullptr) {
      ids += '-';
      continue;
    }
    for (char16_t c : child->GetID()) {
      ids += static_cast<char>(c);
    }
  }
  return ids;
}

TEST_F(SpriteTreeTest, PrioritiesOrderTheListAndTheLowestIsDrawnLast) {
  std::vector<std::string> log;
  ZGLSprite root;
  LoggingSprite a("a", &log), b("b", &log), c("c", &log);
  a.ChangePriority(5);
  b.ChangePriority(1);
  c.ChangePriority(3);
  root.AddChild(&a);
  root.AddChild(&b);
  root.AddChild(&c);
  // The list runs from the lowest priority to the highest: b 1, c 3, a 5. Drawing walks it from
  // the back, so a comes first and b ends up on top.
  EXPECT_EQ(ChildIDs(root), "bca");
  EXPECT_EQ(a.GetParent(), &root);
  paint_test::RecordingPainter painter;
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  EXPECT_EQ(log, (std::vector<std::string>{"a:draw", "a:after", "c:draw", "c:after", "b:draw", "b:after"}));
}

// The newest of several equals need not come first. With {0, 0, 0} the list is "ba" when c
// arrives; c goes before a, the entry in the middle, and gives "bca". Any change to the way the
// search halves the list shows up in these orders.
TEST_F(SpriteTreeTest, EqualPrioritiesGoBeforeTheEqualChildTheSearchMeets) {
  struct Case {
    std::vector<int> priorities;
    std::string order;
  } cases[] = {
      {{0, 0, 0}, "bca"},
      {{1, 2, 1}, "cab"},
      {{3, 1, 2, 1, 3}, "dbcea"},
      {{5, 4, 3, 2, 1, 0}, "fedcba"},
      {{0, 1, 2, 3, 4, 5}, "abcdef"},
      {{2, 2, 1, 1, 2}, "dceba"},
  };
  for (const Case& c : cases) {
    ZGLSprite root;
    std::vector<std::unique_ptr<LoggingSprite>> children;
    for (size_t i = 0; i < c.priorities.size(); ++i) {
      children.push_back(std::make_unique<LoggingSprite>(std::string(1, static_cast<char>('a' + i))));
      children.back()->ChangePriority(c.priorities[i]);
      root.AddChild(children.back().get());
    }
    EXPECT_EQ(ChildIDs(root), c.order);
  }
}

TEST_F(SpriteTreeTest, AddChildMovesAndAddOwnedChildCopies) {
  ZGLSprite first, second;
  LoggingSprite child("c");
  first.AddChild(&child);
  // A sprite has one parent at a time, so adding it to the second takes it out of the first.
  second.AddChild(&child);
  EXPECT_EQ(first.GetChildCount(), 0u);
  EXPECT_EQ(child.GetParent(), &second);
  // Adding it again where it is changes nothing.
  second.AddChild(&child);
  EXPECT_EQ(second.GetChildCount(), 1u);

  ZGLSprite third;
  // The child still belongs to second, so third gets a duplicate to own. A sprite without a parent
  // is taken as it is, which the next test relies on.
  third.AddOwnedChild(&child);
  ASSERT_EQ(third.GetChildCount(), 1u);
  ZGLSprite* copy = third.GetChildAt(0);
  EXPECT_NE(copy, &child);
  // The duplicate keeps the derived class and is not cut down to a plain ZGLSprite.
  EXPECT_NE(dynamic_cast<LoggingSprite*>(copy), nullptr);
  EXPECT_TRUE(third.IsOwnedChildAt(0));
  EXPECT_EQ(copy->GetParent(), &third);
  EXPECT_EQ(child.GetParent(), &second);
  EXPECT_EQ(ChildIDs(third), "c");
}

TEST_F(SpriteTreeTest, DetachAndRemoveOfOwnedAndWeakChildren) {
  // Declared before the sprites, so the counter is still there when their destructors add to it.
  int deleted = 0;
  ZGLSprite root;
  auto* owned = new LoggingSprite("o", nullptr, &deleted);
  root.AddOwnedChild(owned);
  // Detaching hands an owned child back alive.
  EXPECT_EQ(root.DetachChild(owned), owned);
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(owned->GetParent(), nullptr);
  EXPECT_EQ(root.GetChildCount(), 0u);
  EXPECT_EQ(root.DetachChild(owned), nullptr);
  root.AddOwnedChild(owned);
  // Removing an owned child deletes it, so the pointer must not be used after this line.
  EXPECT_TRUE(root.RemoveChild(owned));
  EXPECT_EQ(deleted, 1);

  LoggingSprite weak("w", nullptr, &deleted);
  root.AddChild(&weak);
  // This one lives on the stack and was added as a weak child, so removal unlinks it and the count
  // stays at 1.
  EXPECT_TRUE(root.RemoveChild(&weak));
  EXPECT_FALSE(root.RemoveChild(&weak));
  EXPECT_EQ(deleted, 1);
  EXPECT_EQ(weak.GetParent(), nullptr);

  // Owned children go with the list or with their parent; weak ones stay.
  root.AddChild(&weak);
  root.AddOwnedChild(new LoggingSprite("x", nullptr, &deleted));
  root.RemoveAllChildren();
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(weak.GetParent(), nullptr);
  {
    // When this block ends, the parent deletes y and clears the parent link of weak, which
    // outlives it and would otherwise point at a dead sprite.
    ZGLSprite parent;
    parent.AddOwnedChild(new LoggingSprite("y", nullptr, &deleted));
    parent.AddChild(&weak);
  }
  EXPECT_EQ(deleted, 3);
  EXPECT_EQ(weak.GetParent(), nullptr);
}

TEST_F(SpriteTreeTest, DetachAllChildrenDeletesNoneAndChangePriorityKeepsOwnership) {
  int deleted = 0;
  ZGLSprite root;
  auto* owned = new LoggingSprite("o", nullptr, &deleted);
  LoggingSprite weak("w", nullptr, &deleted);
  owned->ChangePriority(2);  // no parent: only stored
  EXPECT_EQ(owned->GetPriority(), 2);
  root.AddOwnedChild(owned);
  root.AddChild(&weak);
  EXPECT_EQ(ChildIDs(root), "wo");
  // Under a parent, a new priority also moves the entry: o goes from 2 to -1 and passes w at 0.
  // The owned mark has to travel with the entry, or the list would later delete the stack sprite
  // and leak the other.
  owned->ChangePriority(-1);
  EXPECT_EQ(ChildIDs(root), "ow");
  EXPECT_TRUE(root.IsOwnedChildAt(0));
  weak.ChangePriority(-5);
  EXPECT_EQ(ChildIDs(root), "wo");
  EXPECT_FALSE(root.IsOwnedChildAt(0));
  EXPECT_TRUE(root.IsOwnedChildAt(1));
  // Detaching gives ownership back even for owned children, so the test deletes this one itself.
  root.DetachAllChildren();
  EXPECT_EQ(deleted, 0);
  EXPECT_EQ(owned->GetParent(), nullptr);
  delete owned;
  EXPECT_EQ(deleted, 1);
}

TEST_F(SpriteTreeTest, PathsFindTheFirstMatchOnly) {
  ZGLSprite root;
  LoggingSprite a1("a"), a2("a"), b("b"), c("c"), d("d");
  root.AddChild(&a1);
  root.AddChild(&a2);  // an equal priority goes first: the list is a2, a1
  a1.AddChild(&b);
  root.AddChild(&c);
  c.AddChild(&d);
  struct Case {
    const char16_t* path;
    ZGLSprite* found;
  } cases[] = {
      {u"a\\b", nullptr},  // the first "a" has no "b"
      {u"a", &a2},
      {u"", &root},
      {nullptr, &root},
      {u"c\\d", &d},
      {u"C\\d", nullptr},
      {u"c\\", &c},       // an empty last segment is the sprite itself
      {u"c\\d\\e", nullptr},
      {u"x", nullptr},
  };
  for (const Case& c : cases) {
    // The message shows the path's length. A null path is tested first, because a u16string cannot
    // be built from null.
    EXPECT_EQ(root.FindChildByPath(c.path), c.found) << (c.path ? std::u16string(c.path).size() : 0);
  }
  EXPECT_EQ(root.GetSpritePriority(u"c\\d"), 0);
  root.SetSpriteVisible(u"c\\d", false);
  EXPECT_FALSE(d.IsVisible());
  EXPECT_FALSE(root.IsSpriteVisible(u"c\\d"));
  // A path that finds nothing reads as not visible rather than as an error.
  EXPECT_FALSE(root.IsSpriteVisible(u"nothing"));
}

TEST_F(SpriteTreeTest, LinksOfADetachedChildGoWithOneNotificationEach) {
  std::vector<std::string> log;
  ZGLSprite root;
  LoggingSprite child("c", &log), grandchild("g", &log);
  child.ModifyUIFlags(ZGLSprite::uiFocusable, 0);
  grandchild.ModifyUIFlags(ZGLSprite::uiFocusable, 0);
  root.AddChild(&child);
  child.AddChild(&grandchild);
  // Focus on the grandchild links the whole chain: root points at child, and child carries the
  // focus flag too.
  grandchild.SetKeyFocus();
  EXPECT_EQ(root.GetKeyFocusChild(), &child);
  EXPECT_NE(child.GetUIFlags() & ZGLSprite::uiKeyFocus, 0u);
  // Drop what gaining the focus logged, so that the log below holds the detach alone.
  log.clear();
  // The grandchild stays under the child, yet loses its focus too, because the chain is cut from
  // the top down.
  root.DetachChild(&child);
  // The child ends the focus chain below it once.
  EXPECT_EQ(log, (std::vector<std::string>{"c:kill-focus", "g:kill-focus"}));
  EXPECT_EQ(root.GetKeyFocusChild(), nullptr);
  EXPECT_EQ(child.GetUIFlags() & ZGLSprite::uiKeyFocus, 0u);
  EXPECT_EQ(grandchild.GetUIFlags() & ZGLSprite::uiKeyFocus, 0u);
}

TEST_F(SpriteTreeTest, WalksNeitherSkipNorRepeatWhileChildrenComeAndGo) {
  std::vector<std::string> log;
  ZGLSprite root;
  LoggingSprite a("a", &log), b("b", &log), c("c", &log), d("d", &log), x("x", &log), y("y", &log);
  for (auto [sprite, priority] : {std::pair{&a, 1}, {&b, 2}, {&c, 3}, {&d, 4}}) {
    sprite->ChangePriority(priority);
    root.AddChild(sprite);
  }
  x.ChangePriority(0);
  y.ChangePriority(10);
  // While b updates, x joins at the front, y at the back and c leaves.
  b.m_onFrame = [&] {
    // Putting x in front moves b from index 1 to 2, so a walk that just counted up would update b
    // twice. The list becomes x, a, b, d, y, and the walk has to go on at d.
    root.AddChild(&x);
    root.AddChild(&y);
    root.RemoveChild(&c);
  };
  root.FrameUpdate(16);
  EXPECT_EQ(log, (std::vector<std::string>{"a:frame", "b:frame", "d:frame", "y:frame"}));
  EXPECT_EQ(ChildIDs(root), "xabdy");

  // Drawing runs backward: what joins behind the walk waits for the next one.
  log.clear();
  b.m_onFrame = nullptr;
  // y leaves here so that it can join again in the middle of the draw. That leaves x, a, b, d.
  root.RemoveChild(&y);
  paint_test::RecordingPainter painter;
  struct Remover : LoggingSprite {
    using LoggingSprite::LoggingSprite;
    // The hook runs inside the sprite's own Draw, after the draw is logged and before the parent
    // could call AfterDraw. An empty std::function throws when called, so m_onDraw has to be set
    // before drawing.
    void Draw(ZorvikGL::ZGLPaintContextInterface* context, const Projection* projection, int view) override {
      LoggingSprite::Draw(context, projection, view);
      m_onDraw();
    }
    std::function<void()> m_onDraw;
  } remover("r", &log);
  // Priority 3 puts r between b and d, so the backward walk over x, a, b, r, d reaches d before
  // the hook runs and b, a and x after it.
  remover.ChangePriority(3);
  root.AddChild(&remover);
  remover.m_onDraw = [&] {
    root.RemoveChild(&remover);  // its own entry goes: no AfterDraw for it
    root.RemoveChild(&a);        // not reached yet: not drawn
    root.AddChild(&y);           // behind the walk: not drawn now
  };
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  EXPECT_EQ(log, (std::vector<std::string>{"d:draw", "d:after", "r:draw", "b:draw", "b:after", "x:draw",
                                           "x:after"}));
}

TEST_F(SpriteTreeTest, DestroyedChildWhoseParentIsLockedLeavesADeadEntry) {
  // Another thread holds the tree's lock: the children cannot leave their
  // parent within their 100 ms.
  ZGLSprite root;
  // Both are on the heap, even the weak one, so that the test can destroy them while the lock is
  // held elsewhere.
  auto* owned = new LoggingSprite("o");
  auto* weak = new LoggingSprite("w");
  root.AddOwnedChild(owned);
  root.AddChild(weak);
  sprite_test::GlobalLockHolder holder;
  delete owned;  // the holder forgets it before its memory goes
  delete weak;
  holder.Release();
  // The entries stay but hold null. The owned one must not be deleted a second time by the list.
  EXPECT_EQ(root.GetChildCount(), 2u);
  EXPECT_EQ(root.GetChildAt(0), nullptr);
  EXPECT_EQ(root.GetChildAt(1), nullptr);
  // The walks step over the dead entries; the buffer pass removes them.
  root.FrameUpdate(16);
  paint_test::RecordingPainter painter;
  root.Draw(&painter, nullptr, ZGLSprite::viewMono);
  ZGLRect rect;
  // The root has no image and no living child, so there is no area to report.
  EXPECT_FALSE(root.GetUpdateRect(&rect));
  root.UpdateBuffer(ZGLSprite::viewMono);
  EXPECT_EQ(root.GetChildCount(), 0u);
}

TEST_F(SpriteTreeTest, DetachSyncTimeoutReportsALockItCannotTake) {
  ZGLSprite root;
  LoggingSprite child("c");
  root.AddChild(&child);
  sprite_test::GlobalLockHolder holder;
  {
    ZorvikTest::TraceCapture trace;
    // On a timeout the call returns 4 and changes nothing: the child is still under root once the
    // lock is free.
    EXPECT_EQ(child.DetachSyncTimeout(20), 4);
    EXPECT_TRUE(trace.Contains("timeout lock at ZGLSprite::DetachSyncTimeout (ZorvikGL::ZGLSprite)\n"))
        << trace.All();
  }
  holder.Release();
  EXPECT_EQ(child.GetParent(), &root);
  EXPECT_EQ(child.DetachSyncTimeout(20), 0);
  EXPECT_EQ(child.GetParent(), nullptr);
  // Without a parent there is nothing to leave, and that counts as success.
  EXPECT_EQ(child.DetachSyncTimeout(20), 0);
}

TEST_F(SpriteTreeTest, DuplicateCopiesTheTreeWithOwnedChildrenAndResetsWhatIsNotCopied) {
  ZGLSprite root;
  root.SetClickableRect({1, 2, 3, 4});
  root.ModifyUIFlags(ZGLSprite::uiFocusable | ZGLSprite::uiModalEnd, 0);
  root.SetID(u"root");
  root.SetPosition(5, 6);
  LoggingSprite weak("p"), equal1("e"), equal2("f");
  weak.ChangePriority(-3);
  root.AddChild(&weak);
  root.AddOwnedChild(new LoggingSprite("q"));
  equal1.ChangePriority(7);
  equal2.ChangePriority(7);
  root.AddChild(&equal1);
  root.AddChild(&equal2);
  // p is at -3 and q at 0. Both e and f have 7, and f, added later, goes before e.
  EXPECT_EQ(ChildIDs(root), "pqfe");
  // The copy belongs to the caller; deleting it also deletes the children it owns.
  std::unique_ptr<ZGLSprite> copy(static_cast<ZGLSprite*>(root.Duplicate()));
  // Distinct priorities keep their order, equal ones come out reversed.
  EXPECT_EQ(ChildIDs(*copy), "pqef");
  for (unsigned i = 0; i < copy->GetChildCount(); ++i) {
    // Children that were weak in the original are owned here as well, since no one else holds the
    // duplicates.
    EXPECT_TRUE(copy->IsOwnedChildAt(i));
    EXPECT_EQ(copy->GetChildAt(i)->GetParent(), copy.get());
  }
  const ZGLImageRect rect = copy->GetClickableRect();
  // The OR of the four values is 0 exactly when all of them are 0, so the clickable rectangle was
  // reset, unlike the flags, ID and position below.
  EXPECT_EQ(rect.x | rect.y | rect.w | rect.h, 0);
  EXPECT_EQ(copy->GetUIFlags(), root.GetUIFlags());
  EXPECT_EQ(copy->GetID(), root.GetID());
  EXPECT_EQ(copy->GetParameter().vDst.x, 5);
  // The copy starts with everything marked for update, whatever state the original was in.
  EXPECT_EQ(copy->GetUpdateState(), ZGLSprite::updateAll);
  EXPECT_EQ(copy->GetParent(), nullptr);
}

}  // namespace sprite_tree_test
