// ZorvikGL::S3DCurtainEffectSerializer: the curtain rows and the flash and
// ramp lists.
#include "common/zorvikgl/scene/composer/s3d_curtain_effect_serializer.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_color.h"

namespace ZorvikGL {

// Parameter rows, flashes and ramps all end up in the curtain effector fields that this object
// inherits, so the item is its own effector. Update runs the controllers first and then, under the
// list lock, advances the flashes and the ramps by the elapsed milliseconds. Flashes are blended
// into the second colour, while ramps overwrite the same fields the rows set. Finished entries
// remove themselves from their list.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DCurtainEffectSerializer, "ZorvikGL::S3DCurtainEffectSerializer",
                               &S3DCommonEffectorItemSerializer::m_RuntimeClass,
                               &S3DCurtainEffectSerializer::CreateObject)

namespace {

constexpr int32_t kScalar = S3DSceneComposer::typeScalar;

const S3DSceneComposer::PARAMETER_DESCRIPTOR kCurtainRows[] = {
    {u"glow_gauss", kScalar, 0x1040, u"ガウス", u"ぼかし係数", 0.0, 20.0},
    {u"gauss_sampling_scale", kScalar, 0x1040, u"サンプリングスケール", u"ぼかし処理でのサンプリングスケール", 1.0,
     4.0},
    {u"effect_alpha", kScalar, 0x1040, u"ぼかし適用度", nullptr, 0.0, 1.0},
    {u"curtain_color", S3DSceneComposer::typeColor, 0x1000, u"重ね色", nullptr, 0.0, 0.0},
    {u"curtain_alpha", kScalar, 0x1040, u"重ね色α", nullptr, 0.0, 1.0},
    {u"curtain_fade", kScalar, 0x1040, u"重ね色フェード", nullptr, 0.0, 1.0},
};
static_assert(sizeof(kCurtainRows) / sizeof(kCurtainRows[0]) ==
              S3DCurtainEffectSerializer::kCurtainRowCount - S3DCommonEffectorItemSerializer::kEffectorRowCount);

// round(x × scale) within 0 … limit; not-a-number is 0.
uint32_t Scaled(double x, double scale, uint32_t limit) {
  const double value = std::round(x * scale);
  // The test is written as a negated "greater than" because not-a-number fails every comparison
  // and so lands here. Converting it or a negative value to uint32_t would be undefined.
  if (!(value > 0.0)) {
    return 0;
  }
  return value >= limit ? limit : static_cast<uint32_t>(value);
}

// start × (256 − t) / 256 + target × t / 256 per byte, each term truncated,
// the sum held at 255.
uint32_t MixColor(uint32_t start, uint32_t target, uint32_t t) {
  uint32_t out = 0;
  for (int shift = 0; shift < 32; shift += 8) {
    // The weight t must lie within 0 to 256, since 256 - t would wrap above that. Truncating each
    // term can lose one step: 255 mixed with 255 at t = 128 gives 127 + 127 = 254.
    const uint32_t sum = ((start >> shift) & 0xFF) * (256 - t) / 256 + ((target >> shift) & 0xFF) * t / 256;
    out |= std::min<uint32_t>(sum, 255) << shift;
  }
  return out;
}

float Mix(float start, float target, float f) { return start + (target - start) * f; }

// The level of a running flash: rising over its rise time, then falling
// over its fall time.
uint32_t FlashLevel(const S3DCurtainEffectSerializer::Flash& flash) {
  // With a rise of 100 and a fall of 300, the level is 128 at 50 ms, 256 at 100 ms and 128 again
  // at 250 ms. A zero rise skips this branch and its division. A zero fall is never divided by, as
  // long as the caller passes only flashes whose elapsed time is below rise plus fall.
  if (flash.msElapsed < flash.msRise) {
    return static_cast<uint32_t>(uint64_t{flash.msElapsed} * 256 / flash.msRise);
  }
  return 256 - static_cast<uint32_t>(uint64_t{flash.msElapsed - flash.msRise} * 256 / flash.msFall);
}

}  // namespace

const S3DSceneComposer::PARAMETER_DESCRIPTOR_TABLE S3DCurtainEffectSerializer::kCurtainTable = {
    &kEffectorTable, kCurtainRowCount - kEffectorRowCount, kCurtainRows};

S3DCurtainEffectSerializer::S3DCurtainEffectSerializer()
    : S3DCommonEffectorItemSerializer(u"shading_effector", &kCurtainTable) {
  // Points the inherited effector pointer at this object's own CurtainEffector base, so the
  // effector shares the item's lifetime.
  m_pEffector = static_cast<S3DScene::CurtainEffector*>(this);
  S3DScene::CurtainEffector::m_nLayerOrder = 20;
  m_nPlacement = placeBelow;
  S3DScene::Item::m_flags |= S3DScene::Item::flagUpdate;
}

S3DCurtainEffectSerializer::~S3DCurtainEffectSerializer() = default;

VKLObject* S3DCurtainEffectSerializer::CreateObject() {
  return static_cast<S3DScene::Item*>(new S3DCurtainEffectSerializer);
}

void S3DCurtainEffectSerializer::AddFlash(const Flash& flash) {
  // The lock is needed because Update holds references into the vector, which push_back may
  // reallocate. The entry's msElapsed is kept, so a nonzero value starts the flash partway
  // through.
  SSystem::SCriticalSection::Scope lock(m_csLists);
  m_flashes.push_back(flash);
}

void S3DCurtainEffectSerializer::AddRamp(const Ramp& ramp) {
  SSystem::SCriticalSection::Scope lock(m_csLists);
  m_ramps.push_back(ramp);
}

size_t S3DCurtainEffectSerializer::GetFlashCount() {
  SSystem::SCriticalSection::Scope lock(m_csLists);
  return m_flashes.size();
}

size_t S3DCurtainEffectSerializer::GetRampCount() {
  SSystem::SCriticalSection::Scope lock(m_csLists);
  return m_ramps.size();
}

// ---- rows

float* S3DCurtainEffectSerializer::ScalarField(uint32_t index) {
  switch (index) {
    case rowGlowGauss: return &m_fpBlurDeviation;
    case rowSamplingScale: return &m_fpReductionDivisor;
    case rowEffectAlpha: return &m_fpIntensity;
    // Curtain alpha and fade also end here, because neither is a float: one is the top byte of
    // m_argbCurtain, the other an integer out of 256. The scalar accessors convert them instead.
    default: return nullptr;
  }
}

S3DVector S3DCurtainEffectSerializer::GetVectorParameter(uint32_t index) {
  if (index != rowCurtainColor) {
    return S3DCommonEffectorItemSerializer::GetVectorParameter(index);
  }
  S3DVector out;
  return ZGLColor::ToVector(out, m_argbCurtain);
}

void S3DCurtainEffectSerializer::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index != rowCurtainColor) {
    S3DCommonEffectorItemSerializer::SetVectorParameter(index, value);
    return;
  }
  uint32_t rgb = 0;
  ZGLColor::FromVector(rgb, value);
  // The alpha byte is kept because it has its own row: writing white over 0x80112233 gives
  // 0x80FFFFFF.
  m_argbCurtain = (m_argbCurtain & 0xFF000000u) | (rgb & 0x00FFFFFFu);
}

double S3DCurtainEffectSerializer::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowCurtainAlpha: return (m_argbCurtain >> 24) / 255.0;
    case rowCurtainFade: return m_nStrength / 256.0;
    default: return S3DCommonEffectorItemSerializer::GetScalarParameter(index);
  }
}

void S3DCurtainEffectSerializer::SetScalarParameter(uint32_t index, double value) {
  switch (index) {
    case rowCurtainAlpha:
      // Alpha is kept in 255ths, so 0.5 is stored as 128 and reads back as about 0.502. Fade below
      // uses 256ths and returns 0.5 exactly.
      m_argbCurtain = (m_argbCurtain & 0x00FFFFFFu) | Scaled(value, 255.0, 255) << 24;
      return;
    case rowCurtainFade:
      m_nStrength = static_cast<int32_t>(Scaled(value, 256.0, 256));
      return;
    default:
      S3DCommonEffectorItemSerializer::SetScalarParameter(index, value);
      return;
  }
}

const char16_t* S3DCurtainEffectSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"ぼかし効果設定" : S3DCommonEffectorItemSerializer::GetCategoryName(category);
}

// ---- the timed lists

void S3DCurtainEffectSerializer::Update(S3DScene* scene, uint32_t elapsedMs) {
  // Controllers run before the lists, so a field that both a controller and a ramp write ends the
  // update with the ramp's value.
  UpdateControllers(scene, elapsedMs);
  SSystem::SCriticalSection::Scope lock(m_csLists);
  RunFlashes(scene, elapsedMs);
  RunRamps(scene, elapsedMs);
}

void S3DCurtainEffectSerializer::RunFlashes(S3DScene* scene, uint32_t elapsedMs) {
  // The blend is rebuilt from zero on each update, so the second colour returns to 0 once the last
  // flash has gone.
  uint32_t accumulated = 0;
  for (size_t i = 0; i < m_flashes.size();) {
    Flash& flash = m_flashes[i];
    flash.msElapsed += elapsedMs;
    // The sum is made in 64 bits because rise plus fall can exceed 32. A flash with both at zero
    // is removed on its first update without being shown.
    const bool running = uint64_t{flash.msElapsed} < uint64_t{flash.msRise} + flash.msFall;
    if (running) {
      accumulated = Behind(accumulated, Faded(flash.argbColor, FlashLevel(flash)));
      ++i;
    } else {
      // Erasing moves the next flash into slot i, so the index stays put, and the reference to
      // this flash must not be used afterwards.
      m_flashes.erase(m_flashes.begin() + static_cast<ptrdiff_t>(i));
    }
    if (scene != nullptr) {
      scene->NotifyChanged();
    }
  }
  m_argbSecond = accumulated;
}

void S3DCurtainEffectSerializer::Apply(uint32_t mask, const RampValues& values) {
  if ((mask & rampBlurDeviation) != 0) {
    m_fpBlurDeviation = values.fpBlurDeviation;
  }
  if ((mask & rampBlurGain) != 0) {
    m_fpBlurGain = values.fpBlurGain;
  }
  if ((mask & rampIntensity) != 0) {
    m_fpIntensity = values.fpIntensity;
  }
  // This replaces all four bytes, so a colour ramp also moves the curtain alpha, unlike the colour
  // row.
  if ((mask & rampCurtainColor) != 0) {
    m_argbCurtain = values.argbCurtain;
  }
  if ((mask & rampCurtainStrength) != 0) {
    m_nStrength = values.nStrength;
  }
}

// Ramps run in the order they were added, so when two write the same field in one update the later
// one wins.
void S3DCurtainEffectSerializer::RunRamps(S3DScene* scene, uint32_t elapsedMs) {
  for (size_t i = 0; i < m_ramps.size();) {
    Ramp& ramp = m_ramps[i];
    ramp.msElapsed += elapsedMs;
    if (uint64_t{ramp.msElapsed} >= uint64_t{ramp.msDelay} + ramp.msDuration) {
      // The stored target is applied rather than a computed mix, so interpolation rounding does
      // not remain in the final values. A long frame may reach this point without any intermediate
      // step.
      Apply(ramp.maskFinal, ramp.target);
      m_ramps.erase(m_ramps.begin() + static_cast<ptrdiff_t>(i));
      continue;
    }
    // During the delay the fields keep their current values; the start values are not applied
    // early.
    if (ramp.msElapsed > ramp.msDelay) {
      // Elapsed time lies strictly between delay and delay plus duration here, so the duration
      // cannot be zero. With delay 200, duration 400 and elapsed 300, f is 0.25 and t is 64, which
      // takes a strength going from 0 to 256 to 64.
      const float f = static_cast<float>(ramp.msElapsed - ramp.msDelay) / static_cast<float>(ramp.msDuration);
      const uint32_t t = Scaled(f, 256.0, 256);
      const RampValues& a = ramp.start;
      const RampValues& b = ramp.target;
      const RampValues now = {
          Mix(a.fpBlurDeviation, b.fpBlurDeviation, f),
          Mix(a.fpBlurGain, b.fpBlurGain, f),
          Mix(a.fpIntensity, b.fpIntensity, f),
          MixColor(a.argbCurtain, b.argbCurtain, t),
          static_cast<int32_t>((int64_t{b.nStrength} * t + int64_t{a.nStrength} * (256 - t)) >> 8),
      };
      // A field moves gradually only if it is in both masks. One in maskFinal alone jumps to the
      // target at the end, and one in maskInterpolation alone is never written.
      Apply(ramp.maskInterpolation & ramp.maskFinal, now);
    }
    if (scene != nullptr) {
      scene->NotifyChanged();
    }
    ++i;
  }
}

}  // namespace ZorvikGL
