// ZorvikGL::ZGLMediaStreamingServer::Instance: one connected client of the
// streaming server. Its command thread greets the client with a random
// challenge, checks the answer against the server password, then reads
// command lines until the connection closes, the server closes or the client
// stays silent for the idle limit.
//
// Reference-counted: the server's list holds the first reference, the UDP
// thread one more while it hands the client a datagram; the last release
// deletes the client.
#pragma once

#include <cstdint>

#include "app/zgl_media_streaming_server.h"
#include "common/system/s_async_socket.h"
#include "common/system/s_stopwatch.h"

namespace SSystem {
class SXMLDocument;
}

namespace ZorvikGL {

class ZGLMediaStreamingServer::Instance : public VKLObject,
                                          public SSystem::SProcedure,
                                          public SSystem::SAsyncSocketListener {
  VKL_DECLARE_RUNTIME_CLASS(Instance, VKLObject, SSystem::SProcedure,
                            SSystem::SAsyncSocketListener)

 public:
  // Random bytes of the challenge.
  static constexpr unsigned kChallengeBytes = 12;
  // Results of ReadLine beside 0 (a line) and 1 (none yet).
  static constexpr int kLineTooLong = 2;

  explicit Instance(ZGLMediaStreamingServer* server);
  ~Instance() override;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  void AddRef() { __atomic_add_fetch(&m_nRefCount, 1, __ATOMIC_RELAXED); }
  // Deletes the client when that was the last reference.
  void Release();

  // Accepts the pending connection of the listening socket and asks the
  // server to admit it: 0 when the client's thread runs.
  int AcceptClient(SSystem::SSocket& listening);
  // The command thread.
  void Run() override;
  // Removes the client from the server's list when its thread ends.
  void OnEnd() override;
  // 0 with the next whole line in line (line feed and any carriage return
  // kept); 1 while no whole line has arrived; kLineTooLong when the line
  // passes the cap (kMaxLoginLineBytes before login, kMaxCommandLineBytes
  // after).
  int ReadLine(SSystem::SString& line);
  // Sends text as one UTF-8 line.
  void SendLine(const char16_t* text);
  // Runs one command line after login. The command protocol plugs in here;
  // until then every line is ignored.
  void ExecuteCommand(const SSystem::SString& line);
  // One child element of a UDP "commands" document (the UDP thread).
  void OnUdpCommand(SSystem::SXMLDocument* element, const sockaddr* sender, int senderLength);

  // Tells the command thread to end (the server's Close, under its lock).
  void SetClosing();
  bool IsClosing() const { return __atomic_load_n(&m_bClosing, __ATOMIC_ACQUIRE); }

  // Socket notifications: each wakes the command thread.
  void OnReceive(SSystem::SAsyncSocket* socket) override;
  void OnClose(SSystem::SAsyncSocket* socket) override;

  // Restarts the activity stopwatch (under g_csmutexGlobal).
  void RestartActivity();
  int64_t GetIdleMilliSec();

  // Whether sender has the IPv4 address of the TCP peer.
  bool IsFromPeer(const sockaddr* sender, int senderLength) const;

  volatile int m_nRefCount = 1;
  ZGLMediaStreamingServer* m_pServer;
  // The TCP peer's dotted address and its IPv4 value (network order).
  SSystem::SString m_strPeerAddress;
  uint32_t m_nPeerAddress = 0;
  // The Base64 text of the challenge, set before the greeting leaves.
  SSystem::SString m_strToken;
  unsigned char m_challenge[kChallengeBytes] = {};
  // Under the server lock: the sender address of the last UDP "login" (empty
  // until then; used only once logged in) and whether the login succeeded.
  SSystem::SArray<unsigned char> m_arrayUDPAddress;
  bool m_bLoggedIn = false;
  SSystem::SAsyncSocket m_socket;
  SSystem::SThread m_thread;
  bool m_bClosing = false;
  // Set by the socket's thread as it ends.
  bool m_bSocketEnded = false;
  SSystem::SArray<unsigned char> m_arrayLine;
  SSystem::SStopwatch m_swActivity;
  // Set by every event that the command thread waits for.
  SSystem::SSignalEvent m_evWake;

 private:
  // The greeting and the login; true once logged in.
  bool LogIn();
  // Waits for the first line: 0 with it, 1 when the thread is to end
  // silently, kLineTooLong.
  int WaitForLoginLine(SSystem::SString& line);
  // Whether line is "pass" with the right response.
  bool IsRightAnswer(const SSystem::SString& line);
  // Sends the line, waits for it to leave (at most the refusal wait) and
  // closes the connection.
  void SendLastLine(const char16_t* text);
  void RunCommands();
  // Whether the connection has ended (its socket thread stopped).
  bool IsDisconnected();
  void SendLoginReply();
};

}  // namespace ZorvikGL
