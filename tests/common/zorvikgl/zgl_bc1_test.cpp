// BC1 blocks: the listed cases, the palette a decoder of the published layout
// reads against the one the encoder searched, the engine's decoder, and the
// quality on real images against stb_dxt.
#include "common/zorvikgl/zgl_bc1.h"

#include <gtest/gtest.h>
#include <stb_dxt.h>
#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

using ZorvikGL::ZGLBC1BlockSource;

struct Block {
  uint16_t c0, c1;
  uint8_t rows[4];
  int Index(int j) const { return (rows[j / 4] >> (2 * (j % 4))) & 3; }
};

Block Encode(const ZGLBC1BlockSource& source) {
  uint8_t bytes[8];
  zglEncodeBC1Block(bytes, &source);
  return {uint16_t(bytes[0] | bytes[1] << 8), uint16_t(bytes[2] | bytes[3] << 8), {bytes[4], bytes[5], bytes[6], bytes[7]}};
}

// The published BC1 palette, written here from the format's description:
// 5-6-5 widened by bit replication; four colours when c0 > c1, else three
// and transparent black. Each entry: blue, green, red, alpha.
std::array<std::array<int, 4>, 4> DecodePalette(uint16_t c0, uint16_t c1) {
  const auto widen = [](uint16_t c) {
    const int r = c >> 11, g = (c >> 5) & 0x3F, b = c & 0x1F;
    return std::array<int, 4>{(b << 3) | (b >> 2), (g << 2) | (g >> 4), (r << 3) | (r >> 2), 255};
  };
  std::array<std::array<int, 4>, 4> p{widen(c0), widen(c1), {}, {}};
  for (int ch = 0; ch < 3; ++ch) {
    p[2][ch] = c0 > c1 ? (2 * p[0][ch] + p[1][ch]) / 3 : (p[0][ch] + p[1][ch]) / 2;
    p[3][ch] = c0 > c1 ? (p[0][ch] + 2 * p[1][ch]) / 3 : 0;
  }
  p[2][3] = 255;
  p[3][3] = c0 > c1 ? 255 : 0;
  return p;
}

uint32_t Pixel(int b, int g, int r, int a = 255) { return uint32_t(b) | uint32_t(g) << 8 | uint32_t(r) << 16 | uint32_t(a) << 24; }

uint16_t Code(uint32_t p) { return uint16_t(((p >> 19) & 31) << 11 | ((p >> 10) & 63) << 5 | ((p >> 3) & 31)); }

TEST(BC1, FlatBlockIsThreeColourWithIndexZero) {
  ZGLBC1BlockSource s{};
  std::fill(std::begin(s.pixels), std::end(s.pixels), Pixel(40, 90, 200));
  const Block b = Encode(s);
  EXPECT_EQ(b.c0, Code(Pixel(40, 90, 200)));
  EXPECT_EQ(b.c0, b.c1);
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(b.Index(j), 0);
  }
}

TEST(BC1, TransparentBlockInAlphaMode) {
  ZGLBC1BlockSource s{};
  for (int j = 0; j < 16; ++j) {
    s.pixels[j] = Pixel(10 * j, 255 - 10 * j, 7 * j, j % 2 == 0 ? 127 : 0);
  }
  s.alphaMode = 1;
  const Block b = Encode(s);
  EXPECT_EQ(b.c0, Code(s.pixels[0]));
  EXPECT_EQ(b.c1, Code(s.pixels[0]));
  for (int j = 0; j < 16; ++j) {
    EXPECT_EQ(b.Index(j), 3);
  }
}

TEST(BC1, NearBlackPixelsTakeTransparentBlackWithoutAlphaMode) {
  ZGLBC1BlockSource s{};
  for (int j = 0; j < 16; ++j) {
    s.pixels[j] = j < 5 ? Pixel(7, 3, 7) : Pixel(200 - 8 * j, 60 + 10 * j, 120);
  }
  const Block b = Encode(s);
  EXPECT_LE(b.c0, b.c1);  // three colours: n = 11 < 12
  for (int j = 0; j < 5; ++j) {
    EXPECT_EQ(b.Index(j), 3);
  }
  for (int j = 5; j < 16; ++j) {
    EXPECT_NE(b.Index(j), 3);
  }
}

TEST(BC1, WithoutDiffusionEqualColoursGetEqualIndices) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    ZGLBC1BlockSource s{};
    uint32_t colours[3];
    for (uint32_t& c : colours) {
      c = Pixel(rng() & 255, rng() & 255, rng() & 255);
    }
    for (int j = 0; j < 16; ++j) {
      s.pixels[j] = colours[rng() % 3];
    }
    const Block b = Encode(s);
    for (int j = 0; j < 16; ++j) {
      for (int k = 0; k < 16; ++k) {
        if (s.pixels[j] == s.pixels[k]) {
          ASSERT_EQ(b.Index(j), b.Index(k));
        }
      }
    }
  }
}

// Every index is the nearest entry of the palette a BC1 decoder reads (first
// on ties), and the block's mode matches the order of its end colours.
TEST(BC1, IndicesAreNearestInTheDecodedPalette) {
  std::mt19937 rng(11);
  for (int round = 0; round < 3000; ++round) {
    ZGLBC1BlockSource s{};
    const int spread = 1 + round % 200;
    const uint32_t base = rng();
    for (int j = 0; j < 16; ++j) {
      const auto channel = [&](int shift) {
        return std::clamp(int((base >> shift) & 255) + int(rng() % spread) - spread / 2, 0, 255);
      };
      s.pixels[j] = Pixel(channel(0), channel(8), channel(16), round % 3 == 0 ? int(rng() & 255) : 255);
    }
    s.alphaMode = round % 3 == 0;
    const Block b = Encode(s);
    const auto palette = DecodePalette(b.c0, b.c1);
    for (int j = 0; j < 16; ++j) {
      const int chosen = b.Index(j);
      const bool ignored = s.alphaMode ? (s.pixels[j] >> 24) < 128 : Code(s.pixels[j]) == 0;
      if (b.c0 <= b.c1 && ignored) {
        ASSERT_EQ(chosen, 3);
        continue;
      }
      int64_t cost[4];
      for (int k = 0; k < 4; ++k) {
        cost[k] = 0;
        for (int ch = 0; ch < (s.alphaMode ? 4 : 3); ++ch) {
          const int64_t d = palette[k][ch] - int((s.pixels[j] >> (8 * ch)) & 255);
          cost[k] += d * d;
        }
      }
      cost[0] = std::min<int64_t>(cost[0], 0xFFFFFF);
      const int nearest = int(std::min_element(cost, cost + 4) - cost);
      ASSERT_EQ(chosen, nearest) << "round " << round << " pixel " << j;
    }
  }
}

TEST(BC1, DecoderReadsThePublishedLayout) {
  std::mt19937 rng(5);
  for (int round = 0; round < 5000; ++round) {
    uint8_t bytes[8];
    for (uint8_t& byte : bytes) {
      byte = uint8_t(rng());
    }
    if (round % 4 == 0) {
      bytes[2] = bytes[0], bytes[3] = bytes[1];  // c0 == c1
    }
    uint32_t pixels[16];
    zglDecodeBC1Block(pixels, bytes);
    const Block b{uint16_t(bytes[0] | bytes[1] << 8), uint16_t(bytes[2] | bytes[3] << 8),
                  {bytes[4], bytes[5], bytes[6], bytes[7]}};
    const auto palette = DecodePalette(b.c0, b.c1);
    for (int j = 0; j < 16; ++j) {
      const auto& e = palette[b.Index(j)];
      ASSERT_EQ(pixels[j], Pixel(e[0], e[1], e[2], e[3]));
    }
  }
}

TEST(BC1, DiffusionModesCarryTheError) {
  // A smooth ramp between two end colours: diffusion spreads the rounding.
  ZGLBC1BlockSource s{};
  for (int j = 0; j < 16; ++j) {
    s.pixels[j] = Pixel(10 + 3 * j, 10 + 3 * j, 10 + 3 * j);
  }
  for (int mode = 0; mode <= 3; ++mode) {
    s.diffusion = mode;
    const Block b = Encode(s);
    EXPECT_GT(b.c0, b.c1) << mode;  // four colours: 16 counted pixels
  }
  s.diffusion = 0;
  const Block plain = Encode(s);
  s.diffusion = 1;
  const Block carried = Encode(s);
  EXPECT_EQ(plain.c0, carried.c0);
  EXPECT_NE(std::memcmp(plain.rows, carried.rows, 4), 0);
}

// Peak signal-to-noise ratio (RGB) of BC1 coding on the installed icon
// theme's large icons, composited on white, against stb_dxt. The end colours
// are truncated 5-6-5 codes of block pixels and a flat block is coded as its
// own code, so flat areas lose up to 7 levels where stb_dxt matches them
// through mixed palette entries: the figures are printed for the record, and
// the test holds the encoder to a floor that a broken search misses.
struct ImageQuality {
  double engine = 0, reference = 0;
};

double Psnr(double squaredError, double samples) {
  return squaredError == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 * samples / squaredError);
}

ImageQuality MeasureImage(const std::string& path) {
  int w = 0, h = 0, channels = 0;
  stbi_uc* rgba = stbi_load(path.c_str(), &w, &h, &channels, 4);
  if (rgba == nullptr) {
    ADD_FAILURE() << "cannot read " << path;
    return {};
  }
  double engineError = 0, referenceError = 0;
  for (int by = 0; by + 4 <= h; by += 4) {
    for (int bx = 0; bx + 4 <= w; bx += 4) {
      ZGLBC1BlockSource s{};
      uint8_t block[64];
      for (int j = 0; j < 16; ++j) {
        const stbi_uc* p = rgba + 4 * ((by + j / 4) * w + bx + j % 4);
        int c[3];
        for (int ch = 0; ch < 3; ++ch) {
          c[ch] = (p[ch] * p[3] + 255 * (255 - p[3]) + 127) / 255;  // over white
          block[4 * j + ch] = uint8_t(c[ch]);
        }
        block[4 * j + 3] = 255;
        s.pixels[j] = Pixel(c[2], c[1], c[0]);
      }
      uint8_t stb[8];
      stb_compress_dxt_block(stb, block, 0, STB_DXT_NORMAL);
      const Block ours = Encode(s);
      const Block theirs{uint16_t(stb[0] | stb[1] << 8), uint16_t(stb[2] | stb[3] << 8), {stb[4], stb[5], stb[6], stb[7]}};
      const auto ourPalette = DecodePalette(ours.c0, ours.c1);
      const auto theirPalette = DecodePalette(theirs.c0, theirs.c1);
      for (int j = 0; j < 16; ++j) {
        for (int ch = 0; ch < 3; ++ch) {
          const int original = block[4 * j + 2 - ch];  // palette channels run blue first
          const double e1 = ourPalette[ours.Index(j)][ch] - original;
          const double e2 = theirPalette[theirs.Index(j)][ch] - original;
          engineError += e1 * e1;
          referenceError += e2 * e2;
        }
      }
    }
  }
  const double samples = 3.0 * (w / 4 * 4) * (h / 4 * 4);
  stbi_image_free(rgba);
  return {Psnr(engineError, samples), Psnr(referenceError, samples)};
}

TEST(BC1, QualityOnRealImages) {
  const std::filesystem::path folder = "/usr/share/icons/Adwaita/512x512";
  std::vector<std::string> images;
  if (std::filesystem::is_directory(folder)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
      if (entry.path().extension() == ".png") {
        images.push_back(entry.path().string());
      }
    }
  }
  ASSERT_GE(images.size(), 8u) << "the icon theme (adwaita-icon-theme) is missing";
  std::sort(images.begin(), images.end());
  for (size_t i = 0; i < images.size(); i += images.size() / 8) {
    const ImageQuality q = MeasureImage(images[i]);
    std::printf("BC1 PSNR %-60s engine %.2f dB, stb_dxt %.2f dB\n", images[i].c_str(), q.engine, q.reference);
    EXPECT_GE(q.engine, 36.0) << images[i];
  }
}

}  // namespace
