// The program run for tests, over posix_spawn and pipes.
#include "brimsol_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>

// Starts a program with its output on two pipes and keeps what it writes while the test waits for
// a line or for the end. StartProgram spawns the child and one reader thread per pipe; the readers
// append under m_lock, which the lookups and getters take too. m_status stays below zero until
// Wait has reaped the child, and Signal and SignalGroup check it because the system may give a
// reaped pid to another process. A ProgramRun is started once, as its threads are joined only by
// Wait or the destructor.
extern char** environ;

namespace BrimsolTest {

namespace {

// The names carry their equals sign, so DISPLAY= does not also catch a longer name such as
// DISPLAY_X.
bool IsReplaced(const char* entry, bool withDisplay) {
  static const char* const kReplaced[] = {"XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "LSAN_OPTIONS="};
  static const char* const kDisplay[] = {"DISPLAY=", "WAYLAND_DISPLAY="};
  for (const char* name : kReplaced) {
    if (std::strncmp(entry, name, std::strlen(name)) == 0) {
      return true;
    }
  }
  for (const char* name : kDisplay) {
    if (!withDisplay && std::strncmp(entry, name, std::strlen(name)) == 0) {
      return true;
    }
  }
  return false;
}

}  // namespace

ProgramHome::ProgramHome()
    : m_config(m_directory / "config"), m_runtime(m_directory / "runtime") {
  mkdir(m_config.c_str(), 0700);
  mkdir(m_runtime.c_str(), 0700);
}

std::vector<std::string> ProgramHome::Environment(bool withDisplay) const {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    if (!IsReplaced(*entry, withDisplay)) {
      environment.emplace_back(*entry);
    }
  }
  // The loop above left out the inherited entries of these names; with two entries for one name,
  // which of them counts would depend on the program's lookup.
  environment.push_back("XDG_CONFIG_HOME=" + m_config);
  environment.push_back("XDG_RUNTIME_DIR=" + m_runtime);
  environment.push_back(std::string("LSAN_OPTIONS=print_suppressions=0:suppressions=") +
                        BRIMSOL_LSAN_SUPPRESSIONS);
  return environment;
}

ProgramRun::~ProgramRun() {
  // A program still running would hold the pipes open and keep the joins below waiting, so it is
  // ended first.
  if (m_pid > 0 && m_status < 0) {
    Kill();
    Wait(60000);
  }
  for (std::thread& reader : m_readers) {
    if (reader.joinable()) {
      reader.join();
    }
  }
}

bool ProgramRun::Start(const std::vector<std::string>& arguments,
                       const std::vector<std::string>& environment) {
  return StartProgram(BRIMSOL_SERVER_PATH, arguments, environment, false);
}

bool ProgramRun::StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& environment, bool ownGroup) {
  int output[2];
  int errors[2];
  // Close-on-exec keeps these descriptors out of other programs started meanwhile; the child's
  // copies on 1 and 2 do not carry the flag.
  if (pipe2(output, O_CLOEXEC) != 0 || pipe2(errors, O_CLOEXEC) != 0) {
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  m_ownGroup = ownGroup;
  if (ownGroup) {
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    // Group 0 means a new group whose id is the child's own pid, which is why Kill and SignalGroup
    // can address it as -m_pid.
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  std::vector<char*> argv;
  // posix_spawn wants pointers to writable characters, so the strings are copied, and the copies
  // have to live until it returns.
  std::string name = program;
  argv.push_back(name.data());
  std::vector<std::string> argumentCopies = arguments;
  for (std::string& argument : argumentCopies) {
    argv.push_back(argument.data());
  }
  argv.push_back(nullptr);
  std::vector<std::string> environmentCopies = environment;
  std::vector<char*> envp;
  for (std::string& entry : environmentCopies) {
    envp.push_back(entry.data());
  }
  envp.push_back(nullptr);
  const int spawned = posix_spawn(&m_pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held a write end, the readers would never see the end of the output.
  close(output[1]);
  close(errors[1]);
  m_readers[0] = std::thread(&ProgramRun::Collect, this, output[0], &m_output);
  m_readers[1] = std::thread(&ProgramRun::Collect, this, errors[0], &m_errors);
  // After a failed spawn the readers soon meet the end of their pipes, and the destructor joins
  // them. A pid of -1 makes Wait return at once and the signal methods do nothing.
  if (spawned != 0) {
    m_pid = -1;
    return false;
  }
  return true;
}

void ProgramRun::Collect(int descriptor, std::string* into) {
  char buffer[4096];
  for (;;) {
    const ssize_t count = read(descriptor, buffer, sizeof(buffer));
    if (count <= 0) {
      break;
    }
    std::lock_guard<std::mutex> scope(m_lock);
    into->append(buffer, static_cast<size_t>(count));
  }
  close(descriptor);
}

// Only a line whose line break has arrived counts, so a half-written one is not returned. An empty
// prefix takes the first full line.
bool ProgramRun::FindOutputLine(const std::string& prefix, std::string& line) {
  std::lock_guard<std::mutex> scope(m_lock);
  size_t start = 0;
  for (size_t end; (end = m_output.find('\n', start)) != std::string::npos; start = end + 1) {
    if (m_output.compare(start, prefix.size(), prefix) == 0) {
      line = m_output.substr(start, end - start);
      return true;
    }
  }
  return false;
}

// WNOWAIT leaves the ended child for Wait to reap. With WNOHANG, waitid also returns 0 while the
// child runs, and only si_pid, zeroed beforehand, tells the two apart.
bool ProgramRun::HasEnded() {
  siginfo_t info{};
  return m_status >= 0 ||
         (waitid(P_PID, static_cast<id_t>(m_pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
          info.si_pid == m_pid);
}

bool ProgramRun::WaitForOutputLine(const std::string& prefix, std::string& line, int timeoutMs) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (FindOutputLine(prefix, line)) {
      return true;
    }
    if (HasEnded()) {
      // What it wrote last may still be in the pipe.
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      return FindOutputLine(prefix, line);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

int ProgramRun::Wait(int timeoutMs) {
  if (m_status >= 0 || m_pid <= 0) {
    return m_status;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int status = 0;
  for (;;) {
    const pid_t ended = waitpid(m_pid, &status, WNOHANG);
    if (ended == m_pid) {
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Kill();
      waitpid(m_pid, &status, 0);
      // A value from 0 up marks the child as reaped, so the destructor does not kill it again;
      // joining the readers is left to the destructor.
      m_status = 1000;
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A program ended by SIGKILL, signal 9, gives 137.
  m_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // Once the readers are joined, Output and Errors hold everything the program wrote.
  for (std::thread& reader : m_readers) {
    if (reader.joinable()) {
      reader.join();
    }
  }
  return m_status;
}

void ProgramRun::Kill() {
  // Callers first make sure that m_pid is above zero: kill with -1 would reach every process the
  // test may signal.
  kill(m_ownGroup ? -m_pid : m_pid, SIGKILL);
}

void ProgramRun::Signal(int signal) {
  if (m_pid > 0 && m_status < 0) {
    kill(m_pid, signal);
  }
}

void ProgramRun::SignalGroup(int signal) {
  if (m_pid > 0 && m_status < 0) {
    kill(-m_pid, signal);
  }
}

std::string ProgramRun::Output() {
  std::lock_guard<std::mutex> scope(m_lock);
  return m_output;
}

std::string ProgramRun::Errors() {
  std::lock_guard<std::mutex> scope(m_lock);
  return m_errors;
}

int RunProgram(const ProgramHome& home, const std::vector<std::string>& arguments,
               std::string* output, std::string* errors) {
  ProgramRun run;
  if (!run.Start(arguments, home.Environment(false))) {
    return -1;
  }
  // A failed start and a run past the time limit both give -1, but only the second fills output
  // and errors.
  const int status = run.Wait();
  if (output != nullptr) {
    *output = run.Output();
  }
  if (errors != nullptr) {
    *errors = run.Errors();
  }
  return status;
}

}  // namespace BrimsolTest
