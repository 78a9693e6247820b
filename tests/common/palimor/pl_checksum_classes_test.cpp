// "CRC32Context", "MD5DigestContext" and "Randomizer" through scripts: the
// golden vectors (CRC-32 against zlib, the MD5 test suite), copies that
// continue or restart, the argument checks in 64 bits, and the generator's
// seeded sequences.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "common/palimor/classes/pl_randomizer_class.h"
#include "common/palimor/pl_array_buffer.h"
#include "common/palimor/pl_element_kind.h"
#include "pl_script_support.h"

namespace {

// A machine with the library group of the checksum classes.
class PLChecksumClassesTest : public PalimorTest::ScriptTest {
 protected:
  void SetUp() override {
    machine = new Palimor::PLVirtualMachine;
    ASSERT_EQ(0, machine->RegisterBuiltinClasses(0x4));
    context = new Palimor::PLContext(machine);
  }
  // The global `data`: a Uint8Pointer over a copy of bytes.
  void SetData(const std::string& bytes) {
    Palimor::PLArrayBuffer* buffer =
        Palimor::NewArrayBuffer(context, bytes.data(), static_cast<uint32_t>(bytes.size()));
    Palimor::PLObject* pointer = context->NewTypedArrayPointer(buffer, Palimor::elementUint8, 0, -1);
    context->ReleaseObject(machine->SetMember(context, u"data", pointer));
  }
  // Run again on the same machine (result declared already).
  std::string Again(const std::string& source) { return Run(source, false); }
};

TEST_F(PLChecksumClassesTest, Crc32MatchesZlib) {
  SetData("123456789");
  EXPECT_EQ(std::to_string(0xCBF43926u), Run("var c = new CRC32Context(); c.stream(data, 9); result = c.getCRC32();"));
  std::mt19937 random(97);
  for (size_t size : {size_t{1}, size_t{3}, size_t{64}, size_t{1000}, size_t{65537}}) {
    std::string bytes(size, '\0');
    for (char& byte : bytes) {
      byte = static_cast<char>(random());
    }
    TearDown();
    SetUp();
    SetData(bytes);
    // Fed in two pieces through a moved view: the register carries over.
    std::string expected = std::to_string(crc32(0, reinterpret_cast<const Bytef*>(bytes.data()),
                                                static_cast<uInt>(size)));
    std::string half = std::to_string(size / 2);
    EXPECT_EQ(expected, Run("var c = new CRC32Context(); c.stream(data, " + half + "); c.stream(data + " + half +
                            ", " + std::to_string(size - size / 2) + "); result = c.getCRC32();"))
        << size;
  }
}

TEST_F(PLChecksumClassesTest, Crc32Edges) {
  const Row rows[] = {
      {"result = new CRC32Context().getCRC32();", "0"},
      {"var c = new CRC32Context(); c.stream(new Uint8Pointer(4), 0); result = c.getCRC32();", "0"},
      // Any element type is read as its bytes.
      {"var p = new Int32Pointer(1); p[0] = 0x34333231; var c = new CRC32Context(); c.stream(p, 4);"
       "var q = new Uint8Pointer(p); var d = new CRC32Context(); d.stream(q, 4);"
       "result = c.getCRC32() == d.getCRC32();",
       "true"},
      {"new CRC32Context().stream(new Uint8Pointer(4), 5);", "!stream 引数が無効なポインタ、又は範囲です"},
      {"new CRC32Context().stream(new Uint8Pointer(4), -1);", "!stream 引数が無効なポインタ、又は範囲です"},
      // 2^32 + 1 passes a 32-bit check but not the 64-bit one.
      {"new CRC32Context().stream(new Uint8Pointer(4), 0x100000001);", "!stream 引数が無効なポインタ、又は範囲です"},
      {"new CRC32Context().stream(null, 0);", "!stream 引数が無効なポインタ、又は範囲です"},
      {"var c = new CRC32Context(); var p = new Uint8Pointer(4); c.stream(p, 2); var before = c.getCRC32();"
       "try { c.stream(p, 9); } catch (e) { } result = c.getCRC32() == before;",
       "true"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLChecksumClassesTest, Md5Suite) {
  struct Vector {
    const char* message;
    const char* digest;
  };
  const Vector vectors[] = {
      {"", "D41D8CD98F00B204E9800998ECF8427E"},
      {"a", "0CC175B9C0F1B6A831C399E269772661"},
      {"abc", "900150983CD24FB0D6963F7D28E17F72"},
      {"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
      {"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "D174AB98D277D9F5A5611C2C9F419D9F"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const Vector& vector : vectors) {
    std::string message(vector.message);
    SetData(message);
    // An empty buffer has no data to view: the empty message is fed nothing.
    std::string feed = message.empty() ? "" : "m.stream(data, " + std::to_string(message.size()) + "); ";
    EXPECT_EQ(vector.digest, Run("var m = new MD5DigestContext(); " + feed + "m.flush(); result = m.getDigestHex();"))
        << vector.message;
    TearDown();
    SetUp();
  }
  // The 16 bytes of getDigest are the text's bytes in memory order.
  SetData("abc");
  EXPECT_EQ("90,01,50,98,3C,D2,4F,B0,D6,96,3F,7D,28,E1,7F,72",
            Run("var m = new MD5DigestContext(); m.stream(data, 3); m.flush(); var d = new Uint8Pointer(16);"
                  "m.getDigest(d); var t = ''; for (var i = 0; i < 16; i++) { if (i > 0) t += ',';"
                  "var h = '0123456789ABCDEF'; t += h.charAt(d[i] >> 4) + h.charAt(d[i] & 15); } result = t;"));
}

TEST_F(PLChecksumClassesTest, Md5Edges) {
  const Row rows[] = {
      {"var m = new MD5DigestContext(); m.flush(); result = m.getDigestHex();", "D41D8CD98F00B204E9800998ECF8427E"},
      // Before flush the state words are read as they are: the initial ones.
      {"result = new MD5DigestContext().getDigestHex();", "0123456789ABCDEFFEDCBA9876543210"},
      {"new MD5DigestContext().getDigest(new Uint8Pointer(15));", "!getDigest 引数が無効なポインタ、又は範囲です"},
      {"new MD5DigestContext().getDigest(null);", "!getDigest 引数が無効なポインタ、又は範囲です"},
      {"new MD5DigestContext().stream(new Uint8Pointer(4), 5);", "!stream 引数が無効なポインタ、又は範囲です"},
      {"var d = new Uint8Pointer(20); new MD5DigestContext().getDigest(d + 4); result = '' + d[3] + ',' + d[4];", "0,1"},
  };
  RunRows(rows, std::size(rows));
}

// Copies (what the language makes when it copies a value): a CRC continues
// from the same register, a digest and a generator start afresh.
TEST_F(PLChecksumClassesTest, CopiesContinueOrRestart) {
  EXPECT_EQ("true", Run("var c = new CRC32Context(); var m = new MD5DigestContext(); var r = new Randomizer();"
                        "var p = new Uint8Pointer(2); p[0] = 0x31; p[1] = 0x32; c.stream(p, 1); m.stream(p, 2);"
                        "r.initSeed(0); result = true;"));
  std::string copies = "var cc; var mc; var rc;";
  for (const char16_t* name : {u"c", u"m", u"r"}) {
    Palimor::PLObject* original = machine->GetMember(context, name);
    Palimor::PLObject* copy = original->Dereference()->Clone(context);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetClass(), original->Dereference()->GetClass());
    context->ReleaseObject(machine->SetMember(context, (SSystem::SString(name) + u"c").GetString(), copy));
    context->ReleaseObject(original);
  }
  EXPECT_EQ("true,true,D41D8CD98F00B204E9800998ECF8427E,true",
            Again("var e = new CRC32Context(); e.stream(p, 2); cc.stream(p + 1, 1); mc.flush();"
                  "result = '' + (cc.getCRC32() == e.getCRC32()) + ',' + (c.getCRC32() != e.getCRC32()) + ',' +"
                  "mc.getDigestHex() + ',' + (r.quickInt(100) == 45);"));
}

TEST_F(PLChecksumClassesTest, MethodsCheckTheirThis) {
  Palimor::PLObject* other = context->NewInteger(1, Palimor::integerInt64);
  EXPECT_EQ("raised: this が CRC32Context ではありません", CallDirectly(u"CRC32Context", u"getCRC32", other, {}));
  EXPECT_EQ("raised: this が MD5DigestContext ではありません",
            CallDirectly(u"MD5DigestContext", u"flush", other, {}));
  EXPECT_EQ("raised: this が Randomizer ではありません", CallDirectly(u"Randomizer", u"quickInt", other, {}));
  context->ReleaseObject(other);
}

TEST_F(PLChecksumClassesTest, RandomizerSequences) {
  const Row rows[] = {
      {"var r = new Randomizer(); r.initSeed(0); result = r.quickInt(100) + ',' + r.quickInt(100) + ',' + "
       "r.quickInt(100);",
       "45,9,79"},
      {"var r = new Randomizer(); r.initSeed(1); result = r.quickInt(100) + ',' + r.quickInt(100) + ',' + "
       "r.quickInt(100);",
       "28,52,20"},
      // Range 0 gives the whole state; ranges of 2^24 and more use the low
      // bits, and a negative range reads as a large unsigned one.
      {"var r = new Randomizer(); r.initSeed(0); result = r.quickInt(0);", "1666315656"},
      {"var r = new Randomizer(); r.initSeed(0); result = r.quickInt(0x1000000);", "5371272"},
      {"var r = new Randomizer(); r.initSeed(0); result = r.quickInt(-1);", "1666315656"},
      // quickFloat(0) is 0 and still steps the state.
      {"var r = new Randomizer(); r.initSeed(0); var f = r.quickFloat(0); result = '' + f + ',' + r.quickInt(100);",
       "0.,9"},
      {"var r = new Randomizer(); r.initSeed(0); result = r.quickFloat(1.0) == 5371272 / 16777216.0;", "true"},
      {"var r = new Randomizer(); r.initSeed(7); var a = r.quickInt(1000) + ',' + r.quickFloat(3);"
       "r.initSeed(7); result = a == r.quickInt(1000) + ',' + r.quickFloat(3);",
       "true"},
  };
  RunRows(rows, std::size(rows));
}

TEST_F(PLChecksumClassesTest, RandomizeStirsTheCounter) {
  // Two generators with the same seed part ways once the counter is
  // stirred in; draws stay in range.
  EXPECT_EQ("true", Run("var a = new Randomizer(); var b = new Randomizer(); a.initSeed(5); b.initSeed(5);"
                        "var differ = false; var inRange = true; for (var i = 0; i < 50; i++) {"
                        "var x = a.randomize(1000); var y = b.randomize(1000); if (x != y) differ = true;"
                        "if (x < 0 || x >= 1000) inRange = false; } result = differ && inRange;"));
  Palimor::PLRondomizer direct(nullptr);
  direct.InitializeSeed(0);
  uint32_t seeded = direct.GetGenerator().m_nState;
  EXPECT_EQ(seeded, 0u ^ (0u - 1550539417u));
  EXPECT_LT(direct.Randomize(10), 10u);
}

}  // namespace
