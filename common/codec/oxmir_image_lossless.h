// What the OXQ lossless decoder and encoder share: the operation byte of a
// block, the four arrangements of its samples and the channel operations.
//
// A block is channel-planar: sample (channel c, row y, column x) sits at
// c * B^2 + y * B + x. Coded bytes follow one of four orders (channel by
// channel in rows or in columns, or pixel by pixel in rows or in columns
// with the channels together); arrangement 0 is the block order itself.
#pragma once

#include <cstdint>

namespace OXMIR {

// The operation byte: bits 0-3 the channel operation, bits 4-5 the
// arrangement, bit 6 horizontal prediction, bit 7 vertical prediction
// (always set by the encoder). 0 stores the samples as they came.
inline constexpr unsigned kLosslessArrangements = 4;
inline constexpr unsigned kOperationChannelMask = 0x0F;
inline constexpr unsigned kOperationArrangementShift = 4;
inline constexpr unsigned kOperationHorizontal = 0x40;
inline constexpr unsigned kOperationVertical = 0x80;
inline constexpr unsigned kOperationPredicted = kOperationVertical | kOperationHorizontal;

// The coded header word of each architecture (kind, zero, options 0,
// symbol bits), and the options bit of an operation table sent up front.
inline constexpr uint32_t kLosslessHeaderGamma = 0x01000000;
inline constexpr uint32_t kLosslessHeaderHuffman = 0x08000008;
inline constexpr uint32_t kLosslessHeaderOXMIR = 0x10000008;
inline constexpr uint32_t kLosslessOperationTable = 0x1;
// The Huffman coder's mode for lossless images: one tree per previous byte.
inline constexpr int kLosslessHuffmanMode = 1;

// Fills pTables with the four arrangements of a block of nChannels channels
// of 2^nDegree x 2^nDegree samples, U = nChannels * 4^nDegree entries each
// (table k from pTables + k * U): for every coded position the block
// position (the decoder's direction), or with bBlockToCoded for every block
// position the coded position (the encoder's).
void BuildArrangementTables(uint32_t* pTables, unsigned nChannels, unsigned nDegree, bool bBlockToCoded);

// The operation's channel operation undone (decoder): the named channels get
// the source channel added, modulo 256, over nArea samples each. Codes
// without effect leave the block as it is; channel 3 is never touched.
void UndoChannelOperation(uint8_t* pBlock, unsigned nArea, unsigned nOperation);

// Undoes the predictions of a block of nChannels planes of 2^nDegree x
// 2^nDegree samples (decoder): with bHorizontal each sample row becomes its
// running sum starting from its left-column entry; each left-column entry
// then takes its row's last sample; then, channel by channel, each row adds
// the row above it (the first row the channel's upper-row entries, which
// then take the block's last row). pLeft and pUpper hold nChannels * B
// entries, channel-major. All modulo 256; blocks of 8 x 8 have an SSE2 form
// (g_bUseSSE2) that gives the same bytes.
void UndoPredictions(uint8_t* pBlock, unsigned nChannels, unsigned nDegree, bool bHorizontal, uint8_t* pLeft,
                     uint8_t* pUpper);
void UndoPredictionsPlain(uint8_t* pBlock, unsigned nChannels, unsigned nDegree, bool bHorizontal, uint8_t* pLeft,
                          uint8_t* pUpper);

// The channel operation applied (encoder): pOut receives pIn's nChannels
// planes with the named channels less the source channel, all taken from
// pIn's unchanged values.
void ApplyChannelOperation(uint8_t* pOut, const uint8_t* pIn, unsigned nArea, unsigned nChannels,
                           unsigned nOperation);

}  // namespace OXMIR
