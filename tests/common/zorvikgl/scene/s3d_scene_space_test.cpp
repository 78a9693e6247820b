// Scene spaces: class masks and the traversals by render class, the lists
// and their refusals (cycles, nesting past the cap), animations in the
// update, render state and shader parameters while drawing, the layer
// operations, and the stored record through a saving mapper.
#include <memory>

#include <gtest/gtest.h>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_scene_animation.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "scene_test_support.h"

namespace {

using namespace ZorvikGL;
using ZorvikTest::RecordingContext;
using ZorvikTest::RecordingItem;

constexpr uint32_t kDrawCollide = S3DScene::Item::flagDraw | S3DScene::Item::flagCollide;

// Draws every render class, collides every class and updates once.
void RunFrame(S3DScene& scene, S3DScene::Space& root) {
  // The masks are rebuilt before the passes below because drawing and collision are expected to go
  // by them, so a caller can set flags and classes freely and then call this once.
  root.UpdateClassMasks(true);
  root.Update(&scene, 16);
  RecordingContext context;
  // One context serves all the classes and they run in ascending order, which is why an item drawn
  // in two classes records them as {9, 11} and not the other way round.
  for (int renderClass = 0; renderClass < S3DScene::classCount; ++renderClass) {
    scene.SetCurrentRenderClass(renderClass);
    root.Draw(&scene, &context, 0, renderClass, 0, 0);
  }
  // All 32 mask bits are set, so no class is left out by the request itself, and a missing
  // collision can only come from the flags or masks of the spaces and the item.
  root.BuildCollision(&scene, &context, 0xFFFFFFFF);
}

TEST(SceneSpaceTraversal, ClassMasksDecideWhatIsDrawnCollidedAndUpdated) {
  struct Case {
    const char* name;
    uint32_t childFlags;
    // In the rows below 0x1 lets the item draw and 0x2 lets it collide: 0x6 collides without
    // drawing, and 0x4 does neither yet is still updated.
    uint32_t itemFlags;
    int32_t itemClass;
    uint32_t extraMask;
    uint32_t layeredMask;
    // The combined mask expected at the root, two levels above nothing but the item. It stays 0
    // when the child or item takes no part, so the traversal has no class to enter for.
    uint32_t rootMask;
    std::vector<int> drawnIn;
    size_t updates;
    int collisions;
  };
  // Suspending the child (0x1000) stops its updates too, while hiding it (0x800) stops only
  // drawing and collision. In the extra class row 0x800 is a class mask instead, 1 << 11, so the
  // root gets 0x200 | 0x800 = 0xA00 and the item is drawn twice. A layered class is kept out of
  // the root's mask, and class 40 has no bit in a 32-bit mask, so both leave 0 and are not drawn
  // by this traversal.
  const Case cases[] = {
      {"plain item", 0x3, 0x7, 9, 0, 0, 1u << 9, {9}, 1, 1},
      {"neither draw nor collide", 0x3, 0x4, 9, 0, 0, 0, {}, 1, 0},
      {"suspended child", 0x3 | 0x1000, 0x7, 9, 0, 0, 0, {}, 0, 0},
      {"hidden child", 0x3 | 0x800, 0x7, 9, 0, 0, 0, {}, 1, 0},
      {"extra class 11", 0x3, 0x7, 9, 0x800, 0, (1u << 9) | (1u << 11), {9, 11}, 1, 1},
      {"suspended item", 0x3, 0x1007, 9, 0, 0, 0, {}, 1, 0},
      {"collide only", 0x3, 0x6, 12, 0, 0, 1u << 12, {}, 1, 1},
      {"layered class", 0x3, 0x7, 16, 0, 1u << 16, 0, {}, 1, 0},
      {"class past the mask", 0x3, 0x7, 40, 0, 0, 0, {}, 1, 0},
  };
  for (const Case& c : cases) {
    // Scene, spaces and item are new for each row, so the counts start from zero and no combined
    // mask carries over.
    S3DScene scene;
    S3DScene::Space root, child;
    root.m_flags = 0x3;
    ASSERT_EQ(root.AddChildSpace(&child), 0);
    child.m_flags = c.childFlags;
    child.m_maskLayeredClass = c.layeredMask;
    RecordingItem item;
    item.m_flags = c.itemFlags;
    item.m_nRenderClass = c.itemClass;
    item.m_maskExtraClass = c.extraMask;
    child.AddItem(&item);
    RunFrame(scene, root);
    EXPECT_EQ(root.m_maskCombinedClass, c.rootMask) << c.name;
    EXPECT_EQ(item.drawnClasses, c.drawnIn) << c.name;
    EXPECT_EQ(item.updates.size(), c.updates) << c.name;
    // 0x1E00 spans bits 9 to 12 and so covers both child bits used in the table, 0x800 and 0x1000.
    EXPECT_EQ(item.collisions, c.collisions) << c.name;
    // Hiding and suspension bits of a child never reach the parent's flags.
    EXPECT_EQ(root.m_flagsCombined & 0x1E00u, 0u) << c.name;
  }
}

TEST(SceneSpaceTraversal, PreparationReachesItemsOfTheClassAndTheListener) {
  struct Listener : S3DScene::ItemEventListener {
    // Multiplying by ten makes the answer differ from the mode passed in, so a returned 20 for
    // mode 2 shows that the listener was asked and not merely that the argument came back.
    int OnSetRenderMode(int mode) override { return mode * 10; }
    int OnPrepareResources(S3DScene::ResourceTarget*, int) override { return 0; }
    void OnPrepareClass(S3DScene*, int renderClass) override { classes.push_back(renderClass); }
    void OnBuildCollision(S3DScene*, S3DRenderBufferInterface*) override {}
    int OnRender(S3DScene*, S3DRenderContextInterface*, int, int) override { return 0; }
    void OnBeforeDraw(S3DScene*, S3DRenderContextInterface*, int, int) override {}
    void OnAfterDraw(S3DScene*, S3DRenderContextInterface*, int, int) override {}
    std::vector<int> classes;
  };
  S3DScene::Space root, child;
  root.AddChildSpace(&child);
  S3DScene::Item prepared, other;
  Listener itemListener, spaceListener;
  prepared.m_nRenderClass = S3DScene::classPrerender;
  // Both items share this listener, so its list shows the total number of calls: a second item
  // wrongly reached for a class would add an extra entry.
  prepared.m_pListener = &itemListener;
  other.m_nRenderClass = S3DScene::classScape;
  // This item's own class is never prepared below, so it can be reached only through the extra
  // bit, which tests that the extra mask counts for preparation as well as for drawing.
  other.m_maskExtraClass = 1u << S3DScene::classPrerender2;
  other.m_pListener = &itemListener;
  child.AddItem(&prepared);
  child.AddItem(&other);
  child.m_pListener = &spaceListener;
  // The classes and masks were set by hand above, so the combined masks must be rebuilt before
  // PrepareClass can find its way from the root to the child.
  root.UpdateClassMasks(true);
  root.PrepareClass(nullptr, S3DScene::classPrerender);
  root.PrepareClass(nullptr, S3DScene::classPrerender2);
  root.PrepareClass(nullptr, S3DScene::classEndFrame);  // no item claims it: the child is skipped
  // The 2 comes from the first item through its own class and the 3 from the second through its
  // extra class. The space's listener hears the same two, and nothing for the skipped class.
  EXPECT_EQ(itemListener.classes, (std::vector<int>{2, 3}));
  EXPECT_EQ(spaceListener.classes, (std::vector<int>{2, 3}));
  // The render mode: the listener's answer, else the last item's.
  EXPECT_EQ(child.SetRenderMode(2), 20);
  // Without a listener on the space the answer falls to the last item, whose listener turns mode 3
  // into 30.
  child.m_pListener = nullptr;
  EXPECT_EQ(child.SetRenderMode(3), 30);
}

TEST(SceneSpaceLists, RemovingAReparentedItemDetachesOnlyItsOwner) {
  S3DScene::Space home, elsewhere;
  S3DScene::Item item;
  home.AddItem(&item);
  // Owner and parent are separate links: the owner is the space whose list holds the item, the
  // parent is the space its transform hangs from. This call moves only the parent, so the item is
  // still in the first space's list.
  item.SetParentSpaceKeepGlobal(&elsewhere);
  home.RemoveItem(&item);
  // Removal clears the owner and the list entry but leaves the parent, because by now the parent
  // is a different space from the one the item is removed from.
  EXPECT_EQ(item.GetOwnerSpace(), nullptr);
  EXPECT_EQ(item.GetParentSpace(), &elsewhere);
  EXPECT_EQ(home.GetItemCount(), 0u);
  // Removing again, or an item never added, changes nothing.
  home.RemoveItem(&item);
  S3DScene::Item stranger;
  // The owner is set by hand without an entry in any list. The removal below must therefore leave
  // it alone, since the space asked to remove the item neither lists nor owns it.
  stranger.m_refOwner.Attach(&elsewhere);
  home.RemoveItem(&stranger);
  EXPECT_EQ(stranger.GetOwnerSpace(), &elsewhere);
}

TEST(SceneSpaceLists, CyclesAndNestingPastTheCapAreRefused) {
  // The indices used below reach 20, so the test needs a cap greater than 20.
  constexpr unsigned kCap = SSystem::kMaxSceneSpaceDepth;
  // The spaces link to each other by address, so each is allocated on its own. Stored by value,
  // they would move when the vector grows.
  std::vector<std::unique_ptr<S3DScene::Space>> chain;
  chain.push_back(std::make_unique<S3DScene::Space>());
  // The loop ends with exactly as many spaces as the cap allows: index 0 is level 1 and the last
  // index is the deepest permitted level. Each link must succeed, or the refusals below would
  // prove nothing.
  for (unsigned depth = 1; depth < kCap; ++depth) {
    chain.push_back(std::make_unique<S3DScene::Space>());
    ASSERT_EQ(chain[depth - 1]->AddChildSpace(chain[depth].get()), 0) << depth;
  }
  S3DScene::Space extra;
  // AddChildSpace answers 1 for a refusal and 0 for success. Each refusal must leave the chain as
  // it was, because the whole chain is run as a frame at the end.
  EXPECT_EQ(chain.back()->AddChildSpace(&extra), 1);               // one level too deep
  EXPECT_EQ(chain.back()->AddChildSpace(chain.front().get()), 1);  // a cycle
  EXPECT_EQ(chain[5]->AddChildSpace(chain[5].get()), 1);          // itself
  EXPECT_EQ(chain[3]->AddChildSpace(nullptr), 1);
  EXPECT_EQ(chain[3]->AddChildSpace(chain[9].get()), 1);  // already in another list
  EXPECT_EQ(chain[8]->AddChildSpace(chain[9].get()), 1);  // already in this one
  // A parent inside the space's own subtree would make a cycle of parents.
  EXPECT_EQ(chain[10]->SetParentSpaceKeepGlobal(chain[20].get()), 1);
  // A subtree of two levels does not fit under the last level but one.
  S3DScene::Space top, below;
  top.AddChildSpace(&below);
  // The space at index kCap - 2 is on level kCap - 1, so the added pair would take levels kCap and
  // kCap + 1. One index higher up the chain, the pair ends exactly on level kCap and is accepted.
  EXPECT_EQ(chain[kCap - 2]->AddChildSpace(&top), 1);
  EXPECT_EQ(chain[kCap - 3]->AddChildSpace(&top), 0);

  // The whole chain still updates, draws and transforms.
  RecordingItem item;
  item.m_flags = 0x7;
  chain.back()->AddItem(&item);
  chain.back()->m_transform.vPosition = {1.0, 0.0, 0.0};
  for (auto& space : chain) {
    // The last space already stands at 1 and goes to 2, while the others go from 0 to 1, so the
    // positions along the chain sum to (kCap - 1) + 2 = kCap + 1.
    space->m_transform.vPosition.x += 1.0;
  }
  S3DScene scene;
  RunFrame(scene, *chain.front());
  // The item's class is left at its default, which this expectation fixes as 9.
  EXPECT_EQ(item.drawnClasses, (std::vector<int>{9}));
  S3DVector position;
  // The item adds no offset of its own, so its global x is the sum over all the levels. A level
  // left out of the walk up the parents would make it smaller.
  EXPECT_EQ(item.GetPosition(position).x, kCap + 1.0);
}

// A timer that ends after a number of frames and counts its deletion.
class CountdownTimer : public S3DScene::Timer {
 public:
  CountdownTimer(int frames, int* deleted) : m_nFrames(frames), m_pDeleted(deleted) {}
  // The counter is written when the timer is destroyed, so the integer behind the pointer must
  // outlive the timer.
  ~CountdownTimer() override { ++*m_pDeleted; }
  // True tells the space that the timer has ended. A count of 1 ends on the first call and a count
  // of 3 on the third; the elapsed time is ignored.
  bool Progress(S3DScene*, S3DScene::Space*, uint32_t) override { return --m_nFrames <= 0; }

 private:
  int m_nFrames;
  int* m_pDeleted;
};

TEST(SceneSpaceUpdate, FinishedAnimationsLeaveBeforeTheItemsUpdate) {
  struct Case {
    uint8_t owned;
    int deletedAfter;
  };
  for (const Case& c : {Case{1, 1}, Case{0, 0}}) {
    // Declared before the space, so the counter is still alive when the space and whatever it
    // deletes go away.
    int deleted = 0;
    auto* timer = new CountdownTimer(1, &deleted);
    // An owned timer is deleted by the space as it finishes; one that is not owned is only taken
    // off the list and stays the test's to delete.
    timer->m_bOwned = c.owned;
    auto* lasting = new CountdownTimer(3, &deleted);
    S3DScene::Space space;
    space.AddAnimation(timer);
    space.AddAnimation(lasting);
    RecordingItem item;
    item.m_flags = S3DScene::Item::flagUpdate;
    space.AddItem(&item);
    std::vector<unsigned> countsSeen;
    // The callback runs inside the item's update and so reads the list at that very moment. A
    // count of 1 shows that the finished timer had already left; 2 would mean the items were
    // updated first.
    item.onUpdate = [&] { countsSeen.push_back(space.GetAnimationCount()); };
    space.Update(nullptr, 5);
    EXPECT_EQ(countsSeen, (std::vector<unsigned>{1}));
    // The remaining timer moves down to index 0 when the finished one is taken out.
    EXPECT_EQ(space.GetAnimation(0), lasting);
    EXPECT_EQ(deleted, c.deletedAfter);
    if (c.owned == 0) {
      delete timer;
    }
  }
}

TEST(SceneSpaceUpdate, AnimationsNotifyTheSceneOncePerUpdate) {
  struct NotifiedScene : S3DScene {
    void NotifyChanged() override { ++notified; }
    int notified = 0;
  };
  NotifiedScene scene;
  S3DScene::Space space;
  // With no animation in the space an update changes nothing on its own account, so the scene must
  // not be notified.
  space.Update(&scene, 1);
  EXPECT_EQ(scene.notified, 0);
  int deleted = 0;
  space.AddAnimation(new CountdownTimer(5, &deleted));
  // Two timers are needed to tell one notification per update from one per animation.
  space.AddAnimation(new CountdownTimer(5, &deleted));
  space.Update(&scene, 1);
  EXPECT_EQ(scene.notified, 1);
  // Both timers still have four of their five steps to go, so they leave because of this call and
  // not because they ended. They are also deleted, which shows that ownership by the space is the
  // default.
  space.FinishAnimations(&scene);
  EXPECT_EQ(space.GetAnimationCount(), 0u);
  EXPECT_EQ(deleted, 2);
}

// A custom shader that does nothing but exist.
class IdleShader : public S3DCustomShader {
 public:
  void DeleteProgram() override {}
  const SSystem::SString& GetBuildLog() const override { return m_text; }
  const SSystem::SString& GetErrorSource() const override { return m_text; }
  void AddUniform(const char16_t*, uint32_t, uint32_t) override {}
  // The shader knows no uniform, yet the parameters set on the space must still reach the context,
  // which is where the test looks for them.
  int FindUniform(const char16_t*) const override { return -1; }
  int SetUniform(int, uint32_t, const void*, uint32_t) override { return 0; }

 private:
  SSystem::SString m_text;
};

TEST(SceneSpaceDraw, RenderStateShaderAndParametersAreSetAndRestored) {
  struct Case {
    // The low 16 bits force render options on, and the high 16 bits release the same options:
    // 0x40000 >> 16 is 0x4.
    uint32_t own;
    uint32_t inherited;
    uint64_t before;
    // The shading flags expected while the space draws, as its listener reads them. After the draw
    // they must be back at the value in the field before this one.
    uint64_t during;
    uint32_t childOverrides;
  };
  // Row by row the forced bits turn into shading flags: 0x1 gives 0x8, 0x2 gives 0x80000 and 0x4
  // gives 0x10 in the upper word. In the last row the flag is already set before the draw, so it
  // must survive the restoring and not be cleared on the way out.
  const Case cases[] = {
      {0x0, 0x0, 0x0, 0x0, 0x0},
      {0x1, 0x0, 0x0, 0x8, 0x1},
      {0x2, 0x0, 0x8, 0x80000, 0x2},  // the toon bit is replaced, not kept
      {0x10001, 0x0, 0x8, 0x0, 0x1},   // forced on and off: off wins
      {0x0, 0x4, 0x0, uint64_t{0x10} << 32, 0x4},
      {0x40000, 0x4, 0x0, 0x0, 0x0},   // the space releases what its parent forced
      {0x10, 0x0, uint64_t{0x20} << 32, uint64_t{0x20} << 32, 0x10},
  };
  for (const Case& c : cases) {
    S3DScene::Space root, child;
    root.AddChildSpace(&child);
    child.m_transform.optionsRender = c.own;
    IdleShader shader;
    child.SetCustomShader(&shader);
    const float value = 2.0f;
    // Set in the order b, a, so that the expected order a, b can only come from the table sorting
    // its keys.
    child.SetShaderParameter(u"u_b", uniformFloat, &value, 1);
    child.SetShaderParameter(u"u_a", uniformFloat, &value, 1);
    RecordingItem item;
    child.AddItem(&item);
    root.UpdateClassMasks(true);
    RecordingContext context;
    context.SetShadingFlag(c.before);
    uint64_t seen = 0;
    S3DScene::Space* inner = &child;
    item.onUpdate = nullptr;
    // A local struct cannot reach the variables of the function around it, so the probe writes its
    // findings through pointers that must be set before the draw.
    struct Probe : S3DScene::ItemEventListener {
      int OnSetRenderMode(int) override { return 0; }
      int OnPrepareResources(S3DScene::ResourceTarget*, int) override { return 0; }
      void OnPrepareClass(S3DScene*, int) override {}
      void OnBuildCollision(S3DScene*, S3DRenderBufferInterface*) override {}
      int OnRender(S3DScene*, S3DRenderContextInterface*, int, int) override { return 0; }
      void OnBeforeDraw(S3DScene*, S3DRenderContextInterface* ctx, int, int) override {
        *flags = ctx->GetShadingFlag();
        *shader = ctx->GetCustomShader();
      }
      void OnAfterDraw(S3DScene*, S3DRenderContextInterface*, int, int) override {}
      uint64_t* flags;
      S3DCustomShader** shader;
    };
    // Starts as null, so finding the shader here afterwards also proves that the listener was
    // called, which the flags alone cannot show in the rows that expect 0.
    S3DCustomShader* current = nullptr;
    Probe probe;
    probe.flags = &seen;
    probe.shader = &current;
    inner->m_pListener = &probe;
    // The child is drawn directly, with the options its parent would hand down passed as an
    // argument. The root serves only to rebuild the masks.
    child.Draw(nullptr, &context, c.inherited, S3DScene::classStaticItem1, 0, 0);
    EXPECT_EQ(seen, c.during) << c.own << " " << c.inherited;
    EXPECT_EQ(current, &shader);
    EXPECT_EQ(context.GetShadingFlag(), c.before);
    EXPECT_EQ(context.GetCustomShader(), nullptr);
    EXPECT_EQ(context.uniforms, (std::vector<std::u16string>{u"u_a:1:1", u"u_b:1:1"}));
    EXPECT_EQ(item.drawnClasses.size(), 1u);
    // What the children inherit.
    const uint32_t childOverrides = (c.own | (c.inherited & ~(c.own >> 16))) & 0xFFFF;
    // For own 0x40000 and inherited 0x4 the release strips the inherited bit and the final mask
    // drops the release bits themselves, leaving 0. For 0x10001 the option is off while drawing
    // but 0x1 still passes to the children.
    EXPECT_EQ(childOverrides, c.childOverrides);
  }
}

TEST(SceneSpaceLayer, LayerOperationsUseTheFieldsEffectorsAndOverride) {
  struct Effector : S3DScene::DrawLayerEffector {
    int GetLayerOrder() override { return 7; }
    uint32_t GetLayerRequirements() override { return requirements; }
    void ApplyLayer(S3DScene*, S3DRenderContextInterface*, ZGLImageObject* const*, unsigned count,
                    ZGLImageObject*) override {
      // Adds up the images received, so both a call that never came and a repeated one would show
      // in the total.
      applied += static_cast<int>(count);
    }
    uint32_t requirements = 0;
    int applied = 0;
  };
  S3DScene::Space space;
  space.m_nLayerOrder = 3;
  space.m_nLayerRequirements = 0x1;
  space.m_fLayerTransparency = 0.5f;
  Effector listed, override;
  // The three requirement values use separate bits, so the combined result shows exactly which
  // sources took part.
  listed.requirements = 0x4;
  override.requirements = 0x10;
  space.m_arrayEffectors.Add(&listed);
  // The listed effector would answer 7, so 3 shows that the order comes from the space's own field
  // while no override is set. The requirements, in contrast, are joined: 0x1 | 0x4 = 0x5.
  EXPECT_EQ(space.GetLayerOrder(), 3);
  EXPECT_EQ(space.GetLayerRequirements(), 0x5u);
  RecordingContext context;
  auto* image = reinterpret_cast<ZGLImageObject*>(&listed);  // only passed through
  space.ApplyLayer(nullptr, &context, &image, 1, nullptr);
  // With no image there is nothing to draw, so only the call before this one leaves an entry in
  // the context.
  space.ApplyLayer(nullptr, &context, &image, 0, nullptr);
  ASSERT_EQ(context.images.size(), 1u);
  EXPECT_EQ(context.images[0].second, 128u);
  space.m_pLayerOverride = &override;
  EXPECT_EQ(space.GetLayerOrder(), 7);
  // The override replaces the order but only adds its requirements: 0x1 | 0x4 | 0x10 = 0x15.
  EXPECT_EQ(space.GetLayerRequirements(), 0x15u);
  space.ApplyLayer(nullptr, &context, &image, 2, nullptr);
  // The override takes both images itself, and the context still holds the single entry from
  // before, so the space no longer draws them.
  EXPECT_EQ(override.applied, 2);
  EXPECT_EQ(context.images.size(), 1u);
}

TEST(SceneSpaceRecord, RoundTripThroughAMapperKeepsListsAndSortedParameters) {
  ZorvikTest::SceneMapper mapper;
  S3DScene::Animation animation;
  // The animation lives on the stack, so the space must not delete it.
  animation.m_bOwned = 0;
  S3DScene::Space space, first, second;
  S3DScene::Item one, two;
  IdleShader shader;
  // Linked objects are stored by identifier and not by content, so each needs a name here before
  // the record is written.
  mapper.Name(&first, u"first");
  mapper.Name(&second, u"second");
  mapper.Name(&one, u"one");
  mapper.Name(&two, u"two");
  mapper.Name(&animation, u"spin");
  mapper.Name(&shader, u"shader");
  // Children and items are added against the alphabetical order of their names, so a record that
  // sorted them would be noticed.
  space.AddChildSpace(&second);
  space.AddChildSpace(&first);
  space.AddItem(&two);
  space.AddItem(&one);
  space.AddAnimation(&animation);
  space.SetCustomShader(&shader);
  const float colour[4] = {1.0f, 0.5f, 0.25f, 1.0f};
  const int32_t count = 3;
  const float big[32] = {7.0f};
  space.SetShaderParameter(u"color", uniformVec4, colour, 1);
  // Differs from the entry before it only in case and must stay a separate parameter.
  space.SetShaderParameter(u"Color", uniformInt, &count, 1);
  space.SetShaderParameter(u"big", uniformFloat, big, 32);
  // A sampler carries no data, so the pointer may be null, but its count of 2 must still survive
  // the round trip.
  space.SetShaderParameter(u"sampler", uniformSampler, nullptr, 2);
  space.m_maskClass = 1u << 15;
  space.m_nLayerOrder = -4;
  space.m_fLayerTransparency = 0.75f;
  space.m_nBackEnvironment = 2;
  int result = -1;
  const std::vector<uint8_t> bytes = ZorvikTest::WrittenData(space, &result);
  EXPECT_EQ(result, 0);

  space.DetachAllChildSpaces();  // a space is in one list at most
  S3DScene::Space copy;
  S3DScene::Item stale;
  // The copy is filled first to show that reading replaces the old contents: this item must lose
  // its owner, and the old parameter must be gone from the table of four.
  copy.AddItem(&stale);
  copy.SetShaderParameter(u"stale", uniformInt, &count, 1);
  ASSERT_EQ(ZorvikTest::ReadData(copy, bytes), 0);
  ASSERT_EQ(copy.GetChildSpaceCount(), 2u);
  EXPECT_EQ(copy.GetChildSpace(0), &second);
  EXPECT_EQ(copy.GetChildSpace(1), &first);
  EXPECT_EQ(first.GetOwnerSpace(), &copy);
  ASSERT_EQ(copy.GetItemCount(), 2u);
  EXPECT_EQ(copy.GetItem(0), &two);
  EXPECT_EQ(stale.GetOwnerSpace(), nullptr);
  ASSERT_EQ(copy.GetAnimationCount(), 1u);
  EXPECT_EQ(copy.GetAnimation(0), &animation);
  EXPECT_EQ(copy.GetCustomShader(), &shader);
  EXPECT_EQ(copy.m_maskClass, 1u << 15);
  EXPECT_EQ(copy.m_nLayerOrder, -4);
  EXPECT_EQ(copy.m_fLayerTransparency, 0.75f);
  EXPECT_EQ(copy.m_nBackEnvironment, 2);
  S3DScene::LocalShader::ParameterTable& table = copy.GetShaderParameters();
  ASSERT_EQ(table.GetLength(), 4u);
  // Keys are ordered by character code, which puts the capital C (0x43) before b (0x62), and b
  // before c (0x63), whatever the order they were set in.
  EXPECT_EQ(SSystem::SString(table.GetKeyAt(0)), SSystem::SString(u"Color"));
  EXPECT_EQ(SSystem::SString(table.GetKeyAt(1)), SSystem::SString(u"big"));
  EXPECT_EQ(SSystem::SString(table.GetKeyAt(2)), SSystem::SString(u"color"));
  EXPECT_EQ(SSystem::SString(table.GetKeyAt(3)), SSystem::SString(u"sampler"));
  EXPECT_EQ(std::memcmp(table.GetValueAt(2)->GetData(), colour, sizeof colour), 0);
  EXPECT_EQ(table.GetValueAt(1)->GetCount(), 32u);
  EXPECT_EQ(static_cast<const float*>(table.GetValueAt(1)->GetData())[0], 7.0f);
  EXPECT_EQ(table.GetValueAt(3)->GetCount(), 2u);
  // The copy writes the same record again.
  copy.m_flagsCombined = space.m_flagsCombined;
  // Equal bytes cover the whole record at once, including the order of the lists and of the
  // parameters.
  EXPECT_EQ(ZorvikTest::WrittenData(copy), bytes);
}

TEST(SceneSpaceRecord, UnknownIdentifiersAreSkippedAndNoMapperFails) {
  std::vector<uint8_t> bytes;
  {
    ZorvikTest::SceneMapper mapper;
    S3DScene::Space space, child, gone;
    mapper.Name(&child, u"child");
    mapper.Name(&gone, u"gone");
    // The name that will later be unknown comes first, so the reader has to skip it and still find
    // the one behind it.
    space.AddChildSpace(&gone);
    space.AddChildSpace(&child);
    bytes = ZorvikTest::WrittenData(space);
  }
  S3DScene::Space child;
  {
    ZorvikTest::SceneMapper mapper;
    mapper.Name(&child, u"child");
    S3DScene::Space copy;
    // An identifier that no longer resolves is not an error: the read succeeds and the remaining
    // child moves up to index 0.
    EXPECT_EQ(ZorvikTest::ReadData(copy, bytes), 0);
    ASSERT_EQ(copy.GetChildSpaceCount(), 1u);
    EXPECT_EQ(copy.GetChildSpace(0), &child);
  }
  S3DScene::Space lost;
  int result = -1;
  // Both mappers above have gone out of scope, so identifiers can be neither made nor looked up,
  // and writing and reading both report 1.
  ZorvikTest::WrittenData(lost, &result);
  EXPECT_EQ(result, 1);
  EXPECT_EQ(ZorvikTest::ReadData(lost, bytes), 1);
  // Every cut of the record fails without a crash.
  ZorvikTest::SceneMapper mapper;
  mapper.Name(&child, u"child");
  // Runs over every proper prefix, from the empty record to one byte short. The full length is
  // left out because it reads successfully.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    S3DScene::Space copy;
    EXPECT_EQ(ZorvikTest::ReadData(copy, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), 1) << cut;
  }
}

TEST(SceneSpaceRecord, ACycleInStoredListsIsRefused) {
  ZorvikTest::SceneMapper mapper;
  S3DScene::Space outer, inner;
  mapper.Name(&outer, u"outer");
  mapper.Name(&inner, u"inner");
  outer.AddChildSpace(&inner);
  S3DScene::Space writer;
  writer.AddChildSpace(&outer);
  const std::vector<uint8_t> bytes = ZorvikTest::WrittenData(writer);
  // Frees the outer space from its list. Otherwise the read below could be refused because the
  // space is already listed elsewhere, and not because of the cycle.
  writer.DetachAllChildSpaces();
  // Read into the inner space: it would hold its own parent.
  EXPECT_EQ(ZorvikTest::ReadData(inner, bytes), 1);
  EXPECT_EQ(inner.GetChildSpaceCount(), 0u);
  RecordingContext context;
  // Had the cycle been formed, this walk down the children would have no end, so returning from it
  // is part of the test.
  outer.UpdateClassMasks(true);
  outer.Draw(nullptr, &context, 0, S3DScene::classStaticItem1, 0, 0);
}

}  // namespace
