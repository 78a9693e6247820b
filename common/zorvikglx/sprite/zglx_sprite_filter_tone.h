// ZorvikGL::ZGLSpriteFilterTone: remaps the channel values of the sprite's
// rendered image through four 256-entry tone tables (blue, green, red,
// alpha), faded in by effective parameter 1 while the strength flag is set.
//
// Flag word: 1 MakeToneTables zeroes entry 0 of every table; 2 colours are
// multiplied by alpha afterwards; 4 the tables apply to the YUV form of the
// pixels; 8 colours are made grey first (before 4, which it then replaces).
//
// Tone curve file: a chunk file (its header's signature checked) whose
// top-level chunks "blue    ", "green   ", "red     ", "alpha   " hold at
// least 256 bytes (the table) and "info    " at least 4 (the flag word);
// other chunks are skipped, a later chunk of one id wins.
//
// Stored data (1064 bytes): the filter body, strength (u32, bit 0), flag
// word (u32), then the blue, green, red and alpha tables.
#pragma once

#include <cstdint>

#include "common/zorvikglx/sprite/zglx_sprite_filter.h"

namespace ZorvikGL {

class ZORVIK_API ZGLSpriteFilterTone : public ZGLSpriteFilter {
  VKL_DECLARE_RUNTIME_CLASS(ZGLSpriteFilterTone, ZGLSpriteFilter)

 public:
  static constexpr uint32_t toneZeroBlack = 0x1;
  static constexpr uint32_t toneMultiplyAlpha = 0x2;
  static constexpr uint32_t toneYUV = 0x4;
  static constexpr uint32_t toneGray = 0x8;
  static constexpr unsigned kStoredBytes = kBodyBytes + 8 + 4 * 256;

  // Strength on, identity tables, flag word 0.
  ZGLSpriteFilterTone();

  ZGLObject* Duplicate() override;
  int WriteObject(SSystem::SFileInterface* file) override;
  // 1 when the data is short; nothing is taken over then.
  int ReadObject(SSystem::SFileInterface* file) override;
  void ApplyFilter(ZGLPaintContextInterface* context, ZGLImageObject* image) override;

  // Opens path (environment, URL opener, disk) and reads it as a tone curve
  // file. 1 when it cannot be opened or read.
  virtual int LoadToneFile(const char16_t* path);
  // Reads a tone curve file from the file's position. 0; 1 for a short
  // header, a wrong signature or a table or info chunk shorter than its
  // field. A refused file changes nothing: the tables and flags are taken
  // over only from a file read whole.
  virtual int ReadToneFile(SSystem::SFileInterface* file);
  // Copies each table given (null: kept) and sets the flag word.
  virtual void SetToneTables(const uint8_t* red, const uint8_t* green, const uint8_t* blue, const uint8_t* alpha,
                             uint32_t flags);
  // Fills red, green, blue and alpha with zglMakeToneFilter (table, value,
  // kind) and sets the flag word; toneZeroBlack then zeroes entry 0 of each.
  virtual void MakeToneTables(int red, int green, int blue, int alpha, int kind, uint32_t flags);
  // Identity tables, flag word 0.
  void ResetToneTables();

  bool GetStrength() const { return m_bStrength; }
  void SetStrength(bool strength) { m_bStrength = strength; }
  uint32_t GetToneFlags() const { return m_nFlags; }
  // Channel 0 blue, 1 green, 2 red, 3 alpha.
  const uint8_t* GetToneTable(int channel) const { return m_tables[channel]; }

 private:
  bool m_bStrength = true;
  uint32_t m_nFlags = 0;
  uint8_t m_tables[4][256];  // blue, green, red, alpha
};

}  // namespace ZorvikGL
