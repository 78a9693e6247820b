// brimsol-server: the remote desktop server.
#include <malloc.h>

#include <cstdlib>

#include "app/brimsol_application.h"

int main(int argc, char** argv) {
  // Every viewer brings threads of its own, and glibc would give each of
  // them an arena of its own (up to eight per processor): the few small
  // blocks that outlive a viewer then pin whole pages of arenas nobody
  // allocates from any more, about 20 MB after 50 viewers left. Four arenas
  // keep the threads' blocks together, so what they free is reused and
  // given back. An arena count set in the environment holds.
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) {
    mallopt(M_ARENA_MAX, 4);
  }
  CBrimSolServerApp application;
  return application.Main(argc, argv);
}
