// "RandomAccessFile" and "SmartBufferFile" through scripts: the modes, lines
// and the position they leave, seeking and length changes, the stream
// members on the file, streams made over it that outlive it, and the memory
// file's round trip.
#include <gtest/gtest.h>

#include <string>

#include "pl_stream_test_support.h"

namespace {

using namespace std::string_literals;

class PLRandomAccessFileTest : public PalimorTest::StreamClassTest {};

TEST_F(PLRandomAccessFileTest, Modes) {
  const FileRow rows[] = {
      {"abc", "new RandomAccessFile('$D/in.bin', 'w');", "!RandomAccessFile.<init> の mode 引数が不正です", false},
      {"abc", "try { new RandomAccessFile('$D/in.bin', 'R'); } catch (IllegalArgumentException e) { result = 'arg'; }",
       "arg", false},
      {"abc", "var f = new RandomAccessFile('$D/in.bin', 'r'); result = f.read() + ',' + f.length();", "97,3", false},
      // A read-only file takes no bytes.
      {"abc", "var f = new RandomAccessFile('$D/in.bin', 'r'); f.writeInt(1);", "!writeInt に失敗しました", false},
      {"", "new RandomAccessFile('$D/none.bin', 'r');", "!$D/none.bin ファイルを開けませんでした", false},
      {"", "try { new RandomAccessFile('$D/none.bin', 'r'); } catch (FileNotFoundException e) { result = 'fnf'; }",
       "fnf", false},
      // The writing modes keep what is there and create what is not.
      {"abcd", "var f = new RandomAccessFile('$D/in.bin', 'rw'); f.seek(2); f.write(0x5A); result = f.length(); f.close();"
       "result += new InputStream('$D/in.bin').readLine();",
       "4abZd", false},
      {"abcd", "var f = new RandomAccessFile('$D/in.bin', 'rws'); f.write(0x5A); f.close(); result = new InputStream('$D/in.bin').readLine();",
       "Zbcd", false},
      {"abcd", "var f = new RandomAccessFile('$D/in.bin', 'rwd'); f.write(0x5A); f.close(); result = new InputStream('$D/in.bin').readLine();",
       "Zbcd", false},
      {"", "var f = new RandomAccessFile('$D/new/dir/out.bin', 'rw'); f.writeShort(0x4241); f.close();"
       "result = new InputStream('$D/new/dir/out.bin').readLine();",
       "AB", false},
  };
  RunFileRows(rows, std::size(rows));
}

TEST_F(PLRandomAccessFileTest, LinesAndPositions) {
  const std::string read4 = "var f = new RandomAccessFile('$D/in.bin', 'r'); result = f.readLine() + '|' + f.readLine() + '|' +"
                            "f.readLine() + '|' + f.readLine() + '|' + f.getFilePointer();";
  const std::string longLine(300, 'x');
  const FileRow rows[] = {
      {"a\r\nb\rc\n", read4.c_str(), "a|b|c||7", false},
      {"one\ntwo", read4.c_str(), "one|two|||7", false},
      {"\xEF\xBB\xBF\xE3\x81\x82\r"s, read4.c_str(), "あ||||7", false},
      {"\r\n\r\n", read4.c_str(), "||||4", false},
      {"a\rb", "var f = new RandomAccessFile('$D/in.bin', 'r'); f.readLine(); result = f.getFilePointer() + ',' + f.read();",
       "2,98", false},
      {"ab\r\ncd", "var f = new RandomAccessFile('$D/in.bin', 'r'); f.readLine(); result = f.getFilePointer();", "4", false},
      {longLine + "\nz", "var f = new RandomAccessFile('$D/in.bin', 'r'); result = f.readLine().length() + ',' + f.getFilePointer() + ',' + f.readLine();",
       "300,301,z", false},
      // A line end right at the end of a 256-byte chunk.
      {std::string(255, 'y') + "\r\nq",
       "var f = new RandomAccessFile('$D/in.bin', 'r'); result = f.readLine().length() + ',' + f.readLine();", "255,q", false},
  };
  RunFileRows(rows, std::size(rows));
}

TEST_F(PLRandomAccessFileTest, SeekLengthAndStreamMembers) {
  const std::string ten = "0123456789";
  const FileRow rows[] = {
      {ten, "var f = new RandomAccessFile('$D/in.bin', 'r'); f.seek(4); result = f.read() + ',' + f.getFilePointer();",
       "52,5", false},
      {ten, "var f = new RandomAccessFile('$D/in.bin', 'r'); f.seek(-1);", "!seek に失敗しました", false},
      {ten, "var f = new RandomAccessFile('$D/in.bin', 'r'); f.seek(3); try { f.seek(-5); } catch (IOException e) { }"
       "result = f.getFilePointer();",
       "3", false},
      {ten, "var f = new RandomAccessFile('$D/in.bin', 'rw'); f.seek(5); f.setLength(3); result = f.length() + ',' + f.getFilePointer();",
       "3,5", false},
      {ten, "var f = new RandomAccessFile('$D/in.bin', 'rw'); f.setLength(-1); result = f.length();", "10", false},
      {"", "var f = new RandomAccessFile('$D/out.bin', 'rw'); f.writeInt(0x01020304); f.writeUTF('ab'); f.writeDouble(0.5);"
       "f.seek(0); result = f.readInt() + ',' + f.readUTF() + ',' + f.readDouble();",
       "16909060,ab,0.5", false},
      {"", "var f = new RandomAccessFile('$D/out.bin', 'rw'); result = f.printf('%d', 1).printf('x') == f; f.close();", "31 78",
       true},
      {ten, "var f = new RandomAccessFile('$D/in.bin', 'r'); var a = new byte[4]; result = f.read(a, 1, 2) + ',' + a[2];",
       "2,49", false},
      {ten, "var f = new RandomAccessFile('$D/in.bin', 'r'); f.close(); f.length();", "!this が RandomAccessFile ではありません",
       false},
      {ten, "var f = new RandomAccessFile('$D/in.bin', 'r'); f.close(); f.readInt();", "!this が InputStream ではありません",
       false},
  };
  RunFileRows(rows, std::size(rows));
}

TEST_F(PLRandomAccessFileTest, StreamsOverTheFileOutliveIt) {
  const FileRow rows[] = {
      {"\xE3\x81\x82\nrest"s,
       "var f = new RandomAccessFile('$D/in.bin', 'r'); var s = f.getInputStream('klingon'); f = null;"
       "result = s.readLine() + '|' + s.readLine();",
       "あ|rest", false},
      {"abcd", "var f = new RandomAccessFile('$D/in.bin', 'r'); var s = f.getInputStream(); f.close(); result = s.read();",
       "97", false},
      {"\x82\xA0\n"s, "var f = new RandomAccessFile('$D/in.bin', 'r'); result = f.getInputStream('shift_jis').readLine();", "あ",
       false},
      {"", "var f = new RandomAccessFile('$D/out.bin', 'rw'); var o = f.getOutputStream('utf-16'); o.printf('A'); o.writeInt(7);"
       "o.close(); f.close();",
       "FF FE 41 00 07 00 00 00", true},
      // Written through the stream, then read on the file at the shared position.
      {"", "var f = new RandomAccessFile('$D/out.bin', 'rw'); var o = f.getOutputStream(); o.writeInt(9); o.flush();"
       "result = f.getFilePointer() + ','; f.seek(0); result += f.readInt();",
       "4,9", false},
  };
  RunFileRows(rows, std::size(rows));
}

TEST_F(PLRandomAccessFileTest, SmartBufferFileRoundTrip) {
  const Row rows[] = {
      {"var m = new SmartBufferFile(); result = m.length() + ',' + m.getFilePointer();", "0,0"},
      {"var m = new SmartBufferFile(); m.writeInt(258); m.writeUTF('xyz'); m.printf('\\n%s\\r\\n', 'line'); m.seek(0);"
       "result = m.readInt() + ',' + m.readUTF() + ',' + m.readLine() + ',' + m.readLine() + ',' + m.length();",
       "258,xyz,,line,18"},
      {"var m = new SmartBufferFile(); var b = new ArrayBuffer(40000); var p = new Uint8Pointer(b); p[39999] = 7;"
       "m.write(b, 0, 40000); m.seek(39999); result = m.read() + ',' + m.length();",
       "7,40000"},
      {"var m = new SmartBufferFile(); m.write(0x41); m.setLength(0); result = m.length() + ',' + (m instanceof RandomAccessFile);",
       "0,true"},
      {"var m = new SmartBufferFile(); m.writeChars('hi'); var s = m.getInputStream('utf-16'); m.seek(0);"
       "result = s.read() + ',' + s.read();",
       "104,0"},
  };
  RunRows(rows, std::size(rows));
}

}  // namespace
