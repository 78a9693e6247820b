// The host registration (login, then reg_host) against the local scripted
// account service (tests/support/http_fixture.py), next to libcurl in the
// same process posting the same two forms to it: the program's own cost of
// one registration, over the same server cost.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "app/brimsol_server_app.h"
#include "common/system/s_initialize.h"
#include "common/system/s_socket.h"
#include "support/http_fixture.h"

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

struct Engine {};
struct Libcurl {};

template <class Subject>
void CaseRegisterHost(benchmark::State& state);

template <>
void CaseRegisterHost<Engine>(benchmark::State& state) {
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

size_t KeepReply(char* data, size_t size, size_t count, void* reply) {
  static_cast<std::string*>(reply)->append(data, size * count);
  return size * count;
}

// One form posted on a handle of its own, as the engine's HTTP layer makes
// one per request; whether the service answered that it succeeded.
bool PostForm(const std::string& url, const std::string& form) {
  CURL* easy = curl_easy_init();
  if (easy == nullptr) {
    return false;
  }
  std::string reply;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, form.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &KeepReply);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &reply);
  const bool answered = curl_easy_perform(easy) == CURLE_OK && reply.find("code=\"0\"") != std::string::npos;
  curl_easy_cleanup(easy);
  return answered;
}

template <>
void CaseRegisterHost<Libcurl>(benchmark::State& state) {
  AccountBench& bench = Bench();
  if (!bench.service->IsRunning()) {
    state.SkipWithError("no account service");
    return;
  }
  const std::string url =
      "http://127.0.0.1:" + std::to_string(bench.service->HttpPort()) + "/soft/brimsol/account/app.cgi";
  const std::string login = "cmd=login&uid=a%40b.example";
  const std::string registration = bench.RegistrationForm();
  for (auto _ : state) {
    if (!PostForm(url, login) || !PostForm(url, registration)) {
      state.SkipWithError("libcurl's registration failed");
      break;
    }
  }
}
BENCHMARK_TEMPLATE(CaseRegisterHost, Engine)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_TEMPLATE(CaseRegisterHost, Libcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
