// The paint pipeline: its write, function and colour-apply tables, the
// choice of stages for a drawing operation, and the run of the stages over
// one line.
#include "common/zorvikgl/zgl_paint_pipeline.h"

#include <algorithm>
#include <cstring>

#include "common/zorvikgl/zgl_packed_pixel.h"
#include "common/zorvikgl/zgl_paint_param.h"
#include "common/zorvikgl/zgl_pixel_kernels.h"

namespace ZorvikGL {
namespace {

// Chooses the stages of a drawing operation once, then runs them over one line at a time. Prepare
// turns formats, flags and transparency into function pointers, lookup tables and z settings;
// SelectSolidFill and IsKernelWork judge those choices, so they belong after it. For an image
// line, FetchPaintSourceRow fills buffers.source with 32-bit pixels, and RunPaintStages converts
// and recolours them in place before writing, which uses the buffer up. Stages receive the
// pipeline as const and carry no state from line to line.
constexpr uint32_t kOpaqueAlpha = 0xFF000000u;
constexpr uint32_t kColourBytes = 0x00FFFFFFu;

float LoadZ(const uint8_t* z) {
  float value;
  // Z rows are addressed as bytes, so the float is copied out; reading through a cast pointer
  // would break the aliasing and alignment rules.
  std::memcpy(&value, z, sizeof(value));
  return value;
}
void StoreZ(uint8_t* z, float value) { std::memcpy(z, &value, sizeof(value)); }

// d with each of its colour bytes (or all four) replaced by op(d byte, s byte).
template <int kBytes, class Op>
uint32_t MapBytes(uint32_t d, uint32_t s, Op op) {
  uint32_t out = kBytes == 3 ? d & kOpaqueAlpha : 0;
  for (int shift = 0; shift < kBytes * 8; shift += 8) {
    // The mask keeps a result from spilling into the next byte but wraps it rather than
    // saturating: 300 would become 44. An op that can exceed 255 must limit itself.
    out |= (op(PixelByte(d, shift), PixelByte(s, shift)) & 0xFFu) << shift;
  }
  return out;
}

// Source over destination, both premultiplied.
uint32_t Over(uint32_t d, uint32_t s) {
  const uint32_t k = 256 - (s >> 24);
  const uint32_t colours = AddPixelSaturate(s & kColourBytes, ScalePixel(d & kColourBytes, k)) & kColourBytes;
  // The remaining see-through part shrinks by k. With a source alpha of 128, k is 128: a
  // destination alpha of 255 stays 255, and one of 0 becomes 255 - 127 = 128.
  const uint32_t alpha = 255 - (((255 - (d >> 24)) * k) >> 8);
  return colours | alpha << 24;
}

// ---- The write table ----

void WriteCopy(const ZGLPaintPipeline&, uint8_t* d, uint8_t*, const uint32_t* s, int32_t n) {
  GetPixelKernels().setAlpha(d, reinterpret_cast<const uint8_t*>(s), static_cast<size_t>(n));
}

void WriteBlend(const ZGLPaintPipeline& p, uint8_t* d, uint8_t*, const uint32_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t dp = LoadPixel(d + 4 * i);
    const uint32_t colours =
        MapBytes<3>(dp, s[i], [&p](uint32_t dc, uint32_t sc) { return uint32_t{p.ta[sc]} + p.tb[dc]; });
    // At transparency 64 a source byte of 200 over 100 gives 150 + 25 = 175, and a destination
    // alpha of 0 becomes 255 - 63 = 192. The two tables' weights add up to 256, so a sum stays
    // within a byte.
    const uint32_t alpha = 255u - p.tb[255 - (dp >> 24)];
    StorePixel(d + 4 * i, (colours & kColourBytes) | alpha << 24);
  }
}

// The image core's blend kernel is over() with a zero source kept out and
// an opaque one stored, which over() itself gives; only an alpha of 254,
// stored as opaque here, needs the pixel by pixel path.
bool HasAlpha254(const uint32_t* s, int32_t n) {
  uint32_t found = 0;
  for (int32_t i = 0; i < n; ++i) {
    found |= (s[i] >> 24) == 254;
  }
  return found != 0;
}

void WriteOver(const ZGLPaintPipeline&, uint8_t* d, uint8_t*, const uint32_t* s, int32_t n) {
  if (!HasAlpha254(s, n)) {
    GetPixelKernels().blend(d, reinterpret_cast<const uint8_t*>(s), static_cast<size_t>(n));
    return;
  }
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t sp = s[i];
    // The whole pixel is tested, not just its alpha: a pixel with alpha 0 but some colour still
    // adds that colour.
    if (sp == 0) {
      continue;
    }
    StorePixel(d + 4 * i, (sp >> 24) >= 254 ? sp | kOpaqueAlpha : Over(LoadPixel(d + 4 * i), sp));
  }
}

// A source scaled to zero leaves the destination as over() does, so the
// scaled pixels go through the blend kernel, a stretch at a time.
void WriteScaledOver(const ZGLPaintPipeline& p, uint8_t* d, uint8_t*, const uint32_t* s, int32_t n) {
  // The scaled copy lives in a fixed stack buffer, so the line is cut up: 600 pixels go as 256,
  // 256 and 88. The source line itself is left unscaled.
  constexpr int32_t kStretch = 256;
  uint32_t scaled[kStretch];
  const uint32_t k = 256 - p.transparency;
  const ZGLRowKernel blend = GetPixelKernels().blend;
  for (int32_t i = 0; i < n; i += kStretch) {
    const int32_t m = std::min(kStretch, n - i);
    for (int32_t j = 0; j < m; ++j) {
      scaled[j] = ScalePixel(s[i + j], k);
    }
    blend(d + 4 * i, reinterpret_cast<const uint8_t*>(scaled), static_cast<size_t>(m));
  }
}

void WriteZOrdered(const ZGLPaintPipeline& p, uint8_t* d, uint8_t* z, const uint32_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    const uint32_t sp = s[i];
    // Equal depth passes. Written as a negated <=, the test also rejects the pixel when either
    // depth is NaN.
    if (sp == 0 || !(p.z <= LoadZ(z + 4 * i))) {
      continue;
    }
    // A translucent pixel is blended without storing its depth, so something farther away can
    // still be drawn over it later; pixels of alpha 254 and up hide what comes behind.
    if ((sp >> 24) < 254) {
      StorePixel(d + 4 * i, Over(LoadPixel(d + 4 * i), sp));
    } else {
      StorePixel(d + 4 * i, sp | kOpaqueAlpha);
      StoreZ(z + 4 * i, p.z);
    }
  }
}

// After a function: the combined pixels land where the z test passes.
void WriteZStage(const ZGLPaintPipeline& p, uint8_t* d, uint8_t* z, const uint32_t* combined, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // The source alpha is no longer known here, so depth is stored wherever the test passes, even
    // where the source pixel was empty, unlike in WriteZOrdered.
    if (p.z <= LoadZ(z + 4 * i)) {
      StorePixel(d + 4 * i, combined[i]);
      StoreZ(z + 4 * i, p.z);
    }
  }
}

// ---- The function table ----

template <uint32_t (*Combine)(const ZGLPaintPipeline&, uint32_t, uint32_t)>
void WriteFunction(const ZGLPaintPipeline& p, uint8_t* d, uint8_t*, const uint32_t* s, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    StorePixel(d + 4 * i, Combine(p, LoadPixel(d + 4 * i), s[i]));
  }
}

uint32_t CombineAdd(const ZGLPaintPipeline&, uint32_t d, uint32_t s) { return AddPixelSaturate(d, s); }

uint32_t CombineSub(const ZGLPaintPipeline&, uint32_t d, uint32_t s) {
  // Stops at 0 instead of wrapping, and keeps the destination's alpha.
  return MapBytes<3>(d, s, [](uint32_t dc, uint32_t sc) { return dc > sc ? dc - sc : 0u; });
}

uint32_t CombineMul(const ZGLPaintPipeline&, uint32_t d, uint32_t s) {
  // Adding 1 makes 255 neutral: 200 * 256 >> 8 is 200, while a source byte of 0 gives 0.
  return MapBytes<3>(d, s, [](uint32_t dc, uint32_t sc) { return (dc * (sc + 1)) >> 8; });
}

uint32_t CombineDiv(const ZGLPaintPipeline&, uint32_t d, uint32_t s) {
  return MapBytes<3>(d, s, [](uint32_t dc, uint32_t sc) {
    const uint32_t q = (dc * g_reciprocalAlphaTable[sc]) >> 6;
    // The limit is needed because MapBytes would cut a larger quotient down to its low eight bits.
    return q < 255 ? q : 255u;
  });
}

uint32_t CombineMax(const ZGLPaintPipeline&, uint32_t d, uint32_t s) {
  return MapBytes<4>(d, s, [](uint32_t dc, uint32_t sc) { return dc > sc ? dc : sc; });
}

uint32_t CombineMin(const ZGLPaintPipeline&, uint32_t d, uint32_t s) {
  return MapBytes<4>(d, s, [](uint32_t dc, uint32_t sc) { return dc < sc ? dc : sc; });
}

uint32_t CombineScreen(const ZGLPaintPipeline&, uint32_t d, uint32_t s) {
  // A source byte of 0 leaves the destination as it is and 255 gives 255; 128 on 128 gives 255 -
  // 63 = 192.
  return MapBytes<3>(d, s, [](uint32_t dc, uint32_t sc) { return 255 - (((256 - sc) * (255 - dc)) >> 8); });
}

uint32_t CombineMoveTranslucent(const ZGLPaintPipeline& p, uint32_t d, uint32_t s) {
  // Depends on ta and tb, which Prepare fills when it selects this combiner.
  return MapBytes<4>(d, s, [&p](uint32_t dc, uint32_t sc) { return uint32_t{p.ta[sc]} + p.tb[dc]; });
}

uint32_t CombineMultipleByAlpha(const ZGLPaintPipeline&, uint32_t d, uint32_t s) {
  // The destination is kept in proportion to the source alpha, the opposite of Over: alpha 255
  // keeps all of it, and alpha 0 keeps 1/256.
  const uint32_t k = (s >> 24) + 1;
  const uint32_t colours = AddPixelSaturate(s & kColourBytes, ScalePixel(d & kColourBytes, k)) & kColourBytes;
  return colours | (((d >> 24) * k) >> 8) << 24;
}

uint32_t CombineDstAlphaMask(const ZGLPaintPipeline&, uint32_t d, uint32_t s) {
  const uint32_t dAlpha = d >> 24;
  // The destination's alpha limits where the source shows and is itself left unchanged, so a pixel
  // with alpha 0 is not painted at all.
  if (dAlpha == 0) {
    return d;
  }
  const uint32_t scaled = ScalePixel(s, dAlpha + 1);
  if (scaled == 0) {
    return d;
  }
  const uint32_t k = 256 - (scaled >> 24);
  const uint32_t colours = AddPixelSaturate(scaled & kColourBytes, ScalePixel(d & kColourBytes, k)) & kColourBytes;
  return colours | (d & kOpaqueAlpha);
}

void WriteMove(const ZGLPaintPipeline&, uint8_t* d, uint8_t*, const uint32_t* s, int32_t n) {
  std::memcpy(d, s, sizeof(uint32_t) * static_cast<size_t>(n));
}

// Indexed by the low four bits of the function byte, so the order of entries must match the
// paintFunction constants: 0x82 picks slot 2, CombineMul. A null slot makes Prepare choose a write
// as if no function were given.
constexpr ZGLPaintWriteFunction kPaintFunctionTable[16] = {
    WriteFunction<CombineAdd>, WriteFunction<CombineSub>, WriteFunction<CombineMul>,
    WriteFunction<CombineDiv>, WriteFunction<CombineMax>, WriteFunction<CombineMin>,
    WriteFunction<CombineScreen>, nullptr, WriteMove, WriteFunction<CombineMultipleByAlpha>,
    WriteFunction<CombineDstAlphaMask>, nullptr, nullptr, nullptr, nullptr, nullptr};
// Must stay the slot of WriteMove in the table above, since Prepare compares against it.
constexpr int kPaintFunctionMove = 8;

// ---- The colour-apply table and the inserted stages ----

void ApplyColorAdd(const ZGLPaintPipeline& p, uint32_t* line, int32_t n) {
  const uint32_t colour = p.colour & kColourBytes;
  for (int32_t i = 0; i < n; ++i) {
    // The added colour is weighted by the pixel's own alpha, as premultiplied pixels require. Its
    // alpha byte was masked off, so the sum does not raise the pixel's alpha.
    line[i] = AddPixelSaturate(line[i], ScalePixel(colour, (line[i] >> 24) + 1));
  }
}

void ApplyColorMul(const ZGLPaintPipeline& p, uint32_t* line, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Alpha is multiplied too, so the operand's top byte acts as an opacity: 255 keeps the pixel's
    // alpha and 0 clears it.
    line[i] = MapBytes<4>(line[i], p.colour, [](uint32_t sc, uint32_t pc) { return (sc * (pc + 1)) >> 8; });
  }
}

void ApplyPremultiply(const ZGLPaintPipeline&, uint32_t* line, int32_t n) {
  auto* bytes = reinterpret_cast<uint8_t*>(line);
  GetPixelKernels().premultiply(bytes, bytes, static_cast<size_t>(n));
}

void ApplyColorMask(const ZGLPaintPipeline& p, uint32_t* line, int32_t n) {
  const uint32_t colour = p.colour & kColourBytes;
  for (int32_t i = 0; i < n; ++i) {
    // Alpha is left out of the comparison, and the match is exact. Where Prepare adds a
    // premultiply stage it runs earlier, so the key is then compared with premultiplied colours.
    if ((line[i] & kColourBytes) == colour) {
      line[i] = 0;
    }
  }
}

void ApplyPalette(const ZGLPaintPipeline& p, uint32_t* line, int32_t n) {
  for (int32_t i = 0; i < n; ++i) {
    // Before this stage a pixel holds an index in its low byte; the mask bounds the lookup to 0 to
    // 255.
    line[i] = p.palette[line[i] & 0xFF];
  }
}

void ApplyTransparency(const ZGLPaintPipeline& p, uint32_t* line, int32_t n) {
  const uint32_t k = 256 - p.transparency;
  for (int32_t i = 0; i < n; ++i) {
    line[i] = ScalePixel(line[i], k);
  }
}

constexpr ZGLPaintApplyFunction kPaintApplyTable[16] = {
    ApplyColorAdd, nullptr, ApplyColorMul, nullptr, nullptr, nullptr, nullptr, nullptr,
    ApplyPremultiply, ApplyColorMask, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};

void AddApplyStage(ZGLPaintPipeline& p, ZGLPaintApplyFunction stage) {
  if (stage != nullptr) {
    // Prepare adds at most four stages (palette, premultiply, chosen operation, transparency), and
    // the apply array has to hold them. Null table slots are dropped, so RunPaintStages can call
    // each entry unchecked.
    p.apply[p.countApply++] = stage;
  }
}

uint32_t DrawTransparency(const ZGLPaintSetup& setup) {
  uint32_t c = setup.transparency > 256 ? 256 : setup.transparency;  // above 2^31: a negative int
  // A negative value means the stack contributes nothing. Otherwise opacities multiply: 64 on the
  // stack and 128 on the draw give 256 - (192 * 128 >> 8) = 160. The stack value must not exceed
  // 256, or the subtraction wraps.
  if (setup.stackTransparency >= 0) {
    const uint32_t t = static_cast<uint32_t>(setup.stackTransparency);
    c = 256 - (((256 - t) * (256 - c)) >> 8);
  }
  return c;
}

// The source format as the stages see it: BC1 blocks decode to 32-bit RGB.
uint32_t EffectiveSourceFormat(const ZGLImageInfo& source) {
  if ((source.format & formatFlagBlock4x4) != 0) {
    return formatRGB | (source.format & formatFlagAlpha);
  }
  return source.format;
}

}  // namespace

bool ZGLPaintPipeline::Prepare(const ZGLPaintSetup& setup) {
  // The fill, sampler and source function survive the reset, so they may be set before this call.
  // Everything else returns to its defaults, which keeps an earlier draw's stages from leaking in.
  const ZGLPaintFill keptFill = fill;
  const ZGLPaintSampler keptSampler = sampler;
  const ZGLPaintSourceFunction keptSource = source;
  *this = ZGLPaintPipeline{};
  fill = keptFill;
  sampler = keptSampler;
  source = keptSource;
  transparency = DrawTransparency(setup);
  z = setup.z;
  colour = setup.colour;

  const ZGLImageInfo& info = *setup.source;
  const bool blocks = (info.format & formatFlagBlock4x4) != 0;
  const uint32_t format = EffectiveSourceFormat(info);
  const uint32_t sourceType = format & formatTypeMask;
  sourceAlpha = (format & formatFlagAlpha) != 0;
  sourceBytes = blocks ? 4 : static_cast<int>(info.depth / 8);
  // Gray sources, and sources with alpha whose type matches the target's, need no colour
  // conversion; a source of the same type without alpha still asks for a converter.
  if (sourceType != formatGray && !(sourceType == (setup.targetFormat & formatTypeMask) && sourceAlpha)) {
    converter = zglSelectColorConverter(setup.targetFormat, format);
  }
  if (sourceBytes < 4) {
    unpacker = zglSelectLineUnpacker(format, static_cast<uint32_t>(sourceBytes * 8));
  }
  // The stages work on 32-bit pixels, so any other target is unpacked before the write and packed
  // again after it.
  if (setup.targetPitchPixel != 4) {
    destinationUnpacker = zglSelectLineUnpacker(setup.targetFormat, setup.targetDepth);
    destinationPacker = zglSelectLinePacker(setup.targetFormat, setup.targetDepth);
  }

  // Colour apply: palette lookup, premultiplying, the chosen operation.
  const uint32_t flags = setup.flags;
  // The palette has to come first: until it has run, the pixels are indices and the later colour
  // arithmetic would be meaningless.
  if ((format & formatFlagPalette) != 0 && setup.palette != nullptr) {
    std::memcpy(palette, setup.palette, sizeof(palette));
    AddApplyStage(*this, ApplyPalette);
  }
  // Skipped when the chosen operation is itself the premultiply, which would otherwise multiply
  // the colours by alpha twice.
  if ((format & formatFlagNoProductOfAlpha) != 0 && (flags & paintMaskApply) != paintApplyAlphaMul) {
    AddApplyStage(*this, ApplyPremultiply);
  }
  if ((flags & paintMaskApply) != 0) {
    AddApplyStage(*this, kPaintApplyTable[(flags >> paintApplyShifter) & 15]);
  }

  const uint32_t functionByte = flags >> paintFunctionShifter;
  // Zero means no function, so it is tested before masking; paintFunctionAdd (0x80) also masks to
  // slot 0.
  if (functionByte != 0) {
    write = kPaintFunctionTable[functionByte & 15];
  }
  const bool zOrder = (flags & paintWithZOrder) != 0 && setup.hasZBuffer;
  bool tables = false;
  if (write == nullptr && !zOrder) {
    static constexpr ZGLPaintWriteFunction kWriteTable[2][2] = {{WriteCopy, WriteBlend},
                                                                {WriteOver, WriteScaledOver}};
    write = kWriteTable[sourceAlpha][transparency != 0];
    // Of the four writes above, WriteBlend is the one that reads ta and tb; WriteScaledOver works
    // from the transparency directly.
    tables = !sourceAlpha && transparency != 0;
  } else {
    if (transparency != 0) {
      tables = true;
      // Scaling the source would make a move store dimmed pixels, so a translucent move mixes
      // source and destination instead. Other functions and the z write take the scaled source.
      if (functionByte != 0 && (functionByte & 15) == kPaintFunctionMove) {
        write = WriteFunction<CombineMoveTranslucent>;
      } else {
        AddApplyStage(*this, ApplyTransparency);
      }
    }
    if (zOrder) {
      // Without a function, one write does both the z test and the blend. With one, the function
      // runs first and WriteZStage then decides which results land.
      if (write == nullptr) {
        write = WriteZOrdered;
      } else {
        writeZ = WriteZStage;
      }
      copyZ = (flags & paintWithZOrderNoWrite) != 0;
      writesZ = !copyZ;
    }
  }
  // The copy sets alpha itself: an alpha-setting converter before it, with
  // nothing in between, adds nothing.
  if (write == WriteCopy && countApply == 0 && converter == GetPixelKernels().setAlpha) {
    converter = nullptr;
  }
  if (tables) {
    for (uint32_t i = 0; i < 256; ++i) {
      // The largest product, 255 * 256 >> 8, is 255 and fits a byte. At transparency 256 ta is all
      // zeros and tb maps each value to itself.
      ta[i] = static_cast<uint8_t>((i * (256 - transparency)) >> 8);
      tb[i] = static_cast<uint8_t>((i * transparency) >> 8);
    }
  }
  // A blend function alone does not make this true, nor does a converter that was dropped just
  // above.
  return converter != nullptr || unpacker != nullptr || destinationUnpacker != nullptr ||
         destinationPacker != nullptr || countApply != 0 || zOrder;
}

void ZGLPaintPipeline::SelectSolidFill() {
  // Holds when each pixel would end up as the same stored value. The limit of 254 matches
  // WriteOver, which stores such alphas as opaque.
  solidOpaque = source == SelectPaintFillSource(kPaintFillSolid) && fill.mode == kPaintFillSolid &&
                write == WriteOver && writeZ == nullptr && countApply == 0 && converter == nullptr &&
                destinationUnpacker == nullptr && (fill.colour >> 24) >= 254;
  solidPixel = fill.colour | kOpaqueAlpha;
}

bool ZGLPaintPipeline::IsKernelWork(bool sourceAsItIs) const {
  // WriteBlend is left out because it computes each pixel itself instead of calling a pixel
  // kernel.
  return sourceAsItIs && (write == WriteCopy || write == WriteOver || write == WriteScaledOver) &&
         writeZ == nullptr && countApply == 0 && converter == nullptr && unpacker == nullptr &&
         destinationUnpacker == nullptr && destinationPacker == nullptr;
}

void RunPaintStages(const ZGLPaintPipeline& p, const ZGLPaintLineBuffers& buffers, uint8_t* destination, uint8_t* z,
                    int32_t count) {
  const size_t n = static_cast<size_t>(count);
  auto* source = reinterpret_cast<uint8_t*>(buffers.source);
  if (p.converter != nullptr) {
    p.converter(source, source, n);
  }
  // For a 32-bit target the line is the target row itself and the write lands there directly;
  // otherwise it is an unpacked copy that the packer sends back.
  uint8_t* line = destination;
  if (p.destinationUnpacker != nullptr) {
    line = reinterpret_cast<uint8_t*>(buffers.destination);
    p.destinationUnpacker(line, destination, n);
  }
  uint8_t* zLine = z;
  // The write stages store depth without looking at the no-write flag, so they are given a copy of
  // the row and the real z-buffer stays as it was.
  if (p.copyZ && z != nullptr) {
    zLine = reinterpret_cast<uint8_t*>(buffers.z);
    std::memcpy(zLine, z, 4 * n);
  }
  for (int k = 0; k < p.countApply; ++k) {
    p.apply[k](p, buffers.source, count);
  }
  if (p.writeZ != nullptr) {
    auto* combined = reinterpret_cast<uint8_t*>(buffers.scratch);
    // Functions read the destination, so scratch starts as a copy of it. The combined pixels stay
    // there until WriteZStage moves the passing ones into the line.
    std::memcpy(combined, line, 4 * n);
    p.write(p, combined, zLine, buffers.source, count);
    p.writeZ(p, line, zLine, buffers.scratch, count);
  } else {
    p.write(p, line, zLine, buffers.source, count);
  }
  if (p.destinationPacker != nullptr) {
    p.destinationPacker(destination, line, n);
  }
}

void FetchPaintSourceRow(const ZGLPaintPipeline& p, const ZGLPaintLineBuffers& buffers, const uint8_t* line,
                         int32_t pitchPixel, int32_t count) {
  const size_t n = static_cast<size_t>(count);
  auto* out = reinterpret_cast<uint8_t*>(buffers.source);
  const int bytes = p.sourceBytes;
  const uint8_t* packed = line;
  // Source pixels lie farther apart than their own size, for instance 3-byte pixels at a step of
  // 4. Narrow ones are gathered in scratch, since the unpacker still has to expand them into
  // buffers.source; 4-byte ones go straight there.
  if (pitchPixel != bytes) {
    // Gathered into packed pixels first.
    auto* gathered = bytes == 4 ? out : reinterpret_cast<uint8_t*>(buffers.scratch);
    for (size_t i = 0; i < n; ++i) {
      std::memcpy(gathered + i * bytes, line + i * pitchPixel, static_cast<size_t>(bytes));
    }
    packed = gathered;
  }
  if (p.unpacker != nullptr) {
    p.unpacker(out, packed, n);
  } else if (packed != out) {
    std::memcpy(out, packed, 4 * n);
  }
}

}  // namespace ZorvikGL
