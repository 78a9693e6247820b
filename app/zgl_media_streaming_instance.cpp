// One client of the streaming server: greeting, login and the command loop.
#include "app/zgl_media_streaming_instance.h"

#include <netinet/in.h>

#include <algorithm>
#include <cstring>

#include "app/zgl_streaming_command.h"
#include "app/zgl_streaming_datagram.h"
#include "common/system/s_critical_section.h"
#include "common/system/s_limits.h"
#include "common/system/s_platform_services.h"
#include "common/system/s_string_parser.h"
#include "common/system/s_usage_matcher.h"
#include "common/system/s_xml_document.h"
#include "common/system/zcl_md5.h"
#include "linux/platform/pf_random.h"
#include "linux/platform/pf_socket.h"

namespace ZorvikGL {

using SSystem::SCriticalSection;
using SSystem::SString;

VKL_IMPLEMENT_RUNTIME_CLASS(ZGLMediaStreamingServer::Instance,
                            "ZorvikGL::ZGLMediaStreamingServer::Instance", VKLObject)

namespace {

// Bytes taken from the socket per step of ReadLine.
constexpr unsigned kReadPiece = 256;
// Between tries of the login reply.
constexpr int64_t kLoginReplyPause = 10;

// Whether two texts are equal, in a time that does not depend on where they
// differ.
bool EqualInConstantTime(const SString& given, const SString& expected) {
  unsigned difference = given.GetLength() ^ expected.GetLength();
  for (unsigned i = 0; i < expected.GetLength(); ++i) {
    const char16_t unit = i < given.GetLength() ? given[i] : 0;
    difference |= static_cast<unsigned>(unit ^ expected[i]);
  }
  return difference == 0;
}

}  // namespace

ZGLMediaStreamingServer::Instance::Instance(ZGLMediaStreamingServer* server) : m_pServer(server) {
  m_socket.SetListener(this);
  m_evWake.Create(false);
  m_evSoundStop.Create(false);
  m_evVideoStop.Create(false);
  std::fill(&m_quantizer[0][0], &m_quantizer[0][0] + kQuantizerTables * kQuantizerEntries, kDefaultQuantizer);
  SelectPrimaryScreen();
}

ZGLMediaStreamingServer::Instance::~Instance() {
  m_socket.Close();
  ReleaseVideoCoder();
}

void ZGLMediaStreamingServer::Instance::Release() {
  if (__atomic_sub_fetch(&m_nRefCount, 1, __ATOMIC_ACQ_REL) == 0) {
    delete this;
  }
}

int ZGLMediaStreamingServer::Instance::AcceptClient(SSystem::SSocket& listening) {
  if (listening.Accept(m_socket) != 0) {
    return 1;
  }
  listening.GetAcceptedCleintIP(m_strPeerAddress);
  ZPlatform::ParseIPv4Address(m_strPeerAddress.GetMultiByte(), m_nPeerAddress);
  return m_pServer->AdmitClient(this);
}

void ZGLMediaStreamingServer::Instance::Run() {
  if (LogIn()) {
    RunCommands();
  }
  // Sound and video of the session stop here, with the connection.
  m_socket.Close();
  EndSound();
  EndVideo();
}

void ZGLMediaStreamingServer::Instance::OnEnd() { m_pServer->RemoveInstance(this); }

bool ZGLMediaStreamingServer::Instance::LogIn() {
  if (!ZPlatform::FillRandomBytes(m_challenge, kChallengeBytes)) {
    SSystem::Trace("ZGLMediaStreamingServer: no random bytes for a challenge.\n");
    return false;
  }
  SString token;
  token.EncodeBase64(m_challenge, kChallengeBytes);
  {
    SCriticalSection::Scope scope(m_pServer->m_lock);
    m_strToken = token;
  }
  SendLine(SString(u"100 hello ") + token);

  SString line;
  const int read = WaitForLoginLine(line);
  if (read == 1) {
    return false;
  }
  if (read == kLineTooLong || !IsRightAnswer(line)) {
    // Counted before the reply, so the client's next connection meets it.
    m_pServer->CountLoginFailure(m_strPeerAddress, false);
    SendLastLine(u"900 error");
    return false;
  }
  if (!m_pServer->AdmitLogin(this)) {
    SSystem::Trace("ZGLMediaStreamingServer: too many connection %s.\n",
                   m_strPeerAddress.GetMultiByte());
    SendLastLine(u"999 bye");
    return false;
  }
  SendLine(u"100 connected TCP.");
  RestartActivity();
  return true;
}

int ZGLMediaStreamingServer::Instance::WaitForLoginLine(SString& line) {
  const SSystem::SStopwatch watch;
  for (;;) {
    m_evWake.ResetSignal();
    // Read before the queue is drained: what arrived before the end is read.
    const bool ended = IsDisconnected();
    const int read = ReadLine(line);
    if (read != 1) {
      return read;
    }
    const int64_t remaining = m_pServer->GetTiming().loginWait - watch.GetMilliSec();
    if (ended || IsClosing() || remaining <= 0) {
      return 1;
    }
    m_evWake.Wait(remaining);
  }
}

bool ZGLMediaStreamingServer::Instance::IsRightAnswer(const SString& line) {
  SSystem::SStringParser parser(line.GetString());
  SSystem::SUsageMatcher matcher;
  SSystem::SObjectArray<SString> captures;
  if (matcher.Match(&parser, u"pass (%t)\\", &captures, nullptr) != 0 ||
      captures.GetLength() != 1) {
    return false;
  }
  // The password is shared by every client thread: converted into a buffer
  // of this thread, never through the string's cached copy.
  SSystem::SArray<char> password;
  m_pServer->m_strPassword.ConvertToMultiByte(password);
  ZorvikCL::MD5Context md5;
  md5.Update(password.GetData(), password.GetLength());
  md5.Update(m_challenge, kChallengeBytes);
  md5.Final();
  SString expected;
  md5.GetDigestString(expected);
  return EqualInConstantTime(*captures[0], expected);
}

void ZGLMediaStreamingServer::Instance::SendLastLine(const char16_t* text) {
  SendLine(text);
  m_socket.GetSentEvent().Wait(m_pServer->GetTiming().refusalWait);
  m_socket.Close();
}

void ZGLMediaStreamingServer::Instance::RunCommands() {
  SString line;
  while (!IsClosing()) {
    m_evWake.ResetSignal();
    const bool ended = IsDisconnected();
    int read;
    while ((read = ReadLine(line)) == 0) {
      ExecuteCommand(line);
      RestartActivity();
      if (IsClosing() || m_bEndSession) {
        return;
      }
    }
    const int64_t remaining = m_pServer->GetTiming().idleLimit - GetIdleMilliSec();
    if (read == kLineTooLong || ended || remaining < 0) {
      return;
    }
    m_evWake.Wait(remaining + 1);
  }
}

namespace {

// The commands, by their word (compared ordinally, case-sensitively). A line
// whose word is not here does nothing and gets no reply.
struct StreamingCommandEntry {
  const char16_t* word;
  void (ZGLMediaStreamingServer::Instance::*run)(const StreamingCommandArguments& arguments);
};

using Client = ZGLMediaStreamingServer::Instance;
constexpr StreamingCommandEntry kStreamingCommands[] = {
    {u"mouse_move", &Client::RunMouseMove},
    {u"mouse_pos", &Client::RunMousePos},
    {u"key_press", &Client::RunKeyPress},
    {u"key_release", &Client::RunKeyRelease},
    {u"mouse_event", &Client::RunMouseEvent},
    {u"frame_rate", &Client::RunFrameRate},
    {u"update_video_param", &Client::RunUpdateVideoParam},
    {u"update_video_dct", &Client::RunUpdateVideoDCT},
    {u"video_scale", &Client::RunVideoScale},
    {u"begin_sound", &Client::RunBeginSound},
    {u"end_sound", &Client::RunEndSound},
    {u"begin_video", &Client::RunBeginVideo},
    {u"end_video", &Client::RunEndVideo},
    {u"query_window_list", &Client::RunQueryWindowList},
    {u"select_window", &Client::RunSelectWindow},
};

}  // namespace

void ZGLMediaStreamingServer::Instance::ExecuteCommand(const SString& line) {
  SString word;
  StreamingCommandArguments arguments;
  if (!ParseStreamingCommand(line, word, arguments)) {
    return;
  }
  for (const StreamingCommandEntry& command : kStreamingCommands) {
    if (word.Compare(command.word) == 0) {
      (this->*command.run)(arguments);
      return;
    }
  }
}

int ZGLMediaStreamingServer::Instance::ReadLine(SString& line) {
  const unsigned cap = m_bLoggedIn ? SSystem::kMaxCommandLineBytes : SSystem::kMaxLoginLineBytes;
  unsigned char piece[kReadPiece];
  for (;;) {
    const unsigned count = m_socket.ReadLine(piece, kReadPiece);
    if (count == 0) {
      return 1;
    }
    if (count > cap - m_arrayLine.GetLength()) {
      m_arrayLine.SetLength(0);
      return kLineTooLong;
    }
    const unsigned held = m_arrayLine.GetLength();
    m_arrayLine.SetLength(held + count);
    std::memcpy(m_arrayLine.GetData() + held, piece, count);
    if (piece[count - 1] == '\n') {
      break;
    }
  }
  const unsigned char* bytes = m_arrayLine.GetData();
  unsigned length = m_arrayLine.GetLength();
  if (length >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
    bytes += 3;
    length -= 3;
  }
  line.FromMultiByte(reinterpret_cast<const char*>(bytes), static_cast<int>(length));
  m_arrayLine.SetLength(0);
  return 0;
}

void ZGLMediaStreamingServer::Instance::SendLine(const char16_t* text) {
  SSystem::SArray<char> bytes;
  SString(text).ConvertToMultiByte(bytes);
  if (bytes.GetLength() == 0 || bytes[bytes.GetLength() - 1] != '\n') {
    bytes.Add('\n');
  }
  m_socket.Write(bytes.GetData(), bytes.GetLength());
}

void ZGLMediaStreamingServer::Instance::OnUdpCommand(SSystem::SXMLDocument* element,
                                                     const sockaddr* sender, int senderLength) {
  if (element->m_strTag.Compare(u"login") == 0) {
    {
      SCriticalSection::Scope scope(m_pServer->m_lock);
      if (!IsFromPeer(sender, senderLength)) {
        return;
      }
      m_arrayUDPAddress.SetLength(static_cast<unsigned>(senderLength));
      std::memcpy(m_arrayUDPAddress.GetData(), sender, static_cast<size_t>(senderLength));
    }
    SendLoginReply();
    return;
  }
  if (element->m_strTag.Compare(u"sent_sound") == 0) {
    bool loggedIn;
    {
      SCriticalSection::Scope scope(m_pServer->m_lock);
      loggedIn = m_bLoggedIn;
    }
    if (loggedIn) {
      OnSoundAcknowledged(element->GetAttrString(u"id"));
      RestartActivity();
    }
  }
}

void ZGLMediaStreamingServer::Instance::SendLoginReply() {
  const unsigned char reply[kLoginReplyBytes] = {};
  for (int attempt = 0; attempt < kLoginReplyTries; ++attempt) {
    sockaddr_storage address;
    int length;
    {
      SCriticalSection::Scope scope(m_pServer->m_lock);
      length = static_cast<int>(m_arrayUDPAddress.GetLength());
      std::memcpy(&address, m_arrayUDPAddress.GetData(), m_arrayUDPAddress.GetLength());
    }
    if (m_pServer->SendDatagram(reply, sizeof(reply), reinterpret_cast<sockaddr*>(&address),
                                length) != 0 ||
        m_pServer->GetStopEvent().Wait(kLoginReplyPause) == SSystem::WAIT_ACQUIRED) {
      return;
    }
  }
}

bool ZGLMediaStreamingServer::Instance::SendToClient(const void* datagram, unsigned length) {
  sockaddr_storage address;
  int addressLength;
  {
    SCriticalSection::Scope scope(m_pServer->m_lock);
    addressLength = static_cast<int>(m_arrayUDPAddress.GetLength());
    if (addressLength == 0) {
      return false;
    }
    std::memcpy(&address, m_arrayUDPAddress.GetData(), m_arrayUDPAddress.GetLength());
  }
  return m_pServer->SendDatagram(datagram, static_cast<int>(length),
                                 reinterpret_cast<sockaddr*>(&address),
                                 addressLength) == static_cast<int>(length);
}

void ZGLMediaStreamingServer::Instance::SetClosing() {
  __atomic_store_n(&m_bClosing, true, __ATOMIC_RELEASE);
  m_evWake.SetSignal();
}

bool ZGLMediaStreamingServer::Instance::IsDisconnected() {
  return __atomic_load_n(&m_bSocketEnded, __ATOMIC_ACQUIRE);
}

void ZGLMediaStreamingServer::Instance::OnReceive(SSystem::SAsyncSocket* socket) {
  m_evWake.SetSignal();
}

void ZGLMediaStreamingServer::Instance::OnClose(SSystem::SAsyncSocket* socket) {
  __atomic_store_n(&m_bSocketEnded, true, __ATOMIC_RELEASE);
  m_evWake.SetSignal();
}

void ZGLMediaStreamingServer::Instance::RestartActivity() {
  SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  m_swActivity.Start();
}

int64_t ZGLMediaStreamingServer::Instance::GetIdleMilliSec() {
  SCriticalSection::Scope scope(*SSystem::g_csmutexGlobal);
  return m_swActivity.GetMilliSec();
}

bool ZGLMediaStreamingServer::Instance::IsFromPeer(const sockaddr* sender,
                                                   int senderLength) const {
  if (sender == nullptr || senderLength < static_cast<int>(sizeof(sockaddr_in)) ||
      sender->sa_family != AF_INET) {
    return false;
  }
  sockaddr_in address;
  std::memcpy(&address, sender, sizeof(address));
  return address.sin_addr.s_addr == m_nPeerAddress;
}

}  // namespace ZorvikGL
