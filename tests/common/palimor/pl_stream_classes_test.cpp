// "InputStream" and "OutputStream" through scripts over files in a
// temporary folder: the little-endian layouts of every typed read and
// write, text lines in the charsets, "readUTF" records (a hostile count
// included), transfers with array buffers, pointers and byte arrays, the
// opening chains (append, truncate, missing directories) and the failure
// texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pl_stream_test_support.h"

namespace {

using namespace std::string_literals;

// Adds nothing to the shared fixture; the derived name just groups these tests. They feed it rows
// of four values: the bytes of in.bin, a script in which $D stands for the test folder, the
// expected text, and a flag. With the flag false the expected text is compared with the script's
// result, and a leading "!" means the script must fail with that message. With it true the text is
// a hex dump of out.bin.
class PLStreamClassesTest : public PalimorTest::StreamClassTest {};

// Multi-byte values take their lowest byte first: 01 02 03 04 reads as 0x04030201, which is
// 67305985. Signed and unsigned readers get the same bytes, so FF FF must give -1 from readShort
// but 65535 from readUnsignedShort and readChar.
TEST_F(PLStreamClassesTest, TypedReadsAreLittleEndian) {
  // Eight different bytes, so a wrong order or width changes the number. The second readShort sees
  // 03 04 and gives 0x0403, or 1027, which also shows that the first one advanced by exactly two
  // bytes.
  const std::string eight = "\x01\x02\x03\x04\x05\x06\x07\x08"s;
  // The s suffix matters wherever the data holds a zero byte: a plain literal turned into a string
  // would end there, and "\x00\x02" would arrive empty. That row also shows that a nonzero byte
  // other than 1 reads as true. The short inputs must fail under the name of the method called,
  // and a script can catch that failure as IOException.
  const FileRow rows[] = {
      {eight, "result = new InputStream('$D/in.bin').readInt();", "67305985", false},
      {eight, "result = new InputStream('$D/in.bin').readLong();", "578437695752307201", false},
      {eight, "var s = new InputStream('$D/in.bin'); s.readShort(); result = s.readShort();", "1027", false},
      {"\xFF\xFF"s, "result = new InputStream('$D/in.bin').readShort();", "-1", false},
      {"\xFF\xFF"s, "result = new InputStream('$D/in.bin').readUnsignedShort();", "65535", false},
      {"\xFF\xFF"s, "result = new InputStream('$D/in.bin').readChar() == 65535;", "true", false},
      {"\x80"s, "result = new InputStream('$D/in.bin').readByte();", "-128", false},
      {"\x80"s, "result = new InputStream('$D/in.bin').readUnsignedByte();", "128", false},
      {"\x00\x02"s, "var s = new InputStream('$D/in.bin'); result = s.readBoolean() + ',' + s.readBoolean();",
       "false,true", false},
      {"\x00\x00\xC0\x3F"s, "result = new InputStream('$D/in.bin').readFloat();", "1.5", false},
      {"\x00\x00\x00\x00\x00\x00\x04\xC0"s, "result = new InputStream('$D/in.bin').readDouble();", "-2.5", false},
      // A value cut short by the end of the file.
      {"\x01\x02\x03"s, "new InputStream('$D/in.bin').readInt();", "!readInt が失敗しました", false},
      {""s, "new InputStream('$D/in.bin').readBoolean();", "!readBoolean が失敗しました", false},
      {"\x01"s, "new InputStream('$D/in.bin').readDouble();", "!readDouble が失敗しました", false},
      {"\x01"s,
       "try { new InputStream('$D/in.bin').readShort(); } catch (IOException e) { result = 'io'; }", "io", false},
  };
  RunFileRows(rows, std::size(rows));
}

// The mirror of the typed reads, checked on the raw file bytes so that a matching mistake in
// reader and writer cannot hide.
TEST_F(PLStreamClassesTest, TypedWritesAreLittleEndian) {
  // Values too wide for their type lose their high bits without a failure: writeShort(0x12345)
  // keeps 0x2345 and stores 45 23, writeChar(0x10041) stores 41 00, and writeByte(0x1FF) stores
  // FF. writeChars puts out two bytes per character and no count, while writeUTF starts with a
  // four-byte count of UTF-8 bytes, not characters: one 'あ' gives 3.
  const FileRow rows[] = {
      {"", "var s = new OutputStream('$D/out.bin'); s.writeInt(1); s.close();", "01 00 00 00", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeShort(0x12345); s.close();", "45 23", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeChar(0x10041); s.close();", "41 00", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeChars('AB'); s.close();", "41 00 42 00", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeUTF(''); s.close();", "00 00 00 00", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeUTF('あ'); s.close();", "03 00 00 00 E3 81 82", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeLong(-2); s.close();", "FE FF FF FF FF FF FF FF", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeByte(0x1FF); s.write(0x141); s.close();", "FF 41", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeBoolean(true); s.writeBoolean(0); s.close();", "01 00",
       true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeFloat(1.5); s.close();", "00 00 C0 3F", true},
      {"", "var s = new OutputStream('$D/out.bin'); s.writeDouble(-2.5); s.close();", "00 00 00 00 00 00 04 C0",
       true},
  };
  RunFileRows(rows, std::size(rows));
}

// A record is a four-byte little-endian count followed by that many UTF-8 bytes, so records can
// stand back to back and an empty one still takes four bytes.
TEST_F(PLStreamClassesTest, UtfRecordsRoundTrip) {
  // Literals are split, as in "\xBF" "abc", because a hex escape runs on through following hex
  // digits and would swallow the letters. The UTF-16 input that starts FF FE FF FE has two marks:
  // readLine consumes the first as the byte order mark and keeps the second as text, which is how
  // the script obtains a string beginning with U+FEFF. In the last row the refused count uses up
  // four bytes, so readInt then takes "abcd" as 0x64636261, or 1684234849.
  const FileRow rows[] = {
      {"",
       "var o = new OutputStream('$D/out.bin'); o.writeUTF('abc'); o.writeUTF('日本'); o.writeUTF(''); o.close();"
       "var i = new InputStream('$D/out.bin'); result = i.readUTF() + '|' + i.readUTF() + '|' + i.readUTF() + '|';",
       "abc|日本||", false},
      // A record's bytes are all text: a leading EF BB BF is the text's
      // U+FEFF, so a text that begins with one comes back whole.
      {"\x06\x00\x00\x00\xEF\xBB\xBF" "abc"s, "result = new InputStream('$D/in.bin').readUTF();", "\xEF\xBB\xBF" "abc",
       false},
      {"\xFF\xFE\xFF\xFE" "a\x00"s,
       "var t = new InputStream('$D/in.bin', 'utf-16').readLine(); var o = new OutputStream('$D/out.bin');"
       "o.writeUTF(t); o.close(); result = new InputStream('$D/out.bin').readUTF() == t;",
       "true", false},
      // A lone surrogate has no UTF-8 form (it would come back as U+FFFD):
      // the record is refused and nothing of it written.
      {"\xFF\xFE\x00\xD8" "a\x00"s,
       "var t = new InputStream('$D/in.bin', 'utf-16').readLine(); var o = new OutputStream('$D/out.bin');"
       "o.writeUTF(t);",
       "!writeUTF に失敗しました", false},
      // Counts the file cannot hold fail before anything is allocated.
      {"\xF0\xFF\xFF\x7F" "abc"s, "new InputStream('$D/in.bin').readUTF();", "!readUTF が失敗しました", false},
      {"\xFF\xFF\xFF\xFF"s, "new InputStream('$D/in.bin').readUTF();", "!readUTF が失敗しました", false},
      {"\x04\x00\x00\x00" "abc"s, "new InputStream('$D/in.bin').readUTF();", "!readUTF が失敗しました", false},
      {"\x04\x00\x00"s, "new InputStream('$D/in.bin').readUTF();", "!readUTF が失敗しました", false},
      // After a refused count the stream stands right after the count.
      {"\xF0\xFF\xFF\x7F" "abcd"s,
       "var s = new InputStream('$D/in.bin'); try { s.readUTF(); } catch (e) { } result = s.readInt();",
       "1684234849", false},
  };
  RunFileRows(rows, std::size(rows));
}

// A record is at most 64 MiB of UTF-8 both ways: writeUTF refuses a longer
// one with its own failure and writes nothing of it, not even the count.
TEST_F(PLStreamClassesTest, WriteUtfRefusesWhatReadUtfRefuses) {
  struct Case {
    const char* text;  // built from s, 2^25 times 'é' (two bytes each)
    const char* expected;
    // Size of out.bin afterwards: 4 is just the leading writeInt, while the accepted case adds a
    // 4-byte count and 2^26 bytes of text to it.
    uintmax_t fileBytes;
  };
  // The two cases sit on either side of the limit: s alone is exactly 2^26 bytes, and one more 'a'
  // makes 67108865. Moving the limit means changing both the text and the sizes.
  const Case cases[] = {
      {"s + 'a'", "!writeUTF に失敗しました", 4},
      {"s", "written", 8 + (uintmax_t{1} << 26)},
  };
  // Doubling 'é' 25 times gives 2^25 characters, so 2^26 bytes in UTF-8. The scripts below use o
  // and s without declaring them, so these variables must outlive this run.
  RunIn("var o; var s = 'é'; for (var k = 0; k < 25; k++) s += s;");
  for (const Case& each : cases) {
    // The flush puts the four bytes of writeInt in the file before writeUTF can fail, since a
    // failure skips the close. It also leaves nothing pending in the refused stream, which stays
    // in o until the next case opens the same file and replaces it.
    std::string source = "o = new OutputStream('$D/out.bin'); o.writeInt(7); o.flush();"
                         "o.writeUTF(" + std::string(each.text) + "); o.close(); result = 'written';";
    EXPECT_EQ(each.expected, RunIn(source, false)) << each.text;
    // Looks at the file itself, because the failure text alone would not reveal a count written
    // before the refusal.
    EXPECT_EQ(each.fileBytes, std::filesystem::file_size(folder / "out.bin")) << each.text;
  }
}

// readLine returns the text without its line ending and null only when nothing is left, so an
// empty line ("") and the end of the file stay distinct.
TEST_F(PLStreamClassesTest, LinesInEachCharset) {
  // The first row covers CR LF, a lone LF and a CR that ends the file. The UTF-8 row starts with a
  // byte order mark that must not show up in the line. In ISO-2022-JP the escape sequences switch
  // the character set and are not text. In UTF-16 the line feed is the pair 0A 00: stopping after
  // 0A alone would leave the next line one byte out of step, and 'x' would be misread.
  const FileRow rows[] = {
      {"a\r\nb\nc\r",
       "var s = new InputStream('$D/in.bin'); result = s.readLine() + '|' + s.readLine() + '|' + s.readLine() + '|' +"
       "(s.readLine() == null);",
       "a|b|c|true", false},
      {"", "result = new InputStream('$D/in.bin').readLine() == null;", "true", false},
      {"\n\nx", "var s = new InputStream('$D/in.bin'); result = s.readLine() + '|' + s.readLine() + '|' + s.readLine();",
       "||x", false},
      {"\xEF\xBB\xBF\xE3\x81\x82\n"s, "result = new InputStream('$D/in.bin').readLine();", "あ", false},
      {"\x82\xA0\r\n"s, "result = new InputStream('$D/in.bin', 'shift_jis').readLine();", "あ", false},
      {"\xA4\xA2\n"s, "result = new InputStream('$D/in.bin', 'euc-jp').readLine();", "あ", false},
      {"\x1B$B$\"\x1B(B\n"s, "result = new InputStream('$D/in.bin', 'iso-2022-jp').readLine();", "あ", false},
      {"\xFF\xFE\x42\x30\n\x00x\x00"s,
       "var s = new InputStream('$D/in.bin', 'utf-16'); result = s.readLine() + '|' + s.readLine();", "あ|x", false},
      // An unknown charset name reads as UTF-8.
      {"\xE3\x81\x82\n"s, "result = new InputStream('$D/in.bin', 'klingon').readLine();", "あ", false},
  };
  RunFileRows(rows, std::size(rows));
}

// printf returns the stream, which is what lets calls be chained, and encodes its text in the
// charset given as the third constructor argument.
TEST_F(PLStreamClassesTest, PrintfChainsInTheCharset) {
  // Each printf call is encoded on its own, so in UTF-16 the second call writes another FF FE in
  // the middle of the file. Without arguments printf returns null and writes nothing, hence the
  // empty dump.
  const FileRow rows[] = {
      {"", "var s = new OutputStream('$D/out.bin'); s.printf('%d-%s', 12, 'ab').printf('!'); s.close();",
       "31 32 2D 61 62 21", true},
      {"", "var s = new OutputStream('$D/out.bin', false, 'utf-16'); s.printf('A').printf('B'); s.close();",
       "FF FE 41 00 FF FE 42 00", true},
      {"", "var s = new OutputStream('$D/out.bin', false, 'shift_jis'); s.printf('あ'); s.close();", "82 A0", true},
      {"", "var s = new OutputStream('$D/out.bin'); result = s.printf() == null; s.close();", "", true},
  };
  RunFileRows(rows, std::size(rows));
}

// The end of the file is reported differently by the two forms of read: -1 for a single byte, 0
// for an array.
TEST_F(PLStreamClassesTest, ReadsAtTheEndSkipMarkAndReset) {
  // Each digit's code is 48 plus its position, so a byte read back tells where the stream stood:
  // 49 means offset 1, 53 means offset 5.
  const std::string ten = "0123456789";
  // skip returns the distance really moved: after skip(7) only 3 of 10 bytes remain. Zero and
  // negative distances return 0 and leave the position alone. mark(0) still holds after two
  // further reads, so its argument sets no limit here. reset without a mark stays at offset 1 and
  // gives 49, where a return to the start would give 48. A later mark replaces the earlier one.
  // available gives 0 even with ten bytes unread.
  const FileRow rows[] = {
      {"", "result = new InputStream('$D/in.bin').read();", "-1", false},
      {"", "result = new InputStream('$D/in.bin').read(new byte[4]);", "0", false},
      {"A", "var s = new InputStream('$D/in.bin'); result = s.read() + ',' + s.read();", "65,-1", false},
      {ten, "var s = new InputStream('$D/in.bin'); s.skip(7); result = s.skip(10) + ',' + s.read();", "3,-1", false},
      {ten, "var s = new InputStream('$D/in.bin'); result = s.skip(0) + ',' + s.skip(-4) + ',' + s.read();",
       "0,0,48", false},
      {ten, "var s = new InputStream('$D/in.bin'); s.read(); s.mark(0); s.read(); s.read(); s.reset(); result = s.read();",
       "49", false},
      {ten, "var s = new InputStream('$D/in.bin'); s.read(); s.reset(); result = s.read();", "49", false},
      {ten, "var s = new InputStream('$D/in.bin'); s.mark(0); s.skip(5); s.mark(0); s.read(); s.reset(); result = s.read();",
       "53", false},
      {ten, "var s = new InputStream('$D/in.bin'); result = s.markSupported() + ',' + s.available();", "true,0", false},
  };
  RunFileRows(rows, std::size(rows));
}

// Offsets count from where a pointer stands, not from the start of its memory, and the return
// value is the number of bytes actually read.
TEST_F(PLStreamClassesTest, TransfersWithBuffersPointersAndArrays) {
  const std::string ten = "0123456789";
  // In the pointer row p has moved on by 1, so offset 1 lands on byte 2 of the memory; q steps
  // back to the start and finds 'a' at 2 and 'c' at 4, with 3 returned for the 6 requested. Array
  // elements are cut to their low byte on writing: 0x141 gives 41 and -1 gives FF. Offset plus
  // length must fit what is left, so a 4-byte pointer moved by 2 refuses 3 bytes. A null buffer
  // fails even for length 0.
  const FileRow rows[] = {
      {ten,
       "var b = new ArrayBuffer(6); var s = new InputStream('$D/in.bin'); var n = s.read(b, 2, 4);"
       "var p = new Uint8Pointer(b); result = n + ':' + p[0] + ',' + p[2] + ',' + p[5];",
       "4:0,48,51", false},
      {"abc",
       "var p = new Uint8Pointer(8); p++; var s = new InputStream('$D/in.bin'); var n = s.read(p, 1, 6);"
       "var q = new Uint8Pointer(p); q--; result = n + ':' + q[2] + ',' + q[4];",
       "3:97,99", false},
      {ten,
       "var a = new byte[4]; var s = new InputStream('$D/in.bin'); var n = s.read(a, 1, 2); result = n + ':' + a[1] + ',' + a[2];",
       "2:48,49", false},
      {ten, "var a = new byte[3]; new InputStream('$D/in.bin').read(a); result = a[0] + ',' + a[2];", "48,50", false},
      {"", "var p = new Uint8Pointer(4); p[1] = 0x41; p[2] = 0x42; var s = new OutputStream('$D/out.bin'); s.write(p, 1, 2); s.close();",
       "41 42", true},
      {"", "var b = new ArrayBuffer(3); var s = new OutputStream('$D/out.bin'); s.write(b, 0, 3); s.close();",
       "00 00 00", true},
      {"", "var a = new byte[3]; a[0] = 0x141; a[1] = -1; var s = new OutputStream('$D/out.bin'); s.write(a); s.write(a, 1, 1); s.close();",
       "41 FF 00 FF", true},
      // Argument checks.
      {ten, "new InputStream('$D/in.bin').read(null, 0, 1);", "!read 引数 ArrayBuffer が null です", false},
      {ten, "new InputStream('$D/in.bin').read(new ArrayBuffer(4), 2, 3);", "!read 引数の指標が範囲外です", false},
      {ten, "new InputStream('$D/in.bin').read(new ArrayBuffer(4), -1, 1);", "!read 引数の指標が範囲外です", false},
      {ten, "var p = new Uint8Pointer(4); p += 2; new InputStream('$D/in.bin').read(p, 0, 3);",
       "!read 引数の指標が範囲外です", false},
      {ten, "new InputStream('$D/in.bin').read(new byte[2], 1, 2);", "!read 引数の指標が範囲外です", false},
      {ten, "new InputStream('$D/in.bin').read(new byte[]);", "!read 引数 byte[] が可変長配列です", false},
      {"", "new OutputStream('$D/out.bin').write(new byte[]);", "!write 引数 byte[] が可変長配列です", false},
      {"", "new OutputStream('$D/out.bin').write(new ArrayBuffer(2), 1, 2);", "!write 引数の指標が範囲外です", false},
      {"", "try { new OutputStream('$D/out.bin').write(null, 0, 0); } catch (NullPointerException e) { result = 'npe'; }",
       "npe", false},
  };
  RunFileRows(rows, std::size(rows));
}

// Opening for writing empties an existing file unless the second argument is true, and creates
// missing parent directories; opening for reading fails on a missing file.
TEST_F(PLStreamClassesTest, OpeningAppendTruncateAndDirectories) {
  // Backslashes are escaped twice, once for C++ and once for the script, so four here are one in
  // the path. $D is also replaced in the expected text, because the failure message begins with
  // the path as given; for an empty path it therefore begins with the space. The script can catch
  // this failure as FileNotFoundException.
  const FileRow rows[] = {
      {"old", "var s = new OutputStream('$D/in.bin'); s.close(); result = new File('$D/in.bin').length();", "0", false},
      {"old", "var s = new OutputStream('$D/in.bin', true); s.write(0x21); s.close(); result = new InputStream('$D/in.bin').readLine();",
       "old!", false},
      {"old", "var s = new OutputStream('$D/in.bin', false); s.write(0x21); s.close(); result = new InputStream('$D/in.bin').readLine();",
       "!", false},
      {"", "var s = new OutputStream('$D/new/deeper/x.bin'); s.writeInt(7); s.close(); result = new InputStream('$D/new/deeper/x.bin').readInt();",
       "7", false},
      {"", "var s = new InputStream(new File('$D/in.bin')); result = s.read();", "-1", false},
      // Backslashes separate like slashes.
      {"", "var s = new OutputStream('$D\\\\bs\\\\x.bin'); s.writeInt(5); s.close();"
       "result = new InputStream('$D/bs/x.bin').readInt() + ',' + new File('$D\\\\bs').isDirectory() + ','"
       "+ new File('$D\\\\bs\\\\x.bin').length() + ',' + new File('$D\\\\bs').list('*.bin').length();",
       "5,true,4,1", false},
      {"", "new InputStream('$D/missing.bin');", "!$D/missing.bin ファイルを開けませんでした", false},
      {"", "try { new InputStream('$D/missing.bin'); } catch (FileNotFoundException e) { result = 'fnf'; }", "fnf", false},
      {"", "new InputStream('');", "! ファイルを開けませんでした", false},
  };
  RunFileRows(rows, std::size(rows));
}

// After close a stream no longer counts as an instance of its class, so a typed read or write
// fails with a message about "this", not with its own failure text. Closing an input stream a
// second time does nothing.
TEST_F(PLStreamClassesTest, ClosedStreams) {
  // The flush row reads the file through a second stream while the first is still open, so the
  // bytes must already be there. The last row never closes its stream: dropping the only reference
  // must still get the byte into the file before it is dumped. Its flag is true, so 31 is compared
  // with the file and 'dropped' is not checked.
  const FileRow rows[] = {
      {"abcd", "var s = new InputStream('$D/in.bin'); s.close(); s.readInt();", "!this が InputStream ではありません", false},
      {"abcd", "var s = new InputStream('$D/in.bin'); s.close(); s.close(); result = 'twice';", "twice", false},
      {"", "var s = new OutputStream('$D/out.bin'); s.close(); s.writeInt(1);", "!this が OutputStream ではありません", false},
      // Pending bytes reach the file at close and at flush.
      {"", "var s = new OutputStream('$D/out.bin'); s.writeInt(5); s.flush(); result = new InputStream('$D/out.bin').readInt(); s.close();",
       "5", false},
      {"", "var s = new OutputStream('$D/out.bin'); s.write(0x31); s = null; result = 'dropped';", "31", true},
  };
  RunFileRows(rows, std::size(rows));
}

}  // namespace
