// The cipher stream classes through scripts: construction over script
// streams, the key members and their checks, data moved through the
// filters with the inherited stream members and compared with what the
// engine's own filters make of it, and the wrapped stream's lifetime.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "common/codec/oxmir_cipher32.h"
#include "common/codec/oxmir_rsa96.h"
#include "common/system/s_smart_buffer.h"
#include "pl_stream_test_support.h"
#include "support/trace_capture.h"

namespace {

using PLCipherStreamTest = PalimorTest::StreamClassTest;

// A password that must never reach the trace.
constexpr char kPassword[] = "pw-Secret9";

// What an engine filter wrote into a memory file.
std::string BufferText(SSystem::SSmartBuffer& buffer) {
  std::string bytes(static_cast<size_t>(buffer.GetLength()), '\0');
  buffer.Seek(0, SSystem::SFileInterface::SeekBegin);
  buffer.Read(bytes.data(), static_cast<unsigned>(bytes.size()));
  return bytes;
}

TEST_F(PLCipherStreamTest, KeysAndChecks) {
  const Row rows[] = {
      {"var e = new Encrypt32OutputStream(new OutputStream('$D/c.bin')); e.initialize('pw'); var k = e.generateKey();"
       "result = '' + (k >= 0) + (k <= 0xFFFFFFFF) + (k != e.generateKey());",
       "truetruetrue"},
      {"var d = new DecryptRSA96InputStream(null); d.initialize('pw'); var k = d.generateKey();"
       "result = '' + k.length() + (k instanceof Uint8Pointer);",
       "12true"},
      {"var e = new EncryptRSA96OutputStream(null); e.initialize('pw'); e.setPublicKey(new Uint8Pointer(11));",
       "!EncryptRSA96OutputStream.setPublicKey の引数が不正です"},
      {"var e = new EncryptRSA96OutputStream(null); e.setPublicKey(null);",
       "!EncryptRSA96OutputStream.setPublicKey の引数が不正です"},
      {"var e = new EncryptRSA96OutputStream(null); e.initialize('pw'); e.setPublicKey(new Uint8Pointer(13));"
       "e.flushData(); result = 'set';",
       "set"},
      {"var d = new Decrypt32InputStream(null); d.initialize('pw'); d.setDecryptKey(0x12345678); result = 'set';",
       "set"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.expected, RunFresh(row.source)) << row.source;
  }
  Palimor::PLObject* other = context->NewString(u"no stream");
  EXPECT_EQ("raised: this が Encrypt32OutputStream ではありません",
            CallDirectly(u"Encrypt32OutputStream", u"generateKey", other, {}));
  EXPECT_EQ("raised: this が Decrypt32InputStream ではありません",
            CallDirectly(u"Decrypt32InputStream", u"setDecryptKey", other, {}));
  EXPECT_EQ("raised: this が EncryptRSA96OutputStream ではありません",
            CallDirectly(u"EncryptRSA96OutputStream", u"flushData", other, {}));
  EXPECT_EQ("raised: this が DecryptRSA96InputStream ではありません",
            CallDirectly(u"DecryptRSA96InputStream", u"generateKey", other, {}));
  context->ReleaseObject(other);
}

// The 32-bit pair: a script enciphers, a script deciphers with the
// exchanged word; the engine's filters read and write the same bytes.
TEST_F(PLCipherStreamTest, Cipher32RoundTripMatchesTheEngineFilters) {
  ZorvikTest::TraceCapture trace;
  std::string key = RunIn(
      "var out = new OutputStream('$D/c.bin'); var e = new Encrypt32OutputStream(out); e.initialize('pw-Secret9');"
      "var k = e.generateKey(); e.writeUTF('hello cipher'); e.writeInt(0x12345); var b = new byte[3]; b[0] = 65;"
      "b[1] = 66; b[2] = 67; e.write(b); e.flushData(); out.close(); result = k;");
  ASSERT_FALSE(key.empty());
  ASSERT_NE('!', key[0]) << key;
  const auto word = static_cast<uint32_t>(std::strtoull(key.c_str(), nullptr, 10));
  const std::string plain = std::string("\x0C\0\0\0hello cipher", 16) + std::string("\x45\x23\x01\0ABC", 7);
  // 23 bytes take six enciphered words.
  std::string cipher = ReadFile("c.bin");
  ASSERT_EQ(24u, cipher.size());

  // The last word is completed with a zero byte.
  EXPECT_EQ("hello cipher,74565,65,66,67,0,-1",
            RunFresh("var d = new Decrypt32InputStream(new InputStream('$D/c.bin')); d.initialize('pw-Secret9');"
                     "d.setDecryptKey(" + key + "); result = d.readUTF() + ',' + d.readInt() + ',' + d.read() + ',' +"
                     "d.read() + ',' + d.read() + ',' + d.read() + ',' + d.read();"));
  EXPECT_NE("hello cipher",
            RunFresh("var d = new Decrypt32InputStream(new InputStream('$D/c.bin')); d.initialize('other');"
                     "d.setDecryptKey(" + key + "); try { result = d.readUTF(); } catch (e) { result = 'raised'; }"));

  // The engine's filter with the same password and word deciphers it ...
  SSystem::SSmartBuffer source;
  source.Write(cipher.data(), static_cast<unsigned>(cipher.size()));
  source.Seek(0, SSystem::SFileInterface::SeekBegin);
  OXMIR::ZGLDecrypt32InputStream decrypt(&source);
  decrypt.SetKey(u"pw-Secret9");
  decrypt.PrepareDecryption(word);
  std::string deciphered(24, '\0');
  ASSERT_EQ(24u, decrypt.Read(deciphered.data(), 24));
  EXPECT_EQ(plain + '\0', deciphered);
  // ... and, set to the same multiplier, enciphers the plain bytes into the
  // same file.
  SSystem::SSmartBuffer sink;
  OXMIR::ZGLEncrypt32OutputStream encrypt(&sink);
  encrypt.SetKey(u"pw-Secret9");
  uint32_t inverse = 0;
  ASSERT_TRUE(OXMIR::ZGLSimpleCrypt32Context::InverseOf(word ^ encrypt.GetKeyCheck(), inverse));
  encrypt.PrepareDecryption(inverse ^ encrypt.GetKeyCheck());
  ASSERT_EQ(plain.size(), encrypt.Write(plain.data(), static_cast<unsigned>(plain.size())));
  ASSERT_EQ(0, encrypt.Flush());
  EXPECT_EQ(Hex(cipher), Hex(BufferText(sink)));
  EXPECT_FALSE(trace.Contains(kPassword));
}

// Frozen: a fixed word deciphers a fixed file.
TEST_F(PLCipherStreamTest, Cipher32GoldenVector) {
  OXMIR::ZGLEncrypt32OutputStream encrypt;
  encrypt.SetKey(u"golden");
  const uint32_t word = encrypt.PrepareEncryptionFromState(12345);
  SSystem::SSmartBuffer sink;
  encrypt.AttachOutputStream(&sink);
  ASSERT_EQ(8u, encrypt.Write("golden!!", 8));
  ASSERT_EQ(0, encrypt.Flush());
  EXPECT_EQ("89 7C 57 48 89 7C FD 91 / 327729248", Hex(BufferText(sink)) + " / " + std::to_string(word));
  WriteFile("g.bin", BufferText(sink));
  EXPECT_EQ("103,111,108,100,101,110,33,33,", RunIn("var d = new Decrypt32InputStream(new InputStream('$D/g.bin')); d.initialize('golden');"
                              "d.setDecryptKey(" + std::to_string(word) + "); var b = new byte[8]; d.read(b);"
                              "result = ''; for (var i = 0; i < 8; i++) { result += b[i] + ','; }"));
}

// The 96-bit pair: the reader makes the key pair, the writer enciphers with
// its public key; 23 bytes take three blocks of 12.
TEST_F(PLCipherStreamTest, RSA96RoundTripAndBlockSizes) {
  ZorvikTest::TraceCapture trace;
  EXPECT_EQ("36,48,49,50,51,52,53,54,55,56,57,65,66,67,68,69,70,71,72,73,74,75,76,77,",
            RunIn("new OutputStream('$D/r.bin').close(); var d = new DecryptRSA96InputStream(new InputStream('$D/r.bin'));"
                  "d.initialize('pw-Secret9'); var key = d.generateKey();"
                  "var out = new OutputStream('$D/r.bin'); var e = new EncryptRSA96OutputStream(out);"
                  "e.initialize('pw-Secret9'); e.setPublicKey(key); var text = '0123456789ABCDEFGHIJKLM';"
                  "for (var i = 0; i < 23; i++) { e.writeByte(text.charCodeAt(i)); } e.flushData(); e.flushData();"
                  "out.close(); result = new File('$D/r.bin').length() + ','; var b = new byte[23]; d.read(b);"
                  "for (var i = 0; i < 23; i++) { result += b[i] + ','; }"));
  EXPECT_FALSE(trace.Contains(kPassword));
}

// Both pairs through one memory file: the cipher text lands in the
// SmartBufferFile once its stream is flushed, 23 bytes take 24 (32-bit words) or 36 (three 96-bit
// blocks), and the matching reader over the same file gives the bytes back.
TEST_F(PLCipherStreamTest, RoundTripsThroughASmartBufferFile) {
  const std::string write23 =
      "var text = '0123456789ABCDEFGHIJKLM'; for (var i = 0; i < 23; i++) { e.writeByte(text.charCodeAt(i)); }"
      "e.flushData(); o.flush(); var size = m.length(); m.seek(0); var b = new byte[23]; d.read(b);"
      "result = size + ':'; for (var i = 0; i < 23; i++) { result += b[i] + ','; }";
  const struct {
    const char* setUp;
    const char* expected;
  } rows[] = {
      {"var m = new SmartBufferFile(); var o = m.getOutputStream(); var e = new Encrypt32OutputStream(o); e.initialize('pw');"
       "var k = e.generateKey(); var d = new Decrypt32InputStream(m.getInputStream()); d.initialize('pw');"
       "d.setDecryptKey(k);",
       "24:48,49,50,51,52,53,54,55,56,57,65,66,67,68,69,70,71,72,73,74,75,76,77,"},
      {"var m = new SmartBufferFile(); var d = new DecryptRSA96InputStream(m.getInputStream()); d.initialize('pw');"
       "var key = d.generateKey(); var o = m.getOutputStream(); var e = new EncryptRSA96OutputStream(o); e.initialize('pw');"
       "e.setPublicKey(key);",
       "36:48,49,50,51,52,53,54,55,56,57,65,66,67,68,69,70,71,72,73,74,75,76,77,"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(row.expected, RunFresh(std::string(row.setUp) + write23)) << row.setUp;
  }
}

// Frozen: a key pair from a fixed state, a fixed text, fixed cipher blocks.
TEST_F(PLCipherStreamTest, RSA96GoldenVector) {
  OXMIR::RSA96CryptContext reader;
  reader.SetKey(u"golden");
  uint8_t blob[OXMIR::RSA96CryptContext::kPublicKeyBytes];
  reader.CreateKeyFromState(blob, 777);
  std::string setKey = "var key = new Uint8Pointer(12);";
  for (int i = 0; i < 12; ++i) {
    setKey += "key[" + std::to_string(i) + "] = " + std::to_string(blob[i]) + ";";
  }
  RunIn(setKey + "var out = new OutputStream('$D/g.bin'); var e = new EncryptRSA96OutputStream(out);"
                 "e.initialize('golden'); e.setPublicKey(key); e.writeUTF('gold'); e.flushData(); out.close();");
  SSystem::SSmartBuffer sink;
  OXMIR::ZGLEncryptRSA96OutputStream encrypt(&sink);
  encrypt.SetKey(u"golden");
  encrypt.SetPublicKey(blob);
  ASSERT_EQ(8u, encrypt.Write("\x04\0\0\0gold", 8));
  ASSERT_EQ(0, encrypt.Flush());
  EXPECT_EQ(Hex(BufferText(sink)), Hex(ReadFile("g.bin")));
  EXPECT_EQ("A4 02 AD 7F F2 17 65 34 5C 38 3A EA / 7A 15 15 79 86 85 05 9F 12 B1 45 47", Hex(std::string(reinterpret_cast<const char*>(blob), sizeof(blob))) + " / " + Hex(ReadFile("g.bin")));
}

// The cipher stream keeps the stream it wraps: closing that stream first
// leaves the filter writing to it, and the bytes reach the file when the
// cipher stream goes. Members that need a file still refuse.
TEST_F(PLCipherStreamTest, TheWrappedStreamLivesWithTheCipherStream) {
  EXPECT_EQ("done", RunIn("var out = new OutputStream('$D/w.bin'); var e = new Encrypt32OutputStream(out);"
                          "e.initialize('pw'); e.generateKey(); out.close(); e.writeInt(7); e.writeInt(8); e.flushData();"
                          "out = null; e = null; result = 'done';"));
  TearDown();
  SetUp();
  EXPECT_EQ(8u, ReadFile("w.bin").size());
  WriteFile("s.bin", std::string(40, 'x'));
  const Row rows[] = {
      {"var d = new Decrypt32InputStream(new InputStream('$D/s.bin')); result = d.skip(1);",
       "!this が InputStream ではありません"},
      {"var d = new Decrypt32InputStream(new InputStream('$D/s.bin')); result = d.readLine();",
       "!this が InputStream ではありません"},
      {"var e = new Encrypt32OutputStream(new OutputStream('$D/t.bin')); e.flush();", "!this が OutputStream ではありません"},
      {"var e = new Encrypt32OutputStream(null); e.initialize('pw'); e.generateKey(); e.writeInt(1); e.flushData();",
       "!writeInt に失敗しました"},
      {"var d = new Decrypt32InputStream(null); result = d.read();", "-1"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.expected, RunFresh(row.source)) << row.source;
  }
}

}  // namespace
