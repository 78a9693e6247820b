// The host registration (login, then reg_host) against the local scripted
// account service (tests/support/http_fixture.py), next to the curl command
// line posting the same two forms to it: the program's own cost of one
// registration, over the same server cost.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/brimsol_server_app.h"
#include "common/system/s_initialize.h"
#include "common/system/s_socket.h"
#include "support/http_fixture.h"

extern char** environ;

namespace {

struct AccountBench {
  AccountBench() {
    setenv("no_proxy", "127.0.0.1,localhost", 1);
    SSystem::Initialize();
    service = std::make_unique<ZorvikTest::HttpFixture>();
    app = std::make_unique<SBrimsolServerApp>();
    app->m_profile.Reset(u"");
    SSystem::SXMLDocument* account = app->m_profile.GetElement(u"account");
    account->SetAttrString(u"user_id", u"a@b.example");
    account->SetAttrString(
        u"service_url",
        SSystem::SString(("http://127.0.0.1:" + std::to_string(service->HttpPort())).c_str()));
    app->ReadAccountValues();
  }

  // The two forms RegisterHost sends (the service answers session id S1).
  std::string RegistrationForm() {
    char host[256] = {};
    gethostname(host, sizeof(host) - 1);
    std::string name(host);
    name = name.substr(0, name.find('.'));
    std::string form = std::string("cmd=reg_host&sid=S1&hmid=") +
                       app->GetHMID(u"S1").GetMultiByte() + "&name=" + name;
    SSystem::SString address;
    if (SSystem::SSocket::GetLocalMachineIP(address) == 0) {
      form += std::string("&ip=") + address.GetMultiByte();
    }
    return form;
  }

  std::unique_ptr<ZorvikTest::HttpFixture> service;
  std::unique_ptr<SBrimsolServerApp> app;
};

AccountBench& Bench() {
  static AccountBench bench;
  return bench;
}

void BM_RegisterHost(benchmark::State& state) {
  AccountBench& bench = Bench();
  if (!bench.service->IsRunning()) {
    state.SkipWithError("no account service");
    return;
  }
  for (auto _ : state) {
    SSystem::SString error;
    if (bench.app->RegisterHost(error) != 0) {
      state.SkipWithError("registration failed");
      break;
    }
  }
}
BENCHMARK(BM_RegisterHost)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlCommandLine(benchmark::State& state) {
  AccountBench& bench = Bench();
  const std::string url =
      "http://127.0.0.1:" + std::to_string(bench.service->HttpPort()) + "/soft/brimsol/account/app.cgi";
  const std::string login = "cmd=login&uid=a%40b.example";
  const std::string registration = bench.RegistrationForm();
  const char* argv[] = {"curl", "-sf", "-o", "/dev/null", "-d", login.c_str(), url.c_str(),
                        "--next", "-sf", "-o", "/dev/null", "-d", registration.c_str(),
                        url.c_str(), nullptr};
  for (auto _ : state) {
    pid_t pid;
    int status = -1;
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, const_cast<char**>(argv), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || status != 0) {
      state.SkipWithError("curl failed (is the curl command installed?)");
      break;
    }
  }
}
BENCHMARK(BM_CurlCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
