// Starting programs over posix_spawn with argument vectors.
#include "linux/platform/pf_process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>

extern char** environ;

namespace ZPlatform {
namespace {

// A path to an executable file, or a bare name that is no file here (a program
// to find on PATH). Documents, folders and URLs are not.
bool IsRunnable(const char* file) {
  struct stat info;
  if (std::strchr(file, '/') == nullptr) {
    return *file != '\0' && ::stat(file, &info) != 0;
  }
  return ::stat(file, &info) == 0 && S_ISREG(info.st_mode) && ::access(file, X_OK) == 0;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    return 128 + WTERMSIG(status);
  }
  return -1;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return -1;
    }
  }
  return ExitCodeOf(status);
}

// Starts arguments[0] (searched on PATH when it holds no '/').
bool Spawn(const std::vector<std::string>& arguments, const char* directory, pid_t& pid) {
  if (arguments.empty() || arguments[0].empty()) {
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory != nullptr && *directory != '\0') {
    posix_spawn_file_actions_addchdir_np(&actions, directory);
  }
  int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0;
}

}  // namespace

std::vector<std::string> SplitParameterText(const char* text) {
  std::vector<std::string> arguments;
  if (text == nullptr) {
    return arguments;
  }
  const char* p = text;
  for (;;) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') {
      ++p;
    }
    if (*p == '\0') {
      return arguments;
    }
    std::string argument;
    bool quoted = false;
    while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'))) {
      if (*p == '\\') {
        size_t run = 0;
        while (*p == '\\') {
          ++run;
          ++p;
        }
        if (*p == '"') {
          argument.append(run / 2, '\\');
          if (run % 2 == 1) {
            argument += '"';
            ++p;
          }
        } else {
          argument.append(run, '\\');
        }
        continue;
      }
      if (*p == '"') {
        quoted = !quoted;
        ++p;
        continue;
      }
      argument += *p++;
    }
    arguments.push_back(std::move(argument));
  }
}

bool ShellOpen(const ShellOpenRequest& request, int* exitCode) {
  if (request.file == nullptr) {
    return false;
  }
  pid_t pid = 0;
  if (request.program != nullptr && *request.program != '\0') {
    std::vector<std::string> arguments{request.program};
    for (std::string& argument : SplitParameterText(request.file)) {
      arguments.push_back(std::move(argument));
    }
    if (!Spawn(arguments, request.directory, pid)) {
      return false;
    }
  } else if (!(IsRunnable(request.file) && Spawn({request.file}, request.directory, pid)) &&
             !Spawn({"xdg-open", request.file}, request.directory, pid)) {
    return false;
  }
  if (request.waitForExit) {
    int code = WaitForExit(pid);
    if (exitCode != nullptr) {
      *exitCode = code;
    }
  } else {
    // Detached on purpose: it only collects the exit status so no zombie stays.
    try {
      std::thread([pid] { WaitForExit(pid); }).detach();
    } catch (const std::system_error&) {
      // Out of threads: the child stays a zombie until this process ends.
    }
  }
  return true;
}

}  // namespace ZPlatform
