// The controller base: built rows, default storage in the sequencers,
// sequencer management, the controller element with its kept elements,
// the application of sequencers, pose look-ups and the reference pass.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_controller.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_matrix_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_pose_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_scalar_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_vector_sequencer.h"
#include "composer_test_support.h"

namespace {

using namespace ComposerTest;
using Controller = S3DSceneComposer::Controller;
using Sequencer = S3DSceneComposer::Sequencer;


// One row per type code at the index of its code, then a read-only row and
// an editor command.
class EveryTypeController : public Controller {
 public:
  // The first sixteen rows come from the shared table in order, so an index below 16 is also the
  // row's type code. The tests use these indices as plain numbers, so a row put in between would
  // shift them all.
  EveryTypeController() : Controller(u"every_type") {
    const DESCRIPTOR* rows = EveryTypeTable()->pDescriptors;
    for (uint32_t i = 0; i < 16; ++i) {
      AddParameterDescriptor(rows[i].pwszID, rows[i].nType, rows[i].nAttributes, u"行", nullptr, rows[i].rMinimum,
                             rows[i].rMaximum);
    }
    // Rows 16 and 17. Their attributes keep them out of the XML in both directions, and since no
    // range is given they also show what a row without one reports.
    AddParameterDescriptor(u"locked", S3DSceneComposer::typeScalar, S3DSceneComposer::attrReadOnlyParam, nullptr);
    AddParameterDescriptor(u"action", S3DSceneComposer::typeCommand, S3DSceneComposer::attrEditorCommand, nullptr);
  }
};

// Keeps what its setters receive, as a concrete controller does.
class StoringController : public EveryTypeController {
 public:
  // The index is noted before the value is passed on, so received shows which rows were applied
  // and in which order. The base still stores the value, and reads through the base keep working.
  void SetVectorParameter(uint32_t index, const S3DVector& value) override {
    received.push_back(index);
    vector = value;
    EveryTypeController::SetVectorParameter(index, value);
  }
  // Unlike the other two setters this one does not call the base. Null is kept as a text of its
  // own, so that a test can tell it from an empty command.
  void SetCommandParameter(uint32_t index, const char16_t* text) override {
    received.push_back(index);
    command = text != nullptr ? text : u"(null)";
  }
  uint32_t SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) override {
    received.push_back(index);
    return EveryTypeController::SetBinaryParameter(index, data, bytes);
  }
  std::vector<uint32_t> received;
  S3DVector vector{};
  std::u16string command;
};

// A sequencer whose reader and reference pass give chosen results.
class AnsweringSequencer : public S3DSceneComposer::ScalarSequencer {
 public:
  explicit AnsweringSequencer(int read, uint32_t resolved) : m_read(read), m_resolved(resolved) {}
  // The element is really read first, so the sequencer is in its normal state, and then the chosen
  // result replaces the reader's own.
  int ReadXML(SSystem::SXMLDocument& element, int32_t type) override {
    ScalarSequencer::ReadXML(element, type);
    return m_read;
  }
  uint32_t ResolveReferences(S3DSceneComposer::Composition*, S3DSceneComposer::ItemSerializer*, uint32_t) override {
    return m_resolved;
  }

 private:
  int m_read;
  uint32_t m_resolved;
};

class AnsweringController : public EveryTypeController {
 public:
  // Replaces the scalar sequencers alone; the other types go to the base. The controller calls
  // this when it needs a sequencer, so made counts how many scalar ones it asked for.
  Sequencer* CreateControllerSequencer(int32_t type) override {
    if (type != S3DSceneComposer::typeScalar) {
      return EveryTypeController::CreateControllerSequencer(type);
    }
    ++made;
    // The first sequencer reads with 0 and resolves to 2. The second would read with 5 and resolve
    // to 4. A result of 5 therefore gives away a second sequencer where one was expected.
    return new AnsweringSequencer(made == 1 ? 0 : 3 + made, 1u << made);
  }
  int made = 0;
};

class ComposerControllerTest : public ::testing::Test {
 protected:
  // Members are built in this order and destroyed in reverse. The engine has to surround
  // everything else, and the owner points into the pose fixture's library, so it has to come after
  // that.
  EngineScope engine;
  PoseFixture poses;
  TableProperty owner{EveryTypeTable(), &poses.library};
};

TEST_F(ComposerControllerTest, RowsAreBuiltByTheConstructorAndReadBack) {
  EveryTypeController controller;
  EXPECT_EQ(std::u16string(controller.GetTag()), u"every_type");
  EXPECT_EQ(controller.GetParameterCount(), 18u);
  EXPECT_EQ(controller.FindParameterID(u"zoom"), 3);
  EXPECT_EQ(controller.FindParameterID(u"missing"), -1);
  EXPECT_EQ(controller.GetParameterType(13), S3DSceneComposer::typeMatrix4);
  // Eighteen rows end at index 17, so 18 is the first one outside. The look-ups answer it with an
  // invalid type or null and do not fail.
  EXPECT_EQ(controller.GetParameterType(18), S3DSceneComposer::typeInvalid);
  EXPECT_EQ(controller.GetParameterID(18), nullptr);
  EXPECT_EQ(std::u16string(controller.GetParameterFriendlyName(2)), u"行");
  EXPECT_EQ(controller.GetParameterDescription(2), nullptr);
  double lo = 0, hi = 0;
  EXPECT_TRUE(controller.GetParameterRange(6, lo, hi));  // the slider row
  EXPECT_EQ(lo, -2.0);
  EXPECT_EQ(hi, 8.0);
  // A row without a range returns false but still fills both outputs, with 0 and 1. Callers that
  // ignore the result get a usable range and not the previous row's values.
  EXPECT_FALSE(controller.GetParameterRange(16, lo, hi));
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 1.0);
  EXPECT_TRUE(controller.IsParameterValidation(3));
  EXPECT_EQ(controller.GetCategoryName(0), nullptr);
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_FALSE(controller.GetParameterEnumeration(9, names));
  controller.SetItemIdentity(u"ctl1");
  EXPECT_EQ(std::u16string(controller.GetItemIdentity()), u"ctl1");
  EXPECT_TRUE(controller.IsKindOf(&S3DSceneComposer::ParameterProperty::m_RuntimeClass));
  EXPECT_TRUE(controller.IsKindOf(&Parameter::m_RuntimeClass));
}

// A tag's text and its length name a row only when they are its identifier
// whole: "matrix" is the beginning of "matrix4", another row.
TEST_F(ComposerControllerTest, ATagAndItsLengthFindTheRowOfThatIdentifierWhole) {
  EveryTypeController controller;
  const struct {
    const char16_t* tag;
    int32_t index;
  } cases[] = {
      {u"matrix", 0},  {u"matrix4", 13}, {u"matri", -1},   {u"matrix44", -1}, {u"matrix5", -1},
      {u"locked", 16}, {u"lock", -1},    {u"lockedx", -1}, {u"zoom", 3},      {u"missing", -1},
      {u"", -1},
  };
  for (const auto& c : cases) {
    const std::u16string tag = c.tag;
    // The overload with a length and the one without have to agree on every case, including the
    // empty tag, which names no row.
    EXPECT_EQ(controller.FindParameterID(tag.c_str(), tag.size()), c.index) << Utf8(c.tag);
    EXPECT_EQ(controller.FindParameterID(tag.c_str()), c.index) << Utf8(c.tag);
  }
  // A null tag is refused even when a length comes with it, before any character is read.
  EXPECT_EQ(controller.FindParameterID(nullptr, 4), -1);
}

// The identifier is the same for every row: duplicates are accepted, and the return value is the
// new row's index. At the cap the call returns -1 and adds nothing.
TEST_F(ComposerControllerTest, RowsStopAtTheCapAndCutBackWithTheirSequencers) {
  Controller controller(u"grown");
  for (uint32_t i = 0; i < SSystem::kMaxDynamicParameterRows; ++i) {
    ASSERT_EQ(controller.AddParameterDescriptor(u"row", S3DSceneComposer::typeScalar, 0, nullptr),
              static_cast<int32_t>(i));
  }
  EXPECT_EQ(controller.AddParameterDescriptor(u"one more", S3DSceneComposer::typeScalar, 0, nullptr), -1);
  ASSERT_NE(controller.CreateParameterSequencer(10), nullptr);
  ASSERT_NE(controller.CreateParameterSequencer(2), nullptr);
  // Rows 0 to 4 stay. The sequencer of row 10 goes together with its row, while that of row 2 is
  // untouched.
  controller.TruncateParameterDescriptors(5);
  EXPECT_EQ(controller.GetParameterCount(), 5u);
  EXPECT_EQ(controller.GetParameterSequencer(10), nullptr);
  EXPECT_NE(controller.GetParameterSequencer(2), nullptr);
}

// Without a sequencer a parameter reads as the default and ignores sets;
// with one, the value set is kept as the sequencer's default.
TEST_F(ComposerControllerTest, ValuesLiveInTheSequencersDefault) {
  EveryTypeController controller;
  // There is no sequencer yet and so no place for the value. The set is dropped without a sign,
  // and the read below gives the identity.
  controller.SetMatrixParameter(0, {2, 0, 0, 0, 2, 0, 0, 0, 2});
  EXPECT_EQ(controller.GetMatrixParameter(0).m11, 1.0);
  controller.SetScalarParameter(6, 4.0);
  EXPECT_EQ(controller.GetScalarParameter(6), 0.0);
  EXPECT_EQ(controller.GetCommandParameter(10), nullptr);
  EXPECT_EQ(controller.GetPoseParameter(11).hPose, 0u);
  S3DMatrix m{};
  // The getter takes the buffer, its size and then the index, while the setter takes the index
  // first. 72 bytes are the nine doubles of a 3 by 3 matrix.
  EXPECT_EQ(controller.GetBinaryParameter(&m, 72, 0), 72u);  // by type code: the identity
  EXPECT_EQ(m.m22, 1.0);
  double four[4];
  EXPECT_EQ(controller.GetBinaryParameter(four, 32, 14), 0u);  // nowhere to keep it
  Sequencer* sequencer = controller.CreateParameterSequencer(0);
  ASSERT_NE(sequencer, nullptr);
  // Asking again returns the sequencer that is already there, so a repeated call cannot lose a
  // stored default.
  EXPECT_EQ(controller.CreateParameterSequencer(0), sequencer);
  EXPECT_NE(vkl_cast<S3DSceneComposer::MatrixSequencer>(sequencer), nullptr);
  controller.SetMatrixParameter(0, {2, 0, 0, 0, 2, 0, 0, 0, 2});
  EXPECT_EQ(controller.GetMatrixParameter(0).m11, 2.0);
  EXPECT_EQ(sequencer->GetMatrixParameter(kDefault).m11, 2.0);
  for (uint32_t i = 0; i < 16; ++i) {
    Sequencer* made = controller.CreateParameterSequencer(i);
    // Row 12 has a type for which no sequencer exists, and null is the normal answer for it.
    // Callers have to check the result even when the index is valid.
    EXPECT_EQ(made == nullptr, i == 12) << i;
  }
  const double values[4] = {1, 2, 3, 4};
  EXPECT_EQ(controller.SetBinaryParameter(14, values, 32), 32u);
  EXPECT_EQ(controller.GetBinaryParameter(four, 32, 14), 32u);
  EXPECT_EQ(four[3], 4.0);
  const S3DVector v{1, 2, 3};
  // The binary form of a vector is its three doubles, 24 bytes. It reaches the same storage as the
  // typed setter, as the read below shows.
  EXPECT_EQ(controller.SetBinaryParameter(5, &v, 24), 24u);
  EXPECT_EQ(controller.GetVectorParameter(5).z, 3.0);
  EXPECT_EQ(controller.CreateParameterSequencer(40), nullptr);
  // The default lives in the sequencer, so removing that also forgets the value, and the row reads
  // as the identity again.
  controller.RemoveParameterSequencer(0);
  EXPECT_EQ(controller.GetParameterSequencer(0), nullptr);
  EXPECT_EQ(controller.GetMatrixParameter(0).m11, 1.0);
}

TEST_F(ComposerControllerTest, ASequencerOfTheWrongClassIsDeletedAndRefused) {
  EveryTypeController controller;
  Sequencer* vector = controller.CreateParameterSequencer(1);
  // The controller owns what it is handed even when it refuses it. The caller must not use or
  // delete the pointer afterwards, and the same holds for an index out of range, as with 99 below.
  controller.SetParameterSequencer(1, new S3DSceneComposer::ScalarSequencer);
  EXPECT_EQ(controller.GetParameterSequencer(1), vector);
  controller.SetParameterSequencer(99, new S3DSceneComposer::ScalarSequencer);
  auto* replacement = new S3DSceneComposer::VectorSequencer;
  controller.SetParameterSequencer(1, replacement);
  EXPECT_EQ(controller.GetParameterSequencer(1), replacement);
  // Passing the current sequencer again must change nothing. If the old one were deleted without
  // comparing the two, the row would keep a dangling pointer.
  controller.SetParameterSequencer(1, replacement);  // the same one stays
  EXPECT_EQ(controller.GetParameterSequencer(1), replacement);
  controller.SetParameterSequencer(2, nullptr);
  EXPECT_EQ(controller.GetParameterSequencer(2), nullptr);
}

TEST_F(ComposerControllerTest, SequencersWithoutKeyFramesHoldInPlayAndJumpToTheirDefault) {
  StoringController controller;
  Sequencer* empty = controller.CreateParameterSequencer(2);
  // This default must not overwrite the row while the timeline plays. It is applied when a jump
  // lands, since a jump has to set up the whole state of the frame.
  empty->SetVectorParameter(kDefault, {5, 5, 5});
  Sequencer* track = controller.CreateParameterSequencer(10);
  track->InsertKeyFrame(0, Key(4));
  track->SetCommandParameter(0, u"go");
  controller.ApplySequencers(6, S3DSceneComposer::seekStream);
  // Row 2 has no key frames and is passed over, so the command row is the only one that was set.
  EXPECT_EQ(controller.received, (std::vector<uint32_t>{10}));
  EXPECT_EQ(controller.command, u"go");
  controller.ApplySequencers(7, S3DSceneComposer::seekRefresh);
  // An empty text is passed here and not null; the null case follows at frame 2, which lies before
  // the track's only key at 4.
  EXPECT_EQ(controller.command, u"");
  controller.received.clear();
  controller.ApplySequencers(2, S3DSceneComposer::seekJump);
  EXPECT_EQ(controller.received, (std::vector<uint32_t>{2, 10}));
  EXPECT_EQ(controller.vector.y, 5.0);
  EXPECT_EQ(controller.command, u"(null)");  // nothing at the frame: null is passed
  // The vectors of four only take exactly their bytes.
  Sequencer* four = controller.CreateParameterSequencer(14);
  four->InsertKeyFrame(0, Key(0));
  const double values[4] = {9, 8, 7, 6};
  four->SetBinaryParameter(0, values, 32);
  controller.received.clear();
  // Streaming again passes over row 2, whose sequencer has no keys, while rows 10 and 14 are set
  // in index order.
  controller.ApplySequencers(1, S3DSceneComposer::seekStream);
  EXPECT_EQ(controller.received, (std::vector<uint32_t>{10, 14}));
  double out[4];
  // The setter passed the 32 bytes on to the base, which keeps them as the default of the row's
  // sequencer, and that is where this read finds them.
  EXPECT_EQ(controller.GetBinaryParameter(out, 32, 14), 32u);
  EXPECT_EQ(out[0], 9.0);
}

// A parameter element with a sequencer but no value keeps the default and
// reads the keyframes; no-serialize rows are neither read nor written; an
// unknown element survives read and write after the parameters.
TEST_F(ComposerControllerTest, TheElementReadsParametersSequencersAndKeepsTheRest) {
  auto document = ParseXML(
      "<every_type id='c7'>"
      "<custom a='1'><inner>text &amp; more</inner></custom>"
      "<scalar><sequencer interpolation='linear'><keyframe frame='0' value='1'/>"
      "<keyframe frame='10' value='3'/></sequencer></scalar>"
      "<position value='1 2 3'/>"
      "<zoom value='4 5 6'><sequencer/></zoom>"
      "<locked value='5'><sequencer/></locked>"
      "<action value='run'/>"
      "<!-- a comment -->"
      "<other/>"
      "</every_type>");
  EveryTypeController controller;
  EXPECT_EQ(controller.ReadXML(nullptr, nullptr, *FirstElement(*document)), 0);
  EXPECT_EQ(std::u16string(controller.GetItemIdentity()), u"c7");
  Sequencer* scalar = controller.GetParameterSequencer(6);
  ASSERT_NE(scalar, nullptr);
  EXPECT_EQ(scalar->GetKeyFrameCount(), 2u);
  // The element had key frames but no value of its own, so the default stays 0 and does not take
  // the first key's 1.
  EXPECT_EQ(controller.GetScalarParameter(6), 0.0);
  EXPECT_EQ(controller.GetParameterSequencer(1), nullptr);  // no sequencer: the base keeps nothing
  // The empty sequencer is enough to hold the value. The position above has a value but no
  // sequencer, and so its value is lost.
  EXPECT_EQ(controller.GetVectorParameter(3).y, 5.0);
  EXPECT_EQ(controller.GetParameterSequencer(16), nullptr);
  // The two are custom and other. The comment is not kept, and locked and action are known rows,
  // so they are skipped and not counted as unknown.
  EXPECT_EQ(controller.GetUnrecognisedElements().GetLength(), 2u);
  SSystem::SXMLDocument written;
  written.m_nKind = SSystem::SXMLDocument::nodeElement;
  EXPECT_EQ(controller.WriteXML(nullptr, written, 0), 0);
  EXPECT_EQ(std::u16string(written.m_strTag.GetString()), u"every_type");
  std::vector<std::u16string> tags;
  for (SSystem::SXMLDocument* child : written.m_arrayChildren) {
    tags.emplace_back(child->m_strTag.GetString());
  }
  std::vector<std::u16string> expected;
  // All sixteen table rows are written in index order, even those that have no sequencer and were
  // not in the element. The kept elements follow in the order in which they were read.
  for (uint32_t i = 0; i < 16; ++i) {
    expected.emplace_back(controller.GetParameterID(i));
  }
  expected.push_back(u"custom");
  expected.push_back(u"other");
  EXPECT_EQ(tags, expected);
  const std::string text = XMLText(written);
  EXPECT_NE(text.find("<custom a=\"1\">"), std::string::npos) << text;
  EXPECT_NE(text.find("<inner>text &amp; more</inner>"), std::string::npos) << text;
  EXPECT_EQ(text.find("locked"), std::string::npos);
  EXPECT_EQ(text.find("action"), std::string::npos);
  // Reading again forgets the elements kept before.
  auto bare = ParseXML("<every_type/>");
  controller.ReadXML(nullptr, nullptr, *FirstElement(*bare));
  EXPECT_EQ(controller.GetUnrecognisedElements().GetLength(), 0u);
  EXPECT_EQ(std::u16string(controller.GetItemIdentity()), u"");
  // Reading replaces the identity and the kept elements but removes no sequencers. To start from
  // nothing, use a new controller.
  EXPECT_NE(controller.GetParameterSequencer(6), nullptr);  // what the element did not mention stays
}

TEST_F(ComposerControllerTest, TheFirstNonZeroResultOfASequencerReaderIsTheResult) {
  auto document = ParseXML(
      "<every_type><scalar value='1'><sequencer/></scalar><scalar value='2'><sequencer/></scalar></every_type>");
  AnsweringController controller;
  // The second scalar element reuses the sequencer made for the first, which answers 0. Had
  // another one been made, the result would be 5.
  EXPECT_EQ(controller.ReadXML(nullptr, nullptr, *FirstElement(*document)), 0);  // one sequencer, read twice
  auto twoRows = ParseXML("<every_type><scalar><sequencer/></scalar><locked><sequencer/></locked></every_type>");
  AnsweringController other;
  other.RemoveParameterSequencer(6);
  other.SetParameterSequencer(6, new AnsweringSequencer(7, 0));
  // The locked row is not read at all, so the 7 of the scalar row's sequencer is the result.
  EXPECT_EQ(other.ReadXML(nullptr, nullptr, *FirstElement(*twoRows)), 7);
  EXPECT_EQ(other.ResolveReferences(nullptr, nullptr, 15), 0u);
  other.SetParameterSequencer(6, new AnsweringSequencer(0, 0x10));
  Sequencer* second = other.CreateParameterSequencer(16);
  // The results of the sequencers are combined as bits: 0x10 from row 6 and 2 from the first one
  // this controller made itself, together 0x12.
  EXPECT_EQ(other.ResolveReferences(nullptr, nullptr, 15), 0x10u | (1u << other.made));
  EXPECT_NE(second, nullptr);
}

// Every class of sequencer and the kept elements go out and come back: the
// second writing is the first to the byte.
TEST_F(ComposerControllerTest, AControllerWithEverySequencerRoundTripsToTheByte) {
  auto document = ParseXML(
      "<every_type id='all'>"
      "<matrix value='1 0 0 0 1 0 0 0 1'><sequencer interpolation='linear'>"
      "<keyframe frame='0' flags='corner' in_speed='0.5' out_speed='2' value='2 0 0 0 2 0 0 0 2'/>"
      "<keyframe frame='10' value='1 0 0 0 1 0 0 0 1'/></sequencer></matrix>"
      "<position value='0 0 0'><sequencer interpolation='spline'><keyframe frame='0' value='0 0 0'/>"
      "<keyframe frame='5' value='1 2 3'/><keyframe frame='9' value='-1 4 0'/></sequencer></position>"
      "<direction value='0 0 1'><sequencer interpolation='bezier'><keyframe frame='0' value='0 0 0' handle1='1 1 0'/>"
      "<keyframe frame='8' value='4 0 0' handle0='3 1 0' handle1='5 -1 0'/></sequencer></direction>"
      "<zoom value='1 1 1'><sequencer><keyframe frame='0' value='1 1 1'/><keyframe frame='4' value='2 2 2'/>"
      "</sequencer></zoom>"
      "<color value='255 0 0'><sequencer><keyframe frame='0' value='0 0 255'/></sequencer></color>"
      "<rotation value='1 0 0 0 1 0 0 0 1'><sequencer><keyframe frame='2' value='1 0 0 0 1 0 0 0 1'/>"
      "<keyframe frame='6' value='0 -1 0 1 0 0 0 0 1'/></sequencer></rotation>"
      "<scalar value='0.5'><sequencer><keyframe frame='1' value='0.25'/><keyframe frame='3' value='8'/></sequencer>"
      "</scalar>"
      "<integer value='3'><sequencer interpolation='selector'><keyframe frame='0' value='-4'/></sequencer></integer>"
      "<boolean value='true'><sequencer><keyframe frame='0' value='false'/><keyframe frame='1' value='true'/>"
      "</sequencer></boolean>"
      "<selector value='axis_x'><sequencer interpolation='selector'><keyframe frame='0' value='axis_z'/>"
      "</sequencer></selector>"
      "<command value=''><sequencer interpolation='signal'><keyframe frame='4' value='play &quot;a&quot;'/>"
      "</sequencer></command>"
      "<pose value=''><sequencer><pose_stock><pose id='$&lt;1234ABCD&gt;'><meta duration='40' frame_ratio='0'/>"
      "</pose></pose_stock><keyframe frame='0' value='walk'/><keyframe frame='5' value='$&lt;1234ABCD&gt;'/>"
      "<keyframe frame='7' value='run,0.500'/></sequencer></pose>"
      "<matrix4 value='1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1'><sequencer>"
      "<keyframe frame='0' value='1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16'/></sequencer></matrix4>"
      "<vector4 value='1 2 3 4'><sequencer><keyframe frame='3' value='4 3 2 1'/></sequencer></vector4>"
      "<vector2 value='-1 1'><sequencer><keyframe frame='3' value='0.5 0.25'/></sequencer></vector2>"
      "<extension kind='x'><item n='1'/><item n='2'>body</item></extension>"
      "<![CDATA[ignored]]>"
      "<note>kept</note>"
      "</every_type>");
  auto first = std::make_unique<EveryTypeController>();
  // The owner has to be set before the read, because the pose names walk and run are looked up
  // through it while the key frames are parsed.
  first->SetOwner(&owner);
  ASSERT_EQ(first->ReadXML(nullptr, nullptr, *FirstElement(*document)), 0);
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(first->GetParameterSequencer(i) != nullptr, i != 12) << i;
  }
  // With flag 1 the per-frame values of baked tracks are written too, with 0 the key frames alone.
  // Both forms have to come back.
  for (uint32_t flags : {0u, 1u}) {
    SSystem::SXMLDocument once;
    once.m_nKind = SSystem::SXMLDocument::nodeElement;
    first->WriteXML(nullptr, once, flags);
    EveryTypeController second;
    second.SetOwner(&owner);
    ASSERT_EQ(second.ReadXML(nullptr, nullptr, once), 0);
    SSystem::SXMLDocument twice;
    twice.m_nKind = SSystem::SXMLDocument::nodeElement;
    second.WriteXML(nullptr, twice, flags);
    const std::string text = XMLText(once);
    if (flags == 0) {
      EXPECT_EQ(text, XMLText(twice));
    } else {
      // Baked rotations go out as six-decimal matrices and come back as
      // their quaternions: the same to 1e-6, not always to the last digit.
      auto without = [](std::string xml) {
        // Cuts from the opening tag up to the closing one, which stays in both texts and so does
        // not disturb the comparison.
        return xml.erase(xml.find("<rotation"), xml.find("</rotation>") - xml.find("<rotation"));
      };
      EXPECT_EQ(without(text), without(XMLText(twice)));
      // The rotation's keys are at 2 and 6, so the samples take both ends, a whole frame's half
      // and a quarter between them.
      for (double x : {2.0, 3.5, 4.25, 6.0}) {
        const S3DMatrix a = first->GetParameterSequencer(4)->GetMatrixAt(x);
        const S3DMatrix b = second.GetParameterSequencer(4)->GetMatrixAt(x);
        for (int i = 0; i < 9; ++i) {
          // Walks the nine numbers of the matrix from its first member on, which relies on their
          // lying next to each other.
          EXPECT_NEAR((&a.m11)[i], (&b.m11)[i], 2e-6) << x;
        }
      }
    }
    EXPECT_NE(text.find("$&lt;1234ABCD&gt;"), std::string::npos);
    EXPECT_NE(text.find("<item n=\"2\">body</item>"), std::string::npos);
    EXPECT_LT(text.find("vector2"), text.find("extension"));
    // The closing bracket matters: without it the search would also match the end tag of every
    // sequencer.
    EXPECT_EQ(text.find("</sequence>") != std::string::npos, flags == 1) << flags;
    // The values came back too.
    EXPECT_EQ(second.GetParameterSequencer(1)->GetVectorAt(5).y, 2.0);
    EXPECT_EQ(second.GetParameterSequencer(0)->GetMatrixAt(0).m11, 2.0);
    EXPECT_EQ(std::u16string(second.GetParameterSequencer(10)->GetCommandParameter(0)), u"play \"a\"");
    // The third key was written as a name and a time, so both the handle and the 0.5 have to come
    // back from one text.
    S3DSceneComposer::POSE_PARAMETER pose = second.GetParameterSequencer(11)->GetPoseParameter(2);
    EXPECT_EQ(pose.hPose, poses.Handle(u"run"));
    EXPECT_EQ(pose.dTime, 0.5);
    double four[4];
    EXPECT_EQ(second.GetParameterSequencer(14)->GetBinaryParameter(four, 32, 0), 32u);
    // The key's 4 and not the row's default of 1, so the value was read from the track.
    EXPECT_EQ(four[0], 4.0);
    EXPECT_EQ(second.GetBooleanParameter(8), true);
    // These getters give the row's default and not the value at a frame: the keys at frame 0 hold
    // false and -4, while the defaults are true and 3.
    EXPECT_EQ(second.GetIntegerParameter(7), 3);
  }
}

// Unbaked and written with flag 1, a matrix track leaves an empty
// "sequence": reading it back keeps the track unbaked (no rebuild).
TEST_F(ComposerControllerTest, AnUnbakedTrackWrittenWithFrameValuesReadsBackUnbaked) {
  EveryTypeController controller;
  Sequencer* matrix = controller.CreateParameterSequencer(0);
  matrix->InsertKeyFrame(0, Key(0));
  matrix->InsertKeyFrame(1, Key(4));
  auto* typed = vkl_cast<S3DSceneComposer::MatrixSequencer>(matrix);
  ASSERT_FALSE(typed->IsBaked());
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  controller.WriteXML(nullptr, element, 1);
  const std::string text = XMLText(element);
  // The empty element is what carries the state. A reader that took it for missing values would
  // rebuild them, and the track would come back baked.
  EXPECT_NE(text.find("<sequence/>"), std::string::npos) << text;
  EveryTypeController back;
  back.ReadXML(nullptr, nullptr, element);
  auto* read = vkl_cast<S3DSceneComposer::MatrixSequencer>(back.GetParameterSequencer(0));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read->GetKeyFrameCount(), 2u);
  EXPECT_FALSE(read->IsBaked());
  // Baked, the per-frame values go with it and come back baked.
  typed->UpdateAllFrameValues();
  SSystem::SXMLDocument baked;
  baked.m_nKind = SSystem::SXMLDocument::nodeElement;
  controller.WriteXML(nullptr, baked, 1);
  EveryTypeController again;
  again.ReadXML(nullptr, nullptr, baked);
  auto* bakedRead = vkl_cast<S3DSceneComposer::MatrixSequencer>(again.GetParameterSequencer(0));
  EXPECT_TRUE(bakedRead->IsBaked());
  // The keys are at 0 and 4, and the table holds one entry for every frame from the first to the
  // last, both included: five.
  EXPECT_EQ(bakedRead->GetFrameTable().GetCount(), 5);
}

TEST_F(ComposerControllerTest, InterpolationNamesThatAreNotKnownKeepTheKind) {
  auto document = ParseXML(
      "<every_type><position><sequencer interpolation='Spline'/></position>"
      "<zoom><sequencer interpolation='bezier'/></zoom></every_type>");
  EveryTypeController controller;
  controller.ReadXML(nullptr, nullptr, *FirstElement(*document));
  EXPECT_EQ(controller.GetParameterSequencer(1)->GetInterpolation(), Sequencer::interpolationSpline);
  EXPECT_EQ(controller.GetParameterSequencer(3)->GetInterpolation(), Sequencer::interpolationBezier);
}

// Pose names go to the stocks of the pose sequencers in index order (not
// their parents), then to the owner.
TEST_F(ComposerControllerTest, PosesResolveInThePoseStocksThenThroughTheOwner) {
  EveryTypeController controller;
  EXPECT_EQ(controller.GetPoseLibrary(), nullptr);
  // Without an owner and without pose sequencers there is nowhere to look, and the answer is the
  // null handle 0.
  EXPECT_EQ(controller.FindPose(u"walk"), 0u);
  controller.SetOwner(&owner);
  EXPECT_EQ(controller.GetPoseLibrary(), &poses.library);
  EXPECT_EQ(controller.FindPose(u"walk"), poses.Handle(u"walk"));
  auto* pose = vkl_cast<S3DSceneComposer::PoseSequencer>(controller.CreateParameterSequencer(11));
  ASSERT_NE(pose, nullptr);
  auto* own = new S3DModelPose;
  pose->GetStock().AddPose(u"walk", own);
  // The stock has a pose under the same name as the library, and the stock wins. Adding a pose to
  // a track can therefore change what a known name means for the whole controller.
  EXPECT_EQ(controller.FindPose(u"walk"), POSE::HandleOf(own));
  SSystem::SString name;
  EXPECT_TRUE(controller.GetPoseName(name, POSE::HandleOf(own)));
  EXPECT_EQ(std::u16string(name.GetString()), u"walk");
  // The way back from handle to name has the same two stages: the stock does not know this handle,
  // so the owner's library answers.
  EXPECT_TRUE(controller.GetPoseName(name, poses.Handle(u"idle")));
  EXPECT_EQ(std::u16string(name.GetString()), u"idle");
  EXPECT_FALSE(controller.GetPoseName(name, 0));
  EXPECT_FALSE(controller.GetPoseName(name, 0xFEEDFACE));
  // A pose track made before the controller had its owner follows it.
  EveryTypeController early;
  auto* track = vkl_cast<S3DSceneComposer::PoseSequencer>(early.CreateParameterSequencer(11));
  POSE value;
  track->ParseStockPoseText(value, u"idle");
  EXPECT_EQ(value.hPose, 0u);
  // The track looks for the owner when it parses and does not remember the state it was created
  // in, so the same call succeeds once the owner is set.
  early.SetOwner(&owner);
  track->ParseStockPoseText(value, u"idle");
  EXPECT_EQ(value.hPose, poses.Handle(u"idle"));
  // Its text forms use them.
  SSystem::SString text;
  // The structure holds both handles first and then the times, while the text pairs each name with
  // its time and puts the ratio last. The second name comes from the controller's own stock.
  controller.FormatPoseText(text, {poses.Handle(u"run"), POSE::HandleOf(own), 1.0, 2.0, 0.5});
  EXPECT_EQ(std::u16string(text.GetString()), u"run,1.000,walk,2.000,0.500");
}

TEST_F(ComposerControllerTest, TheHooksDoNothingInTheBase) {
  StoringController controller;
  EXPECT_EQ(controller.GetFlags(), 0u);
  controller.SetFlags(Controller::flagRender | Controller::flagDisabled);
  // The disabled flag outweighs any other flag that is set beside it.
  EXPECT_FALSE(controller.IsEnabled());
  controller.SetExtraFlags(0x400);
  EXPECT_EQ(controller.GetExtraFlags(), 0x400u);
  // The hooks are called with null for the scene, the item and the rest. The base has to bear
  // that, since a derived controller may pass its arguments straight on.
  controller.OnItemNotify(nullptr, nullptr, 0, nullptr);
  controller.OnItemDetach(nullptr, nullptr, 1);
  controller.OnItemEvent(u"StartItem", 1, 2, 3);
  controller.OnUpdate(nullptr, nullptr, 16);
  controller.OnUpdateFrame(nullptr, 3.0, S3DSceneComposer::seekJump);
  EXPECT_EQ(controller.OnSetRenderMode(2), 0);
  controller.OnPrepareResources(nullptr, 0);
  controller.OnPrepareClass(nullptr, 9, nullptr);
  controller.OnBuildCollision(nullptr, nullptr, nullptr);
  controller.OnRender(nullptr, 9, nullptr, nullptr, 0, 0);
  controller.OnBeforeDraw(nullptr, 9, nullptr, nullptr, 0, 0);
  controller.OnAfterDraw(nullptr, 9, nullptr, nullptr, 0, 0);
  controller.OnAttachItem(nullptr);
  controller.OnDetachItem(nullptr);
  // None of the hooks reached a setter, so a derived class that does not override them sees its
  // parameters unchanged.
  EXPECT_TRUE(controller.received.empty());
}

}  // namespace
