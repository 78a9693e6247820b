// Script files over a named pipe: lines that end in a lone CR lose none of
// the bytes after them, and a file closed by one script thread while
// another blocks in a read on it stays alive until that read returns.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "pl_stream_test_support.h"

namespace {

class PLStreamPipeTest : public PalimorTest::StreamClassTest {
 protected:
  void SetUp() override {
    StreamClassTest::SetUp();
    ASSERT_EQ(0, mkfifo((folder / "fifo").c_str(), 0600));
    // Read and write: the pipe has a writer before the script opens it, so
    // neither open waits for the other.
    writer = open((folder / "fifo").c_str(), O_RDWR);
    ASSERT_GE(writer, 0);
  }
  void TearDown() override {
    if (writer >= 0) {
      close(writer);
      writer = -1;
    }
    unlink((folder / "fifo").c_str());
    StreamClassTest::TearDown();
  }
  void Send(const std::string& bytes) const {
    ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(writer, bytes.data(), bytes.size()));
  }

  int writer = -1;
};

// Whether thread tid sits in the read system call (60 s at most).
bool WaitUntilReading(pid_t tid) {
  const std::string path = "/proc/self/task/" + std::to_string(tid) + "/syscall";
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream in(path);
    std::string number;
    if (in >> number && number == std::to_string(SYS_read)) {
      return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_F(PLStreamPipeTest, LinesEndingInALoneCrKeepTheNextByte) {
  struct Case {
    const char* bytes;
    const char* open;
    const char* source;
    const char* expected;
  };
  const char* file = "var f = new RandomAccessFile('$D/fifo', 'r');";
  const Case cases[] = {
      {"a\rb\r\nc\nd", file, "result = f.readLine() + '|' + f.readLine() + '|' + f.readLine() + '|' + f.readByte();",
       "a|b|c|100"},
      {"x\ryz", file, "result = f.readLine() + '|' + f.readByte() + '|' + f.readLine() + '|' + f.readLine();", "x|121|z|"},
      {"\r\r\nq", file, "result = f.readLine() + '|' + f.readLine() + '|' + f.readByte();", "||113"},
      {"end\r", file, "result = f.readLine() + '|' + f.read();", "end|-1"},
      // Streams end lines at LF only; a lone CR stays inside the line.
      {"a\rb\nc", "var f = new InputStream('$D/fifo');", "result = f.readLine().length() + '|' + f.readByte();", "3|99"},
  };
  for (const Case& each : cases) {
    TearDown();
    SetUp();
    Send(each.bytes);
    RunIn(each.open);
    // The script holds the only other end now: its reads end after the bytes.
    close(writer);
    writer = -1;
    EXPECT_EQ(each.expected, RunIn(each.source, false)) << each.bytes;
  }
}

// Runs source on a script thread of its own (a context of the machine),
// which answers the thread id it runs on at once.
class ScriptThread {
 public:
  ScriptThread(Palimor::PLVirtualMachine* machine, const std::string& source)
      : m_thread([this, machine, source] {
          m_tid = static_cast<pid_t>(syscall(SYS_gettid));
          auto* context = new Palimor::PLContext(machine);
          SSystem::SString text = ZorvikTest::Utf16(source);
          machine->RunScriptText(context, text.GetString(), u"thread.txt");
          m_failed = context->HasException();
          if (Palimor::PLObject* exception = context->TakeException()) {
            SSystem::SString message;
            m_message = exception->ToString(message) ? ZorvikTest::Utf8(message) : "?";
            context->ReleaseObject(exception);
          }
          delete context;
        }) {}
  ~ScriptThread() { Join(); }
  pid_t Tid() const {
    while (m_tid.load() == 0) {
      std::this_thread::yield();
    }
    return m_tid.load();
  }
  bool Join() {
    if (m_thread.joinable()) {
      m_thread.join();
    }
    return !m_failed;
  }
  // The message of the exception the script left (after Join).
  const std::string& Message() const { return m_message; }

 private:
  std::atomic<pid_t> m_tid{0};
  bool m_failed = false;
  std::string m_message;
  std::thread m_thread;
};

TEST_F(PLStreamPipeTest, CloseWhileAnotherThreadReads) {
  struct Case {
    const char* open;
    bool closeWaitsForRead;  // the stream's own lock holds close until the read is done
  };
  const Case cases[] = {
      {"new RandomAccessFile('$D/fifo', 'r')", false},
      {"new InputStream('$D/fifo')", true},
  };
  for (const Case& each : cases) {
    TearDown();
    SetUp();
    RunIn(std::string("var value = 0; var f = ") + each.open + ";");
    {
      ScriptThread reader(machine, "value = f.readInt();");
      ASSERT_TRUE(WaitUntilReading(reader.Tid())) << each.open;
      ScriptThread closer(machine, "f.close();");
      if (!each.closeWaitsForRead) {
        EXPECT_TRUE(closer.Join()) << each.open;
      }
      // The read returns with part of the int and reads on for the rest.
      Send("\x01");
      Send(std::string("\x02\x03\x04", 3));
      EXPECT_TRUE(reader.Join()) << each.open;
      EXPECT_TRUE(closer.Join()) << each.open;
    }
    EXPECT_EQ("67305985", RunIn("result = value;", false)) << each.open;
    // The typed reads name the class that brings them.
    EXPECT_EQ("!this が InputStream ではありません", RunIn("f.readInt();", false)) << each.open;
  }
}

// Streams over the pipe closed and opened again by one script thread, again
// and again, while others read them, some blocked in a read while the pipe
// is empty: every thread ends and none faults (a read may fail on a
// closed stream, which the script catches).
TEST_F(PLStreamPipeTest, ClosedAndReopenedWhileThreadsReadAgainAndAgain) {
  ASSERT_EQ(0, fcntl(writer, F_SETFL, fcntl(writer, F_GETFL) | O_NONBLOCK));
  RunIn("var f = new InputStream('$D/fifo'); var g = new RandomAccessFile('$D/fifo', 'r');");
  std::atomic<bool> done{false};
  std::thread feeder([this, &done] {
    const char bytes[64] = {1};
    while (!done.load()) {
      if (write(writer, bytes, sizeof bytes) < 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  });
  {
    // (Each in a function of its own: the loop's counter is no global.)
    const std::string reads =
        "(function() { for (var n = 0; n < 1500; n++) { try { f.read(); g.readByte(); f.readInt(); } catch (e) { } } "
        "})();";
    ScriptThread first(machine, reads);
    ScriptThread second(machine, reads);
    ScriptThread closer(machine, InFolder("(function() { for (var n = 0; n < 150; n++) { f.close(); g.close();"
                                          "  f = new InputStream(\"$D/fifo\"); g = new RandomAccessFile(\"$D/fifo\", \"r\"); "
                                          "} })();"));
    EXPECT_TRUE(closer.Join()) << closer.Message();
    EXPECT_TRUE(first.Join()) << first.Message();
    EXPECT_TRUE(second.Join()) << second.Message();
  }
  done.store(true);
  feeder.join();
  EXPECT_EQ("true", RunIn("f.close(); g.close(); result = 'true';", false));
}

}  // namespace
