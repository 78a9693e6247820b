// The adaptive Huffman tree: leaves for the values seen so far and an escape
// leaf for unseen ones, reweighted after every coded symbol so that decoder
// and encoder stay in step without any table being stored.
//
// Nodes are taken in pairs downwards from the root at 512, so the nodes in
// use are next free ... 512. Invariant: their weights never decrease with the
// index, every internal node weighs the sum of its children, and the node at
// next free is a leaf.
#pragma once

#include <cstdint>

#include "common/system/zorvik_api.h"

namespace OXMIR {

struct HUFFMAN_NODE {
  uint16_t nWeight;
  uint16_t nParent;  // 0x8000 for the root
  // Internal node: its children are nodes nChildCode (bit 0) and
  // nChildCode + 1 (bit 1). Negative: a leaf holding nChildCode & 0x7FFFFFFF.
  int32_t nChildCode;
};

struct ZORVIK_API HUFFMAN_TREE {
  static constexpr int kRoot = 512;
  static constexpr int kNodes = 513;
  static constexpr int kNone = 0x8000;
  static constexpr int32_t kEscapeCode = -1;  // the escape leaf's child code
  static constexpr uint32_t kEscapeValue = 0x7FFFFFFF;
  // Mode 0 trees stop adapting at kFrozenWeight and are never halved; other
  // trees are halved once the root has reached kHalvingWeight (new leaves
  // can push it past the exact value).
  static constexpr uint16_t kFrozenWeight = 0x3FFF;
  static constexpr uint16_t kHalvingWeight = 0x4000;

  HUFFMAN_NODE nodes[kNodes];
  int32_t symbolIndex[256];  // leaf of value v under v & 0xFF, or kNone
  int32_t nEscapeIndex;      // kNone while the tree is empty
  int32_t nNextFree;         // the lowest node in use

  static int32_t LeafCode(uint32_t nValue) { return static_cast<int32_t>(nValue | 0x80000000u); }
  static uint32_t LeafValue(int32_t nChildCode) { return static_cast<uint32_t>(nChildCode) & 0x7FFFFFFF; }

  void Initialize();
  bool IsEmpty() const { return nEscapeIndex == kNone; }
  // Restores the invariant after the weight of node i grew by one.
  void Reorder(int i);
  // Adds a leaf of weight 1. Once all 512 nodes are in use the value replaces
  // that of node 0 (or node 1 when node 0 is the escape).
  void AddSymbol(uint32_t nValue);
  // Halves the leaf weights (1 stays 1) and builds the tree anew.
  void HalveAndRebuild();
  // Counts one more occurrence of leaf i, as the coding mode allows.
  void UpdateLeaf(int i, int nMode);
  // The leaf holding nValue, or -1.
  int FindLeaf(uint32_t nValue) const;
  // The bits leading from the root to leaf i, right-aligned, and their count.
  uint64_t CodeOf(int i, int& nLength) const;

 private:
  // Moves node nFrom to nTo and repoints what refers to it.
  void MoveNode(int nFrom, int nTo);
  // Points the children of an internal node, or the index entry of a leaf,
  // at position i.
  void Repoint(int i);
};

}  // namespace OXMIR
