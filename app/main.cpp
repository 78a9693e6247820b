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
  // Blocks of 128 KiB and more (the capture layer's facts of a full change,
  // about 3 MiB) get mappings of their own, given back whole when freed.
  // glibc would otherwise raise that limit to the size of the first such
  // block freed and put the next ones in an arena, where the small blocks
  // a round allocates fill the hole one leaves: each full change then takes
  // fresh pages. A limit set in the environment holds.
  if (std::getenv("MALLOC_MMAP_THRESHOLD_") == nullptr) {
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  }
  CBrimSolServerApp application;
  return application.Main(argc, argv);
}
