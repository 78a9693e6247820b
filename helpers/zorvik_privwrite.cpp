// zorvik-privwrite --root DIR: writes files beneath DIR for the engine's
// updater, which starts it (as administrator through a program such as
// pkexec, when its settings say so) and speaks to it over its standard
// input and output. It never follows a symbolic link and never leaves DIR.
#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "linux/platform/pf_privilege_write_server.h"

int main(int argc, char** argv) {
  const char* root = nullptr;
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--root") == 0) {
      root = argv[i + 1];
    }
  }
  if (root == nullptr) {
    std::fprintf(stderr, "usage: zorvik-privwrite --root DIR\n");
    return 2;
  }
  char resolved[PATH_MAX];
  const int rootFd = ::open(root, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (rootFd < 0 || ::realpath(root, resolved) == nullptr) {
    std::fprintf(stderr, "zorvik-privwrite: cannot open %s\n", root);
    return 2;
  }
  ZPlatform::PrivilegeWriteServer server(rootFd, resolved);
  const int result = server.Serve(STDIN_FILENO, STDOUT_FILENO);
  ::close(rootFd);
  return result;
}
