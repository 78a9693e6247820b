// Reading and writing a 10 MB XML document of 100 000 small elements, against
// pugixml and tinyxml2. The engine's model costs more than theirs by design:
// the whole input is decoded to UTF-16 before parsing, every name and value
// becomes a string of its own, and attributes go into a sorted table.
// The engine's own cases run with the memory hooks on the standard allocator
// (argument 0) and on the engine heap (argument 1), as the program runs them.
#include <benchmark/benchmark.h>

#include <pugixml.hpp>
#include <tinyxml2.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "common/system/s_heap_memory.h"
#include "common/system/s_stream.h"
#include "common/system/s_xml_document.h"

namespace {

// Points the hooks at the chosen allocator for one benchmark. Everything the
// benchmark allocates it also frees, so no block crosses allocators.
class HookScope {
 public:
  explicit HookScope(const benchmark::State& state)
      : m_pfnMalloc(vkl_stub_malloc), m_pfnRelloc(vkl_stub_relloc), m_pfnFree(vkl_stub_free) {
    if (state.range(0) != 0) {
      vkl_stub_malloc = vkl_heap_malloc;
      vkl_stub_relloc = vkl_heap_relloc;
      vkl_stub_free = vkl_heap_free;
      if (!SSystem::SHeapMemory::GetEngineHeap()) {
        SSystem::g_bEngineHeapHooks = true;
        SSystem::InitializeHeap();
      }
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

// Reading and freeing the tree.
void BM_ReadEngine(benchmark::State& state) {
  const HookScope hooks(state);
  const std::string& text = Document();
  for (auto _ : state) {
    SSystem::SXMLDocument document;
    if (document.ReadDocument(text.data(), text.size(), nullptr) != 0) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(document.m_arrayChildren.GetLength());
  }
  SetBytes(state);
}
BENCHMARK(BM_ReadEngine)->ArgName("engine_heap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Freeing the tree alone.
void BM_FreeEngine(benchmark::State& state) {
  const HookScope hooks(state);
  const std::string& text = Document();
  for (auto _ : state) {
    state.PauseTiming();
    auto document = std::make_unique<SSystem::SXMLDocument>();
    if (document->ReadDocument(text.data(), text.size(), nullptr) != 0) {
      state.SkipWithError("read failed");
    }
    state.ResumeTiming();
    document.reset();
  }
}
BENCHMARK(BM_FreeEngine)->ArgName("engine_heap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadPugixml(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    pugi::xml_document document;
    if (!document.load_buffer(text.data(), text.size())) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(document.first_child());
  }
  SetBytes(state);
}
BENCHMARK(BM_ReadPugixml)->Unit(benchmark::kMillisecond);

void BM_ReadTinyXML2(benchmark::State& state) {
  const std::string& text = Document();
  for (auto _ : state) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
      state.SkipWithError("read failed");
    }
    benchmark::DoNotOptimize(document.RootElement());
  }
  SetBytes(state);
}
BENCHMARK(BM_ReadTinyXML2)->Unit(benchmark::kMillisecond);

void BM_WriteEngine(benchmark::State& state) {
  const HookScope hooks(state);
  SSystem::SXMLDocument document;
  document.ReadDocument(Document().data(), Document().size(), nullptr);
  for (auto _ : state) {
    CountingOutput out;
    document.WriteDocument(&out);
    benchmark::DoNotOptimize(out.bytes);
  }
  SetBytes(state);
}
BENCHMARK(BM_WriteEngine)->ArgName("engine_heap")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

struct CountingWriter : pugi::xml_writer {
  void write(const void*, size_t size) override { bytes += size; }
  size_t bytes = 0;
};

void BM_WritePugixml(benchmark::State& state) {
  pugi::xml_document document;
  document.load_buffer(Document().data(), Document().size());
  for (auto _ : state) {
    CountingWriter out;
    document.save(out, "\t", pugi::format_default, pugi::encoding_utf8);
    benchmark::DoNotOptimize(out.bytes);
  }
  SetBytes(state);
}
BENCHMARK(BM_WritePugixml)->Unit(benchmark::kMillisecond);

void BM_WriteTinyXML2(benchmark::State& state) {
  tinyxml2::XMLDocument document;
  document.Parse(Document().data(), Document().size());
  for (auto _ : state) {
    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    benchmark::DoNotOptimize(printer.CStrSize());
  }
  SetBytes(state);
}
BENCHMARK(BM_WriteTinyXML2)->Unit(benchmark::kMillisecond);

}  // namespace
