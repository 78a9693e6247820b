// The event loop's wait for a line of input: a line or the input's end
// ends it, an exit signal ends it first.
#include "app/brimsol_event_loop.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

class LinePipe {
 public:
  LinePipe() { EXPECT_EQ(pipe(m_ends), 0); }
  ~LinePipe() {
    close(m_ends[0]);
    CloseWriter();
  }
  int Reader() const { return m_ends[0]; }
  void Write(const char* text) { EXPECT_GT(write(m_ends[1], text, strlen(text)), 0); }
  void CloseWriter() {
    if (m_ends[1] >= 0) {
      close(m_ends[1]);
      m_ends[1] = -1;
    }
  }

 private:
  int m_ends[2] = {-1, -1};
};

TEST(BrimsolEventLoop, WaitForLineEndsWithALineOrTheInputsEnd) {
  SBrimsolEventLoop loop;
  LinePipe input;
  std::thread typist([&] {
    input.Write("partial ");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    input.Write("line\n");
  });
  EXPECT_TRUE(loop.WaitForLine(input.Reader()));
  typist.join();
  input.CloseWriter();
  EXPECT_TRUE(loop.WaitForLine(input.Reader()));
}

TEST(BrimsolEventLoop, ExitSignalEndsTheWaitForALine) {
  SBrimsolEventLoop loop;
  LinePipe input;
  std::thread sender([] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    kill(getpid(), SIGHUP);
  });
  EXPECT_FALSE(loop.WaitForLine(input.Reader()));
  sender.join();
  EXPECT_EQ(loop.GetSignal(), SIGHUP);
  // Once a signal came, later waits end at once.
  EXPECT_FALSE(loop.WaitForLine(input.Reader()));
}

}  // namespace
