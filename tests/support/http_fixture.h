// Starts tests/support/http_fixture.py (a local HTTP and HTTPS server with a
// certificate made for this run) and stops it when the object goes.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "support/source_path.h"
#include "support/temp_directory.h"

extern char** environ;

namespace ZorvikTest {

class HttpFixture {
 public:
  HttpFixture() {
    const std::string script = SourcePath("tests/support/http_fixture.py");
    // The distribution's interpreter starts fastest; any python3 will do.
    const std::string python = access("/usr/bin/python3", X_OK) == 0 ? "/usr/bin/python3" : "python3";
    int input[2], output[2];
    if (pipe2(input, O_CLOEXEC) != 0 || pipe2(output, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], 0);
    posix_spawn_file_actions_adddup2(&actions, output[1], 1);
    const std::string directory = m_directory.Path();
    char* argv[] = {const_cast<char*>(python.c_str()), const_cast<char*>(script.c_str()),
                    const_cast<char*>(directory.c_str()), nullptr};
    if (posix_spawnp(&m_pid, python.c_str(), &actions, nullptr, argv, environ) != 0) {
      m_pid = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(input[0]);
    close(output[1]);
    m_input = input[1];
    m_output = output[0];
    if (m_pid > 0) {
      ReadPorts();
    }
  }
  ~HttpFixture() {
    if (m_input >= 0) {
      close(m_input);  // the server exits when its input ends
    }
    if (m_output >= 0) {
      close(m_output);
    }
    if (m_pid > 0) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (waitpid(m_pid, nullptr, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
          kill(m_pid, SIGKILL);
          waitpid(m_pid, nullptr, 0);
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    }
  }
  HttpFixture(const HttpFixture&) = delete;
  HttpFixture& operator=(const HttpFixture&) = delete;

  bool IsRunning() const { return m_httpPort != 0 && m_httpsPort != 0; }
  int HttpPort() const { return m_httpPort; }
  int HttpsPort() const { return m_httpsPort; }
  // The certificate the HTTPS server presents (PEM).
  std::string CertificateFile() const { return m_directory / "cert.pem"; }
  // The folder that "/files/NAME" and "/cut/NAME" serve.
  std::string FilesDirectory() const { return m_directory / "files"; }
  // "http://127.0.0.1:PORT" + path, and the same for https (host may be
  // "localhost" too).
  std::string Http(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(m_httpPort) + path;
  }
  std::string Https(const std::string& path, const std::string& host = "127.0.0.1") const {
    return "https://" + host + ":" + std::to_string(m_httpsPort) + path;
  }

 private:
  // Waits (generously: a loaded machine starts python slowly) for the line
  // "ports HTTP HTTPS".
  void ReadPorts() {
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      pollfd entry = {m_output, POLLIN, 0};
      if (poll(&entry, 1, 100) <= 0) {
        continue;
      }
      char buffer[128];
      const ssize_t count = read(m_output, buffer, sizeof(buffer));
      if (count <= 0) {
        return;
      }
      line.append(buffer, static_cast<size_t>(count));
    }
    std::sscanf(line.c_str(), "ports %d %d", &m_httpPort, &m_httpsPort);
  }

  TempDirectory m_directory;
  pid_t m_pid = -1;
  int m_input = -1;
  int m_output = -1;
  int m_httpPort = 0;
  int m_httpsPort = 0;
};

}  // namespace ZorvikTest
