// The adaptive Huffman tree.
#include "common/codec/oxmir_huffman_tree.h"

namespace OXMIR {

void HUFFMAN_TREE::Initialize() {
  for (int32_t& index : symbolIndex) {
    index = kNone;
  }
  nEscapeIndex = kNone;
  nNextFree = kRoot;
  nodes[kRoot] = {0, kNone, kNone};
}

void HUFFMAN_TREE::Repoint(int i) {
  int32_t nChildCode = nodes[i].nChildCode;
  if (nChildCode >= 0) {
    nodes[nChildCode].nParent = static_cast<uint16_t>(i);
    nodes[nChildCode + 1].nParent = static_cast<uint16_t>(i);
  } else if (nChildCode == kEscapeCode) {
    nEscapeIndex = i;
  } else {
    symbolIndex[LeafValue(nChildCode) & 0xFF] = i;
  }
}

void HUFFMAN_TREE::MoveNode(int nFrom, int nTo) {
  nodes[nTo] = nodes[nFrom];
  Repoint(nTo);
}

void HUFFMAN_TREE::Reorder(int i) {
  while (i < kRoot) {
    // The last node of the weight that node i had before it grew: moving
    // there keeps the weights in order.
    uint16_t nWeight = nodes[i].nWeight;
    int j = i + 1;
    while (j < kRoot && nodes[j].nWeight < nWeight) {
      ++j;
    }
    int nLeader = j - 1;
    if (nLeader != i) {
      HUFFMAN_NODE& a = nodes[i];
      HUFFMAN_NODE& b = nodes[nLeader];
      HUFFMAN_NODE moved = a;
      a.nWeight = b.nWeight;
      a.nChildCode = b.nChildCode;
      b.nWeight = moved.nWeight;
      b.nChildCode = moved.nChildCode;
      Repoint(i);
      Repoint(nLeader);
    }
    int nNext = nodes[nLeader].nParent;
    if (nNext > kRoot) {
      return;
    }
    int32_t nChild = nodes[nNext].nChildCode;
    nodes[nNext].nWeight = static_cast<uint16_t>(nodes[nChild].nWeight + nodes[nChild + 1].nWeight);
    i = nNext;
  }
}

void HUFFMAN_TREE::AddSymbol(uint32_t nValue) {
  int nFree = nNextFree;
  if (nFree <= 0) {
    // Every node is in use: the lightest leaf that is not the escape takes
    // the new value. Node 1 is a leaf too, as nothing lies below it to be
    // its children.
    nodes[nodes[0].nChildCode == kEscapeCode ? 1 : 0].nChildCode = LeafCode(nValue);
    return;
  }
  int n = nFree - 2;
  nNextFree = n;
  nodes[n].nWeight = 1;
  nodes[n].nChildCode = LeafCode(nValue);
  symbolIndex[nValue & 0xFF] = n;
  if (nodes[kRoot].nChildCode == kNone) {
    nodes[n].nParent = kRoot;
    nodes[n + 1] = {1, kRoot, kEscapeCode};
    nEscapeIndex = n + 1;
    nodes[kRoot].nWeight = 2;
    nodes[kRoot].nChildCode = n;
    return;
  }
  // The lightest leaf moves down a level beside the new one.
  MoveNode(nFree, n + 1);
  nodes[nFree].nWeight = static_cast<uint16_t>(nodes[n + 1].nWeight + nodes[n].nWeight);
  nodes[nFree].nChildCode = n;
  nodes[n].nParent = static_cast<uint16_t>(nFree);
  nodes[n + 1].nParent = static_cast<uint16_t>(nFree);
  Reorder(nFree);
}

void HUFFMAN_TREE::HalveAndRebuild() {
  // The leaves, halved, gather at the top in their order, which is sorted
  // by weight; the copies never overtake the walk.
  int q = kRoot + 1;
  for (int i = kRoot - 1; i >= nNextFree; --i) {
    if (nodes[i].nChildCode < 0) {
      --q;
      nodes[q] = nodes[i];
      nodes[q].nWeight = static_cast<uint16_t>((nodes[q].nWeight + 1) / 2);
    }
  }
  // Huffman's construction with the queue q ... 512 kept sorted: the two
  // lightest go to the output in pairs from the lowest node upwards.
  int o = nNextFree;
  for (;;) {
    MoveNode(q, o);
    MoveNode(q + 1, o + 1);
    q += 2;
    auto nSum = static_cast<uint16_t>(nodes[o].nWeight + nodes[o + 1].nWeight);
    if (q > kRoot) {
      nodes[kRoot] = {nSum, kNone, o};
      nodes[o].nParent = kRoot;
      nodes[o + 1].nParent = kRoot;
      return;
    }
    // The new node goes before the entries of its own weight.
    int k = q;
    while (k <= kRoot && nodes[k].nWeight < nSum) {
      nodes[k - 1] = nodes[k];
      ++k;
    }
    nodes[k - 1] = {nSum, kNone, o};
    --q;
    o += 2;
  }
}

int HUFFMAN_TREE::FindLeaf(uint32_t nValue) const {
  int32_t nCode = LeafCode(nValue);
  int32_t nHint = symbolIndex[nValue & 0xFF];
  if (nHint != kNone && nodes[nHint].nChildCode == nCode) {
    return nHint;
  }
  // Values that share their low byte (run lengths) share the index entry.
  for (int i = kRoot - 1; i >= nNextFree && i >= 0; --i) {
    if (nodes[i].nChildCode == nCode) {
      return i;
    }
  }
  return -1;
}

void HUFFMAN_TREE::UpdateLeaf(int i, int nMode) {
  if (nMode == 0 && nodes[kRoot].nWeight >= kFrozenWeight) {
    return;
  }
  ++nodes[i].nWeight;
  Reorder(i);
  if (nodes[kRoot].nWeight >= kHalvingWeight) {
    HalveAndRebuild();
  }
}

uint64_t HUFFMAN_TREE::CodeOf(int i, int& nLength) const {
  // Weights below 2^16 keep a tree with the sibling property far shallower
  // than 64 levels.
  uint64_t dwCode = 0;
  nLength = 0;
  while (i != kRoot && nLength < 64) {
    int nParent = nodes[i].nParent;
    if (nParent > kRoot) {
      break;
    }
    if (nodes[nParent].nChildCode != i) {
      dwCode |= uint64_t{1} << nLength;
    }
    ++nLength;
    i = nParent;
  }
  return dwCode;
}

}  // namespace OXMIR
