// The engine heap under the engine's own workloads, each in a child process
// on the engine heap (misuse fatal): a large document read again and again,
// and a stress test of several threads that read and destroy documents of
// several MB, grow strings by appending and large blocks by reallocating,
// and fill and drain their thread caches, with a full check between rounds.
//
// The stress test runs a few short rounds on four threads by default; the
// environment sets a longer run, from the build folder:
//   ZORVIK_HEAP_STRESS_SECONDS=600 ZORVIK_HEAP_STRESS_THREADS=8
//   tests/test_system --gtest_filter='HeapWorkloadTest.Stress*'
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "common/system/s_heap_memory.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"
#include "common/system/vkl_object.h"
#include "support/engine_heap_child.h"

namespace {

using SSystem::SHeapMemory;
using SSystem::SString;
using SSystem::SXMLDocument;

// count elements such as <user12 name="n&lt;12&gt;" scale="30.75">日本</user12>
// inside <profile><users>…</users></profile>: about 66 bytes each.
std::string UsersDocument(int count) {
  std::string text = "<profile><users>";
  text.reserve(static_cast<size_t>(count) * 66 + 40);
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    text += "<user" + n + " name=\"n&lt;" + n + "&gt;\" scale=\"30.75\">日本</user" + n + ">";
  }
  return text + "</users></profile>";
}

std::u16string UserText(const char* prefix, int i) {
  std::u16string text;
  for (const char* c = prefix; *c; ++c) {
    text += static_cast<char16_t>(*c);
  }
  for (char c : std::to_string(i)) {
    text += static_cast<char16_t>(c);
  }
  return text;
}

bool IsUser(const SXMLDocument* user, int i) {
  return user != nullptr && user->m_strTag == UserText("user", i).c_str() &&
         user->GetAttrString(u"name") == (UserText("n<", i) + u">").c_str() &&
         user->GetInnerText() == u"日本";
}

// Whether document holds what UsersDocument(count) wrote: the number of
// users, and the first, middle and last one whole.
bool HoldsUsers(const SXMLDocument& document, int count) {
  const int profile = document.FindChild(SXMLDocument::nodeElement, u"profile");
  if (profile < 0) {
    return false;
  }
  const SXMLDocument* node = document.m_arrayChildren[static_cast<unsigned>(profile)];
  const int users = node->FindChild(SXMLDocument::nodeElement, u"users");
  if (users < 0) {
    return false;
  }
  const auto& children = node->m_arrayChildren[static_cast<unsigned>(users)]->m_arrayChildren;
  if (children.GetLength() != static_cast<unsigned>(count)) {
    return false;
  }
  for (const int i : {0, count / 2, count - 1}) {
    if (!IsUser(children[static_cast<unsigned>(i)], i)) {
      return false;
    }
  }
  return true;
}

using HeapWorkloadTest = ZorvikTest::EngineHeapChildTest;

// 200,000 elements, 13 MB of UTF-8: the decoded text is a large block of
// 26 MB, more than the cache of released large pages keeps. Reading it a
// second time once aborted: the heap took a live block of the tree for one
// waiting in a thread cache.
TEST_F(HeapWorkloadTest, ALargeDocumentReadTwentyTimes) {
  EXPECT_EXIT(
      {
        const std::string text = UsersDocument(200000);
        const size_t before = UsedBlocks();
        for (int round = 0; round < 20; ++round) {
          auto* document = new SXMLDocument;
          CHILD_CHECK(document->ReadDocument(text.data(), text.size(), nullptr) == 0);
          CHILD_CHECK(HoldsUsers(*document, 200000));
          delete document;
          CHILD_CHECK(UsedBlocks() == before);
        }
        std::fprintf(stderr, "child done\n");
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

// ---------------------------------------------------------------------------
// The stress test.

struct StressSettings {
  unsigned threads = 4;
  unsigned rounds = 3;   // at least this many
  double seconds = 0.0;  // and then until this much time has passed
};

StressSettings ReadStressSettings() {
  StressSettings settings;
  if (const char* threads = std::getenv("ZORVIK_HEAP_STRESS_THREADS")) {
    settings.threads = std::clamp(static_cast<unsigned>(std::atoi(threads)), 1u, 64u);
  }
  if (const char* seconds = std::getenv("ZORVIK_HEAP_STRESS_SECONDS")) {
    settings.seconds = std::atof(seconds);
  }
  return settings;
}

// A block of the caller's, filled with a pattern that names it.
struct StressBlock {
  uint8_t* data;
  size_t size;
  uint8_t seed;
};

uint8_t PatternByte(const StressBlock& block, size_t i) {
  return static_cast<uint8_t>(block.seed + i * 131 + (i >> 8));
}

StressBlock NewStressBlock(size_t size, uint8_t seed) {
  StressBlock block{static_cast<uint8_t*>(SSystem::AllocateMemory(size)), size, seed};
  for (size_t i = 0; i < size; ++i) {
    block.data[i] = PatternByte(block, i);
  }
  return block;
}

// Checks that the block kept its pattern and is the caller's in the heap's
// view, then releases it.
void ReleaseStressBlock(const StressBlock& block) {
  for (size_t i = 0; i < block.size; ++i) {
    CHILD_CHECK(block.data[i] == PatternByte(block, i));
  }
  CHILD_CHECK(SHeapMemory::GetEngineHeap()->GetBlockSize(block.data) >= block.size);
  vkl_stub_free(block.data);
}

// No two live blocks of one thread overlap.
void CheckStressBlocksApart(std::vector<StressBlock> blocks) {
  std::sort(blocks.begin(), blocks.end(),
            [](const StressBlock& a, const StressBlock& b) { return a.data < b.data; });
  for (size_t i = 1; i < blocks.size(); ++i) {
    CHILD_CHECK(blocks[i - 1].data + blocks[i - 1].size <= blocks[i].data);
  }
}

// Blocks handed from one thread to another, released by the taker, maybe in
// a later round after the thread that allocated them has ended.
class StressBlockExchange {
 public:
  void Give(const StressBlock& block) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_blocks.push_back(block);
  }
  std::vector<StressBlock> TakeSome(size_t count) {
    std::lock_guard<std::mutex> guard(m_lock);
    count = std::min(count, m_blocks.size());
    std::vector<StressBlock> taken(m_blocks.end() - static_cast<ptrdiff_t>(count), m_blocks.end());
    m_blocks.resize(m_blocks.size() - count);
    return taken;
  }
  std::vector<StressBlock> TakeAll() { return TakeSome(SIZE_MAX); }

 private:
  std::mutex m_lock;
  std::vector<StressBlock> m_blocks;
};

// Documents of about 1, 2.6 and 6 MB: their decoded texts are large blocks
// below and above the bound of the cache of released large pages.
struct StressDocuments {
  static constexpr int kCounts[3] = {15000, 40000, 90000};
  std::string texts[3] = {UsersDocument(kCounts[0]), UsersDocument(kCounts[1]),
                          UsersDocument(kCounts[2])};
};

class StressWorker {
 public:
  StressWorker(unsigned seed, const StressDocuments& documents, StressBlockExchange& exchange)
      : m_random(seed), m_documents(documents), m_exchange(exchange) {}

  void RunRound() {
    ReadDocument();
    GrowStrings();
    FillAndDrainCaches();
    GrowLargeBlock();
    ReadDocument();
  }

 private:
  size_t Pick(size_t below) { return std::uniform_int_distribution<size_t>(0, below - 1)(m_random); }

  void ReadDocument() {
    const size_t which = Pick(3);
    const std::string& text = m_documents.texts[which];
    auto* document = new SXMLDocument;
    CHILD_CHECK(document->ReadDocument(text.data(), text.size(), nullptr) == 0);
    CHILD_CHECK(HoldsUsers(*document, StressDocuments::kCounts[which]));
    delete document;
  }

  // Strings built by appending pieces, the way the readers build texts.
  void GrowStrings() {
    std::vector<SString> strings(16);
    std::vector<std::u16string> expected(strings.size());
    for (int step = 0; step < 400; ++step) {
      const size_t i = Pick(strings.size());
      std::u16string piece(1 + Pick(step % 8 == 0 ? 600 : 12), static_cast<char16_t>(u'a' + i));
      strings[i].Append(piece.c_str(), static_cast<unsigned>(piece.size()));
      expected[i] += piece;
    }
    for (size_t i = 0; i < strings.size(); ++i) {
      CHILD_CHECK(strings[i] == expected[i].c_str());
    }
  }

  // Many small blocks of every cached length, released in random order
  // (bins overflow and go back in batches) and partly handed to other
  // threads; blocks other threads handed over are released here.
  void FillAndDrainCaches() {
    std::vector<StressBlock> live;
    for (int i = 0; i < 3000; ++i) {
      live.push_back(NewStressBlock(1 + Pick(SHeapMemory::kCacheMaxSize), static_cast<uint8_t>(i)));
    }
    CheckStressBlocksApart(live);
    std::shuffle(live.begin(), live.end(), m_random);
    for (size_t i = 0; i < live.size() / 2; ++i) {
      ReleaseStressBlock(live[i]);
    }
    live.erase(live.begin(), live.begin() + static_cast<ptrdiff_t>(live.size() / 2));
    for (int i = 0; i < 1000; ++i) {
      live.push_back(NewStressBlock(1 + Pick(4 * SHeapMemory::kCacheMaxSize), static_cast<uint8_t>(i)));
    }
    CheckStressBlocksApart(live);
    for (size_t i = 0; i < 200; ++i) {
      m_exchange.Give(live.back());
      live.pop_back();
    }
    for (const StressBlock& block : m_exchange.TakeSome(200)) {
      ReleaseStressBlock(block);
    }
    for (const StressBlock& block : live) {
      ReleaseStressBlock(block);
    }
    if (Pick(2) == 0) {
      SHeapMemory::GetEngineHeap()->FlushThreadCache();
    }
  }

  // A buffer grown by reallocation from a small block to several MB: moved
  // within the pages, then onto a large page that is resized.
  void GrowLargeBlock() {
    StressBlock block = NewStressBlock(200 + Pick(800), static_cast<uint8_t>(Pick(256)));
    const size_t target = (1 + Pick(6)) << 20;
    while (block.size < target) {
      const size_t grown = block.size + block.size / 3 + Pick(4096);
      block.data = static_cast<uint8_t*>(SSystem::ReallocateMemory(block.data, grown));
      for (size_t i = block.size; i < grown; ++i) {
        block.data[i] = PatternByte(StressBlock{block.data, grown, block.seed}, i);
      }
      block.size = grown;
    }
    ReleaseStressBlock(block);
  }

  std::mt19937 m_random;
  const StressDocuments& m_documents;
  StressBlockExchange& m_exchange;
};

// Each round starts fresh threads, so every thread cache is drained when its
// thread ends; the heap is checked whole between rounds.
TEST_F(HeapWorkloadTest, StressOfTheEnginesWorkloadsOnSeveralThreads) {
  EXPECT_EXIT(
      {
        const StressSettings settings = ReadStressSettings();
        const StressDocuments documents;
        StressBlockExchange exchange;
        const size_t before = UsedBlocks();
        const auto start = std::chrono::steady_clock::now();
        unsigned round = 0;
        for (;; ++round) {
          const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
          if (round >= settings.rounds && elapsed.count() >= settings.seconds) {
            break;
          }
          std::vector<std::thread> threads;
          for (unsigned t = 0; t < settings.threads; ++t) {
            threads.emplace_back([&documents, &exchange, seed = round * 1000 + t] {
              StressWorker(seed, documents, exchange).RunRound();
            });
          }
          for (std::thread& thread : threads) {
            thread.join();
          }
          UsedBlocks();  // a full check
        }
        for (const StressBlock& block : exchange.TakeAll()) {
          ReleaseStressBlock(block);
        }
        CHILD_CHECK(UsedBlocks() == before);
        std::fprintf(stderr, "%u rounds on %u threads, child done\n", round, settings.threads);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "child done");
}

}  // namespace
