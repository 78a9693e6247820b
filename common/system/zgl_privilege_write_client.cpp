// ZorvikGL::ZGLPrivilegeWriteClient: the client side of the privileged
// write protocol.
#include "common/system/zgl_privilege_write_client.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/system/s_string_parser.h"
#include "linux/platform/pf_privilege_write_protocol.h"
#include "linux/platform/pf_process.h"

namespace ZorvikGL {

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPrivilegeWriteClient, "ZorvikGL::ZGLPrivilegeWriteClient", VKLObject)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPrivilegeWriteClient::File, "ZorvikGL::ZGLPrivilegeWriteClient::File",
                            SSystem::SFileInterface)
VKL_IMPLEMENT_RUNTIME_CLASS(ZGLPrivilegeWriteClient::Opener, "ZorvikGL::ZGLPrivilegeWriteClient::Opener",
                            SSystem::SFileOpener)

namespace {

constexpr int kPrivilegeWriteEndMilliseconds = 3000;

// The helper's form of a path: UTF-8 with '/' separators.
std::string PrivilegeWritePath(const char16_t* path) {
  SSystem::SString text(path != nullptr ? path : u"");
  text.Replace(u'\\', u'/');
  return text.GetMultiByte();
}

int32_t PrivilegeWriteStatus(const uint8_t* reply) {
  ZPlatform::PrivilegeWriteReader reader(reply, 4);
  return static_cast<int32_t>(reader.Get32());
}

}  // namespace

ZGLPrivilegeWriteClient::~ZGLPrivilegeWriteClient() { Close(); }

int ZGLPrivilegeWriteClient::Start(const char16_t* commandLine) {
  if (IsConnected()) {
    return 1;
  }
  SSystem::SStringParser parser(commandLine != nullptr ? commandLine : u"");
  parser.PassSpace();
  const SSystem::SString program = parser.GetStringTerm();
  parser.PassSpace();
  const SSystem::SString rest(parser.GetText() + parser.GetIndex());
  std::vector<std::string> arguments{program.GetMultiByte()};
  for (std::string& argument : ZPlatform::SplitParameterText(rest.GetMultiByte())) {
    arguments.push_back(std::move(argument));
  }
  int pid = 0;
  int channel = -1;
  if (program.IsEmpty() || !ZPlatform::StartConnectedProgram(arguments, pid, channel)) {
    return 1;
  }
  m_nProcessId = pid;
  m_nChannel = channel;
  std::string hello(1, static_cast<char>(ZPlatform::PRIVWRITE_HELLO));
  ZPlatform::PutPrivilegeWrite32(hello, static_cast<uint32_t>(pid));
  uint8_t reply[8];
  if (!Exchange(hello.data(), hello.size(), reply, sizeof(reply), m_nHandshakeMilliseconds) ||
      PrivilegeWriteStatus(reply) != 0 ||
      ZPlatform::PrivilegeWriteReader(reply + 4, 4).Get32() != ZPlatform::kPrivilegeWriteIdentification) {
    // Exchange closed a broken connection; a wrong answer closes here.
    ZPlatform::CloseChannel(m_nChannel);
    m_nChannel = -1;
    if (m_nProcessId != 0) {
      ZPlatform::EndProgram(m_nProcessId, 0);
      m_nProcessId = 0;
    }
    return 1;
  }
  return 0;
}

bool ZGLPrivilegeWriteClient::Exchange(const void* request, size_t size, void* reply, size_t replySize,
                                       int milliseconds) {
  if (!IsConnected()) {
    return false;
  }
  std::string frame;
  ZPlatform::PutPrivilegeWrite32(frame, static_cast<uint32_t>(size));
  frame.append(static_cast<const char*>(request), size);
  uint8_t length[4];
  if (ZPlatform::SendAll(m_nChannel, frame.data(), frame.size()) &&
      ZPlatform::ReceiveAll(m_nChannel, length, 4, milliseconds) &&
      ZPlatform::PrivilegeWriteReader(length, 4).Get32() == replySize &&
      ZPlatform::ReceiveAll(m_nChannel, reply, replySize, milliseconds)) {
    return true;
  }
  // The helper broke the protocol or went away: it is of no further use.
  ZPlatform::CloseChannel(m_nChannel);
  m_nChannel = -1;
  if (m_nProcessId != 0) {
    ZPlatform::EndProgram(m_nProcessId, 0);
    m_nProcessId = 0;
  }
  return false;
}

void ZGLPrivilegeWriteClient::Close() {
  if (!IsConnected()) {
    return;
  }
  const char end = static_cast<char>(ZPlatform::PRIVWRITE_END);
  uint8_t reply[4];
  Exchange(&end, 1, reply, sizeof(reply), kPrivilegeWriteEndMilliseconds);
  ZPlatform::CloseChannel(m_nChannel);
  m_nChannel = -1;
  if (m_nProcessId != 0) {
    ZPlatform::EndProgram(m_nProcessId, kPrivilegeWriteEndMilliseconds);
    m_nProcessId = 0;
  }
}

ZGLPrivilegeWriteClient::File* ZGLPrivilegeWriteClient::OpenFile(const char16_t* path, unsigned) {
  std::string request(1, static_cast<char>(ZPlatform::PRIVWRITE_OPEN));
  ZPlatform::PutPrivilegeWritePath(request, PrivilegeWritePath(path));
  uint8_t reply[8];
  if (!Exchange(request.data(), request.size(), reply, sizeof(reply)) || PrivilegeWriteStatus(reply) != 0) {
    return nullptr;
  }
  return new File(this, ZPlatform::PrivilegeWriteReader(reply + 4, 4).Get32());
}

int ZGLPrivilegeWriteClient::PathRequest(uint8_t operation, const char16_t* path, const char16_t* second) {
  std::string request(1, static_cast<char>(operation));
  ZPlatform::PutPrivilegeWritePath(request, PrivilegeWritePath(path));
  if (second != nullptr) {
    ZPlatform::PutPrivilegeWritePath(request, PrivilegeWritePath(second));
  }
  uint8_t reply[4];
  if (!Exchange(request.data(), request.size(), reply, sizeof(reply))) {
    return 1;
  }
  return PrivilegeWriteStatus(reply) == 0 ? 0 : 1;
}

int ZGLPrivilegeWriteClient::RemoveFile(const char16_t* path) {
  return PathRequest(ZPlatform::PRIVWRITE_REMOVE, path, nullptr);
}

int ZGLPrivilegeWriteClient::RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  return PathRequest(ZPlatform::PRIVWRITE_RENAME, oldPath, newPath != nullptr ? newPath : u"");
}

ZGLPrivilegeWriteClient::File::~File() {
  if (m_nHandle == 0) {
    return;
  }
  std::string request(1, static_cast<char>(ZPlatform::PRIVWRITE_CLOSE));
  ZPlatform::PutPrivilegeWrite32(request, m_nHandle);
  uint8_t reply[4];
  m_pClient->Exchange(request.data(), request.size(), reply, sizeof(reply));
}

unsigned ZGLPrivilegeWriteClient::File::Read(void*, unsigned) { return 0; }

unsigned ZGLPrivilegeWriteClient::File::Write(const void* data, unsigned size) {
  unsigned written = 0;
  const auto* at = static_cast<const uint8_t*>(data);
  while (written < size && m_nHandle != 0) {
    const unsigned piece = std::min(size - written, ZPlatform::kPrivilegeWriteMaxData);
    std::string request(1, static_cast<char>(ZPlatform::PRIVWRITE_WRITE));
    ZPlatform::PutPrivilegeWrite32(request, m_nHandle);
    request.append(reinterpret_cast<const char*>(at + written), piece);
    uint8_t reply[8];
    if (!m_pClient->Exchange(request.data(), request.size(), reply, sizeof(reply)) ||
        PrivilegeWriteStatus(reply) != 0) {
      break;
    }
    const uint32_t put = ZPlatform::PrivilegeWriteReader(reply + 4, 4).Get32();
    written += std::min(put, piece);
    if (put != piece) {
      break;
    }
  }
  return written;
}

SSystem::SFileInterface* ZGLPrivilegeWriteClient::File::Duplicate() { return new File(m_pClient, 0); }

bool ZGLPrivilegeWriteClient::File::IsSeekable() { return true; }

uint64_t ZGLPrivilegeWriteClient::File::GetLength() {
  std::string request(1, static_cast<char>(ZPlatform::PRIVWRITE_LENGTH));
  ZPlatform::PutPrivilegeWrite32(request, m_nHandle);
  uint8_t reply[12];
  if (!m_pClient->Exchange(request.data(), request.size(), reply, sizeof(reply)) ||
      PrivilegeWriteStatus(reply) != 0) {
    return 0;
  }
  return ZPlatform::PrivilegeWriteReader(reply + 4, 8).Get64();
}

uint64_t ZGLPrivilegeWriteClient::File::Seek(int64_t offset, int origin) {
  std::string request(1, static_cast<char>(ZPlatform::PRIVWRITE_SEEK));
  ZPlatform::PutPrivilegeWrite32(request, m_nHandle);
  request += static_cast<char>(origin);
  ZPlatform::PutPrivilegeWrite64(request, static_cast<uint64_t>(offset));
  uint8_t reply[12];
  if (origin < 0 || origin > 2 || !m_pClient->Exchange(request.data(), request.size(), reply, sizeof(reply)) ||
      PrivilegeWriteStatus(reply) != 0) {
    return 0;
  }
  return ZPlatform::PrivilegeWriteReader(reply + 4, 8).Get64();
}

uint64_t ZGLPrivilegeWriteClient::File::GetPosition() { return Seek(0, 1); }

int ZGLPrivilegeWriteClient::File::SetEndOfFile() {
  std::string request(1, static_cast<char>(ZPlatform::PRIVWRITE_CUT));
  ZPlatform::PutPrivilegeWrite32(request, m_nHandle);
  uint8_t reply[4];
  if (!m_pClient->Exchange(request.data(), request.size(), reply, sizeof(reply))) {
    return 1;
  }
  return PrivilegeWriteStatus(reply) == 0 ? 0 : 1;
}

SSystem::SFileInterface* ZGLPrivilegeWriteClient::Opener::OpenFile(const char16_t* path, unsigned flags) {
  return (flags & SSystem::modeWrite) != 0 ? m_pClient->OpenFile(path, flags) : nullptr;
}

bool ZGLPrivilegeWriteClient::Opener::IsExistingFile(const char16_t*) { return false; }

int ZGLPrivilegeWriteClient::Opener::QueryFileState(const char16_t*, SSystem::FILE_STATE*) { return 1; }

void ZGLPrivilegeWriteClient::Opener::ListFiles(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) {}

void ZGLPrivilegeWriteClient::Opener::ListDirectories(SSystem::SObjectArray<SSystem::SString>&, const char16_t*) {}

int ZGLPrivilegeWriteClient::Opener::RemoveFile(const char16_t* path) { return m_pClient->RemoveFile(path); }

int ZGLPrivilegeWriteClient::Opener::RenameFile(const char16_t* oldPath, const char16_t* newPath) {
  return m_pClient->RenameFile(oldPath, newPath);
}

}  // namespace ZorvikGL
