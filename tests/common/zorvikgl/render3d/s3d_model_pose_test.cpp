// Model poses: sampling and joint evaluation, the maps and copies, the
// binary pose file and the XML form (round trips, the independent layout,
// edge cases, damaged files), and pose libraries with their lookup chain.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "common/system/s_byte_buffer.h"
#include "common/system/s_chunk_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_smart_object.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/render3d/s3d_model_pose.h"
#include "common/zorvikgl/render3d/s3d_model_pose_library.h"
#include "model_file_test_support.h"
#include "support/python_script.h"

namespace s3d_model_pose_test {

using namespace ZorvikGL;
using namespace model_file_test;
using Bytes = std::vector<uint8_t>;
using Joint = S3DModelPose::Joint;
using SSystem::SXMLDocument;

// A failed save is recorded with EXPECT, because the ASSERT macros return without a value and
// can't be used in a function that returns one.
Bytes Save(S3DModelPose& pose) {
  SSystem::SSmartBuffer buffer;
  EXPECT_EQ(pose.SaveStream(&buffer), 0);
  return BytesOf(buffer);
}

// Gives back the loader's own result, so that a test can expect a refusal as well as a success. An
// empty vector may have a null data pointer, hence the guard around the copy.
int Load(S3DModelPose& pose, const Bytes& bytes) {
  SSystem::SByteBuffer file;
  file.SetLength(unsigned(bytes.size()));
  if (!bytes.empty()) {
    std::memcpy(file.GetData(), bytes.data(), bytes.size());
  }
  return pose.LoadStream(&file);
}

// Lays the values end to end in the host's byte order, without padding between them. Records of
// mixed types are made by joining several calls.
template <class T>
Bytes Raw(std::initializer_list<T> values) {
  Bytes bytes(values.size() * sizeof(T));
  if (!bytes.empty()) {
    std::memcpy(bytes.data(), values.begin(), bytes.size());
  }
  return bytes;
}

// The caller supplies the terminating zeros and must give the string an explicit length, as a
// literal alone would end at its first zero. The units "a\0b\0" with length 4 make string 0 "a"
// and string 1 "b".
Bytes Strings(std::u16string units) {
  Bytes bytes(units.size() * 2);
  if (!bytes.empty()) {
    std::memcpy(bytes.data(), units.data(), bytes.size());
  }
  return Chunk("strings", bytes);
}

// Puts a valid header in front of any body, so the tests can form files with another type or with
// records that the writer would not produce.
Bytes FileOf(uint32_t type, const Bytes& body) {
  SSystem::SChunkFile::FILE_HEADER header;
  header.Set(type, "test");
  Bytes bytes(SSystem::SChunkFile::FILE_HEADER_SIZE);
  header.Store(bytes.data());
  return bytes + body;
}

// Two lower-case digits a byte without separators, the same form that the reference script prints.
std::string Hex(const Bytes& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : bytes) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text;
}

// The small pose of the layout script.
void BuildSmall(S3DModelPose& pose) {
  pose.m_nDuration = 1000;
  // Fixed point with 16 fraction bits, so this is 30 frames a second.
  pose.m_nFrameRatio = 30 << 16;
  auto* joint = new Joint;
  joint->trackRotation.Add({1, 0, 0, 0});
  joint->trackRotation.Add({0, 1, 0, 0});
  pose.SetJoint(u"b", joint);
  auto* morph = new S3DModelPose::Morphing;
  morph->target = u"smile";
  morph->targets.Add(new SSystem::SString(u"smile"));
  morph->targets.Add(new SSystem::SString(u"wink"));
  // Two targets make this two frames: (0.25, 0.5) and then (0.75, 1.0).
  for (float w : {0.25f, 0.5f, 0.75f, 1.0f}) {
    morph->weights.Add(w);
  }
  pose.SetMorphing(u"face", morph);
  auto* hat = new S3DModelPose::MeshSelector;
  hat->visible = true;
  hat->sequence.Add(1);
  hat->sequence.Add(0);
  pose.SetMeshSelector(u"hat", hat);
  auto* body = new S3DModelPose::MaterialSelector;
  body->materialIds.Add(new SSystem::SString(u"red"));
  body->materialIds.Add(new SSystem::SString(u"blue"));
  body->sequence.Add(1);
  body->sequence.Add(0);
  pose.SetMaterialSelector(u"body", body);
}

// Every kind of entry and track, values that six decimals keep exactly.
void BuildFull(S3DModelPose& pose) {
  BuildSmall(pose);
  auto* joint = new Joint;
  joint->disabled = true;
  // The static zoom is left at its default here because the XML form does not carry it; the XML
  // test sets it separately.
  joint->params.rotation = {0.5, 0.5, 0.5, 0.5};
  joint->params.offset = {1.25, -2.5, 3};
  joint->params.boneHandle = {0, 0.5, 0};
  joint->params.zRotation = 0.75;
  joint->params.physicsBlend = 0.25;
  joint->params.flags = S3DModelPose::jointOriginalMatrix;
  joint->params.originalMatrix.m[3] = 4.5f;
  S3DModelPose::Matrix44 m{{1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3, 0, 0, 0, 1}};
  joint->trackMatrix.Add(m);
  // Element 3 is the x translation in this row-by-row layout. Changing it makes the two keys
  // differ, so a mix-up of their order shows.
  m.m[3] = 5;
  joint->trackMatrix.Add(m);
  joint->trackOffset.Add({1, 2, 3});
  joint->trackOffset.Add({4, 5, 6});
  joint->trackZoom.Add({1, 1, 1});
  joint->trackZoom.Add({2, 2, 2});
  joint->trackPhysicsBlend.Add(0.5f);
  joint->trackPhysicsBlend.Add(1.0f);
  pose.SetJoint(u"arm", joint);
  auto* hidden = new S3DModelPose::MeshSelector;
  hidden->disabled = true;
  pose.SetMeshSelector(u"cape", hidden);
}

// ---- sampling

TEST(S3DModelPoseTest, FramePositionsHoldTheEndsWithoutWrapping) {
  S3DModelPose pose;
  pose.m_nDuration = 2000;
  // Five frames span four steps, so 0.75 s of 2 s lies at 0.75 / 2 * 4 = 1.5, which is halfway
  // from frame 1 to 2. At or past the end both frames are the last one, and before the start both
  // are the first. The huge times must be clamped before they are turned into an integer, and NaN
  // must also land on frame 0.
  const struct {
    double time;
    unsigned count;
    int32_t first, second;
    double fraction;
  } cases[] = {{0.75, 5, 1, 2, 0.5}, {2.0, 5, 4, 4, 0.0},  {7.0, 5, 4, 4, 0.0},    {-1.0, 5, 0, 0, 0.0},
               {0.0, 5, 0, 1, 0.0},  {1.0, 0, 0, 0, 0.0},  {1e30, 5, 4, 4, 0.0},   {-1e30, 5, 0, 0, 0.0},
               {0.5, 1, 0, 0, 0.0},  {NAN, 5, 0, 0, 0.0}};
  for (const auto& c : cases) {
    const S3DModelPose::FramePosition f = pose.GetFramePosition(c.time, c.count);
    EXPECT_EQ(f.first, c.first) << c.time;
    EXPECT_EQ(f.second, c.second) << c.time;
    EXPECT_DOUBLE_EQ(f.fraction, c.fraction) << c.time;
  }
  // With no duration there is nothing to divide by. Time 5.0 is treated as the start and not as
  // past the end, so the second frame is 1 and not 4.
  pose.m_nDuration = 0;
  const S3DModelPose::FramePosition f = pose.GetFramePosition(5.0, 5);
  EXPECT_EQ(f.first, 0);
  EXPECT_EQ(f.second, 1) << "a zero duration puts every time on the first frame";
}

// Holds the three results of EvaluateJoint. The blend starts at 0, so a 1.0 seen in a test was put
// there by the evaluation.
struct Evaluated {
  S3DModelBoneSpace::Orientation rotation;
  S3DVector offset{0, 0, 0};
  double blend = 0;
};

Evaluated Evaluate(const S3DModelPose& pose, const Joint& joint, double time) {
  Evaluated out;
  pose.EvaluateJoint(out.rotation, out.offset, out.blend, joint, time);
  return out;
}

TEST(S3DModelPoseTest, JointEvaluation) {
  S3DModelPose pose;
  pose.m_nDuration = 1000;
  // The joint is never added to the pose. EvaluateJoint receives it separately, and the pose
  // supplies the duration.
  Joint joint;
  // The static rotation has q3 = 1 and the single key has q0 = 1, so the result shows which of the
  // two was used.
  joint.params.rotation = {0, 0, 0, 1};
  joint.trackRotation.Add({1, 0, 0, 0});
  joint.trackZoom.Add({3, 3, 3});
  Evaluated e = Evaluate(pose, joint, 0.5);
  EXPECT_EQ(e.rotation.rotation.q3, 1.0) << "one-key tracks count as absent";
  EXPECT_EQ(e.rotation.zoom.x, 1.0);
  EXPECT_EQ(e.blend, 1.0);

  // With a second key the track takes over. Halfway between the keys the blend has equal q0 and
  // q1, and at length 1 each of them is sqrt(0.5).
  joint.trackRotation.Add({0, 1, 0, 0});
  e = Evaluate(pose, joint, 0.5);
  EXPECT_NEAR(e.rotation.rotation.q0, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(e.rotation.rotation.q1, std::sqrt(0.5), 1e-12);
  // Halfway between 1 and -1 the parts cancel to zero. A quaternion of length zero can't be
  // normalised, so it has to skip the division.
  joint.trackRotation[1] = {-1, 0, 0, 0};
  e = Evaluate(pose, joint, 0.5);
  EXPECT_EQ(e.rotation.rotation.q0, 0.0) << "the zero quaternion is left as it is";

  // A matrix track of one key does not override; of two it does, stepping.
  S3DModelPose::Matrix44 m{{0, -1, 0, 7, 1, 0, 0, 8, 0, 0, 1, 9, 0, 0, 0, 2}};
  joint.trackMatrix.Add(m);
  e = Evaluate(pose, joint, 0.5);
  EXPECT_EQ(e.offset.x, 0.0);
  // Both keys start with a [3][3] of 2. At 0.25 the first key applies without interpolation,
  // giving 7 / 2 = 3.5 for the offset and -1 / 2 = -0.5 in the matrix.
  joint.trackMatrix.Add(m);
  joint.trackMatrix[1].m[15] = 0;  // taken as 1
  e = Evaluate(pose, joint, 0.25);
  EXPECT_EQ(e.offset.x, 3.5);
  EXPECT_NEAR(e.rotation.matrix.m12, -0.5, 1e-12);
  e = Evaluate(pose, joint, 1.0);
  EXPECT_EQ(e.offset.z, 9.0) << "a [3][3] of 0 divides by 1";

  // Unlike the matrix track, this one is interpolated: a quarter of the way from 0 to 1 is 0.25.
  joint.trackPhysicsBlend.Add(0.0f);
  joint.trackPhysicsBlend.Add(1.0f);
  EXPECT_DOUBLE_EQ(Evaluate(pose, joint, 0.25).blend, 0.25);
}

TEST(S3DModelPoseTest, DuplicateNamesAndCopies) {
  S3DModelPose pose;
  BuildFull(pose);
  const unsigned joints = pose.GetJointCount();
  // The name is already in use, and adding it again neither replaces nor refuses the entry.
  pose.SetJoint(u"b", new Joint);
  EXPECT_EQ(pose.GetJointCount(), joints + 1) << "both entries stay";
  EXPECT_EQ(pose.GetJointName(99), nullptr);
  EXPECT_EQ(pose.GetJoint(99), nullptr);
  EXPECT_EQ(pose.FindJoint(u"none"), nullptr);

  // The edits below reach into a joint, a string held by pointer and the selector map. Each would
  // show in the original if the copy shared that part.
  S3DModelPose copy(pose);
  copy.FindJoint(u"arm")->params.offset.x = 100;
  copy.FindMorphing(u"face")->targets[0]->Assign(u"changed", -1);
  copy.RemoveMeshSelector(u"hat");
  EXPECT_EQ(pose.FindJoint(u"arm")->params.offset.x, 1.25);
  EXPECT_EQ(pose.FindMorphing(u"face")->targets[0]->Compare(u"smile"), 0);
  EXPECT_NE(pose.FindMeshSelector(u"hat"), nullptr);
  EXPECT_EQ(copy.FindMeshSelector(u"hat"), nullptr);
  EXPECT_EQ(copy.m_nDuration, 1000u);
  copy.Clear();
  EXPECT_EQ(copy.GetJointCount(), 0u);
  EXPECT_EQ(copy.m_nDuration, 0u);
}

// A copy in place keeps the pose the same object (what refers to it keeps
// seeing it) with data of its own.
TEST(S3DModelPoseTest, CopyFromReplacesTheDataInPlace) {
  S3DModelPose source;
  BuildFull(source);
  S3DModelPose target;
  // This joint is missing from the source, so it would survive if the copy merged the data instead
  // of replacing it.
  target.SetJoint(u"stale", new Joint);
  target.CopyFrom(source);
  EXPECT_EQ(target.GetJointCount(), source.GetJointCount());
  EXPECT_EQ(target.FindJoint(u"stale"), nullptr);
  EXPECT_EQ(target.m_nDuration, source.m_nDuration);
  target.FindJoint(u"arm")->params.offset.x = -7;
  EXPECT_EQ(source.FindJoint(u"arm")->params.offset.x, 1.25);
  // Copying a pose onto itself must not clear the data before reading it. The -7 set above has to
  // survive.
  target.CopyFrom(target);
  EXPECT_EQ(target.FindJoint(u"arm")->params.offset.x, -7);
}

// ---- the binary form

TEST(S3DModelPoseFileTest, RoundTripGivesTheSameRecordAndBytes) {
  S3DModelPose pose;
  BuildFull(pose);
  const Bytes first = Save(pose);
  S3DModelPose loaded;
  ASSERT_EQ(Load(loaded, first), 0);
  ASSERT_EQ(loaded.GetJointCount(), 2u);
  const Joint* arm = loaded.FindJoint(u"arm");
  ASSERT_NE(arm, nullptr);
  EXPECT_TRUE(arm->disabled);
  EXPECT_EQ(arm->params.physicsBlend, 0.25);
  EXPECT_EQ(arm->params.originalMatrix.m[3], 4.5f);
  EXPECT_EQ(arm->trackMatrix.GetLength(), 2u);
  EXPECT_EQ(arm->trackZoom[1].y, 2.0);
  EXPECT_EQ(loaded.FindMorphing(u"face")->weights[3], 1.0f);
  EXPECT_TRUE(loaded.FindMeshSelector(u"cape")->disabled);
  EXPECT_EQ(loaded.FindMaterialSelector(u"body")->materialIds[1]->Compare(u"blue"), 0);
  // Comparing the bytes of a second save also covers the fields that are not checked one by one
  // above.
  EXPECT_EQ(Save(loaded), first);
}

// A round trip can't notice a mistake that the reader and the writer share, so the bytes are
// compared with those of a separate script. The script's output also serves as the message if it
// fails to run.
TEST(S3DModelPoseFileTest, SmallPoseMatchesTheIndependentLayout) {
  S3DModelPose pose;
  BuildSmall(pose);
  std::string expected;
  ASSERT_EQ(ZorvikTest::RunPythonScript(
                ZorvikTest::TestSourceFile("common/zorvikgl/render3d/model_file_reference.py"), {"pose"}, expected),
            0)
      << expected;
  EXPECT_EQ(Hex(Save(pose)) + "\n", expected);
}

// The fixed part takes 80 bytes: the name index, the flags and 72 zero bytes, followed by the
// parameter block. Flag 1 disables the joint, and 0x8000 says that the block starts with its own
// size word.
Bytes JointRecord(uint32_t flags, const Bytes& block) {
  return Raw<uint32_t>({0, flags}) + Bytes(72, 0) + block;
}

TEST(S3DModelPoseFileTest, ReaderEdgeCases) {
  S3DModelPose empty;
  EXPECT_EQ(Load(empty, FileOf(kModelPoseFileType, {})), 0);
  EXPECT_EQ(empty.GetJointCount(), 0u);
  EXPECT_EQ(Load(empty, FileOf(0x3001201, {})), 1) << "another file type";
  EXPECT_EQ(Load(empty, FileOf(kModelPoseFileType, Chunk("metainfo", Bytes(11, 0)))), 1) << "short metainfo";
  EXPECT_EQ(Load(empty, FileOf(kModelPoseFileType, Chunk("pose", {}))), 1) << "no strings";

  // A 112-byte block keeps the later defaults; a size word of 256 consumes
  // all 256 bytes (the animation record behind it is still found).
  Bytes shortBlock = Raw<double>({0, 0, 0, 1, 2, 2, 2, 5, 6, 7, 0, 0, 0, 0.5});
  // The size word doesn't count itself: 7 doubles take 56 bytes and the filler the other 200. A
  // reader that stopped after the fields it knows would take filler for the next record.
  Bytes sized = Raw<uint32_t>({256}) + Raw<double>({1, 0, 0, 0, 3, 3, 3}) + Bytes(256 - 56, 0xFF);
  // The second word is the number of keys, here two quaternions.
  const Bytes rotations = Chunk("anirotqt", Raw<uint32_t>({0, 2}) + Raw<double>({1, 0, 0, 0, 0, 1, 0, 0}));
  Bytes joints = Strings(std::u16string(u"a\0b\0", 4)) + Chunk("joint", JointRecord(1, shortBlock)) +
                 Chunk("joint", JointRecord(0x8000, sized) + rotations);
  // Counting back from the end past the rotation record, the block and the 80 fixed bytes gives
  // the start of the second joint's data. Its first byte is the low byte of the name index, so 0
  // becomes 1.
  joints[joints.size() - rotations.size() - sized.size() - 80 + 0] = 1;  // the second joint names "b"
  S3DModelPose pose;
  ASSERT_EQ(Load(pose, FileOf(kModelPoseFileType, Chunk("pose", joints))), 0);
  const Joint* a = pose.FindJoint(u"a");
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(a->disabled);
  EXPECT_EQ(a->params.rotation.q3, 1.0);
  // The 14 doubles are rotation (4), zoom (3), offset (3), bone handle (3) and this value last.
  // What follows in the parameters is beyond the block and keeps its default: blend 1 and an
  // identity matrix.
  EXPECT_EQ(a->params.zRotation, 0.5);
  EXPECT_EQ(a->params.physicsBlend, 1.0);
  EXPECT_EQ(a->params.originalMatrix.m[0], 1.0f);
  EXPECT_EQ(a->params.originalMatrix.m[1], 0.0f);
  const Joint* b = pose.FindJoint(u"b");
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(b->params.zoom.x, 3.0);
  EXPECT_EQ(b->trackRotation.GetLength(), 2u) << "all 256 bytes consumed";

  // A morphing target whose index is out of range is skipped with its
  // nested records; a track count beyond the bytes leaves the track out.
  const Bytes morphing = Strings(std::u16string(u"m\0t\0", 4)) +
                         Chunk("target", Raw<uint32_t>({0, 5, 0, 0}) + Chunk("trgtmesh", Raw<uint32_t>({1, 1}))) +
                         Chunk("target", Raw<uint32_t>({0, 1, 0, 0}) + Chunk("trgtmesh", Raw<uint32_t>({2, 1, 9})) +
                                             Chunk("animesh", Raw<uint32_t>({0, 0x40000000}) + Bytes(8, 0)));
  S3DModelPose morph;
  ASSERT_EQ(Load(morph, FileOf(kModelPoseFileType, Chunk("morphing", morphing))), 0);
  // Two target records were given. The first has name index 5 with two strings in the table, so it
  // leaves no entry behind.
  ASSERT_EQ(morph.GetMorphingCount(), 1u);
  const S3DModelPose::Morphing* entry = morph.GetMorphing(0);
  ASSERT_EQ(entry->targets.GetLength(), 2u);
  // The index 9 still takes its place in the list with an empty name, so the number of targets
  // matches the record.
  EXPECT_TRUE(entry->targets[1]->IsEmpty()) << "an index out of range names nothing";
  // 0x40000000 floats need 2^32 bytes, a product that wraps to 0 in 32 bits. The count therefore
  // has to be checked in a way that can't overflow.
  EXPECT_EQ(entry->weights.GetLength(), 0u);

  const Bytes selectors = Strings(std::u16string(u"s\0", 2)) + Chunk("mesh_swt", Raw<uint32_t>({0, 0x81, 0x7FFFFFFF, 0})) +
                          Chunk("mtrl_swt", Raw<uint32_t>({0, 0, 0xFFFFFFFF, 1, 0}));
  S3DModelPose sel;
  // The same bytes go into both kinds of record, so each reader also meets the other's switch
  // record. The load succeeds, and the entries with impossible lengths are left out.
  ASSERT_EQ(Load(sel, FileOf(kModelPoseFileType, Chunk("mesh_sel", selectors) + Chunk("material", selectors))), 0);
  EXPECT_EQ(sel.GetMeshSelectorCount(), 0u) << "a sequence longer than the record";
  EXPECT_EQ(sel.GetMaterialSelectorCount(), 0u);
}

TEST(S3DModelPoseFileTest, DamagedFilesLoadOrFailWithoutHarm) {
  S3DModelPose pose;
  BuildFull(pose);
  ExpectDamagedBytesLoadOrFail(
      Save(pose),
      [](const Bytes& bytes) {
        S3DModelPose target;
        return Load(target, bytes);
      },
      121, 3000, SIZE_MAX, 1);
}

// ---- the XML form

SXMLDocument Parse(const std::string& text) {
  SXMLDocument document;
  EXPECT_EQ(document.ReadDocument(text.data(), text.size(), nullptr), 0) << text;
  return document;
}

// The result refers into the document, which has to outlive it. FindChild gives a negative index
// when nothing matches, so the text must contain a pose element.
const SXMLDocument& Root(const SXMLDocument& document) {
  return *document.m_arrayChildren[unsigned(document.FindChild(SXMLDocument::nodeElement, u"pose"))];
}

TEST(S3DModelPoseXMLTest, RoundTripKeepsEverythingButZoomAndTheReservedWord) {
  S3DModelPose pose;
  BuildFull(pose);
  // The reserved word and the zoom get values other than their defaults, so that their loss in the
  // XML form can be seen.
  pose.m_nReserved = 7;
  pose.FindJoint(u"arm")->params.zoom = {2, 2, 2};
  SXMLDocument element;
  element.m_nKind = SXMLDocument::nodeElement;
  element.m_strTag = u"pose";
  ASSERT_EQ(pose.WriteXML(element), 0);
  S3DModelPose read;
  ASSERT_EQ(read.ReadXML(element), 0);
  EXPECT_EQ(read.m_nReserved, 0u);
  EXPECT_EQ(read.FindJoint(u"arm")->params.zoom.x, 1.0);
  // Both fields go back to the defaults that the reader leaves, so the byte comparison tests
  // everything else.
  pose.m_nReserved = 0;
  pose.FindJoint(u"arm")->params.zoom = {1, 1, 1};
  EXPECT_EQ(Save(read), Save(pose)) << "every other field survives";
  const SXMLDocument* joint = element.m_arrayChildren[unsigned(element.FindChild(SXMLDocument::nodeElement, u"joint"))];
  SSystem::SString text;
  // BuildFull gives this rotation to "arm" alone, so the first joint element written is the one
  // for "arm", although "b" was added before it. Numbers are written with six decimals.
  EXPECT_EQ(std::u16string(joint->m_arrayChildren[0]->GetInnerText().GetString()), u"0.500000 0.500000 0.500000 0.500000");
}

TEST(S3DModelPoseXMLTest, ReaderEdgeCases) {
  const SXMLDocument document = Parse(
      "<pose><meta duration='500' frame_ratio='x'/>"
      "<joint id='short'><quaternion>1 0 0</quaternion></joint>"
      "<joint id='turn' disabled='1'><euler_angles z='90'/></joint>"
      "<joint id='m3'><matrix3>1 0 0  0 1 0  0 0 1</matrix3><phys_blend/></joint>"
      "<joint id='anim'><matrix44_animation frame_count='3'>"
      "1 0 0 1  0 1 0 0  0 0 1 0  0 0 0 1&#10;1 0 0 2  0 1 0 0  0 0 1 0  0 0 0 1&#10;1 0 0 3  0 1 0 0  0 0 1 0  0 0 0 1&#10;"
      "</matrix44_animation><vector3_animation frame_count='99999999'>1 2 3</vector3_animation></joint>"
      "<joint><quaternion>1 0 0 0</quaternion></joint>"
      "<mesh_selector id='hat' visible='TRUE' sequence='5 0'/>"
      "<material_selector id='body' sequence='2 0 1'><material_ids><entry id='a'/><entry/></material_ids>"
      "</material_selector>"
      "<morphing id='face' target='smile'><target><entry id='smile'/><entry id='wink'/></target>"
      "<animation frame_count='2'>0.5 0.25&#10;1 0</animation></morphing>"
      "</pose>");
  S3DModelPose pose;
  ASSERT_EQ(pose.ReadXML(Root(document)), 0);
  EXPECT_EQ(pose.m_nDuration, 500u);
  // The text "x" is not a number and reads as 0, without making the load fail.
  EXPECT_EQ(pose.m_nFrameRatio, 0u);
  EXPECT_EQ(pose.FindJoint(u"short"), nullptr) << "three quaternion numbers";
  // Of the five joint elements, the one with a short quaternion and the one without an id are
  // dropped; "turn", "m3" and "anim" remain.
  EXPECT_EQ(pose.GetJointCount(), 3u) << "a joint without id is left out";
  const Joint* turn = pose.FindJoint(u"turn");
  ASSERT_NE(turn, nullptr);
  EXPECT_TRUE(turn->disabled);
  // A turn of 90 degrees has the cosine and sine of 45 degrees in its quaternion. The sign of q3
  // depends on the direction of the turn, so its size alone is checked.
  EXPECT_NEAR(turn->params.rotation.q0, std::sqrt(0.5), 1e-9);
  EXPECT_NEAR(std::fabs(turn->params.rotation.q3), std::sqrt(0.5), 1e-9);
  // A phys_blend element without a weight means 0, which differs from the 1.0 of a joint without
  // the element.
  EXPECT_EQ(pose.FindJoint(u"m3")->params.physicsBlend, 0.0) << "phys_blend without weight";
  EXPECT_EQ(pose.FindJoint(u"m3")->params.rotation.q0, 1.0);
  const Joint* anim = pose.FindJoint(u"anim");
  ASSERT_EQ(anim->trackMatrix.GetLength(), 3u);
  EXPECT_EQ(anim->trackMatrix[2].m[3], 3.0f);
  // One bad track is left out by itself; the joint and its matrix track are kept.
  EXPECT_EQ(anim->trackOffset.GetLength(), 0u) << "a frame count the text cannot hold";
  const S3DModelPose::MeshSelector* hat = pose.FindMeshSelector(u"hat");
  EXPECT_FALSE(hat->visible) << "only \"true\" exactly";
  ASSERT_EQ(hat->sequence.GetLength(), 2u);
  // Mesh sequences hold on or off, so the 5 becomes 1. The material sequence below keeps its
  // numbers as written.
  EXPECT_EQ(hat->sequence[0], 1);
  EXPECT_EQ(hat->sequence[1], 0);
  const S3DModelPose::MaterialSelector* body = pose.FindMaterialSelector(u"body");
  ASSERT_EQ(body->sequence.GetLength(), 3u);
  EXPECT_EQ(body->sequence[0], 2u);
  EXPECT_EQ(body->sequence[2], 1u);
  ASSERT_EQ(body->materialIds.GetLength(), 2u);
  // The entry without an id keeps its place with an empty name.
  EXPECT_TRUE(body->materialIds[1]->IsEmpty());
  const S3DModelPose::Morphing* face = pose.FindMorphing(u"face");
  ASSERT_EQ(face->weights.GetLength(), 4u);
  EXPECT_EQ(face->weights[1], 0.25f);

  // Writing three matrices and no rotation track gives frame_count 3.
  SXMLDocument out;
  out.m_nKind = SXMLDocument::nodeElement;
  pose.WriteXML(out);
  bool found = false;
  for (const SXMLDocument* joint : out.m_arrayChildren) {
    const int index = joint->FindChild(SXMLDocument::nodeElement, u"matrix44_animation");
    if (index >= 0) {
      found = true;
      EXPECT_EQ(joint->m_arrayChildren[unsigned(index)]->GetAttrString(u"frame_count").Compare(u"3"), 0);
      EXPECT_LT(joint->FindChild(SXMLDocument::nodeElement, u"quaternion_animation"), 0);
    }
  }
  // Without this the loop would pass even if no joint had been written with a matrix track.
  EXPECT_TRUE(found);
}

// ---- pose libraries

class PoseLibraryTest : public ::testing::Test {
 protected:
  // Hands a new pose to the library and returns the pointer, which the tests use to tell which
  // library a lookup ended in. The tests do not delete it.
  S3DModelPose* Add(S3DModelPoseLibrary& library, const char16_t* id) {
    auto* pose = new S3DModelPose;
    library.AddPose(id, pose);
    return pose;
  }
};

TEST_F(PoseLibraryTest, LookupsFollowTheParentAndTheNamedLinks) {
  S3DModelPoseLibrary own, parent, faces, other;
  faces.SetLibraryName(u"faces");
  other.SetLibraryName(u"other");
  // AddLibrary returns the position of the link. "other" is linked before "faces", which decides a
  // name that both contain.
  ASSERT_EQ(own.SetParentLibrary(&parent), 0);
  ASSERT_EQ(own.AddLibrary(&other), 0);
  ASSERT_EQ(own.AddLibrary(&faces), 1);
  // The "#" is part of this id in the parent, so it competes with the meaning "smile in the
  // library named faces".
  S3DModelPose* parentSmile = Add(parent, u"faces#smile");
  S3DModelPose* faceSmile = Add(faces, u"smile");
  S3DModelPose* otherGrin = Add(other, u"grin");
  S3DModelPose* faceGrin = Add(faces, u"grin");
  // A full id in the parent wins over the named link, so "faces#smile" gives the parent's pose.
  // Plain "grin" is in both links and the first one wins. "#smile" names no library and acts like
  // "smile", while "other#smile" looks in that one library and does not fall back to "faces".
  const struct {
    const char16_t* id;
    bool localOnly;
    S3DModelPose* expected;
  } cases[] = {
      {u"smile", false, faceSmile},       {u"faces#smile", false, parentSmile}, {u"#smile", false, faceSmile},
      {u"grin", false, otherGrin},        {u"faces#grin", false, faceGrin},     {u"other#smile", false, nullptr},
      {u"smile", true, nullptr},          {nullptr, false, nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(own.FindPose(c.id, c.localOnly), c.expected) << (c.id != nullptr ? "id" : "null");
  }
  // The reverse lookup gives the id used inside the linked library, without the library's name in
  // front.
  EXPECT_EQ(std::u16string(own.FindPoseId(faceGrin, false)), u"grin");
  EXPECT_EQ(own.FindPoseId(faceGrin, true), nullptr);
  Add(own, u"smile");
  EXPECT_NE(own.FindPose(u"smile", true), nullptr);

  // Lookups follow the links, so a cycle could keep them going round. Both kinds of link are
  // refused with -1 when they would close one.
  EXPECT_EQ(faces.AddLibrary(&own), -1) << "a link that closes a cycle";
  EXPECT_EQ(parent.SetParentLibrary(&own), -1);
  EXPECT_EQ(own.AddLibrary(&faces), 1) << "the same library keeps its link";

  // A copy takes over the links but neither the parent nor the name. Linked libraries are shared,
  // so "grin" is the very same pose, while the library's own poses are duplicated.
  S3DModelPoseLibrary copy(own);
  EXPECT_EQ(copy.GetParentLibrary(), nullptr);
  EXPECT_TRUE(copy.GetLibraryName().IsEmpty());
  EXPECT_EQ(copy.GetLibraryCount(), 2u);
  EXPECT_EQ(copy.FindPose(u"grin", false), otherGrin);
  EXPECT_NE(copy.FindPose(u"smile", true), own.FindPose(u"smile", true)) << "poses are copied";
}

TEST_F(PoseLibraryTest, RemovingAPoseTakesTheOwnEntryOnly) {
  S3DModelPoseLibrary own, parent;
  ASSERT_EQ(own.SetParentLibrary(&parent), 0);
  Add(parent, u"wave");
  Add(own, u"bow");
  Add(own, u"nod");
  // A lookup would find "wave" through the parent, but removal looks at the library's own entries
  // and reports false.
  EXPECT_FALSE(own.RemovePose(u"wave"));
  EXPECT_NE(own.FindPose(u"wave", false), nullptr);
  EXPECT_FALSE(own.RemovePose(nullptr));
  EXPECT_TRUE(own.RemovePose(u"bow"));
  EXPECT_EQ(own.FindPose(u"bow", false), nullptr);
  EXPECT_EQ(own.GetPoseCount(), 1u);
  // One pose is left, so position 5 is out of range and must change nothing. Position 0 then
  // removes the last one.
  own.RemovePoseAt(5);
  own.RemovePoseAt(0);
  EXPECT_EQ(own.GetPoseCount(), 0u);
}

TEST_F(PoseLibraryTest, SmartObjectsLinkEachTimeAndUnlinkingKeepsLibrariesAlive) {
  S3DModelPoseLibrary own;
  auto* held = new S3DModelPoseLibrary;
  Add(*held, u"wave");
  auto* smart = new SSystem::SSmartObject(held);
  // The same smart object is linked twice and gets positions 0 and 1, whereas adding a library by
  // its own pointer again returns the link it has.
  EXPECT_EQ(own.AddLibrary(smart), 0);
  EXPECT_EQ(own.AddLibrary(smart), 1) << "a smart object always appends";
  EXPECT_NE(own.FindPose(u"wave", false), nullptr);
  EXPECT_EQ(own.AddLibrary(nullptr), -1);
  own.RemoveAllLibraries();
  EXPECT_EQ(own.GetLibraryCount(), 0u);
  EXPECT_NE(held->FindPose(u"wave", true), nullptr) << "the library outlived its links";
  // Removing the links did not destroy the library, so the test has to delete it itself.
  delete held;
}

TEST_F(PoseLibraryTest, BinaryAndXMLForms) {
  S3DModelPoseLibrary library;
  BuildFull(*Add(library, u"walk"));
  BuildSmall(*Add(library, u"idle"));
  SSystem::SSmartBuffer buffer;
  SSystem::SChunkFile::FILE_HEADER header;
  header.Set(kModelPoseLibraryFileType, "poses");
  SSystem::SChunkFile writer;
  ASSERT_EQ(writer.Open(&buffer, false, SSystem::modeCreate | SSystem::modeWrite, &header), 0);
  // The library writes its records into a file that the caller has opened with the library header,
  // and the writer is closed before the bytes are taken.
  ASSERT_EQ(library.WriteRecords(writer), 0);
  writer.Close();
  const Bytes bytes = BytesOf(buffer);
  SSystem::SByteBuffer file;
  file.SetLength(unsigned(bytes.size()));
  std::memcpy(file.GetData(), bytes.data(), bytes.size());
  S3DModelPoseLibrary loaded;
  ASSERT_EQ(loaded.LoadBinaryFile(&file), 0);
  ASSERT_EQ(loaded.GetPoseCount(), 2u);
  EXPECT_EQ(Save(*loaded.FindPose(u"walk", true)), Save(*library.FindPose(u"walk", true)));

  // The caller prepares the element's kind and tag; WriteXML fills in the content below it.
  SXMLDocument element;
  element.m_nKind = SXMLDocument::nodeElement;
  element.m_strTag = u"library";
  ASSERT_EQ(library.WriteXML(element), 0);
  S3DModelPoseLibrary fromXML;
  ASSERT_EQ(fromXML.ReadXML(element), 0);
  ASSERT_EQ(fromXML.GetPoseCount(), 2u);
  EXPECT_EQ(Save(*fromXML.FindPose(u"idle", true)), Save(*library.FindPose(u"idle", true)));

  // Three pose records and two ids load two poses; no strings keeps the poses.
  const Bytes three = FileOf(kModelPoseLibraryFileType, Strings(std::u16string(u"a\0b\0", 4)) + Chunk("pose", {}) +
                                                            Chunk("pose", {}) + Chunk("pose", {}));
  file.SetLength(unsigned(three.size()));
  std::memcpy(file.GetData(), three.data(), three.size());
  // The file object is used again after a load has moved its position, so it must go back to the
  // start.
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  S3DModelPoseLibrary two;
  ASSERT_EQ(two.LoadBinaryFile(&file), 0);
  // The strings name "a" and "b", so the third record has no id and is dropped.
  EXPECT_EQ(two.GetPoseCount(), 2u);
  const Bytes none = FileOf(kModelPoseLibraryFileType, Chunk("pose", {}));
  file.SetLength(unsigned(none.size()));
  std::memcpy(file.GetData(), none.data(), none.size());
  file.Seek(0, SSystem::SFileInterface::SeekBegin);
  // The load is refused before the old content is cleared, so the two poses from the load above
  // are still there.
  EXPECT_EQ(two.LoadBinaryFile(&file), 1);
  EXPECT_EQ(two.GetPoseCount(), 2u);
}

}  // namespace s3d_model_pose_test
