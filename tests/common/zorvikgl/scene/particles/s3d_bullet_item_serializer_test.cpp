// The "bullet" item: its parameters over the pool, the listeners of its
// controllers, the collide flag, the trail capacity (refused values, the
// clearing and its locks), the once-a-frame draw and the update.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "bullet_test_support.h"
#include "common/system/s_limits.h"
#include "common/system/s_sharable_mutex.h"

namespace {

using namespace BulletTest;
using ZorvikGL::S3DScene;
using I = S3DBulletItemSerializer;

// Compositions own the items that Make returns as plain pointers. They are declared last and so
// destroyed first, while document and engine still exist. Calling Make again keeps the earlier
// compositions, so a test can hold two items side by side.
struct BulletItem : ::testing::Test {
  EngineScope engine;
  BulletComposer document;
  std::vector<std::unique_ptr<Composition>> compositions;

  I* Make(const std::string& parameters, const std::string& controllers = "") {
    compositions.emplace_back(document.Instantiate(
        CompositionWith("<bullet id='b'>" + parameters + "<controllers>" + controllers + "</controllers></bullet>")));
    return vkl_cast<I>(compositions.back()->FindItem(u"b"));
  }
};

TEST_F(BulletItem, ParametersReachThePool) {
  I* item = Make("");
  ASSERT_NE(item, nullptr);
  Pool& pool = item->GetPool();
  // The item is first reduced to its ItemSerializer base, so the pool has to be found from a
  // pointer whose type says nothing about bullets.
  EXPECT_EQ(vkl_cast<Pool>(static_cast<ItemSerializer*>(item)), &pool) << "the cast yields the embedded pool";
  EXPECT_TRUE(item->IsKindOf(&Pool::m_RuntimeClass));
  EXPECT_EQ(item->m_nRenderClass, S3DScene::classDynamicItem1);
  EXPECT_NE(item->m_flags & S3DScene::Item::flagUpdate, 0u);
  EXPECT_NE(item->m_maskExtraClass & (1u << S3DScene::classPrerender), 0u);
  // Defaults, then a document's values.
  EXPECT_EQ(item->GetIntegerParameter(I::rowColliderClasses), 0x41);
  EXPECT_EQ(item->GetIntegerParameter(I::rowMaxTrackCount), 2);
  EXPECT_DOUBLE_EQ(item->GetScalarParameter(I::rowHitInterval), 0.033);
  // 0.1 has no exact binary form, so a radius held in single precision reads back slightly off the
  // double 0.1. The comparison is therefore made in float.
  EXPECT_FLOAT_EQ(float(item->GetScalarParameter(I::rowColliderRadius)), 0.1f);
  I* set = Make(
      "<enable_collider value='true'/><collider_classes value='12'/><collision_classes value='8'/>"
      "<collider_track_count value='3'/><collider_radius value='0.25'/><enable_pierce value='true'/>"
      "<enable_direction value='true'/><enable_multi_hit value='true'/><max_track_count value='6'/>"
      "<bullet_life value='4'/><beam_max_length value='70'/><laser_pre_time value='0.2'/>"
      "<laser_pre_thickness value='0.3'/><laser_pre_alpha value='0.6'/><laser_flash_time value='0.4'/>"
      "<laser_flash_thickness value='2.5'/><bullet_fadeout value='0.7'/><hit_interval value='0.05'/>");
  ASSERT_NE(set, nullptr);
  const Pool& p = set->GetPool();
  // The whole flag word is compared, so a bit that no parameter asked for fails too. Here that
  // includes poolCollision, because enable_collision is not among the parameters.
  EXPECT_EQ(p.m_nFlags, Pool::poolCollider | Pool::poolPierce | Pool::poolDirection | Pool::poolMultiHit);
  // The two class masks get different values, 12 and 8, so a mix-up of the two rows would show.
  EXPECT_EQ(p.m_nColliderClasses, 12u);
  EXPECT_EQ(p.m_nCollisionClasses, 8u);
  EXPECT_EQ(p.m_nColliderTrail, 3u);
  EXPECT_FLOAT_EQ(p.m_fpHitRadius, 0.25f);
  EXPECT_EQ(p.m_nTrailCapacity, 6u);
  EXPECT_DOUBLE_EQ(p.m_fLife, 4.0);
  EXPECT_DOUBLE_EQ(p.m_fLaserLength, 70.0);
  EXPECT_DOUBLE_EQ(p.m_fGuideTime, 0.2);
  EXPECT_DOUBLE_EQ(p.m_fGuideThickness, 0.3);
  EXPECT_DOUBLE_EQ(p.m_fGuideOpacity, 0.6);
  EXPECT_DOUBLE_EQ(p.m_fFlashTime, 0.4);
  EXPECT_DOUBLE_EQ(p.m_fFlashThickness, 2.5);
  EXPECT_DOUBLE_EQ(p.m_fFadeOut, 0.7);
  EXPECT_DOUBLE_EQ(p.m_fHitInterval, 0.05);
  // What is written reads back the same.
  const std::string text = Written(*set);
  EXPECT_NE(text.find("max_track_count"), std::string::npos) << text;
  // The written text goes into a second composition. The reference p stays valid meanwhile: growth
  // of the vector moves the owning pointers, not the compositions behind them.
  compositions.emplace_back(document.Instantiate(CompositionWith(text)));
  I* again = vkl_cast<I>(compositions.back()->FindItem(u"b"));
  ASSERT_NE(again, nullptr) << text;
  EXPECT_EQ(again->GetPool().m_nFlags, p.m_nFlags);
  EXPECT_EQ(again->GetPool().m_nTrailCapacity, 6u);
  // Availability of the base rows and the category names.
  for (uint32_t row : {0u, 1u, 6u, 12u, 13u, 14u, 17u, 18u, 19u, 38u}) {
    // The rows are given by number, so a row inserted into the table ahead of them shifts what
    // this loop and the next one check.
    EXPECT_TRUE(item->IsParameterValidation(row)) << row;
  }
  for (uint32_t row : {2u, 3u, 4u, 5u, 7u, 11u, 15u, 16u}) {
    EXPECT_FALSE(item->IsParameterValidation(row)) << row;
  }
  EXPECT_EQ(Utf8(item->GetCategoryName(1)), "弾丸設定");
}

TEST_F(BulletItem, TheCollisionFlagFollowsEnableCollision) {
  I* item = Make("");
  EXPECT_EQ(item->m_flags & S3DScene::Item::flagCollide, 0u);
  // One parameter has to reach two places: the item's flagCollide, and poolCollision in the pool.
  // Clearing it below must take the item's flag away again.
  item->SetBooleanParameter(I::rowEnableCollision, true);
  EXPECT_NE(item->m_flags & S3DScene::Item::flagCollide, 0u);
  EXPECT_NE(item->GetPool().m_nFlags & Pool::poolCollision, 0u);
  // The scene's collision step reaches the pool through the item's hook.
  item->GetPool().SpawnBullet({1, 2, 3}, {0, 0, 0}, 1.0f, nullptr);
  S3DCollision set;
  // One resting bullet has to yield exactly one entry. That shows the item's hook hands the set on
  // to its pool.
  item->BuildCollision(nullptr, &set);
  EXPECT_EQ(set.GetEntries().size(), 1u);
  item->SetBooleanParameter(I::rowEnableCollision, false);
  EXPECT_EQ(item->m_flags & S3DScene::Item::flagCollide, 0u);
}

TEST_F(BulletItem, BulletControllersBecomeListenersInOrder) {
  // The plain probe stands between the two bullet probes, so skipping it must not disturb the
  // order of its neighbours.
  I* item = Make("", "<bullet_probe id='p1'/><probe id='plain'/><bullet_probe id='p2'/>");
  ASSERT_NE(item, nullptr);
  Pool& pool = item->GetPool();
  EXPECT_EQ(pool.GetListenerCount(), 2u) << "a controller that is no bullet controller adds nothing";
  auto* p1 = static_cast<ProbeBulletController*>(item->GetControllerByID(u"p1"));
  auto* p2 = static_cast<ProbeBulletController*>(item->GetControllerByID(u"p2"));
  std::vector<std::string> order;
  // The callbacks refer to the local vector order, so launches may run them only while this test
  // body is active.
  p1->onLaunch = [&](Pool*, Bullet*) { order.push_back("p1"); };
  p2->onLaunch = [&](Pool*, Bullet*) { order.push_back("p2"); };
  pool.SpawnBullet({0, 0, 0}, {0, 0, 1}, 1.0f, nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_TRUE(vkl_cast<Pool::BulletListener>(static_cast<Controller*>(p1)) != nullptr);
  EXPECT_TRUE(p1->IsKindOf(&Controller::m_RuntimeClass));
  EXPECT_TRUE(p1->IsKindOf(&Pool::BulletController::m_RuntimeClass));
  // A disabled controller says so.
  p1->SetFlags(p1->GetFlags() | Controller::flagDisabled);
  EXPECT_TRUE(p1->IsDisabled());
  // Detaching removes the listener and keeps the order of the rest.
  Controller* detached = item->DetachControllerByID(u"p1");
  ASSERT_EQ(detached, p1);
  EXPECT_EQ(pool.GetListenerCount(), 1u);
  // The list still holds "p1" and "p2" from the first launch. Without the clear the comparison
  // below would see three entries.
  order.clear();
  pool.SpawnBullet({0, 0, 0}, {0, 0, 1}, 1.0f, nullptr);
  EXPECT_EQ(order, (std::vector<std::string>{"p2"}));
  // Detaching hands the controller over to the caller, so the test has to delete it.
  delete detached;
}

TEST_F(BulletItem, TheTrailCapacityClearsAndRefusesWhatARecordCannotHold) {
  I* item = Make("");
  Pool& pool = item->GetPool();
  auto spawn = [&] { pool.SpawnBullet({0, 0, 0}, {0, 0, 1}, 1.0f, nullptr); };
  spawn();
  // Here capacity is the value expected after the write, and cleared tells whether the live
  // bullets are gone. The cases build on each other: the capacity starts at 2 and stays 2 through
  // the refused values, until 5 is accepted. Writing the present value, 2, clears nothing.
  struct Case {
    int32_t value;
    uint32_t capacity;
    bool cleared;
  } cases[] = {{2, 2, false},   {0, 2, false},      {-1, 2, false}, {-2147483647, 2, false},
               {65, 2, false},  {1000000, 2, false}, {5, 5, true},   {int32_t(SSystem::kMaxBulletTrailPoints),
                                                                      SSystem::kMaxBulletTrailPoints, true},
               {1, 1, true}};
  for (const Case& k : cases) {
    // Each case starts with exactly one bullet. One that survived a refused value is used again; a
    // second spawn beside it would spoil the count of 1 below.
    if (pool.GetBullets().GetLength() == 0) {
      spawn();
    }
    item->SetIntegerParameter(I::rowMaxTrackCount, k.value);
    EXPECT_EQ(pool.m_nTrailCapacity, k.capacity) << k.value;
    EXPECT_EQ(pool.GetBullets().GetLength(), k.cleared ? 0u : 1u) << k.value;
  }
  // A record of the longest trail is walked to its end.
  item->SetIntegerParameter(I::rowMaxTrackCount, int32_t(SSystem::kMaxBulletTrailPoints));
  spawn();
  // Three steps more than the trail can hold: the count has to stop at the maximum instead of
  // running past the record. The steps are short because the bullet must still be alive when [0]
  // is read.
  for (uint32_t i = 0; i < SSystem::kMaxBulletTrailPoints + 3; ++i) {
    item->UpdateControllers(nullptr, 1);
  }
  EXPECT_EQ(pool.GetBullets()[0]->trailCount, SSystem::kMaxBulletTrailPoints);
}

TEST_F(BulletItem, TheClearingWaitsForTheFrameWorkLocks) {
  I* item = Make("");
  Pool& pool = item->GetPool();
  pool.SpawnBullet({0, 0, 0}, {0, 0, 1}, 1.0f, nullptr);
  // The frame work holds the pool's lock: the clearing waits for it.
  std::atomic<bool> done{false};
  std::thread setter;
  {
    // The setter thread is declared outside this block so that it can be joined after the lock is
    // released. A join in here would wait forever, since the setter waits for this lock.
    SSystem::SCriticalSection::Scope frame(pool.GetLock());
    setter = std::thread([&] {
      item->SetIntegerParameter(I::rowMaxTrackCount, 7);
      done = true;
    });
    // The pause gives the setter time to reach the lock. A thread that starts late also leaves
    // done false, so a slow machine cannot make the check fail.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(done.load());
    EXPECT_EQ(pool.GetBullets().GetLength(), 1u) << "no bullet freed under the walking frame";
  }
  setter.join();
  EXPECT_EQ(pool.GetBullets().GetLength(), 0u);
  EXPECT_EQ(pool.m_nTrailCapacity, 7u);
  // A thread that holds the engine-wide mutex (the default scene mutex)
  // keeps it out as well.
  pool.SpawnBullet({0, 0, 0}, {0, 0, 1}, 1.0f, nullptr);
  ASSERT_EQ(SSystem::LockSystem(SSystem::WAIT_INFINITE), 0);
  done = false;
  setter = std::thread([&] {
    // The value has to differ from the 7 set before, because writing the present capacity clears
    // nothing.
    item->SetIntegerParameter(I::rowMaxTrackCount, 8);
    done = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(done.load());
  // The mutex is released by the thread that took it, and before the join, which would otherwise
  // never return.
  SSystem::g_mutexGlobal->Release();
  setter.join();
  EXPECT_EQ(pool.GetBullets().GetLength(), 0u);
}

TEST_F(BulletItem, UpdatedEveryFrameAndDrawnOnceInThePrerenderPass) {
  // With a life of 0.2 s and no fade-out, the second step of 100 ms ends the bullet and nothing
  // lingers afterwards.
  I* item = Make("<bullet_life value='0.2'/><bullet_fadeout value='0'/>", "<bullet_probe id='p'/>");
  auto* probe = static_cast<ProbeBulletController*>(item->GetControllerByID(u"p"));
  Pool& pool = item->GetPool();
  pool.SpawnBullet({0, 0, 0}, {0, 0, 10}, 1.0f, nullptr);
  // 100 ms become 0.1 s, so a velocity of 10 along z moves the bullet by 1.
  item->Update(nullptr, 100);
  EXPECT_NEAR(pool.GetBullets()[0]->position.z, 1.0, 1e-6) << "milliseconds / 1000";
  EXPECT_EQ(probe->prepares, 1);
  EXPECT_EQ(probe->updates, 1);
  for (int renderClass = 0; renderClass < S3DScene::classCount; ++renderClass) {
    item->OnPrepareClass(nullptr, renderClass);
  }
  EXPECT_EQ(probe->draws, 1) << "once, in the prerender pass, whatever the item's class";
  // A single entry of value 1 means one draw call that was handed one bullet.
  EXPECT_EQ(probe->drawnCounts, std::vector<uint32_t>{1});
  item->Update(nullptr, 100);
  EXPECT_EQ(pool.GetBullets().GetLength(), 0u) << "its life of 0.2 s is over";
  EXPECT_EQ(probe->unlockedCalls, 0);
}

}  // namespace
