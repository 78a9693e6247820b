// Lapped transform: zero in, zero out; and an image of blocks through the
// float forward transform and the fixed-point inverse comes back one block
// later in each direction.
#include "common/codec/oxmir_lot.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "common/codec/oxmir_transform.h"

namespace {

TEST(LOTTest, ZeroBlockAndZeroStatesStayZero) {
  std::array<int16_t, 64> block{};
  std::array<int16_t, 64> horizontal{};
  std::array<int16_t, 64> vertical{};
  OXMIR::InverseIntLOT8x8(block.data(), horizontal.data(), vertical.data());
  const std::array<int16_t, 64> zero{};
  EXPECT_EQ(block, zero);
  EXPECT_EQ(horizontal, zero);
  EXPECT_EQ(vertical, zero);

  OXMIR::InitializeTransformTables();
  std::array<float, 64> floatBlock{};
  std::array<float, 64> floatHorizontal{};
  std::array<float, 64> floatVertical{};
  OXMIR::ForwardLOT8x8(floatBlock.data(), floatHorizontal.data(), floatVertical.data());
  const std::array<float, 64> floatZero{};
  EXPECT_EQ(floatBlock, floatZero);
  EXPECT_EQ(floatHorizontal, floatZero);
  EXPECT_EQ(floatVertical, floatZero);
}

// An image of W x H blocks with one extra column and row of zero blocks, as
// the lossy coder codes it: horizontal states are cleared at the start of
// each block row, vertical states (one per block column) at the start of the
// image. The forward coefficients are brought to the integer transform's
// scale (a quarter) and rounded; the inverse at block (r, c) returns block
// (r - 1, c - 1).
TEST(LOTTest, AnImageComesBackOneBlockLaterInEachDirection) {
  OXMIR::InitializeTransformTables();
  const int W = 5;
  const int H = 4;
  std::mt19937 random(12);
  std::uniform_int_distribution<int> noise(-12, 12);
  auto Sample = [&](int x, int y) {
    double dSmooth = 90 * std::sin(x * 0.11) * std::cos(y * 0.07);
    double dEdge = (x + 2 * y) % 37 < 15 ? 30 : -30;
    return static_cast<int16_t>(std::lround(dSmooth + dEdge) + noise(random));
  };
  std::vector<std::array<int16_t, 64>> image((H + 1) * (W + 1));
  for (int r = 0; r < H; ++r) {
    for (int c = 0; c < W; ++c) {
      for (int i = 0; i < 64; ++i) {
        image[r * (W + 1) + c][i] = Sample(8 * c + i % 8, 8 * r + i / 8);
      }
    }
  }

  std::vector<std::array<float, 64>> forwardVertical(W + 1);
  std::vector<std::array<int16_t, 64>> inverseVertical(W + 1);
  for (auto& state : forwardVertical) {
    state.fill(0.0f);
  }
  for (auto& state : inverseVertical) {
    state.fill(0);
  }
  int nMaxError = 0;
  for (int r = 0; r <= H; ++r) {
    std::array<float, 64> forwardHorizontal{};
    std::array<int16_t, 64> inverseHorizontal{};
    for (int c = 0; c <= W; ++c) {
      std::array<float, 64> block;
      for (int i = 0; i < 64; ++i) {
        block[i] = image[r * (W + 1) + c][i];
      }
      OXMIR::ForwardLOT8x8(block.data(), forwardHorizontal.data(), forwardVertical[c].data());
      OXMIR::ScaleFloatArray(block.data(), 64, 0.25f);
      std::array<int16_t, 64> coded;
      OXMIR::RoundFloatToInt16(coded.data(), 1, block.data(), 64);
      OXMIR::InverseIntLOT8x8(coded.data(), inverseHorizontal.data(), inverseVertical[c].data());
      if (r == 0 || c == 0) {
        continue;
      }
      const auto& expected = image[(r - 1) * (W + 1) + (c - 1)];
      for (int i = 0; i < 64; ++i) {
        nMaxError = std::max(nMaxError, std::abs(coded[i] - expected[i]));
      }
    }
  }
  EXPECT_LE(nMaxError, 13);
}

}  // namespace
