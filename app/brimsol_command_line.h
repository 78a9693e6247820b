// The program's command line.
//
//   brimsol-server [--headless] [--set NAME=VALUE]... [ACCOUNT COMMAND]
//   --headless                  no tray icon, even where a display answers
//   --check-ports               whether the start could bind its ports; ends
//   --set NAME=VALUE            change a setting of the profile before the start
//   --register-account MAIL     account commands, carried out by the account
//   --remove-host                 service; each ends the program when done
//   --delete-account
//   --help
#pragma once

#include <string>
#include <vector>

enum BrimsolAccountCommand : int {
  accountCommandNone = 0,
  accountCommandRegister,
  accountCommandRemoveHost,
  accountCommandDelete,
};

struct SBrimsolCommandLine {
  bool headless = false;
  bool help = false;
  bool checkPorts = false;
  // The --set assignments in the order given, unchecked.
  std::vector<std::string> assignments;
  int accountCommand = accountCommandNone;
  std::string accountMail;
};

// Reads argv. 0 on success; 1 with a message in error (an unknown option, a
// missing value, two account commands).
int ParseBrimsolCommandLine(int argc, const char* const* argv, SBrimsolCommandLine& out,
                            std::string& error);

// The text that --help prints.
const char* GetBrimsolUsage();
