// The command line's parser.
#include "app/brimsol_command_line.h"

#include <cstring>

namespace {

// Takes the value of an option that needs one ("--set X" or "--set=X").
bool TakeValue(int argc, const char* const* argv, int& index, const char* option,
               std::string& value) {
  const char* argument = argv[index];
  const size_t length = std::strlen(option);
  if (argument[length] == '=') {
    value = argument + length + 1;
    return true;
  }
  if (index + 1 >= argc) {
    return false;
  }
  value = argv[++index];
  return true;
}

bool IsOption(const char* argument, const char* option) {
  const size_t length = std::strlen(option);
  return std::strncmp(argument, option, length) == 0 &&
         (argument[length] == '\0' || argument[length] == '=');
}

}  // namespace

int ParseBrimsolCommandLine(int argc, const char* const* argv, SBrimsolCommandLine& out,
                            std::string& error) {
  out = SBrimsolCommandLine();
  for (int i = 1; i < argc; ++i) {
    const char* argument = argv[i];
    int account = accountCommandNone;
    if (std::strcmp(argument, "--headless") == 0) {
      out.headless = true;
    } else if (std::strcmp(argument, "--check-ports") == 0) {
      out.checkPorts = true;
    } else if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
      out.help = true;
    } else if (IsOption(argument, "--set")) {
      std::string value;
      if (!TakeValue(argc, argv, i, "--set", value)) {
        error = "--set needs NAME=VALUE";
        return 1;
      }
      out.assignments.push_back(value);
    } else if (IsOption(argument, "--register-account")) {
      if (!TakeValue(argc, argv, i, "--register-account", out.accountMail) ||
          out.accountMail.empty()) {
        error = "--register-account needs an e-mail address";
        return 1;
      }
      account = accountCommandRegister;
    } else if (std::strcmp(argument, "--remove-host") == 0) {
      account = accountCommandRemoveHost;
    } else if (std::strcmp(argument, "--delete-account") == 0) {
      account = accountCommandDelete;
    } else {
      error = std::string("unknown option ") + argument;
      return 1;
    }
    if (account != accountCommandNone) {
      if (out.accountCommand != accountCommandNone) {
        error = "give one account command at a time";
        return 1;
      }
      out.accountCommand = account;
    }
  }
  return 0;
}

const char* GetBrimsolUsage() {
  return "Usage: brimsol-server [--headless] [--set NAME=VALUE]... [ACCOUNT COMMAND]\n"
         "       brimsol-server --check-ports [--set NAME=VALUE]...\n"
         "\n"
         "Serves this desktop to remote clients that know the password. With a display it\n"
         "runs in the notification area; without one (or with --headless) in the\n"
         "background until it is sent SIGTERM, SIGINT or SIGHUP.\n"
         "\n"
         "  --headless              no tray icon, even where a display answers\n"
         "  --set NAME=VALUE        change a setting before the start (repeatable):\n"
         "                            password        6 to 256 characters\n"
         "                            tcp_port        0 to 65535 (default 186)\n"
         "                            udp_port        0 to 65535 (default 187)\n"
         "                            max_connection  1 to 256 (default 3)\n"
         "                            rec_device      recording device, empty: the first\n"
         "                            user_id         the account's e-mail address\n"
         "                            no_inquire      1: do not offer the account at start\n"
         "                            service_url     the account service, http(s)://HOST[:PORT]\n"
         "                                            (empty, the default: no account service)\n"
         "                          (also as server/tcp_port, account/user_id, ...)\n"
         "  --check-ports           say whether the start could bind its ports (the --set\n"
         "                          values count but are not saved), and end: 0 when it\n"
         "                          could, 3 when a port below 1024 needs the right to\n"
         "                          bind it, 1 when a port is taken\n"
         "  --register-account MAIL register MAIL as this program's account\n"
         "  --remove-host           remove this computer from the account\n"
         "  --delete-account        delete the account\n"
         "  --help                  show this text\n"
         "\n"
         "Settings live in $XDG_CONFIG_HOME/Kelto soft/BrimsolServer/brimsol.profile.\n"
         "Only one copy runs per user; a second start ends at once and changes nothing.\n";
}
