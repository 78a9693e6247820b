// Sockets: the loopback round trip of a 100-byte line served by an
// asynchronous socket against a plain blocking one, how soon an asynchronous
// socket sees its peer leave, and the processor time that idle asynchronous
// connections cost.
#include <benchmark/benchmark.h>
#include <time.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_async_socket.h"
#include "common/system/s_initialize.h"
#include "common/system/s_stopwatch.h"

namespace {

using SSystem::SAsyncSocket;
using SSystem::SSocket;
using SSystem::SSyncSocket;

struct Engine {
  Engine() { SSystem::Initialize(); }
};
const Engine g_engine;

const std::string kLine = std::string(99, 'L') + "\n";

class Listener {
 public:
  Listener() {
    m_socket.Create(0, SSocket::KIND_STREAM, u"127.0.0.1");
    m_socket.Listen(128);
  }
  // client connects (backlog) and the connection is accepted into server.
  bool Connect(SSocket& client, SSocket& server) {
    return client.Create(0, SSocket::KIND_STREAM, nullptr) == 0 &&
           client.Connect(u"127.0.0.1", m_socket.GetLocalPort()) == 0 &&
           m_socket.Accept(server) == 0;
  }

 private:
  SSocket m_socket;
};

// The client side of every round trip: a blocking line write and a read of
// the echoed line.
void RoundTrips(benchmark::State& state, SSyncSocket& client) {
  char reply[100];
  for (auto _ : state) {
    client.Write(kLine.data(), static_cast<unsigned>(kLine.size()));
    if (client.Read(reply, sizeof(reply)) != sizeof(reply)) {
      state.SkipWithError("echo lost");
      break;
    }
  }
}

void BM_LineRoundTripBlockingServer(benchmark::State& state) {
  Listener listener;
  SSyncSocket client, server;
  if (!listener.Connect(client, server)) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::thread echo([&] {
    char line[128];
    unsigned length;
    while ((length = server.ReadLine(line, sizeof(line))) != 0) {
      server.Write(line, length);
    }
  });
  RoundTrips(state, client);
  client.Close();
  echo.join();
}
BENCHMARK(BM_LineRoundTripBlockingServer)->UseRealTime();

// The server reads lines the way the streaming server's command thread does:
// waiting on the received event, taking lines with ReadLine and writing the
// reply through the socket's output stream.
void BM_LineRoundTripAsyncServer(benchmark::State& state) {
  Listener listener;
  SSyncSocket client;
  SAsyncSocket server;
  if (!listener.Connect(client, server)) {
    state.SkipWithError("no loopback connection");
    return;
  }
  std::thread echo([&] {
    std::string pending;
    char piece[256];
    while (!server.GetClosedEvent().IsSignaled()) {
      server.GetReceivedEvent().Wait(10);
      unsigned length;
      while ((length = server.ReadLine(piece, sizeof(piece))) != 0) {
        pending.append(piece, length);
        if (pending.back() == '\n') {
          server.Write(pending.data(), static_cast<unsigned>(pending.size()));
          pending.clear();
        }
      }
    }
  });
  RoundTrips(state, client);
  client.Close();
  echo.join();
}
BENCHMARK(BM_LineRoundTripAsyncServer)->UseRealTime();

// From the peer's close to the closed event.
void BM_AsyncCloseDetection(benchmark::State& state) {
  Listener listener;
  for (auto _ : state) {
    SSocket client;
    SAsyncSocket server;
    if (!listener.Connect(client, server)) {
      state.SkipWithError("no loopback connection");
      return;
    }
    SSystem::SStopwatch watch;
    client.Close();
    server.GetClosedEvent().Wait(SSystem::WAIT_INFINITE);
    state.SetIterationTime(watch.GetMilliSecReal() / 1000.0);
  }
}
BENCHMARK(BM_AsyncCloseDetection)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

double ProcessSeconds() {
  timespec now;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + now.tv_nsec / 1e9;
}

// Processor time of the whole process while 100 connected asynchronous
// sockets sit idle for 200 ms per iteration (cpu_share: seconds of processor
// time per second of wall time).
void BM_IdleAsyncConnectionsCpu(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  Listener listener;
  std::vector<std::unique_ptr<SSocket>> clients;
  std::vector<std::unique_ptr<SAsyncSocket>> servers;
  for (int i = 0; i < count; ++i) {
    clients.push_back(std::make_unique<SSocket>());
    servers.push_back(std::make_unique<SAsyncSocket>());
    if (!listener.Connect(*clients.back(), *servers.back())) {
      state.SkipWithError("no loopback connection");
      return;
    }
  }
  double cpu = 0, wall = 0;
  for (auto _ : state) {
    SSystem::SStopwatch watch;
    const double before = ProcessSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    cpu += ProcessSeconds() - before;
    wall += watch.GetMilliSecReal() / 1000.0;
  }
  state.counters["cpu_share"] = wall > 0 ? cpu / wall : 0;
  servers.clear();
  clients.clear();
}
BENCHMARK(BM_IdleAsyncConnectionsCpu)->Arg(100)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
