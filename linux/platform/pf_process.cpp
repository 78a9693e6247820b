// Starting programs over posix_spawn with argument vectors.
#include "linux/platform/pf_process.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>

// Starts programs, waits for them and moves bytes over descriptors. Launches build an argument
// vector for posix_spawnp and pass on this process's environment through environ. A started child
// must be waited for once: ShellOpen does so itself or leaves it to a background thread,
// StartProgram uses that thread, and a child of StartConnectedProgram is left to its caller, who
// can use EndProgram. ReceiveAll and SendAll turn partial reads and writes into whole ones.
extern char** environ;

namespace ZPlatform {
namespace {

// A path to an executable file, or a bare name that is no file here (a program
// to find on PATH). Documents, folders and URLs are not.
bool IsRunnable(const char* file) {
  struct stat info;
  if (std::strchr(file, '/') == nullptr) {
    // A bare name that exists in the working directory is taken for a document, even if PATH holds
    // a program of that name.
    return *file != '\0' && ::stat(file, &info) != 0;
  }
  return ::stat(file, &info) == 0 && S_ISREG(info.st_mode) && ::access(file, X_OK) == 0;
}

int ExitCodeOf(int status) {
  if (WIFEXITED(status)) {
    return WEXITSTATUS(status);
  }
  if (WIFSIGNALED(status)) {
    // The shell convention: a child ended by SIGKILL, signal 9, gives 137.
    return 128 + WTERMSIG(status);
  }
  return -1;
}

int WaitForExit(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    // A signal handled by this process only interrupts the wait; other errors mean there is no
    // child to wait for.
    if (errno != EINTR) {
      return -1;
    }
  }
  return ExitCodeOf(status);
}

// WaitForExit that asks stopRequested every 10 ms; false (the child left
// running) once it answers true.
bool WaitForExitUnlessStopped(pid_t pid, const ShellOpenRequest& request, int& code) {
  for (;;) {
    int status = 0;
    // WNOHANG gives 0 while the child runs. Asking before stopRequested means that a child which
    // has already ended is reported with its code, even if a stop is wanted too.
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) {
      code = ExitCodeOf(status);
      return true;
    }
    if (done < 0 && errno != EINTR) {
      code = -1;
      return true;
    }
    if (request.stopRequested(request.stopData)) {
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

// Starts arguments[0] (searched on PATH when it holds no '/').
bool Spawn(const std::vector<std::string>& arguments, const char* directory, pid_t& pid) {
  if (arguments.empty() || arguments[0].empty()) {
    return false;
  }
  std::vector<char*> argv;
  // The pointers borrow from arguments, which must stay unchanged until the spawn returns.
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (directory != nullptr && *directory != '\0') {
    // Takes effect in the child alone; this process keeps its working directory.
    posix_spawn_file_actions_addchdir_np(&actions, directory);
  }
  int error = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0;
}

// Detached on purpose: it only collects the exit status so no zombie stays.
void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] { WaitForExit(pid); }).detach();
  } catch (const std::system_error&) {
    // Out of threads: the child stays a zombie until this process ends.
  }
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
    // White space ends an argument only outside quotes, and an unclosed quote runs to the end of
    // the text. A pair of quotes with nothing between them still yields an empty argument.
    while (*p != '\0' && (quoted || (*p != ' ' && *p != '\t' && *p != '\n' && *p != '\r'))) {
      if (*p == '\\') {
        size_t run = 0;
        while (*p == '\\') {
          ++run;
          ++p;
        }
        // Three backslashes and a quote give one backslash and a literal quote. Two and a quote
        // give one backslash, and the quote is left for the next turn, where it opens or closes a
        // group. Before other characters the run is kept as it is.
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
  // With a program, a failed start is final. Without one, a file that is not runnable, or whose
  // start fails, is handed to xdg-open.
  if (request.program != nullptr && *request.program != '\0') {
    // The program is one argument as it stands, so spaces in its path do not split it; only the
    // file text is split.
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
  if (!request.waitForExit) {
    ReapInBackground(pid);
    return true;
  }
  int code = 0;
  if (request.stopRequested == nullptr) {
    code = WaitForExit(pid);
  } else if (!WaitForExitUnlessStopped(pid, request, code)) {
    // The child is still running and nobody else will wait for it, so the background thread takes
    // over.
    ReapInBackground(pid);
    return false;
  }
  if (exitCode != nullptr) {
    *exitCode = code;
  }
  return true;
}

std::string CanonicalPath(const std::string& path) {
  // Given a null buffer, realpath allocates the result, which must be released with free once
  // copied.
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (resolved == nullptr) {
    return {};
  }
  std::string out(resolved);
  std::free(resolved);
  return out;
}

std::string FindTrustedProgram(const std::string& program) {
  std::string path;
  if (!program.empty() && program[0] == '/') {
    path = program;
  } else if (!program.empty() && program.find('/') == std::string::npos) {
    const char* search = std::getenv("PATH");
    std::string directories = search != nullptr ? search : "";
    size_t start = 0;
    // The first regular file found ends the search, and the checks below then apply to that one
    // alone. An unset PATH gives one empty entry, which matches nothing.
    while (path.empty() && start <= directories.size()) {
      size_t end = directories.find(':', start);
      end = end == std::string::npos ? directories.size() : end;
      const std::string directory = directories.substr(start, end - start);
      // An empty or relative PATH entry names the working directory: never.
      const std::string candidate = directory + "/" + program;
      struct stat info;
      if (!directory.empty() && directory[0] == '/' && ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode)) {
        path = candidate;
      }
      start = end + 1;
    }
  }
  // Links are resolved before the checks, so mode and access are read from the very path that is
  // returned.
  const std::string resolved = path.empty() ? std::string() : CanonicalPath(path);
  struct stat info;
  if (resolved.empty() || ::stat(resolved.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
      (info.st_mode & (S_IWGRP | S_IWOTH)) != 0 || ::access(resolved.c_str(), X_OK) != 0) {
    return {};
  }
  return resolved;
}

bool StartProgram(const std::vector<std::string>& arguments) {
  pid_t pid = 0;
  // Requiring a leading slash keeps the spawn from searching PATH.
  if (arguments.empty() || arguments[0].empty() || arguments[0][0] != '/' || !Spawn(arguments, nullptr, pid)) {
    return false;
  }
  ReapInBackground(pid);
  return true;
}

bool StartConnectedProgram(const std::vector<std::string>& arguments, int& pid, int& channel) {
  int ends[2];
  // Both ends are close-on-exec, so the child does not inherit this process's end; the copies made
  // by dup2 below lose that flag and stay open in it.
  if (arguments.empty() || arguments[0].empty() || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
    return false;
  }
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
  pid_t child = 0;
  const int error = ::posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
  // This process's copy of the child's end is closed as well, on success or failure. While it
  // stayed open, a read on the other end would not see the end of input when the child exits.
  posix_spawn_file_actions_destroy(&actions);
  ::close(ends[1]);
  if (error != 0) {
    ::close(ends[0]);
    return false;
  }
  pid = child;
  channel = ends[0];
  return true;
}

bool EndProgram(int pid, int milliseconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    // Asked before the deadline is tested, so even 0 milliseconds gives one check. An error such
    // as no such child counts as ended.
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) {
      return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ::kill(pid, SIGKILL);
  // SIGKILL cannot be caught, so this wait is short as a rule; it collects the status so that no
  // zombie stays.
  WaitForExit(pid);
  return false;
}

bool ReceiveAll(int channel, void* buffer, size_t size, int milliseconds) {
  // One deadline covers the whole transfer, so a peer that sends a byte at a time cannot extend
  // it. With a negative limit it is not consulted.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  auto* at = static_cast<uint8_t*>(buffer);
  while (size > 0) {
    int wait = -1;
    if (milliseconds >= 0) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) {
        return false;
      }
      wait = static_cast<int>(left.count());
    }
    pollfd entry = {channel, POLLIN, 0};
    const int ready = ::poll(&entry, 1, wait);
    if (ready < 0 && errno == EINTR) {
      continue;
    }
    if (ready <= 0) {
      return false;
    }
    // May return fewer bytes than asked for, hence the loop. A result of 0 is the end of the
    // input, a failure here because bytes are still due.
    const ssize_t got = ::read(channel, at, size);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got <= 0) {
      return false;
    }
    at += got;
    size -= static_cast<size_t>(got);
  }
  return true;
}

bool SendAll(int channel, const void* data, size_t size) {
  const auto* at = static_cast<const uint8_t*>(data);
  while (size > 0) {
    // MSG_NOSIGNAL turns a vanished peer into an error instead of SIGPIPE, but send works on
    // sockets only. For files and pipes it fails with ENOTSOCK and write takes over, which is how
    // the privileged writer fills its files.
    ssize_t put = ::send(channel, at, size, MSG_NOSIGNAL);
    if (put < 0 && errno == ENOTSOCK) {
      put = ::write(channel, at, size);
    }
    if (put < 0 && errno == EINTR) {
      continue;
    }
    if (put <= 0) {
      return false;
    }
    at += put;
    size -= static_cast<size_t>(put);
  }
  return true;
}

void CloseChannel(int channel) {
  if (channel >= 0) {
    ::close(channel);
  }
}

}  // namespace ZPlatform
