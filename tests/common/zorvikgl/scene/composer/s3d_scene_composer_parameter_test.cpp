// Composer parameters: the text forms of every type code, binary transfers
// by size, pose texts and pose handles (against the reference script),
// descriptor tables and their chained look-up, and the parameter elements.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_string_parser.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_camera_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_light_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_model_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_space_serializer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_text_forms.h"
#include "composer_test_support.h"

namespace {

using namespace ComposerTest;

// Takes whatever is left on the line, so callers must have read the leading fields off the stream
// first. A line with nothing left gives an empty vector.
std::vector<double> ReadHexReals(std::istringstream& line) {
  std::vector<double> values;
  for (std::string token; line >> token;) {
    values.push_back(ZorvikTest::HexReal(token));
  }
  return values;
}

// The values a property set holds at the index of type code kind.
std::vector<double> StoredValues(TableProperty& property, int kind) {
  const uint32_t i = static_cast<uint32_t>(kind);
  switch (kind) {
    case 0:
    case 4: {
      // The copy is held in a local so that its address stays valid while the nine doubles are
      // taken as one run starting at m11. This relies on the matrix being nine doubles in a row
      // with no padding, the 72 bytes that the binary test below also counts on.
      const S3DMatrix m = property.GetMatrixParameter(i);
      return std::vector<double>(&m.m11, &m.m11 + 9);
    }
    case 1:
    case 2:
    case 3:
    case 5: {
      const S3DVector v = property.GetVectorParameter(i);
      return {v.x, v.y, v.z};
    }
    case 6: return {property.GetScalarParameter(i)};
    case 7: return {static_cast<double>(property.GetIntegerParameter(i))};
    case 8: return {property.GetBooleanParameter(i) ? 1.0 : 0.0};
    // Asking for the count first keeps the look-up from inserting an empty entry, which operator[]
    // alone would do. Without that, reading a value for comparison would change the set under
    // test.
    default: return property.m_reals.count(i) ? property.m_reals[i] : std::vector<double>{};
  }
}

// The number of values must fit the code: nine for 0 and 4, one for 7 and 8, three for every other
// code from 0 up. There is no length check here. A negative code stores nothing, so a script line
// with such a code can still go through the same path.
void StoreValues(TableProperty& property, int kind, const std::vector<double>& v) {
  const uint32_t i = static_cast<uint32_t>(kind);
  if (kind == 0 || kind == 4) {
    property.SetMatrixParameter(i, {v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]});
  } else if (kind == 7) {
    property.SetIntegerParameter(i, static_cast<int32_t>(v[0]));
  } else if (kind == 8) {
    property.SetBooleanParameter(i, v[0] != 0.0);
  } else if (kind >= 0) {
    property.SetVectorParameter(i, {v[0], v[1], v[2]});
  }
}

// The order of the members matters: the property holds a pointer into poses.library, so it is
// declared after poses and destroyed before it, and the engine scope is set up first and outlives
// both. Each test gets a fixture of its own, but within a test the values set for one script line
// are still there for the next.
class ComposerParameterReference : public ::testing::Test {
 protected:
  EngineScope engine;
  PoseFixture poses;
  TableProperty property{EveryTypeTable(), &poses.library};
};

// Every accepted text sets its numbers exactly; a refused one (eight numbers
// for a matrix, "TRUE", a comma between vector numbers …) changes nothing.
TEST_F(ComposerParameterReference, SetParameterTextAcceptsAndRefusesAsTheTable) {
  int cases = 0;
  for (const std::string& text : ReferenceLines({"texts"})) {
    std::istringstream line(text);
    std::string kind, hex;
    int type, ok;
    // The script mixes lines of several kinds, and the first word tells them apart. Each test
    // takes its own kind and passes over the others.
    line >> kind;
    if (kind != "set") {
      continue;
    }
    line >> type >> hex >> ok;
    const std::u16string input = FromHex(hex);
    // A negative code cannot serve as an index, so those lines use index 99 instead.
    const uint32_t index = type >= 0 ? static_cast<uint32_t>(type) : 99;
    // Taken before the call, because a refused text has to leave exactly these numbers. They may
    // come from an earlier line of the script rather than from the start of the test, since the
    // property is shared by all lines.
    const std::vector<double> before = type >= 0 && type <= 15 ? StoredValues(property, type) : std::vector<double>{};
    EXPECT_EQ(property.SetParameterText(type, index, input.c_str()), ok != 0) << text;
    ++cases;
    // Codes 9 to 12 are not compared as numbers, so only the returned flag is checked for them
    // here. The texts of 9 and 10 are looked at once, after the loop.
    if (type < 0 || type > 15 || (type >= 9 && type <= 12)) {
      continue;
    }
    // The expected numbers are read only for an accepted text. The comparison is of exact doubles,
    // with no tolerance, which is why the script gives them in hexadecimal.
    const std::vector<double> expected = ok ? ReadHexReals(line) : before;
    EXPECT_EQ(StoredValues(property, type), expected) << text;
  }
  // Guards against a script that yields no lines, with which the loop would pass without testing
  // anything. The other script tests demand an exact count, so adding a line of their kind means
  // changing that number too.
  EXPECT_GT(cases, 70);
  // Both texts are those left by the last accepted line of each code, so the order of the script's
  // lines matters to them.
  EXPECT_EQ(property.m_texts[10], u"");  // the empty command text was taken
  EXPECT_EQ(property.m_texts[9], u"axis_y");
}

TEST_F(ComposerParameterReference, GetParameterTextWritesTheFormOfEachCode) {
  int cases = 0;
  for (const std::string& text : ReferenceLines({"texts"})) {
    std::istringstream line(text);
    std::string kind, hex;
    int type;
    line >> kind;
    if (kind != "get") {
      continue;
    }
    line >> type >> hex;
    std::vector<double> values;
    // Integers and booleans stand in the script as plain decimal numbers; the other codes give
    // hexadecimal reals up to the end of the line.
    if (type == 7 || type == 8) {
      long long value;
      line >> value;
      values.push_back(static_cast<double>(value));
    } else {
      values = ReadHexReals(line);
    }
    StoreValues(property, type, values);
    // Starting from a text that is not empty shows that the call replaces the old content and does
    // not append to it, also where the expected text is empty.
    SSystem::SString out(u"stale");
    property.GetParameterText(out, type, type >= 0 ? static_cast<uint32_t>(type) : 99);
    EXPECT_EQ(std::u16string(out.GetString()), FromHex(hex)) << text;
    ++cases;
  }
  EXPECT_EQ(cases, 41);
}

TEST_F(ComposerParameterReference, TextsOfTheBinaryTypesRoundTripThroughTheParameter) {
  const char16_t* text = u"1.5 -2 3.25 4";
  ASSERT_TRUE(property.SetParameterText(14, 14, text));
  SSystem::SString out;
  property.GetParameterText(out, 14, 14);
  // Each number in the engine's shortest real form.
  EXPECT_EQ(std::u16string(out.GetString()), u"1.5 -2. 3.25 4.");
  // Code 15 needs two numbers, so a single one is refused. Nothing was stored for it before, and
  // the unset value then reads as two zeros.
  EXPECT_FALSE(property.SetParameterText(15, 15, u"1"));
  property.GetParameterText(out, 15, 15);
  EXPECT_EQ(std::u16string(out.GetString()), u"0. 0.");
}

// Binary transfers by size: a wrong count moves nothing; a command text
// goes out cut to size / 2 − 1 units and a zero ("abc" into 4 bytes is "a"
// and the zero, 4 bytes).
TEST_F(ComposerParameterReference, BinaryTransfersGoBySize) {
  // Both command codes hold the same text, so the check in the loop can work out the expected
  // units from "abc" for either of them.
  for (uint32_t i = 9; i <= 10; ++i) {
    property.SetCommandParameter(i, u"abc");
  }
  property.vectorXStorage = false;
  int cases = 0;
  for (const std::string& text : ReferenceLines({"texts"})) {
    std::istringstream line(text);
    std::string kind, hex;
    int type;
    uint32_t size, result;
    line >> kind;
    if (kind != "bin") {
      continue;
    }
    line >> type >> size >> hex >> result;
    const uint32_t index = type >= 0 ? static_cast<uint32_t>(type) : 99;
    // The sizes in the script must not exceed these 160 bytes, since the call is told the script's
    // size and not the buffer's.
    unsigned char buffer[160];
    std::memset(buffer, 0xCD, sizeof buffer);
    EXPECT_EQ(property.GetBinaryParameter(buffer, size, index), result) << text;
    // The fill byte must survive from the result onwards. For a refused transfer the result is 0,
    // so this goes over the whole buffer and shows that nothing at all was written.
    for (uint32_t b = result; b < sizeof buffer; ++b) {
      ASSERT_EQ(buffer[b], 0xCD) << text << " wrote past its result at " << b;
    }
    // The result counts bytes with the closing zero included. A result of 6 is three units: 6 / 2
    // − 1 = 2 units of text, "ab", and the zero. A result of 8 holds all of "abc" and its zero.
    if ((type == 9 || type == 10) && result != 0) {
      std::u16string got(result / 2, u'\0');
      std::memcpy(got.data(), buffer, result);
      EXPECT_EQ(got, std::u16string(u"abc").substr(0, result / 2 - 1) + u'\0') << text;
    }
    ++cases;
  }
  EXPECT_EQ(cases, 15 * 12);
  char16_t four[2];
  ASSERT_EQ(property.GetBinaryParameter(four, 4, 10), 4u);
  EXPECT_EQ(four[0], u'a');
  EXPECT_EQ(four[1], u'\0');
}

TEST_F(ComposerParameterReference, CommandBytesNeedAZeroWithinTheCount) {
  int cases = 0;
  for (const std::string& text : ReferenceLines({"texts"})) {
    std::istringstream line(text);
    std::string kind, units;
    int type;
    uint32_t size, result;
    line >> kind;
    if (kind != "binset") {
      continue;
    }
    line >> type >> size >> units >> result;
    // Units the script does not list stay 'x', so a zero is found only where the script puts one.
    // The array bounds the script to 16 units, or a size of 32 bytes.
    std::vector<char16_t> data(16, u'x');
    std::istringstream list(units);
    size_t n = 0;
    for (std::string unit; std::getline(list, unit, ',');) {
      // The list is hexadecimal units between commas, with "z" for a zero: "61,z" gives 'a', a
      // zero and then fourteen 'x'.
      data[n++] = unit == "z" ? u'\0' : static_cast<char16_t>(std::stoi(unit, nullptr, 16));
    }
    // Passed unaligned, as bytes in a record may be.
    std::vector<unsigned char> bytes(size + 1);
    std::memcpy(bytes.data() + 1, data.data(), size);
    // The entry of the line before is removed, so that a count of 0 after a refused call proves
    // that this call stored nothing.
    property.m_texts.erase(10);
    EXPECT_EQ(property.SetBinaryParameter(10, bytes.data() + 1, size), result) << text;
    if (result != 0) {
      // The result covers the text and its zero in bytes, so a result of 4 means 4 / 2 − 1 = 1
      // unit of text. Bytes after the zero are not part of it.
      EXPECT_EQ(property.m_texts[10], std::u16string(data.data(), result / 2 - 1)) << text;
    } else {
      EXPECT_EQ(property.m_texts.count(10), 0u) << text;
    }
    ++cases;
  }
  EXPECT_EQ(cases, 32);
}

TEST_F(ComposerParameterReference, NumbersMoveAsTheirRecordsAndBooleansAsOneByte) {
  const S3DMatrix m{1, 2, 3, 4, 5, 6, 7, 8, 9};
  // 72 bytes are nine doubles of 8 bytes. The transfer takes that size exactly; one byte less is
  // refused further down.
  ASSERT_EQ(property.SetBinaryParameter(4, &m, 72), 72u);
  S3DMatrix back{};
  ASSERT_EQ(property.GetBinaryParameter(&back, 72, 4), 72u);
  EXPECT_EQ(std::memcmp(&m, &back, 72), 0);
  EXPECT_EQ(property.SetBinaryParameter(4, &m, 71), 0u);
  // A non-zero byte other than 1 shows that the value is kept as a truth value and not as the
  // byte: 7 goes in and 1 comes back. The 0xFF in the receiving byte makes sure that the 1 was
  // really written.
  const uint8_t yes = 7;
  ASSERT_EQ(property.SetBinaryParameter(8, &yes, 1), 1u);
  uint8_t out = 0xFF;
  ASSERT_EQ(property.GetBinaryParameter(&out, 1, 8), 1u);
  EXPECT_EQ(out, 1);
  const int32_t value = -77;
  ASSERT_EQ(property.SetBinaryParameter(7, &value, 4), 4u);
  EXPECT_EQ(property.GetIntegerParameter(7), -77);
  // Code 12 has no binary form, so both directions return 0.
  EXPECT_EQ(property.SetBinaryParameter(12, &value, 4), 0u);
  EXPECT_EQ(property.GetBinaryParameter(&out, 1, 12), 0u);
}

TEST_F(ComposerParameterReference, PoseTextsParseAsTheTable) {
  int cases = 0;
  for (const std::string& text : ReferenceLines({"texts"})) {
    std::istringstream line(text);
    std::string kind, hex, name, time, next, nextTime, blend;
    line >> kind;
    if (kind != "pose") {
      continue;
    }
    // An absent name still needs a token of its own on the line, because >> skips white space and
    // would otherwise take the next field in its place. Such a token decodes to an empty text,
    // which stands for handle 0.
    line >> hex >> name >> time >> next >> nextTime >> blend;
    // Every field starts with a value of its own, so a field that the parser leaves untouched
    // shows up as one of these numbers instead of passing for a zero.
    POSE value{1, 2, 3.0, 4.0, 5.0};
    property.ParsePoseText(value, FromHex(hex).c_str());
    const std::u16string first = FromHex(name);
    const std::u16string second = FromHex(next);
    EXPECT_EQ(value.hPose, first.empty() ? 0u : poses.Handle(first.c_str())) << text;
    EXPECT_EQ(value.hNextPose, second.empty() ? 0u : poses.Handle(second.c_str())) << text;
    EXPECT_EQ(value.dTime, ZorvikTest::HexReal(time)) << text;
    EXPECT_EQ(value.dNextTime, ZorvikTest::HexReal(nextTime)) << text;
    EXPECT_EQ(value.dBlend, ZorvikTest::HexReal(blend)) << text;
    ++cases;
  }
  EXPECT_EQ(cases, 18);
}

TEST_F(ComposerParameterReference, PoseValuesFormatAsTheTable) {
  int cases = 0;
  for (const std::string& text : ReferenceLines({"texts"})) {
    std::istringstream line(text);
    std::string kind, name, time, next, nextTime, blend, hex;
    line >> kind;
    if (kind != "posefmt") {
      continue;
    }
    line >> name >> time >> next >> nextTime >> blend >> hex;
    const std::u16string first = FromHex(name);
    const std::u16string second = FromHex(next);
    // The script gives each name followed by its time, while the record holds both handles first
    // and the times and the blend after them. The fields are therefore reordered here.
    const POSE value{first.empty() ? 0u : poses.Handle(first.c_str()), second.empty() ? 0u : poses.Handle(second.c_str()),
                     ZorvikTest::HexReal(time), ZorvikTest::HexReal(nextTime), ZorvikTest::HexReal(blend)};
    SSystem::SString out(u"stale");
    property.FormatPoseText(out, value);
    EXPECT_EQ(std::u16string(out.GetString()), FromHex(hex)) << text;
    ++cases;
  }
  EXPECT_EQ(cases, 8);
}

// ---- pose handles

TEST(ComposerPoseHandles, AHandleNamesItsPoseWhileItLivesAndNothingAfter) {
  EngineScope engine;
  // Made with new so that the pose can end in the middle of the test while its handle is still
  // held.
  auto* pose = new S3DModelPose;
  const uint32_t handle = POSE::HandleOf(pose);
  EXPECT_NE(handle, 0u);
  // Asking again for a live pose gives the number it already has; it is not registered twice.
  EXPECT_EQ(POSE::HandleOf(pose), handle);
  EXPECT_EQ(POSE::PoseOf(handle), pose);
  EXPECT_EQ(POSE::HandleOf(nullptr), 0u);
  EXPECT_EQ(POSE::PoseOf(0), nullptr);
  delete pose;
  EXPECT_EQ(POSE::PoseOf(handle), nullptr);
  // A new pose never takes a number given before, even at the same address.
  auto* again = new S3DModelPose;
  const uint32_t other = POSE::HandleOf(again);
  EXPECT_NE(other, handle);
  EXPECT_EQ(POSE::PoseOf(handle), nullptr);
  EXPECT_EQ(POSE::PoseOf(other), again);
  delete again;
}

TEST(ComposerPoseHandles, MadeUpNumbersAreNoPoseAndRawPoseBytesAreChecked) {
  EngineScope engine;
  PoseFixture poses;
  TableProperty property(EveryTypeTable(), &poses.library);
  for (uint32_t made : {0x1u, 0x7FFFFFFFu, 0xDEADBEEFu, 0xFFFFFFFFu}) {
    // A small number such as 1 could really have been given to one of the fixture's poses, so
    // numbers that match a live handle are left out.
    if (made != poses.Handle(u"walk") && made != poses.Handle(u"run") && made != poses.Handle(u"idle")) {
      EXPECT_EQ(POSE::PoseOf(made), nullptr) << made;
    }
  }
  // The first handle names no pose and the second one does. Storing the bytes turns the first into
  // 0 and keeps the second handle and the blend as they are, so one bad handle does not make the
  // whole transfer fail.
  const POSE raw{0xDEADBEEF, poses.Handle(u"run"), 1.0, 2.0, 0.5};
  ASSERT_EQ(property.SetBinaryParameter(11, &raw, sizeof raw), 32u);
  const POSE stored = property.GetPoseParameter(11);
  EXPECT_EQ(stored.hPose, 0u);
  EXPECT_EQ(stored.hNextPose, poses.Handle(u"run"));
  EXPECT_EQ(stored.dBlend, 0.5);
  POSE out{};
  ASSERT_EQ(property.GetBinaryParameter(&out, 32, 11), 32u);
  // Comparing bytes is valid because the record has no padding: two 4-byte handles and three
  // 8-byte reals make up the 32 bytes.
  EXPECT_EQ(std::memcmp(&out, &stored, 32), 0);
}

// Handles of poses that come and go do not pile up: the table sweeps the
// dead ones as it grows.
TEST(ComposerPoseHandles, TheTableStaysBoundedAsPosesComeAndGo) {
  EngineScope engine;
  std::vector<uint32_t> seen;
  for (int round = 0; round < 5000; ++round) {
    // The pose ends with each turn of the loop, so at most one of this test's 5000 handles is live
    // at a time. The table may keep some dead entries between sweeps, and the limit below allows
    // for that.
    S3DModelPose pose;
    seen.push_back(POSE::HandleOf(&pose));
  }
  EXPECT_LT(POSE::GetHandleTableSize(), 1000u);
  for (size_t i = 1; i < seen.size(); ++i) {
    // Strictly rising numbers also prove that none was given twice, although these poses may well
    // share one address.
    ASSERT_GT(seen[i], seen[i - 1]);
  }
}

// Threads registering, resolving and ending poses at once each see their
// own live poses under their numbers and nothing under the numbers of
// poses that ended.
TEST(ComposerPoseHandles, ThreadsRegisterAndResolveWhilePosesEnd) {
  EngineScope engine;
  // The threads only count mismatches, and the single expectation runs after all of them have been
  // joined.
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&wrong] {
      for (int round = 0; round < 300; ++round) {
        std::vector<std::unique_ptr<S3DModelPose>> live;
        std::vector<uint32_t> handles;
        for (int i = 0; i < 8; ++i) {
          // Each pose is allocated on its own, so its address, which the handle stands for, does
          // not move when the vector grows.
          live.push_back(std::make_unique<S3DModelPose>());
          handles.push_back(POSE::HandleOf(live.back().get()));
        }
        for (int i = 0; i < 8; ++i) {
          wrong += POSE::PoseOf(handles[i]) != live[i].get();
        }
        // All eight handles have to be resolved before this point, as the poses end here.
        // Afterwards each number must give null even while the other threads are registering new
        // poses, possibly at the addresses just freed.
        live.clear();
        for (uint32_t handle : handles) {
          wrong += POSE::PoseOf(handle) != nullptr;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  EXPECT_EQ(wrong.load(), 0);
}

// ---- descriptor tables

const DESCRIPTOR kRootRows[] = {
    {u"position", 1, 0, u"位置", nullptr, 0, 1},
    {u"rotation", 4, 0, nullptr, nullptr, 0, 1},
    {u"name", 10, 0, nullptr, nullptr, 0, 1},
};
// A table is its parent, its row count and its rows. Indices run from the root down: the root's
// rows are 0 to 2, the middle's 3 and 4, and the leaf's 5 to 7. The tests below use these numbers
// directly, so a row added here shifts all the later ones.
const TABLE kRoot = {nullptr, 3, kRootRows};
const DESCRIPTOR kMiddleRows[] = {
    {u"scale", 3, 0, nullptr, nullptr, 0, 1},
    {u"name", 9, 0x4, nullptr, nullptr, 0, 1},
};
// Repeats the root's "name" with another type code, so that a look-up from this table or the leaf
// has two rows to choose from.
const TABLE kMiddle = {&kRoot, 2, kMiddleRows};
const DESCRIPTOR kLeafRows[] = {
    {u"opacity", 6, 0x40 | 0x400, nullptr, u"help", 0.25, 0.75},
    {u"scale", 6, 0x100, nullptr, nullptr, 0, 1},
    {u"tag", 10, 0, nullptr, nullptr, 0, 1},
};
// Repeats the middle's "scale" as a scalar, so one identifier stands for different types depending
// on the table that is asked.
const TABLE kLeaf = {&kMiddle, 3, kLeafRows};

// Numbers of parameter texts as the engine's string parser reads them:
// each after white space and a sign, hexadecimal digits, exponents and
// radix suffixes included, up to the first that is missing.
std::vector<double> ParserNumbers(const char16_t* text, uint32_t most) {
  SSystem::SStringParser parser;
  parser.AttachString(text);
  std::vector<double> values;
  int type = 0;
  while (values.size() < most) {
    const double value = parser.NextRealNumber(&type, 0);
    if (type == SSystem::SStringParser::numberInvalid) {
      break;
    }
    values.push_back(value);
  }
  return values;
}

void ExpectNumbersAsTheParserReadsThem(const std::u16string& text) {
  constexpr uint32_t kCount = 4;
  double ours[kCount];
  // The array is not initialised, so only as many entries as the parser delivered may be looked
  // at. For "1 2 3" the call must return false, yet the three numbers before the gap must still
  // have been written.
  const bool read = ZorvikGL::S3DComposerText::ReadNumbers(text.c_str(), ours, kCount);
  const std::vector<double> expected = ParserNumbers(text.c_str(), kCount);
  EXPECT_EQ(read, expected.size() == kCount) << Utf8(text.c_str());
  for (size_t i = 0; i < expected.size(); ++i) {
    // Compared by bytes and not with ==, so that −0 and 0 count as different and a difference in
    // the last bit of rounding is caught.
    EXPECT_EQ(std::memcmp(&ours[i], &expected[i], sizeof(double)), 0)
        << Utf8(text.c_str()) << " #" << i << ": " << ours[i] << " against " << expected[i];
  }
}

TEST(ComposerNumberTexts, NumbersReadAsTheStringParserReadsThem) {
  EngineScope engine;
  // Among these are texts with too few numbers, one with five where only four are read, and
  // numbers a double cannot hold exactly: 9007199254740993 is 2^53 + 1 and has to be rounded the
  // same way by both readers.
  const char16_t* const cases[] = {
      u"1 2 3 4", u"  -0 +0 - 7\t.5", u"1.5 -2.25 1e3 4", u"12b 1h 7t 10o", u"0x10 1 2 3", u"1.5.3 1 2 3",
      u"1-2-3-4", u"0.0000000000000000000000001 1 2 3", u"12345678901234567890 1 2 3",
      u"9007199254740993 0.1 0.2 0.3", u"0000000000000000000000000012 1 2 3", u"1 2 3", u"", u"-", u"+ ",
      u"\u00A01\uFEFF2\u30003 4", u"3 4 5 6 7", u"1E-3 2e+2 3.e1 4", u"1,2,3,4", u"5. .5 1 2",
      u"0.1234567890123456789 1 2 3", u"1234567890123456789 1 2 3"};
  for (const char16_t* text : cases) {
    ExpectNumbersAsTheParserReadsThem(text);
  }
  // Random texts over the units that matter to either reader.
  static const char16_t kUnits[] = u"0123456789012345.-+  \t\u00A0eEbBhHtToOxa,\u3000";
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(29);
  for (int run = 0; run < 20000; ++run) {
    std::u16string text;
    const unsigned length = random() % 24;
    for (unsigned i = 0; i < length; ++i) {
      // The − 1 leaves out the literal's closing zero, which would otherwise end a text early.
      text.push_back(kUnits[random() % (sizeof(kUnits) / sizeof(kUnits[0]) - 1)]);
    }
    ExpectNumbersAsTheParserReadsThem(text);
  }
}

TEST(ComposerDescriptorTable, TheRootComesFirstAndDerivedRowsHideBaseRowsFromLookUp) {
  EXPECT_EQ(kLeaf.GetTotalCount(), 8u);
  EXPECT_EQ(kMiddle.GetTotalCount(), 5u);
  EXPECT_EQ(kLeaf.GetAncestorCount(), 5u);
  const char16_t* order[] = {u"position", u"rotation", u"name", u"scale", u"name", u"opacity", u"scale", u"tag"};
  for (uint32_t i = 0; i < 8; ++i) {
    ASSERT_NE(kLeaf.GetDescriptor(i), nullptr) << i;
    EXPECT_EQ(std::u16string(kLeaf.GetDescriptor(i)->pwszID), order[i]) << i;
  }
  EXPECT_EQ(kLeaf.GetDescriptor(8), nullptr);
  // This is the −1 of a failed look-up turned into an unsigned index; it gives null like any other
  // index past the end.
  EXPECT_EQ(kLeaf.GetDescriptor(0xFFFFFFFF), nullptr);
  EXPECT_EQ(kMiddle.GetDescriptor(5), nullptr);
  EXPECT_EQ(kLeaf.FindParameterID(u"scale"), 6);   // the leaf's row, not the middle's at 3
  EXPECT_EQ(kLeaf.FindParameterID(u"name"), 4);    // the middle's, not the root's at 2
  EXPECT_EQ(kMiddle.FindParameterID(u"scale"), 3);
  EXPECT_EQ(kRoot.FindParameterID(u"name"), 2);
  EXPECT_EQ(kLeaf.FindParameterID(u"position"), 0);
  EXPECT_EQ(kLeaf.FindParameterID(u"Position"), -1);
  EXPECT_EQ(kLeaf.FindParameterID(u"missing"), -1);
  EXPECT_EQ(kLeaf.FindParameterID(nullptr), -1);
}

// The index hashes an identifier by its length and three of its units: a
// text that agrees there with a row and differs anywhere else is no row.
TEST(ComposerDescriptorTable, ALookUpComparesEveryUnitOfTheIdentifier) {
  // The near texts keep the length of a row's identifier and change one unit in the middle.
  // Together they try different places, so some of them fall on units the hash does not read.
  const struct {
    const char16_t* id;
    int32_t index;
  } cases[] = {
      {u"position", 0}, {u"pXsition", -1}, {u"poXition", -1}, {u"posXtion", -1}, {u"positXon", -1},
      {u"positiXn", -1}, {u"opacity", 5},  {u"oXacity", -1},  {u"opaXity", -1},  {u"opacXty", -1},
      {u"opaciXy", -1},  {u"tag", 7},      {u"tXg", -1},      {u"scale", 6},     {u"sXale", -1},
      {u"scaXe", -1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kLeaf.FindParameterID(c.id), c.index) << Utf8(c.id);
  }
}

// A tag's text and its length: the look-up reads those units and no
// further, so one text answers as each of its beginnings would alone.
TEST(ComposerDescriptorTable, ATextAndLengthLookUpReadsThoseUnitsOnly) {
  const struct {
    const char16_t* text;
    size_t length;
    int32_t index;
  } cases[] = {
      {u"scaletag", 5, 6},    {u"scaletag", 8, -1},  // a row, then another row's identifier after it
      {u"tagged", 3, 7},      {u"tagged", 4, -1},    {u"tagged", 6, -1},
      {u"position", 3, -1},   {u"position", 7, -1},  // a row's beginning
      {u"positions", 8, 0},   {u"positions", 9, -1},  // one unit more than a row
      {u"opacity", 6, -1},    {u"opacity_", 7, 5},   {u"nameless", 4, 4},
      {u"missing", 7, -1},    {u"tag", 0, -1},       // no row; the empty text
  };
  for (const auto& c : cases) {
    // The same units closed by a zero. Both forms of the look-up must give the same answer, which
    // shows that the length alone ends the text in the first form.
    const std::u16string alone(c.text, c.length);
    EXPECT_EQ(kLeaf.FindParameterID(c.text, c.length), c.index) << Utf8(alone.c_str());
    EXPECT_EQ(kLeaf.FindParameterID(alone.c_str()), c.index) << Utf8(alone.c_str());
  }
  EXPECT_EQ(kLeaf.FindParameterID(nullptr, 3), -1);
}

// The linear look-up the index stands for: the most derived table first,
// each table's rows in order, the first equal identifier.
int32_t LinearFind(const TABLE& leaf, const std::u16string& id) {
  for (const TABLE* table = &leaf; table != nullptr; table = table->pParent) {
    uint32_t above = 0;
    for (const TABLE* up = table->pParent; up != nullptr; up = up->pParent) {
      above += up->nCount;
    }
    for (uint32_t i = 0; i < table->nCount; ++i) {
      // The null test has to come first, because comparing a string with a null pointer is
      // undefined.
      if (table->pDescriptors[i].pwszID != nullptr && id == table->pDescriptors[i].pwszID) {
        return static_cast<int32_t>(above + i);
      }
    }
  }
  return -1;
}

// Every identifier of the chain, and texts near them: a unit short, a unit
// more, another case, a unit changed, the empty text.
std::vector<std::u16string> IdentifiersAndNeighbours(const TABLE& leaf) {
  std::vector<std::u16string> ids{u"", u"x", u"controllers"};
  for (const TABLE* table = &leaf; table != nullptr; table = table->pParent) {
    for (uint32_t i = 0; i < table->nCount; ++i) {
      const char16_t* own = table->pDescriptors[i].pwszID;
      // Rows without identifier, or with an empty one, are passed over, since the steps below take
      // the first and last unit and need at least one.
      if (own == nullptr || own[0] == 0) {
        continue;
      }
      const std::u16string id = own;
      ids.push_back(id);
      ids.push_back(id.substr(0, id.size() - 1));
      ids.push_back(id + u"_");
      std::u16string upper = id;
      // A small letter becomes its capital and any other unit moves up by one, so the text always
      // differs from the row's. For "tag" the list gains "tag", "ta", "tag_", "Tag" and "tah". A
      // neighbour that happens to equal another row does no harm, as the expected answer comes
      // from the linear walk.
      upper[0] = static_cast<char16_t>(upper[0] >= u'a' && upper[0] <= u'z' ? upper[0] - 32 : upper[0] + 1);
      ids.push_back(upper);
      std::u16string changed = id;
      changed.back() = static_cast<char16_t>(changed.back() + 1);
      ids.push_back(changed);
    }
  }
  return ids;
}

void ExpectLooksUpAsTheChainReads(const TABLE& leaf, const char* name) {
  for (const std::u16string& id : IdentifiersAndNeighbours(leaf)) {
    EXPECT_EQ(leaf.FindParameterID(id.c_str()), LinearFind(leaf, id)) << name << ": " << Utf8(id.c_str());
  }
  uint32_t index = 0;
  std::vector<const TABLE*> chain;
  for (const TABLE* table = &leaf; table != nullptr; table = table->pParent) {
    // The walk goes from the leaf to the root, but indices count from the root, so each table is
    // put in front of those already found.
    chain.insert(chain.begin(), table);
  }
  for (const TABLE* table : chain) {
    for (uint32_t i = 0; i < table->nCount; ++i, ++index) {
      EXPECT_EQ(leaf.GetDescriptor(index), &table->pDescriptors[i]) << name << " #" << index;
    }
  }
  // The index has run on over all tables and now equals the total count, the first index without a
  // row.
  EXPECT_EQ(leaf.GetDescriptor(index), nullptr) << name;
}

// The item classes' chains (derived rows that repeat a base identifier
// included) and the test chain look up as the linear walk does.
TEST(ComposerDescriptorTable, LookUpsGiveTheFirstRowOfTheLinearWalk) {
  ExpectLooksUpAsTheChainReads(kLeaf, "test leaf");
  ExpectLooksUpAsTheChainReads(kMiddle, "test middle");
  ExpectLooksUpAsTheChainReads(S3DSceneComposer::ModelSerializer::kModelTable, "model");
  ExpectLooksUpAsTheChainReads(S3DSceneComposer::LightSerializer::kLightTable, "light");
  ExpectLooksUpAsTheChainReads(S3DSceneComposer::CameraSerializer::kCameraTable, "camera");
  ExpectLooksUpAsTheChainReads(S3DSceneComposer::SpaceSerializer::kSpaceTable, "space");
  // Rows without identifier stand in the index space and are never found.
  const DESCRIPTOR rows[] = {{nullptr, 1, 0, nullptr, nullptr, 0, 1}, {u"tag", 6, 0, nullptr, nullptr, 0, 1}};
  // Placed under the leaf, these rows get the indices 8 and 9. The row without identifier still
  // takes up 8, so "tag" is found at 9 and hides the leaf's own at 7.
  const TABLE table = {&kLeaf, 2, rows};
  EXPECT_EQ(table.FindParameterID(u"tag"), 9);
  EXPECT_EQ(table.GetDescriptor(8), &rows[0]);
  ExpectLooksUpAsTheChainReads(table, "with a row without identifier");
}

// Threads that make a table's index at once all get the same answers;
// the tables are new in each round, so every round races the first use.
TEST(ComposerDescriptorTable, ThreadsRacingTheFirstLookUpAgree) {
  // The answers worked out on the constant tables hold for the new ones too, because those are
  // built on the same rows in the same order.
  const std::vector<std::u16string> ids = IdentifiersAndNeighbours(kLeaf);
  std::vector<int32_t> expected;
  for (const std::u16string& id : ids) {
    expected.push_back(LinearFind(kLeaf, id));
  }
  constexpr int kThreads = 6;
  std::atomic<int> wrong{0};
  for (int round = 0; round < 40; ++round) {
    // Each table is declared before the one that points to it, so they are destroyed from the leaf
    // up and no parent goes before its child. The threads use them by reference and must have
    // ended before the round does.
    const std::unique_ptr<TABLE> root(new TABLE{nullptr, 3, kRootRows});
    const std::unique_ptr<TABLE> middle(new TABLE{root.get(), 2, kMiddleRows});
    const std::unique_ptr<TABLE> leaf(new TABLE{middle.get(), 3, kLeafRows});
    ZorvikTest::RunTogether(kThreads, [&](int t) {
      // Half the threads make the index through the descriptors first.
      if (t % 2 == 0 && leaf->GetDescriptor(7) != &kLeafRows[2]) {
        wrong.fetch_add(1);
      }
      for (size_t i = 0; i < ids.size(); ++i) {
        if (leaf->FindParameterID(ids[i].c_str()) != expected[i]) {
          wrong.fetch_add(1);
        }
      }
    });
  }
  EXPECT_EQ(wrong.load(), 0);
}

TEST(ComposerDescriptorTable, RangesAttributesAndTextsComeFromTheRow) {
  EngineScope engine;
  TableProperty property(&kLeaf);
  double lo = -1, hi = -1;
  EXPECT_TRUE(property.GetParameterRange(5, lo, hi));
  EXPECT_EQ(lo, 0.25);
  EXPECT_EQ(hi, 0.75);
  // Row 0 has bounds but its range is not in force, so the call returns false and still fills in
  // the row's 0. An index past the end, as in the next case, leaves the caller's variables alone.
  EXPECT_FALSE(property.GetParameterRange(0, lo, hi));
  EXPECT_EQ(lo, 0.0);
  lo = hi = 9;
  EXPECT_FALSE(property.GetParameterRange(8, lo, hi));
  EXPECT_EQ(lo, 9);
  EXPECT_EQ(property.GetParameterType(8), S3DSceneComposer::typeInvalid);
  EXPECT_EQ(property.GetParameterAttributes(8), 0u);
  EXPECT_EQ(std::u16string(property.GetParameterFriendlyName(0)), u"位置");
  EXPECT_EQ(std::u16string(property.GetParameterDescription(5)), u"help");
  EXPECT_EQ(property.GetParameterDescription(0), nullptr);
  EXPECT_EQ(property.GetCategoryName(0), nullptr);
}

// Rows with attrReadOnlyParam or attrEditorCommand are not written; reading
// takes every element whose tag is a parameter and that has a value.
TEST(ComposerParameterElements, WritingSkipsTheNoSerializeRowsAndReadingTakesValuesByIdentifier) {
  EngineScope engine;
  TableProperty property(&kLeaf);
  // Values are set by index, and two rows are left unset on purpose: "rotation" and the middle's
  // "scale" are written all the same.
  property.SetVectorParameter(0, {1, 2, 3});
  property.SetCommandParameter(4, u"north");
  property.SetScalarParameter(5, 0.5);
  property.SetCommandParameter(7, u"t");
  SSystem::SXMLDocument element;
  element.m_nKind = SSystem::SXMLDocument::nodeElement;
  element.m_strTag = u"options";
  property.WriteParameterElements(element);
  std::vector<std::u16string> tags;
  for (SSystem::SXMLDocument* child : element.m_arrayChildren) {
    tags.emplace_back(child->m_strTag.GetString());
  }
  // Writing goes by row and not by look-up, so hidden rows are written too: the middle's "scale"
  // appears, and "name" appears twice. The leaf's "opacity" and "scale" are the two rows left out
  // because of their attributes; the 0x4 on the middle's "name" does not stop it.
  EXPECT_EQ(tags, (std::vector<std::u16string>{u"position", u"rotation", u"name", u"scale", u"name", u"tag"}));
  EXPECT_EQ(std::u16string(element.m_arrayChildren[0]->GetAttrString(u"value").GetString()),
            u"1.000000 2.000000 3.000000");
  EXPECT_EQ(std::u16string(element.m_arrayChildren[4]->GetAttrString(u"value").GetString()), u"north");

  // Besides usable parameters, this holds a tag that is no parameter, a parameter without a value
  // and a bare text node. Reading has to pass over all three and still take the element that
  // follows.
  auto document = ParseXML(
      "<options><position value='4 5 6'/><opacity value='0.125'/><scale value='2 2 2'/><unknown value='1'/>"
      "<tag/><name value='south'/>text</options>");
  TableProperty other(&kLeaf);
  other.ReadParameterElements(*FirstElement(*document));
  EXPECT_EQ(other.GetVectorParameter(0).z, 6.0);
  EXPECT_EQ(other.GetScalarParameter(5), 0.125);  // reading makes no attribute test
  EXPECT_EQ(other.GetScalarParameter(6), 2.0);    // "scale" is the leaf's scalar row
  EXPECT_EQ(other.m_texts.count(7), 0u);
  EXPECT_EQ(other.m_texts[4], u"south");
}

}  // namespace
