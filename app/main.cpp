// brimsol-server: the remote desktop server.
#include "app/brimsol_application.h"

int main(int argc, char** argv) {
  CBrimSolServerApp application;
  return application.Main(argc, argv);
}
