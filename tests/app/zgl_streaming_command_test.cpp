// Command lines and the sound stream's pure rules: the word and its
// arguments, numbers as 32-bit values, the preset chosen for a rate, the
// packet size, and acknowledgement ids.
#include "app/zgl_streaming_command.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/zgl_media_streaming_instance.h"

namespace {

using SSystem::SString;
using ZorvikGL::StreamingCommandArguments;
using Instance = ZorvikGL::ZGLMediaStreamingServer::Instance;

// Flattens the container into key and value pairs in index order, so one EXPECT_EQ checks the
// contents, the count and the order together.
std::vector<std::pair<std::u16string, std::u16string>> ArgumentList(
    const StreamingCommandArguments& arguments) {
  std::vector<std::pair<std::u16string, std::u16string>> out;
  for (unsigned i = 0; i < arguments.GetLength(); ++i) {
    out.emplace_back(arguments.GetKeyAt(i).GetString(), arguments.GetValueAt(i).GetString());
  }
  return out;
}

TEST(StreamingCommandLine, SplitsTheWordAndItsArguments) {
  // Expected pairs are listed in key order, not line order: "freq=44100 ch=1" comes back as ch,
  // then freq. A repeated key keeps its last value, and the first '=' splits, so "key=a=b,c"
  // yields "a=b,c". Pieces without a usable key or value, such as "lonely", "(x)=1", "=7" and "a="
  // before blanks, are dropped without failing the line. U+00A0 and U+FEFF count as blanks.
  struct Case {
    const char16_t* line;
    bool parsed;
    std::u16string word;
    std::vector<std::pair<std::u16string, std::u16string>> arguments;
  } cases[] = {
      {u"begin_sound freq=44100 ch=1\r\n", true, u"begin_sound", {{u"ch", u"1"}, {u"freq", u"44100"}}},
      {u"  video_scale   scale = 1  \n", true, u"video_scale", {{u"scale", u"1"}}},
      {u"end_sound   \n", true, u"end_sound", {}},
      {u"Begin_video\n", true, u"Begin_video", {}},
      {u"\t \n", false, u"", {}},
      {u"", false, u"", {}},
      {u"cmd a=1 a=2", true, u"cmd", {{u"a", u"2"}}},
      {u"cmd a=   ", true, u"cmd", {}},
      {u"cmd lonely b=x", true, u"cmd", {{u"b", u"x"}}},
      {u"cmd (x)=1 ;; c=-5 =7", true, u"cmd", {{u"c", u"-5"}}},
      {u"cmd key=a=b,c d=\u00A0e", true, u"cmd", {{u"d", u"e"}, {u"key", u"a=b,c"}}},
      {u"\uFEFFcmd\u00A0x=1", true, u"cmd", {{u"x", u"1"}}},
      {u"cmd req_iblock=2 日本=語", true, u"cmd", {{u"req_iblock", u"2"}, {u"日本", u"語"}}},
  };
  for (const Case& c : cases) {
    // Both outputs start with leftovers, so a parse that fails or finds no arguments must still
    // clear them to pass.
    SString word(u"stale");
    StreamingCommandArguments arguments;
    arguments.Insert(u"stale", SString(u"x"));
    EXPECT_EQ(ZorvikGL::ParseStreamingCommand(SString(c.line), word, arguments), c.parsed);
    EXPECT_EQ(std::u16string(word.GetString()), c.word);
    EXPECT_EQ(ArgumentList(arguments), c.arguments);
  }
}

TEST(StreamingCommandLine, NumbersAreDecimalTakenAs32Bits) {
  SString word;
  StreamingCommandArguments arguments;
  ZorvikGL::ParseStreamingCommand(
      SString(u"c a=12 b=-7 c=4294967295 d=4294967297 e=x f=0x10 g=+3"), word, arguments);
  // Values wrap modulo 2^32 and are then read as signed: 4294967295 becomes -1, and 4294967297,
  // which is 2^32 + 1, becomes 1.
  EXPECT_EQ(ZorvikGL::GetCommandInteger(arguments, u"a", 0), 12);
  EXPECT_EQ(ZorvikGL::GetCommandInteger(arguments, u"b", 0), -7);
  EXPECT_EQ(ZorvikGL::GetCommandInteger(arguments, u"c", 0), -1);
  EXPECT_EQ(ZorvikGL::GetCommandInteger(arguments, u"d", 0), 1);
  EXPECT_EQ(ZorvikGL::GetCommandInteger(arguments, u"g", 0), 3);
  EXPECT_EQ(ZorvikGL::GetCommandInteger(arguments, u"missing", 22050), 22050);
  // Not numbers: whatever the reading gives, never the default.
  EXPECT_EQ(ZorvikGL::GetCommandInteger(arguments, u"e", 99), 0);
  // Reading stops at the 'x', so "0x10" gives the leading 0 and not 16.
  EXPECT_EQ(ZorvikGL::GetCommandInteger(arguments, u"f", 99), 0);
}

// Reading ends at the first thing that is not a number, keeping what came before: "4 x 5" and
// "4,5" both give just 4. Values outside 16 bits wrap, so 70000 is stored as 4464 and -32769 as
// 32767.
TEST(StreamingCommandLine, CoefficientLines) {
  const struct {
    const char16_t* line;
    std::vector<int> values;
  } cases[] = {
      {u"1 2 3", {1, 2, 3}},
      {u"  -7\t+8  9\r\n", {-7, 8, 9}},
      {u"70000 -32769", {static_cast<int16_t>(70000), static_cast<int16_t>(-32769)}},
      {u"4 x 5", {4}},
      {u"4,5", {4}},
      {u"", {}},
      {u"\u00A0\uFEFF12", {12}},
  };
  for (const auto& c : cases) {
    int16_t values[8];
    // The 99 filler shows whether the parser wrote past the count it returned.
    std::fill(values, values + 8, int16_t{99});
    const int count = ZorvikGL::ParseCoefficientLine(SString(c.line), values, 8);
    // This must be an ASSERT, because the loop below indexes c.values by count and a larger count
    // would read past its end.
    ASSERT_EQ(count, static_cast<int>(c.values.size()));
    for (int i = 0; i < 8; ++i) {
      EXPECT_EQ(values[i], i < count ? c.values[static_cast<size_t>(i)] : 99);
    }
  }
  // At most capacity numbers.
  int16_t values[3];
  EXPECT_EQ(ZorvikGL::ParseCoefficientLine(SString(u"1 2 3 4 5"), values, 3), 3);
  EXPECT_EQ(values[2], 3);
}

TEST(SoundStreamRules, PresetFollowsTheRateThresholds) {
  // 22050 Hz stereo: base 128, thresholds 117, 88, 78, 70, 64, 58, 47, 39, 35.
  const int thresholds[] = {117, 88, 78, 70, 64, 58, 47, 39, 35};
  for (int i = 0; i < 9; ++i) {
    // A threshold belongs to its own preset and one less falls to the next: 88 gives preset 1, 87
    // gives 2. Below the last threshold the preset stays at 8.
    EXPECT_EQ(Instance::ChooseSoundPreset(thresholds[i], 22050, 2), i);
    EXPECT_EQ(Instance::ChooseSoundPreset(thresholds[i] - 1, 22050, 2), i == 8 ? 8 : i + 1);
  }
  // Rates beyond either end clamp to preset 0 or 8, negatives included. The thresholds do not
  // simply double with the frequency: 234 is twice 117, yet at 44100 Hz stereo it still gives
  // preset 1.
  struct Case {
    int rate, freq, ch, preset;
  } cases[] = {{40, 22050, 2, 7}, {30, 22050, 2, 8}, {40000, 22050, 2, 0}, {-5, 22050, 2, 8},
               {0, 8000, 1, 8},   {117, 22050, 1, 0}, {234, 44100, 2, 1},  {500, 48000, 2, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(Instance::ChooseSoundPreset(c.rate, c.freq, c.ch), c.preset)
        << c.rate << " " << c.freq << " " << c.ch;
  }
}

TEST(SoundStreamRules, PacketsAreWholeBlocksAndNeverWrap) {
  // A block is 2^degree frames. The request is rounded up to whole blocks, at least one, and
  // capped at 16384: 3000 with degree 10 needs three blocks of 1024, so 3072. The requests near
  // 2^32 guard the rounding, since 4294967295 + 511 would wrap in 32 bits and yield a tiny packet.
  struct Case {
    unsigned buf, degree, frames;
  } cases[] = {{1000, 11, 2048}, {1024, 9, 1024},   {1024, 12, 4096},       {1, 10, 1024},
               {0, 9, 512},      {16384, 9, 16384}, {16385, 9, 16384},      {4294967295u, 12, 16384},
               {4294967295u, 9, 16384}, {4294966784u, 9, 16384}, {3000, 10, 3072}};
  for (const Case& c : cases) {
    EXPECT_EQ(Instance::GetSoundPacketFrames(c.buf, c.degree), c.frames) << c.buf << " " << c.degree;
  }
}

TEST(SoundStreamRules, AcknowledgementIdsAreHexadecimal) {
  // Zero is the result for text that is not a valid id. One 0x prefix and surrounding blanks are
  // accepted, but signs and inner blanks are not. A value beyond 64 bits gives 0 instead of being
  // truncated, while leading zeros do not count towards that limit.
  struct Case {
    const char16_t* id;
    uint64_t sequence;
  } cases[] = {
      {u"1F", 0x1F},       {u"1f", 0x1F},   {u"0x1f", 0x1F}, {u"0X1F", 0x1F},
      {u" 2a \t", 0x2A},   {u"", 0},        {u"0x", 0},      {u"xyz", 0},
      {u"12 34", 0},       {u"-1", 0},      {u"+1", 0},      {u"ffffffffffffffff", 0xFFFFFFFFFFFFFFFF},
      {u"1ffffffffffffffff", 0}, {u"00000000000000000000007", 7}, {u"0x0x1", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Instance::ParseSoundId(SString(c.id)), c.sequence) << std::u16string(c.id).size();
  }
}

}  // namespace
