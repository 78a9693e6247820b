// The test desktop as a user sees it: the window manager's client list,
// focus, keys and clicks through XTest, window places and screenshots. A
// connection of the test's own; the X types stay in the source file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ZorvikTest {

class XDesktop {
 public:
  XDesktop() = default;
  ~XDesktop();
  XDesktop(const XDesktop&) = delete;
  XDesktop& operator=(const XDesktop&) = delete;

  // Connects to DISPLAY; false without one or without XTest.
  bool Open();

  // The windows of the client list (_NET_CLIENT_LIST).
  std::vector<uint64_t> Clients();
  // The title (_NET_WM_NAME, else WM_NAME) of a window.
  std::string Title(uint64_t window);
  // Waits for a client titled title: the window, 0 after the time-out.
  uint64_t WaitForClient(const std::string& title);
  // Waits for a client that is not in before: the window, 0 after the time-out.
  uint64_t WaitForNewClient(const std::vector<uint64_t>& before);
  // Waits until window is no longer a client.
  bool WaitGone(uint64_t window);
  // The window that WM_TRANSIENT_FOR names, 0 for none.
  uint64_t TransientFor(uint64_t window);

  // Asks the window manager to activate window and waits until it has the
  // keyboard focus.
  bool Activate(uint64_t window);
  // Presses and releases a key (X keysym name such as "Return", "Escape").
  void PressKey(const char* keysym);
  // Types ASCII text, with Shift where a character needs it.
  void Type(const std::string& text);
  // Clicks the first button at (x, y) of the window.
  void Click(uint64_t window, int x, int y);
  // Waits until the window shows more than one colour (its toolkit has drawn
  // it).
  bool WaitDrawn(uint64_t window);
  // Saves the window's pixels as a PNG file.
  bool SaveScreenshot(uint64_t window, const std::string& path);

 private:
  void KeyStroke(unsigned keycode, bool shift);

  void* m_pDisplay = nullptr;
};

}  // namespace ZorvikTest
