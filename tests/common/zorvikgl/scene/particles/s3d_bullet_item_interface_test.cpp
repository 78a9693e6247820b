// The bullet pool: the three motion kinds and their timers against a
// reference trace, the state rules of hits, fades and retirements, the
// walk that bullets spawned by listeners join, hit tests against a
// collision mesh in a real scene, registration for being hit, the cap and
// the lock held across every listener call.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bullet_test_support.h"
#include "common/system/s_limits.h"

namespace {

using namespace BulletTest;
using ZorvikGL::S3DScene;

// Each test sets fields of a pool, spawns bullets into it, advances time by explicit steps and
// reads the bullets back by index. The fixture's probe listens to its pool from construction to
// destruction and records launches, hits, registrations and calls made without the pool's lock.
// The update helpers pass an identity matrix and a zero shift, so pool space and scene space
// coincide. Tests that need a shifted space, another motion kind or fresh settings build their own
// pool and borrow only the identity matrix. Trace tests walk the lines of a reference with one
// cursor for lines and one for words.
struct Bullets : ::testing::Test {
  // Declared first, so the engine is set up before the pool and the probe and torn down after
  // them.
  EngineScope engine;
  Pool pool;
  ProbeBulletController probe;
  S3DMatrix identity;

  Bullets() {
    identity.SetIdentity();
    pool.AddListener(&probe);
  }
  // The probe is declared after the pool and so is destroyed before it; removing it here keeps the
  // pool from holding a pointer to a dead listener.
  ~Bullets() override { pool.RemoveListener(&probe); }
  // Without a scene there is nothing to hit, so tests of motion and timers leave it null and hit
  // tests pass one.
  void Update(float seconds, S3DScene* scene = nullptr) { pool.UpdateBullets(scene, identity, {0, 0, 0}, seconds); }
  // The division is done in float: 16 ms becomes 0.016 s, where an integer division would give 0.
  void UpdateMs(uint32_t ms, S3DScene* scene = nullptr) { Update(float(ms) / 1000.0f, scene); }
  // An index is not an identity: when an earlier bullet is deleted the later ones move down, so
  // tests that follow one bullet across a deletion compare its id.
  Bullet* At(uint32_t i) { return pool.GetBullets()[i]; }
  uint32_t Count() { return pool.GetBullets().GetLength(); }
};

// Compares three words of a trace line with a vector and moves the caller's cursor past them, so
// calls can follow one another along a line.
void ExpectVector(const std::vector<std::string>& words, size_t& w, const S3DVector& v, const std::string& what) {
  EXPECT_TRUE(Agrees(v.x, std::stod(words[w])) && Agrees(v.y, std::stod(words[w + 1])) &&
              Agrees(v.z, std::stod(words[w + 2])))
      << what << ": " << v.x << " " << v.y << " " << v.z << " against " << words[w] << " " << words[w + 1] << " "
      << words[w + 2];
  w += 3;
}

// Under each "update" line the trace has one line per live bullet: id, position, trail count, that
// many points, age, opacity and fading flag. With a trail count of 2 that makes 1 + 3 + 1 + 6 + 3
// = 14 words.
TEST_F(Bullets, PlainProjectilesFollowTheReferenceTrace) {
  pool.m_nTrailCapacity = 3;
  // The first five steps add up to 303 ms and so pass the life of 0.3 s; the last four add 233 ms,
  // more than the fade of 0.2 s, so both bullets are gone at the end.
  pool.m_fLife = 0.3;
  pool.m_fFadeOut = 0.2;
  pool.SpawnBullet({1, 2, 3}, {10, 0, -5}, 1.0f, nullptr);
  pool.SpawnBullet({0, 0, 0}, {0, 3, 4}, 0.5f, nullptr);
  const auto lines = ReferenceLines("plain");
  const uint32_t steps[] = {16, 17, 50, 100, 120, 40, 33, 60, 100};
  size_t line = 0;
  for (uint32_t ms : steps) {
    UpdateMs(ms);
    ASSERT_LT(line, lines.size());
    ASSERT_EQ(lines[line++][0], "update");
    uint32_t live = 0;
    // Counts the bullets the reference still has. A bullet missing from the pool is caught inside
    // the loop, a surplus one by the comparison of counts after it.
    for (; line < lines.size() && lines[line][0] != "update"; ++line, ++live) {
      const auto& words = lines[line];
      ASSERT_LT(live, Count()) << "the engine deleted a bullet the reference keeps";
      Bullet* b = At(live);
      EXPECT_EQ(b->id, std::stoul(words[0]));
      size_t w = 1;
      ExpectVector(words, w, b->position, "position");
      // Fatal, because the count decides where the later words lie: with a wrong count each check
      // after it would read the wrong column.
      ASSERT_EQ(b->trailCount, std::stoul(words[w++]));
      // The earlier positions start at entry 1 and end at trailCount inclusive; entry 0 is not
      // part of the trace's trail.
      for (uint32_t k = 1; k <= b->trailCount; ++k) {
        ExpectVector(words, w, b->Trail()[k], "trail point " + std::to_string(k));
      }
      EXPECT_TRUE(Agrees(b->age, std::stod(words[w++])));
      EXPECT_EQ(b->opacity, std::stoul(words[w++])) << "update after " << ms;
      EXPECT_EQ((b->state & Pool::stateFading) != 0, words[w++] == "1");
    }
    EXPECT_EQ(live, Count()) << "live bullets after the step of " << ms;
  }
  EXPECT_EQ(Count(), 0u) << "both faded out";
}

// A laser line holds thickness, opacity, length, tip, origin and guide flag, ten words; a
// direction beam line holds only length, tip and origin, seven words.
TEST_F(Bullets, LasersAndDirectionBeamsFollowTheReferenceTrace) {
  struct Case {
    const char* which;
    uint32_t flags;
    std::vector<uint32_t> steps;
  } cases[] = {{"laser", Pool::poolLaser, {40, 40, 40, 40, 60, 100, 100, 300, 400}},
               {"beam", Pool::poolDirection, {16, 16, 33}}};
  for (const Case& k : cases) {
    // A new pool for each case, so the laser's times and factors do not carry over to the beam.
    Pool beams;
    beams.m_nFlags = k.flags;
    if (k.flags == Pool::poolLaser) {
      beams.m_fLife = 1.0, beams.m_fFadeOut = 0.1, beams.m_fGuideTime = 0.1, beams.m_fGuideThickness = 0.2;
      beams.m_fGuideOpacity = 0.5, beams.m_fFlashTime = 0.25, beams.m_fFlashThickness = 2.0;
      beams.m_fLaserLength = 50.0;
      beams.SpawnBullet({1, 1, 1}, {0, 0, 2}, 1.5f, nullptr);
    } else {
      // The three steps last 65 ms together, so the beam never comes near the end of its life.
      beams.m_fLife = 10.0;
      beams.SpawnBullet({0.5, 0, 0}, {3, 4, 0}, 1.0f, nullptr);
    }
    const auto lines = ReferenceLines(k.which);
    size_t line = 0;
    for (uint32_t ms : k.steps) {
      beams.UpdateBullets(nullptr, identity, {0, 0, 0}, float(ms) / 1000.0f);
      ASSERT_EQ(lines[line++][0], "update") << k.which;
      // An "update" line with no bullet line after it means that the reference has deleted its
      // only bullet, so the pool must be empty too.
      if (line == lines.size() || lines[line][0] == "update") {
        EXPECT_EQ(beams.GetBullets().GetLength(), 0u) << k.which;
        continue;
      }
      ASSERT_EQ(beams.GetBullets().GetLength(), 1u) << k.which << " after " << ms;
      Bullet* b = beams.GetBullets()[0];
      const auto& words = lines[line++];
      size_t w = 0;
      if (k.flags == Pool::poolLaser) {
        EXPECT_TRUE(Agrees(b->thickness, std::stod(words[w++]))) << b->thickness << " after " << ms;
        EXPECT_EQ(b->opacity, std::stoul(words[w++])) << "after " << ms;
      }
      EXPECT_TRUE(Agrees(b->beamLength, std::stod(words[w++]))) << k.which;
      ExpectVector(words, w, b->Trail()[0], std::string(k.which) + " tip");
      ExpectVector(words, w, b->Trail()[1], std::string(k.which) + " origin");
      if (k.flags == Pool::poolLaser) {
        EXPECT_EQ((b->state & Pool::stateGuide) != 0, words[w++] == "1") << "after " << ms;
      }
    }
  }
}

// The rows share the fixture's pool one after another. Each starts empty with a trail capacity of
// 2, a life of 2.0 s and a fade of 0.5 s, set in the loop at the end, and changes only what it
// needs.
TEST_F(Bullets, TheStatesOfTheTable) {
  // Each row: a pool setting, what the test does, and what must follow.
  struct Case {
    const char* what;
    // The rows capture nothing and get the fixture as an argument. A fatal assertion inside a row
    // leaves only that row, and the loop goes on with the next.
    std::function<void(Bullets&)> run;
  } cases[] = {
      {"a trail capacity of 0 moves without a trail",
       [](Bullets& t) {
         t.pool.m_nTrailCapacity = 0;
         t.pool.SpawnBullet({0, 0, 0}, {1, 0, 0}, 1, nullptr);
         t.Update(0.5f);
         EXPECT_NEAR(t.At(0)->position.x, 0.5, 1e-9);
         EXPECT_EQ(t.At(0)->trailCount, 0u);
       }},
      {"the trail stops growing at its capacity, marking the loss",
       [](Bullets& t) {
         t.pool.SpawnBullet({0, 0, 0}, {1, 0, 0}, 1, nullptr);
         t.Update(0.1f);
         t.Update(0.1f);
         EXPECT_EQ(t.At(0)->trailCount, 2u);
         // Called directly, so that the flag is read straight after the step. The bullet goes from
         // 0.2 to 0.3, the trail becomes 0.2 and 0.1, and the launch point 0 drops out.
         t.pool.StepBullet(t.At(0), 0.1);
         EXPECT_EQ(t.At(0)->trailCount, 2u);
         EXPECT_NE(t.At(0)->state & Pool::stateTrailShrunk, 0u);
         EXPECT_NEAR(t.At(0)->Trail()[2].x, 0.1, 1e-6) << "the oldest point moved out";
       }},
      {"the first frame of the fade shows 255; the last deletes",
       [](Bullets& t) {
         // The update that reaches the life of 0.1 starts the fade at zero elapsed time, hence
         // 255. The next is at 0.1 of 0.2, where half of 255 is cut to 127, and the third reaches
         // 0.2 and deletes.
         t.pool.m_fLife = 0.1, t.pool.m_fFadeOut = 0.2;
         t.pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, nullptr);
         t.Update(0.1f);
         EXPECT_NE(t.At(0)->state & Pool::stateFading, 0u);
         EXPECT_EQ(t.At(0)->opacity, 255u);
         t.Update(0.1f);
         EXPECT_EQ(t.At(0)->opacity, 127u);
         t.Update(0.1f);
         EXPECT_EQ(t.Count(), 0u);
       }},
      {"a fade-out time of 0 deletes in the update in which the life ends",
       [](Bullets& t) {
         t.pool.m_fLife = 0.1, t.pool.m_fFadeOut = 0.0;
         t.pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, nullptr);
         t.Update(0.05f);
         EXPECT_EQ(t.Count(), 1u);
         t.Update(0.05f);
         EXPECT_EQ(t.Count(), 0u);
       }},
      {"users retire a bullet at the next update",
       [](Bullets& t) {
         t.pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, nullptr);
         // The id is kept because the second bullet moves to index 0 once the first is deleted.
         const uint32_t second = t.pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, nullptr)->id;
         t.At(0)->state |= Pool::stateRetire;
         EXPECT_EQ(t.pool.StepBullet(t.At(0), 0.1), 0) << "a retired bullet is not stepped";
         t.Update(0.01f);
         ASSERT_EQ(t.Count(), 1u);
         EXPECT_EQ(t.At(0)->id, second) << "order kept";
       }},
      {"a stopped bullet of capacity 2 is deleted at the next step",
       [](Bullets& t) {
         t.pool.SpawnBullet({0, 0, 0}, {1, 0, 0}, 1, nullptr);
         t.Update(0.1f);
         t.Update(0.1f);
         t.At(0)->state |= Pool::stateStopped;
         // A stopped bullet whose step finds three or fewer trail points is finished, and the step
         // says so by returning 2; this one has two.
         EXPECT_EQ(t.pool.StepBullet(t.At(0), 0.1), 2);
         t.Update(0.1f);
         EXPECT_EQ(t.Count(), 0u);
       }},
      {"a stopped bullet with a longer trail shrinks one point a step",
       [](Bullets& t) {
         t.pool.m_nTrailCapacity = 5;
         t.pool.SpawnBullet({0, 0, 0}, {1, 0, 0}, 1, nullptr);
         // Five updates fill the five trail points. Once stopped, the next two updates leave 4 and
         // then 3, and the third finds 3 and deletes the bullet.
         for (int i = 0; i < 5; ++i) {
           t.Update(0.1f);
         }
         t.At(0)->state |= Pool::stateStopped;
         const double x = t.At(0)->position.x;
         t.Update(0.1f);
         EXPECT_EQ(t.At(0)->trailCount, 4u);
         EXPECT_EQ(t.At(0)->position.x, x) << "it no longer moves";
         t.Update(0.1f);
         t.Update(0.1f);
         EXPECT_EQ(t.Count(), 0u) << "deleted once the step finds 3";
       }},
      {"a listener's own step keeps the pool from stepping again",
       [](Bullets& t) {
         t.pool.SpawnBullet({0, 0, 0}, {1, 0, 0}, 1, nullptr);
         t.probe.onUpdate = [](Pool* pool, float, Bullet** bullets, uint32_t count) {
           for (uint32_t i = 0; i < count; ++i) {
             // The listener steps by 2.0 while the update lasts 0.1, so a second step by the pool
             // would show as 2.1 instead of 2.0.
             pool->StepBullet(bullets[i], 2.0);
           }
         };
         t.Update(0.1f);
         EXPECT_NEAR(t.At(0)->position.x, 2.0, 1e-9);
         EXPECT_EQ(t.At(0)->state & 0xf00u, 0u) << "the frame bits are cleared at the end";
         // The probe belongs to the fixture and outlives the row, so the hook is taken off again.
         t.probe.onUpdate = nullptr;
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Bullets& t = *this;
    {
      // ClearBullets is called with the lock held, while spawns and updates are called without it
      // and still reach the probe locked. The scope ends before the row runs.
      SSystem::SCriticalSection::Scope lock(pool.GetLock());
      pool.ClearBullets();
    }
    // A row that changes some other pool setting needs it reset here as well, or the change leaks
    // into the rows after it.
    pool.m_nTrailCapacity = 2, pool.m_fLife = 2.0, pool.m_fFadeOut = 0.5;
    k.run(t);
  }
  EXPECT_EQ(probe.unlockedCalls, 0);
}

TEST_F(Bullets, TheLaserPhasesAndTheLaunchAnnouncedAtTheFlash) {
  pool.m_nFlags = Pool::poolLaser;
  pool.m_fGuideTime = 0.1, pool.m_fFlashTime = 0.2, pool.m_fFlashThickness = 3.0, pool.m_fGuideThickness = 0.25;
  pool.m_fGuideOpacity = 0.4;
  pool.SpawnBullet({0, 0, 0}, {0, 5, 0}, 2.0f, nullptr);
  EXPECT_TRUE(probe.launched.empty()) << "not announced in the guide phase";
  // The guide opacity of 0.4 times 255 is 102, and the guide factor of 0.25 times the thickness of
  // 2 gives the 0.5 below.
  EXPECT_EQ(At(0)->opacity, 102u);
  EXPECT_FLOAT_EQ(At(0)->thickness, 0.5f);
  Update(0.05f);
  EXPECT_TRUE(probe.launched.empty());
  Update(0.05f);
  ASSERT_EQ(probe.launched.size(), 1u) << "announced in the update whose age reaches the guide time";
  EXPECT_FLOAT_EQ(At(0)->thickness, 6.0f) << "the flash factor at once";
  EXPECT_EQ(At(0)->opacity, 255u);
  Update(0.1f);
  // The step works from the age before this update's time is added. That age is 0.1, the end of
  // the guide, so no flash time has passed and the full factor of 3 still holds.
  EXPECT_NEAR(At(0)->thickness, 6.0, 1e-5) << "the step of the following frame starts the decay at age 0.1";
  Update(0.1f);
  // The step starts at age 0.2, halfway through the flash of 0.2 s. The excess factor 3 − 1 = 2
  // has halved to 1, so the thickness is (1 + 1) × 2 = 4.
  EXPECT_NEAR(At(0)->thickness, (0.5 * 2.0 + 1.0) * 2.0, 1e-5);
  Update(0.1f);
  EXPECT_NEAR(At(0)->thickness, 2.0, 1e-5) << "the base once the flash is over";
  // The speed of 5 gives only the direction. The length is not set in this test, so the 100 is the
  // pool's default.
  EXPECT_NEAR(At(0)->Trail()[0].y, 100.0, 1e-9) << "the tip at the maximum length along the velocity";
}

TEST_F(Bullets, ListenersSpawnAndTheWalkCountIsReadAgainAfterHits) {
  S3DScene scene;
  pool.m_nFlags = Pool::poolCollider | Pool::poolPierce;
  // Far longer than the test, so the piercing bullet reports the wall once and is not tested
  // against it again.
  pool.m_fHitInterval = 10.0;
  AddWall(scene.GetDynamicCollision(), 1.0, 5.0f, nullptr);
  // The hit listener spawns one bullet far from the wall: stepped in the
  // same walk. The launch listener spawns one too: it waits unless a hit
  // later in the walk refreshes the count.
  int spawnedOnHit = 0;
  // Only the first hit spawns. The new bullet flies along y at x = −50 and so never meets the wall
  // at x = 1.
  probe.onHit = [&](Pool* p, Bullet*) {
    if (spawnedOnHit++ == 0) {
      p->SpawnBullet({-50, 0, 0}, {0, 1, 0}, 1, nullptr);
    }
  };
  pool.SpawnBullet({0, 0, 0}, {10, 0, 0}, 1.0f, nullptr);
  Update(0.2f, &scene);
  ASSERT_EQ(probe.hits.size(), 1u);
  ASSERT_EQ(Count(), 2u);
  EXPECT_NEAR(At(1)->position.y, 0.2, 1e-6) << "the bullet spawned by the hit listener was stepped in the walk";
  EXPECT_NE(At(0)->state & Pool::stateHitInterval, 0u) << "piercing: the hit interval, no stop";
  EXPECT_NEAR(At(0)->position.x, 2.0, 1e-6) << "it flies on";

  // A launch announced inside the walk (a laser's flash) spawns a bullet
  // that waits for the next update.
  Pool lasers;
  ProbeBulletController heard;
  lasers.AddListener(&heard);
  lasers.m_nFlags = Pool::poolLaser;
  lasers.m_fGuideTime = 0.05;
  bool once = true;
  // The spawned bullet is a laser of the same pool and announces its own launch in the second
  // update; without the flag that call would spawn a third.
  heard.onLaunch = [&](Pool* p, Bullet*) {
    if (once) {
      once = false;
      p->SpawnBullet({0, 9, 0}, {1, 0, 0}, 1, nullptr);
    }
  };
  lasers.SpawnBullet({0, 0, 0}, {1, 0, 0}, 1.0f, nullptr);
  // A step of 0.1 passes the guide time of 0.05, so the launch is announced from inside the walk
  // and not from the spawn.
  lasers.UpdateBullets(nullptr, identity, {0, 0, 0}, 0.1f);
  ASSERT_EQ(heard.launched.size(), 1u);
  ASSERT_EQ(lasers.GetBullets().GetLength(), 2u);
  EXPECT_EQ(lasers.GetBullets()[1]->age, 0.0f) << "not stepped or aged in the walk that announced it";
  EXPECT_EQ(lasers.GetBullets()[1]->trailCount, 0u);
  lasers.UpdateBullets(nullptr, identity, {0, 0, 0}, 0.1f);
  EXPECT_EQ(lasers.GetBullets()[1]->trailCount, 1u);
  EXPECT_EQ(heard.unlockedCalls, 0);
  lasers.RemoveListener(&heard);
  EXPECT_EQ(probe.unlockedCalls, 0);
}

TEST_F(Bullets, HitsOnACollisionMeshStopOrPierceAndAreToldInLocalSpace) {
  struct Case {
    const char* what;
    uint32_t flags;
    bool stopped;
  } cases[] = {{"plain", Pool::poolCollider, true},
               {"piercing", Pool::poolCollider | Pool::poolPierce, false},
               {"no tests", 0, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    EngineScope inner;
    ParticleComposer document;
    std::unique_ptr<Composition> c(document.Instantiate(CompositionWith("<particle_target id='wall'/>")));
    ItemSerializer* wallItem = c->FindItem(u"wall");
    S3DScene scene;
    AddWall(scene.GetDynamicCollision(), 3.0, 2.0f, vkl_cast<S3DScene::Item>(wallItem));
    Pool p;
    ProbeBulletController heard;
    p.AddListener(&heard);
    p.m_nFlags = k.flags;
    p.m_fHitInterval = 1.0;
    p.SpawnBullet({0, 0.5, 0.25}, {20, 0, 0}, 1.0f, nullptr);
    // Bullets live in a space moved by (10, 0, 0): the wall at 3 is at −7
    // there, so the first step from 0 to 2 misses and the next reaches it.
    S3DMatrix m;
    m.SetIdentity();
    // A pool position x lies at x − 10 in the scene, so the wall at scene x = 3 is met at x = 13
    // in pool space, which is the hit point expected below.
    const S3DVector shift{-10, 0, 0};
    p.UpdateBullets(&scene, m, shift, 0.1f);
    EXPECT_TRUE(heard.hits.empty());
    // This bullet goes from 12 to 14 and crosses the wall. The first one has only moved from 0 to
    // 2 and then to 4 and stays far short of it.
    p.SpawnBullet({12, 0.5, 0.25}, {20, 0, 0}, 1.0f, nullptr);
    p.UpdateBullets(&scene, m, shift, 0.1f);
    if (k.flags == 0) {
      EXPECT_TRUE(heard.hits.empty());
      // The listener is destroyed before the pool at the end of the round, so this early way out
      // must remove it too.
      p.RemoveListener(&heard);
      continue;
    }
    ASSERT_EQ(heard.hits.size(), 1u);
    const HeardHit& h = heard.hits[0];
    EXPECT_EQ(h.bulletId, 2u);
    EXPECT_EQ(h.item, wallItem) << "the serializer behind the entry's owner";
    EXPECT_NEAR(h.point[0], 13.0, 0.2) << "the hit point in the pool's own space";
    EXPECT_NEAR(h.point[1], 0.5, 0.2);
    EXPECT_LT(h.normal[0], 0.0f) << "the wall faces the bullet";
    Bullet* b = p.GetBullets()[1];
    EXPECT_EQ((b->state & Pool::stateStopped) != 0, k.stopped);
    EXPECT_EQ((b->state & Pool::stateHitInterval) != 0, !k.stopped);
    // The third update lies within the hit interval of 1.0 s, so the piercing bullet moves on from
    // 14 to 16 without a second report, while the stopped one reaches the step that deletes it.
    p.UpdateBullets(&scene, m, shift, 0.1f);
    EXPECT_EQ(heard.hits.size(), 1u) << (k.stopped ? "a stopped bullet is not tested" : "the hit interval");
    if (k.stopped) {
      EXPECT_EQ(p.GetBullets().GetLength(), 1u) << "the stopped one is gone at its next step";
    } else {
      EXPECT_NEAR(p.GetBullets()[1]->position.x, 16.0, 1e-6) << "the piercing one flies through";
    }
    EXPECT_EQ(heard.unlockedCalls, 0);
    p.RemoveListener(&heard);
  }
}

TEST_F(Bullets, OneEntryPerObjectAndMultiHitNewestFirst) {
  EngineScope inner;
  ParticleComposer document;
  std::unique_ptr<Composition> c(
      document.Instantiate(CompositionWith("<particle_target id='a'/><particle_target id='b'/>")));
  S3DScene scene;
  // Two walls of item a close together (two contacts of one object) and
  // one of item b just behind them. The bullet ends between a and b with a
  // radius that reaches b: the sweep finds a, the sphere test b.
  auto* a = vkl_cast<S3DScene::Item>(c->FindItem(u"a"));
  auto* b = vkl_cast<S3DScene::Item>(c->FindItem(u"b"));
  AddWall(scene.GetDynamicCollision(), 2.9, 2.0f, a);
  AddWall(scene.GetDynamicCollision(), 2.95, 2.0f, a);
  AddWall(scene.GetDynamicCollision(), 3.1, 2.0f, b);
  for (bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "multi-hit" : "single hit");
    // A new pool for each mode, so no hit interval or remembered hit of the first round can
    // suppress hits in the second.
    Pool p;
    ProbeBulletController heard;
    p.AddListener(&heard);
    p.m_nFlags = Pool::poolCollider | Pool::poolPierce | (multi ? Pool::poolMultiHit : 0);
    // The step ends at x = 3, past both walls of a and 0.1 short of b at 3.1, which the radius of
    // 0.5 reaches.
    p.SpawnBullet({0, 0, 0}, {30, 0, 0}, 5.0f, nullptr);  // radius 0.5
    p.UpdateBullets(&scene, identity, {0, 0, 0}, 0.1f);
    std::vector<ItemSerializer*> items;
    for (const HeardHit& h : heard.hits) {
      items.push_back(h.item);
    }
    if (multi) {
      ASSERT_EQ(items.size(), 2u) << "one entry per object";
      // The probe stores item serializers while the walls were given scene items, so the pointers
      // are cast before they are compared.
      EXPECT_EQ(items[0], vkl_cast<ItemSerializer>(b)) << "newest first";
      EXPECT_EQ(items[1], vkl_cast<ItemSerializer>(a));
      EXPECT_EQ(heard.hits[0].trailIndex, 0u);
    } else {
      ASSERT_EQ(items.size(), 1u);
      EXPECT_EQ(items[0], vkl_cast<ItemSerializer>(a)) << "the nearest of the sweep";
      EXPECT_NEAR(heard.hits[0].point[0], 2.9, 0.15);
    }
    p.RemoveListener(&heard);
  }
}

TEST_F(Bullets, RegistrationForBeingHit) {
  pool.m_nFlags = Pool::poolCollision;
  pool.m_nCollisionClasses = 0x4;  // class 2
  // With a single point a bullet registers as a sphere at its position; two or more make a tube,
  // tested further down.
  pool.m_nColliderTrail = 1;
  pool.m_fpHitRadius = 0.5f;
  pool.SpawnBullet({5, 0, 0}, {1, 0, 0}, 2.0f, nullptr);  // a sphere of radius 1
  pool.SpawnBullet({-5, 0, 0}, {0, 0, 0}, 2.0f, nullptr);
  pool.SpawnBullet({0, 9, 0}, {0, 0, 0}, 2.0f, nullptr);
  // The two flags differ in duration: this one is cleared by the registration that honours it, so
  // the bullet would take part in the next.
  At(1)->state |= Pool::stateSkipRegistration;
  At(2)->state |= Pool::stateNoHit;
  S3DCollision set;
  set.m_pOwnerTag = &pool;
  pool.RegisterCollision(nullptr, &set);
  // The listener is called once for the whole pool, not once per bullet.
  EXPECT_EQ(probe.registrations, 1);
  ASSERT_EQ(set.GetEntries().size(), 1u) << "one skipped once, one not testable";
  EXPECT_EQ(At(1)->state & Pool::stateSkipRegistration, 0u) << "the skip is used up";
  S3DCollisionQuery query;
  query.includeMask = uint64_t{0x4} << ZorvikGL::collisionClassShift;
  // The point is 0.8 from the centre at 5, inside the radius 0.5 × 2 = 1. Were the factor alone
  // the radius, 0.5 plus the query's 0.1 would miss it.
  EXPECT_TRUE(set.IsColliding({5.8, 0, 0}, 0.1f, query)) << "a sphere of radius factor × thickness";
  EXPECT_EQ(query.hitId, 0) << "the bullet's index as its id";
  S3DCollisionQuery other;
  other.includeMask = uint64_t{0x1} << ZorvikGL::collisionClassShift;
  // The query sits at the centre of the sphere, so only the class mask can refuse it.
  EXPECT_FALSE(set.IsColliding({5.0, 0, 0}, 0.1f, other)) << "only under the pool's classes";
  EXPECT_EQ(set.m_nMask, ZorvikGL::collisionClassDefault) << "the set's own class word is restored";

  // Trails of two or more points register as one tube of the line radius.
  pool.m_nColliderTrail = 3;
  pool.m_nTrailCapacity = 3;
  {
    SSystem::SCriticalSection::Scope lock(pool.GetLock());
    pool.ClearBullets();
  }
  // After three updates the bullet is at x = 3 with 2, 1 and 0 behind it. Three collider points
  // cover 3 to 1, so a query at 1.5 hits and one at 0.5 misses, though the trail still reaches 0.
  pool.SpawnBullet({0, 0, 0}, {10, 0, 0}, 0.2f, nullptr);  // radius 0.1
  for (int i = 0; i < 3; ++i) {
    Update(0.1f);
  }
  S3DCollision tube;
  pool.RegisterCollision(nullptr, &tube);
  S3DCollisionQuery along;
  along.includeMask = query.includeMask;
  EXPECT_TRUE(tube.IsColliding({1.5, 0.05, 0}, 0.01f, along)) << "between trail points";
  EXPECT_FALSE(tube.IsColliding({1.5, 0.5, 0}, 0.01f, along));
  EXPECT_FALSE(tube.IsColliding({0.5, 0, 0}, 0.01f, along)) << "only the newest collider_track_count points";

  // Lasers in the guide phase are tested but not registered.
  Pool lasers;
  lasers.m_nFlags = Pool::poolCollision | Pool::poolLaser;
  lasers.m_fGuideTime = 1.0;
  lasers.SpawnBullet({0, 0, 0}, {1, 0, 0}, 1.0f, nullptr);
  S3DCollision none;
  lasers.RegisterCollision(nullptr, &none);
  EXPECT_TRUE(none.GetEntries().empty());
  // Without the flag nothing is registered and no listener is called.
  pool.m_nFlags = 0;
  S3DCollision off;
  pool.RegisterCollision(nullptr, &off);
  EXPECT_TRUE(off.GetEntries().empty());
  // Two calls came from the sphere and tube registrations of this pool. The laser pool has no
  // listener, and the call with the flag off adds none.
  EXPECT_EQ(probe.registrations, 2);
}

TEST_F(Bullets, BeamsAreCutAtAHitAndRegrow) {
  S3DScene scene;
  AddWall(scene.GetDynamicCollision(), 12.0, 5.0f, nullptr);
  struct Case {
    const char* what;
    uint32_t kind;
  } cases[] = {{"direction beam", Pool::poolDirection | Pool::poolPierce}, {"laser", Pool::poolLaser}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Pool p;
    p.m_nFlags = Pool::poolCollider | k.kind;
    p.m_fLaserLength = 100.0;
    // Longer than one update of 0.1 s and shorter than two, so the interval covers exactly the
    // update after the hit.
    p.m_fHitInterval = 0.15;
    p.SpawnBullet({0, 0, 0}, {5, 0, 0}, 1.0f, nullptr);
    auto update = [&] { p.UpdateBullets(&scene, identity, {0, 0, 0}, 0.1f); };
    // The pointer stays valid over the updates because neither case deletes its bullet.
    Bullet* b = p.GetBullets()[0];
    if (k.kind == Pool::poolLaser) {
      update();
      EXPECT_NEAR(b->beamLength, 12.0, 0.2) << "cut at the wall";
      EXPECT_NEAR(b->Trail()[0].x, b->beamLength, 1e-5);
      update();
      EXPECT_NEAR(b->beamLength, 12.0, 0.2) << "kept during the hit interval";
      EXPECT_EQ(b->state & Pool::stateHitInterval, 0u) << "over after 0.2 s";
      // A step alone runs no hit test, so the full length can be seen; a whole update would cut
      // the laser at the wall again.
      p.StepBullet(b, 0.1);
      EXPECT_NEAR(b->beamLength, 100.0, 1e-5) << "reset to the maximum at the next step";
    } else {
      update(), update();
      EXPECT_NEAR(b->beamLength, 10.0, 1e-5) << "grows by the speed a step";
      // The beam would grow from 10 to 15, but the wall cuts it to about 12. In the next update it
      // is not tested and grows by 5 to about 17.
      update();
      EXPECT_NEAR(b->beamLength, 12.0, 0.2) << "cut at the wall";
      // The cut is known only to within 0.2, so the regrowth is measured from the actual value.
      const float cut = b->beamLength;
      update();
      EXPECT_NEAR(b->beamLength, cut + 5.0f, 1e-4) << "regrows from the cut during the hit interval";
    }
  }
}

TEST_F(Bullets, TheCapSharedObjectsAndAttachments) {
  // A batch reserves its room and stops at the cap; nobody hears of
  // refused spawns.
  const uint32_t n = SSystem::kMaxBulletsPerPool + 10;
  std::vector<S3DVector> positions(n, S3DVector{0, 0, 0}), velocities(n, S3DVector{0, 0, 1});
  pool.SpawnBullets(positions.data(), velocities.data(), nullptr, nullptr, n);
  EXPECT_EQ(Count(), SSystem::kMaxBulletsPerPool);
  // One launch for each bullet accepted, none for the ten over the cap.
  EXPECT_EQ(probe.launched.size(), size_t(SSystem::kMaxBulletsPerPool));
  EXPECT_EQ(pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, nullptr), nullptr);
  EXPECT_EQ(probe.launched.size(), size_t(SSystem::kMaxBulletsPerPool));
  {
    SSystem::SCriticalSection::Scope lock(pool.GetLock());
    pool.ClearBullets();
  }
  // The shared object lives while a bullet holds it.
  struct Shared : Pool::SharedObject {
    explicit Shared(bool* gone) : m_gone(gone) {}
    ~Shared() override { *m_gone = true; }
    bool* m_gone;
  };
  // Counts destructions, so the test can tell that each attachment is deleted exactly once.
  struct Attached : VKLObject {
    explicit Attached(int* gone) : m_gone(gone) {}
    ~Attached() override { ++*m_gone; }
    int* m_gone;
  };
  bool gone = false;
  int attachmentsGone = 0;
  auto* shared = new Shared(&gone);
  // The update of 0.1 s below passes the life, and with no fade both bullets go in that same
  // update.
  pool.m_fLife = 0.05, pool.m_fFadeOut = 0.0;
  Bullet* first = pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, shared);
  pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, shared);
  // Gives up the test's own reference. The object survives because each of the two bullets holds
  // one of its own.
  shared->ReleaseReference();
  EXPECT_FALSE(gone);
  for (int i = 0; i < 9; ++i) {
    auto* a = new Attached(&attachmentsGone);
    // A bullet owns what it accepts and deletes it when it goes. A refused object stays with the
    // caller, so the ninth is deleted here.
    if (!first->Attach(a)) {
      delete a;
      EXPECT_EQ(i, 8) << "eight slots";
    }
  }
  Update(0.1f);
  EXPECT_EQ(Count(), 0u);
  EXPECT_TRUE(gone) << "released with the last bullet";
  EXPECT_EQ(attachmentsGone, 9) << "the eight attachments and the one refused";
}

TEST_F(Bullets, IdsSkipZeroWhenTheCounterWraps) {
  // The counter holds the next id to hand out. After 0xFFFFFFFF it wraps to 0, which is passed
  // over, so the second bullet gets 1.
  pool.m_nNextId = 0xFFFFFFFFu;
  EXPECT_EQ(pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, nullptr)->id, 0xFFFFFFFFu);
  EXPECT_EQ(pool.SpawnBullet({0, 0, 0}, {0, 0, 0}, 1, nullptr)->id, 1u);
}

}  // namespace
