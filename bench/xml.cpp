// Reading, writing and freeing a 10 MB XML document of 100 000 small
// elements, against pugixml and tinyxml2. The engine's model costs more than
// theirs by design: the whole input is decoded to UTF-16 before parsing,
// every name and value becomes a string of its own, and attributes go into a
// sorted table. The engine's own cases run with the memory hooks on the
// engine heap (EngineHeap), as the program runs them, and on glibc's
// allocator (EngineGlibc).
//
// Run it through scripts/bench_compare.sh xml: the cases interleaved at
// random, medians of several runs, ratios of EngineHeap to each other.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <tinyxml2.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "common/system/s_heap_memory.h"
#include "common/system/s_stream.h"
#include "common/system/s_xml_document.h"

namespace {

// Started and joined before any case runs: the program is multi-threaded,
// and glibc's single-thread shortcuts would otherwise come and go with the
// order of the cases.
const bool g_bXmlBenchMultiThreaded = [] {
  std::thread([] {}).join();
  return true;
}();

// Points the hooks at one allocator for one case. Everything a case
// allocates it also frees, so no block crosses allocators.
class HookScope {
 public:
  explicit HookScope(bool engineHeap)
      : m_pfnMalloc(vkl_stub_malloc), m_pfnRelloc(vkl_stub_relloc), m_pfnFree(vkl_stub_free) {
    if (engineHeap) {
      if (!SSystem::SHeapMemory::GetEngineHeap()) {
        SSystem::g_bEngineHeapHooks = true;
        SSystem::InitializeHeap();
      }
      vkl_stub_malloc = vkl_heap_malloc;
      vkl_stub_relloc = vkl_heap_relloc;
      vkl_stub_free = vkl_heap_free;
    } else {
      vkl_stub_malloc = std::malloc;
      vkl_stub_relloc = std::realloc;
      vkl_stub_free = std::free;
    }
  }
  ~HookScope() {
    vkl_stub_malloc = m_pfnMalloc;
    vkl_stub_relloc = m_pfnRelloc;
    vkl_stub_free = m_pfnFree;
  }
  HookScope(const HookScope&) = delete;
  HookScope& operator=(const HookScope&) = delete;

 private:
  void* (*m_pfnMalloc)(size_t);
  void* (*m_pfnRelloc)(void*, size_t);
  void (*m_pfnFree)(void*);
};

// The test document: one root holding 100 000 elements of about 100 bytes,
// each with four attributes and a text that holds one reference.
const std::string& Document() {
  static const std::string text = [] {
    std::string out = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<items>\r\n";
    for (int i = 0; i < 100000; ++i) {
      std::string n = std::to_string(i);
      out += "\t<item flags=\"a b\" id=\"" + n + "\" name=\"Name " + n +
             "\" value=\"3.14159\">Some text " + n + " with &amp; entity</item>\r\n";
    }
    out += "</items>\r\n";
    return out;
  }();
  return text;
}

void SetBytes(benchmark::State& state) {
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * Document().size()));
}

class CountingOutput : public SSystem::SOutputStream {
 public:
  unsigned Write(const void*, unsigned size) override {
    bytes += size;
    return size;
  }
  size_t bytes = 0;
};

template <bool kEngineHeap>
struct Engine {
  using Tree = std::unique_ptr<SSystem::SXMLDocument>;
  struct Scope : HookScope {
    Scope() : HookScope(kEngineHeap) {}
  };
  static Tree Read() {
    auto document = std::make_unique<SSystem::SXMLDocument>();
    if (document->ReadDocument(Document().data(), Document().size(), nullptr) != 0) {
      return nullptr;
    }
    return document;
  }
  static size_t Write(Tree& document) {
    CountingOutput out;
    document->WriteDocument(&out);
    return out.bytes;
  }
};
using EngineHeap = Engine<true>;
using EngineGlibc = Engine<false>;

struct Pugixml {
  using Tree = std::unique_ptr<pugi::xml_document>;
  struct Scope {};
  static Tree Read() {
    auto document = std::make_unique<pugi::xml_document>();
    if (!document->load_buffer(Document().data(), Document().size())) {
      return nullptr;
    }
    return document;
  }
  struct Writer : pugi::xml_writer {
    void write(const void*, size_t size) override { bytes += size; }
    size_t bytes = 0;
  };
  static size_t Write(Tree& document) {
    Writer out;
    document->save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    return out.bytes;
  }
};

struct TinyXML2 {
  using Tree = std::unique_ptr<tinyxml2::XMLDocument>;
  struct Scope {};
  static Tree Read() {
    auto document = std::make_unique<tinyxml2::XMLDocument>();
    if (document->Parse(Document().data(), Document().size()) != tinyxml2::XML_SUCCESS) {
      return nullptr;
    }
    return document;
  }
  static size_t Write(Tree& document) {
    tinyxml2::XMLPrinter printer;
    document->Print(&printer);
    return static_cast<size_t>(printer.CStrSize());
  }
};

// Reading the document and freeing its tree.
template <class Subject>
void Read(benchmark::State& state) {
  [[maybe_unused]] const typename Subject::Scope scope;
  for (auto _ : state) {
    typename Subject::Tree tree = Subject::Read();
    if (!tree) {
      state.SkipWithError("read failed");
      return;
    }
  }
  SetBytes(state);
}

// Freeing the tree alone: the time of the releases, timed around them.
template <class Subject>
void Free(benchmark::State& state) {
  [[maybe_unused]] const typename Subject::Scope scope;
  for (auto _ : state) {
    typename Subject::Tree tree = Subject::Read();
    const auto start = std::chrono::steady_clock::now();
    tree.reset();
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
}

template <class Subject>
void Write(benchmark::State& state) {
  [[maybe_unused]] const typename Subject::Scope scope;
  typename Subject::Tree tree = Subject::Read();
  for (auto _ : state) {
    benchmark::DoNotOptimize(Subject::Write(tree));
  }
  SetBytes(state);
}

#define ZORVIK_XML_CASES(Subject)                                                   \
  BENCHMARK_TEMPLATE(Read, Subject)->Unit(benchmark::kMillisecond);                 \
  BENCHMARK_TEMPLATE(Write, Subject)->Unit(benchmark::kMillisecond);                \
  BENCHMARK_TEMPLATE(Free, Subject)->UseManualTime()->Unit(benchmark::kMillisecond);

ZORVIK_XML_CASES(EngineHeap)
ZORVIK_XML_CASES(EngineGlibc)
ZORVIK_XML_CASES(Pugixml)
ZORVIK_XML_CASES(TinyXML2)

#undef ZORVIK_XML_CASES

}  // namespace
