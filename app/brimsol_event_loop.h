// The program's event loop (GLib's main loop): it runs until Quit or until
// SIGTERM, SIGINT or SIGHUP arrives, which take the same exit path.
#pragma once

class SBrimsolEventLoop {
 public:
  SBrimsolEventLoop();
  ~SBrimsolEventLoop();
  SBrimsolEventLoop(const SBrimsolEventLoop&) = delete;
  SBrimsolEventLoop& operator=(const SBrimsolEventLoop&) = delete;

  // Runs until Quit or an exit signal; returns the signal's number, 0 for
  // Quit. Returns at once when an exit signal arrived already (in a dialog's
  // loop before).
  int Run();
  void Quit();
  // Ends this run and every later one at once; from any thread.
  void Stop();
  // Runs the loop until a line (or the end) can be read from descriptor,
  // reading it: true, or false when an exit signal came first.
  bool WaitForLine(int descriptor);
  // The exit signal that arrived, 0 while none did.
  int GetSignal() const { return m_nSignal; }
  // Runs (on the loop's thread) when an exit signal arrives, before the loop
  // ends: e.g. to close an open dialog.
  void SetExitHandler(void (*handler)(void* data), void* data) {
    m_pfnExit = handler;
    m_pExitData = data;
  }

 private:
  static int OnSignal(void* data, int signal);

  struct Loop;
  Loop* m_pLoop;
  int m_nSignal = 0;
  bool m_bStopped = false;
  void (*m_pfnExit)(void*) = nullptr;
  void* m_pExitData = nullptr;
};
