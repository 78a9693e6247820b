// The account commands of the command line: the account dialog's and the
// tray's flows without a display, their texts on the console. The command
// line itself is the confirmation the tray asks for.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "app/brimsol_account.h"
#include "app/brimsol_application.h"
#include "app/brimsol_command_line.h"
#include "app/brimsol_event_loop.h"
#include "app/brimsol_server_app.h"

using SSystem::SString;

namespace {

// A text of the service for the console: control characters other than the
// line feed become '?', so a reply cannot steer the terminal.
std::string ConsoleTextOf(const SString& text) {
  std::string out = text.GetMultiByte();
  for (char& c : out) {
    const unsigned char byte = static_cast<unsigned char>(c);
    if ((byte < 0x20 && c != '\n') || byte == 0x7F) {
      c = '?';
    }
  }
  return out;
}

void PrintAccountText(FILE* stream, const SString& text) {
  std::fprintf(stream, "brimsol-server: %s\n", ConsoleTextOf(text).c_str());
  std::fflush(stream);
}

bool HasAccountForCommand(SBrimsolServerApp& app) {
  if (app.m_strUserId.IsEmpty()) {
    std::fprintf(stderr, "brimsol-server: no account is set; nothing was sent\n");
    return false;
  }
  return true;
}

int RunRegisterAccount(SBrimsolServerApp& app, SBrimsolEventLoop& loop, const SString& mail) {
  if (!IsBrimsolMailAddress(mail)) {
    PrintAccountText(stderr, kBrimsolTextEnterMail);
    return 1;
  }
  SString error;
  const int result = app.RequestAccount(mail, error);
  if (result == 1) {
    // The address is an account already: kept, registered.
    PrintAccountText(stderr, error);
    return 0;
  }
  if (result != 0) {
    PrintAccountText(stderr, error);
    return 1;
  }
  PrintAccountText(stdout, kBrimsolTextMailSent);
  if (isatty(STDIN_FILENO) != 0) {
    std::printf("Press Enter for OK.\n");
    std::fflush(stdout);
    if (!loop.WaitForLine(STDIN_FILENO)) {
      app.ForgetAccount();
      return 1;
    }
  }
  if (app.ConfirmAccount(error) != 0) {
    PrintAccountText(stderr, error);
    app.ForgetAccount();
    return 1;
  }
  return 0;
}

int RunRemoveHost(SBrimsolServerApp& app) {
  if (!HasAccountForCommand(app)) {
    return 1;
  }
  SString error;
  // A positive result (the service answered) has forgotten the account too.
  if (app.RemoveHost(error) != 0) {
    PrintAccountText(stderr, error);
    return 1;
  }
  return 0;
}

int RunDeleteAccount(SBrimsolServerApp& app) {
  if (!HasAccountForCommand(app)) {
    return 1;
  }
  SString error;
  if (app.DeleteAccount(error) != 0) {
    PrintAccountText(stderr, error);
    return 1;
  }
  PrintAccountText(stdout, kBrimsolTextDeleteMailSent);
  return 0;
}

}  // namespace

int RunBrimsolAccountCommand(SBrimsolServerApp& app, SBrimsolEventLoop& loop, int command,
                             const std::string& mail) {
  switch (command) {
    case accountCommandRegister:
      return RunRegisterAccount(app, loop, SString(mail.c_str()));
    case accountCommandRemoveHost:
      return RunRemoveHost(app);
    case accountCommandDelete:
      return RunDeleteAccount(app);
    default:
      return 1;
  }
}
