// Keyframe sequencers: the keyframe operations, the interval search and the
// easing, the evaluation of every typed track against the reference script,
// the edge cases of each class, and what documents may hold (frames, spans
// and durations out of range).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_boolean_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_command_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_integer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_matrix_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_rotation_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_scalar_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_track_math.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vector_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vectorx_sequencer.h"
#include "composer_test_support.h"
#include "support/allocation_meter.h"

namespace {

using namespace ComposerTest;
using Sequencer = S3DSceneComposer::Sequencer;
using ZorvikGL::S3DQuaternion;
namespace Track = ZorvikGL::S3DComposerTrack;

// Used as frame positions, to check what the tracks do with a position that has no integer
// counterpart.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

// The tolerance is relative for large values and absolute below 1: an expected 500 allows 5e-10,
// an expected 0.001 allows 1e-12. The sizes are compared first with ASSERT, which leaves this
// helper before the loop could index past the shorter list, but does not end the calling test.
void ExpectClose(const std::vector<double>& got, const std::vector<double>& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_NEAR(got[i], expected[i], 1e-12 * std::max(1.0, std::fabs(expected[i]))) << what << " [" << i << "]";
  }
}

// Relies on the nine elements lying one after another in memory as doubles, from m11 on.
std::vector<double> Flat(const S3DMatrix& m) { return std::vector<double>(&m.m11, &m.m11 + 9); }
std::vector<double> Flat(const S3DVector& v) { return {v.x, v.y, v.z}; }

// Takes the nine numbers in the order in which the matrix members are initialised. The vector must
// hold at least nine values from position at, as nothing is checked here.
S3DMatrix MatrixOf(const std::vector<double>& v, size_t at = 0) {
  return {v[at], v[at + 1], v[at + 2], v[at + 3], v[at + 4], v[at + 5], v[at + 6], v[at + 7], v[at + 8]};
}

// Reads on from wherever the stream stands to the end of the line, so the fixed fields must be
// taken off first. A line with nothing left gives an empty list.
std::vector<double> HexList(std::istringstream& line) {
  std::vector<double> values;
  for (std::string token; line >> token;) {
    values.push_back(ZorvikTest::HexReal(token));
  }
  return values;
}

class ComposerSequencerTest : public ::testing::Test {
 protected:
  // Every TEST_F gets its own fixture object, so the engine is set up anew for each test and
  // outlives the sequencers that are local to the test body.
  EngineScope engine;
};

// ---- the base

TEST_F(ComposerSequencerTest, TheBinarySearchFindsKeyFramesAndInsertionPositions) {
  S3DSceneComposer::IntegerSequencer sequencer;
  for (int32_t frame : {10, 20, 20, 40}) {
    sequencer.InsertKeyFrame(sequencer.GetKeyFrameCount(), Key(frame));
  }
  EXPECT_EQ(sequencer.FindKeyFrame(10), 0);
  EXPECT_EQ(sequencer.FindKeyFrame(40), 3);
  EXPECT_EQ(sequencer.FindKeyFrame(15), -1);  // between two keyframes
  EXPECT_EQ(sequencer.FindKeyFrame(5), -1);
  EXPECT_EQ(sequencer.FindKeyFrame(50), -1);
  // Frame 20 stands at indices 1 and 2, and the search answers with 1.
  EXPECT_EQ(sequencer.FindKeyFrame(20), 1);
  EXPECT_EQ(sequencer.OrderKeyFrameIndex(5), 0u);
  // Frame 30 belongs after both keyframes at 20 and before the one at 40, so its position is 3. A
  // frame past the last keyframe gives the count, 4, which is where an append goes.
  EXPECT_EQ(sequencer.OrderKeyFrameIndex(30), 3u);
  EXPECT_EQ(sequencer.OrderKeyFrameIndex(99), 4u);
  S3DSceneComposer::IntegerSequencer empty;
  EXPECT_EQ(empty.FindKeyFrame(0), -1);
  // Starts at a value that no result has, so that the 0.0 below shows the call writes s even when
  // there are no keyframes.
  double s = -1;
  EXPECT_EQ(empty.GetInterpolationFactor(0, s), 0);
  EXPECT_EQ(s, 0.0);
}

TEST_F(ComposerSequencerTest, BeforeTheFirstAndAfterTheLastKeyFrameThePositionIsZero) {
  S3DSceneComposer::ScalarSequencer sequencer;
  sequencer.InsertKeyFrame(0, Key(10, 1, 1));
  sequencer.InsertKeyFrame(1, Key(20, 1, 1));
  double s = -1;
  EXPECT_EQ(sequencer.GetInterpolationFactor(-100, s), 0);
  EXPECT_EQ(s, 0.0);
  // Beyond the end the index is that of the last keyframe with a factor of 0, not the last
  // interval with a factor of 1. Callers therefore get the last value without needing a keyframe
  // after it.
  EXPECT_EQ(sequencer.GetInterpolationFactor(100, s), 1);
  EXPECT_EQ(s, 0.0);
  EXPECT_EQ(sequencer.GetInterpolationFactor(20, s), 1);
  EXPECT_EQ(s, 0.0);
  // (15 - 10) / (20 - 10) = 0.5, and the speeds 1 and 1 leave the factor unchanged.
  EXPECT_EQ(sequencer.GetInterpolationFactor(15, s), 0);
  EXPECT_DOUBLE_EQ(s, 0.5);
  sequencer.SetScalarParameter(0, 2.0);
  sequencer.SetScalarParameter(1, 6.0);
  EXPECT_EQ(sequencer.GetScalarAt(-100), 2.0);
  EXPECT_EQ(sequencer.GetScalarAt(1e6), 6.0);
}

TEST_F(ComposerSequencerTest, TheEasingCurveMatchesTheReference) {
  int cases = 0;
  for (const std::string& text : ReferenceLines({"ease"})) {
    std::istringstream line(text);
    std::string kind, out, in, x, s;
    line >> kind >> out >> in >> x >> s;
    // Ease takes the position first, then the outgoing speed and then the incoming one. Key,
    // further down, takes the incoming speed before the outgoing one, so the two calls are easily
    // mixed up.
    const double got = Sequencer::Ease(ZorvikTest::HexReal(x), static_cast<float>(ZorvikTest::HexReal(out)),
                                       static_cast<float>(ZorvikTest::HexReal(in)));
    EXPECT_NEAR(got, ZorvikTest::HexReal(s), 1e-15) << text;
    ++cases;
  }
  // The count is checked so that a reference script that printed nothing, or too little, cannot
  // pass as a success.
  EXPECT_EQ(cases, 5 * 17);
  // At x = 0.3, for instance, speeds 1 and 1 give 0.3 back, while speeds 0 and 0 give 3 * 0.09 - 2
  // * 0.027 = 0.216.
  for (double x : {0.0, 0.125, 0.3, 0.5, 0.9, 1.0}) {
    EXPECT_NEAR(Sequencer::Ease(x, 1.0f, 1.0f), x, 1e-15);                    // speeds 1 and 1: linear
    EXPECT_NEAR(Sequencer::Ease(x, 0.0f, 0.0f), 3 * x * x - 2 * x * x * x, 1e-15);  // 0 and 0: eased
  }
}

// One pass only: a keyframe moved forward by several places is not fully
// sorted by one call, and the values move with their keyframes.
TEST_F(ComposerSequencerTest, OrderingIsOnePassThatMovesTheValuesAlong) {
  S3DSceneComposer::IntegerSequencer sequencer;
  for (int32_t frame : {10, 20, 30, 40}) {
    sequencer.InsertKeyFrame(sequencer.GetKeyFrameCount(), Key(frame));
    // Each value equals its frame number, so after sorting the values can be compared with the
    // frames themselves.
    sequencer.SetIntegerParameter(sequencer.GetKeyFrameCount() - 1, frame);
  }
  // Changing the frame of keyframe 3 does not sort by itself; the list now reads 10, 20, 30, 5
  // until OrderKeyFrames is called.
  ASSERT_TRUE(sequencer.SetKeyFrameParameter(3, Key(5)));
  sequencer.SetIntegerParameter(3, 5);
  EXPECT_TRUE(sequencer.OrderKeyFrames());
  std::vector<int32_t> frames, values;
  for (uint32_t i = 0; i < 4; ++i) {
    Sequencer::KeyFrameParam key;
    ASSERT_TRUE(sequencer.GetKeyFrameParameter(i, key));
    frames.push_back(key.iFrame);
    values.push_back(sequencer.GetIntegerParameter(i));
  }
  // The pass runs from the front and swaps neighbours: 10 and 20 stay, 20 and 30 stay, 30 and 5
  // change places. The 5 moves only one place forward in a pass.
  EXPECT_EQ(frames, (std::vector<int32_t>{10, 20, 5, 30}));
  EXPECT_EQ(values, frames);
  // The second pass gives 10, 5, 20, 30 and the third 5, 10, 20, 30. Both return true because they
  // swapped something; the fourth finds nothing to swap and returns false, which is how a caller
  // knows the order is complete.
  EXPECT_TRUE(sequencer.OrderKeyFrames());
  EXPECT_TRUE(sequencer.OrderKeyFrames());
  EXPECT_FALSE(sequencer.OrderKeyFrames());
  // With four keyframes, index 4 is one past the end, and both the read and the write are refused.
  Sequencer::KeyFrameParam key;
  EXPECT_FALSE(sequencer.GetKeyFrameParameter(4, key));
  EXPECT_FALSE(sequencer.SetKeyFrameParameter(4, key));
}

TEST_F(ComposerSequencerTest, InsertionAndRemovalKeepTheValuesParallel) {
  S3DSceneComposer::IntegerSequencer sequencer;
  sequencer.InsertKeyFrame(0, Key(10));
  sequencer.SetIntegerParameter(0, 1);
  sequencer.InsertKeyFrame(99, Key(30));  // beyond the count: appended
  sequencer.SetIntegerParameter(1, 3);
  // The value 3 moves from index 1 to index 2 along with its keyframe, and the gap is filled with
  // 0.
  sequencer.InsertKeyFrame(1, Key(20));
  EXPECT_EQ(sequencer.GetIntegerParameter(1), 0);  // a new value
  EXPECT_EQ(sequencer.GetIntegerParameter(2), 3);
  sequencer.RemoveKeyFrame(0);
  // Index 7 does not exist, and the call changes nothing: only the removal at 0 takes effect,
  // leaving the values 0 and 3.
  sequencer.RemoveKeyFrame(7);
  EXPECT_EQ(sequencer.GetKeyFrameCount(), 2u);
  EXPECT_EQ(sequencer.GetIntegerParameter(1), 3);
  // An index with no value addresses the default.
  sequencer.SetIntegerParameter(5, 42);
  // The write to index 5 went to the default, so it is read back through any index without a
  // keyframe, here 2 as well.
  EXPECT_EQ(sequencer.GetIntegerParameter(kDefault), 42);
  EXPECT_EQ(sequencer.GetIntegerParameter(2), 42);
}

// ---- typed tracks against the reference

std::unique_ptr<Sequencer> MakeTrack(const std::string& cls, const std::string& kind) {
  // Any kind other than the three named ones counts as linear.
  const int32_t interpolation = kind == "spline" ? Sequencer::interpolationSpline
                                : kind == "bezier" ? Sequencer::interpolationBezier
                                : kind == "selector" ? Sequencer::interpolationSelector
                                                     : Sequencer::interpolationLinear;
  std::unique_ptr<Sequencer> sequencer;
  // The "-unbaked" names make the same class. They differ only in that the reference test does not
  // call UpdateAllFrameValues on them, which puts both ways of evaluation to the test.
  if (cls == "matrix" || cls == "matrix-unbaked") {
    sequencer = std::make_unique<S3DSceneComposer::MatrixSequencer>();
  } else if (cls == "rotation" || cls == "rotation-unbaked") {
    sequencer = std::make_unique<S3DSceneComposer::RotationSequencer>();
  } else if (cls == "vector") {
    sequencer = std::make_unique<S3DSceneComposer::VectorSequencer>();
  } else if (cls == "scalar") {
    sequencer = std::make_unique<S3DSceneComposer::ScalarSequencer>();
  } else if (cls == "integer") {
    sequencer = std::make_unique<S3DSceneComposer::IntegerSequencer>();
  } else {
    // What remains is the vector of four. SetTrackValue and EvaluateTrack fall through to the same
    // case, so a new class name has to be added to all three functions.
    sequencer = std::make_unique<S3DSceneComposer::VectorXSequencer>(4);
  }
  sequencer->SetInterpolation(interpolation);
  return sequencer;
}

void SetTrackValue(Sequencer& sequencer, const std::string& cls, uint32_t index, const std::vector<double>& v) {
  if (cls == "matrix" || cls == "matrix-unbaked") {
    sequencer.SetMatrixParameter(index, MatrixOf(v));
  } else if (cls == "rotation" || cls == "rotation-unbaked") {
    // The script gives a rotation as the four numbers of a quaternion, while the track takes its
    // keyframes as matrices, so it is converted here.
    sequencer.SetMatrixParameter(index, Track::MatrixOf(S3DQuaternion{v[0], v[1], v[2], v[3]}));
  } else if (cls == "vector") {
    sequencer.SetVectorParameter(index, {v[0], v[1], v[2]});
  } else if (cls == "scalar") {
    sequencer.SetScalarParameter(index, v[0]);
  } else if (cls == "integer") {
    sequencer.SetIntegerParameter(index, static_cast<int32_t>(v[0]));
  } else {
    // Four doubles of eight bytes each; the returned size equals the one passed only when the
    // transfer took place.
    ASSERT_EQ(sequencer.SetBinaryParameter(index, v.data(), 32), 32u);
  }
}

std::vector<double> EvaluateTrack(Sequencer& sequencer, const std::string& cls, double frame) {
  if (cls == "matrix" || cls == "matrix-unbaked" || cls == "rotation" || cls == "rotation-unbaked") {
    return Flat(sequencer.GetMatrixAt(frame));
  }
  if (cls == "vector") {
    return Flat(sequencer.GetVectorAt(frame));
  }
  if (cls == "scalar") {
    return {sequencer.GetScalarAt(frame)};
  }
  if (cls == "integer") {
    return {static_cast<double>(sequencer.GetIntegerAt(frame))};
  }
  std::vector<double> out(4);
  EXPECT_EQ(sequencer.GetBinaryAt(out.data(), 32, frame), 32u);
  // One byte less than the vector needs is refused with 0. The result of the call before it is
  // what gets returned.
  EXPECT_EQ(sequencer.GetBinaryAt(out.data(), 31, frame), 0u);
  return out;
}

// Matrices blend element by element (nearest frame, ties to even),
// rotations spherically and between baked frames as normalised blends,
// vectors and scalars linearly, on Bezier segments or on natural splines
// through runs that corners end; integers and vectors of four step and
// blend at the keyframes directly.
TEST_F(ComposerSequencerTest, EveryTrackEvaluatesAsTheReference) {
  const std::vector<std::string> lines = ReferenceLines({"tracks", "220"});
  int tracks = 0, evaluations = 0;
  // No step in the loop header: the body moves the position itself, over the head line, then one
  // line per keyframe, then the evaluations up to the "end" line.
  for (size_t at = 0; at < lines.size();) {
    std::istringstream head(lines[at++]);
    std::string word, cls, kind, label;
    uint32_t count;
    head >> word >> cls >> kind >> count >> label;
    ASSERT_EQ(word, "track");
    std::unique_ptr<Sequencer> sequencer = MakeTrack(cls, kind);
    // What is left on the head line after the label is the track's default value, with as many
    // numbers as the class needs.
    const std::vector<double> defaults = HexList(head);
    // An integer track may come without a default and then gets 0. Rotation tracks are passed over
    // below and keep the default they were created with.
    if (cls == "integer") {
      sequencer->SetIntegerParameter(kDefault, static_cast<int32_t>(defaults.empty() ? 0 : defaults[0]));
    } else if (!cls.starts_with("rotation")) {
      SetTrackValue(*sequencer, cls, kDefault, defaults);
    }
    const std::string what = cls + " " + kind + " #" + std::to_string(tracks);
    for (uint32_t k = 0; k < count; ++k) {
      std::istringstream line(lines[at++]);
      int32_t frame;
      uint32_t flags;
      std::string in, out;
      line >> word >> frame >> flags >> in >> out;
      // The keyframe has to be there before its value is set, since a value written to an index
      // without a keyframe goes to the default.
      sequencer->InsertKeyFrame(k, Key(frame, static_cast<float>(ZorvikTest::HexReal(in)),
                                       static_cast<float>(ZorvikTest::HexReal(out)), flags));
      const std::vector<double> values = HexList(line);
      if (kind == "bezier") {
        // A Bezier keyframe line carries nine numbers, three points of three. Keyframe k's points
        // go to 3k, 3k + 1 and 3k + 2: its own position, its outgoing handle, and the incoming
        // handle of keyframe k + 1.
        for (uint32_t p = 0; p < 3; ++p) {
          SetTrackValue(*sequencer, cls, 3 * k + p, std::vector<double>(values.begin() + 3 * p, values.begin() + 3 * p + 3));
        }
      } else {
        SetTrackValue(*sequencer, cls, k, values);
      }
    }
    // Only these two names are baked explicitly; the "-unbaked" ones are evaluated straight from
    // the keyframes and must agree with the reference in the same way.
    if (cls == "matrix" || cls == "rotation") {
      sequencer->UpdateAllFrameValues();
    }
    for (; lines[at] != "end"; ++at) {
      std::istringstream line(lines[at]);
      std::string x;
      line >> word >> x;
      const std::vector<double> expected = HexList(line);
      ExpectClose(EvaluateTrack(*sequencer, cls, ZorvikTest::HexReal(x)), expected, what + " at " + x);
      ++evaluations;
    }
    // Steps over the "end" line to the head of the next track.
    ++at;
    ++tracks;
  }
  EXPECT_EQ(tracks, 220);
  EXPECT_GT(evaluations, 4000);
}

// ---- the edge cases of each class

TEST_F(ComposerSequencerTest, AMatrixTrackRoundsToTheNearestFrameTiesToEven) {
  for (bool baked : {false, true}) {
    S3DSceneComposer::MatrixSequencer sequencer;
    sequencer.InsertKeyFrame(0, Key(0, 1, 1));
    sequencer.InsertKeyFrame(1, Key(20, 1, 1));
    S3DMatrix zero{};
    // All elements rise from 0 to 20 over 20 frames with even speed, so an element's value is the
    // very frame that was evaluated.
    S3DMatrix twenty{20, 20, 20, 20, 20, 20, 20, 20, 20};
    sequencer.SetMatrixParameter(0, zero);
    sequencer.SetMatrixParameter(1, twenty);
    if (baked) {
      sequencer.UpdateAllFrameValues();
    }
    EXPECT_EQ(sequencer.IsBaked(), baked);
    // 10.5 lies midway between 10 and 11 and goes to the even 10, while 11.5 goes up to 12.
    // Rounding halves upwards would give 11 for the first.
    EXPECT_DOUBLE_EQ(sequencer.GetMatrixAt(10.5).m22, 10.0) << baked;
    EXPECT_DOUBLE_EQ(sequencer.GetMatrixAt(11.5).m22, 12.0) << baked;
    EXPECT_DOUBLE_EQ(sequencer.GetMatrixAt(11.4).m22, 11.0) << baked;
  }
}

TEST_F(ComposerSequencerTest, ASingleKeyFrameGivesTheMatrixItsValueAndTheVectorItsDefault) {
  S3DSceneComposer::MatrixSequencer matrix;
  matrix.InsertKeyFrame(0, Key(5));
  matrix.SetMatrixParameter(0, {2, 0, 0, 0, 2, 0, 0, 0, 2});
  matrix.UpdateAllFrameValues();
  // One keyframe leaves no interval to fill, so the update does not bake the track.
  EXPECT_FALSE(matrix.IsBaked());
  EXPECT_EQ(matrix.GetMatrixAt(100).m11, 2.0);
  S3DSceneComposer::VectorSequencer vector;
  vector.SetVectorParameter(kDefault, {7, 8, 9});
  vector.InsertKeyFrame(0, Key(5));
  vector.SetVectorParameter(0, {1, 2, 3});
  // A vector track with a single keyframe gives its default even exactly at that keyframe, unlike
  // the matrix track above. Whoever merges the two classes must keep this difference.
  EXPECT_EQ(Flat(vector.GetVectorAt(5)), (std::vector<double>{7, 8, 9}));
  EXPECT_FALSE(vector.IsBaked());
  S3DSceneComposer::ScalarSequencer scalar;
  scalar.SetScalarParameter(kDefault, -1.5);
  EXPECT_EQ(scalar.GetScalarAt(0), -1.5);
}

TEST_F(ComposerSequencerTest, ARotationOfNinetyDegreesIsFortyFiveAtHalfTimeAndBlendsBetweenBakedFrames) {
  S3DSceneComposer::RotationSequencer sequencer;
  sequencer.InsertKeyFrame(0, Key(0, 1, 1));
  sequencer.InsertKeyFrame(1, Key(20, 1, 1));
  // A quaternion holds the cosine and sine of half the angle. For 90 degrees that is cos 45 = sin
  // 45 = sqrt(0.5), in q0 for the cosine and in q3 for the z axis.
  const double h = std::sqrt(0.5);
  sequencer.SetMatrixParameter(0, Parameter::Identity());
  sequencer.SetMatrixParameter(1, Track::MatrixOf({h, 0, 0, h}));  // 90° about z
  // The order matters: both turns use the same sequencer, first computed from the keyframes and
  // then, once updated, from the baked frames.
  for (bool baked : {false, true}) {
    if (baked) {
      sequencer.UpdateAllFrameValues();
      ASSERT_TRUE(sequencer.IsBaked());
    }
    const S3DMatrix half = sequencer.GetMatrixAt(10.0);
    EXPECT_NEAR(half.m11, std::cos(M_PI / 4), 1e-12) << baked;
    // The sine stands in m21 with a positive sign, which fixes the direction of the turn as well
    // as its size.
    EXPECT_NEAR(half.m21, std::sin(M_PI / 4), 1e-12) << baked;
    EXPECT_NEAR(half.m33, 1.0, 1e-12) << baked;
  }
  // At 10.25 the quaternions of frames 10 and 11 blend linearly and are
  // normalised.
  const S3DQuaternion q10 = Track::Slerp({1, 0, 0, 0}, {h, 0, 0, h}, 0.5);
  // Frame 11 of 20 is at 11 / 20 = 0.55. The track is baked by now, so 10.25 is a quarter of the
  // way between two stored frames and not a spherical blend at 0.5125.
  const S3DQuaternion q11 = Track::Slerp({1, 0, 0, 0}, {h, 0, 0, h}, 0.55);
  const S3DQuaternion blend = Track::NormalizedBlend(q10, q11, 0.25);
  ExpectClose(Flat(sequencer.GetMatrixAt(10.25)), Flat(Track::MatrixOf(blend)), "10.25");
  EXPECT_NEAR(sequencer.GetQuaternionAt(10.25).q3, blend.q3, 1e-15);
}

TEST_F(ComposerSequencerTest, TheSphericalBlendHoldsForNearlyEqualQuaternionsAndTakesTheShortArc) {
  const S3DQuaternion a{1, 0, 0, 0};
  // The spherical formula divides by the sine of the angle between the two, which is close to zero
  // here. The blend gives back the first quaternion exactly instead, hence the test for equality
  // with no tolerance.
  EXPECT_EQ(Track::Slerp(a, {1, 1e-7, 0, 0}, 0.5).q1, 0.0);  // a itself
  // The target is the 90 degree turn about z with all signs reversed, so half way is 45 degrees
  // and q0 is cos 22.5 = 0.924. The long way round would give 0.383. The magnitudes are compared
  // because either sign stands for the same rotation.
  const S3DQuaternion minus = Track::Slerp(a, {-std::sqrt(0.5), 0, 0, -std::sqrt(0.5)}, 0.5);
  // −q is the same rotation as q: the blend goes the short way to it.
  EXPECT_NEAR(std::fabs(minus.q0), std::cos(M_PI / 8), 1e-12);
  EXPECT_NEAR(std::fabs(minus.q3), std::sin(M_PI / 8), 1e-12);
}

// Two runs, one on each side of the corner: changing a keyframe after the
// corner leaves the curve before it untouched, and the path bends there.
TEST_F(ComposerSequencerTest, ACornerKeyFrameEndsOneSplineRunAndStartsTheNext) {
  // Builds five keyframes ten frames apart with x equal to the frame. Only the last y and the
  // corner flag on the middle keyframe, frame 20, vary between the tracks.
  auto make = [](double tail, bool corner) {
    auto sequencer = std::make_unique<S3DSceneComposer::VectorSequencer>(Sequencer::interpolationSpline);
    const int32_t frames[] = {0, 10, 20, 30, 40};
    const double ys[] = {0, 5, 0, 8, tail};
    for (uint32_t k = 0; k < 5; ++k) {
      sequencer->InsertKeyFrame(k, Key(frames[k], 1, 1, corner && k == 2 ? Sequencer::keyframeCorner : 0));
      sequencer->SetVectorParameter(k, {static_cast<double>(frames[k]), ys[k], 0});
    }
    return sequencer;
  };
  auto cornered = make(3, true);
  auto changed = make(-20, true);
  auto smooth = make(3, false);
  for (double x = 0; x <= 20; x += 0.5) {
    // Compared for exact equality: up to the corner both curves come from the same three
    // keyframes, so the last one, 3 against -20, cannot reach them.
    EXPECT_EQ(cornered->GetVectorAt(x).y, changed->GetVectorAt(x).y) << x;
  }
  EXPECT_NE(smooth->GetVectorAt(15).y, changed->GetVectorAt(15).y);
  EXPECT_NEAR(cornered->GetVectorAt(20).y, 0.0, 1e-12);  // passes through the corner
  // The change over one frame on each side of the corner stands for the slope there. At a corner
  // the two differ sharply; on the smooth track they nearly agree.
  const double before = cornered->GetVectorAt(20).y - cornered->GetVectorAt(19).y;
  const double after = cornered->GetVectorAt(21).y - cornered->GetVectorAt(20).y;
  const double smoothBefore = smooth->GetVectorAt(20).y - smooth->GetVectorAt(19).y;
  const double smoothAfter = smooth->GetVectorAt(21).y - smooth->GetVectorAt(20).y;
  EXPECT_GT(std::fabs(after - before), 4 * std::fabs(smoothAfter - smoothBefore));
}

// Runs longer than five knots pass through every keyframe too.
TEST_F(ComposerSequencerTest, LongSplineRunsPassThroughEveryKeyFrame) {
  // The keyframes run from frame 0 to 273 without a corner, so all 40 form a single run.
  S3DSceneComposer::VectorSequencer sequencer(Sequencer::interpolationSpline);
  for (uint32_t k = 0; k < 40; ++k) {
    sequencer.InsertKeyFrame(k, Key(static_cast<int32_t>(k * 7), 1, 1));
    sequencer.SetVectorParameter(k, {std::sin(k * 0.7) * 10, std::cos(k * 0.3) * 4, k * 0.5});
  }
  for (uint32_t k = 0; k < 40; ++k) {
    const S3DVector at = sequencer.GetVectorAt(k * 7.0);
    // The bound is looser than elsewhere in these tests, as each value is the result of a system
    // solved over the whole run and not a stored number read back.
    EXPECT_NEAR(at.x, std::sin(k * 0.7) * 10, 1e-9) << k;
    EXPECT_NEAR(at.y, std::cos(k * 0.3) * 4, 1e-9) << k;
  }
}

// Split at its middle, the segment keeps its shape and the new keyframe is
// the curve's midpoint; the neighbours' outer handles stay.
TEST_F(ComposerSequencerTest, ABezierKeyFrameInsertedBetweenTwoKeepsTheCurve) {
  S3DSceneComposer::VectorSequencer sequencer(Sequencer::interpolationBezier);
  sequencer.InsertKeyFrame(0, Key(0, 1, 1));
  sequencer.InsertKeyFrame(1, Key(30, 1, 1));
  // The first four points are the segment: start, its outgoing handle, the incoming handle of the
  // end, and the end. The fifth is the end's own outgoing handle; the sixth fills the last unit of
  // three and belongs to no segment.
  const S3DVector points[] = {{0, 0, 0}, {10, 20, 0}, {20, 20, 5}, {30, 0, 0}, {40, -9, 0}, {0, 0, 0}};
  for (uint32_t i = 0; i < 6; ++i) {
    sequencer.SetVectorParameter(i, points[i]);
  }
  sequencer.InsertKeyFrame(1, Key(15, 1, 1));
  ASSERT_EQ(sequencer.GetKeyFrameCount(), 3u);
  // At 0.5 the curve is (p0 + 3 p1 + 3 p2 + p3) / 8: x is (0 + 30 + 60 + 30) / 8 = 15, y is 120 /
  // 8 = 15 and z is 15 / 8 = 1.875.
  const S3DVector middle = Track::BezierPoint(points[0], points[1], points[2], points[3], 0.5);
  ExpectClose(Flat(sequencer.GetVectorParameter(3)), Flat(middle), "the new keyframe");
  // The new keyframe takes up three points, so the old end moves from index 3 to 6 and its handle
  // from 4 to 7, both unchanged.
  ExpectClose(Flat(sequencer.GetVectorParameter(6)), Flat(points[3]), "the old end");
  ExpectClose(Flat(sequencer.GetVectorParameter(7)), Flat(points[4]), "its outgoing handle");
  // The two halves, each on its own parameter, trace the old curve.
  for (int step = 0; step <= 8; ++step) {
    const double t = step / 8.0;
    // The first half covers the old parameter from 0 to 0.5, hence t / 2, and the second half
    // covers the rest, hence 0.5 + t / 2 below.
    const S3DVector old = Track::BezierPoint(points[0], points[1], points[2], points[3], t / 2);
    std::vector<S3DVector> p;
    for (uint32_t i = 0; i < 7; ++i) {
      p.push_back(sequencer.GetVectorParameter(i));
    }
    ExpectClose(Flat(Track::BezierPoint(p[0], p[1], p[2], p[3], t)), Flat(old), "first half");
    const S3DVector late = Track::BezierPoint(points[0], points[1], points[2], points[3], 0.5 + t / 2);
    ExpectClose(Flat(Track::BezierPoint(p[3], p[4], p[5], p[6], t)), Flat(late), "second half");
  }
  // A keyframe appended past the end takes three zero points (none stood there).
  sequencer.InsertKeyFrame(3, Key(60));
  // Three points for each of the four keyframes. Removing one takes exactly its three away again
  // and brings the old end back to index 3.
  EXPECT_EQ(sequencer.GetValues().GetLength(), 12u);
  sequencer.RemoveKeyFrame(1);
  EXPECT_EQ(sequencer.GetValues().GetLength(), 9u);
  ExpectClose(Flat(sequencer.GetVectorParameter(3)), Flat(points[3]), "after removal");
}

TEST_F(ComposerSequencerTest, ANewLinearVectorKeyFrameTakesTheValuesAtItsPlace) {
  S3DSceneComposer::VectorSequencer sequencer;
  sequencer.InsertKeyFrame(0, Key(0));
  sequencer.InsertKeyFrame(1, Key(10));
  sequencer.InsertKeyFrame(2, Key(20));
  sequencer.SetVectorParameter(0, {2, 2, 2});
  sequencer.SetVectorParameter(1, {4, 4, 4});
  sequencer.SetVectorParameter(2, {8, 8, 8});
  sequencer.InsertKeyFrame(1, Key(5));  // the mean of the values at 1 and 2
  // The mean is taken of the values at indices 1 and 2 before the insertion, (4 + 8) / 2, and not
  // of the new keyframe's two neighbours, which would give (2 + 4) / 2 = 3. The values are now 2,
  // 6, 4, 8.
  EXPECT_EQ(sequencer.GetVectorParameter(1).x, 6.0);
  sequencer.InsertKeyFrame(4, Key(30));  // none after it: the value there, or zero
  EXPECT_EQ(sequencer.GetVectorParameter(4).x, 0.0);
  sequencer.InsertKeyFrame(4, Key(25));
  // Index 4 held the appended zero and had nothing after it, so there is no second value for a
  // mean and the zero is taken over. The values now are 2, 6, 4, 8, 0, 0.
  EXPECT_EQ(sequencer.GetVectorParameter(4).x, 0.0);
  sequencer.InsertKeyFrame(3, Key(15));
  EXPECT_EQ(sequencer.GetVectorParameter(3).x, 4.0);  // (8 + 0) / 2
}

// Reordered "bezier" keyframes carry their value and both handles along,
// so every keyframe keeps the tangents it was given.
TEST_F(ComposerSequencerTest, SwappingBezierKeyFramesMovesEachValueWithItsHandles) {
  S3DSceneComposer::VectorSequencer sequencer(Sequencer::interpolationBezier);
  for (uint32_t k = 0; k < 3; ++k) {
    sequencer.InsertKeyFrame(k, Key(static_cast<int32_t>(10 * k)));
  }
  for (uint32_t i = 0; i < 9; ++i) {
    // Every point's x is its own index, so the list read back shows where each point came from.
    sequencer.SetVectorParameter(i, {static_cast<double>(i), 0, 0});
  }
  // A keyframe's unit runs from 3k - 1 to 3k + 1: incoming handle, value, outgoing handle. It is
  // not the three points from 3k on, which would split the handles from their value.
  sequencer.SwapKeyFrames(1, 2);
  std::vector<double> xs;
  for (uint32_t i = 0; i < 9; ++i) {
    xs.push_back(sequencer.GetVectorParameter(i).x);
  }
  // Keyframe 1's unit (2, 3, 4) and keyframe 2's (5, 6, 7) change places.
  EXPECT_EQ(xs, (std::vector<double>{0, 1, 5, 6, 7, 2, 3, 4, 8}));
  // Only value and outgoing handle change places: points 0 and 1 with points 6 and 7. The incoming
  // handle of keyframe 2, point 5, has no counterpart and stays, as does point 8, which follows
  // the last outgoing handle.
  sequencer.SwapKeyFrames(0, 2);  // keyframe 0 has no incoming handle
  xs.clear();
  for (uint32_t i = 0; i < 9; ++i) {
    xs.push_back(sequencer.GetVectorParameter(i).x);
  }
  EXPECT_EQ(xs, (std::vector<double>{3, 4, 5, 6, 7, 2, 0, 1, 8}));
  // Index 9 has no keyframe, so nothing is swapped and the first point keeps its 3.
  sequencer.SwapKeyFrames(0, 9);
  EXPECT_EQ(sequencer.GetVectorParameter(0).x, 3.0);
}

// Texts fire once as the frame passes them; several at once are joined by
// line feeds; going back fires nothing and moves the mark back.
TEST_F(ComposerSequencerTest, SignalCommandsFireOnceAsTheFramePassesThem) {
  S3DSceneComposer::CommandSequencer sequencer;
  sequencer.InsertKeyFrame(0, Key(5));
  sequencer.InsertKeyFrame(1, Key(8));
  sequencer.SetCommandParameter(0, u"first");
  sequencer.SetCommandParameter(1, u"second");
  const int32_t mode = S3DSceneComposer::seekStream;
  // Before the first keyframe a played track gives an empty text, not null. Null is what a jump
  // gives when no keyframe stands at its frame.
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(4, mode)), u"");
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(9, mode)), u"first\nsecond");
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(9, mode)), u"");
  // The mark is the index of the last keyframe passed, so a second call at the same frame finds
  // nothing new to fire.
  EXPECT_EQ(sequencer.GetLastFired(), 1);
  // Going back from 9 to 6 leaves only the keyframe at 5 behind the frame. The mark drops from 1
  // to 0, so the text at 8 can fire again when it is next passed.
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(6, mode)), u"");
  EXPECT_EQ(sequencer.GetLastFired(), 0);
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(8.9, S3DSceneComposer::seekRefresh)), u"second");
  // Jumps move the mark and give only a text exactly at the frame.
  EXPECT_EQ(sequencer.GetCommandAt(7, S3DSceneComposer::seekJump), nullptr);
  EXPECT_EQ(sequencer.GetLastFired(), 0);
  // The fraction is dropped, so 8.5 counts as being exactly at the keyframe of frame 8.
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(8.5, S3DSceneComposer::seekJumpReset)), u"second");
  EXPECT_EQ(sequencer.GetCommandAt(2, S3DSceneComposer::seekJump), nullptr);
  // -1 means that no keyframe has been passed yet; the call that follows therefore starts over
  // from the first text.
  EXPECT_EQ(sequencer.GetLastFired(), -1);
  // An empty text fires nothing; a text that ends in a line feed takes none more.
  sequencer.SetCommandParameter(0, u"a\n");
  sequencer.InsertKeyFrame(1, Key(6));
  // All three keyframes are passed at once. The first text brings its own line feed, the new one
  // at frame 6 has no text and adds neither text nor line feed, and the last is appended.
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(100, mode)), u"a\nsecond");
}

// Played and jumped in turn, command tracks give what the reference gives,
// the fired mark carried from one evaluation to the next.
TEST_F(ComposerSequencerTest, CommandTracksPlayAndJumpAsTheReference) {
  const std::vector<std::string> lines = ReferenceLines({"commands", "60"});
  int tracks = 0, evaluations = 0;
  for (size_t at = 0; at < lines.size();) {
    std::istringstream head(lines[at++]);
    std::string word, kind, fallback;
    uint32_t count;
    head >> word >> kind >> count >> fallback;
    ASSERT_EQ(word, "ctrack");
    // One sequencer serves all evaluations of a track, since what a signal track gives depends on
    // the mark left by the call before. The lines have to be played in the order in which they are
    // printed.
    S3DSceneComposer::CommandSequencer sequencer(kind == "selector" ? Sequencer::interpolationSelector
                                                                    : Sequencer::interpolationSignal);
    sequencer.SetCommandParameter(kDefault, FromHex(fallback).c_str());
    for (uint32_t k = 0; k < count; ++k) {
      std::istringstream line(lines[at++]);
      int32_t frame;
      std::string text;
      line >> word >> frame >> text;
      sequencer.InsertKeyFrame(k, Key(frame));
      sequencer.SetCommandParameter(k, FromHex(text).c_str());
    }
    for (; lines[at] != "end"; ++at) {
      std::istringstream line(lines[at]);
      std::string x, expected;
      int32_t mode;
      line >> word >> x >> mode >> expected;
      const char16_t* got = sequencer.GetCommandAt(ZorvikTest::HexReal(x), mode);
      // The word "null" stands for a null result, which must be told apart from an empty text:
      // both mean that nothing fires, but only one of them can be made into a string.
      if (expected == "null") {
        EXPECT_EQ(got, nullptr) << lines[at];
      } else {
        ASSERT_NE(got, nullptr) << lines[at];
        EXPECT_EQ(std::u16string(got), FromHex(expected)) << "track " << tracks << ": " << lines[at];
      }
      ++evaluations;
    }
    ++at;
    ++tracks;
  }
  EXPECT_EQ(tracks, 60);
  EXPECT_GT(evaluations, 1000);
}

TEST_F(ComposerSequencerTest, ASelectorCommandHoldsTheKeyFrameTextAndTheDefaultWithoutOne) {
  S3DSceneComposer::CommandSequencer sequencer(Sequencer::interpolationSelector);
  sequencer.SetCommandParameter(kDefault, u"none");
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(3, 0)), u"none");
  sequencer.InsertKeyFrame(0, Key(10));
  sequencer.InsertKeyFrame(1, Key(20));
  sequencer.SetCommandParameter(0, u"axis_x");
  sequencer.SetCommandParameter(1, u"axis_y");
  // Before the first keyframe a selector holds the first text; the default is given only while
  // there are no keyframes at all.
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(0, 0)), u"axis_x");
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(19.9, 2)), u"axis_x");
  EXPECT_EQ(std::u16string(sequencer.GetCommandAt(25, 0)), u"axis_y");
  EXPECT_EQ(std::u16string(sequencer.GetCommandParameter(7)), u"none");
}

TEST_F(ComposerSequencerTest, BinaryTransfersOfAVectorOfNNeedExactlyEightNBytes) {
  S3DSceneComposer::VectorXSequencer sequencer(16);
  EXPECT_EQ(sequencer.GetComponentCount(), 16u);
  double values[16];
  for (int i = 0; i < 16; ++i) {
    values[i] = i;
  }
  // 16 components need 16 * 8 = 128 bytes. A transfer of half of them is refused as a whole with
  // 0, not cut short.
  EXPECT_EQ(sequencer.SetBinaryParameter(kDefault, values, 64), 0u);
  EXPECT_EQ(sequencer.SetBinaryParameter(kDefault, values, 128), 128u);
  double out[16] = {};
  // The reading calls take buffer, size and position, while SetBinaryParameter takes the index
  // first.
  EXPECT_EQ(sequencer.GetBinaryParameter(out, 127, 3), 0u);
  EXPECT_EQ(sequencer.GetBinaryParameter(out, 128, 3), 128u);  // no keyframe 3: the default
  EXPECT_EQ(out[15], 15.0);
  EXPECT_EQ(sequencer.GetBinaryAt(out, 128, 0.0), 128u);
  EXPECT_EQ(out[7], 7.0);
  // Asking for three components gives a vector of two.
  EXPECT_EQ(S3DSceneComposer::VectorXSequencer(3).GetComponentCount(), 2u);
}

// ---- frames, spans and durations from outside

// Not-a-number stands for the first keyframe; infinite and huge frames
// hold the ends; nothing converts out of range.
TEST_F(ComposerSequencerTest, FramesOutsideTheIntegersAreHeldWithinThem) {
  S3DSceneComposer::VectorSequencer vector;
  S3DSceneComposer::MatrixSequencer matrix;
  S3DSceneComposer::VectorXSequencer four(4);
  S3DSceneComposer::CommandSequencer command;
  S3DSceneComposer::IntegerSequencer integer;
  Sequencer* all[] = {&vector, &matrix, &four, &command, &integer};
  for (Sequencer* sequencer : all) {
    sequencer->InsertKeyFrame(0, Key(-10));
    sequencer->InsertKeyFrame(1, Key(30));
  }
  vector.SetVectorParameter(0, {1, 1, 1});
  vector.SetVectorParameter(1, {3, 3, 3});
  // Only the last matrix is set. The first keyframe keeps what it was inserted with, and its m11
  // of 1.0 is what the checks below look for.
  matrix.SetMatrixParameter(1, {5, 5, 5, 5, 5, 5, 5, 5, 5});
  integer.SetIntegerParameter(0, 4);
  integer.SetIntegerParameter(1, 9);
  command.SetCommandParameter(1, u"late");
  // -2147483649 is one below the smallest 32-bit integer and 2147483648, in the next list, is one
  // above the largest: the nearest whole frames that no longer fit.
  for (double x : {kNaN, -kInfinity, -1e300, -2147483649.0}) {
    EXPECT_EQ(vector.GetVectorAt(x).x, 1.0) << x;
    EXPECT_EQ(matrix.GetMatrixAt(x).m11, 1.0) << x;
    EXPECT_EQ(integer.GetIntegerAt(x), 4) << x;
    double out[4];
    EXPECT_EQ(four.GetBinaryAt(out, 32, x), 32u);
  }
  for (double x : {kInfinity, 1e300, 2147483648.0, 4e9}) {
    EXPECT_EQ(vector.GetVectorAt(x).x, 3.0) << x;
    EXPECT_EQ(matrix.GetMatrixAt(x).m11, 5.0) << x;
    EXPECT_EQ(integer.GetIntegerAt(x), 9) << x;
  }
  EXPECT_EQ(std::u16string(command.GetCommandAt(kInfinity, 0)), u"late");
  // The call before moved the mark to the last keyframe. Not-a-number then counts as frame -10,
  // which is a step back, so nothing fires and the mark returns to 0.
  EXPECT_EQ(std::u16string(command.GetCommandAt(kNaN, 0)), u"");  // the first keyframe's frame
  EXPECT_EQ(command.GetLastFired(), 0);
}

// Keyframes four billion frames apart are not tabled: each evaluated
// frame is computed from its interval by the same formulas.
TEST_F(ComposerSequencerTest, ASpanBeyondTheCapIsComputedPerFrameWithoutATable) {
  // The meter starts before the sequencers are made, so their own allocations are part of what it
  // measures.
  AllocationMeter meter;
  S3DSceneComposer::VectorSequencer vector;
  S3DSceneComposer::RotationSequencer rotation;
  const int32_t lo = std::numeric_limits<int32_t>::min() + 1, mid = 0, hi = std::numeric_limits<int32_t>::max();
  for (int32_t frame : {lo, mid, hi}) {
    vector.InsertKeyFrame(vector.GetKeyFrameCount(), Key(frame, 0, 0));
    rotation.InsertKeyFrame(rotation.GetKeyFrameCount(), Key(frame, 1, 1));
  }
  vector.SetVectorParameter(0, {-4, 0, 0});
  vector.SetVectorParameter(1, {0, 10, 0});
  vector.SetVectorParameter(2, {4, 20, 0});
  const double h = std::sqrt(0.5);
  rotation.SetMatrixParameter(2, Track::MatrixOf({h, h, 0, 0}));
  rotation.UpdateAllFrameValues();
  ASSERT_TRUE(rotation.IsBaked());
  // Baked does not imply tabled: the frame table counts as valid but works out its entries on
  // demand.
  EXPECT_FALSE(rotation.GetFrameTable().IsTabled());
  EXPECT_EQ(vector.GetVectorAt(0).y, 10.0);
  // No update was called on the vector track; evaluating it on the line before has baked it.
  ASSERT_TRUE(vector.IsBaked());
  EXPECT_FALSE(vector.GetFrameTable().IsTabled());
  // The count is 2 * 2147483647 + 1 = 4294967295, more than 32 bits with a sign can hold, so the
  // sum is widened to 64 bits before it is taken.
  EXPECT_EQ(vector.GetFrameTable().GetCount(), int64_t{hi} - lo + 1);
  EXPECT_LT(meter.Largest(), size_t{1} << 16);
  // Half way through the second interval, eased with speeds 0 and 0.
  const double x = hi / 2.0;
  // Half of hi is 1073741823.5, so x falls between two whole frames, which makes the check cover
  // the blend between neighbouring frames too.
  const int64_t f = static_cast<int64_t>(std::floor(x));
  // The expected y at a whole frame: the second interval starts at frame 0 with y 10 and rises by
  // 10, so the position is simply frame / hi, eased with 0 and 0.
  auto at = [&](int64_t frame) {
    const double s = Sequencer::Ease(static_cast<double>(frame) / hi, 0.0f, 0.0f);
    return 10 + 10 * s;
  };
  EXPECT_NEAR(vector.GetVectorAt(x).y, at(f) + (x - f) * (at(f + 1) - at(f)), 1e-9);
  EXPECT_EQ(vector.GetVectorAt(hi).y, 20.0);
  EXPECT_EQ(vector.GetVectorAt(1e12).y, 20.0);
  EXPECT_EQ(vector.GetVectorAt(-1e12).y, 0.0);
  const S3DQuaternion q = rotation.GetQuaternionAt(hi / 2.0);
  // The last keyframe is a 90 degree turn about x and the middle one is the identity, so half way
  // is 45 degrees and q1 is the sine of half of that.
  EXPECT_NEAR(q.q1, std::sin(M_PI / 8), 1e-9);
  // Not tabled, the per-frame values are not written: the keyframes bring
  // them back.
  SSystem::SXMLDocument element;
  // Without a table these calls return 1: there are no stored entries to write out or to
  // overwrite.
  EXPECT_EQ(vector.WriteFrameValues(element, S3DSceneComposer::typePosition), 1);
  EXPECT_EQ(vector.SetFrameVector(0, {1, 1, 1}), 1);
}

// The baked table of unsorted keyframes (scripts set them out of order) is
// what the interval walk gives: no interval writes an entry twice and a
// reversed or empty interval eases to its end.
TEST_F(ComposerSequencerTest, UnsortedKeyFramesBakeWithoutGoingBack) {
  S3DSceneComposer::ScalarSequencer sequencer;
  const int32_t frames[] = {0, 10, 4, 20, 20};
  for (uint32_t k = 0; k < 5; ++k) {
    sequencer.InsertKeyFrame(k, Key(frames[k], 1, 1));
    sequencer.SetScalarParameter(k, 100.0 * k);
  }
  ASSERT_TRUE(sequencer.SetKeyFrameParameter(2, Key(4, 1, 1)));
  sequencer.UpdateAllFrameValues();  // one pass: 0, 4, 10, 20, 20
  ASSERT_TRUE(sequencer.IsBaked());
  // The range comes from the sorted keyframes, frames 0 to 20, both ends included.
  EXPECT_EQ(sequencer.GetFrameTable().GetCount(), 21);
  for (double x = 0; x <= 20; x += 0.25) {
    EXPECT_TRUE(std::isfinite(sequencer.GetScalarAt(x))) << x;
  }
  // The keyframe at 4 was inserted third with the value 200, which has moved with it to second
  // place.
  EXPECT_EQ(sequencer.GetScalarAt(4), 200.0);
  // Two keyframes share frame 20, with 300 and 400. The interval ending at the first one has
  // written the entry, and the empty interval after it does not write it again.
  EXPECT_EQ(sequencer.GetScalarAt(20), 300.0);
  // A copy of the keyframes as they were, out of order again, and a table
  // beyond the cap: the same entries.
  S3DSceneComposer::ScalarSequencer wide;
  const int32_t shifted[] = {0, 10, 4, 3000000, 3000000};
  for (uint32_t k = 0; k < 5; ++k) {
    wide.InsertKeyFrame(k, Key(shifted[k], 1, 1));
    wide.SetScalarParameter(k, 100.0 * k);
  }
  wide.UpdateAllFrameValues();
  EXPECT_FALSE(wide.GetFrameTable().IsTabled());
  // Only frames up to 10 can be compared: the intervals 0 to 4 and 4 to 10 are the same in both
  // tracks, while the next ends at 20 in one and at 3000000 in the other.
  for (double x = 0; x <= 10; x += 0.5) {
    EXPECT_EQ(wide.GetScalarAt(x), sequencer.GetScalarAt(x)) << x;
  }
}

// A duration beyond the cap (or below 0) is no per-frame table: the values
// are rebuilt from the keyframes and nothing is sized from the number.
TEST_F(ComposerSequencerTest, ADurationBeyondTheCapIsIgnoredAndTheValuesRebuilt) {
  for (const char* duration : {"4294967295", "-5", "1048577", "99999999999999"}) {
    const std::string text = std::string("<sequencer interpolation='linear'>") +
                             "<keyframe frame='0' value='0 0 0' in_speed='1' out_speed='1'/>" +
                             "<keyframe frame='10' value='10 0 0' in_speed='1' out_speed='1'/>" +
                             "<sequence duration='" + duration + "' first_frame='0'>1 1 1 / 2 2 2 / </sequence>" +
                             "</sequencer>";
    auto document = ParseXML(text);
    // Started after the parsing, so that only what ReadXML allocates is measured and not the
    // document itself.
    AllocationMeter meter;
    S3DSceneComposer::VectorSequencer vector;
    EXPECT_EQ(vector.ReadXML(*FirstElement(*document), S3DSceneComposer::typeDirection), 0);
    EXPECT_LT(meter.Largest(), size_t{1} << 16) << duration;
    ASSERT_TRUE(vector.IsBaked()) << duration;
    // Frames 0 to 10 of the two keyframes, and not the two entries in the text or the stated
    // duration.
    EXPECT_EQ(vector.GetFrameTable().GetCount(), 11) << duration;
    // The keyframes give 5 at frame 5. Had the sequence been used, its values of 1 or 2 would show
    // through.
    EXPECT_EQ(vector.GetVectorAt(5).x, 5.0) << duration;
  }
}

TEST_F(ComposerSequencerTest, PerFrameValuesReadFromTheDocumentStandAsTheyAre) {
  auto document = ParseXML(
      "<sequencer><keyframe frame='0' value='0'/><keyframe frame='3' value='30'/>"
      "<sequence duration='4' first_frame='0'>7 / x / 9 / </sequence></sequencer>");
  S3DSceneComposer::ScalarSequencer scalar;
  scalar.ReadXML(*FirstElement(*document), S3DSceneComposer::typeScalar);
  ASSERT_TRUE(scalar.IsBaked());
  // The keyframes say 0 at frame 0, but a sequence that is accepted takes precedence over them.
  EXPECT_EQ(scalar.GetScalarAt(0), 7.0);
  EXPECT_EQ(scalar.GetScalarAt(1), 0.0);  // did not parse: zero
  EXPECT_EQ(scalar.GetScalarAt(2), 9.0);
  EXPECT_EQ(scalar.GetScalarAt(3), 0.0);  // an empty piece
  // Half way between the 9 at frame 2 and the 0 at frame 3: pieces that hold no number take part
  // in the blend as zeros.
  EXPECT_EQ(scalar.GetScalarAt(2.5), 4.5);
  // Setting per-frame values directly: within the range 0, outside 1.
  S3DSceneComposer::RotationSequencer rotation;
  // First frame and count: the range covers frames 100, 101 and 102, so 99 and 103 are refused
  // below.
  EXPECT_EQ(rotation.SetFrameValueRange(100, 3), 0);
  EXPECT_EQ(rotation.SetFrameMatrix(102, Track::MatrixOf({0, 0, 0, 1})), 0);
  EXPECT_EQ(rotation.SetFrameMatrix(103, Parameter::Identity()), 1);
  EXPECT_EQ(rotation.SetFrameMatrix(99, Parameter::Identity()), 1);
  EXPECT_NEAR(rotation.GetMatrixAt(102).m11, -1.0, 1e-15);
  EXPECT_EQ(rotation.SetFrameValueRange(0, SSystem::kMaxSequencerBakedFrames + 1), 1);
  // A rotation track accepts matrices only. Values of another type are refused with 1, whatever
  // the frame.
  EXPECT_EQ(rotation.SetFrameScalar(0, 1.0), 1);
  EXPECT_EQ(rotation.SetFrameInteger(0, 1), 1);
  EXPECT_EQ(rotation.SetFrameBoolean(0, true), 1);
  EXPECT_EQ(rotation.ReservedFrameOperation(1, 2, 3), 0);
  EXPECT_EQ(scalar.SetFrameScalar(3, 1.5), 0);
  EXPECT_EQ(scalar.GetScalarAt(3), 1.5);
}

// Changing a keyframe value unbakes; changing the default does not.
TEST_F(ComposerSequencerTest, KeyFrameChangesUnbakeAndDefaultChangesDoNot) {
  S3DSceneComposer::ScalarSequencer sequencer;
  sequencer.InsertKeyFrame(0, Key(0));
  sequencer.InsertKeyFrame(1, Key(10));
  sequencer.UpdateAllFrameValues();
  ASSERT_TRUE(sequencer.IsBaked());
  sequencer.SetScalarParameter(kDefault, 3.0);
  EXPECT_TRUE(sequencer.IsBaked());
  sequencer.SetScalarParameter(1, 3.0);
  EXPECT_FALSE(sequencer.IsBaked());
  // Baked again so that the removal below starts from a baked track and is seen to unbake it by
  // itself.
  sequencer.UpdateAllFrameValues();
  sequencer.RemoveKeyFrame(0);
  EXPECT_FALSE(sequencer.IsBaked());
}

TEST_F(ComposerSequencerTest, KeyFramesBeyondTheCapAreRefused) {
  S3DSceneComposer::BooleanSequencer sequencer;
  for (uint32_t k = 0; k < SSystem::kMaxSequencerKeyFrames; ++k) {
    sequencer.InsertKeyFrame(k, Key(static_cast<int32_t>(k)));
  }
  // Put in at the front, so a keyframe accepted by mistake would change both the count and the
  // first frame, which must still be 0.
  sequencer.InsertKeyFrame(0, Key(-1));
  EXPECT_EQ(sequencer.GetKeyFrameCount(), SSystem::kMaxSequencerKeyFrames);
  Sequencer::KeyFrameParam first;
  ASSERT_TRUE(sequencer.GetKeyFrameParameter(0, first));
  EXPECT_EQ(first.iFrame, 0);
  EXPECT_EQ(sequencer.GetValues().GetLength(), SSystem::kMaxSequencerKeyFrames);
}

// ---- the factory

TEST_F(ComposerSequencerTest, EachTypeCodeGetsItsClassAndInterpolation) {
  struct Row {
    int32_t type;
    const VKLRuntimeClass* cls;
    int32_t interpolation;
  };
  // The codes have a gap: 12 has no class. Codes that share a class differ in how it is set up,
  // such as 1 with splines against 2 with straight blends, or 9 holding its text against 10 firing
  // it.
  const Row rows[] = {
      {0, &S3DSceneComposer::MatrixSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {1, &S3DSceneComposer::VectorSequencer::m_RuntimeClass, Sequencer::interpolationSpline},
      {2, &S3DSceneComposer::VectorSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {3, &S3DSceneComposer::VectorSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {4, &S3DSceneComposer::RotationSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {5, &S3DSceneComposer::VectorSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {6, &S3DSceneComposer::ScalarSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {7, &S3DSceneComposer::IntegerSequencer::m_RuntimeClass, Sequencer::interpolationSelector},
      {8, &S3DSceneComposer::BooleanSequencer::m_RuntimeClass, Sequencer::interpolationSelector},
      {9, &S3DSceneComposer::CommandSequencer::m_RuntimeClass, Sequencer::interpolationSelector},
      {10, &S3DSceneComposer::CommandSequencer::m_RuntimeClass, Sequencer::interpolationSignal},
      {11, &S3DSceneComposer::PoseSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {13, &S3DSceneComposer::VectorXSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {14, &S3DSceneComposer::VectorXSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
      {15, &S3DSceneComposer::VectorXSequencer::m_RuntimeClass, Sequencer::interpolationLinear},
  };
  for (const Row& row : rows) {
    std::unique_ptr<Sequencer> sequencer(Sequencer::CreateSequencer(row.type));
    ASSERT_NE(sequencer, nullptr) << row.type;
    // The class objects are compared by address, so a base or derived class would not do; IsKindOf
    // below checks the line of descent separately.
    EXPECT_EQ(sequencer->GetRuntimeClass(), row.cls) << row.type;
    EXPECT_EQ(sequencer->GetInterpolation(), row.interpolation) << row.type;
    EXPECT_TRUE(Sequencer::IsSequencerOfType(row.type, sequencer.get())) << row.type;
    EXPECT_TRUE(sequencer->IsKindOf(&Sequencer::m_RuntimeClass));
    EXPECT_TRUE(sequencer->IsKindOf(&Parameter::m_RuntimeClass));
    // The copy is made through the base class and belongs to the caller. It must come out as the
    // same derived class, not as a plain Sequencer.
    std::unique_ptr<Sequencer> copy(sequencer->Duplicate());
    EXPECT_EQ(copy->GetRuntimeClass(), row.cls) << row.type;
  }
  for (int32_t type : {-1, 12, 16, 1000}) {
    EXPECT_EQ(Sequencer::CreateSequencer(type), nullptr) << type;
  }
  S3DSceneComposer::VectorXSequencer two(2);
  S3DSceneComposer::ScalarSequencer scalar;
  // 14 and 15 share a class, so the class alone does not decide: a vector of two is of type 15 and
  // not of type 14.
  EXPECT_FALSE(Sequencer::IsSequencerOfType(14, &two));
  EXPECT_TRUE(Sequencer::IsSequencerOfType(15, &two));
  EXPECT_FALSE(Sequencer::IsSequencerOfType(1, &scalar));
  EXPECT_FALSE(Sequencer::IsSequencerOfType(12, &scalar));
  EXPECT_FALSE(Sequencer::IsSequencerOfType(6, nullptr));
  S3DSceneComposer::RotationSequencer rotation;
  // A rotation track is set and read as matrices too, but it is not accepted where a matrix track
  // is asked for.
  EXPECT_FALSE(Sequencer::IsSequencerOfType(0, &rotation));
}

}  // namespace
