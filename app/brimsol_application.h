// CBrimSolServerApp: the program from its command line to its exit.
//
// Start-up, in this order: the command line and every --set value are
// checked (status 2 on a refusal); --check-ports probes the ports and ends
// here, changing nothing; the single-instance lock is taken (a
// second copy ends with status 0 and touches nothing); the engine starts; the
// profile is loaded and the --set values saved; an account command runs and
// ends the program (the profile saved); otherwise the tray (where a display
// answers and --headless is not given) or the headless server runs until the
// exit command or SIGTERM, SIGINT or SIGHUP. At exit the profile is saved.
#pragma once

#include <string>
#include <utility>
#include <vector>

class SBrimsolEventLoop;
class SBrimsolServerApp;
struct SBrimsolCommandLine;

class CBrimSolServerApp {
 public:
  // The program's exit status.
  int Main(int argc, char** argv);

 private:
  // Settings checked on the command line: the setting and its text (UTF-8).
  using Assignments = std::vector<std::pair<int, std::string>>;

  int Serve(const SBrimsolCommandLine& commandLine, const Assignments& assignments,
            SBrimsolEventLoop& loop, int argc, char** argv);
  // --check-ports: the profile with the assignments (not saved) probed as
  // the start binds its ports; what fails goes to standard error.
  int CheckPorts(const Assignments& assignments);
};

// The headless server: a generated password on a first start, the server,
// the event loop. The program's exit status.
int RunBrimsolHeadless(SBrimsolServerApp& app, SBrimsolEventLoop& loop);
// The tray application: -1 when no display answers (nothing was done), else
// the program's exit status.
int RunBrimsolTray(SBrimsolServerApp& app, SBrimsolEventLoop& loop, int argc, char** argv);
// An account command of the command line (BrimsolAccountCommand), its texts
// on the console: 0 when it succeeded, else 1. The caller saves the profile.
int RunBrimsolAccountCommand(SBrimsolServerApp& app, SBrimsolEventLoop& loop, int command,
                             const std::string& mail);
// The exit path's account part: an end of the user's session (SIGTERM,
// SIGHUP) removes the host at once; then the refresh thread stops, removing
// it once more as every stop does.
void EndBrimsolAccountSession(SBrimsolServerApp& app, int signal);
