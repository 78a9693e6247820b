// The account operations of the program. The account service carries them
// out; this build has none, so each says so.
#include "app/brimsol_server_app.h"

int SBrimsolServerApp::RunAccountCommand(int command, const std::string& mail,
                                         std::string& message) {
  message = "the account service is not available in this build";
  return 1;
}
