// The streaming server's UDP dispatch over arbitrary datagrams, with one
// logged-in client, from its own address and from a foreign one. The first
// byte picks the form:
// - bit 3 set: the rest is the XML text, sent behind a correct length and
//   CRC-32 (so the fuzzer reaches the reader and the commands), with every
//   "@T" replaced by the client's token;
// - bit 3 clear: the rest is the datagram as it stands (the check);
// - bits 0-1 pick the sender's port, bit 2 the foreign address 127.0.0.2.
// The server runs for the whole session, set up at the first input and
// closed at exit.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/zgl_media_streaming_server.h"
#include "common/system/s_initialize.h"
#include "engine_fuzz_support.h"
#include "common/system/zcl_crc32.h"
#include "common/system/zcl_md5.h"

namespace {

using ZorvikGL::ZGLMediaStreamingServer;

constexpr char kPassword[] = "fuzz password";

std::string ReadLine(int socket) {
  std::string line;
  char c;
  while (recv(socket, &c, 1, 0) == 1 && c != '\n') {
    line.push_back(c);
  }
  return line;
}

// A server with one client logged in over loopback.
struct FuzzedServer {
  FuzzedServer() {
    ZorvikFuzz::StartEngine();
    server.m_strPassword = kPassword;
    server.m_nMaxConnection = 1;
    server.Open(0, 0);
    connection = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.GetTCPPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    const std::string greeting = ReadLine(connection);
    token = greeting.substr(greeting.rfind(' ') + 1);
    SSystem::SArray<unsigned char> challenge;
    SSystem::SString::DecodeBase64(challenge, SSystem::SString(token.c_str()));
    ZorvikCL::MD5Context md5;
    md5.Update(kPassword, sizeof(kPassword) - 1);
    md5.Update(challenge.GetData(), challenge.GetLength());
    md5.Final();
    SSystem::SString digest;
    md5.GetDigestString(digest);
    const std::string answer = std::string("pass ") + digest.GetMultiByte() + "\n";
    send(connection, answer.data(), answer.size(), 0);
    if (ReadLine(connection) != "100 connected TCP.") {
      __builtin_trap();
    }
  }

  // At exit: the client and the server end, so that nothing the engine heap
  // holds (where the leak checker cannot look) is left for it to report.
  ~FuzzedServer() {
    close(connection);
    server.Close();
    SSystem::Finalize();
  }

  ZGLMediaStreamingServer server;
  int connection = -1;
  std::string token;
};

FuzzedServer& Server() {
  static FuzzedServer server;
  return server;
}

std::string WithToken(std::string text, const std::string& token) {
  for (size_t at = 0; (at = text.find("@T", at)) != std::string::npos; at += token.size()) {
    text.replace(at, 2, token);
  }
  return text;
}

std::string Datagram(const std::string& text) {
  std::string datagram(8, '\0');
  ZorvikCL::CRC32Context crc;
  crc.UpdateCRC32(text.data(), static_cast<unsigned>(text.size()));
  const uint32_t fields[2] = {static_cast<uint32_t>(text.size()), crc.GetCRC32()};
  for (int i = 0; i < 8; ++i) {
    datagram[static_cast<size_t>(i)] = static_cast<char>(fields[i / 4] >> (8 * (i % 4)));
  }
  return datagram + text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 65536 + 1) {
    return 0;
  }
  FuzzedServer& fuzzed = Server();
  const uint8_t form = data[0];
  const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
  const std::string datagram = (form & 8) != 0 ? Datagram(WithToken(rest, fuzzed.token)) : rest;
  sockaddr_in sender{};
  sender.sin_family = AF_INET;
  sender.sin_port = htons(static_cast<uint16_t>(40000 + (form & 3)));
  sender.sin_addr.s_addr = htonl((form & 4) != 0 ? 0x7F000002 : INADDR_LOOPBACK);
  fuzzed.server.OnReceiveDatagram(datagram.data(), static_cast<int>(datagram.size()),
                                  reinterpret_cast<const sockaddr*>(&sender), sizeof(sender));
  return 0;
}
