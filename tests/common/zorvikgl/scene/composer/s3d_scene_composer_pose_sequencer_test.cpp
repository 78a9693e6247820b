// The pose sequencer: texts of library poses, the stock of copied and
// blended poses with its names and its pruning, the blends of a track, the
// "pose_stock" element, and references that outlive their poses.
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_sequencer.h"
#include "composer_test_support.h"

namespace {

using namespace ComposerTest;
using PoseSequencer = S3DSceneComposer::PoseSequencer;


// regex_match has to cover the whole text, so "$<0000ABCD>" passes, while lower-case digits or a
// trailing time such as "$<0000ABCD>,1" fail.
bool IsStockName(const std::u16string& text) {
  return std::regex_match(Utf8(text.c_str()), std::regex("\\$<[0-9A-F]{8}>"));
}

class ComposerPoseSequencerTest : public ::testing::Test {
 protected:
  ComposerPoseSequencerTest() { sequencer.SetOwner(&owner); }

  // Appends at the current count, so on an empty sequencer the keyframes stand at frames 0, 10, 20
  // and so on. The positions used in the track test rest on this spacing.
  void AddKeyFrames(int count) {
    for (int k = 0; k < count; ++k) {
      sequencer.InsertKeyFrame(sequencer.GetKeyFrameCount(), Key(10 * k, 1, 1));
    }
  }
  // A null text becomes the visible "(null)", since a string must not be built from a null pointer
  // and an empty text has to stay distinguishable from none.
  std::u16string Text(uint32_t k) {
    const char16_t* text = sequencer.GetCommandParameter(k);
    return text != nullptr ? text : u"(null)";
  }

  EngineScope engine;
  PoseFixture poses;
  // Holds the address of poses.library, so poses must be declared before it. Members are destroyed
  // in reverse, which takes the sequencer down before its owner and the library.
  TableProperty owner{EveryTypeTable(), &poses.library};
  PoseSequencer sequencer;
};

TEST_F(ComposerPoseSequencerTest, LibraryPosesKeepTheirNameAndTimeAsText) {
  AddKeyFrames(2);
  sequencer.SetCommandParameter(0, u"walk");
  EXPECT_EQ(Text(0), u"walk");
  EXPECT_EQ(sequencer.GetPoseParameter(0).hPose, poses.Handle(u"walk"));
  sequencer.SetCommandParameter(1, u"run,1.5");
  // The time is written back with three decimals: "1.5" becomes "1.500". The text "walk" above
  // came without a time and gets none.
  EXPECT_EQ(Text(1), u"run,1.500");
  const POSE value = sequencer.GetPoseParameter(1);
  EXPECT_EQ(value.hPose, poses.Handle(u"run"));
  EXPECT_EQ(value.dTime, 1.5);
  // The first value is the pose handle and the third its time, so the text is rebuilt from the
  // value as "idle,0.250".
  sequencer.SetPoseParameter(1, {poses.Handle(u"idle"), 0, 0.25, 0, 0});
  EXPECT_EQ(Text(1), u"idle,0.250");
  // Library poses are referred to by handle and name, never copied, so the stock stays empty.
  EXPECT_EQ(sequencer.GetStock().GetPoseCount(), 0u);
  // A name that no library holds is kept as text, with no pose.
  sequencer.SetCommandParameter(0, u"unknown");
  EXPECT_EQ(Text(0), u"unknown");
  EXPECT_EQ(sequencer.GetPoseParameter(0).hPose, 0u);
  // Index 2 is past the two keyframes, and no default has been set yet; both give null and not an
  // empty text.
  EXPECT_EQ(sequencer.GetCommandParameter(2), nullptr);
  EXPECT_EQ(sequencer.GetCommandParameter(kDefault), nullptr);
}

TEST_F(ComposerPoseSequencerTest, OtherPosesAndBlendsAreCopiedIntoTheStockUnderFreshNames) {
  AddKeyFrames(3);
  S3DModelPose outside;
  // A recognizable duration, to tell later whether the stock pose took over the contents.
  outside.m_nDuration = 777;
  // This pose belongs to no library, so no name could stand for it in the text; the sequencer has
  // to copy it.
  sequencer.SetPoseParameter(0, {POSE::HandleOf(&outside), 0, 0.5, 0, 0});
  const std::u16string name = Text(0);
  EXPECT_TRUE(IsStockName(name)) << Utf8(name.c_str());
  S3DModelPose* copy = sequencer.GetStock().FindPose(name.c_str(), true);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, &outside);
  EXPECT_EQ(copy->m_nDuration, 777u);
  const POSE value = sequencer.GetPoseParameter(0);
  EXPECT_EQ(value.hPose, POSE::HandleOf(copy));
  EXPECT_EQ(value.dTime, 0.0);  // the copy stands for the pose as it was given
  // The keyframe's own stock pose takes the next copy.
  outside.m_nDuration = 888;
  // The second copy goes into the same stock object, which is why the pointer taken above may
  // still be read and the name and the count stay as they were.
  sequencer.SetPoseParameter(0, {POSE::HandleOf(&outside), 0, 0, 0, 0});
  EXPECT_EQ(Text(0), name);
  EXPECT_EQ(copy->m_nDuration, 888u);
  EXPECT_EQ(sequencer.GetStock().GetPoseCount(), 1u);
  // Two library poses blended: a stock pose of its own.
  sequencer.SetCommandParameter(1, u"walk,0,run,2.5,0.5");
  EXPECT_TRUE(IsStockName(Text(1)));
  EXPECT_NE(Text(1), name);
  EXPECT_EQ(sequencer.GetStock().GetPoseCount(), 2u);
  // The blend is worked out into the stock pose itself, so the keyframe's value names one pose and
  // has no second one.
  EXPECT_EQ(sequencer.GetPoseParameter(1).hNextPose, 0u);
  // Set to a pose of its own stock, a keyframe refers to it as it stands.
  sequencer.SetCommandParameter(2, name.c_str());
  EXPECT_EQ(Text(2), name);
  EXPECT_EQ(sequencer.GetPoseParameter(2).hPose, POSE::HandleOf(copy));
  EXPECT_EQ(sequencer.GetStock().GetPoseCount(), 2u);
  // Back to a library pose: the keyframe's stock pose goes, unless another
  // keyframe still names it.
  sequencer.SetCommandParameter(0, u"walk");
  // Keyframe 2 still names the pose, so it survives the change of keyframe 0.
  EXPECT_NE(sequencer.GetStock().FindPose(name.c_str(), true), nullptr);
  sequencer.SetCommandParameter(2, u"idle");
  // The last text naming the pose is gone and the pose with it; copy must not be used from here
  // on.
  EXPECT_EQ(sequencer.GetStock().FindPose(name.c_str(), true), nullptr);
  // What remains is the blended pose of keyframe 1.
  EXPECT_EQ(sequencer.GetStock().GetPoseCount(), 1u);
  // A value without a pose empties the text.
  sequencer.SetPoseParameter(2, {0, 0, 3.0, 0, 0});
  EXPECT_EQ(Text(2), u"");
  // The time is kept in the value even though the empty text no longer shows it.
  EXPECT_EQ(sequencer.GetPoseParameter(2).dTime, 3.0);
}

TEST_F(ComposerPoseSequencerTest, RemovingAKeyFrameRemovesItsStockPoseUnlessTheTextIsShared) {
  AddKeyFrames(3);
  S3DModelPose outside;
  sequencer.SetPoseParameter(0, {POSE::HandleOf(&outside), 0, 0, 0, 0});
  const std::u16string name = Text(0);
  sequencer.SetCommandParameter(1, name.c_str());
  // The later keyframes move down by one, so Text(0) below reads what was keyframe 1, the second
  // user of the name.
  sequencer.RemoveKeyFrame(0);
  EXPECT_NE(sequencer.GetStock().FindPose(name.c_str(), true), nullptr);
  EXPECT_EQ(Text(0), name);
  // Removes the last keyframe that names the stock pose. The third keyframe, which has no pose, is
  // the one left.
  sequencer.RemoveKeyFrame(0);
  EXPECT_EQ(sequencer.GetStock().GetPoseCount(), 0u);
  EXPECT_EQ(sequencer.GetKeyFrameCount(), 1u);
}

TEST_F(ComposerPoseSequencerTest, TheDefaultIsANameAndATime) {
  // On a keyframe this text would make a blended stock pose. As the default, just "walk" and its
  // time 2 are taken; the second pose and the blend are dropped.
  sequencer.SetCommandParameter(kDefault, u"walk,2,run,3,0.5");
  const POSE value = sequencer.GetPoseParameter(kDefault);
  EXPECT_EQ(value.hPose, poses.Handle(u"walk"));
  EXPECT_EQ(value.dTime, 2.0);
  EXPECT_EQ(value.hNextPose, 0u);
  sequencer.SetPoseParameter(kDefault, {poses.Handle(u"idle"), 0, 1, 0, 0});
  // There is no keyframe 5, so the default answers for it.
  EXPECT_EQ(sequencer.GetPoseParameter(5).hPose, poses.Handle(u"idle"));
}

// A and B of the same pose move its time; of two poses, the second blends
// in with the eased position (and is left out while it is 0).
TEST_F(ComposerPoseSequencerTest, TheTrackBlendsNeighbouringPoseValues) {
  // Keyframes at 0, 10, 20 and 30; the last gets no value on purpose.
  AddKeyFrames(4);
  sequencer.SetCommandParameter(0, u"walk,1");
  sequencer.SetCommandParameter(1, u"walk,3");
  sequencer.SetCommandParameter(2, u"run,0.5");
  // Halfway between frames 0 and 10 with the same pose on both sides: 1 + 0.5 * (3 - 1) = 2, and
  // no second pose is needed.
  POSE at = sequencer.GetPoseAt(5);
  EXPECT_EQ(at.hPose, poses.Handle(u"walk"));
  EXPECT_DOUBLE_EQ(at.dTime, 2.0);
  EXPECT_EQ(at.hNextPose, 0u);
  EXPECT_EQ(at.dBlend, 0.0);
  at = sequencer.GetPoseAt(12.9);  // frame 12: s = 0.2
  EXPECT_EQ(at.hPose, poses.Handle(u"walk"));
  // With two different poses each keeps its own keyframe's time, 3 and 0.5; the position goes into
  // dBlend alone.
  EXPECT_EQ(at.dTime, 3.0);
  EXPECT_EQ(at.hNextPose, poses.Handle(u"run"));
  EXPECT_EQ(at.dNextTime, 0.5);
  EXPECT_DOUBLE_EQ(at.dBlend, 0.2);
  at = sequencer.GetPoseAt(10);  // on the keyframe: no second pose
  EXPECT_EQ(at.hNextPose, 0u);
  EXPECT_EQ(at.dBlend, 0.0);
  // Keyframe 3 has no pose: both as they are, blended by s.
  at = sequencer.GetPoseAt(25);
  EXPECT_EQ(at.hPose, poses.Handle(u"run"));
  EXPECT_EQ(at.hNextPose, 0u);
  // A blend above 0 does not promise a second pose: here s = (25 - 20) / 10 = 0.5 while hNextPose
  // is 0. Check the handle before using the blend.
  EXPECT_DOUBLE_EQ(at.dBlend, 0.5);
  EXPECT_EQ(at.dTime, 0.5);
  at = sequencer.GetPoseAt(1000);
  EXPECT_EQ(at.hPose, 0u);
  EXPECT_EQ(at.dBlend, 0.0);
  // No keyframes, no default and no owner: the result is still a filled value with zero handles.
  PoseSequencer empty;
  at = empty.GetPoseAt(3);
  EXPECT_EQ(at.hPose, 0u);
  EXPECT_EQ(at.hNextPose, 0u);
}

TEST_F(ComposerPoseSequencerTest, PoseTracksBlendAsTheReference) {
  const std::vector<std::string> lines = ReferenceLines({"poses", "60"});
  int tracks = 0, evaluations = 0;
  // Names travel as hex text. An empty name stands for "no pose" and must give handle 0 without a
  // library lookup.
  auto handle = [&](const std::string& hex) {
    const std::u16string name = FromHex(hex);
    return name.empty() ? 0u : poses.Handle(name.c_str());
  };
  // Each block is a "ptrack" head with its keyframe count, that many keyframe lines, then
  // evaluation lines up to "end". The body moves the index itself, so every line must be consumed
  // exactly once.
  for (size_t at = 0; at < lines.size();) {
    std::istringstream head(lines[at++]);
    std::string word;
    uint32_t count;
    head >> word >> count;
    // Stops as soon as the reading is out of step with the blocks, before a wrong count is used.
    ASSERT_EQ(word, "ptrack");
    PoseSequencer track;
    track.SetOwner(&owner);
    for (uint32_t k = 0; k < count; ++k) {
      std::istringstream line(lines[at++]);
      int32_t frame;
      std::string in, out, name, time;
      line >> word >> frame >> in >> out >> name >> time;
      track.InsertKeyFrame(k, Key(frame, static_cast<float>(ZorvikTest::HexReal(in)),
                                  static_cast<float>(ZorvikTest::HexReal(out))));
      track.SetPoseParameter(k, {handle(name), 0, ZorvikTest::HexReal(time), 0, 0});
    }
    for (; lines[at] != "end"; ++at) {
      std::istringstream line(lines[at]);
      std::string x, name, next, time, nextTime, blend;
      line >> word >> x >> name >> next >> time >> nextTime >> blend;
      const POSE got = track.GetPoseAt(ZorvikTest::HexReal(x));
      EXPECT_EQ(got.hPose, handle(name)) << lines[at];
      EXPECT_EQ(got.hNextPose, handle(next)) << lines[at];
      // dTime and dBlend come out of arithmetic and get a tolerance; the handles and dNextTime are
      // passed through and must match exactly.
      EXPECT_NEAR(got.dTime, ZorvikTest::HexReal(time), 1e-12) << lines[at];
      EXPECT_EQ(got.dNextTime, ZorvikTest::HexReal(nextTime)) << lines[at];
      EXPECT_NEAR(got.dBlend, ZorvikTest::HexReal(blend), 1e-12) << lines[at];
      ++evaluations;
    }
    // Steps over "end" to the next head.
    ++at;
    ++tracks;
  }
  // Without these counts a reference that yields no lines would let the test pass with nothing
  // compared.
  EXPECT_EQ(tracks, 60);
  EXPECT_GT(evaluations, 700);
  EXPECT_EQ(sequencer.GetStock().GetPoseCount(), 0u);
}

// The stock goes into the document and comes back under the same names;
// a stock pose that no keyframe names is left out.
TEST_F(ComposerPoseSequencerTest, TheStockRoundTripsThroughPoseStockUnchanged) {
  // Two stock poses, of which keyframes 0 and 20 both name the first and none names the second. In
  // the XML text the "<" and ">" of the names are escaped.
  auto document = ParseXML(
      "<sequencer interpolation='linear'>"
      "<pose_stock><pose id='$&lt;0000ABCD&gt;'><meta duration='500' frame_ratio='0'/></pose>"
      "<pose id='$&lt;00000001&gt;'><meta duration='9' frame_ratio='0'/></pose></pose_stock>"
      "<keyframe frame='0' value='$&lt;0000ABCD&gt;'/><keyframe frame='10' value='walk,1.500'/>"
      "<keyframe frame='20' value='$&lt;0000ABCD&gt;'/></sequencer>");
  EXPECT_EQ(sequencer.ReadXML(*FirstElement(*document), S3DSceneComposer::typePose), 0);
  // The unnamed pose is already dropped on reading, not first on writing.
  ASSERT_EQ(sequencer.GetStock().GetPoseCount(), 1u);
  S3DModelPose* stock = sequencer.GetStock().FindPose(u"$<0000ABCD>", true);
  ASSERT_NE(stock, nullptr);
  EXPECT_EQ(stock->m_nDuration, 500u);
  EXPECT_EQ(sequencer.GetPoseParameter(0).hPose, POSE::HandleOf(stock));
  EXPECT_EQ(sequencer.GetPoseParameter(2).hPose, POSE::HandleOf(stock));
  EXPECT_EQ(sequencer.GetPoseParameter(1).hPose, poses.Handle(u"walk"));
  // WriteXML fills an element that it is given, so the test sets up its kind and tag first.
  SSystem::SXMLDocument first;
  first.m_nKind = SSystem::SXMLDocument::nodeElement;
  first.m_strTag = u"sequencer";
  sequencer.WriteXML(first, S3DSceneComposer::typePose, 0);
  PoseSequencer again;
  // The owner is needed again, as the text "walk,1.500" resolves through its library.
  again.SetOwner(&owner);
  again.ReadXML(first, S3DSceneComposer::typePose);
  SSystem::SXMLDocument second;
  second.m_nKind = SSystem::SXMLDocument::nodeElement;
  second.m_strTag = u"sequencer";
  again.WriteXML(second, S3DSceneComposer::typePose, 0);
  // Write, read and write again must give the same text, so names are kept and not made afresh on
  // loading.
  EXPECT_EQ(XMLText(first), XMLText(second));
  EXPECT_NE(XMLText(first).find("$&lt;0000ABCD&gt;"), std::string::npos);
  EXPECT_EQ(XMLText(first).find("00000001"), std::string::npos);
}

// Names resolve in the stock first, then in the owner's library.
TEST_F(ComposerPoseSequencerTest, StockNamesComeBeforeTheOwnersLibrary) {
  auto* shadow = new S3DModelPose;
  // The same name as a library pose, so the handle tells which of the two places was searched
  // first.
  sequencer.GetStock().AddPose(u"walk", shadow);
  POSE value;
  sequencer.ParseStockPoseText(value, u"walk,1,run,2,0.5");
  // Parsing alone makes no blend: the value keeps both poses, "walk" from the stock and "run",
  // which the stock lacks, from the library.
  EXPECT_EQ(value.hPose, POSE::HandleOf(shadow));
  EXPECT_EQ(value.hNextPose, poses.Handle(u"run"));
  sequencer.SetOwner(nullptr);
  sequencer.ParseStockPoseText(value, u"run");
  // With no owner only the stock can be searched. The handle left in value by the parse above is
  // reset to 0.
  EXPECT_EQ(value.hPose, 0u);
}

// A library that reloads its poses leaves old handles naming nothing; the
// reference pass with bit 0 parses those values again from their texts.
TEST_F(ComposerPoseSequencerTest, TheReferencePassParsesValuesOfLostPosesAgain) {
  AddKeyFrames(2);
  sequencer.SetCommandParameter(0, u"walk,0.5");
  S3DModelPose outside;
  sequencer.SetPoseParameter(1, {POSE::HandleOf(&outside), 0, 0, 0, 0});
  const uint32_t stockHandle = sequencer.GetPoseParameter(1).hPose;
  // The new pose has the same name but another handle, so the value of keyframe 0 still holds the
  // old one.
  poses.library.RemovePose(u"walk");
  auto* reloaded = new S3DModelPose;
  poses.library.AddPose(u"walk", reloaded);
  // The handle of a removed pose turns into null and not into a stale pointer.
  EXPECT_EQ(POSE::PoseOf(sequencer.GetPoseParameter(0).hPose), nullptr);
  // The value 2 has bit 0 clear, so the lost pose is left as it is.
  EXPECT_EQ(sequencer.ResolveReferences(nullptr, nullptr, 2), 0u);
  EXPECT_EQ(POSE::PoseOf(sequencer.GetPoseParameter(0).hPose), nullptr);
  // The result is 0 here as well, so success shows in the handle and not in the return value.
  EXPECT_EQ(sequencer.ResolveReferences(nullptr, nullptr, 1), 0u);
  EXPECT_EQ(sequencer.GetPoseParameter(0).hPose, POSE::HandleOf(reloaded));
  EXPECT_EQ(sequencer.GetPoseParameter(0).dTime, 0.5);
  // The stock pose was never lost, so its value is not replaced.
  EXPECT_EQ(sequencer.GetPoseParameter(1).hPose, stockHandle);
}

TEST_F(ComposerPoseSequencerTest, ADuplicateHasItsOwnStockAndParsesItsTextsAgainstIt) {
  AddKeyFrames(2);
  S3DModelPose outside;
  sequencer.SetPoseParameter(0, {POSE::HandleOf(&outside), 0, 0, 0, 0});
  sequencer.SetCommandParameter(1, u"run,2");
  sequencer.SetPoseParameter(kDefault, {poses.Handle(u"idle"), 0, 0, 0, 0});
  // The caller owns the duplicate.
  std::unique_ptr<S3DSceneComposer::Sequencer> copy(sequencer.Duplicate());
  auto* poseCopy = vkl_cast<PoseSequencer>(copy.get());
  ASSERT_NE(poseCopy, nullptr);
  EXPECT_EQ(std::u16string(poseCopy->GetCommandParameter(0)), Text(0));
  S3DModelPose* own = poseCopy->GetStock().FindPose(Text(0).c_str(), true);
  ASSERT_NE(own, nullptr);
  // Same name, different object: the two sequencers can change or drop their stock poses
  // independently.
  EXPECT_NE(own, sequencer.GetStock().FindPose(Text(0).c_str(), true));
  EXPECT_EQ(poseCopy->GetPoseParameter(0).hPose, POSE::HandleOf(own));
  EXPECT_EQ(poseCopy->GetPoseParameter(1).hPose, poses.Handle(u"run"));
  EXPECT_EQ(poseCopy->GetPoseParameter(1).dTime, 2.0);
  // The default is not carried over: the source has "idle", the duplicate reads handle 0.
  EXPECT_EQ(poseCopy->GetPoseParameter(kDefault).hPose, 0u);
}

}  // namespace
