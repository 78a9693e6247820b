// The 8x8 lapped orthogonal transform.
#include "common/codec/oxmir_lot.h"

#include "common/codec/oxmir_int_dct.h"
#include "common/codec/oxmir_transform.h"

namespace OXMIR {

namespace {

// The three rotations between the odd coefficients 1-3, 3-5 and 5-7, as
// floats and in 14-bit fixed point.
struct FloatRotation {
  float fCos;
  float fSin;
};
constexpr FloatRotation kRotations[3] = {{0.678598f, 0.73451f}, {0.460917f, 0.887443f}, {0.24203f, 0.970269f}};

struct FixedRotation {
  int32_t nCos;
  int32_t nSin;
};
constexpr FixedRotation kFixedRotations[3] = {{11118, 12034}, {7552, 14540}, {3965, 15897}};

// Rotates (p[1], p[3]), (p[3], p[5]), (p[5], p[7]) in that order, the
// elements being step apart.
void RotateOddChain(float* p, int step) {
  for (int i = 0; i < 3; ++i) {
    float& u = p[(2 * i + 1) * step];
    float& v = p[(2 * i + 3) * step];
    float fU = u * kRotations[i].fCos - v * kRotations[i].fSin;
    float fV = v * kRotations[i].fCos + u * kRotations[i].fSin;
    u = fU;
    v = fV;
  }
}

// Undoes RotateOddChain from its end; every step is stored as 16 bits.
void UnrotateOddChain(int16_t* p, int step) {
  for (int i = 2; i >= 0; --i) {
    int16_t& u = p[(2 * i + 1) * step];
    int16_t& v = p[(2 * i + 3) * step];
    int32_t nU = u;
    int32_t nV = v;
    v = static_cast<int16_t>((nV * kFixedRotations[i].nCos - nU * kFixedRotations[i].nSin) >> 14);
    u = static_cast<int16_t>((nV * kFixedRotations[i].nSin + nU * kFixedRotations[i].nCos) >> 14);
  }
}

// Lapping of a coefficient pair (e, o) with the state left by the previous
// block: the state keeps (e + o, e - o) of this block.
void LapPair(float& e, float& o, float& stateSum, float& stateDifference) {
  float fPrevious = stateDifference;
  float fSum = e + o;
  stateSum = fSum;
  stateDifference = e - o;
  e = (fPrevious + fSum) * 0.5f;
  o = (fSum - fPrevious) * 0.5f;
}

// The inverse: from the lapped pair and the previous block's sum it rebuilds
// the previous block's pair.
void UnlapPair(int16_t& e, int16_t& o, int16_t& stateSum, int16_t& stateDifference) {
  int32_t nE = e;
  int32_t nO = o;
  int32_t nDifference = nE - nO;
  int32_t nPrevious = stateSum;
  stateSum = static_cast<int16_t>(nE + nO);
  stateDifference = static_cast<int16_t>(nDifference);
  e = static_cast<int16_t>((nPrevious + nDifference) >> 1);
  o = static_cast<int16_t>((nPrevious - nDifference) >> 1);
}

}  // namespace

void ForwardLOT8x8(float* block, float* horizontal, float* vertical) {
  ForwardDCT8x8(block);
  for (int y = 0; y < 8; ++y) {
    for (int k = 0; k < 4; ++k) {
      int i = 8 * y + 2 * k;
      LapPair(block[i], block[i + 1], horizontal[i], horizontal[i + 1]);
    }
    RotateOddChain(block + 8 * y, 1);
  }
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 8; ++c) {
      int i = 16 * k + c;
      LapPair(block[i], block[i + 8], vertical[i], vertical[i + 8]);
    }
  }
  for (int c = 0; c < 8; ++c) {
    RotateOddChain(block + c, 8);
  }
}

void InverseIntLOT8x8(int16_t* block, int16_t* horizontal, int16_t* vertical) {
  for (int c = 0; c < 8; ++c) {
    UnrotateOddChain(block + c, 8);
  }
  for (int k = 0; k < 4; ++k) {
    for (int c = 0; c < 8; ++c) {
      int i = 16 * k + c;
      UnlapPair(block[i], block[i + 8], vertical[i], vertical[i + 8]);
    }
  }
  for (int y = 0; y < 8; ++y) {
    UnrotateOddChain(block + 8 * y, 1);
    for (int k = 0; k < 4; ++k) {
      int i = 8 * y + 2 * k;
      UnlapPair(block[i], block[i + 1], horizontal[i], horizontal[i + 1]);
    }
  }
  InverseIntDCT8x8(block);
}

}  // namespace OXMIR
