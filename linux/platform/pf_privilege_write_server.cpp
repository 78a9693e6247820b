// The privileged writer's requests, on descriptors beneath the root.
#include "linux/platform/pf_privilege_write_server.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "linux/platform/pf_privilege_write_protocol.h"
#include "linux/platform/pf_process.h"

namespace ZPlatform {

namespace {

// Carries out framed write requests on files beneath one root folder. Serve reads a frame, hands
// its payload to Handle and sends the reply, one request at a time, until END or a failed read or
// send. Paths go through OpenParent, which yields a folder descriptor and a last name for the
// calls that act on them. Opened files stay in a table from handle to descriptor that later
// requests look up. A refused request is answered with a negative status and does not end the
// service.
constexpr int kPrivilegeWriteRefused = -1;

// path's components; false for an empty path, a NUL byte or "..".
bool SplitPrivilegeWritePath(const std::string& path, std::vector<std::string>& parts) {
  // The names later go to system calls as C strings, which would end at a NUL and so act on a
  // different path from the one checked.
  if (path.empty() || path.find('\0') != std::string::npos) {
    return false;
  }
  size_t at = 0;
  while (at <= path.size()) {
    size_t end = path.find('/', at);
    end = end == std::string::npos ? path.size() : end;
    const std::string part = path.substr(at, end - at);
    // Only a whole component counts: "a/../b" is refused, while "..a" is an ordinary name.
    if (part == "..") {
      return false;
    }
    if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = end + 1;
  }
  // "a//./b" gives a and b; "/" or "." gives nothing and is refused, so a caller may use
  // parts.back() after true.
  return !parts.empty();
}

}  // namespace

PrivilegeWriteServer::PrivilegeWriteServer(int rootFd, std::string rootPath)
    : m_rootFd(rootFd), m_rootPath(std::move(rootPath)) {
  // Trailing slashes go, so that OpenParent can add exactly one when it builds its prefix; a root
  // of "/" stays.
  while (m_rootPath.size() > 1 && m_rootPath.back() == '/') {
    m_rootPath.pop_back();
  }
}

PrivilegeWriteServer::~PrivilegeWriteServer() {
  // Closes what clients left open. The root descriptor is borrowed and stays open.
  for (const auto& file : m_files) {
    ::close(file.second);
  }
}

int PrivilegeWriteServer::OpenParent(const std::string& path, bool create, std::string& name) {
  std::string relative = path;
  if (!path.empty() && path[0] == '/') {
    // The prefix ends in a slash so that a sibling does not match: with root "/srv/data",
    // "/srv/data/a/b" becomes "a/b", but "/srv/database/a" is refused.
    const std::string prefix = m_rootPath == "/" ? "/" : m_rootPath + "/";
    if (path.compare(0, prefix.size(), prefix) != 0) {
      return -1;
    }
    relative = path.substr(prefix.size());
  }
  std::vector<std::string> parts;
  if (!SplitPrivilegeWritePath(relative, parts)) {
    return -1;
  }
  // A duplicate, because the loop closes each folder once the next is opened, and m_rootFd must
  // outlast the request.
  int folder = ::dup(m_rootFd);
  for (size_t i = 0; i + 1 < parts.size() && folder >= 0; ++i) {
    constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int next = ::openat(folder, parts[i].c_str(), kFolderFlags);
    // A missing folder is made only when asked for, then opened with the same flags, so the new
    // name is held to the same no-link rule.
    if (next < 0 && errno == ENOENT && create && ::mkdirat(folder, parts[i].c_str(), 0755) == 0) {
      next = ::openat(folder, parts[i].c_str(), kFolderFlags);
    }
    ::close(folder);
    // On failure this is -1, which ends the loop and becomes the result.
    folder = next;
  }
  name = parts.back();
  return folder;
}

int PrivilegeWriteServer::Open(const std::string& path) {
  std::string name;
  const int folder = OpenParent(path, true, name);
  if (folder < 0) {
    return -1;
  }
  // An existing file is emptied at once. O_NOFOLLOW extends the rule for folders to the last
  // component: a symbolic link there makes the open fail.
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
  ::close(folder);
  return fd;
}

int PrivilegeWriteServer::Remove(const std::string& path) {
  std::string name;
  const int folder = OpenParent(path, false, name);
  if (folder < 0) {
    return kPrivilegeWriteRefused;
  }
  // With flags 0 this removes files and links, not folders; a link itself goes, not what it points
  // to.
  const int result = ::unlinkat(folder, name.c_str(), 0);
  ::close(folder);
  return result == 0 ? 0 : kPrivilegeWriteRefused;
}

int PrivilegeWriteServer::Rename(const std::string& from, const std::string& to) {
  std::string fromName;
  std::string toName;
  const int fromFolder = OpenParent(from, false, fromName);
  // The source's folder is opened first, so a bad source path makes no folders for the target.
  const int toFolder = fromFolder >= 0 ? OpenParent(to, true, toName) : -1;
  int result = kPrivilegeWriteRefused;
  if (toFolder >= 0) {
    result = ::renameat(fromFolder, fromName.c_str(), toFolder, toName.c_str()) == 0 ? 0 : kPrivilegeWriteRefused;
    ::close(toFolder);
  }
  if (fromFolder >= 0) {
    ::close(fromFolder);
  }
  return result;
}

bool PrivilegeWriteServer::Handle(const uint8_t* data, size_t size, std::string& reply) {
  reply.clear();
  PrivilegeWriteReader request(data, size);
  // An empty payload reads as operation 0, which falls to the default case and is refused.
  const uint8_t operation = request.Get8();
  const auto status = [&reply](int value) { PutPrivilegeWrite32(reply, static_cast<uint32_t>(value)); };
  // The open file of the request's handle, or -1.
  const auto file = [this, &request]() {
    const auto found = m_files.find(request.Get32());
    return found != m_files.end() ? found->second : -1;
  };
  switch (operation) {
    case PRIVWRITE_HELLO:
      request.Get32();
      status(0);
      PutPrivilegeWrite32(reply, kPrivilegeWriteIdentification);
      return true;
    case PRIVWRITE_OPEN: {
      const std::string path = request.GetPath();
      // IsAtEnd rejects both a short payload and surplus bytes before the file system is touched.
      const int fd = request.IsAtEnd() ? Open(path) : -1;
      if (fd < 0) {
        status(kPrivilegeWriteRefused);
        PutPrivilegeWrite32(reply, 0);
        return true;
      }
      const uint32_t handle = m_nextHandle++;
      m_files[handle] = fd;
      status(0);
      PutPrivilegeWrite32(reply, handle);
      return true;
    }
    case PRIVWRITE_WRITE: {
      const int fd = file();
      size_t count = 0;
      const uint8_t* bytes = request.Rest(count);
      // IsOK rather than IsAtEnd, since Rest hands out the remaining bytes without moving past
      // them.
      if (fd < 0 || !request.IsOK()) {
        status(kPrivilegeWriteRefused);
        PutPrivilegeWrite32(reply, 0);
        return true;
      }
      status(0);
      PutPrivilegeWrite32(reply, SendAll(fd, bytes, count) ? static_cast<uint32_t>(count) : 0);
      return true;
    }
    case PRIVWRITE_SEEK: {
      const int fd = file();
      const uint8_t origin = request.Get8();
      const auto offset = static_cast<int64_t>(request.Get64());
      static constexpr int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
      // origin is tested before it indexes the table. Origin 2 with offset -4 on a 10-byte file
      // gives position 6.
      const off_t position =
          fd >= 0 && request.IsAtEnd() && origin < 3 ? ::lseek(fd, static_cast<off_t>(offset), kWhence[origin]) : -1;
      status(position < 0 ? kPrivilegeWriteRefused : 0);
      PutPrivilegeWrite64(reply, position < 0 ? 0 : static_cast<uint64_t>(position));
      return true;
    }
    case PRIVWRITE_LENGTH: {
      const int fd = file();
      struct stat info;
      const bool known = fd >= 0 && request.IsAtEnd() && ::fstat(fd, &info) == 0;
      status(known ? 0 : kPrivilegeWriteRefused);
      PutPrivilegeWrite64(reply, known ? static_cast<uint64_t>(info.st_size) : 0);
      return true;
    }
    case PRIVWRITE_CUT: {
      const int fd = file();
      // The file ends at the descriptor's own position: after a seek to 6, a 10-byte file keeps 6
      // bytes. A position beyond the end lengthens the file with zeros.
      const off_t position = fd >= 0 && request.IsAtEnd() ? ::lseek(fd, 0, SEEK_CUR) : -1;
      status(position >= 0 && ::ftruncate(fd, position) == 0 ? 0 : kPrivilegeWriteRefused);
      return true;
    }
    case PRIVWRITE_CLOSE: {
      const auto found = m_files.find(request.Get32());
      if (found == m_files.end() || !request.IsAtEnd()) {
        status(kPrivilegeWriteRefused);
        return true;
      }
      const int result = ::close(found->second);
      // The handle goes even when close reports an error, since Linux has released the descriptor
      // by then.
      m_files.erase(found);
      status(result == 0 ? 0 : kPrivilegeWriteRefused);
      return true;
    }
    case PRIVWRITE_REMOVE: {
      const std::string path = request.GetPath();
      status(request.IsAtEnd() ? Remove(path) : kPrivilegeWriteRefused);
      return true;
    }
    case PRIVWRITE_RENAME: {
      // Two statements fix the order in which the paths are read from the payload.
      const std::string from = request.GetPath();
      const std::string to = request.GetPath();
      status(request.IsAtEnd() ? Rename(from, to) : kPrivilegeWriteRefused);
      return true;
    }
    case PRIVWRITE_END:
      status(0);
      return false;
    default:
      status(kPrivilegeWriteRefused);
      return true;
  }
}

int PrivilegeWriteServer::Serve(int input, int output) {
  std::vector<uint8_t> payload;
  std::string reply;
  std::string frame;
  for (;;) {
    uint8_t length[4];
    if (!ReceiveAll(input, length, 4, -1)) {
      return 1;
    }
    PrivilegeWriteReader header(length, 4);
    const uint32_t size = header.Get32();
    // Checked before the resize, so a length sent by the peer cannot ask for more than 1048640
    // bytes. After an oversized frame the stream has no known next boundary, so serving ends.
    if (size > kPrivilegeWriteMaxPayload) {
      return 1;
    }
    payload.resize(size);
    if (!ReceiveAll(input, payload.data(), size, -1)) {
      return 1;
    }
    // The answer is kept until the reply is sent, so END is acknowledged before the loop returns.
    const bool more = Handle(payload.data(), size, reply);
    frame.clear();
    PutPrivilegeWrite32(frame, static_cast<uint32_t>(reply.size()));
    frame += reply;
    if (!SendAll(output, frame.data(), frame.size())) {
      return 1;
    }
    if (!more) {
      return 0;
    }
  }
}

}  // namespace ZPlatform
