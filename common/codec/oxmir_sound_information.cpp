// The records of coded WVZ sound.
#include "common/codec/oxmir_sound_information.h"

#include "common/codec/oxmir_byte_order.h"

namespace OXMIR {

// Converts the two sound records between fields and little-endian bytes at fixed offsets. Each
// Read() mirrors its Write(), so an offset changed in one must change in the other. Neither checks
// values or buffer size: the caller provides kSize bytes, and IsSupportedSoundFormat() judges a
// format afterwards.
void SOUND_INFORMATION::Read(const uint8_t* pBytes) {
  dwVersion = LoadLittleEndian32(pBytes);
  dwTransformation = LoadLittleEndian32(pBytes + 4);
  // The cast restores the negative coder codes: bytes F0 FF FF FF become -16, kSoundOXMIR.
  nArchitecture = static_cast<int32_t>(LoadLittleEndian32(pBytes + 8));
  nChannels = LoadLittleEndian32(pBytes + 12);
  nFrequency = LoadLittleEndian32(pBytes + 16);
  dwReserved = LoadLittleEndian32(pBytes + 20);
  nSubbandDegree = LoadLittleEndian32(pBytes + 24);
  nSampleCount = LoadLittleEndian32(pBytes + 28);
  nLappedDegree = LoadLittleEndian32(pBytes + 32);
  nBitsPerSample = LoadLittleEndian32(pBytes + 36);
}

void SOUND_INFORMATION::Write(uint8_t* pBytes) const {
  StoreLittleEndian32(pBytes, dwVersion);
  StoreLittleEndian32(pBytes + 4, dwTransformation);
  StoreLittleEndian32(pBytes + 8, static_cast<uint32_t>(nArchitecture));
  StoreLittleEndian32(pBytes + 12, nChannels);
  StoreLittleEndian32(pBytes + 16, nFrequency);
  StoreLittleEndian32(pBytes + 20, dwReserved);
  StoreLittleEndian32(pBytes + 24, nSubbandDegree);
  StoreLittleEndian32(pBytes + 28, nSampleCount);
  StoreLittleEndian32(pBytes + 32, nLappedDegree);
  StoreLittleEndian32(pBytes + 36, nBitsPerSample);
}

// Bytes 01 01 00 00 00 10 00 00 give version 1, the reset flag and 4096 samples.
void SOUND_BLOCK_HEADER::Read(const uint8_t* pBytes) {
  nVersion = pBytes[0];
  nFlags = pBytes[1];
  wReserved = LoadLittleEndian16(pBytes + 2);
  nSampleCount = LoadLittleEndian32(pBytes + 4);
}

void SOUND_BLOCK_HEADER::Write(uint8_t* pBytes) const {
  pBytes[0] = nVersion;
  pBytes[1] = nFlags;
  StoreLittleEndian16(pBytes + 2, wReserved);
  StoreLittleEndian32(pBytes + 4, nSampleCount);
}

}  // namespace OXMIR
