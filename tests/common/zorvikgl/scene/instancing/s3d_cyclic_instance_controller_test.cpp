// The path value (records, Base64 text, binary block) and the cyclic
// instance controller (one instance turning and looping along a path).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <sstream>

#include "common/codec/oxmir_byte_order.h"
#include "common/system/s_limits.h"
#include "common/zorvikgl/scene/s3d_cyclic_instance_controller.h"
#include "common/zorvikgl/scene/s3d_encoded_transform_array.h"
#include "cyclic_test_support.h"
#include "support/python_script.h"
#include "support/string_conversions.h"

namespace {

using namespace CyclicTest;
using ZorvikGL::S3DCyclicInstanceController;
using ZorvikGL::S3DEncodedTransformArray;
using ZorvikGL::S3DFloatVector;
using ZorvikGL::S3DPathRecord;
using Row = S3DCyclicInstanceController;
using ZorvikTest::Utf16;

constexpr double kPi = std::numbers::pi;

std::string Text(S3DEncodedTransformArray& path) { return Utf8(path.GetText().GetString()); }

// A tolerance of 0 demands equal values, since EXPECT_NEAR accepts a difference up to and
// including the tolerance. The tests of a resting instance use it that way.
void ExpectPoint(const S3DFloatVector& p, double x, double y, double z, double tolerance, const std::string& what) {
  EXPECT_NEAR(p.x, x, tolerance) << what;
  EXPECT_NEAR(p.y, y, tolerance) << what;
  EXPECT_NEAR(p.z, z, tolerance) << what;
}

// Matrices here act on column vectors, so the translation sits in the fourth column, where the
// Translation helper also puts its x, y and z.
S3DFloatVector TranslationOf(const S4DMatrix& m) { return {m.m14, m.m24, m.m34}; }

// ---- the path value

struct PathValue : ::testing::Test {
  // Keep this first: members are built in order and destroyed in reverse, so the engine scope then
  // encloses the whole life of the path.
  EngineScope engine;
  S3DEncodedTransformArray path;
};

// Sizes follow from a 32-byte header and 60 bytes a record: three records make 3 × 60 + 32 = 212
// bytes, and their third header word is 3 × 60 + 16 = 196.
TEST_F(PathValue, BlocksAndTextRoundTripAndTheHeaderIsCanonical) {
  const std::vector<S3DPathRecord> records = StraightPath(3);
  std::vector<uint8_t> block = Block(records);
  EXPECT_EQ(path.SetBinary(block.data(), static_cast<uint32_t>(block.size())), 3u * 60 + 32);
  ASSERT_EQ(path.GetCount(), 3u);
  EXPECT_EQ(path[2].point.x, 6.0f);
  EXPECT_EQ(path[1].colour, 0xFFFFFFFFu);

  // A null buffer with size 0 asks how many bytes are needed. A real buffer with size 0, tried
  // further down, gives 0 instead.
  EXPECT_EQ(path.GetBinary(nullptr, 0), 212u);
  std::vector<uint8_t> out(212, 0xAB);
  EXPECT_EQ(path.GetBinary(out.data(), 212), 212u);
  // Comparing every byte also covers the header words that Block leaves at zero: they must be
  // written as zeros over the 0xAB fill, not skipped.
  EXPECT_EQ(out, block);
  // Besides the full size, 16 bytes is the other size accepted. It yields the tag and the third
  // word but stops just before the record count at offset 16.
  std::vector<uint8_t> header(16, 0xAB);
  EXPECT_EQ(path.GetBinary(header.data(), 16), 16u);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), block.begin()));
  // Near misses around 16 and 212, and the full 32-byte header, are refused: a read is one of the
  // two exact sizes or nothing, with no partial copy begun.
  for (uint32_t size : {0u, 15u, 17u, 32u, 211u, 213u}) {
    std::vector<uint8_t> untouched(256, 0xAB);
    EXPECT_EQ(path.GetBinary(untouched.data(), size), 0u) << size;
    EXPECT_EQ(untouched[0], 0xAB) << size;
  }

  // The text decodes back to the same records in a fresh value.
  S3DEncodedTransformArray copy;
  copy.DecodeFromText(path.GetText());
  ASSERT_EQ(copy.GetCount(), 3u);
  // 180 is three records of 60 bytes. Comparing raw memory checks the bits of each float as well
  // as colour and slot.
  EXPECT_EQ(std::memcmp(copy.GetRecords(), records.data(), 180), 0);
  EXPECT_EQ(Text(copy), Text(path));

  // Records set directly make their text when it is next asked for.
  std::vector<S3DPathRecord> two = StraightPath(2);
  two[1].slot = -7;
  // The copy held three records with their text until now. Decoding two records from its text
  // below therefore proves that the old text was dropped and not handed out again.
  copy.SetRecords(2, two.data());
  S3DEncodedTransformArray again;
  again.DecodeFromText(copy.GetText());
  ASSERT_EQ(again.GetCount(), 2u);
  EXPECT_EQ(again[1].slot, -7);
}

TEST_F(PathValue, LyingShortAndHugeBlocksAreRefusedAndChangeNothing) {
  const std::vector<S3DPathRecord> kept = StraightPath(2);
  std::vector<uint8_t> good = Block(kept);
  ASSERT_EQ(path.SetBinary(good.data(), static_cast<uint32_t>(good.size())), 152u);
  // Taken before the refused calls, so that the loop can show that both the records and their text
  // survive a bad block.
  const std::string text = Text(path);
  // 71582789 × 60 + 32 wraps to 76 in 32 bits.
  const int64_t wrapping = 71582789;
  // The size passed to SetBinary is separate from the vector's, so "header cut" offers 31 bytes of
  // a 152-byte block. The wrapping count matters because a size check in 32 bits would see 76
  // needed bytes, fewer than the 152 given, and accept. The count 2^32 − 1 is written as a
  // positive 64-bit number because a negative count makes Block state the real one.
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    uint32_t bytes;
  } cases[] = {
      {"another tag", Block(StraightPath(2), 769), 152},
      {"one record short", Block(StraightPath(2), 768, 3), 152},
      {"count wrapping in 32 bits", Block(StraightPath(2), 768, wrapping), 152},
      {"count past the cap", Block(StraightPath(2), 768, int64_t{SSystem::kMaxPathRecords} + 1), 152},
      {"count 2^32 − 1", Block(StraightPath(2), 768, 0xFFFFFFFFll), 152},
      {"header cut", Block(StraightPath(2)), 31},
  };
  for (Case& c : cases) {
    EXPECT_EQ(path.SetBinary(c.block.data(), c.bytes), 0u) << c.what;
    EXPECT_EQ(path.GetCount(), 2u) << c.what;
    EXPECT_EQ(Text(path), text) << c.what;
  }
  EXPECT_EQ(path.SetBinary(nullptr, 152), 0u);

  // A stated third word is not what is taken: the result is the bytes read.
  std::vector<uint8_t> lying = Block(StraightPath(2), 768, -1, 0x7FFFFFF0u);
  EXPECT_EQ(path.SetBinary(lying.data(), static_cast<uint32_t>(lying.size())), 152u);
  // Longer blocks give their first count records.
  std::vector<uint8_t> longer = Block(StraightPath(4), 768, 1);
  // Four records follow the header, but it states one, so 32 + 60 = 92 bytes are taken. The two
  // records held before are replaced, not added to.
  EXPECT_EQ(path.SetBinary(longer.data(), static_cast<uint32_t>(longer.size())), 92u);
  EXPECT_EQ(path.GetCount(), 1u);
}

TEST_F(PathValue, ShortOrBrokenTextGivesAnEmptyPathButIsKept) {
  SSystem::SString encoded;
  // 91 bytes: a header and 59 bytes of a record.
  std::vector<uint8_t> block = Block(StraightPath(1));
  encoded.EncodeBase64(block.data(), 91);
  // Copied out here because the same string object is encoded again below.
  const std::string shortText = Utf8(encoded.GetString());
  struct Case {
    std::string text;
    uint32_t count;
  } cases[] = {
      {shortText, 0},
      {"not*base64", 0},
      {"", 0},
  };
  // One byte more than the short text above completes the record: 32 + 60 = 92.
  encoded.EncodeBase64(block.data(), 92);
  const std::string one = Utf8(encoded.GetString());
  for (const Case& c : cases) {
    path.DecodeFromText(Utf16(c.text).GetString());
    // The count is 0 while the text stays as given, so text that can't be decoded isn't lost when
    // the value is written again.
    EXPECT_EQ(path.GetCount(), c.count) << c.text;
    EXPECT_EQ(Text(path), c.text) << "written back unchanged";
  }
  path.DecodeFromText(Utf16(one).GetString());
  EXPECT_EQ(path.GetCount(), 1u);
  // A block of 92 bytes that states two records is short.
  std::vector<uint8_t> two = Block(StraightPath(1), 768, 2);
  encoded.EncodeBase64(two.data(), 92);
  // The path holds one record at this point, so the count of 0 shows that failed text empties the
  // path. A refused binary block behaves differently and leaves the old records in place.
  path.DecodeFromText(encoded.GetString());
  EXPECT_EQ(path.GetCount(), 0u);
  path.DecodeFromText(nullptr);
  EXPECT_EQ(Text(path), "");
}

// ---- the controller

struct Cyclic : ::testing::Test {
  // Declared before the controller so that the engine scope is set up first and torn down last.
  EngineScope engine;
  S3DCyclicInstanceController cyclic;

  // The assertion ends this helper and not the calling test, which runs on with the former path if
  // the block is refused.
  void SetPath(const std::vector<S3DPathRecord>& records) {
    std::vector<uint8_t> block = Block(records);
    ASSERT_EQ(cyclic.SetBinaryParameter(Row::rowPath, block.data(), static_cast<uint32_t>(block.size())),
              block.size());
  }
  // Puts the clock at a time through the reset and places the instance.
  void At(double clock) {
    // The start clock is just a parameter until the reset below makes it the running clock. The
    // update of 0 ms then adds no time but recomputes the matrix that Where reads.
    cyclic.SetScalarParameter(Row::rowStartClock, clock);
    cyclic.OnUpdateFrame(nullptr, 0, S3DSceneComposer::seekJumpReset);
    cyclic.OnUpdate(nullptr, nullptr, 0);
  }
  S3DFloatVector Where() const { return TranslationOf(cyclic.GetInstanceMatrix()); }
};

TEST_F(Cyclic, AFreshControllerHasItsRowsAndOneOpaqueInstance) {
  EXPECT_EQ(cyclic.GetParameterCount(), 14u);
  EXPECT_EQ(Utf8(cyclic.GetTag()), "cyclic_instance");
  EXPECT_EQ(cyclic.GetFlags() & 0x20u, 0x20u);
  // Eight of the fourteen rows are checked by literal index, so inserting, moving or renaming a
  // row shows up here even if the row constants move along with it.
  const struct {
    uint32_t index;
    const char* id;
    int32_t type;
    uint32_t attributes;
  } rows[] = {{0, "position", 1, 0x2},          {3, "transparency", 6, 0x40},  {6, "rot_axis_type", 9, 0x101d},
              {7, "rot_axis_vec", 2, 0x1001},   {9, "rot_speed", 6, 0x1041},   {10, "move_loop_turn", 8, 0x2001},
              {12, "move_duration", 6, 0x2041}, {13, "path_curve", 12, 0x2001}};
  for (const auto& r : rows) {
    EXPECT_EQ(Utf8(cyclic.GetParameterID(r.index)), r.id);
    EXPECT_EQ(cyclic.GetParameterType(r.index), r.type) << r.id;
    EXPECT_EQ(cyclic.GetParameterAttributes(r.index), r.attributes) << r.id;
  }
  double lo = 0, hi = 0;
  EXPECT_TRUE(cyclic.GetParameterRange(Row::rowSpeed, lo, hi));
  EXPECT_EQ(lo, -360.0);
  EXPECT_EQ(hi, 360.0);
  EXPECT_EQ(Utf8(cyclic.GetCategoryName(2)), "移動");
  EXPECT_EQ(cyclic.GetCategoryName(3), nullptr);
  EXPECT_TRUE(cyclic.GetBooleanParameter(Row::rowBackAndForth));
  EXPECT_EQ(cyclic.GetScalarParameter(Row::rowLoopTime), 10.0);
  const S4DMatrix* m = nullptr;
  const ZGLColorEffect* c = nullptr;
  // Asked through the interface and before any update: the entry must be usable from construction
  // on.
  EXPECT_EQ(vkl_cast<ZorvikGL::S3DInstancingEntryInterface>(&cyclic)->GetInstanceEntries(&m, &c), 1u);
  const S4DMatrix identity = Translation(0, 0, 0);
  // A bytewise comparison is stricter than comparing floats: an element of −0.0 would fail here.
  EXPECT_EQ(std::memcmp(m, &identity, sizeof identity), 0);
  EXPECT_EQ(c->rgbMul, 0xFFFFFFFFu);
  EXPECT_EQ(c->rgbAdd, 0u);
}

TEST_F(Cyclic, NinetyDegreesASecondStepsAQuarterTurnAndWrapsAfterFour) {
  // The speed is in degrees a second and the update takes milliseconds, while the angle is kept in
  // radians: 90 × 1 s is π/2 a frame.
  cyclic.SetScalarParameter(Row::rowSpeed, 90);
  for (int frame = 1; frame <= 8; ++frame) {
    cyclic.OnUpdate(nullptr, nullptr, 1000);
    // The expected angle restarts at every fourth frame. The two bounds below pin the range to 0
    // inclusive and 2π exclusive, so a full turn must come out as 0.
    EXPECT_NEAR(cyclic.GetAngle(), (frame % 4) * kPi / 2, 1e-12) << frame;
    EXPECT_GE(cyclic.GetAngle(), 0.0);
    EXPECT_LT(cyclic.GetAngle(), 2 * kPi);
  }
  // Eight quarter turns have brought the angle back to 0, so one step backwards lands on −π/2,
  // which is stored as 3π/2.
  cyclic.SetScalarParameter(Row::rowSpeed, -90);
  cyclic.OnUpdate(nullptr, nullptr, 1000);
  EXPECT_NEAR(cyclic.GetAngle(), 3 * kPi / 2, 1e-12) << "a negative speed wraps below 0";
}

TEST_F(Cyclic, TheTurnFollowsTheAxisTypeAfterTheFixedRotationAndZoom) {
  // A quarter turn, on top of zoom (2, 3, 4) under the identity rotation:
  // the turn's columns scaled by the zoom.
  const double q = kPi / 2;
  // The nine expected numbers run row by row, so k / 3 is the row and k % 3 the column. For axis_z
  // the x axis turns onto y and carries its zoom of 2 along, which puts the 2 at row 1, column 0,
  // that is k = 3.
  struct Case {
    const char* axis;
    float expected[9];
  } cases[] = {
      {"axis_x", {2, 0, 0, 0, 0, 4, 0, -3, 0}},
      {"axis_y", {0, 0, 4, 0, 3, 0, -2, 0, 0}},
      {"axis_z", {0, -3, 0, 2, 0, 0, 0, 0, 4}},
      {"vector", {0, -3, 0, 2, 0, 0, 0, 0, 4}},  // about (0, 0, 1), as z
  };
  cyclic.SetVectorParameter(Row::rowZoom, {2, 3, 4});
  // The row takes degrees, so the quarter turn is converted to 90.
  cyclic.SetScalarParameter(Row::rowStartAngle, q * 180 / kPi);
  for (const Case& c : cases) {
    cyclic.SetCommandParameter(Row::rowAxisType, Utf16(c.axis).GetString());
    EXPECT_EQ(Utf8(cyclic.GetCommandParameter(Row::rowAxisType)), c.axis);
    // The start angle takes effect at the reset. The update of 0 ms then rebuilds the matrix with
    // the new axis without turning any further.
    cyclic.OnUpdateFrame(nullptr, 0, S3DSceneComposer::seekJumpReset);
    cyclic.OnUpdate(nullptr, nullptr, 0);
    const S4DMatrix& m = cyclic.GetInstanceMatrix();
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(m.At(k / 3, k % 3), c.expected[k], 1e-6) << c.axis << " " << k;
    }
    // The last row must stay 0 … 1 for the matrix to remain affine.
    EXPECT_EQ(m.m41, 0.0f);
    EXPECT_EQ(m.m44, 1.0f);
  }
  // The fixed rotation comes before the turn: turn about z after a
  // quarter turn about x maps the instance's y axis to the item's z.
  cyclic.SetCommandParameter(Row::rowAxisType, u"axis_z");
  cyclic.SetVectorParameter(Row::rowZoom, {1, 1, 1});
  cyclic.SetMatrixParameter(Row::rowRotation, {1, 0, 0, 0, 0, -1, 0, 1, 0});
  // No reset is needed: the angle is still the quarter turn left by the loop, and 0 ms add nothing
  // to it.
  cyclic.OnUpdate(nullptr, nullptr, 0);
  const S4DMatrix& m = cyclic.GetInstanceMatrix();
  EXPECT_NEAR(m.m32, 1.0, 1e-6);
  EXPECT_NEAR(m.m13, 1.0, 1e-6) << "z goes to −y under Rx, then to x under the turn about z";
  // The row gives back the fixed rotation alone, without the turn or the zoom that went into the
  // instance matrix.
  EXPECT_EQ(cyclic.GetMatrixParameter(Row::rowRotation).m23, -1.0);
}

TEST_F(Cyclic, AxisNamesValidationAndEnumeration) {
  cyclic.SetCommandParameter(Row::rowAxisType, u"axis_y");
  cyclic.SetCommandParameter(Row::rowAxisType, u"axis_w");
  cyclic.SetCommandParameter(Row::rowAxisType, nullptr);
  EXPECT_EQ(Utf8(cyclic.GetCommandParameter(Row::rowAxisType)), "axis_y") << "unknown names leave the type";
  // The vector row counts as valid just while the axis type is "vector". The document test below
  // relies on this when it looks for the row in the written text.
  EXPECT_FALSE(cyclic.IsParameterValidation(Row::rowAxisVector));
  EXPECT_TRUE(cyclic.IsParameterValidation(Row::rowAxisType));
  cyclic.SetCommandParameter(Row::rowAxisType, u"vector");
  EXPECT_TRUE(cyclic.IsParameterValidation(Row::rowAxisVector));
  SSystem::SObjectArray<SSystem::SString> names;
  EXPECT_TRUE(cyclic.GetParameterEnumeration(Row::rowAxisType, names));
  ASSERT_EQ(names.GetLength(), 4u);
  EXPECT_EQ(Utf8(names[3]->GetString()), "vector");
  EXPECT_FALSE(cyclic.GetParameterEnumeration(Row::rowPath, names));
}

TEST_F(Cyclic, TransparencyAndColoursPackIntoTheInstanceColour) {
  // The opacity is (1 − transparency) × 255 to the nearest whole number: 0.5 gives 127.5 and
  // becomes 128, 0.25 gives 191.25 and becomes 191. Values outside 0 to 1 are clamped, so −1 is
  // opaque and 2 invisible.
  struct Case {
    double transparency;
    uint32_t opacity;
  } cases[] = {{0, 255}, {1, 0}, {0.5, 128}, {0.25, 191}, {-1, 255}, {2, 0}, {1.0 / 255, 254}};
  for (const Case& c : cases) {
    cyclic.SetScalarParameter(Row::rowTransparency, c.transparency);
    EXPECT_EQ(cyclic.GetColorEffect().rgbMul >> 24, c.opacity) << c.transparency;
    if (c.transparency >= 0 && c.transparency <= 1) {
      // The value is held in a byte, so it returns within one step of 1/255: 0.5 is stored as 128
      // and reads back as about 0.498.
      EXPECT_NEAR(cyclic.GetScalarParameter(Row::rowTransparency), c.transparency, 1.0 / 255) << c.transparency;
    }
  }
  cyclic.SetScalarParameter(Row::rowTransparency, 0.5);
  cyclic.SetVectorParameter(Row::rowColorMul, {255, 0, 0});
  // Opacity takes the top byte, followed by red, green and blue. Setting the colour must replace
  // the lower three bytes and leave the 0x80 alone.
  EXPECT_EQ(cyclic.GetColorEffect().rgbMul, 0x80FF0000u) << "the opacity byte is kept";
  cyclic.SetVectorParameter(Row::rowColorAdd, {1, 2, 3});
  EXPECT_EQ(cyclic.GetColorEffect().rgbAdd, 0x00010203u) << "the adder's alpha is 0";
  const S3DVector mul = cyclic.GetVectorParameter(Row::rowColorMul);
  EXPECT_EQ(mul.x, 255);
  EXPECT_EQ(mul.y, 0);
}

TEST_F(Cyclic, WithoutAPathOrWithOneRecordTheInstanceOnlyTurnsAtItsPosition) {
  cyclic.SetVectorParameter(Row::rowPosition, {4, 5, 6});
  cyclic.SetScalarParameter(Row::rowSpeed, 90);
  // Both passes use the same controller, so the angles add up: two seconds at 90° a second make
  // the half turn checked after the loop.
  for (int records : {0, 1}) {
    if (records == 1) {
      // A single record forms no segment. It lies at the origin, so staying at (4, 5, 6) shows
      // that it is ignored in favour of the position row.
      SetPath(StraightPath(1));
    }
    cyclic.OnUpdate(nullptr, nullptr, 1000);
    ExpectPoint(Where(), 4, 5, 6, 0, "records " + std::to_string(records));
  }
  EXPECT_NEAR(cyclic.GetInstanceMatrix().m22, -1.0, 1e-6) << "turned a half turn about x";
  EXPECT_NEAR(cyclic.GetInstanceMatrix().m33, -1.0, 1e-6);
}

TEST_F(Cyclic, BackAndForthLoopsRunOutAndBackAlongThePath) {
  SetPath(StraightPath(4));  // points at x = 0, 3, 6, 9; each straight segment linear in t
  // A position far from the path shows that the path replaces it: were the two added, x would be
  // near 100.
  cyclic.SetVectorParameter(Row::rowPosition, {100, 100, 100});
  // With a loop time of 10, the way back mirrors the way out: clock 17.5 counts as 20 − 17.5 =
  // 2.5, a quarter of the path, or 0.75 of its three segments, hence x = 2.25.
  struct Case {
    double clock;
    double x;
  } cases[] = {{5, 4.5}, {15, 4.5}, {10, 9}, {0, 0}, {2.5, 2.25}, {17.5, 2.25}, {20, 0}, {25, 4.5}};
  for (const Case& c : cases) {
    At(c.clock);
    ExpectPoint(Where(), c.x, 0, 0, 1e-5, "clock " + std::to_string(c.clock));
  }
  // This reads the clock left by the last case, 25, less the doubled loop of 20. Adding a case to
  // the end of the table changes the expected value.
  EXPECT_EQ(cyclic.GetClock(), 5.0) << "a clock past the doubled loop wraps";
  // Restarting loops jump back to the start after one loop time.
  cyclic.SetBooleanParameter(Row::rowBackAndForth, false);
  At(12.5);
  EXPECT_EQ(cyclic.GetClock(), 2.5);
  ExpectPoint(Where(), 2.25, 0, 0, 1e-5, "restart");
  // A clock before the start extrapolates the first segment instead of
  // reading before the records.
  At(-1);
  // One second before the start is −0.1 of the path, or −0.3 segments of length 3, hence −0.9. A
  // clock wrapped into the loop would give 8.1 instead.
  ExpectPoint(Where(), -0.9, 0, 0, 1e-5, "negative clock");
}

TEST_F(Cyclic, ALoopTimeOfZeroStaysOnTheFirstRecord) {
  SetPath(StraightPath(4));
  // Tiny and negative loop times are treated like zero: the clock is held at 0, so no position is
  // derived by dividing by them.
  for (double loop : {0.0, 1e-6, -3.0}) {
    cyclic.SetScalarParameter(Row::rowLoopTime, loop);
    At(0);
    for (int i = 0; i < 3; ++i) {
      cyclic.OnUpdate(nullptr, nullptr, 700);
      EXPECT_EQ(cyclic.GetClock(), 0.0) << loop;
      ExpectPoint(Where(), 0, 0, 0, 0, "loop " + std::to_string(loop));
    }
  }
}

TEST_F(Cyclic, MotionAlongCurvedLoopsMatchesTheReference) {
  struct Case {
    const char* setup;  // loop, back and forth, speed, start clock
    const char* frames;
    std::vector<std::string> records;
  } cases[] = {
      {"10,1,45,0", "frames=1000,2500,5000,7000,3300,16",
       {"0,0,0,-1,0,0,1,0,0", "3,1,0,2,1,0,4,1,0", "6,0,2,5,0,2,7,0,2"}},
      {"4,0,-33.5,1.5", "frames=16,17,1000,3000,2999,5",
       {"1,2,3,1,2,2,1,2,4", "-2,0.5,1,-1,0,0,-3,1,2", "0,-4,0,1,-4,0,-1,-4,0", "5,5,5,4,4,4,6,6,6"}},
      {"2.5,1,720,0", "frames=400,400,400,400,400,400,400", {"0,0,0,0,0,0,0,5,0", "0,0,5,0,5,5,0,0,5"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {c.setup, c.frames};
    args.insert(args.end(), c.records.begin(), c.records.end());
    std::string output;
    // The script receives the same setup, frames and records. It prints the word "text" with the
    // path's Base64 form, then five numbers for each frame: angle, clock, x, y and z.
    ASSERT_EQ(ZorvikTest::RunPythonScript(
                  ZorvikTest::TestSourceFile("common/zorvikgl/scene/instancing/cyclic_reference.py"), args, output),
              0)
        << output;
    std::istringstream lines(output);
    std::string word, text;
    lines >> word >> text;
    ASSERT_EQ(word, "text") << output;

    // A new controller for each case keeps angle, clock and rows from carrying over to the next.
    S3DCyclicInstanceController controller;
    double loop = 0, back = 0, speed = 0, start = 0;
    ASSERT_EQ(std::sscanf(c.setup, "%lf,%lf,%lf,%lf", &loop, &back, &speed, &start), 4);
    controller.SetScalarParameter(Row::rowLoopTime, loop);
    controller.SetBooleanParameter(Row::rowBackAndForth, back != 0);
    controller.SetScalarParameter(Row::rowSpeed, speed);
    controller.SetScalarParameter(Row::rowStartClock, start);
    // The path comes from the script's text rather than from records built here, so both sides
    // compute from the same bytes.
    controller.SetCommandParameter(Row::rowPath, Utf16(text).GetString());
    ASSERT_EQ(controller.GetPath().GetCount(), c.records.size()) << "the reference's own Base64 decodes";
    EXPECT_EQ(Utf8(controller.GetCommandParameter(Row::rowPath)), text);
    // Puts the start clock in force before the first frame. The second case starts at 1.5, and
    // without the reset its clocks would not match.
    controller.OnUpdateFrame(nullptr, 0, S3DSceneComposer::seekJumpReset);
    // Drops the seven characters of "frames=" and leaves the comma-separated milliseconds.
    std::istringstream frames(std::string(c.frames).substr(7));
    std::string ms;
    int frame = 0;
    while (std::getline(frames, ms, ',')) {
      controller.OnUpdate(nullptr, nullptr, static_cast<uint32_t>(std::stoul(ms)));
      double angle = 0, clock = 0, x = 0, y = 0, z = 0;
      lines >> angle >> clock >> x >> y >> z;
      // Stops the test if the script printed fewer lines than there are frames, instead of
      // comparing zeros.
      ASSERT_TRUE(lines) << output;
      const std::string what = std::string(c.setup) + " frame " + std::to_string(frame++);
      EXPECT_NEAR(controller.GetAngle(), angle, 1e-12) << what;
      EXPECT_NEAR(controller.GetClock(), clock, 1e-12) << what;
      // The tolerance is wider than for angle and clock because the matrix holds floats, while
      // those two are compared as doubles.
      ExpectPoint(TranslationOf(controller.GetInstanceMatrix()), x, y, z, 2e-6, what);
    }
  }
}

TEST_F(Cyclic, ADocumentDrivesTheInstanceOfItsItem) {
  std::vector<uint8_t> block = Block(StraightPath(4));
  SSystem::SString text;
  text.EncodeBase64(block.data(), static_cast<unsigned>(block.size()));
  CyclicComposer document;
  std::unique_ptr<Composition> composition(document.Instantiate(CompositionWith(
      "<target id='t'><controllers>"
      "<cyclic_instance id='c'><transparency value='0.5'/><rot_axis_type value='vector'/>"
      "<rot_axis_vec value='0 1 0'/><rot_speed value='90'/><move_duration value='10'/>"
      "<path_curve value='" +
      Utf8(text.GetString()) +
      "'/></cyclic_instance>"
      "</controllers></target>")));
  ASSERT_NE(composition, nullptr);
  auto* target = vkl_cast<TargetItem>(composition->FindItem(u"t"));
  ASSERT_NE(target, nullptr);
  ASSERT_EQ(target->GetControllerCount(), 1u);
  auto* controller = vkl_cast<S3DCyclicInstanceController>(target->GetController(0));
  ASSERT_NE(controller, nullptr);
  EXPECT_EQ(controller->GetPath().GetCount(), 4u);
  // Five seconds at 90° a second are 450°, which wraps to a quarter turn. The clock reaches 5 of
  // 10, the middle of a path from x = 0 to 9.
  for (int i = 0; i < 5; ++i) {
    target->UpdateControllers(nullptr, 1000);
  }
  // The item gathers its controllers' instances here, after clearing those of the last frame.
  // Without this call the collected arrays would still be empty.
  target->PrepareFrame(nullptr);
  ASSERT_EQ(target->instancing.m_arrayCollectedMatrices.GetLength(), 1u);
  const S4DMatrix& m = target->instancing.m_arrayCollectedMatrices[0];
  EXPECT_NEAR(m.m14, 4.5, 1e-5) << "clock 5 of a back-and-forth loop of 10 on four records";
  EXPECT_NEAR(m.m13, 1.0, 1e-6) << "a quarter turn about y after 5 s at 90°/s";
  EXPECT_EQ(target->instancing.m_arrayCollectedColours[0].rgbMul >> 24, 128u);
  const std::string written = Written(*target);
  EXPECT_NE(written.find("rot_axis_vec"), std::string::npos) << written;
  EXPECT_NE(written.find(Utf8(text.GetString())), std::string::npos) << written;

  controller->SetCommandParameter(Row::rowAxisType, u"axis_x");
  // The vector's value is still held by the controller. Changing the axis type makes its row
  // invalid, and that keeps it out of the text.
  EXPECT_EQ(Written(*target).find("rot_axis_vec"), std::string::npos) << "written only for the vector axis";
}

}  // namespace
