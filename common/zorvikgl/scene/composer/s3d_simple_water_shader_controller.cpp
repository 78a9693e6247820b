// ZorvikGL::S3DSimpleWaterShaderController: eight generated or edited waves
// drawn with the device's water program.
#include "common/zorvikgl/scene/composer/s3d_simple_water_shader_controller.h"

#include <sys/time.h>

#include <cmath>
#include <cstring>
#include <ctime>

#include "common/system/s_critical_section.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"
#include "opengl/zorvikgl/s3d_render_device.h"
#include "opengl/zorvikgl/s3d_shader_parameter_interface.h"

namespace ZorvikGL {

// Keeps eight waves, a few master scales and a clock, and on each draw packs them into one block
// of floats for the device's shared water program. The waves are generated from a seed in simple
// mode and edited field by field in detailed mode; switching modes also changes the number of
// parameter rows. OnUpdate and OnUpdateFrame move the clock, by the chosen time method, and
// ApplyShader reads the result through BuildParameterBlock. Row numbers tie everything together:
// the descriptors, the getters and setters and WaveField must agree on them.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DSimpleWaterShaderController, "ZorvikGL::S3DSimpleWaterShaderController",
                               &S3DCommonShaderController::m_RuntimeClass,
                               &S3DSimpleWaterShaderController::CreateObject)

namespace {

using Composer = S3DSceneComposer;
constexpr double kPi = 3.14159265358979323846;
// The position is the stored time method, and the closing null ends the walk in
// GetParameterEnumeration.
constexpr const char16_t* kTimeMethods[] = {u"by_timer", u"by_frame", u"by_parameter", nullptr};
constexpr uint32_t kWaveAttributes = 0x1001;
// The field number of the direction within a wave's four rows. It is the one field made of two
// floats, so the scalar accessors skip it and the binary ones serve it.
constexpr unsigned kDirectionField = 3;

// The ids and names of the per-wave rows (the ids are spelled so in stored
// documents).
#define WAVE_ROW_TEXTS(k)                                                                                      \
  {u"amplitube" #k, u"frequency" #k, u"phase_speed" #k, u"direction" #k},                                     \
  {                                                                                                            \
    u"振幅[" #k "]", u"周波数[" #k "]", u"位相速度[" #k "]", u"方向[" #k "]"                                     \
  }
struct WaveRowTexts {
  const char16_t* ids[4];
  const char16_t* names[4];
};
const WaveRowTexts kWaveRows[S3DSimpleWaterShaderController::kWaveCount] = {
    {WAVE_ROW_TEXTS(0)}, {WAVE_ROW_TEXTS(1)}, {WAVE_ROW_TEXTS(2)}, {WAVE_ROW_TEXTS(3)},
    {WAVE_ROW_TEXTS(4)}, {WAVE_ROW_TEXTS(5)}, {WAVE_ROW_TEXTS(6)}, {WAVE_ROW_TEXTS(7)},
};
#undef WAVE_ROW_TEXTS

// In the order of the ids in kWaveRows; EnterDetailedMode reads both with the same index.
constexpr int32_t kWaveFieldTypes[4] = {Composer::typeScalar, Composer::typeScalar, Composer::typeScalar,
                                        Composer::typeVector2};

// (local second + local millisecond) mod 100.
int32_t ClockSeed() {
  // At second 42 and millisecond 365 the seed is 407 % 100 = 7. Controllers created at different
  // moments thus tend to start with different waves.
  timeval now{};
  gettimeofday(&now, nullptr);
  std::tm local{};
  const std::time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  return (local.tm_sec + static_cast<int32_t>(now.tv_usec / 1000)) % 100;
}

// One step of a linear congruential generator modulo 2^32; the unsigned product wraps by design of
// the type. The low eight bits of such a sequence repeat after at most 256 steps, and
// GenerateWaves shifts them away before it takes a remainder.
uint32_t NextRandom(uint32_t v) { return v * 251u + 9685387u; }

}  // namespace

S3DSimpleWaterShaderController::S3DSimpleWaterShaderController()
    : S3DCommonShaderController(u"wave8_shader"), m_nSeed(ClockSeed()), m_rotation(Composer::Parameter::Identity()) {
  // Needed because the water program also has to be in place while the shadow map is drawn.
  SetSkipShadowPass(false);
  SetFlags(flagDraw | flagFrameUpdate);
  // The order of these calls gives the rows their numbers, from rowTargetClass 0 to rowTime 11. A
  // row inserted here without a change to the enum would shift the accessors onto the wrong
  // values.
  AddTargetClassParameter();
  AddParameterDescriptor(u"simple_param", Composer::typeBoolean, 0x11, u"シンプルパラメータ");
  AddParameterDescriptor(u"simple_param_seed", Composer::typeInteger, 0x1, u"シンプルパラメータ種");
  AddParameterDescriptor(u"master_amplitube", Composer::typeScalar, 0x1, u"振幅", u"全体の振幅");
  AddParameterDescriptor(u"master_scale", Composer::typeScalar, 0x1, u"スケール", u"全体の波長スケール");
  AddParameterDescriptor(u"master_time_speed", Composer::typeScalar, 0x1, u"波速", u"全体の波速スケール");
  AddParameterDescriptor(u"cascade_far_z", Composer::typeScalar, 0x1, u"遠方位相距離");
  AddParameterDescriptor(u"cascade_phase1", Composer::typeScalar, 0x1, u"追加位相スケール");
  AddParameterDescriptor(u"cascade_amp1", Composer::typeScalar, 0x1, u"追加位相振幅");
  AddParameterDescriptor(u"rotation", Composer::typeRotation, 0x1, u"回転");
  AddParameterDescriptor(u"time_method", Composer::typeSelector, 0x1D, u"時間駆動方法");
  AddParameterDescriptor(u"time", Composer::typeScalar, 0, u"時間");
  // Detailed mode edits m_waves in place, so the waves have to exist before the first switch to
  // it.
  GenerateWaves(m_nSeed, m_waves);
}

S3DSimpleWaterShaderController::~S3DSimpleWaterShaderController() = default;

VKLObject* S3DSimpleWaterShaderController::CreateObject() { return new S3DSimpleWaterShaderController; }

// Fills the waves from the seed alone, so the same seed brings the same waves back. Each wave
// takes four steps of the generator, for angle, amplitude, frequency and speed, and the last step
// starts the next wave; leaving out a step would change all later waves.
void S3DSimpleWaterShaderController::GenerateWaves(int32_t seed, Wave (&waves)[kWaveCount]) {
  const auto s = static_cast<uint32_t>(seed);
  // Unsigned, so that a negative seed and an overflowing product wrap in a defined way.
  uint32_t x = (s * 15813251u - 1550539417u) ^ s;
  for (unsigned i = 0; i < kWaveCount; ++i) {
    const uint32_t r1 = NextRandom(x);
    const uint32_t r2 = NextRandom(r1);
    const uint32_t r3 = NextRandom(r2);
    const uint32_t r4 = NextRandom(r3);
    x = r4;
    // Degrees within a quadrant of the wave's own, which spreads each group of four around the
    // circle. A remainder of 30 gives 30 for wave 0 and 210 for wave 2.
    const double e = static_cast<double>((r1 >> 8) % 90 + 90 * i);
    double amplitude, frequency, speed, angle;
    if (i < 4) {
      // Main waves are larger, longer and slower: amplitude 0.30 to 0.99, frequency about 1.0 to
      // 3.0, speed from a quarter of pi to just under half of pi.
      amplitude = static_cast<double>((r2 >> 8) % 70 + 30) * 0.01;
      frequency = 300.0 / static_cast<double>((r3 >> 8) % 200 + 100);
      speed = (static_cast<double>((r4 >> 8) % 100) * 0.01 + 1.0) * kPi * 0.25;
      angle = e * kPi / 180.0;
    } else {
      // Bump waves are smaller and finer: amplitude 0.15 to 0.64, frequency about 4.0 to 12.0, and
      // twice the speed of the main range.
      amplitude = static_cast<double>((r2 >> 8) % 99 + 30) / 200.0;
      frequency = 600.0 / static_cast<double>((r3 >> 8) % 100 + 50);
      speed = (static_cast<double>((r4 >> 8) % 100) * 0.01 + 1.0) * kPi * 0.5;
      // Turned by 45 degrees against the main waves. Wave 5 with remainder 30 gets 30 + 450 + 45 =
      // 525 degrees, the same direction as 165.
      angle = (e + 45.0) * kPi / 180.0;
    }
    waves[i][0] = static_cast<float>(amplitude);
    waves[i][1] = static_cast<float>(frequency);
    waves[i][2] = static_cast<float>(speed);
    // Sine first, then cosine; together they are the unit direction that the direction row exposes
    // as a pair.
    waves[i][3] = static_cast<float>(std::sin(angle));
    waves[i][4] = static_cast<float>(std::cos(angle));
  }
}

void S3DSimpleWaterShaderController::BuildParameterBlock(float (&block)[kBlockFloats]) const {
  // Each scale is rounded to float once, then applied in float.
  const auto wavelength = static_cast<float>(m_dWavelengthScale);
  // Speed and time go to the program already multiplied. With speed scale 2 and time 1.5 the
  // factor is 3, and a wave of speed 0.8 is handed over with a phase of 2.4.
  const auto phase = static_cast<float>(m_dWaveSpeedScale * m_dTime);
  for (unsigned k = 0; k < kWaveCount; ++k) {
    // Waves fill floats 0 to 39, five each; the rotation and the scales follow from 40 to 50.
    float* out = block + 5 * k;
    out[0] = m_waves[k][0];
    out[1] = m_waves[k][1] * wavelength;
    out[2] = m_waves[k][2] * phase;
    out[3] = m_waves[k][3];
    out[4] = m_waves[k][4];
  }
  const S3DMatrix& r = m_rotation;
  // The first and the third column of the rotation, that is, its images of the x and z axes. The
  // second column is not passed on.
  const float axes[6] = {float(r.m11), float(r.m21), float(r.m31), float(r.m13), float(r.m23), float(r.m33)};
  std::memcpy(block + 40, axes, sizeof axes);
  block[46] = static_cast<float>(m_dAmplitudeScale);
  block[47] = 1.0f;
  block[48] = static_cast<float>(m_dCascadeFarZ);
  block[49] = static_cast<float>(m_dCascadePhase);
  block[50] = static_cast<float>(m_dCascadeAmplitude);
}

float* S3DSimpleWaterShaderController::WaveField(uint32_t index) {
  // Null in simple mode and outside rows 12 to 43, which is how the accessors reject such an
  // index.
  if (m_bSimple || index < kSimpleRowCount || index >= kDetailedRowCount) {
    return nullptr;
  }
  // Row 18 is 6 past the simple rows, so wave 1, field 2, its phase speed. For a direction row the
  // pointer is at the first component and the second one follows it in the array.
  const uint32_t k = (index - kSimpleRowCount) / 4;
  const uint32_t j = (index - kSimpleRowCount) % 4;
  return &m_waves[k][j];
}

void S3DSimpleWaterShaderController::EnterSimpleMode() {
  // Dropping the per-wave rows and regenerating belong together: edited waves would otherwise
  // remain in use with no row left to show them.
  TruncateParameterDescriptors(kSimpleRowCount);
  GenerateWaves(m_nSeed, m_waves);
}

void S3DSimpleWaterShaderController::EnterDetailedMode() {
  // Cuts back to the common rows first, so the 32 rows added below start at 12 as WaveField
  // expects. The waves themselves are not touched and keep their generated values.
  TruncateParameterDescriptors(kSimpleRowCount);
  for (const WaveRowTexts& row : kWaveRows) {
    for (unsigned j = 0; j < 4; ++j) {
      AddParameterDescriptor(row.ids[j], kWaveFieldTypes[j], kWaveAttributes, row.names[j]);
    }
  }
}

// ---- parameters

S3DMatrix S3DSimpleWaterShaderController::GetMatrixParameter(uint32_t index) {
  return index == rowRotation ? m_rotation : Composer::Parameter::Identity();
}

double S3DSimpleWaterShaderController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowAmplitudeScale:
      return m_dAmplitudeScale;
    case rowWavelengthScale:
      return m_dWavelengthScale;
    case rowWaveSpeedScale:
      return m_dWaveSpeedScale;
    case rowCascadeFarZ:
      return m_dCascadeFarZ;
    case rowCascadePhase:
      return m_dCascadePhase;
    case rowCascadeAmplitude:
      return m_dCascadeAmplitude;
    case rowTime:
      return m_dTime;
    default:
      break;
  }
  const float* field = WaveField(index);
  // A direction row has no single number and reads as 0.
  return field != nullptr && (index - kSimpleRowCount) % 4 != kDirectionField ? *field : 0.0;
}

int32_t S3DSimpleWaterShaderController::GetIntegerParameter(uint32_t index) {
  return index == rowSeed ? m_nSeed : 0;
}

bool S3DSimpleWaterShaderController::GetBooleanParameter(uint32_t index) { return index == rowSimple && m_bSimple; }

const char16_t* S3DSimpleWaterShaderController::GetCommandParameter(uint32_t index) {
  if (index == rowTimeMethod) {
    return m_nTimeMethod >= 0 && m_nTimeMethod <= timeByParameter ? kTimeMethods[m_nTimeMethod] : nullptr;
  }
  return S3DCommonShaderController::GetCommandParameter(index);
}

uint32_t S3DSimpleWaterShaderController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  const float* field = WaveField(index);
  if (field == nullptr || (index - kSimpleRowCount) % 4 != kDirectionField) {
    return 0;
  }
  constexpr uint32_t kBytes = 2 * sizeof(double);
  // A null buffer asks for the size: the answer is 16, two doubles. A buffer of another size gets
  // nothing and returns 0.
  if (buffer == nullptr) {
    return kBytes;
  }
  if (bytes != kBytes) {
    return 0;
  }
  // Stored as floats but exchanged as doubles, the form of a two-component vector row.
  const double direction[2] = {field[0], field[1]};
  std::memcpy(buffer, direction, kBytes);
  return kBytes;
}

void S3DSimpleWaterShaderController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index == rowRotation) {
    m_rotation = value;
  }
}

void S3DSimpleWaterShaderController::SetScalarParameter(uint32_t index, double value) {
  // In row order from rowAmplitudeScale to rowCascadeAmplitude: index 5 is entry 2, the wave speed
  // scale.
  double* fields[] = {&m_dAmplitudeScale, &m_dWavelengthScale, &m_dWaveSpeedScale,
                      &m_dCascadeFarZ,    &m_dCascadePhase,    &m_dCascadeAmplitude};
  if (index >= rowAmplitudeScale && index <= rowCascadeAmplitude) {
    *fields[index - rowAmplitudeScale] = value;
    return;
  }
  if (index == rowTime) {
    // Accepted under every time method. By timer the clock runs on from this value; by frame the
    // next OnUpdateFrame replaces it.
    m_dTime = value;
    return;
  }
  float* field = WaveField(index);
  if (field != nullptr && (index - kSimpleRowCount) % 4 != kDirectionField) {
    *field = static_cast<float>(value);
  }
}

void S3DSimpleWaterShaderController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index != rowSeed) {
    return;
  }
  m_nSeed = value;
  // In detailed mode the new seed is just remembered, so edited waves survive; it takes effect on
  // the return to simple mode.
  if (m_bSimple) {
    EnterSimpleMode();
  }
}

void S3DSimpleWaterShaderController::SetBooleanParameter(uint32_t index, bool value) {
  if (index != rowSimple) {
    return;
  }
  // Writing the mode it already has leaves the per-wave rows and their
  // sequencers alone (a sequencer may write it every frame).
  if (value) {
    m_bSimple = true;
    EnterSimpleMode();
  } else if (m_bSimple) {
    m_bSimple = false;
    EnterDetailedMode();
  }
}

void S3DSimpleWaterShaderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index != rowTimeMethod) {
    S3DCommonShaderController::SetCommandParameter(index, text);
    return;
  }
  const int row = FindRowByName(kTimeMethods, text);
  // An unknown name leaves the time method as it was.
  if (row >= 0) {
    m_nTimeMethod = row;
  }
}

uint32_t S3DSimpleWaterShaderController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  float* field = WaveField(index);
  if (field == nullptr || (index - kSimpleRowCount) % 4 != kDirectionField) {
    return 0;
  }
  constexpr uint32_t kBytes = 2 * sizeof(double);
  // The same size protocol as in GetBinaryParameter; a null source changes nothing.
  if (data == nullptr) {
    return kBytes;
  }
  if (bytes != kBytes) {
    return 0;
  }
  double direction[2];
  std::memcpy(direction, data, kBytes);
  // The pair is stored as given, without being scaled to unit length.
  field[0] = static_cast<float>(direction[0]);
  field[1] = static_cast<float>(direction[1]);
  return kBytes;
}

bool S3DSimpleWaterShaderController::GetParameterEnumeration(uint32_t index,
                                                             SSystem::SObjectArray<SSystem::SString>& names) {
  if (index != rowTimeMethod) {
    return S3DCommonShaderController::GetParameterEnumeration(index, names);
  }
  for (unsigned i = 0; kTimeMethods[i] != nullptr; ++i) {
    names.Add(new SSystem::SString(kTimeMethods[i]));
  }
  return true;
}

bool S3DSimpleWaterShaderController::IsParameterValidation(uint32_t index) {
  if (index >= kSimpleRowCount) {
    return !m_bSimple;
  }
  // The time row counts as valid just when it drives the clock; under the other methods the clock
  // overwrites or advances it.
  return index != rowTime || m_nTimeMethod == timeByParameter;
}

const char16_t* S3DSimpleWaterShaderController::GetCategoryName(uint32_t category) {
  if (category == 0) {
    return u"基本設定";
  }
  return category == 1 ? u"詳細設定" : nullptr;
}

// ---- clock

void S3DSimpleWaterShaderController::OnUpdate(S3DScene*, Composer::ItemSerializer*, uint32_t elapsedMs) {
  if (m_nTimeMethod == timeByTimer) {
    // Division by a double keeps the fraction: 16 ms add 0.016 s.
    m_dTime += elapsedMs / 1000.0;
  }
}

void S3DSimpleWaterShaderController::OnUpdateFrame(Composer::ItemSerializer* item, double frame, int32_t mode) {
  // Mode 3 is the seek that restarts the timer clock. Other modes leave the accumulated time
  // alone.
  if (m_nTimeMethod == timeByTimer && mode == 3) {
    m_dTime = 0.0;
    return;
  }
  if (m_nTimeMethod != timeByFrame) {
    return;
  }
  Composer::Composition* composition = item != nullptr ? item->GetComposition() : nullptr;
  Composer::CompositionInfo* info = composition != nullptr ? composition->GetInfo() : nullptr;
  // Without a composition, or with a rate of 0 that would divide by zero, the clock stands at 0.
  if (info == nullptr || info->m_nFramesPerSecond == 0) {
    m_dTime = 0.0;
    return;
  }
  // Frame 45 at 30 frames per second and frame scale 1 is 1.5 seconds.
  m_dTime = static_cast<double>(info->m_nFrameScale) * frame / static_cast<double>(info->m_nFramesPerSecond);
}

// ---- drawing

void S3DSimpleWaterShaderController::ApplyShader(S3DScene*, int, S3DRenderContextInterface* context) {
  S3DRenderDevice* device = context != nullptr ? context->GetRenderDevice(0, 0) : nullptr;
  // The program belongs to one device, so a change of device fetches it anew. A null context leads
  // to a null device and to the return inside this block, so the code after it can use the
  // context. A failed build leaves null behind and is tried again on the next draw.
  if (m_pCachedProgram == nullptr || device != m_pCachedDevice) {
    m_pCachedDevice = device;
    m_pCachedProgram = nullptr;
    if (device == nullptr) {
      return;
    }
    m_pCachedProgram = device->BuildCustomShader(u"SIMPLE_WATER", nullptr, nullptr, nullptr);
  }
  auto* water = vkl_cast<S3DSimpleWaterShaderInterface>(m_pCachedProgram);
  if (water == nullptr) {
    return;
  }
  float block[kBlockFloats];
  BuildParameterBlock(block);
  S3DSimpleWaterShaderInterface::WaveParameters parameters{};
  static_assert(sizeof parameters == sizeof block, "the block is the interface's record");
  // The block is copied as a whole, so the order of the floats in BuildParameterBlock must be the
  // order of the record's members; the assertion above checks the size alone.
  std::memcpy(&parameters, block, sizeof block);
  // The program is shared by every item of the device: its values and
  // their store into this context go together.
  context->AttachCustomShader(m_pCachedProgram);
  SSystem::SCriticalSection::Scope hold(water->GetParameterLock());
  water->SetWaves(parameters);
  water->StoreUniformsTo(context);
}

}  // namespace ZorvikGL
