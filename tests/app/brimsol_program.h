// Runs the built brimsol-server program for a test: in folders of its own
// (config home and runtime folder), with its output collected.
#pragma once

#include <sys/types.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_directory.h"

namespace BrimsolTest {

// One user's folders: the profile and the single-instance lock live here.
class ProgramHome {
 public:
  ProgramHome();
  const std::string& ConfigHome() const { return m_config; }
  const std::string& RuntimeDirectory() const { return m_runtime; }
  std::string ProfilePath() const { return m_config + "/Kelto soft/BrimsolServer/brimsol.profile"; }
  // The environment a program of this home gets: the test's own, with the
  // folders replaced and (unless withDisplay) no display.
  std::vector<std::string> Environment(bool withDisplay) const;

 private:
  ZorvikTest::TempDirectory m_directory;
  std::string m_config;
  std::string m_runtime;
};

class ProgramRun {
 public:
  ProgramRun() = default;
  ~ProgramRun();
  ProgramRun(const ProgramRun&) = delete;
  ProgramRun& operator=(const ProgramRun&) = delete;

  bool Start(const std::vector<std::string>& arguments, const std::vector<std::string>& environment);
  // Starts program (arguments after its name), in a process group of its
  // own when ownGroup is set, as a shell starts a command in the foreground.
  bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                    const std::vector<std::string>& environment, bool ownGroup);
  // Waits for a line of standard output that begins with prefix; line gets it.
  bool WaitForOutputLine(const std::string& prefix, std::string& line, int timeoutMs = 60000);
  // Waits for the program to end: its exit status, 128 + the signal for a
  // signal, -1 when it did not end in time (it is then killed, with its whole
  // process group when it has one of its own).
  int Wait(int timeoutMs = 60000);
  void Signal(int signal);
  // Signals the program's process group (a program started in its own), as
  // a terminal's Ctrl-C does.
  void SignalGroup(int signal);
  std::string Output();
  std::string Errors();
  pid_t GetPid() const { return m_pid; }

 private:
  void Collect(int descriptor, std::string* into);
  bool FindOutputLine(const std::string& prefix, std::string& line);
  bool HasEnded();
  // Kills the program, and the process group of its own when it has one: a
  // script's children could otherwise outlive it holding the output pipes,
  // and the readers would wait for them for ever.
  void Kill();

  pid_t m_pid = -1;
  bool m_ownGroup = false;
  int m_status = -1;
  std::mutex m_lock;
  std::string m_output;
  std::string m_errors;
  std::thread m_readers[2];
};

// Runs the program to its end with the home's environment (no display):
// its exit status; output and errors when asked for.
int RunProgram(const ProgramHome& home, const std::vector<std::string>& arguments,
               std::string* output = nullptr, std::string* errors = nullptr);

}  // namespace BrimsolTest
