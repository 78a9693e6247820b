// The work of zorvik-privwrite: requests of the privileged write protocol
// (pf_privilege_write_protocol.h) carried out beneath one root folder.
// Every path is taken a component at a time, each opened without
// following a symbolic link, so nothing a client names can reach outside
// the root: ".." is refused, and an absolute path must lie under the root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace ZPlatform {

class PrivilegeWriteServer {
 public:
  // root: the folder's open descriptor (borrowed) and its absolute path.
  PrivilegeWriteServer(int rootFd, std::string rootPath);
  ~PrivilegeWriteServer();
  PrivilegeWriteServer(const PrivilegeWriteServer&) = delete;
  PrivilegeWriteServer& operator=(const PrivilegeWriteServer&) = delete;

  // Carries out one request payload and sets reply to the reply payload;
  // false after END (the reply still goes out).
  bool Handle(const uint8_t* data, size_t size, std::string& reply);

  // Serves frames from input and answers on output until END, the input's
  // end or a frame too large; 0 after END, else 1.
  int Serve(int input, int output);

 private:
  // The folder that holds path's last component, opened (made when
  // create) beneath the root; name becomes that component. -1 when the
  // path is refused or a folder is missing.
  int OpenParent(const std::string& path, bool create, std::string& name);
  int Open(const std::string& path);
  int Remove(const std::string& path);
  int Rename(const std::string& from, const std::string& to);

  int m_rootFd;
  std::string m_rootPath;
  std::map<uint32_t, int> m_files;  // handle -> descriptor
  uint32_t m_nextHandle = 1;
};

}  // namespace ZPlatform
