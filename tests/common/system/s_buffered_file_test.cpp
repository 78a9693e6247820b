// Buffered files: the read-ahead and write-behind buffer, positions that
// count buffered bytes, lines and text, failures that are reported, the
// locked variant shared by threads, and the console objects through pipes.
#include "common/system/s_buffered_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_console.h"
#include "common/system/s_initialize.h"
#include "common/system/s_memory_reference_file.h"
#include "common/system/s_smart_buffer.h"
#include "common/system/s_string.h"
#include "support/string_conversions.h"

namespace {

using SSystem::SBufferedFile;
using SSystem::SFileInterface;
using SSystem::SString;

// A memory file that counts the calls it receives.
class CountingBuffer : public SSystem::SSmartBuffer {
 public:
  // Counts the calls that come in through the virtual interface. Text and Fill call SSmartBuffer
  // directly, so setting up and inspecting leave the counter alone.
  unsigned Read(void* buffer, unsigned size) override {
    ++reads;
    return SSmartBuffer::Read(buffer, size);
  }
  // Records the size asked for, not the size written, so a test sees how the buffered file grouped
  // its bytes.
  unsigned Write(const void* data, unsigned size) override {
    writeSizes.push_back(size);
    return SSmartBuffer::Write(data, size);
  }
  // Reads the whole content from the start and then restores the position, so a check in the
  // middle of a test does not move the file under the SBufferedFile that wraps it.
  std::string Text() {
    std::string text(GetLength(), 0);
    const uint64_t position = GetPosition();
    Seek(0, SeekBegin);
    SSmartBuffer::Read(text.data(), static_cast<unsigned>(text.size()));
    Seek(static_cast<int64_t>(position), SeekBegin);
    return text;
  }
  // Rewinds after writing; without that the first read through the buffer would start at the end
  // of the text and get nothing.
  void Fill(const std::string& text) {
    SSmartBuffer::Write(text.data(), static_cast<unsigned>(text.size()));
    Seek(0, SeekBegin);
  }
  int reads = 0;
  std::vector<unsigned> writeSizes;
};

using ZorvikTest::Utf8;

// The byte 1A inside the data must not act as an end of file. The literal is split because "b" is
// a hex digit and would otherwise become part of the escape.
TEST(SBufferedFileTest, EveryByteIsData) {
  CountingBuffer wrapped;
  wrapped.Fill(std::string("a\x1A" "b", 3));
  SBufferedFile file(nullptr, &wrapped, false);
  char got[10] = {};
  EXPECT_EQ(file.Read(got, 10), 3u);
  EXPECT_EQ(std::string(got, 3), std::string("a\x1A" "b", 3));
  EXPECT_EQ(file.Read(got, 10), 0u);
}

TEST(SBufferedFileTest, LargeWritesBypassSmallOnesWait) {
  CountingBuffer wrapped;
  SBufferedFile file(nullptr, &wrapped, false);
  const std::string big(300, 'x');
  // 300 bytes exceed the 256-byte buffer and nothing is waiting, so they reach the wrapped file in
  // one call.
  EXPECT_EQ(file.Write(big.data(), 300), 300u);
  EXPECT_EQ(wrapped.writeSizes, (std::vector<unsigned>{300}));
  const std::string small(100, 'y');
  EXPECT_EQ(file.Write(small.data(), 100), 100u);
  EXPECT_EQ(wrapped.writeSizes.size(), 1u);
  // Length and position include the 100 bytes still waiting: the wrapped file holds 300, the
  // caller sees 400.
  EXPECT_EQ(file.GetLength(), 400u);
  EXPECT_EQ(file.GetPosition(), 400u);
  // 200 more fill the buffer (flushed at 256) and leave 44 behind.
  const std::string more(200, 'z');
  // 156 of these 200 bytes top up the 100 waiting ones to 256, which go out as one write.
  EXPECT_EQ(file.Write(more.data(), 200), 200u);
  EXPECT_EQ(wrapped.writeSizes, (std::vector<unsigned>{300, 256}));
  EXPECT_EQ(file.Flush(), 0);
  EXPECT_EQ(wrapped.Text(), big + small + more);
}

TEST(SBufferedFileTest, PositionCountsBytesReadAhead) {
  CountingBuffer wrapped;
  std::string text;
  for (int i = 0; i < 1000; ++i) {
    text += static_cast<char>('0' + i % 10);
  }
  wrapped.Fill(text);
  SBufferedFile file(nullptr, &wrapped, false);
  char got[10];
  EXPECT_EQ(file.Read(got, 10), 10u);
  // Ten bytes were asked for, but the refill took a whole buffer, so the wrapped file stands at
  // 256 while the logical position is 10.
  EXPECT_EQ(wrapped.GetPosition(), 256u);
  EXPECT_EQ(file.GetPosition(), 10u);
  EXPECT_EQ(file.GetLength(), 1000u);
  // After reading, a flush gives up the 246 unread bytes and moves the wrapped file back to the
  // logical position.
  EXPECT_EQ(file.Flush(), 0);
  EXPECT_EQ(wrapped.GetPosition(), 10u);

  // Reading on, then writing: the write lands at the logical position.
  EXPECT_EQ(file.Read(got, 5), 5u);
  // The read refilled the buffer from 10 and left the wrapped file at 266. The write must first go
  // back to 15, or "AB" would land behind the bytes read ahead.
  EXPECT_EQ(file.Write("AB", 2), 2u);
  // A seek by zero reports 15 + 2 = 17 and also writes out the waiting "AB", which the next check
  // needs because it looks at the wrapped file directly.
  EXPECT_EQ(file.Seek(0, SFileInterface::SeekCurrent), 17u);
  EXPECT_EQ(wrapped.Text().substr(13, 5), "34AB7");
  // A read spanning many refills returns everything asked for.
  file.Seek(0, SFileInterface::SeekBegin);
  std::string all(1000, 0);
  EXPECT_EQ(file.Read(all.data(), 1000), 1000u);
  EXPECT_EQ(all.substr(0, 15), text.substr(0, 15));
  EXPECT_EQ(all.substr(17), text.substr(17));
}

TEST(SBufferedFileTest, ReadLineKeepsLineEnds) {
  CountingBuffer wrapped;
  wrapped.Fill("abc\r\ndef");
  SBufferedFile file(nullptr, &wrapped, false);
  // The old content shows that a line replaces the string instead of being appended to it; at the
  // end of the file the string is emptied.
  SString line(u"old");
  EXPECT_EQ(file.ReadLine(line), 5u);
  EXPECT_EQ(Utf8(line), "abc\r\n");
  EXPECT_EQ(file.ReadLine(line), 3u);
  EXPECT_EQ(Utf8(line), "def");
  EXPECT_EQ(file.ReadLine(line), 0u);
  EXPECT_TRUE(line.IsEmpty());

  // Lines longer than the buffer, and text in another charset.
  CountingBuffer wide;
  // 700 characters need several refills of the 256-byte buffer before the line end turns up.
  const std::string longLine(700, 'q');
  wide.Fill(longLine + "\n\x93\xfa\x96\x7b\n");
  SBufferedFile reader(nullptr, &wide, false);
  reader.SetCharset(SString::CHARSET_SHIFT_JIS);
  EXPECT_EQ(reader.ReadLine(line), 701u);
  EXPECT_EQ(line.GetLength(), 701u);
  // The return value counts bytes in the file, not characters: two double-byte characters and the
  // line feed are 5 bytes but 3 units. The position below adds up the same way, 701 + 5 = 706.
  EXPECT_EQ(reader.ReadLine(line), 5u);
  EXPECT_EQ(line, SString(u"\u65e5\u672c\n"));
  EXPECT_EQ(reader.GetPosition(), 706u);
}

// A read of a buffer's size or more takes what the buffer holds, then the
// rest straight from the file in one call; small reads fill the buffer.
TEST(SBufferedFileTest, LargeReadsBypassTheEmptyBuffer) {
  CountingBuffer wrapped;
  std::string pattern(2000, '\0');
  // The period 251 does not divide the buffer size, so data shifted by a whole buffer would differ
  // from the expected text.
  for (size_t i = 0; i < pattern.size(); ++i) {
    pattern[i] = static_cast<char>(i % 251);
  }
  wrapped.Fill(pattern);
  SBufferedFile file(nullptr, &wrapped, false);
  std::string got(1003, '\0');
  EXPECT_EQ(file.Read(got.data(), 3), 3u);
  EXPECT_EQ(wrapped.reads, 1);
  // The buffer still holds 256 - 3 = 253 bytes; the other 747 come straight into the caller's
  // memory with a single call, the second in all.
  EXPECT_EQ(file.Read(got.data() + 3, 1000), 1000u);
  EXPECT_EQ(wrapped.reads, 2);
  EXPECT_EQ(got, pattern.substr(0, 1003));
  EXPECT_EQ(file.GetPosition(), 1003u);
  char small[10];
  // The direct read left the buffer empty, so this small read refills it and costs the third call.
  EXPECT_EQ(file.Read(small, sizeof(small)), 10u);
  EXPECT_EQ(wrapped.reads, 3);
  EXPECT_EQ(std::string(small, 10), pattern.substr(1003, 10));
  std::string rest(2000, '\0');
  // The position is 1013 and the file has 2000 bytes, so 987 are left and the read comes back
  // short.
  EXPECT_EQ(file.Read(rest.data(), 2000), 987u);
  EXPECT_EQ(rest.substr(0, 987), pattern.substr(1013));
}

// UTF-16 lines end at the unit 0A 00, never at a 0A byte inside another
// unit, also when the line runs over a refill of the buffer.
TEST(SBufferedFileTest, Utf16LinesEndAtWholeUnits) {
  CountingBuffer wide;
  // The explicit length is needed because the text contains zero bytes. U+0A41 is stored as 41 0A,
  // so a search for the single byte 0A would cut the line one unit early.
  std::string text("\xFF\xFE\x41\x0A\x0A\x00", 6);  // BOM, U+0A41, LF
  text += std::string(254, 'a');                      // 127 units, past the first 256 bytes
  text += std::string("\x0A\x00x\x00", 4);
  wide.Fill(text);
  SBufferedFile reader(nullptr, &wide, false);
  reader.SetCharset(SString::CHARSET_UTF16);
  SString line;
  // The byte count includes the byte order mark, 2 + 2 + 2 = 6, but the mark is not part of the
  // string.
  EXPECT_EQ(reader.ReadLine(line), 6u);
  EXPECT_EQ(line, SString(u"\u0A41\n"));
  // 127 units and the line feed make 256 bytes. This line starts at offset 6 and ends at 262, past
  // the first refill.
  EXPECT_EQ(reader.ReadLine(line), 256u);
  EXPECT_EQ(line.GetLength(), 128u);
  EXPECT_EQ(reader.ReadLine(line), 2u);
  EXPECT_EQ(line, SString(u"x"));
  EXPECT_EQ(reader.ReadLine(line), 0u);
}

TEST(SBufferedFileTest, TextWaitsForALineEnd) {
  struct FlushCase {
    const char* what;
    // The trigger takes the pointer by reference so that the destruction case can delete the file
    // and clear the caller's pointer.
    void (*trigger)(SBufferedFile*& file);
  };
  const FlushCase cases[] = {
      {"line end", [](SBufferedFile*& f) { f->WriteText(u" and more\n"); }},
      {"full buffer", [](SBufferedFile*& f) { f->Write(std::string(300, '.').data(), 300); }},
      {"seek", [](SBufferedFile*& f) { f->Seek(0, SFileInterface::SeekCurrent); }},
      {"detach", [](SBufferedFile*& f) { f->DetachFile(); }},
      {"destruction", [](SBufferedFile*& f) {
         delete f;
         // With the pointer null, the delete at the end of the loop does nothing; otherwise the
         // file would be destroyed twice.
         f = nullptr;
       }},
  };
  for (const FlushCase& c : cases) {
    SCOPED_TRACE(c.what);
    CountingBuffer wrapped;
    auto* file = new SBufferedFile(nullptr, &wrapped, false);
    EXPECT_EQ(file->WriteText(u"text"), 4u);
    EXPECT_EQ(wrapped.GetLength(), 0u);
    c.trigger(file);
    // Compares the first four bytes because some triggers write more text behind them.
    EXPECT_EQ(wrapped.Text().substr(0, 4), "text");
    delete file;
  }
  CountingBuffer wrapped;
  SBufferedFile file(nullptr, &wrapped, false);
  // The first number does not fit in 32 bits, and the zero must still give a digit. The two calls
  // chain, so "0" follows directly on the last 3.
  file.WriteInteger(-1234567890123).WriteInteger(0);
  // A lone carriage return counts as a line end too: the text arrives in the wrapped file without
  // a flush.
  file.WriteText(u"\r");
  EXPECT_EQ(wrapped.Text(), "-12345678901230\r");
}

TEST(SBufferedFileTest, RefusedBytesAreReported) {
  char block[4];
  SSystem::SMemoryReferenceFile small(block, sizeof(block));
  SBufferedFile file(nullptr, &small, false);
  EXPECT_EQ(file.Write("0123456789", 10), 10u);  // buffered
  // The refusal shows up here because the write itself merely filled the buffer. The mode is idle
  // afterwards, although part of the data was not taken.
  EXPECT_EQ(file.Flush(), 1);                    // the file took only 4
  EXPECT_EQ(file.GetMode(), SBufferedFile::MODE_IDLE);
  const std::string big(300, 'x');
  EXPECT_EQ(file.Write(big.data(), 300), 0u);  // a direct write reports what the file took
}

TEST(SBufferedFileTest, WithoutAFileAndDuplicates) {
  SBufferedFile empty;
  char byte;
  EXPECT_EQ(empty.Read(&byte, 1), 0u);
  EXPECT_EQ(empty.Write("abc", 3), 3u);  // buffered; nothing to flush to
  EXPECT_EQ(empty.Flush(), 1);
  EXPECT_EQ(empty.GetLength(), 0u);
  EXPECT_EQ(empty.GetPosition(), 0u);
  EXPECT_EQ(empty.Seek(1, 0), 0u);
  EXPECT_EQ(empty.SetEndOfFile(), 1);

  // The last argument true hands the wrapped file over, so the test does not delete it; the files
  // on the stack elsewhere are passed with false.
  auto* wrapped = new CountingBuffer;
  wrapped->Fill("data");
  SBufferedFile file(nullptr, wrapped, true);
  SFileInterface* copy = file.Duplicate();
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->GetClassName(), "SSystem::SSmartFile");  // unbuffered
  char got[4];
  EXPECT_EQ(copy->Read(got, 4), 4u);
  delete copy;
}

TEST(SSyncBufferedFileTest, ThreadsSharingOneFileKeepWholeRecords) {
  SSystem::Initialize();
  {
    // The inner block ends the lives of both files before Finalize runs.
    CountingBuffer wrapped;
    SSystem::SSyncBufferedFile file(nullptr, &wrapped, false);
    constexpr int kRecords = 2000;
    auto writer = [&file](char tag) {
      for (int i = 0; i < kRecords; ++i) {
        // Seven equal tags and a line feed make a torn or mixed record visible, whichever thread's
        // record comes first.
        const char record[8] = {tag, tag, tag, tag, tag, tag, tag, '\n'};
        file.Write(record, 8);
      }
    };
    std::thread first(writer, 'a'), second(writer, 'b');
    first.join();
    second.join();
    file.Flush();
    // This reads the wrapped file past the lock of the shared file, so both threads must have been
    // joined and the buffer flushed before.
    const std::string text = wrapped.Text();
    ASSERT_EQ(text.size(), 2u * kRecords * 8);
    for (size_t i = 0; i < text.size(); i += 8) {
      ASSERT_EQ(text.substr(i, 8), std::string(7, text[i]) + "\n") << i;
    }
  }
  SSystem::Finalize();
}

// Lines read by threads sharing one file, while another thread asks for the
// position, come out whole and each exactly once, under the engine-wide lock
// and under a lock of the file's own.
TEST(SSyncBufferedFileTest, ThreadsSharingOneFileReadWholeLines) {
  SSystem::Initialize();
  for (const bool ownLock : {false, true}) {
    SCOPED_TRACE(ownLock);
    CountingBuffer wrapped;
    constexpr int kLines = 3000;
    std::string text;
    for (int i = 0; i < kLines; ++i) {
      // Lengths run from 1 to 40 and letters from a to z, so a line put together from two others
      // has mixed letters or a wrong length.
      text += std::string(1 + i % 40, static_cast<char>('a' + i % 26)) + "\n";
    }
    wrapped.Fill(text);
    SSystem::SSyncBufferedFile file(nullptr, &wrapped, false, ownLock);
    std::vector<std::string> lines[2];
    auto reader = [&file](std::vector<std::string>& out) {
      // Each thread has its own string and its own vector; the file is the one object they share.
      SString line;
      while (file.ReadLine(line) != 0) {
        out.push_back(Utf8(line.GetString()));
      }
    };
    std::thread first(reader, std::ref(lines[0])), second(reader, std::ref(lines[1]));
    // The position is asked for while the readers refill the buffer. A value taken halfway through
    // a refill could count the read-ahead bytes wrongly and exceed the length.
    for (int i = 0; i < 200; ++i) {
      EXPECT_LE(file.GetPosition(), text.size());
    }
    first.join();
    second.join();
    std::vector<std::string> all(lines[0]);
    all.insert(all.end(), lines[1].begin(), lines[1].end());
    ASSERT_EQ(all.size(), static_cast<size_t>(kLines));
    // How the lines are divided between the threads is open, so both sides are sorted. Equal lines
    // recur every 520 lines, and the comparison keeps duplicates, so a line lost or read twice is
    // noticed.
    std::sort(all.begin(), all.end());
    std::vector<std::string> expected;
    for (int i = 0; i < kLines; ++i) {
      expected.push_back(std::string(1 + i % 40, static_cast<char>('a' + i % 26)) + "\n");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
  }
  SSystem::Finalize();
}

TEST(ConsoleTest, CoutAndCinThroughPipes) {
  int toChild[2], fromChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(fromChild), 0);
  // The child must not write out again what the parent's stdio still buffers.
  fflush(nullptr);
  const pid_t child = fork();
  if (child == 0) {
    dup2(toChild[0], 0);
    dup2(fromChild[1], 1);
    // The child must close its copy of the write end toChild[1] as well; while that is open, its
    // own input would never end.
    for (int descriptor : {toChild[0], toChild[1], fromChild[0], fromChild[1]}) {
      close(descriptor);
    }
    // Comes after the dup2 calls, so that descriptors 0 and 1 are already the pipes.
    ZorvikGL::AttachConsoleFiles();
    SString line;
    while (ZorvikGL::cin.ReadLine(line) != 0) {
      ZorvikGL::cout.WriteText(u"got ");
      ZorvikGL::cout.WriteText(line);
    }
    // No line end follows the number, so it is still buffered when DetachConsoleFiles is called.
    ZorvikGL::cout.WriteInteger(42);
    ZorvikGL::DetachConsoleFiles();
    // Leaves without running exit handlers or static destructors of the test program, which the
    // child inherited from the parent.
    _exit(0);
  }
  close(toChild[0]);
  // If the parent kept this write end open, its read loop below would not see the end of the
  // output.
  close(fromChild[1]);
  const std::string input = "first\nsecond\n";
  ASSERT_EQ(write(toChild[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  close(toChild[1]);
  std::string output;
  char buffer[256];
  ssize_t got;
  // Reads to the end before waiting for the child; the other order could hang if the child filled
  // the pipe.
  while ((got = read(fromChild[0], buffer, sizeof(buffer))) > 0) {
    output.append(buffer, static_cast<size_t>(got));
  }
  close(fromChild[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(output, "got first\ngot second\n42");
}

}  // namespace
