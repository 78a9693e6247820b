// Scene animations: the timing of passes, modes, repeats and segment
// durations; the value each curve kind writes (and leaves alone without a
// segment); the layer parameter; and the stored records with and without
// a target and a saving mapper.
#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "common/system/s_smart_buffer.h"
#include "common/zorvikgl/scene/s3d_scene_bezier.h"
#include "common/zorvikgl/scene/s3d_scene_space.h"
#include "scene_test_support.h"

namespace {

using namespace ZorvikGL;

// Records the curve parameters it is applied with.
class ParameterLog : public S3DScene::Animation {
 public:
  // The space and record are ignored, so the timing tests can pass null for both. One entry per
  // call also shows how often the parameter was applied.
  void Apply(S3DScene*, S3DScene::TransformRecord*, double t) override { applied.push_back(t); }
  std::vector<double> applied;
};

TEST(SceneAnimationTiming, PassesModesRepeatsAndSegments) {
  // Elapsed times are increments on the same animation, not absolute times: steps 25, 50, 25 land
  // at 25, 75 and 100.
  struct Step {
    uint32_t elapsed;
    double t;
    bool finished;
  };
  struct Case {
    const char* name;
    uint32_t duration;
    uint32_t mode;
    uint32_t repeat;
    std::vector<uint32_t> segments;
    std::vector<Step> steps;
  };
  // Mode 1 fits the way out and back into one duration, so 25 of 100 gives 0.5, 50 gives 1.0 and
  // 100 is back at 0. Endless play keeps only the part within the pass: 250 of 100 is two passes
  // and a half, so 0.5. Segments share the parameter equally whatever their length: with 100 and
  // 300, time 50 is half of the first (0.25) and time 250 is half of the second (0.75). With 100
  // and 100 in a duration of 400, time 300 gives 0.25, not the plain share of 0.75.
  const Case cases[] = {
      {"duration 0", 0, 0, 1, {}, {{16, 1.0, true}}},
      {"duration 0, mode 1", 0, 1, 1, {}, {{16, 0.0, true}}},
      {"once forward", 100, 0, 1, {}, {{25, 0.25, false}, {50, 0.75, false}, {25, 1.0, true}}},
      {"there and back", 100, 1, 1, {}, {{25, 0.5, false}, {25, 1.0, false}, {25, 0.5, false}, {25, 0.0, true}}},
      {"endless", 100, 0, 0xFFFFFFFF, {}, {{250, 0.5, false}, {100, 0.5, false}, {1000, 0.5, false}}},
      {"repeat 3, two and a half passes", 100, 0, 3, {}, {{250, 0.5, false}, {60, 1.0, true}}},
      {"repeat 3 used up at once", 100, 0, 3, {}, {{300, 1.0, true}}},
      {"segments", 400, 0, 1, {100, 300}, {{50, 0.25, false}, {50, 0.5, false}, {150, 0.75, false}}},
      {"segments shorter than the duration", 400, 0, 1, {100, 100}, {{300, 0.25, false}}},
      {"other modes play forward and end at 0", 100, 2, 1, {}, {{75, 0.75, false}, {25, 0.0, true}}},
      {"billions of passes", 1, 0, 0xFFFFFFFE, {}, {{0xFFFFFFFF, 1.0, true}}},
  };
  for (const Case& c : cases) {
    // A new animation for each case is needed because Progress accumulates time; only the steps
    // within a case build on each other.
    ParameterLog animation;
    animation.m_nDuration = c.duration;
    animation.m_nMode = c.mode;
    animation.m_nRepeatCount = c.repeat;
    for (uint32_t segment : c.segments) {
      animation.m_arraySegmentDurations.Add(segment);
    }
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& step = c.steps[i];
      EXPECT_EQ(animation.Progress(nullptr, nullptr, step.elapsed), step.finished) << c.name << " step " << i;
      // Progress must apply the curve exactly once per call, on the finishing call too. The check
      // is fatal because the next line indexes the log with i.
      ASSERT_EQ(animation.applied.size(), i + 1) << c.name;
      EXPECT_DOUBLE_EQ(animation.applied[i], step.t) << c.name << " step " << i;
    }
  }
}

// With the repeat count at 0xFFFFFFFF Progress does not report an end by itself, so Finish has to
// jump to the final value and return true. That value depends on the mode: 1.0 for mode 0, 0.0 for
// mode 1, which returns to its start.
TEST(SceneAnimationTiming, FinishEndsEvenAnEndlessAnimation) {
  ParameterLog animation;
  animation.m_nDuration = 100;
  animation.m_nRepeatCount = 0xFFFFFFFF;
  EXPECT_FALSE(animation.Progress(nullptr, nullptr, 30));
  EXPECT_TRUE(animation.Finish(nullptr, nullptr));
  EXPECT_EQ(animation.applied.back(), 1.0);
  // The mode changes after the first Finish, and the second call still applies an end value, now
  // the one for mode 1. Finish therefore works from the current fields and may be called again.
  animation.m_nMode = 1;
  EXPECT_TRUE(animation.Finish(nullptr, nullptr));
  EXPECT_EQ(animation.applied.back(), 0.0);
}

// The values are distinctive so that an unwanted write shows. The top bytes 0xAA and 0xBB of the
// two colours matter most: a colour animation may replace only the lower three bytes.
S3DScene::TransformRecord FreshRecord() {
  S3DScene::TransformRecord record;
  record.Reset();
  record.vPosition = {7.0, 8.0, 9.0};
  record.nTransparency = 33;
  record.rgbColorMul = 0xAA123456;
  record.rgbColorAdd = 0xBB010203;
  return record;
}

// Four equal control points make one cubic segment that yields the same point at any parameter,
// because the Bezier weights add up to one. Tests can then pick any t and still know the result.
// Each further segment takes three more points, so 7 and 10 make two and three segments, while 0,
// 1 and 3 make none.
template <class Point>
SSystem::SArray<Point> Constant(const Point& point, unsigned count = 4) {
  SSystem::SArray<Point> curve;
  for (unsigned i = 0; i < count; ++i) {
    curve.Add(point);
  }
  return curve;
}

TEST(SceneAnimationKinds, EachKindWritesItsValue) {
  S3DScene::TransformRecord record = FreshRecord();
  S3DScene::MoveBezier move;
  // Evenly spaced points make x run linearly from 0 to 3. At t = 0.5 the weights 1, 3, 3, 1 over 8
  // give (0 + 3 + 6 + 3) / 8 = 1.5, and z, at twice x, gives 3.0.
  for (double x : {0.0, 1.0, 2.0, 3.0}) {
    move.m_curve.Add({x, -x, 2.0 * x});
  }
  move.Apply(nullptr, &record, 0.5);
  EXPECT_DOUBLE_EQ(record.vPosition.x, 1.5);
  EXPECT_DOUBLE_EQ(record.vPosition.z, 3.0);

  S3DScene::RotationBezier rotation;
  // The cosine and sine of 45 degrees are both the root of one half, so this unit quaternion, real
  // part first, is a quarter turn about z. That is the matrix with m12 = -1 and m21 = 1.
  const double half = std::sqrt(0.5);
  rotation.m_curve = Constant(S3DQuaternion{half, 0.0, 0.0, half});
  rotation.Apply(nullptr, &record, 0.3);
  EXPECT_NEAR(record.matRotation.m12, -1.0, 1e-15);
  EXPECT_NEAR(record.matRotation.m21, 1.0, 1e-15);
  EXPECT_NEAR(record.matRotation.m33, 1.0, 1e-15);

  S3DScene::AngleBezier angle;
  // Twice the identity as a base doubles the quarter turn's entries to -2 and 2. The record still
  // holds the rotation from the step before, and m11 = 0 shows that the new matrix replaces it:
  // turning further from there would give a half turn with m11 = -2.
  angle.m_matBase = {2, 0, 0, 0, 2, 0, 0, 0, 2};
  angle.m_curve = Constant(S3DFloatVector{0.0f, 0.0f, 90.0f});
  angle.Apply(nullptr, &record, 1.0);
  EXPECT_NEAR(record.matRotation.m12, -2.0, 1e-15);
  EXPECT_NEAR(record.matRotation.m21, 2.0, 1e-15);
  EXPECT_NEAR(record.matRotation.m11, 0.0, 1e-15);

  S3DScene::ZoomBezier zoom;
  // A turned base reveals the order of the product. The zoom factors scale rows: m12 = -1 times 2
  // and m21 = 1 times 3. Scaling columns would give -3 and 2 instead.
  zoom.m_matBase = {0, -1, 0, 1, 0, 0, 0, 0, 1};
  zoom.m_curve = Constant(S3DFloatVector{2.0f, 3.0f, 4.0f});
  zoom.Apply(nullptr, &record, 0.0);
  EXPECT_EQ(record.matRotation.m12, -2.0);
  EXPECT_EQ(record.matRotation.m21, 3.0);
  EXPECT_EQ(record.matRotation.m33, 4.0);
}

TEST(SceneAnimationKinds, TransparencyAndColourAreRoundedAndClamped) {
  struct Case {
    double transparency;
    int32_t expectedTransparency;
    S3DFloatVector mul, add;
    uint32_t expectedMul, expectedAdd;
  };
  // Halves go to the even neighbour: 100.5 becomes 100, 101.5 becomes 102, 127.5 becomes 0x80 and
  // 254.5 becomes 0xFE. Transparency is held within 0 to 256, colour components within 0 to 255,
  // so -4 gives 00 and 300 gives FF. The components are handled one by one, and a bad one does not
  // spoil its neighbours. The top byte stays as it was in the record.
  const Case cases[] = {
      {300.0, 256, {300.0f, -4.0f, 127.5f}, {10.0f, 20.0f, 30.0f}, 0xAAFF0080, 0xBB0A141E},
      {-5.0, 0, {0.4f, 254.5f, 255.49f}, {-1.0f, 256.0f, 1.5f}, 0xAA00FEFF, 0xBB00FF02},
      {100.5, 100, {1.0f, 2.0f, 3.0f}, {0.0f, 0.0f, 0.0f}, 0xAA010203, 0xBB000000},
      {101.5, 102, {0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0xAA000000, 0xBB000000},
      {NAN, 0, {NAN, 1.0f, NAN}, {NAN, NAN, 9.0f}, 0xAA000100, 0xBB000009},  // not a number: 0
  };
  for (const Case& c : cases) {
    S3DScene::TransformRecord record = FreshRecord();
    S3DScene::TransparencyBezier transparency;
    transparency.m_curve = Constant(c.transparency);
    transparency.Apply(nullptr, &record, 0.5);
    EXPECT_EQ(record.nTransparency, c.expectedTransparency) << c.transparency;
    S3DScene::ColorBezier colour;
    colour.m_curveMul = Constant(c.mul);
    colour.m_curveAdd = Constant(c.add);
    colour.Apply(nullptr, &record, 0.5);
    EXPECT_EQ(record.rgbColorMul, c.expectedMul) << c.transparency;
    EXPECT_EQ(record.rgbColorAdd, c.expectedAdd) << c.transparency;
  }
}

TEST(SceneAnimationKinds, CurvesWithoutASegmentLeaveTheTargetAlone) {
  const S3DScene::TransformRecord before = FreshRecord();
  std::vector<std::unique_ptr<S3DScene::Animation>> kinds;
  // A cubic segment needs four points, so 0, 1 and 3 cover no curve, a lone point and one point
  // too few. The values differ from those in the record, so a write would be noticed.
  for (unsigned points : {0u, 1u, 3u}) {
    auto rotation = std::make_unique<S3DScene::RotationBezier>();
    rotation->m_curve = Constant(S3DQuaternion{1, 0, 0, 0}, points);
    auto angle = std::make_unique<S3DScene::AngleBezier>();
    angle->m_curve = Constant(S3DFloatVector{10, 20, 30}, points);
    auto zoom = std::make_unique<S3DScene::ZoomBezier>();
    zoom->m_curve = Constant(S3DFloatVector{2, 2, 2}, points);
    auto move = std::make_unique<S3DScene::MoveBezier>();
    move->m_curve = Constant(S3DVector{1, 1, 1}, points);
    auto transparency = std::make_unique<S3DScene::TransparencyBezier>();
    transparency->m_curve = Constant(128.0, points);
    auto colour = std::make_unique<S3DScene::ColorBezier>();
    colour->m_curveMul = Constant(S3DFloatVector{1, 1, 1}, points);
    colour->m_curveAdd = Constant(S3DFloatVector{1, 1, 1}, points);
    kinds.push_back(std::move(rotation));
    kinds.push_back(std::move(angle));
    kinds.push_back(std::move(zoom));
    kinds.push_back(std::move(move));
    kinds.push_back(std::move(transparency));
    kinds.push_back(std::move(colour));
  }
  for (auto& kind : kinds) {
    S3DScene::TransformRecord record = before;
    for (double t : {0.0, 0.5, 1.0}) {
      kind->Apply(nullptr, &record, t);
    }
    // Comparing the whole record in bytes also catches a kind that writes a field belonging to
    // another kind.
    EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << kind->GetRuntimeClass()->m_pszClassName;
  }
}

TEST(SceneAnimationKinds, AnimationsRunOnTheSpaceOrTheirTargetItem) {
  S3DScene::Space space;
  S3DScene::Item item;
  space.AddItem(&item);
  // The test frees neither animation itself. The first one runs out during the first update, so
  // its pointer is not used after that.
  auto* onSpace = new S3DScene::MoveBezier;
  onSpace->m_curve = Constant(S3DVector{1.0, 2.0, 3.0});
  onSpace->m_nDuration = 100;
  auto* onItem = new S3DScene::MoveBezier;
  onItem->m_curve = Constant(S3DVector{-1.0, -2.0, -3.0});
  onItem->m_nDuration = 200;
  onItem->SetTargetItem(&item);
  space.AddAnimation(onSpace);
  space.AddAnimation(onItem);
  // At 150 the first animation is past its 100 and gets its end value written before it is
  // dropped. The second is at 150 of 200 and stays, which leaves a count of one.
  space.Update(nullptr, 150);
  EXPECT_EQ(space.m_transform.vPosition.y, 2.0);
  EXPECT_EQ(item.m_transform.vPosition.y, -2.0);
  EXPECT_EQ(space.GetAnimationCount(), 1u);
  // A target item that is gone takes nothing, and nothing else does.
  {
    // The inner scope ends the item's life while the animation still refers to it. The animation
    // must notice this and then report no target, rather than keep a dangling pointer.
    S3DScene::Item shortLived;
    onItem->SetTargetItem(&shortLived);
  }
  // Clearing the position makes a stray write visible as -2. Ten more units bring the animation to
  // 160 of 200, so it is still running and does get its turn in this update.
  space.m_transform.vPosition = {0.0, 0.0, 0.0};
  space.Update(nullptr, 10);
  EXPECT_EQ(space.m_transform.vPosition.y, 0.0);
  EXPECT_EQ(onItem->GetTargetItem(), nullptr);
}

TEST(SceneAnimationKinds, LayeredParameterFollowsItsCurve) {
  S3DScene::Space space;
  space.m_fLayerTransparency = 0.25f;
  S3DScene::LayeredParamBezier layer;
  layer.m_nDuration = 100;
  // Points at equal thirds make the curve return its own parameter, so the result can be read
  // straight from the time: 50 of 100 gives 0.5, and 110 is past the end and gives 1.0.
  for (double v : {0.0, 1.0 / 3.0, 2.0 / 3.0, 1.0}) {
    layer.m_curve.Add(v);
  }
  EXPECT_FALSE(layer.Progress(nullptr, &space, 50));
  EXPECT_FLOAT_EQ(space.m_fLayerTransparency, 0.5f);
  EXPECT_TRUE(layer.Progress(nullptr, &space, 60));
  EXPECT_FLOAT_EQ(space.m_fLayerTransparency, 1.0f);
  // Without points the value must stay at 0.25 even on the calls that end the animation, where an
  // end value would otherwise be written.
  S3DScene::LayeredParamBezier empty;
  space.m_fLayerTransparency = 0.25f;
  EXPECT_TRUE(empty.Progress(nullptr, &space, 0));  // duration 0 ends at once
  EXPECT_TRUE(empty.Finish(nullptr, &space));
  EXPECT_EQ(space.m_fLayerTransparency, 0.25f);
}

// One filled animation of each kind, with a target when asked.
std::vector<std::unique_ptr<S3DScene::Timer>> FilledKinds(S3DScene::Item* target) {
  std::vector<std::unique_ptr<S3DScene::Timer>> kinds;
  // Shared setup for the kinds derived from Animation. The two segments add up to the duration of
  // 40, and the current time of 5 puts the record in the middle of a pass, so running state is
  // stored too.
  auto common = [target](S3DScene::Animation& animation) {
    animation.m_bOwned = 0;
    animation.m_arraySegmentDurations.Add(10);
    animation.m_arraySegmentDurations.Add(30);
    animation.m_nDuration = 40;
    animation.m_nCurrentTime = 5;
    animation.m_nMode = 1;
    animation.m_nRepeatCount = 0xFFFFFFFF;
    animation.SetTargetItem(target);
  };
  auto rotation = std::make_unique<S3DScene::RotationBezier>();
  // Seven points make two segments. The 1e-300 lies below the range of a float, so a reader
  // passing it through one would turn it into zero and change the second stream.
  rotation->m_curve = Constant(S3DQuaternion{0.5, -0.5, 0.25, 1e-300}, 7);
  common(*rotation);
  auto angle = std::make_unique<S3DScene::AngleBezier>();
  angle->m_matBase = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  angle->m_curve = Constant(S3DFloatVector{1.5f, -2.5f, 3.25f}, 4);
  common(*angle);
  auto zoom = std::make_unique<S3DScene::ZoomBezier>();
  zoom->m_matBase = {9, 8, 7, 6, 5, 4, 3, 2, 1};
  zoom->m_curve = Constant(S3DFloatVector{0.5f, 0.75f, 1.0f}, 10);
  common(*zoom);
  auto move = std::make_unique<S3DScene::MoveBezier>();
  // Negative zero equals zero in a comparison but differs in its bytes, so only the byte check can
  // tell whether its sign survives.
  move->m_curve = Constant(S3DVector{1e10, -0.0, 3.0}, 4);
  common(*move);
  auto transparency = std::make_unique<S3DScene::TransparencyBezier>();
  transparency->m_curve = Constant(12.5, 4);
  common(*transparency);
  auto colour = std::make_unique<S3DScene::ColorBezier>();
  // The two curves differ in length, 4 and 7 points, so a record that mixed up their counts would
  // not come back the same.
  colour->m_curveMul = Constant(S3DFloatVector{1, 2, 3}, 4);
  colour->m_curveAdd = Constant(S3DFloatVector{4, 5, 6}, 7);
  common(*colour);
  // The layer kind is filled by hand, with timer fields and a curve but no segments or target.
  auto layer = std::make_unique<S3DScene::LayeredParamBezier>();
  layer->m_bOwned = 0;
  layer->m_nDuration = 70;
  layer->m_nCurrentTime = 3;
  layer->m_curve = Constant(0.125, 4);
  kinds.push_back(std::move(rotation));
  kinds.push_back(std::move(angle));
  kinds.push_back(std::move(zoom));
  kinds.push_back(std::move(move));
  kinds.push_back(std::move(transparency));
  kinds.push_back(std::move(colour));
  kinds.push_back(std::move(layer));
  return kinds;
}

std::vector<uint8_t> StreamOf(ZGLObject* object) {
  SSystem::SSmartBuffer file;
  EXPECT_EQ(ZGLObject::WriteObjectToStream(object, &file), 0);
  std::vector<uint8_t> bytes(file.GetLength());
  // Writing leaves the position at the end, so reading without this seek would not start at the
  // first byte.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  file.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

TEST(SceneAnimationRecord, EveryKindRoundTripsThroughTheObjectStream) {
  for (bool withTarget : {false, true}) {
    // The mapper is not passed to anything; being alive is enough for targets to be stored and
    // found by name.
    ZorvikTest::SceneMapper mapper;
    S3DScene::Item target;
    mapper.Name(&target, u"target item");
    for (auto& kind : FilledKinds(withTarget ? &target : nullptr)) {
      const std::vector<uint8_t> bytes = StreamOf(kind.get());
      SSystem::SMemoryReferenceFile file(const_cast<uint8_t*>(bytes.data()), static_cast<unsigned>(bytes.size()));
      std::unique_ptr<ZGLObject> copy(ZGLObject::ReadObjectFromStream(&file));
      ASSERT_NE(copy, nullptr) << kind->GetRuntimeClass()->m_pszClassName;
      EXPECT_EQ(copy->GetRuntimeClass(), kind->GetRuntimeClass());
      EXPECT_TRUE(copy->IsKindOf(&S3DScene::Timer::m_RuntimeClass));
      // Writing the copy again and comparing bytes checks the stored fields together, so a new
      // field in the record is covered without a new line here.
      EXPECT_EQ(StreamOf(copy.get()), bytes) << kind->GetRuntimeClass()->m_pszClassName;
      if (auto* animation = vkl_cast<S3DScene::Animation>(copy.get())) {
        EXPECT_EQ(animation->GetTargetItem(), withTarget ? &target : nullptr);
        EXPECT_EQ(animation->m_nRepeatCount, 0xFFFFFFFF);
        EXPECT_EQ(animation->m_arraySegmentDurations.GetLength(), 2u);
      }
      EXPECT_EQ(vkl_cast<S3DScene::Timer>(copy.get())->m_bOwned, 0);
    }
  }
}

TEST(SceneAnimationRecord, TargetsNeedTheMapperAndUnknownOnesStayEmpty) {
  S3DScene::Item target;
  std::vector<uint8_t> bytes;
  {
    ZorvikTest::SceneMapper mapper;
    mapper.Name(&target, u"gone");
    S3DScene::MoveBezier move;
    move.SetTargetItem(&target);
    move.m_curve = Constant(S3DVector{5, 5, 5});
    move.m_nDuration = 10;
    bytes = ZorvikTest::WrittenData(move);
  }
  // Without a mapper: writing a target fails, reading one fails and
  // leaves the curves empty.
  S3DScene::MoveBezier lonely;
  // The item is still alive; only the mapper that knew its name is gone. The write gets four bytes
  // out before it reaches the target and reports 1.
  lonely.SetTargetItem(&target);
  int result = 0;
  EXPECT_EQ(ZorvikTest::WrittenData(lonely, &result).size(), 4u);
  EXPECT_EQ(result, 1);
  S3DScene::MoveBezier unread;
  // Points put in beforehand prove that the failed read clears the curve instead of just not
  // filling it.
  unread.m_curve = Constant(S3DVector{1, 1, 1});
  EXPECT_EQ(ZorvikTest::ReadData(unread, bytes), 1);
  EXPECT_EQ(unread.m_curve.GetLength(), 0u);
  // A mapper that does not know the name: the read succeeds and the
  // animation writes nowhere, not into the space.
  ZorvikTest::SceneMapper mapper;
  S3DScene::MoveBezier orphan;
  ASSERT_EQ(ZorvikTest::ReadData(orphan, bytes), 0);
  EXPECT_EQ(orphan.GetTargetItem(), nullptr);
  S3DScene::Space space;
  // The curve holds 5 throughout and time 5 of 10 is within its run, so a write into the space
  // would show as 5.
  orphan.Progress(nullptr, &space, 5);
  EXPECT_EQ(space.m_transform.vPosition.x, 0.0);
}

TEST(SceneAnimationRecord, BadCountsFailBeforeAllocatingAndLeaveTheObjectEmpty) {
  ZorvikTest::SceneMapper mapper;
  S3DScene::ColorBezier colour;
  colour.m_curveMul = Constant(S3DFloatVector{1, 2, 3});
  colour.m_curveAdd = Constant(S3DFloatVector{1, 2, 3});
  const std::vector<uint8_t> bytes = ZorvikTest::WrittenData(colour);
  // Offsets of the counts: segment count at 12, multiplier points at 32.
  struct Case {
    size_t offset;
    uint32_t value;
  };
  // The values reach from the largest 32-bit number down to 5, just one point more than the four
  // stored, so a plausible count must be refused as well as an absurd one.
  for (const Case& c : {Case{12, 0xFFFFFFFF}, Case{12, 1u << 21}, Case{32, 0xFFFFFFFF}, Case{32, 1u << 20},
                        Case{32, 5}, Case{4, 0x7FFFFFFF}}) {
    std::vector<uint8_t> bad = bytes;
    for (int i = 0; i < 4; ++i) {
      // Counts are stored low byte first: 1 << 21 is 0x00200000 and becomes the bytes 00 00 20 00.
      bad[c.offset + static_cast<size_t>(i)] = static_cast<uint8_t>(c.value >> (8 * i));
    }
    S3DScene::ColorBezier copy;
    // This entry has to be gone after the failed read, which shows that old contents are dropped
    // too.
    copy.m_arraySegmentDurations.Add(1);
    EXPECT_EQ(ZorvikTest::ReadData(copy, bad), 1) << c.offset << " " << c.value;
    EXPECT_EQ(copy.m_curveMul.GetLength(), 0u);
    EXPECT_EQ(copy.m_curveAdd.GetLength(), 0u);
    EXPECT_EQ(copy.m_arraySegmentDurations.GetLength(), 0u);
  }
  // Cuts run from an empty record to one byte short of the whole, so there is no point at which a
  // shortened record passes as complete.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    S3DScene::ColorBezier copy;
    EXPECT_EQ(ZorvikTest::ReadData(copy, std::vector<uint8_t>(bytes.begin(), bytes.begin() + cut)), 1) << cut;
  }
}

}  // namespace
