// Packing rectangles for atlases: the area allocator's sorted placement next
// to stb_rect_pack's skyline packer, on the sizes of the installed themes'
// 16, 32 and 48 pixel icons (with a 1-pixel margin) and on random sizes.
// stb_rect_pack packs into a bin as wide as the allocator's area and as tall
// as it needs; the counters give each side's packed-area efficiency (the
// rectangles' area over the area used: the allocator's whole area, and the
// bin's width times the height stb_rect_pack filled).
#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_rect_pack.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "common/zorvikgl/zgl_area_allocator.h"

namespace {

using ZorvikGL::ZGLAreaAllocator;
using ZorvikGL::ZGLSize;

std::vector<ZGLSize> IconSizes() {
  std::vector<ZGLSize> sizes;
  std::error_code error;
  for (auto it = std::filesystem::recursive_directory_iterator("/usr/share/icons", error);
       it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
    const std::string path = it->path().string();
    int w = 0, h = 0, channels = 0;
    if (it->path().extension() == ".png" &&
        (path.find("/16x16/") != std::string::npos || path.find("/32x32/") != std::string::npos ||
         path.find("/48x48/") != std::string::npos) &&
        stbi_info(path.c_str(), &w, &h, &channels) != 0) {
      sizes.push_back({w + 2, h + 2});
    }
  }
  return sizes;
}

std::vector<ZGLSize> RandomSizes(unsigned count, int lo, int hi) {
  std::mt19937 rng(count);
  std::uniform_int_distribution<int> side(lo, hi);
  std::vector<ZGLSize> sizes(count);
  for (ZGLSize& size : sizes) {
    size = {side(rng), side(rng)};
  }
  return sizes;
}

const std::vector<ZGLSize>& Set(int index) {
  static const std::vector<ZGLSize> sets[] = {IconSizes(), RandomSizes(1000, 4, 64), RandomSizes(5000, 1, 32)};
  return sets[index];
}

const char* const kSetNames[] = {"icons", "random 1000 of 4-64", "random 5000 of 1-32"};

double TotalArea(const std::vector<ZGLSize>& sizes) {
  double area = 0;
  for (const ZGLSize& size : sizes) {
    area += static_cast<double>(size.w) * size.h;
  }
  return area;
}

ZGLSize EngineArea(const std::vector<ZGLSize>& sizes) {
  ZGLAreaAllocator allocator;
  allocator.AllocateSorted(nullptr, sizes.data(), static_cast<unsigned>(sizes.size()), nullptr);
  return allocator.GetAreaSize();
}

void BM_AreaAllocator(benchmark::State& state) {
  const std::vector<ZGLSize>& sizes = Set(static_cast<int>(state.range(0)));
  std::vector<ZGLAreaAllocator::AreaNode*> nodes(sizes.size());
  unsigned placed = 0;
  for (auto _ : state) {
    ZGLAreaAllocator allocator;
    placed = allocator.AllocateSorted(nodes.data(), sizes.data(), static_cast<unsigned>(sizes.size()), nullptr);
    benchmark::DoNotOptimize(nodes.data());
  }
  const ZGLSize area = EngineArea(sizes);
  state.SetLabel(std::string(kSetNames[state.range(0)]) + " in " + std::to_string(area.w) + "x" +
                 std::to_string(area.h));
  state.counters["rects"] = static_cast<double>(sizes.size());
  state.counters["placed"] = placed;
  state.counters["efficiency"] = TotalArea(sizes) / (static_cast<double>(area.w) * area.h);
}

void BM_StbRectPack(benchmark::State& state) {
  const std::vector<ZGLSize>& sizes = Set(static_cast<int>(state.range(0)));
  const int width = EngineArea(sizes).w;
  const int height = 1 << 24;
  std::vector<stbrp_rect> rects(sizes.size());
  std::vector<stbrp_node> nodes(static_cast<size_t>(width));
  for (auto _ : state) {
    for (size_t i = 0; i < sizes.size(); ++i) {
      rects[i] = {static_cast<int>(i), sizes[i].w, sizes[i].h, 0, 0, 0};
    }
    stbrp_context context;
    stbrp_init_target(&context, width, height, nodes.data(), width);
    stbrp_pack_rects(&context, rects.data(), static_cast<int>(rects.size()));
    benchmark::DoNotOptimize(rects.data());
  }
  int used = 0, placed = 0;
  for (const stbrp_rect& r : rects) {
    used = std::max(used, r.y + r.h);
    placed += r.was_packed != 0;
  }
  state.SetLabel(std::string(kSetNames[state.range(0)]) + " in " + std::to_string(width) + "x" +
                 std::to_string(used));
  state.counters["rects"] = static_cast<double>(sizes.size());
  state.counters["placed"] = placed;
  state.counters["efficiency"] = TotalArea(sizes) / (static_cast<double>(width) * used);
}

BENCHMARK(BM_AreaAllocator)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StbRectPack)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

}  // namespace
