// Drives a bone weight map with operations whose vertex numbers come from
// the input, as a model file's do (up to 2^32), against a sparse reference:
// ranges, writes, shrinking, trimming and locks. Every weight must stay with
// its vertex, no range may pass the vertex cap, no all-zero page may be kept,
// and nothing may be read or written outside the map's memory.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_bone_weight_map.h"
#include "fuzz/fuzz_check.h"

namespace {

using ZorvikGL::S3DBoneWeightMap;

// Reads past the end give 0 and move nothing, so an operation cut off by the end of the input
// still finishes, with zeros for its missing arguments.
class Reader {
 public:
  Reader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
  bool More() const { return m_at < m_size; }
  uint8_t Byte() { return m_at < m_size ? m_data[m_at++] : 0; }
  // A vertex number: small, near the cap, or any 32 bits.
  uint32_t Number() {
    // Five bytes go into each number: one picks the kind, four form the value, high byte first.
    // Kind 1 gives the cap down to the cap less 4095, so ranges often straddle it.
    const uint8_t kind = Byte();
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
      value = value << 8 | Byte();
    }
    switch (kind % 4) {
      case 0:
        return value % 2048;
      case 1:
        return SSystem::kMaxModelVertices - value % 4096;
      case 2:
        return value % 70000;
      default:
        return value;
    }
  }
  float Weight() {
    const uint8_t b = Byte();
    // 1e-8 is nonzero, so it keeps its page stored, yet it lies under the 1e-7 limit by which
    // trimming picks the ends of the range.
    return b < 80 ? 0.0f : b < 90 ? 1e-8f : static_cast<float>(b) / 255.0f;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_at = 0;
};

// The range is held in 64 bits so that first + count cannot wrap. A vertex missing from weights
// has weight zero; Set does not look at the range, its callers do.
struct Reference {
  uint64_t first = 0;
  uint64_t count = 0;
  std::map<uint32_t, float> weights;  // the nonzero ones

  void Set(uint32_t vertex, float weight) {
    if (weight == 0.0f) {
      weights.erase(vertex);
    } else {
      weights[vertex] = weight;
    }
  }
  void Cut() {
    for (auto it = weights.begin(); it != weights.end();) {
      it = it->first < first || it->first >= first + count ? weights.erase(it) : std::next(it);
    }
  }
};

void CheckAgainst(const S3DBoneWeightMap& map, const Reference& reference) {
  FUZZ_CHECK(map.GetFirst() == reference.first && map.GetCount() == reference.count);
  FUZZ_CHECK(uint64_t{map.GetFirst()} + map.GetCount() <= SSystem::kMaxModelVertices);
  std::set<uint64_t> pages;
  for (const auto& [vertex, weight] : reference.weights) {
    FUZZ_CHECK(map.GetWeight(vertex) == weight);
    // Pages are counted from the start of the range, not from vertex 0, so moving first can
    // regroup the weights. The equality below fails both for a kept all-zero page and for a lost
    // one.
    pages.insert((vertex - reference.first) / S3DBoneWeightMap::kPageWeights);
  }
  FUZZ_CHECK(map.GetStoredPageCount() == pages.size());
  FUZZ_CHECK(map.GetPageSlotCount() <= (reference.count + 127) / 128);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 1024) {
    return 0;
  }
  Reader in(data, size);
  S3DBoneWeightMap map;
  Reference reference;
  std::vector<float> values;
  while (in.More()) {
    const uint8_t operation = in.Byte() % 6;
    if (operation == 0) {
      const uint32_t first = in.Number(), count = in.Number();
      // A range only ever grows to cover the old and the new one, even when the old is empty: from
      // first 0 and count 0, asking for 100 and 50 gives first 0 and count 150. A refused request
      // must leave the range as it was.
      const uint64_t newFirst = std::min<uint64_t>(reference.first, first);
      const uint64_t end = std::max<uint64_t>(reference.first + reference.count, uint64_t{first} + count);
      const int result = map.SetRange(first, count);
      FUZZ_CHECK(result == (end > SSystem::kMaxModelVertices ? 1 : 0));
      if (result == 0) {
        reference.first = newFirst;
        reference.count = end - newFirst;
      }
    } else if (operation == 1) {
      const uint32_t first = in.Number();
      values.resize(in.Byte());
      for (float& value : values) {
        value = in.Weight();
      }
      const uint32_t stored = map.Write(first, values.data(), static_cast<uint32_t>(values.size()));
      uint32_t expected = 0;
      for (size_t i = 0; i < values.size(); ++i) {
        // The sum is made in 64 bits, so a run passing 2^32 is not taken for low vertices. Values
        // outside the range are skipped and not counted.
        const uint64_t vertex = uint64_t{first} + i;
        if (vertex >= reference.first && vertex < reference.first + reference.count) {
          reference.Set(static_cast<uint32_t>(vertex), values[i]);
          ++expected;
        }
      }
      FUZZ_CHECK(stored == expected);
    } else if (operation == 2) {
      const uint32_t leading = in.Number(), trailing = in.Number();
      map.Shrink(leading, trailing);
      // The tail goes first, and a cut larger than what is left is ignored whole. With count 10,
      // leading 8 and trailing 5, the count becomes 5 and the leading cut is dropped.
      if (reference.count >= trailing) {
        reference.count -= trailing;
      }
      if (reference.count >= leading) {
        reference.first += leading;
        reference.count -= leading;
      }
      reference.Cut();
    } else if (operation == 3) {
      map.Trim();
      uint64_t low = UINT64_MAX, high = 0;
      for (const auto& [vertex, weight] : reference.weights) {
        // Tiny weights outside the outermost larger ones are cut, those between them stay: 1e-8 at
        // 5, 0.5 at 7, 1e-8 at 9 and 0.4 at 12 leave first 7 and count 6.
        if (weight > 1e-7f) {
          low = std::min<uint64_t>(low, vertex);
          high = std::max<uint64_t>(high, vertex);
        }
      }
      if (low == UINT64_MAX) {
        reference = Reference();
      } else {
        reference.first = low;
        reference.count = high - low + 1;
        reference.Cut();
      }
    } else if (operation == 4) {
      uint32_t first = in.Number();
      uint32_t count = in.Number() % 65536;
      const bool writeBack = in.Byte() % 2 == 0;
      float* run = map.Lock(first, count);
      if (run != nullptr) {
        FUZZ_CHECK(first >= reference.first && uint64_t{first} + count <= reference.first + reference.count);
        for (uint32_t i = 0; i < count; ++i) {
          const auto it = reference.weights.find(first + i);
          FUZZ_CHECK(run[i] == (it == reference.weights.end() ? 0.0f : it->second));
        }
        // Steps of 1 to 64 leave gaps that must keep their old weights. Without writeBack the run
        // is changed but the reference is not, so Unlock must discard the changes.
        for (uint32_t i = 0; i < count && in.More(); i += 1 + in.Byte() % 64) {
          run[i] = in.Weight();
          if (writeBack) {
            reference.Set(first + i, run[i]);
          }
        }
      } else {
        FUZZ_CHECK(count == 0);
      }
      map.Unlock(writeBack);
    } else {
      map.Clear();
      reference = Reference();
    }
    CheckAgainst(map, reference);
  }
  return 0;
}
