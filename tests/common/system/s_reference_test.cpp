// Weak references: linking, clearing on the target's death, notification of
// the last detach, class forwarding and concurrent use.
#include "common/system/s_reference.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "common/system/s_critical_section.h"

namespace {

using SSystem::SObject;
using SSystem::SReference;
using SSystem::SSmartReference;
using SSystem::SSyncReference;

class Counted : public SObject {
  VKL_DECLARE_RUNTIME_CLASS(Counted, SObject)

 public:
  void OnLastReferenceDetached() override { ++lastDetached; }
  int lastDetached = 0;
};
VKL_IMPLEMENT_RUNTIME_CLASS(Counted, "Test::Counted", SObject)

// Stands for an image object reached through a reference.
class TestImage : public Counted {
  VKL_DECLARE_RUNTIME_CLASS(TestImage, Counted)
};
VKL_IMPLEMENT_RUNTIME_CLASS(TestImage, "Test::Image", Counted)

// Counts its last detaches and notes whether one came with the engine-wide
// lock held.
class Heard : public SObject {
 public:
  void OnLastReferenceDetached() override {
    ++heard;
    underLock = underLock || SSystem::g_csmutexGlobal->IsOwnedByCurrentThread();
  }
  int heard = 0;
  bool underLock = false;
};

TEST(SReferenceTest, TableOfLinkChanges) {
  Counted a, b;
  SReference r1;
  EXPECT_EQ(r1.GetTarget(), nullptr);
  r1.Attach(&a);
  EXPECT_EQ(r1.GetTarget(), &a);
  EXPECT_EQ(a.GetFirstReference(), &r1);

  r1.Attach(&a);  // the same target: nothing changes, nothing is told
  EXPECT_EQ(a.GetFirstReference(), &r1);
  EXPECT_EQ(a.lastDetached, 0);

  SReference r2(&a);
  EXPECT_EQ(a.GetFirstReference(), &r2);  // a new reference becomes the head
  r2.Detach();  // not the only one: no notification
  EXPECT_EQ(a.lastDetached, 0);
  EXPECT_EQ(a.GetFirstReference(), &r1);

  r1.Attach(&b);  // moving the last reference away tells the old target
  EXPECT_EQ(a.lastDetached, 1);
  EXPECT_EQ(a.GetFirstReference(), nullptr);
  EXPECT_EQ(b.GetFirstReference(), &r1);

  r1.Attach(nullptr);  // null only detaches
  EXPECT_EQ(b.lastDetached, 1);
  EXPECT_EQ(r1.GetTarget(), nullptr);
  r1.Detach();  // without target: nothing
  EXPECT_EQ(b.lastDetached, 1);
  EXPECT_EQ(b.GetFirstReference(), nullptr);
}

TEST(SReferenceTest, DestroyingTheTargetClearsEveryReferenceWithoutNotification) {
  SReference r1, r2, r3;
  {
    auto* target = new Counted;
    r1.Attach(target);
    r2.Attach(target);
    r3.Attach(target);
    delete target;
  }
  for (SReference* r : {&r1, &r2, &r3}) {
    EXPECT_EQ(r->GetTarget(), nullptr);
  }
  // They are detached for good: reusing them links cleanly.
  Counted other;
  r2.Attach(&other);
  r2.Detach();
  EXPECT_EQ(other.lastDetached, 1);
}

TEST(SReferenceTest, DestroyingAReferenceDetachesItAndTellsTheLastDetach) {
  Counted target;
  {
    SReference outer(&target);
    {
      SReference inner(&target);
    }
    EXPECT_EQ(target.lastDetached, 0);
    EXPECT_EQ(target.GetFirstReference(), &outer);
  }
  EXPECT_EQ(target.lastDetached, 1);
  EXPECT_EQ(target.GetFirstReference(), nullptr);
}

// DetachAll on a reference in the middle clears it and those after it, and
// leaves the ones in front a well-formed list.
TEST(SReferenceTest, DetachAllFromTheMiddleCutsTheList) {
  Counted target;
  SReference last(&target), middle(&target), first(&target);  // list: first, middle, last
  middle.DetachAll();
  EXPECT_EQ(middle.GetTarget(), nullptr);
  EXPECT_EQ(last.GetTarget(), nullptr);
  EXPECT_EQ(first.GetTarget(), &target);
  EXPECT_EQ(target.GetFirstReference(), &first);
  first.Detach();
  EXPECT_EQ(target.GetFirstReference(), nullptr);
  EXPECT_EQ(target.lastDetached, 1);
}

TEST(SReferenceTest, ReferenceAnswersClassQuestionsForItsTarget) {
  TestImage image;
  SSyncReference reference(&image);
  EXPECT_TRUE(reference.IsKindOf(&TestImage::m_RuntimeClass));
  EXPECT_TRUE(reference.IsKindOf(&SSyncReference::m_RuntimeClass));
  EXPECT_EQ(reference.DynamicCast(&TestImage::m_RuntimeClass), &image);
  EXPECT_EQ(reference.DynamicCast(&SObject::m_RuntimeClass), static_cast<SObject*>(&reference));
  EXPECT_STREQ(reference.GetClassName(), "SSystem::SSyncReference");
  reference.Detach();
  EXPECT_FALSE(reference.IsKindOf(&TestImage::m_RuntimeClass));

  // A reference to a reference forwards through both; one to itself does not loop.
  SReference inner(&image);
  SReference outer(&inner);
  EXPECT_EQ(outer.DynamicCast(&TestImage::m_RuntimeClass), &image);
  SReference self;
  self.Attach(&self);
  EXPECT_FALSE(self.IsKindOf(&TestImage::m_RuntimeClass));
  self.Detach();
}

TEST(SReferenceTest, SmartReferenceIsTyped) {
  TestImage image;
  Counted plain;
  SSmartReference<TestImage> reference(&image);
  EXPECT_EQ(reference.Get(), &image);
  SSmartReference<TestImage> copy(reference);
  EXPECT_EQ(copy.Get(), &image);
  copy.Attach(&plain);  // not a TestImage: the typed view is empty
  EXPECT_TRUE(static_cast<bool>(copy));
  EXPECT_EQ(copy.Get(), nullptr);
  copy = reference;
  EXPECT_EQ(copy.Get(), &image);
  EXPECT_EQ(plain.lastDetached, 1);
}

// Threads copy, assign and drop synchronised references to shared targets
// while the targets die one by one: every reference ends cleared, and the
// ThreadSanitizer build (scripts/tsan.sh) sees no race.
TEST(SSyncReferenceTest, ConcurrentCopiesAndDetachesWhileTargetsDie) {
  class Shared : public SObject {};
  constexpr int kTargets = 8;
  constexpr int kThreads = 4;
  std::vector<Shared*> targets;
  std::vector<SSyncReference*> shared;
  for (int i = 0; i < kTargets; ++i) {
    targets.push_back(new Shared);
    shared.push_back(new SSyncReference(targets.back()));
  }
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  std::vector<SSyncReference> kept(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (unsigned i = 0; !stop.load(); ++i) {
        SSyncReference local(*shared[(i + t) % kTargets]);
        SSyncReference other;
        other = *shared[(i * 3 + t) % kTargets];
        kept[t] = local;
        other.Detach();
        {
          SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
          if (SObject* target = local.GetTarget()) {
            EXPECT_TRUE(target->IsKindOf(&SObject::m_RuntimeClass));
          }
        }
      }
    });
  }
  // Readers hold the lock while they use a target, so the deleter holds it
  // too: no reader can see a half-destroyed object.
  for (Shared* target : targets) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    SSystem::SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
    delete target;
  }
  stop = true;
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (SSyncReference* reference : shared) {
    EXPECT_EQ(reference->GetTarget(), nullptr);
    delete reference;
  }
  for (SSyncReference& reference : kept) {
    EXPECT_EQ(reference.GetTarget(), nullptr);
  }
}

// The last detach of a synchronised reference is heard with the engine-wide
// lock given back, whichever change ended the link: a target that frees
// itself there may take locks other threads take before that one.
TEST(SSyncReferenceTest, TheLastDetachIsHeardOutsideTheLock) {
  struct Case {
    const char* name;
    void (*change)(SSyncReference& reference, SObject* other);
  };
  const Case cases[] = {
      {"attach another", [](SSyncReference& reference, SObject* other) { reference.Attach(other); }},
      {"attach null", [](SSyncReference& reference, SObject*) { reference.Attach(nullptr); }},
      {"assign", [](SSyncReference& reference, SObject* other) { reference = SSyncReference(other); }},
      {"smart assign",
       [](SSyncReference& reference, SObject* other) {
         static_cast<SSmartReference<SObject>&>(reference) = SSmartReference<SObject>(other);
       }},
      {"detach", [](SSyncReference& reference, SObject*) { reference.Detach(); }},
  };
  for (const Case& c : cases) {
    Heard first;
    SObject second;
    SSmartReference<SObject> reference(&first);
    c.change(reference, &second);
    EXPECT_EQ(first.heard, 1) << c.name;
    EXPECT_FALSE(first.underLock) << c.name;
    reference.Detach();
  }
  Heard dropped;
  { SSyncReference reference(&dropped); }
  EXPECT_EQ(dropped.heard, 1);
  EXPECT_FALSE(dropped.underLock);
}

// A batch holds the engine-wide lock once for many detaches. A target hears
// of its last reference only when the batch ends, with the lock given back,
// so a target that frees itself there outlives every detach of the batch.
TEST(SSyncReferenceTest, ABatchTellsTheTargetsWhenItEnds) {
  Heard shared, kept, empty;
  std::vector<SSyncReference> toShared(5);
  for (SSyncReference& reference : toShared) {
    reference.Attach(&shared);
  }
  SSyncReference toKept(&kept), stays(&kept), toEmpty;
  {
    SSyncReference::Batch batch;
    EXPECT_TRUE(SSystem::g_csmutexGlobal->IsOwnedByCurrentThread());
    for (SSyncReference& reference : toShared) {
      batch.Detach(reference);
      EXPECT_EQ(reference.GetTarget(), nullptr);
    }
    batch.Detach(toKept);
    batch.Detach(toEmpty);  // no target: nothing to tell
    batch.Detach(toShared[0]);  // twice: already clear
    EXPECT_EQ(shared.heard, 0);
  }
  EXPECT_FALSE(SSystem::g_csmutexGlobal->IsOwnedByCurrentThread());
  EXPECT_EQ(shared.heard, 1);
  EXPECT_FALSE(shared.underLock);
  EXPECT_EQ(shared.GetFirstReference(), nullptr);
  EXPECT_EQ(kept.heard, 0);  // one reference stays
  EXPECT_EQ(kept.GetFirstReference(), &stays);
  EXPECT_EQ(empty.heard, 0);
}

// A batch's attaches move links as Attach does; a former target that lost
// its last reference hears of it when the batch ends, with the lock given
// back, and a target attached again is not told at all.
TEST(SSyncReferenceTest, ABatchAttachMovesLinksAndTellsTheFormerTargetsWhenItEnds) {
  Heard former, next, same;
  SSyncReference first(&former), second(&former), third(&same), fourth;
  {
    SSyncReference::Batch batch;
    batch.Attach(first, &next);
    batch.Attach(second, &next);
    batch.Attach(third, &same);  // the target it has: nothing changes
    batch.Attach(fourth, nullptr);  // no target before or after
    EXPECT_EQ(former.heard, 0);
    EXPECT_EQ(first.GetTarget(), &next);
    EXPECT_EQ(second.GetTarget(), &next);
  }
  EXPECT_EQ(former.heard, 1);
  EXPECT_FALSE(former.underLock);
  EXPECT_EQ(former.GetFirstReference(), nullptr);
  EXPECT_EQ(same.heard, 0);
  EXPECT_EQ(third.GetTarget(), &same);
  EXPECT_EQ(fourth.GetTarget(), nullptr);
  // Both links stand in the new target's list, which empties as they go.
  { SSyncReference::Batch batch; batch.Detach(first); }
  EXPECT_EQ(next.heard, 0);
  EXPECT_EQ(next.GetFirstReference(), &second);
  second.Detach();
  EXPECT_EQ(next.heard, 1);
}

// References on the heap go on one thread while their target dies on
// another, which clears them: a reference that finds its target cleared goes
// without the lock, so the clearing must be done with it by then. The
// AddressSanitizer build sees any write to a freed reference, the
// ThreadSanitizer build any race.
TEST(SSyncReferenceTest, ReferencesGoingWhileTheirTargetDiesAreNotWrittenAfterwards) {
  constexpr int kRounds = 300;
  constexpr int kReferences = 24;
  for (int round = 0; round < kRounds; ++round) {
    auto* target = new SObject;
    // Never the dropper's last reference, which would tell the dying target.
    SSyncReference anchor(target);
    std::vector<SSyncReference*> references;
    for (int i = 0; i < kReferences; ++i) {
      references.push_back(new SSyncReference(target));
    }
    std::atomic<bool> go{false};
    std::thread dropper([&] {
      while (!go.load()) {
      }
      for (SSyncReference* reference : references) {
        delete reference;
      }
    });
    go = true;
    delete target;
    dropper.join();
    EXPECT_EQ(anchor.GetTarget(), nullptr);
  }
}

// Batches on one thread and single detaches and copies on others change the
// same targets' lists: every list ends empty, each target hears its last
// detach once, and the ThreadSanitizer build sees no race.
TEST(SSyncReferenceTest, BatchesAndSingleChangesRunTogether) {
  class HeardOnce : public SObject {
   public:
    void OnLastReferenceDetached() override { heard.fetch_add(1); }
    std::atomic<int> heard{0};
  };
  constexpr int kRounds = 200;
  constexpr int kPerSide = 16;
  for (int round = 0; round < kRounds; ++round) {
    HeardOnce target;
    std::vector<SSyncReference> batched(kPerSide), single(kPerSide);
    for (int i = 0; i < kPerSide; ++i) {
      batched[i].Attach(&target);
      single[i].Attach(&target);
    }
    std::thread other([&] {
      for (SSyncReference& reference : single) {
        SSyncReference copy(reference);
        reference.Detach();
        copy.Detach();
      }
    });
    {
      SSyncReference::Batch batch;
      for (SSyncReference& reference : batched) {
        batch.Detach(reference);
      }
    }
    other.join();
    EXPECT_EQ(target.GetFirstReference(), nullptr);
    EXPECT_EQ(target.heard.load(), 1);
  }
}

}  // namespace
