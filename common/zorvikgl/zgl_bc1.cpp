// BC1 block encoder (densest pixel, far pixels along a principal direction,
// extension along it, nearest palette entry with optional error diffusion)
// and decoder.
#include "common/zorvikgl/zgl_bc1.h"

#include <cmath>
#include <cstring>

namespace {

using ZorvikGL::ZGLBC1BlockSource;

// Channels are floats so that distances, directions and projections keep their fractions; packed
// 5-6-5 codes are compared separately, as integers.
struct BC1Colour {
  float c[3];  // blue, green, red
};

float SquaredDistance(const BC1Colour& a, const BC1Colour& b) {
  const float d0 = a.c[0] - b.c[0], d1 = a.c[1] - b.c[1], d2 = a.c[2] - b.c[2];
  return d0 * d0 + d1 * d1 + d2 * d2;
}

float Dot(const BC1Colour& a, const BC1Colour& b) { return a.c[0] * b.c[0] + a.c[1] * b.c[1] + a.c[2] * b.c[2]; }

BC1Colour Minus(const BC1Colour& a, const BC1Colour& b) {
  return {{a.c[0] - b.c[0], a.c[1] - b.c[1], a.c[2] - b.c[2]}};
}

float Length(const BC1Colour& a) { return static_cast<float>(std::sqrt(static_cast<double>(Dot(a, a)))); }

// Drops the low bits instead of rounding: red 255, green 128, blue 64 become 31, 32 and 8, packed
// as 0xFC08.
uint16_t Code565(uint32_t pixel) {
  const uint32_t b = pixel & 0xFF, g = (pixel >> 8) & 0xFF, r = (pixel >> 16) & 0xFF;
  return static_cast<uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// A palette entry: blue, green, red, alpha.
struct BC1Entry {
  int c[4];
};

// Copies each channel's top bits into its low bits so the range ends stay exact: 31 widens to 255
// and 0 to 0, while a blue of 8 gives 66.
BC1Entry Expand565(uint16_t code) {
  const int r = code >> 11, g = (code >> 5) & 63, b = code & 31;
  return {{b << 3 | b >> 2, g << 2 | g >> 4, r << 3 | r >> 2, 255}};
}

// The palette a BC1 decoder reads for c0 and c1.
void BC1Palette(uint16_t c0, uint16_t c1, BC1Entry palette[4]) {
  palette[0] = Expand565(c0);
  palette[1] = Expand565(c1);
  for (int ch = 0; ch < 3; ++ch) {
    const int a = palette[0].c[ch], b = palette[1].c[ch];
    // The order of the packed codes alone selects the mode, so equal codes fall into the
    // three-colour branch. With channel values 255 and 0, the four-colour branch mixes 170 and 85,
    // the other 127 and 0.
    if (c0 > c1) {
      palette[2].c[ch] = (2 * a + b) / 3;
      palette[3].c[ch] = (a + 2 * b) / 3;
    } else {
      palette[2].c[ch] = (a + b) / 2;
      palette[3].c[ch] = 0;
    }
  }
  palette[2].c[3] = 255;
  palette[3].c[3] = c0 > c1 ? 255 : 0;
}

// Per-pixel facts that the endpoint search and the index writer share. Colour and code are filled
// for ignored pixels too, but their weight stays 0 and they enter neither counted nor mean.
struct BC1Analysis {
  BC1Colour colour[16];
  uint16_t code[16];
  bool ignored[16];
  float weight[16];
  int counted;  // pixels not ignored
  float mean;   // mean squared distance of counted pairs
};

void AnalyseBC1Block(const ZGLBC1BlockSource& source, BC1Analysis& a) {
  a.counted = 0;
  for (int j = 0; j < 16; ++j) {
    const uint32_t p = source.pixels[j];
    a.colour[j] = {{static_cast<float>(p & 0xFF), static_cast<float>((p >> 8) & 0xFF),
                    static_cast<float>((p >> 16) & 0xFF)}};
    a.code[j] = Code565(p);
    // Without alpha mode, a pixel whose code is 0 (red and blue below 8, green below 4) is left
    // out of the endpoint search. A three-colour block can give it through entry 3, whose colour
    // is black.
    a.ignored[j] = source.alphaMode != 0 ? (p >> 24) < 128 : a.code[j] == 0;
    a.counted += a.ignored[j] ? 0 : 1;
  }
  float sum = 0;
  // Needs a second pass, because each pair test reads the ignored flag of pixels that come later
  // in the block.
  for (int j = 0; j < 16; ++j) {
    a.weight[j] = 0;
    if (a.ignored[j]) {
      continue;
    }
    for (int k = 0; k < 16; ++k) {
      if (k != j && !a.ignored[k]) {
        const float d2 = SquaredDistance(a.colour[j], a.colour[k]);
        // Density: near neighbours add most. An identical colour adds 1024 / 16 = 64, one at
        // squared distance 48 adds 16; the 16 also keeps the divisor above zero.
        a.weight[j] += 1024.0f / (d2 + 16.0f);
        sum += d2;
      }
    }
  }
  // The loops visit each pair from both sides, which matches counted * (counted - 1). With fewer
  // than two counted pixels the sum is 0 and the division is skipped.
  a.mean = a.counted >= 2 ? sum / static_cast<float>(a.counted * (a.counted - 1)) : sum;
}

// The counted pixel other than from, with another code and at least half the
// mean squared distance away, that is farthest weighted by density; fallback
// when none qualifies.
int FarthestBC1Pixel(const BC1Analysis& a, int from, int fallback) {
  int best = fallback;
  float bestScore = 0;
  for (int k = 0; k < 16; ++k) {
    // Pixels with the same 5-6-5 code are passed over since they would give two equal endpoints,
    // however different their full colours are.
    if (a.ignored[k] || k == from || a.code[k] == a.code[from]) {
      continue;
    }
    const float d2 = SquaredDistance(a.colour[k], a.colour[from]);
    // The distance floor drops close pixels, and the density weight keeps a lone outlier from
    // winning on distance alone. The strict comparison leaves the first of equal scores.
    if (d2 >= 0.5f * a.mean && d2 * a.weight[k] > bestScore) {
      bestScore = d2 * a.weight[k];
      best = k;
    }
  }
  return best;
}

// Moves the ends t and u outwards to pixels that lie nearly on the axis
// between them (within 15 degrees) beyond them.
void ExtendBC1Axis(const BC1Analysis& a, int& t, int& u) {
  BC1Colour direction = Minus(a.colour[u], a.colour[t]);
  const float length = Length(direction);
  // When both ends are the same pixel the direction stays zero. Every projection is then 0, so
  // neither end moves.
  if (length > 0) {
    for (float& c : direction.c) {
      c /= length;
    }
  }
  BC1Colour middle;
  for (int ch = 0; ch < 3; ++ch) {
    middle.c[ch] = (a.colour[t].c[ch] + a.colour[u].c[ch]) / 2;
  }
  // The projections of the ends start at minus and plus half their distance. They move out with
  // each accepted pixel, while middle and direction stay those of the original pair.
  float lo = Dot(Minus(a.colour[t], middle), direction);
  float hi = Dot(Minus(a.colour[u], middle), direction);
  for (int m = 0; m < 16; ++m) {
    if (a.ignored[m]) {
      continue;
    }
    const BC1Colour offset = Minus(a.colour[m], middle);
    const float distance = Length(offset);
    if (distance == 0) {
      continue;  // at the midpoint: no direction to compare
    }
    const float p = Dot(offset, direction);
    const float cosine = p / distance;
    // 0.966 is about the cosine of 15 degrees; the negative side belongs to t and the positive
    // side to u.
    if (p < lo && cosine < -0.966f) {
      lo = p;
      t = m;
    } else if (p > hi && cosine > 0.966f) {
      hi = p;
      u = m;
    }
  }
}

// Returns the palette entry with the smallest squared difference after adding the carried error,
// which is output minus source. With a channel of 100 and an error of +10, an entry of 90 fits
// exactly, so earlier excess is paid back.
int ChooseBC1Index(const BC1Entry palette[4], uint32_t pixel, const int error[3], bool alphaMode) {
  const int channel[4] = {static_cast<int>(pixel & 0xFF), static_cast<int>((pixel >> 8) & 0xFF),
                          static_cast<int>((pixel >> 16) & 0xFF), static_cast<int>(pixel >> 24)};
  int best = 0;
  int64_t bestCost = 0;
  for (int k = 0; k < 4; ++k) {
    int64_t cost = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const int64_t d = palette[k].c[ch] - channel[ch] + error[ch];
      cost += d * d;
    }
    // Alpha counts as a fourth channel here: for an opaque pixel the transparent entry costs an
    // extra 255 * 255 = 65025.
    if (alphaMode) {
      const int64_t d = palette[k].c[3] - channel[3];
      cost += d * d;
    }
    if (k == 0) {
      // Entry 0 sets the starting cost, capped at 0xFFFFFF. A later entry must be strictly below
      // it, so ties go to the lower index and entry 0 stays when all costs reach the cap.
      bestCost = cost < 0xFFFFFF ? cost : 0xFFFFFF;
    } else if (cost < bestCost) {
      bestCost = cost;
      best = k;
    }
  }
  return best;
}

void WriteBC1Indices(const ZGLBC1BlockSource& source, const BC1Analysis& a, uint16_t c0, uint16_t c1,
                     uint8_t* rows) {
  BC1Entry palette[4];
  BC1Palette(c0, c1, palette);
  // Must be the same comparison that BC1Palette makes, as index 3 means transparent black only in
  // that mode.
  const bool threeColours = c0 <= c1;
  int error[3] = {0, 0, 0};
  for (int row = 0; row < 4; ++row) {
    rows[row] = 0;
    for (int column = 0; column < 4; ++column) {
      const int j = row * 4 + column;
      int index = 3;
      // Ignored pixels of a three-colour block take index 3 unsearched and add nothing to the
      // error. In a four-colour block they are searched like the rest.
      if (!(threeColours && a.ignored[j])) {
        index = ChooseBC1Index(palette, source.pixels[j], error, source.alphaMode != 0);
        if (source.diffusion != 0) {
          for (int ch = 0; ch < 3; ++ch) {
            error[ch] += palette[index].c[ch] - static_cast<int>((source.pixels[j] >> (8 * ch)) & 0xFF);
          }
        }
      }
      // Indices 0, 1, 2, 3 from left to right give 0 + 4 + 32 + 192 = 0xE4.
      rows[row] = static_cast<uint8_t>(rows[row] | index << (2 * column));
    }
    for (int& e : error) {
      // Mode 1 carries the error unchanged into the next row; halving in mode 3 rounds towards
      // zero.
      e = source.diffusion == 2 ? 0 : (source.diffusion == 3 ? e / 2 : e);
    }
  }
}

}  // namespace

extern "C" {

// Picks two pixels as endpoints, orders their codes to select the palette mode, then searches
// indices against the palette those codes decode to. A block with every pixel ignored ends with
// equal codes and four index bytes of 0xFF.
void zglEncodeBC1Block(uint8_t* block, const ZGLBC1BlockSource* source) {
  BC1Analysis a;
  AnalyseBC1Block(*source, a);
  int t = 0;
  for (int j = 1; j < 16; ++j) {
    // Pixel 0 may itself be ignored, so the first counted pixel replaces it whatever its weight;
    // after that the densest wins.
    if (!a.ignored[j] && (a.ignored[t] || a.weight[j] > a.weight[t])) {
      t = j;
    }
  }
  // The order matters: u is sought from the densest pixel, then t is chosen again as seen from u.
  // If nothing qualifies, u equals t and the block becomes a three-colour one.
  int u = FarthestBC1Pixel(a, t, t);
  t = FarthestBC1Pixel(a, u, t);
  ExtendBC1Axis(a, t, u);
  const uint16_t i = a.code[t], j = a.code[u];
  // Five or more ignored pixels call for the entry reserved for them. Equal codes cannot satisfy
  // c0 > c1, so they take this mode as well.
  const bool threeColours = a.counted < 12 || i == j;
  // The smaller code goes first for three colours, the larger for four; this order is all that
  // tells a decoder the mode.
  const uint16_t c0 = threeColours ? (i < j ? i : j) : (i > j ? i : j);
  const uint16_t c1 = threeColours ? (i < j ? j : i) : (i > j ? j : i);
  block[0] = static_cast<uint8_t>(c0);
  block[1] = static_cast<uint8_t>(c0 >> 8);
  block[2] = static_cast<uint8_t>(c1);
  block[3] = static_cast<uint8_t>(c1 >> 8);
  WriteBC1Indices(*source, a, c0, c1, block + 4);
}

void zglDecodeBC1Block(uint32_t* pixels, const uint8_t* block) {
  const uint16_t c0 = static_cast<uint16_t>(block[0] | block[1] << 8);
  const uint16_t c1 = static_cast<uint16_t>(block[2] | block[3] << 8);
  BC1Entry palette[4];
  BC1Palette(c0, c1, palette);
  uint32_t colours[4];
  for (int k = 0; k < 4; ++k) {
    colours[k] = static_cast<uint32_t>(palette[k].c[0]) | static_cast<uint32_t>(palette[k].c[1]) << 8 |
                 static_cast<uint32_t>(palette[k].c[2]) << 16 | static_cast<uint32_t>(palette[k].c[3]) << 24;
  }
  for (int j = 0; j < 16; ++j) {
    // Pixel 6, for example, is in row 1, column 2: byte 5, shifted right by 4.
    pixels[j] = colours[(block[4 + j / 4] >> (2 * (j % 4))) & 3];
  }
}

}  // extern "C"
