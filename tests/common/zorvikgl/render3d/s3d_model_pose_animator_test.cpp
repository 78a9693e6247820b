// Pose animators: looping, the end of a play, fading out the animator
// replaced, chaining by priority, the order in which a set applies them,
// auto-removal, and the animator record: round trip, short records, forged
// id lengths and chains past the cap.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_animator.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "common/zorvikgl/render3d/s3d_pose_animator_set.h"
#include "common/zorvikgl/zgl_object.h"

namespace s3d_model_pose_animator_test {

using namespace ZorvikGL;

// Records what the set asks of it and of its animators.
struct RecordingSet : S3DPoseAnimatorSet {
  // Entries such as "added 5" or "removed 9 3" hold the priority and then the reason, in call
  // order. Tests compare the whole log, so an extra or reordered notification fails them.
  std::vector<std::string> log;
  void NotifyAnimatorAdded(S3DPoseAnimator* a) override { log.push_back("added " + std::to_string(a->priority)); }
  void NotifyAnimatorRemoved(S3DPoseAnimator* a, int32_t reason) override {
    log.push_back("removed " + std::to_string(a->priority) + " " + std::to_string(reason));
  }
};

// The vector belongs to the test; Apply only appends the animator's priority to it, which makes
// the order of application visible. Setting finish makes Advance return true, on which the set
// drops the animator.
struct RecordingAnimator : S3DPoseAnimator {
  std::vector<int32_t>* applied;
  bool finish = false;
  RecordingAnimator(int32_t p, std::vector<int32_t>* log) : applied(log) { priority = p; }
  bool Advance(S3DPoseAnimatorSet*, uint32_t) override { return finish; }
  void Apply(S3DModelBuffer*) override { applied->push_back(priority); }
};

S3DModelPoseAnimator* Playing(int32_t priority, double end, double speed = 1.0) {
  auto* a = new S3DModelPoseAnimator;
  a->priority = priority;
  a->playing = 1;
  a->endTime = end;
  a->speed = speed;
  return a;
}

TEST(S3DModelPoseAnimatorTest, ANonLoopingPlayFinishesOnlyPastItsEnd) {
  S3DModelPoseAnimator a;
  a.playing = 1;
  a.endTime = 1.0;
  a.speed = 2.0;
  // Advance takes milliseconds while time counts seconds scaled by speed: 500 ms at speed 2 adds
  // 1.0, which lands exactly on endTime.
  EXPECT_FALSE(a.Advance(nullptr, 500)) << "exactly at the end is not past it";
  EXPECT_DOUBLE_EQ(a.time, 1.0);
  EXPECT_TRUE(a.Advance(nullptr, 1));
  EXPECT_DOUBLE_EQ(a.time, 1.0) << "held at the end";
  EXPECT_EQ(a.playing, 0);
}

TEST(S3DModelPoseAnimatorTest, ALoopJumpsToItsStartDroppingTheOvershoot) {
  S3DModelPoseAnimator a;
  a.playing = a.loop = 1;
  a.time = 0.9;
  a.loopStart = 0.2;
  a.loopEnd = 1.0;
  // 0.9 + 0.2 gives 1.1, past loopEnd. Carrying the 0.1 over would give 0.3; the jump sets time to
  // loopStart itself, which is why an exact comparison holds.
  EXPECT_FALSE(a.Advance(nullptr, 200));
  EXPECT_EQ(a.time, 0.2);
  EXPECT_FALSE(a.Advance(nullptr, 300));
  EXPECT_DOUBLE_EQ(a.time, 0.5);
}

struct StoppedCase {
  const char* name;
  uint32_t flags;
  bool fading;
  bool finished;
};

TEST(S3DModelPoseAnimatorTest, AStoppedAnimatorFinishesByItsFlagsOnceItsFadeIsOver) {
  const StoppedCase cases[] = {
      {"flags 1, no fade: removed", 1, false, true},
      {"flags 2, no fade: removed", 2, false, true},
      {"flags 0: stays", 0, false, false},
      {"flags 1 while fading: stays", 1, true, false},
  };
  for (const StoppedCase& c : cases) {
    S3DModelPoseAnimator a;
    a.flags = c.flags;
    if (c.fading) {
      // The fade lasts 1 s and the advance below covers 0.1 s, so the faded animator is still
      // there when the flags are looked at.
      a.FadeFrom(new S3DPoseAnimator, 1.0);
    }
    EXPECT_EQ(a.Advance(nullptr, 100), c.finished) << c.name;
  }
}

TEST(S3DModelPoseAnimatorTest, TheFadeEndsAfterItsDurationAndAppliesTheFadedFirst) {
  std::vector<int32_t> applied;
  S3DModelPose pose;
  S3DModelPoseAnimator a;
  a.priority = 7;
  a.pose = &pose;
  a.FadeFrom(new RecordingAnimator(3, &applied), 0.5);
  a.fadeCurve.Add(0.0), a.fadeCurve.Add(0.0), a.fadeCurve.Add(1.0), a.fadeCurve.Add(1.0);
  a.Apply(nullptr);
  EXPECT_EQ(applied, std::vector<int32_t>{3}) << "the animator being replaced is applied under this one";
  // Two steps of 0.3 s straddle the 0.5 s duration: the first leaves the fade running, the second
  // would reach 0.6, so the time is held at 0.5 and the faded animator is let go.
  a.Advance(nullptr, 300);
  ASSERT_NE(a.GetFading(), nullptr);
  EXPECT_DOUBLE_EQ(a.fadeTime, 0.3);
  a.Advance(nullptr, 300);
  EXPECT_EQ(a.GetFading(), nullptr);
  EXPECT_DOUBLE_EQ(a.fadeTime, 0.5) << "held at the duration";
  a.Apply(nullptr);
  EXPECT_EQ(applied.size(), 1u);
  // Without a pose nothing is applied, not even the fading animator.
  S3DModelPoseAnimator bare;
  bare.FadeFrom(new RecordingAnimator(4, &applied), 1.0);
  bare.Apply(nullptr);
  EXPECT_EQ(applied.size(), 1u);
}

TEST(S3DModelPoseAnimatorTest, AChainedAnimatorEntersBeforeTheFirstOfItsPriority) {
  RecordingSet set;
  std::vector<int32_t> applied;
  for (const int32_t p : {1, 5, 9}) {
    set.AddAnimator(new RecordingAnimator(p, &applied));
  }
  // Its end is 0.1 s, so the 200 ms step finishes it and brings in the animator chained to it.
  // That one enters at its own priority 5, not at the 0 of the one it follows.
  S3DModelPoseAnimator* first = Playing(0, 0.1);
  first->SetNext(Playing(5, 10.0));
  set.AddAnimator(first);
  EXPECT_TRUE(set.AdvanceAnimators(200));
  ASSERT_EQ(set.GetAnimatorCount(), 4u);
  // The priorities alone can't tell the two 5s apart. Of those two, only the chained one is an
  // S3DModelPoseAnimator, so the cast below settles which came first.
  const int32_t order[] = {1, 5, 5, 9};
  for (unsigned i = 0; i < 4; ++i) {
    EXPECT_EQ(set.GetAnimator(i)->priority, order[i]) << i;
  }
  EXPECT_NE(vkl_cast<S3DModelPoseAnimator>(set.GetAnimator(1)), nullptr) << "the chained one lands before the old 5";
  // AddAnimator itself logs nothing: the one addition notified is the chained animator, and it
  // comes before the removal of the animator that brought it in. Reason 0 goes with a finished
  // animator, 3 with ReleaseAnimators.
  EXPECT_EQ(set.log, (std::vector<std::string>{"added 5", "removed 0 0"}));
  set.ReleaseAnimators();
  EXPECT_EQ(set.GetAnimatorCount(), 0u);
  EXPECT_EQ(set.log.back(), "removed 9 3");
}

TEST(S3DModelPoseAnimatorTest, ASetAppliesInAscendingPriorityAndDropsTheFinished) {
  RecordingSet set;
  std::vector<int32_t> applied;
  for (const int32_t p : {3, 1, 2, 1}) {
    set.AddAnimator(new RecordingAnimator(p, &applied));
  }
  // At priority 0 it would be applied first, but it is dropped during the advance, before
  // ApplyAnimators runs, so no 0 appears in applied.
  auto* done = new RecordingAnimator(0, &applied);
  done->finish = true;
  set.AddAnimator(done);
  set.AdvanceAnimators(16);
  set.ApplyAnimators(nullptr);
  EXPECT_EQ(applied, (std::vector<int32_t>{1, 1, 2, 3}));
  EXPECT_EQ(set.log, std::vector<std::string>{"removed 0 0"});
  EXPECT_FALSE(S3DPoseAnimatorSet().AdvanceAnimators(16));
}

TEST(S3DModelPoseAnimatorTest, CloneCopiesTheChainButNotTheCurve) {
  S3DModelPoseAnimator a;
  a.poseId = u"walk";
  a.time = 0.25;
  a.fadeCurve.Add(1.0);
  a.SetNext(Playing(4, 2.0));
  a.FadeFrom(new S3DPoseAnimator, 0.5);
  // The caller owns the clone. The chained and faded animators are copied along with it, but the
  // curve comes out empty, so a caller who needs the curve has to fill it again.
  std::unique_ptr<S3DPoseAnimator> copy(a.Clone());
  auto* c = vkl_cast<S3DModelPoseAnimator>(copy.get());
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->poseId == u"walk");
  EXPECT_EQ(c->time, 0.25);
  EXPECT_EQ(c->fadeCurve.GetLength(), 0u);
  ASSERT_NE(c->GetNext(), nullptr);
  EXPECT_EQ(c->GetNext()->priority, 4);
  EXPECT_NE(c->GetFading(), nullptr);
  EXPECT_NE(c->GetFading(), a.GetFading());
}

// ---- the record

std::vector<uint8_t> Written(const S3DModelPoseAnimator& a) {
  SSystem::SSmartBuffer buffer;
  EXPECT_EQ(a.WriteBinary(&buffer), 0);
  std::vector<uint8_t> bytes(size_t(buffer.GetLength()));
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), unsigned(bytes.size()));
  return bytes;
}

// The file only refers to the memory, so bytes, a copy, has to live until ReadBinary returns. A
// null library means that no pose is looked up. The result is 0 for a whole record and 1 for one
// that is cut or refused.
int ReadInto(S3DModelPoseAnimator& a, S3DModelPoseLibrary* library, std::vector<uint8_t> bytes) {
  SSystem::SMemoryReferenceFile file(bytes.data(), unsigned(bytes.size()));
  return a.ReadBinary(library, &file);
}

// Record of one animator with the given id length word and no units.
std::vector<uint8_t> RecordHead(uint32_t idLength) {
  // The 20 bytes are priority (4), flags (4), weight (8) and the id length (4). Setting just the
  // first byte of priority gives 6 because the record is little-endian.
  std::vector<uint8_t> bytes(20, 0);
  bytes[0] = 6;                                  // priority
  std::memcpy(bytes.data() + 16, &idLength, 4);  // after flags and weight
  return bytes;
}

TEST(S3DModelPoseAnimatorTest, TheRecordRoundTripsWithItsChainAndFindsThePoses) {
  S3DModelPoseLibrary library;
  auto* walk = new S3DModelPose;
  library.AddPose(u"walk", walk);
  S3DModelPoseAnimator a;
  a.priority = -3;
  a.flags = 2;
  a.weight = 0.75;
  a.poseId = u"walk";
  a.loop = 1;
  a.speed = 1.5, a.time = 0.125, a.endTime = 4, a.loopStart = 0.5, a.loopEnd = 3;
  S3DModelPoseAnimator* next = Playing(9, 2.0);
  next->poseId = u"missing";
  a.SetNext(next);
  const std::vector<uint8_t> bytes = Written(a);
  // One record is 20 bytes of head, 4 of state, five doubles and 4 for the next word, 68 in all.
  // Ids add two bytes a unit: 2 * 68 + 8 for "walk" + 14 for "missing" = 158.
  EXPECT_EQ(bytes.size(), size_t(2 * (20 + 4 + 40 + 4) + 2 * 4 + 2 * 7));
  S3DModelPoseAnimator b;
  ASSERT_EQ(ReadInto(b, &library, bytes), 0);
  EXPECT_EQ(b.priority, -3);
  EXPECT_EQ(b.flags, 2u);
  EXPECT_EQ(b.weight, 0.75);
  EXPECT_TRUE(b.poseId == u"walk");
  EXPECT_EQ(b.pose, walk);
  EXPECT_EQ(b.playing, 0);
  EXPECT_EQ(b.loop, 1);
  EXPECT_EQ(b.loopEnd, 3.0);
  ASSERT_NE(b.GetNext(), nullptr);
  EXPECT_EQ(b.GetNext()->pose, nullptr) << "an id the library lacks leaves no pose";
  EXPECT_EQ(b.GetNext()->playing, 1);
  // Writing b again covers the fields not compared one by one, those of the chained animator
  // included.
  EXPECT_EQ(Written(b), bytes);
}

TEST(S3DModelPoseAnimatorTest, ShortAndForgedRecordsFailKeepingWhatWasRead) {
  S3DModelPoseAnimator a;
  a.poseId = u"walk";
  a.speed = 2.0;
  a.loop = 1;
  const std::vector<uint8_t> whole = Written(a);
  {
    // Cut inside the doubles: priority to state are read, speed on stays.
    S3DModelPoseAnimator b;
    b.speed = 7.0;
    b.playing = 1;
    // After the head, 8 bytes for "walk" and 4 for the state, 4 bytes are left: half of speed, the
    // first double. Fields are stored as they are read and not rolled back, so loop is already 1
    // while speed keeps 7 instead of the recorded 2.
    ASSERT_EQ(ReadInto(b, nullptr, {whole.begin(), whole.begin() + 20 + 8 + 4 + 4}), 1);
    EXPECT_TRUE(b.poseId == u"walk");
    EXPECT_EQ(b.loop, 1);
    EXPECT_EQ(b.speed, 7.0);
  }
  {
    // Cut inside the state: the state bits read as 0.
    S3DModelPoseAnimator b;
    b.playing = 1;
    // Two of the four state bytes are present. The playing bit is cleared all the same, whereas a
    // cut-off double keeps its old value.
    ASSERT_EQ(ReadInto(b, nullptr, {whole.begin(), whole.begin() + 20 + 8 + 2}), 1);
    EXPECT_EQ(b.playing, 0);
  }
  struct Forged {
    const char* name;
    uint32_t idLength;
  };
  // No bytes follow the length in these records. Priority comes before the id, so it is already 6
  // when the read fails, and the old id is kept.
  for (const Forged& f : {Forged{"longer than the bytes left", 1000}, Forged{"past the string cap", 0x7FFFFFF0},
                          Forged{"just past the cap", SSystem::kMaxModelStringUnits + 1}}) {
    S3DModelPoseAnimator b;
    b.poseId = u"kept";
    EXPECT_EQ(ReadInto(b, nullptr, RecordHead(f.idLength)), 1) << f.name;
    EXPECT_EQ(b.priority, 6) << f.name;
    EXPECT_TRUE(b.poseId == u"kept") << f.name;
  }
  // 0xFFFFFFFF is an empty id, not a length.
  std::vector<uint8_t> empty = RecordHead(0xFFFFFFFF);
  empty.resize(empty.size() + 4 + 40 + 4, 0);
  S3DModelPoseAnimator b;
  b.poseId = u"gone";
  EXPECT_EQ(ReadInto(b, nullptr, empty), 0);
  EXPECT_TRUE(b.poseId.IsEmpty());
}

TEST(S3DModelPoseAnimatorTest, ALongChainIsReadUpToTheCap) {
  // Records that each announce a next one, as many as the cap and one more.
  std::vector<uint8_t> one = RecordHead(0);
  one.resize(one.size() + 4 + 40, 0);
  const uint32_t next = 1;
  one.insert(one.end(), reinterpret_cast<const uint8_t*>(&next), reinterpret_cast<const uint8_t*>(&next) + 4);
  std::vector<uint8_t> bytes;
  // The loop runs to the cap inclusive, which makes one record too many: the read stops at the
  // cap, not for lack of bytes.
  for (uint32_t i = 0; i <= SSystem::kMaxPoseAnimatorChain; ++i) {
    bytes.insert(bytes.end(), one.begin(), one.end());
  }
  S3DModelPoseAnimator a;
  EXPECT_EQ(ReadInto(a, nullptr, bytes), 1);
  uint32_t count = 0;
  for (const S3DModelPoseAnimator* p = &a; p != nullptr; p = p->GetNext()) {
    ++count;
    EXPECT_EQ(p->priority, 6);
  }
  EXPECT_EQ(count, SSystem::kMaxPoseAnimatorChain) << "the animators read so far stay chained";
  // A chain within the cap whose last record ends it reads whole.
  std::vector<uint8_t> shortChain(bytes.begin(), bytes.begin() + one.size() * 3);
  // The last 4 bytes of three 68-byte records are the next word of the third; at 0 it ends the
  // chain.
  std::memset(shortChain.data() + shortChain.size() - 4, 0, 4);
  S3DModelPoseAnimator b;
  EXPECT_EQ(ReadInto(b, nullptr, shortChain), 0);
  ASSERT_NE(b.GetNext(), nullptr);
  ASSERT_NE(b.GetNext()->GetNext(), nullptr);
  EXPECT_EQ(b.GetNext()->GetNext()->GetNext(), nullptr);
}

TEST(S3DModelPoseAnimatorTest, BothAnimatorsAreCreatedByName) {
  for (const char16_t* name : {u"ZorvikGL::S3DDynamicModelItem::PoseAnimator", u"ZorvikGL::S3DModelPoseAnimator"}) {
    const NewObjectFunc create = ZGLObject::FindNewObjectFunc(SSystem::SString(name));
    ASSERT_NE(create, nullptr);
    std::unique_ptr<VKLObject> object(create());
    ASSERT_NE(vkl_cast<S3DPoseAnimator>(object.get()), nullptr);
    // The names differ in character type, so just their lengths are compared. At 43 and 30
    // characters that still tells the two classes apart.
    EXPECT_EQ(std::u16string(name).size(), std::string(object->GetClassName()).size());
  }
}

}  // namespace s3d_model_pose_animator_test
