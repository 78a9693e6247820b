// Adaptive Huffman coder: the tree's invariant through growth, reordering,
// halving and a full node store; code lengths of new symbols and zero runs;
// the two modes; and an escape whose raw bits are cut off.
#include "common/codec/oxmir_huffman_coder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "codec_test_support.h"
#include "common/codec/oxmir_bit_stream.h"

namespace {

using CodecTest::MemoryInputStream;
using CodecTest::MemoryOutputStream;
using OXMIR::HUFFMAN_TREE;
using OXMIR::ZGLDecodeBitStream;
using OXMIR::ZGLEncodeBitStream;
using OXMIR::ZGLHuffmanDecodeContext;
using OXMIR::ZGLHuffmanEncodeContext;

// Weights never decrease up to the root, internal nodes weigh the sum of
// their children and are their parent, the lowest node is a leaf, every node
// leads to the root, and the index entries of byte trees find their leaves.
std::string CheckTree(const HUFFMAN_TREE& tree, bool bByteTree) {
  if (tree.IsEmpty()) {
    return tree.nNextFree == HUFFMAN_TREE::kRoot ? "" : "empty tree with nodes";
  }
  int nFree = tree.nNextFree;
  if (nFree < 0 || nFree % 2 != 0 || tree.nodes[nFree].nChildCode >= 0) {
    return "lowest node " + std::to_string(nFree) + " is not a leaf";
  }
  for (int i = nFree; i <= HUFFMAN_TREE::kRoot; ++i) {
    const OXMIR::HUFFMAN_NODE& node = tree.nodes[i];
    if (i < HUFFMAN_TREE::kRoot && node.nWeight > tree.nodes[i + 1].nWeight) {
      return "weight order broken at " + std::to_string(i);
    }
    if (i < HUFFMAN_TREE::kRoot) {
      const OXMIR::HUFFMAN_NODE& parent = tree.nodes[node.nParent];
      if (node.nParent <= i || node.nParent > HUFFMAN_TREE::kRoot ||
          (parent.nChildCode != i && parent.nChildCode + 1 != i)) {
        return "node " + std::to_string(i) + " is not its parent's child";
      }
    }
    if (node.nChildCode >= 0) {
      int c = node.nChildCode;
      if (c < nFree || c + 1 >= i) {
        return "children of " + std::to_string(i) + " out of place";
      }
      if (node.nWeight != tree.nodes[c].nWeight + tree.nodes[c + 1].nWeight) {
        return "weight of " + std::to_string(i) + " is not its children's sum";
      }
    } else if (node.nChildCode == HUFFMAN_TREE::kEscapeCode) {
      if (tree.nEscapeIndex != i) {
        return "escape index misses the escape leaf";
      }
    } else if (bByteTree && tree.symbolIndex[HUFFMAN_TREE::LeafValue(node.nChildCode) & 0xFF] != i) {
      return "symbol index misses leaf " + std::to_string(i);
    }
  }
  return "";
}

// One coded value as the encoder handles it: the leaf when there is one,
// else the escape and a new leaf.
void CodeValue(HUFFMAN_TREE& tree, uint32_t nValue, int nMode) {
  int nLeaf = tree.FindLeaf(nValue);
  if (nLeaf >= 0) {
    tree.UpdateLeaf(nLeaf, nMode);
    return;
  }
  if (!tree.IsEmpty()) {
    tree.UpdateLeaf(tree.nEscapeIndex, nMode);
  }
  tree.AddSymbol(nValue);
}

// Skewed random values: bytes in both modes (with halving in mode 1 and the
// frozen tree in mode 0), and lengths from a wide range, which fill all 512
// nodes and then replace the values of the lowest leaves.
TEST(HuffmanTreeTest, InvariantHoldsThroughEveryOperation) {
  struct Case {
    const char* name;
    int nMode;
    uint32_t nRange;
    int nOperations;
  };
  const Case cases[] = {
      {"bytes, mode 1", 1, 256, 40000},
      {"bytes, mode 0", 0, 256, 40000},
      {"lengths, mode 1", 1, 5000, 8000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 random(c.nMode + 17 * c.nRange);
    HUFFMAN_TREE tree;
    tree.Initialize();
    ASSERT_EQ(CheckTree(tree, true), "");
    uint16_t nMaxRoot = 0;
    for (int n = 0; n < c.nOperations; ++n) {
      uint32_t nSkew = random() % 4 == 0 ? c.nRange : 16;
      uint32_t nValue = (random() % nSkew) % c.nRange + (c.nRange > 256 ? 1 : 0);
      CodeValue(tree, nValue, c.nMode);
      ASSERT_EQ(CheckTree(tree, c.nRange <= 256), "") << "after operation " << n;
      nMaxRoot = std::max(nMaxRoot, tree.nodes[HUFFMAN_TREE::kRoot].nWeight);
    }
    if (c.nMode == 0) {
      EXPECT_GE(nMaxRoot, HUFFMAN_TREE::kFrozenWeight);
    } else {
      EXPECT_LT(nMaxRoot, HUFFMAN_TREE::kHalvingWeight);
    }
    if (c.nRange > 256) {
      EXPECT_EQ(tree.nNextFree, 0);
    }
  }
}

// New leaves can carry the root past the halving weight without an update;
// the next update halves all the same.
TEST(HuffmanTreeTest, RootPushedPastTheHalvingWeightHalvesAtTheNextUpdate) {
  HUFFMAN_TREE tree;
  tree.Initialize();
  tree.AddSymbol('a');
  int nLeaf = tree.FindLeaf('a');
  while (tree.nodes[HUFFMAN_TREE::kRoot].nWeight < HUFFMAN_TREE::kFrozenWeight) {
    tree.UpdateLeaf(nLeaf, 1);
    nLeaf = tree.FindLeaf('a');
  }
  ASSERT_EQ(tree.nodes[HUFFMAN_TREE::kRoot].nWeight, HUFFMAN_TREE::kFrozenWeight);
  tree.AddSymbol('b');
  ASSERT_EQ(tree.nodes[HUFFMAN_TREE::kRoot].nWeight, HUFFMAN_TREE::kHalvingWeight);
  tree.UpdateLeaf(tree.FindLeaf('b'), 1);
  EXPECT_LT(tree.nodes[HUFFMAN_TREE::kRoot].nWeight, 0x2100);
  EXPECT_EQ(tree.nodes[tree.FindLeaf('b')].nWeight, 1);  // (2 + 1) / 2
  EXPECT_EQ(CheckTree(tree, true), "");
}

struct HuffmanEncoder {
  MemoryOutputStream output;
  ZGLEncodeBitStream writer{4096};
  ZGLHuffmanEncodeContext encoder{&writer};

  explicit HuffmanEncoder(int nMode) {
    writer.AttachOutputStream(&output);
    encoder.PrepareToEncode(nMode);
  }
  uint64_t Bits() const { return (output.Bytes().size() + writer.GetFillLength()) * 8 + writer.GetBitCount(); }
  unsigned Write(const std::vector<uint8_t>& bytes) { return encoder.Write(bytes.data(), bytes.size()); }
  std::vector<uint8_t> Finish() {
    EXPECT_EQ(encoder.Flush(), 0);
    return output.Bytes();
  }
};

struct HuffmanDecoder {
  MemoryInputStream input;
  ZGLDecodeBitStream reader{4096};
  ZGLHuffmanDecodeContext decoder{&reader};

  HuffmanDecoder(std::vector<uint8_t> code, int nMode) : input(std::move(code)) {
    reader.AttachInputStream(&input);
    decoder.PrepareToDecode(nMode);
  }
  std::vector<uint8_t> Read(unsigned nCount) {
    std::vector<uint8_t> bytes(nCount);
    bytes.resize(decoder.Read(bytes.data(), nCount));
    return bytes;
  }
};

// The first byte of an empty tree costs its 8 raw bits and leaves the symbol
// (bit 0) and the escape (bit 1) under a root of weight 2. A run of 1000
// zeros is one symbol and one run length: 8 bits and the gamma code of 1000.
TEST(HuffmanCoderTest, CodeLengths) {
  for (int nMode : {0, 1}) {
    SCOPED_TRACE(nMode);
    HuffmanEncoder first(nMode);
    first.Write({'q'});
    EXPECT_EQ(first.Bits(), 8u);
    const HUFFMAN_TREE& tree = *first.encoder.GetTree(0);
    EXPECT_EQ(tree.nodes[HUFFMAN_TREE::kRoot].nWeight, 2);
    int nLength;
    EXPECT_EQ(tree.CodeOf(tree.FindLeaf('q'), nLength), 0u);
    EXPECT_EQ(nLength, 1);
    EXPECT_EQ(tree.CodeOf(tree.nEscapeIndex, nLength), 1u);
    EXPECT_EQ(nLength, 1);

    HuffmanEncoder zeros(nMode);
    zeros.Write(std::vector<uint8_t>(1000, 0));
    EXPECT_EQ(zeros.Bits(), 8u + 19u);
    HuffmanDecoder decoder(zeros.Finish(), nMode);
    for (int n = 0; n < 10; ++n) {
      ASSERT_EQ(decoder.Read(100), std::vector<uint8_t>(100, 0));
    }
    uint8_t none[1];
    EXPECT_EQ(decoder.decoder.Read(none, 0), 0u);
  }
}

// In mode 0 one tree codes every byte and stops changing once its root
// weighs 0x3FFF; in mode 1 each byte has its own tree.
TEST(HuffmanCoderTest, ModeZeroTreeFreezes) {
  std::vector<uint8_t> text;
  for (int i = 0; i < 20000; ++i) {
    text.push_back(static_cast<uint8_t>("frozen tree "[i % 12]));
  }
  HuffmanEncoder encoder(0);
  encoder.Write(text);
  const HUFFMAN_TREE& tree = *encoder.encoder.GetTree(0);
  EXPECT_EQ(encoder.encoder.GetTree(200), &tree);
  EXPECT_NE(encoder.encoder.GetTree(256), &tree);
  ASSERT_EQ(tree.nodes[HUFFMAN_TREE::kRoot].nWeight, HUFFMAN_TREE::kFrozenWeight);
  std::vector<uint8_t> snapshot(reinterpret_cast<const uint8_t*>(&tree),
                                reinterpret_cast<const uint8_t*>(&tree) + sizeof(tree));
  encoder.Write(text);
  EXPECT_EQ(std::memcmp(snapshot.data(), &tree, sizeof(tree)), 0);

  std::vector<uint8_t> twice = text;
  twice.insert(twice.end(), text.begin(), text.end());
  HuffmanDecoder decoder(encoder.Finish(), 0);
  EXPECT_EQ(decoder.Read(static_cast<unsigned>(twice.size())), twice);
}

// More than 256 distinct zero-run lengths fill the run-length tree; later
// lengths replace the value of its lowest leaf, the same way on both sides.
TEST(HuffmanCoderTest, RunLengthTreeFillsAndReplacesValues) {
  std::vector<uint8_t> data;
  std::mt19937 random(9);
  for (int i = 0; i < 700; ++i) {
    data.insert(data.end(), 1 + (i * 37 + random() % 3) % 900, 0);
    data.push_back(static_cast<uint8_t>(1 + random() % 3));
  }
  for (int nMode : {0, 1}) {
    SCOPED_TRACE(nMode);
    HuffmanEncoder encoder(nMode);
    ASSERT_EQ(encoder.Write(data), data.size());
    const HUFFMAN_TREE& encoderTree = *encoder.encoder.GetTree(256);
    EXPECT_EQ(encoderTree.nNextFree, 0);
    HuffmanDecoder decoder(encoder.Finish(), nMode);
    ASSERT_EQ(decoder.Read(static_cast<unsigned>(data.size())), data);
    const HUFFMAN_TREE& decoderTree = *decoder.decoder.GetTree(256);
    EXPECT_EQ(std::memcmp(encoderTree.nodes, decoderTree.nodes, sizeof(encoderTree.nodes)), 0);
  }
}

// Bit positions after each byte written one at a time (no zeros, so the
// pieces do not change the code).
std::vector<uint64_t> BitPositions(const std::vector<uint8_t>& bytes, int nMode, std::vector<uint8_t>& code) {
  HuffmanEncoder encoder(nMode);
  std::vector<uint64_t> positions;
  for (uint8_t b : bytes) {
    encoder.Write({b});
    positions.push_back(encoder.Bits());
  }
  code = encoder.Finish();
  return positions;
}

// Code that ends inside the 8 raw bits of a new byte: the read ends with the
// bytes before it instead of making one up from the bits that are there.
TEST(HuffmanCoderTest, EndInsideRawBitsEndsTheRead) {
  for (int nMode : {0, 1}) {
    SCOPED_TRACE(nMode);
    // Every byte new in the tree that codes it: distinct bytes for the one
    // tree of mode 0; in mode 1 a fixed byte between distinct ones, so that
    // its tree escapes to each of them.
    std::vector<uint8_t> bytes;
    for (int i = 1; i < 120; ++i) {
      bytes.push_back(nMode == 0 ? static_cast<uint8_t>(i * 11 % 251 + 1) : static_cast<uint8_t>(i % 2 ? 0xAA : i / 2));
    }
    std::vector<uint8_t> code;
    std::vector<uint64_t> positions = BitPositions(bytes, nMode, code);
    int nCuts = 0;
    for (size_t i = 1; i < bytes.size(); ++i) {
      // Every byte is new: its last 8 bits are raw. Cut at the word
      // boundary that falls inside them.
      uint64_t nRawStart = positions[i] - 8;
      uint64_t nBoundary = (nRawStart / 32 + 1) * 32;
      if (nBoundary <= nRawStart || nBoundary >= positions[i] || nBoundary == positions[i - 1]) {
        continue;
      }
      ++nCuts;
      HuffmanDecoder decoder(std::vector<uint8_t>(code.begin(), code.begin() + nBoundary / 8), nMode);
      std::vector<uint8_t> decoded = decoder.Read(200);
      ASSERT_EQ(decoded, std::vector<uint8_t>(bytes.begin(), bytes.begin() + i)) << "cut at bit " << nBoundary;
    }
    EXPECT_GT(nCuts, 10);
  }
}

// Leaves hold 31-bit values, so the encoder never sends a zero run of 2^31
// or more; a decoder meeting one has damaged data and stops after the zero
// instead of writing two thousand million more.
TEST(HuffmanCoderTest, RunLengthsBeyond31BitsAreDamage) {
  struct Case {
    uint32_t nLength;
    unsigned nExpected;
  };
  for (const Case& c : {Case{0x7FFFFFFFu, 10}, Case{0x80000000u, 1}, Case{0xFFFFFFFFu, 1}}) {
    SCOPED_TRACE(c.nLength);
    MemoryOutputStream output;
    ZGLEncodeBitStream writer(4096);
    writer.AttachOutputStream(&output);
    OXMIR::ZGLGammaEncodeContext gamma(&writer);
    writer.PutNBits(0, 8);  // the byte 0, new in the empty tree
    gamma.EncodeGammaCode(c.nLength);
    ASSERT_EQ(gamma.Flush(), 0);
    HuffmanDecoder decoder(output.Bytes(), 1);
    EXPECT_EQ(decoder.Read(10), std::vector<uint8_t>(c.nExpected, 0));
  }
}

TEST(HuffmanCoderTest, WriteFailuresReturnThePositionReached) {
  MemoryOutputStream output(0);
  ZGLEncodeBitStream writer(4);
  writer.AttachOutputStream(&output);
  ZGLHuffmanEncodeContext encoder(&writer);
  encoder.PrepareToEncode(1);
  // Four new bytes fill the first word; writing it out fails.
  const uint8_t bytes[] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(encoder.Write(bytes, sizeof(bytes)), 4u);
  EXPECT_EQ(encoder.Flush(), 1);
}

TEST(HuffmanCoderTest, RuntimeClasses) {
  ZGLHuffmanDecodeContext decoder;
  ZGLHuffmanEncodeContext encoder;
  EXPECT_STREQ(decoder.GetClassName(), "OXMIR::ZGLHuffmanDecodeContext");
  EXPECT_STREQ(encoder.GetClassName(), "OXMIR::ZGLHuffmanEncodeContext");
  EXPECT_TRUE(decoder.IsKindOf(&OXMIR::ZGLGammaDecodeContext::m_RuntimeClass));
  EXPECT_TRUE(encoder.IsKindOf(&OXMIR::ZGLGammaEncodeContext::m_RuntimeClass));
}

}  // namespace
