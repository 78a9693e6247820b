// The tray application.
#include "app/brimsol_application.h"

int RunBrimsolTray(SBrimsolServerApp& app, SBrimsolEventLoop& loop, int argc, char** argv) {
  return -1;
}
