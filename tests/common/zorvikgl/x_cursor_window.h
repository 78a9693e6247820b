// A window of the tests' own on the test desktop that shows an ARGB cursor
// of known pixels, and the pointer moved over it through XTest. The X types
// stay in the source file.
#pragma once

#include <cstdint>
#include <string>

namespace x_test {

class CursorWindow {
 public:
  CursorWindow() = default;
  ~CursorWindow();
  CursorWindow(const CursorWindow&) = delete;
  CursorWindow& operator=(const CursorWindow&) = delete;

  // Opens a connection of its own and maps an override-redirect window at
  // (x, y) of the screen; false without a display.
  bool Open(int x, int y, int width, int height);
  // Shows width x height premultiplied ARGB pixels (rows from the top) with
  // the hot spot as the window's cursor.
  bool SetCursor(const uint32_t* pixels, int width, int height, int hotX, int hotY);
  // Moves the pointer to (x, y) of the screen.
  void MovePointer(int x, int y);

 private:
  void* m_pDisplay = nullptr;
  unsigned long m_window = 0;
  unsigned long m_cursor = 0;
};

// Runs a shell command of the test and returns its standard output; false
// when it did not end with status 0.
bool RunCommand(const std::string& command, std::string& output);

}  // namespace x_test
