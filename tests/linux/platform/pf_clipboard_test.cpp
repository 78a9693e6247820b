// The clipboard stand-in against a second X client of the test's own (plain
// Xlib): what the engine sets that client reads, in one piece or in
// "INCR" pieces, and what that client owns the engine reads; without a
// display, the process's own store.
#include "linux/platform/pf_clipboard.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "support/x_clipboard_reader.h"

namespace {

using ZorvikTest::ReadClipboardAsOtherClient;

// An empty DISPLAY counts as no display, the same as an unset one.
bool HaveDisplay() {
  const char* name = std::getenv("DISPLAY");
  return name != nullptr && name[0] != '\0';
}

// The second client as owner: answers "UTF8_STRING" with text in one
// property until destroyed.
class ClientOwner {
 public:
  // The selection is taken before the thread starts, so IsOwner is settled once the constructor
  // returns. It also means that m_display is used by one thread at a time: the constructor, then
  // Serve, then the destructor after its join.
  explicit ClientOwner(std::string text) : m_text(std::move(text)) {
    EXPECT_EQ(pipe(m_stop), 0);
    m_display = XOpenDisplay(nullptr);
    m_window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
    const Atom clipboard = XInternAtom(m_display, "CLIPBOARD", False);
    XSetSelectionOwner(m_display, clipboard, m_window, CurrentTime);
    m_bOwner = XGetSelectionOwner(m_display, clipboard) == m_window;
    m_thread = std::thread([this] { Serve(); });
  }
  // The byte in the pipe wakes the poll in Serve, which otherwise waits without limit. Only after
  // the join may this thread touch the display again; destroying the window then gives up the
  // selection.
  ~ClientOwner() {
    (void)!write(m_stop[1], "x", 1);
    m_thread.join();
    XDestroyWindow(m_display, m_window);
    XCloseDisplay(m_display);
    close(m_stop[0]);
    close(m_stop[1]);
  }
  bool IsOwner() const { return m_bOwner; }

 private:
  void Serve() {
    const Atom utf8 = XInternAtom(m_display, "UTF8_STRING", False);
    for (;;) {
      // Events are drained before polling because Xlib may already have read some into its own
      // queue, where a poll on the socket would not see them.
      while (XPending(m_display) > 0) {
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type != SelectionRequest) {
          continue;
        }
        const XSelectionRequestEvent& request = event.xselectionrequest;
        XEvent reply = {};
        // The reply starts with the property None, which tells the requestor that the conversion
        // was refused. Only a request for UTF8_STRING replaces it, so a request for TARGETS is
        // refused as well.
        reply.xselection = {SelectionNotify, 0, True, m_display, request.requestor, request.selection,
                            request.target, None, request.time};
        if (request.target == utf8) {
          // The property is written before the notification is sent, because the requestor reads
          // it as soon as the notification arrives.
          XChangeProperty(m_display, request.requestor, request.property, utf8, 8, PropModeReplace,
                          reinterpret_cast<const unsigned char*>(m_text.data()), static_cast<int>(m_text.size()));
          reply.xselection.property = request.property;
        }
        XSendEvent(m_display, request.requestor, False, 0, &reply);
        // The poll below does not send what Xlib has buffered, so without the flush the requestor
        // could be left waiting.
        XFlush(m_display);
      }
      pollfd fds[2] = {{ConnectionNumber(m_display), POLLIN, 0}, {m_stop[0], POLLIN, 0}};
      poll(fds, 2, -1);
      if ((fds[1].revents & POLLIN) != 0) {
        return;
      }
    }
  }

  std::string m_text;
  int m_stop[2] = {-1, -1};
  Display* m_display = nullptr;
  Window m_window = 0;
  bool m_bOwner = false;
  std::thread m_thread;
};

std::string BigText() {
  std::string text;
  for (int i = 0; text.size() < (1u << 20); ++i) {
    text += "line " + std::to_string(i) + " \xE3\x81\x82\n";
  }
  return text;
}

class ClipboardTest : public ::testing::Test {
 protected:
  // Shut down before and after each test, so that no text or ownership passes from one to the
  // next.
  void SetUp() override { ZPlatform::ShutdownClipboard(); }
  void TearDown() override { ZPlatform::ShutdownClipboard(); }
};

TEST_F(ClipboardTest, EngineTextReadByAnotherClient) {
  if (!HaveDisplay()) {
    GTEST_SKIP() << "no display";
  }
  // Characters of one, three and four bytes, then an empty text, which must still count as a
  // successful read, then one of over a mebibyte.
  const std::string texts[] = {"A\xE3\x81\x82\xF0\x9F\x98\x80", "", BigText()};
  for (const std::string& text : texts) {
    ASSERT_TRUE(ZPlatform::SetClipboardText(text));
    std::string read;
    ASSERT_TRUE(ReadClipboardAsOtherClient("UTF8_STRING", read)) << text.size();
    EXPECT_EQ(read.size(), text.size());
    // Compared inside EXPECT_TRUE so that a failure prints the size and not a mebibyte of text.
    EXPECT_TRUE(read == text) << text.size();
    std::string own;
    ASSERT_TRUE(ZPlatform::GetClipboardText(own));
    EXPECT_TRUE(own == text);
  }
  // The other targets: the list, TEXT as UTF-8, STRING as Latin-1.
  ASSERT_TRUE(ZPlatform::SetClipboardText("A\xC3\xA9\xE3\x81\x82"));
  std::string read;
  ASSERT_TRUE(ReadClipboardAsOtherClient("TEXT", read));
  EXPECT_EQ(read, "A\xC3\xA9\xE3\x81\x82");
  // U+00E9 becomes the single byte E9 in Latin-1; the Japanese character has no place there and
  // becomes a question mark.
  ASSERT_TRUE(ReadClipboardAsOtherClient("STRING", read));
  EXPECT_EQ(read, "A\xE9?");
  ASSERT_TRUE(ReadClipboardAsOtherClient("TARGETS", read));
  // Xlib hands over 32-bit property items as longs, so four atoms take 32 bytes where a long has
  // 8.
  EXPECT_EQ(read.size(), 4 * sizeof(long));
  EXPECT_FALSE(ReadClipboardAsOtherClient("image/png", read));
}

TEST_F(ClipboardTest, AnotherClientsTextReadByTheEngine) {
  if (!HaveDisplay()) {
    GTEST_SKIP() << "no display";
  }
  // The engine owned the selection first: the other client takes it over.
  ASSERT_TRUE(ZPlatform::SetClipboardText("engine's"));
  const std::string texts[] = {"A\xE3\x81\x82\xF0\x9F\x98\x80", BigText()};
  for (const std::string& text : texts) {
    // Each owner lives for one round; its destructor gives up the selection before the next one
    // claims it.
    ClientOwner owner(text);
    ASSERT_TRUE(owner.IsOwner());
    std::string read;
    ASSERT_TRUE(ZPlatform::GetClipboardText(read)) << text.size();
    EXPECT_TRUE(read == text) << read.size();
    EXPECT_TRUE(ZPlatform::HasClipboardText());
  }
  // Its owner gone, the clipboard holds nothing.
  std::string read = "untouched";
  // The preset text shows that a failed read leaves the caller's string alone.
  EXPECT_FALSE(ZPlatform::GetClipboardText(read));
  EXPECT_EQ(read, "untouched");
  EXPECT_FALSE(ZPlatform::HasClipboardText());
}

TEST_F(ClipboardTest, WithoutADisplayTheProcessKeepsTheText) {
  const char* display = std::getenv("DISPLAY");
  // Copied into a string, because the pointer from getenv may no longer hold once the environment
  // is changed.
  const std::string saved = display != nullptr ? display : "";
  unsetenv("DISPLAY");
  ASSERT_TRUE(ZPlatform::SetClipboardText("local \xF0\x9F\x98\x80"));
  std::string read;
  EXPECT_TRUE(ZPlatform::GetClipboardText(read));
  EXPECT_EQ(read, "local \xF0\x9F\x98\x80");
  EXPECT_TRUE(ZPlatform::HasClipboardText());
  if (!saved.empty()) {
    setenv("DISPLAY", saved.c_str(), 1);
  }
}

}  // namespace
