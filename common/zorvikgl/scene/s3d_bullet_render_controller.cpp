// ZorvikGL::S3DBulletRenderController: beams, tubes and lightning strands
// of bullets, built into a mesh buffer.
#include "common/zorvikgl/scene/s3d_bullet_render_controller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_vertex_buffer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_path.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_item_serializer.h"
#include "common/zorvikgl/scene/s3d_mesh_buffer_item_serializer.h"
#include "common/zorvikgl/zgl_color.h"

namespace ZorvikGL {

// Turns bullet trails into textured strips, flat bands or tubes, and adds them to the first slot
// of a dynamic mesh buffer. When the strand count is above zero, a bullet is drawn as jagged
// strands instead of its plain trail; those strands are grown on update and kept in an attachment
// on the bullet. In a frame, the prepare step fixes which strand slots belong to this controller,
// the update step grows them, and the draw step fills shared scratch arrays strip by strip and
// passes them to the band or tube builder. The parameter setters and the drawing work under the
// same lock, since a draw uses the settings and colour level arrays in place. The target is named
// by an item path and held as a reference, which is bound again when the path changes or
// references are resolved.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DBulletRenderController, "ZorvikGL::S3DBulletRenderController",
                               &S3DBulletItemInterface::BulletController::m_RuntimeClass,
                               &S3DBulletRenderController::CreateObject)
VKL_IMPLEMENT_RUNTIME_CLASS(S3DBulletRenderController::ThunderInstance,
                            "ZorvikGL::S3DBulletRenderController::ThunderInstance", VKLObject)

const char16_t* const S3DBulletRenderController::kShapeNames[2] = {u"band", u"tube"};

namespace {

// Only points nearer than this take part in finding the point nearest to
// the camera.
constexpr double kBeamFarDistance = 1e10;

// One row of the initial colour ramp. Both colours are packed words; the top byte of the
// multiplier is the level's opacity.
struct BeamDefaultLevel {
  float position;
  uint32_t mul, add;
};
// The adder loses one byte per level while the multiplier stays full, so the ramp goes from
// saturated to plain colour. The last multiplier, 0x00FFFFFF, has opacity 0 and fades the ramp
// out.
constexpr BeamDefaultLevel kBeamDefaultLevels[4] = {
    {0.0f, 0xFFFFFFFFu, 0x00FFFFFFu},
    {0.25f, 0xFFFFFFFFu, 0x0000FFFFu},
    {0.5f, 0xFFFFFFFFu, 0x000000FFu},
    {1.0f, 0x00FFFFFFu, 0x00000000u},
};

// Packs an opacity of 0 to 1 into the top byte: 0.5 gives 127.5, rounds to 128 and returns
// 0x80000000. Clamping comes before the conversion because casting an out-of-range double to an
// integer is undefined.
uint32_t BeamAlphaByte(double value) {
  // Not a number counts as transparent.
  const double scaled = std::isnan(value) ? 0.0 : std::clamp(std::round(value * 255.0), 0.0, 255.0);
  return uint32_t(scaled) << 24;
}

// Replaces the low 24 bits and keeps the top byte. Opacity and colour are separate rows over one
// packed word, so setting either must leave the other alone.
uint32_t BeamWithChannels(uint32_t colour, const S3DVector& value) {
  uint32_t packed = 0;
  ZGLColor::FromVector(packed, value);
  return (colour & 0xFF000000u) | (packed & 0x00FFFFFFu);
}

S3DVector BeamChannels(uint32_t colour) {
  S3DVector out;
  return ZGLColor::ToVector(out, colour);
}

// Not a number compares false with both bounds and would pass through std::clamp unchanged, hence
// the test before it.
double BeamClamped01(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

S3DFloatVector BeamUnit(const S3DFloatVector& v) {
  S3DFloatVector out;
  return v.NormalizeTo(out);
}

}  // namespace

// What every strip of one draw shares.
struct S3DBulletRenderController::DrawSetup {
  // Borrowed from the target's slot, not owned; it is used while OnDrawBullets holds the target's
  // item lock.
  S3DVertexBufferInterface* buffer = nullptr;
  S3DMatrix matrix;
  S3DVector translation;
  // Camera position in the target's space, so that it can be compared directly with the
  // transformed strip points.
  S3DVector eye;
  S3DFloatVector forward{0.0f, 0.0f, 1.0f};
  // Both styles are templates filled once per draw. The builders copy them and set the copy's
  // vOrigin, which differs from bullet to bullet.
  S3DMeshShaper::RIBBON_STYLE band{};
  S3DMeshShaper::TUBE_STYLE tube{};
  // Vertices left for the whole draw, shared by all its bullets and strands rather than granted to
  // each strip.
  uint64_t budget = SSystem::kMaxGeneratedVertices;

  // Rotates and translates in double and narrows to float last, so large world coordinates that
  // cancel against the translation lose less precision.
  S3DVertexPosition ToTarget(double x, double y, double z) const {
    S3DVector out;
    matrix.TransformVector(out, {x, y, z});
    return {float(out.x + translation.x), float(out.y + translation.y), float(out.z + translation.z), 0.0f};
  }
  // The strip's vertices when the draw may still write them.
  bool Take(uint64_t vertices) {
    // A strip is granted whole or not at all, and a refusal costs nothing: with 10 left, a request
    // for 14 fails and a following one for 7 still succeeds, leaving 3. Testing first also keeps
    // the unsigned subtraction from wrapping.
    if (vertices > budget) {
      return false;
    }
    budget -= vertices;
    return true;
  }
};

// ---- ThunderInstance

S3DBulletRenderController::ThunderInstance::Strand& S3DBulletRenderController::ThunderInstance::At(uint32_t s) {
  // Growing creates a missing strand here, whereas drawing uses Find and skips it, so drawing does
  // not add strands.
  if (Strand* strand = Find(s)) {
    return *strand;
  }
  auto* strand = new Strand;
  m_arrayStrands.SetAt(s, strand);
  return *strand;
}

// ---- construction

S3DBulletRenderController::S3DBulletRenderController() : BulletController(u"beam_renderer") {
  using C = S3DSceneComposer;
  // The descriptors are added in the order of the row numbers that the accessors switch on. Moving
  // one without its row constant would tie a name to another setting.
  const uint32_t thunder = C::attrCategory1;
  const uint32_t colours = C::attrConstant2;
  AddParameterDescriptor(u"render_target", C::typeCommand, C::attrStringEnumeration, u"render target");
  // Carries attrDynamicValidation because the shape decides which other rows IsParameterValidation
  // accepts.
  AddParameterDescriptor(u"shape_type", C::typeCommand,
                         C::attrConstant | C::attrStringEnumeration | C::attrDynamicValidation, u"shape");
  AddParameterDescriptor(u"u_scale", C::typeScalar, 0, u"texture x scale");
  AddParameterDescriptor(u"v_scale", C::typeScalar, 0, u"texture y scale");
  AddParameterDescriptor(u"v_speed", C::typeScalar, 0, u"texture y scroll speed");
  AddParameterDescriptor(u"z_bias", C::typeScalar, 0, u"depth bias");
  AddParameterDescriptor(u"top_cap", C::typeBoolean, 0, u"head cap");
  AddParameterDescriptor(u"tail_cap", C::typeBoolean, 0, u"tail cap");
  AddParameterDescriptor(u"h_division", C::typeInteger, 0, u"divisions around the tube");
  AddParameterDescriptor(u"cap_division", C::typeInteger, 0, u"divisions of a cap");
  AddParameterDescriptor(u"top_alpha", C::typeScalar, 0, u"opacity at the head");
  AddParameterDescriptor(u"tail_alpha", C::typeScalar, 0, u"opacity at the end");
  AddParameterDescriptor(u"top_thickness", C::typeScalar, 0, u"thickness at the head");
  AddParameterDescriptor(u"head_thickness", C::typeScalar, 0, u"thickness at the head index");
  AddParameterDescriptor(u"head_index", C::typeInteger, 0, u"head index");
  AddParameterDescriptor(u"tail_thickness", C::typeScalar, 0, u"thickness where the tail starts");
  AddParameterDescriptor(u"tail_index", C::typeInteger, 0, u"tail index");
  AddParameterDescriptor(u"end_thickness", C::typeScalar, 0, u"thickness at the end");
  AddParameterDescriptor(u"end_index", C::typeInteger, 0, u"length in trail points");
  AddParameterDescriptor(u"thunder_count", C::typeInteger, thunder, u"lightning strands");
  AddParameterDescriptor(u"thunder_joint_amp", C::typeScalar, thunder, u"zigzag amplitude");
  AddParameterDescriptor(u"thunder_joint", C::typeScalar, thunder, u"zigzag joint length");
  AddParameterDescriptor(u"thunder_wave_amp", C::typeScalar, thunder, u"wave amplitude");
  AddParameterDescriptor(u"thunder_wave_len", C::typeScalar, thunder, u"wave length");
  AddParameterDescriptor(u"base_color_alpha", C::typeScalar, colours | C::attrUIScalarSlider, u"base opacity",
                         nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"base_color_mul", C::typeColor, colours, u"base colour multiplier");
  AddParameterDescriptor(u"base_color_add", C::typeColor, colours, u"base colour adder");
  AddParameterDescriptor(u"color_division", C::typeInteger, colours | C::attrDynamicValidation, u"colour levels");
  // Must follow the fixed rows, because it cuts the descriptors back to rowFirstLevel and appends
  // the level rows there. It must precede the loop, because it gives the level arrays their four
  // elements.
  SetColorDivision(4);
  for (uint32_t k = 0; k < 4; ++k) {
    m_arrayLevelPositions[k] = kBeamDefaultLevels[k].position;
    m_arrayLevels[k] = {kBeamDefaultLevels[k].mul, kBeamDefaultLevels[k].add};
  }
}

S3DBulletRenderController::~S3DBulletRenderController() = default;

VKLObject* S3DBulletRenderController::CreateObject() {
  return static_cast<S3DSceneComposer::Controller*>(new S3DBulletRenderController);
}

// ---- colour levels

const char16_t* S3DBulletRenderController::LevelText(uint32_t slot) {
  // Each level has eight texts, a name and a caption for each of its four rows. Slot 10 is 10 % 8
  // = 2 and 10 / 8 = 1, which gives "color_alpha1".
  static const char16_t* const kFormats[8] = {u"color_level%d", u"level %d position", u"color_alpha%d",
                                               u"level %d opacity",  u"color_mul%d",       u"level %d multiplier",
                                               u"color_add%d",       u"level %d adder"};
  // Texts are made in slot order up to the one asked for and are kept when the number of levels
  // falls. The array holds pointers to the strings, so its growth does not move a text handed out
  // earlier.
  while (m_arrayLevelTexts.GetLength() <= slot) {
    const uint32_t next = m_arrayLevelTexts.GetLength();
    auto* text = new SSystem::SString;
    text->Format(kFormats[next % 8], int32_t(next / 8));
    m_arrayLevelTexts.Add(text);
  }
  return m_arrayLevelTexts[slot]->GetString();
}

void S3DBulletRenderController::SetColorDivision(uint32_t n) {
  using C = S3DSceneComposer;
  // A count above the limit is ignored and leaves rows and levels as they were. Zero is accepted
  // and leaves no level rows.
  if (n > SSystem::kMaxBeamColorLevels) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  // All level rows are rebuilt, not just the difference. Going from 4 levels to 2 drops sixteen
  // rows and adds eight.
  TruncateParameterDescriptors(rowFirstLevel);
  // Both arrays are indexed by the same level number and must keep the same length.
  m_arrayLevels.SetLength(n);
  m_arrayLevelPositions.SetLength(n);
  const uint32_t scalar = C::attrConstant2 | C::attrUIScalarSlider;
  for (uint32_t k = 0; k < n; ++k) {
    // Steps by eight texts per level, though only four rows are added, because each row uses two
    // texts.
    const uint32_t s = 8 * k;
    AddParameterDescriptor(LevelText(s), C::typeScalar, scalar, LevelText(s + 1), nullptr, 0.0, 1.0);
    AddParameterDescriptor(LevelText(s + 2), C::typeScalar, scalar, LevelText(s + 3), nullptr, 0.0, 1.0);
    AddParameterDescriptor(LevelText(s + 4), C::typeColor, C::attrConstant2, LevelText(s + 5));
    AddParameterDescriptor(LevelText(s + 6), C::typeColor, C::attrConstant2, LevelText(s + 7));
  }
}

// ---- parameters

S3DVector S3DBulletRenderController::GetVectorParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowBaseColorMul: return BeamChannels(m_nBaseMul);
    case rowBaseColorAdd: return BeamChannels(m_nBaseAdd);
    default: break;
  }
  // The offset from the first level row splits into level and field: with four rows per level,
  // offset 6 is level 1, field 2, its multiplier. Fields 0 and 1 are scalars and fall through to
  // the base class. The upper bound follows the current level count, so rows of removed levels do
  // not reach the arrays.
  if (index >= rowFirstLevel && index < rowFirstLevel + kRowsPerLevel * GetColorDivision()) {
    const S3DVertexColorPair& level = m_arrayLevels[(index - rowFirstLevel) / kRowsPerLevel];
    switch ((index - rowFirstLevel) % kRowsPerLevel) {
      case 2: return BeamChannels(level.rgbMul);
      case 3: return BeamChannels(level.rgbAdd);
      default: break;
    }
  }
  return BulletController::GetVectorParameter(index);
}

double S3DBulletRenderController::GetScalarParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowUScale: return m_dUScale;
    case rowVScale: return m_dVScale;
    case rowVSpeed: return m_dVSpeed;
    case rowZBias: return m_dZBias;
    case rowTopAlpha: return m_dTopAlpha;
    case rowTailAlpha: return m_dTailAlpha;
    case rowTopThickness: return m_dTopThickness;
    case rowHeadThickness: return m_dHeadThickness;
    case rowTailThickness: return m_dTailThickness;
    case rowEndThickness: return m_dEndThickness;
    case rowThunderJointAmp: return m_dJointAmp;
    case rowThunderJoint: return m_dJointLength;
    case rowThunderWaveAmp: return m_dWaveAmp;
    case rowThunderWaveLength: return m_dWaveLength;
    // Opacity is stored in eight bits, so it reads back in steps of 1/255: a value set as 0.5
    // returns 128 / 255, about 0.502.
    case rowBaseColorAlpha: return double(m_nBaseMul >> 24) / 255.0;
    default: break;
  }
  if (index >= rowFirstLevel && index < rowFirstLevel + kRowsPerLevel * GetColorDivision()) {
    const uint32_t k = (index - rowFirstLevel) / kRowsPerLevel;
    switch ((index - rowFirstLevel) % kRowsPerLevel) {
      case 0: return m_arrayLevelPositions[k];
      case 1: return double(m_arrayLevels[k].rgbMul >> 24) / 255.0;
      default: break;
    }
  }
  return BulletController::GetScalarParameter(index);
}

int32_t S3DBulletRenderController::GetIntegerParameter(uint32_t index) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowHDivision: return int32_t(m_nHDivision);
    case rowCapDivision: return int32_t(m_nCapDivision);
    case rowHeadIndex: return int32_t(m_nHeadIndex);
    case rowTailIndex: return int32_t(m_nTailIndex);
    case rowEndIndex: return int32_t(m_nEndIndex);
    case rowThunderCount: return int32_t(m_nStrandCount.load(std::memory_order_relaxed));
    case rowColorDivision: return int32_t(GetColorDivision());
    default: return BulletController::GetIntegerParameter(index);
  }
}

bool S3DBulletRenderController::GetBooleanParameter(uint32_t index) {
  switch (index) {
    case rowTopCap: return m_flagTopCap;
    case rowTailCap: return m_flagTailCap;
    default: return BulletController::GetBooleanParameter(index);
  }
}

const char16_t* S3DBulletRenderController::GetCommandParameter(uint32_t index) {
  switch (index) {
    case rowRenderTarget: return m_strTarget.GetString();
    case rowShapeType: return kShapeNames[m_nShape];
    default: return BulletController::GetCommandParameter(index);
  }
}

void S3DBulletRenderController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowBaseColorMul: m_nBaseMul = BeamWithChannels(m_nBaseMul, value); return;
    case rowBaseColorAdd: m_nBaseAdd = BeamWithChannels(m_nBaseAdd, value); return;
    default: break;
  }
  if (index >= rowFirstLevel && index < rowFirstLevel + kRowsPerLevel * GetColorDivision()) {
    S3DVertexColorPair& level = m_arrayLevels[(index - rowFirstLevel) / kRowsPerLevel];
    switch ((index - rowFirstLevel) % kRowsPerLevel) {
      case 2: level.rgbMul = BeamWithChannels(level.rgbMul, value); return;
      case 3: level.rgbAdd = BeamWithChannels(level.rgbAdd, value); return;
      default: break;
    }
  }
  BulletController::SetVectorParameter(index, value);
}

void S3DBulletRenderController::SetScalarParameter(uint32_t index, double value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowUScale: m_dUScale = value; return;
    case rowVScale: m_dVScale = value; return;
    case rowVSpeed: m_dVSpeed = value; return;
    case rowZBias: m_dZBias = value; return;
    // The two end opacities are clamped when stored, which lets GetProfile blend with them without
    // checking. Thicknesses are stored as given.
    case rowTopAlpha: m_dTopAlpha = BeamClamped01(value); return;
    case rowTailAlpha: m_dTailAlpha = BeamClamped01(value); return;
    case rowTopThickness: m_dTopThickness = value; return;
    case rowHeadThickness: m_dHeadThickness = value; return;
    case rowTailThickness: m_dTailThickness = value; return;
    case rowEndThickness: m_dEndThickness = value; return;
    case rowThunderJointAmp: m_dJointAmp = value; return;
    case rowThunderJoint: m_dJointLength = value; return;
    case rowThunderWaveAmp: m_dWaveAmp = value; return;
    case rowThunderWaveLength: m_dWaveLength = value; return;
    // Replaces the top byte only; the low 24 bits belong to the base multiplier colour row.
    case rowBaseColorAlpha: m_nBaseMul = (m_nBaseMul & 0x00FFFFFFu) | BeamAlphaByte(value); return;
    default: break;
  }
  if (index >= rowFirstLevel && index < rowFirstLevel + kRowsPerLevel * GetColorDivision()) {
    const uint32_t k = (index - rowFirstLevel) / kRowsPerLevel;
    switch ((index - rowFirstLevel) % kRowsPerLevel) {
      case 0: m_arrayLevelPositions[k] = float(value); return;
      case 1: m_arrayLevels[k].rgbMul = (m_arrayLevels[k].rgbMul & 0x00FFFFFFu) | BeamAlphaByte(value); return;
      default: break;
    }
  }
  BulletController::SetScalarParameter(index, value);
}

void S3DBulletRenderController::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowColorDivision) {
    // An unchanged count is skipped so that the level rows are not torn down and rebuilt for
    // nothing. SetColorDivision does its own locking and range check.
    if (value >= 0 && uint32_t(value) != GetColorDivision()) {
      SetColorDivision(uint32_t(value));
    }
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Rejects negative values before the unsigned comparison. A rejected value leaves the previous
  // setting in place instead of being clamped to the limit.
  auto within = [value](uint32_t cap) { return value >= 0 && uint32_t(value) <= cap; };
  switch (index) {
    case rowHDivision:
      m_nHDivision = within(SSystem::kMaxBeamTubeDivisions) ? uint32_t(value) : m_nHDivision;
      return;
    case rowCapDivision:
      m_nCapDivision = within(SSystem::kMaxBeamTubeDivisions) ? uint32_t(value) : m_nCapDivision;
      return;
    case rowThunderCount:
      if (within(SSystem::kMaxBeamStrands)) {
        // Stored atomically because other controllers read this count in OnPrepareUpdate without
        // taking this controller's lock.
        m_nStrandCount.store(uint32_t(value), std::memory_order_relaxed);
      }
      return;
    case rowHeadIndex: m_nHeadIndex = uint32_t(value); return;
    case rowTailIndex: m_nTailIndex = uint32_t(value); return;
    case rowEndIndex: m_nEndIndex = uint32_t(value); return;
    default: BulletController::SetIntegerParameter(index, value);
  }
}

void S3DBulletRenderController::SetBooleanParameter(uint32_t index, bool value) {
  SSystem::SCriticalSection::Scope lock(m_lock);
  switch (index) {
    case rowTopCap: m_flagTopCap = value; return;
    case rowTailCap: m_flagTailCap = value; return;
    default: BulletController::SetBooleanParameter(index, value);
  }
}

void S3DBulletRenderController::SetCommandParameter(uint32_t index, const char16_t* text) {
  // A null text is treated as empty, which for the render target means having none.
  const SSystem::SString value(text != nullptr ? text : u"");
  switch (index) {
    case rowRenderTarget:
      // Setting the same path again does not trigger a new lookup.
      if (m_strTarget.Compare(value.GetString()) != 0) {
        SSystem::SCriticalSection::Scope lock(m_lock);
        m_strTarget = value;
        // The new path is kept even if it does not resolve now; ResolveReferences can bind it
        // later. ResolveTarget takes m_lock again, so the lock has to allow nested entry by one
        // thread.
        ResolveTarget();
      }
      return;
    case rowShapeType:
      // An unknown name matches nothing and keeps the current shape, so m_nShape stays a valid
      // index into kShapeNames.
      for (int32_t shape = 0; shape < 2; ++shape) {
        if (value.Compare(kShapeNames[shape]) == 0) {
          SSystem::SCriticalSection::Scope lock(m_lock);
          m_nShape = shape;
        }
      }
      return;
    default: BulletController::SetCommandParameter(index, text);
  }
}

bool S3DBulletRenderController::GetParameterEnumeration(uint32_t index,
                                                        SSystem::SObjectArray<SSystem::SString>& names) {
  switch (index) {
    case rowRenderTarget: {
      auto* owner = vkl_cast<ItemSerializer>(GetOwner());
      // Without an owner or a composition the list gets no names, but the call still returns true
      // because the row is an enumeration.
      if (Composition* composition = owner != nullptr ? owner->GetComposition() : nullptr) {
        composition->ListItemPaths(names, &S3DMeshBufferItemSerializer::m_RuntimeClass, nullptr);
      }
      return true;
    }
    case rowShapeType:
      for (const char16_t* name : kShapeNames) {
        names.Add(new SSystem::SString(name));
      }
      return true;
    default: return BulletController::GetParameterEnumeration(index, names);
  }
}

bool S3DBulletRenderController::IsParameterValidation(uint32_t index) {
  // A band takes its colours from the level rows, so the base colour rows are rejected for it.
  if (m_nShape == shapeBand) {
    return index != rowHDivision && index != rowCapDivision && index != rowBaseColorAlpha &&
           index != rowBaseColorMul && index != rowBaseColorAdd;
  }
  // A tube is coloured by the base colour and has no levels. The single comparison rejects the
  // level count and all level rows together, which relies on them being the last rows.
  return index != rowZBias && index != rowCapDivision && index < rowColorDivision;
}

const char16_t* S3DBulletRenderController::GetCategoryName(uint32_t category) {
  switch (category) {
    case 0: return u"shape settings";
    case 1: return u"thunder settings";
    case 2: return u"beam colour settings";
    default: return nullptr;
  }
}

// ---- the target

S3DMeshBufferItemSerializer* S3DBulletRenderController::GetMeshBuffer() const {
  // The path may lead to an item of another type; the cast then gives null, and OnDrawBullets
  // draws nothing.
  ItemSerializer* item = m_refTarget.Get();
  return item != nullptr ? vkl_cast<S3DMeshBufferItemSerializer>(item) : nullptr;
}

bool S3DBulletRenderController::BindTarget(Composition* composition) {
  // An empty path is a valid choice: it clears the reference and reports success. A path that is
  // set but has no composition to search also clears the reference, but reports failure.
  if (m_strTarget.IsEmpty()) {
    m_refTarget = nullptr;
    return true;
  }
  if (composition == nullptr) {
    m_refTarget = nullptr;
    return false;
  }
  return zglResolveItemPath(composition, m_strTarget, m_refTarget);
}

bool S3DBulletRenderController::ResolveTarget() {
  auto* owner = vkl_cast<ItemSerializer>(GetOwner());
  SSystem::SCriticalSection::Scope lock(m_lock);
  return BindTarget(owner != nullptr ? owner->GetComposition() : nullptr);
}

uint32_t S3DBulletRenderController::ResolveReferences(Composition* composition, ItemSerializer* item,
                                                      uint32_t flags) {
  uint32_t result = BulletController::ResolveReferences(composition, item, flags);
  SSystem::SCriticalSection::Scope lock(m_lock);
  // Bit 0x2 of the flags requests the binding, and the same bit in the result reports that it
  // failed. Without the request the current target is left untouched.
  if ((flags & 0x2) != 0 && !BindTarget(composition)) {
    result |= 0x2;
  }
  return result;
}

// ---- strands

S3DBulletRenderController::ThunderInstance* S3DBulletRenderController::FindThunderInstance(Bullet* bullet) {
  // A bullet carries one ThunderInstance shared by all controllers of this kind; they keep apart
  // by slot offset, not by owner. The first match is therefore the right one.
  for (uint32_t i = 0; i < bullet->attachmentCount; ++i) {
    if (auto* instance = vkl_cast<ThunderInstance>(bullet->attachments[i])) {
      return instance;
    }
  }
  return nullptr;
}

void S3DBulletRenderController::OnPrepareUpdate(S3DBulletItemInterface* pool, float, Bullet**, uint32_t) {
  if (IsDisabled() || m_nStrandCount.load(std::memory_order_relaxed) == 0) {
    return;
  }
  // Adds up the strand counts of the controllers listed before this one. If those have 3 and 2
  // strands, this one starts at slot 5. Disabled controllers are counted too, so switching one off
  // does not move the others to different slots.
  uint32_t offset = 0;
  for (uint32_t i = 0; i < pool->GetListenerCount(); ++i) {
    S3DBulletItemInterface::BulletListener* listener = pool->GetListener(i);
    if (listener == this) {
      break;
    }
    if (auto* other = vkl_cast<S3DBulletRenderController>(listener)) {
      offset += other->m_nStrandCount.load(std::memory_order_relaxed);
    }
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  m_nStrandOffset = offset;
}

void S3DBulletRenderController::OnUpdateBullets(S3DBulletItemInterface* pool, float seconds, Bullet** bullets,
                                                uint32_t count) {
  if (IsDisabled() || m_nStrandCount.load(std::memory_order_relaxed) == 0 || bullets == nullptr) {
    return;
  }
  // Held across the whole loop because growing reads the strand settings and advances the shared
  // random state.
  SSystem::SCriticalSection::Scope lock(m_lock);
  for (uint32_t k = 0; k < count; ++k) {
    if (bullets[k] != nullptr) {
      GrowStrands(bullets[k], pool, seconds);
    }
  }
}

void S3DBulletRenderController::GrowStrands(Bullet* b, S3DBulletItemInterface* pool, float seconds) {
  // The step comes first because the state flags tested below and in GrowStrand are read after it.
  pool->StepBullet(b, seconds);
  if ((b->state & S3DBulletItemInterface::stateStepped) == 0) {
    return;
  }
  ThunderInstance* instance = FindThunderInstance(b);
  ThunderInstance* unattached = nullptr;
  if (instance == nullptr) {
    instance = new ThunderInstance;
    // Once attached, the instance stays with the bullet and is found again next frame. Otherwise
    // it remains owned here and is deleted at the end of this method.
    if (!b->Attach(instance)) {
      // All eight slots are taken: the strands grow for this frame only.
      unattached = instance;
    }
  }
  // Strand dimensions are relative to the bullet's thickness: a joint length of 2 on a bullet of
  // thickness 3 becomes 6.
  const double t = b->thickness;
  const S3DMeshShaper::THUNDER_SHAPE shape{m_dJointAmp * t, m_dJointLength * t, m_dWaveAmp * t, m_dWaveLength * t};
  const uint32_t strands = m_nStrandCount.load(std::memory_order_relaxed);
  for (uint32_t j = 0; j < strands; ++j) {
    GrowStrand(instance->At(m_nStrandOffset + j), b, shape);
  }
  // Null in the attached case, where the delete does nothing.
  delete unattached;
}

void S3DBulletRenderController::GrowStrand(S3DMeshShaper::ThunderContext& path, Bullet* b,
                                           const S3DMeshShaper::THUNDER_SHAPE& shape) {
  // The trail holds trailCount + 1 points, so index trailCount is valid, and even a count of zero
  // leaves one point to start from.
  const S3DVector* trail = b->Trail();
  auto extend = [&](const S3DVector& p) {
    const double point[3] = {p.x, p.y, p.z};
    path.AddThunderPoint(m_nRandom, point, shape);
  };
  auto start = [&](const S3DVector& p) {
    const double point[3] = {p.x, p.y, p.z};
    path.InitThunderPath(m_nRandom, point, shape);
  };
  // A beam that was built in one go has no frame-by-frame history, so the strand is started afresh
  // and led through the whole trail. With trailCount 3 it starts at point 0 and extends to points
  // 1, 2 and 3.
  if ((b->state & S3DBulletItemInterface::stateBeamBuilt) != 0 && b->trailCount >= 1) {
    start(trail[0]);
    for (uint32_t i = 1; i <= b->trailCount; ++i) {
      extend(trail[i]);
    }
    return;
  }
  // Keeps the strand in step with a trail that lost a segment. This has to precede the empty test,
  // so that a strand left without points is started again below.
  if ((b->state & S3DBulletItemInterface::stateTrailShrunk) != 0) {
    path.DropFirstSegment();
  }
  if (path.m_points.GetLength() == 0) {
    // A new strand starts at the trail's last point and is joined to the current position if there
    // is a segment to cover. Later frames only append the position.
    start(trail[b->trailCount]);
    if (b->trailCount >= 1) {
      extend(b->position);
    }
    return;
  }
  extend(b->position);
}

// ---- the profile

S3DBulletRenderController::Profile S3DBulletRenderController::GetProfile(double x, uint32_t opacity) const {
  // Maps opacity 0 to 255 onto a scale of 1 to 256 and caps larger values. The sum is made in 64
  // bits so that the largest 32-bit opacity does not wrap to zero.
  const double a = double(std::min<uint64_t>(uint64_t(opacity) + 1, 256));
  auto factor = [x](double lower, double upper) {
    // An empty segment takes its upper end's values.
    return upper > lower ? (x - lower) / (upper - lower) : 1.0;
  };
  const double head = m_nHeadIndex, tail = m_nTailIndex, end = m_nEndIndex;
  // The segments are tested in order from the head, so a position exactly on a boundary belongs to
  // the earlier one. With head index 4, x = 1 gives t = 0.25; thickness going from 0 to 1 is then
  // 0.25, and a top opacity of 0 with bullet opacity 255 gives 0.25 * 256 = 64.
  if (head >= x) {
    const double t = factor(0.0, head);
    return {m_dTopThickness + t * (m_dHeadThickness - m_dTopThickness),
            int32_t(std::nearbyint(((1.0 - m_dTopAlpha) * t + m_dTopAlpha) * a))};
  }
  if (tail >= x) {
    // Between the head and tail indices only the thickness changes; opacity stays at its full
    // value.
    const double t = factor(head, tail);
    return {m_dHeadThickness + t * (m_dTailThickness - m_dHeadThickness), int32_t(a)};
  }
  if (end >= x) {
    const double t = factor(tail, end);
    // Fades towards the end: halfway, with a tail opacity of 0 and a = 256, the result is 128.
    return {m_dTailThickness + t * (m_dEndThickness - m_dTailThickness),
            int32_t(std::nearbyint((1.0 - (1.0 - m_dTailAlpha) * t) * a))};
  }
  // Beyond the end index the strip has no width. This is what cuts strands short, since
  // DrawStrands does not trim their points.
  return {0.0, int32_t(a)};
}

// ---- drawing

void S3DBulletRenderController::GrowArrays(uint32_t count) {
  // Scratch arrays reused by every strip and indexed together. A strip has to be built before the
  // next one overwrites them, and its own count tells how many entries are current.
  m_arrayPoints.Expand(count);
  m_arrayWidths.Expand(count);
  m_arrayOpacities.Expand(count);
  m_arrayAlphas.Expand(count);
}

void S3DBulletRenderController::PrepareDraw(DrawSetup& setup, S3DScene* scene, S3DMeshBufferItemSerializer* target) {
  setup.buffer = target->GetSlotBuffer(0);
  setup.matrix.SetIdentity();
  setup.translation = {0.0, 0.0, 0.0};
  target->GetTargetTransformation(setup.matrix, setup.translation);
  // The camera, turned into the target's space as the trails are.
  S3DVector eye{0.0, 0.0, 0.0};
  S3DVector forward{0.0, 0.0, 1.0};
  if (scene != nullptr) {
    eye = scene->m_vEyePoint;
    forward = {scene->m_matView.m31, scene->m_matView.m32, scene->m_matView.m33};
  }
  // The eye is a point and gets the translation. The view direction below goes through the matrix
  // alone and is normalised afterwards, because the matrix may scale it.
  const S3DVertexPosition mapped = setup.ToTarget(eye.x, eye.y, eye.z);
  setup.eye = {mapped.x, mapped.y, mapped.z};
  setup.matrix.MultiplyVector(forward);
  setup.forward = BeamUnit({float(forward.x), float(forward.y), float(forward.z)});

  // The style points into the level arrays instead of copying them, so m_lock must stay held until
  // the last strip is built; SetColorDivision could resize them otherwise.
  setup.band = {0u, float(m_dUScale), float(m_dVScale), 0.0f, float(m_dZBias), m_arrayLevels.GetData(),
                GetColorDivision(), m_arrayLevelPositions.GetData()};
  const uint32_t caps =
      (m_flagTopCap ? S3DMeshShaper::tubeStartCap : 0u) | (m_flagTailCap ? S3DMeshShaper::tubeEndCap : 0u);
  // Cap texture length follows the thicker end: thicknesses 2 and 1 with a y scale of 0.5 give
  // 1.0.
  const float capVLength = float(std::max(m_dTopThickness, m_dEndThickness) * m_dVScale);
  setup.tube = {caps, 1.0f, m_nHDivision, m_nCapDivision, float(m_dUScale), float(m_dVScale), 0.0f, 0.0f,
                capVLength, m_nBaseMul, m_nBaseAdd};
}

void S3DBulletRenderController::OnDrawBullets(S3DScene* scene, S3DBulletItemInterface*, Bullet** bullets,
                                              uint32_t count) {
  if (IsDisabled() || bullets == nullptr || count == 0) {
    return;
  }
  SSystem::SCriticalSection::Scope lock(m_lock);
  S3DMeshBufferItemSerializer* target = GetMeshBuffer();
  if (target == nullptr) {
    return;
  }
  // Taken after m_lock and held until the end of the draw, since the slot's buffer is used
  // throughout. Keep this order of the two locks.
  SSystem::SCriticalSection::Scope hold(target->GetItemLock());
  if (target->GetUpdateMode() != S3DMeshBufferItemSerializer::modeDynamic || target->GetMaterialCount() == 0 ||
      target->GetSlotBuffer(0) == nullptr) {
    return;
  }
  DrawSetup setup;
  PrepareDraw(setup, scene, target);
  // The strips are built in the target's space: the buffer's own
  // transformation is the identity while they are added.
  setup.buffer->PushTransformation();
  ZGLColorEffect effect{0xFFFFFFFFu, 0u};
  unsigned transparency = 0;
  S3DMatrix matrix;
  S3DVector translation;
  // Reads the current state first so that colour effect and transparency can be written back
  // unchanged; only the matrix and translation are replaced.
  setup.buffer->GetMatrixTransformation(&matrix, &translation, &effect, &transparency);
  matrix.SetIdentity();
  setup.buffer->SetMatrixTransformation(matrix, {0.0, 0.0, 0.0}, &effect, transparency);
  for (uint32_t k = 0; k < count; ++k) {
    // One trail segment means two points, the least a strip can be made of.
    if (bullets[k] != nullptr && bullets[k]->trailCount >= 1) {
      DrawOne(bullets[k], setup);
    }
  }
  setup.buffer->PopTransformation();
}

void S3DBulletRenderController::DrawOne(Bullet* b, DrawSetup& setup) {
  if (m_nStrandCount.load(std::memory_order_relaxed) > 0) {
    // With strands switched on, a bullet without an attachment draws nothing; it does not fall
    // back to its plain trail.
    if (ThunderInstance* instance = FindThunderInstance(b)) {
      DrawStrands(b, instance, setup);
    }
    return;
  }
  // Limits the strip to the points that exist: end index 10 with trailCount 3 gives 4 points. An
  // end index of 0 or 1 leaves too few, and the builders drop the strip.
  const uint32_t m = uint32_t(std::min<uint64_t>(m_nEndIndex, uint64_t(b->trailCount) + 1));
  GrowArrays(m);
  const S3DVector* trail = b->Trail();
  for (uint32_t i = 0; i < m; ++i) {
    m_arrayPoints[i] = setup.ToTarget(trail[i].x, trail[i].y, trail[i].z);
    const Profile p = GetProfile(double(i), b->opacity);
    m_arrayWidths[i] = float(p.width * b->thickness);
    m_arrayOpacities[i] = p.opacity;
  }
  BuildStrip(setup, m, b->age);
}

void S3DBulletRenderController::DrawStrands(Bullet* b, ThunderInstance* instance, DrawSetup& setup) {
  const uint32_t strands = m_nStrandCount.load(std::memory_order_relaxed);
  for (uint32_t j = 0; j < strands; ++j) {
    const ThunderInstance::Strand* path = instance->Find(m_nStrandOffset + j);
    const uint32_t n = path != nullptr ? path->m_points.GetLength() : 0;
    // A strand needs two points, and a parameter for each of them, because both arrays are read
    // with the same index.
    if (n <= 1 || path->m_parameters.GetLength() < n) {
      continue;
    }
    GrowArrays(n);
    for (uint32_t k = 0; k < n; ++k) {
      const S3DVertexPosition& q = path->m_points[k];
      m_arrayPoints[k] = setup.ToTarget(q.x, q.y, q.z);
      // Parameters count from the strand's start, while the profile counts from its head. With 5
      // source points, a parameter of 4.5 becomes 0.5, close to the head.
      const Profile p = GetProfile(double(path->m_nSourceCount) - path->m_parameters[k], b->opacity);
      m_arrayWidths[k] = float(p.width * b->thickness);
      m_arrayOpacities[k] = p.opacity;
    }
    BuildStrip(setup, n, b->age);
  }
}

void S3DBulletRenderController::BuildStrip(DrawSetup& setup, uint32_t count, float age) {
  // The scroll position is derived from the bullet's age, so nothing is stored between frames:
  // speed 0.5 at age 2 gives an origin of 1.0.
  const float vOrigin = float(m_dVSpeed * age);
  if (m_nShape == shapeTube) {
    BuildTube(setup, count, vOrigin);
  } else {
    BuildBand(setup, count, vOrigin);
  }
}

void S3DBulletRenderController::BuildBand(DrawSetup& setup, uint32_t count, float vOrigin) {
  const uint32_t n = setup.band.halfCount;
  // The levels are mirrored about a shared middle, so n levels give 2n - 1 vertices per point: 4
  // levels and 10 points take 70. The budget is asked last, so strips rejected for their size do
  // not use it up.
  if (count < 2 || n < 2 || !setup.Take(uint64_t(2 * n - 1) * count)) {
    return;
  }
  // The facing: from the camera to the strip's point nearest to it.
  double nearest = kBeamFarDistance;
  // Stays in use when no point is nearer than the limit, so the ribbon still gets a usable facing.
  S3DFloatVector facing = setup.forward;
  for (uint32_t i = 0; i < count; ++i) {
    const S3DVertexPosition& p = m_arrayPoints[i];
    const double dx = p.x - setup.eye.x, dy = p.y - setup.eye.y, dz = p.z - setup.eye.z;
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (d < nearest) {
      nearest = d;
      // The offset is not normalised before the view direction is added. If the camera sits
      // exactly on the point, the offset is zero and the view direction alone remains.
      facing = BeamUnit({float(dx) + setup.forward.x, float(dy) + setup.forward.y, float(dz) + setup.forward.z});
    }
  }
  for (uint32_t i = 0; i < count; ++i) {
    // Opacities are signed but the ribbon takes unsigned values; without the lower bound, -1 would
    // turn into a huge number.
    m_arrayAlphas[i] = uint32_t(std::max(m_arrayOpacities[i], 0));
  }
  S3DMeshShaper::RIBBON_STYLE style = setup.band;
  style.vOrigin = vOrigin;
  S3DMeshShaper::AddRibbon(setup.buffer, facing, style, count, m_arrayPoints.GetData(), m_arrayWidths.GetData(),
                    m_arrayAlphas.GetData());
}

void S3DBulletRenderController::BuildTube(DrawSetup& setup, uint32_t count, float vOrigin) {
  S3DMeshShaper::TUBE_STYLE style = setup.tube;
  if (count < 2 || style.segments < 2) {
    return;
  }
  style.vOrigin = vOrigin;
  // Each enabled cap adds capRings rows to the grid. With 10 points, 3 rings and both caps there
  // are 9 + 6 = 15 rows.
  const uint32_t capCount =
      ((style.flags & S3DMeshShaper::tubeStartCap) ? 1 : 0) + ((style.flags & S3DMeshShaper::tubeEndCap) ? 1 : 0);
  S3DMeshShaper::GRID_LAYOUT layout;
  // The layout is computed before the budget is charged because it supplies the vertex count; a
  // result of zero stops here with the budget untouched.
  if (S3DMeshShaper::CalcGridLayout(layout, S3DMeshShaper::gridWrapU, style.segments - 1,
                             count - 1 + style.capRings * capCount) == 0 ||
      !setup.Take(layout.vertexCount)) {
    return;
  }
  S3DFloatVector start;
  S3DMeshShaper::GetTubeStartVector(start, count, m_arrayPoints.GetData());
  const uint32_t indexCount = layout.triangleCount * 3;
  S3DMeshShaper::PRIMITIVE_ARRAYS arrays;
  // Reserves the space in the buffer first; the vertices and indices are written straight into the
  // returned arrays, and AddPrimitiveBuffer then submits them with the same counts. A nonzero
  // result means there is nothing to write to.
  if (setup.buffer->AllocatePrimitiveBuffer(arrays, primitiveTriangle, indexCount, layout.vertexCount) != 0) {
    return;
  }
  S3DMeshShaper::FillTubeVertices(arrays, style, start, count, m_arrayPoints.GetData(), m_arrayWidths.GetData(),
                           m_arrayOpacities.GetData());
  S3DMeshShaper::FillGridIndices(S3DMeshShaper::gridWrapU, style.segments - 1, layout, arrays.pIndexedList);
  setup.buffer->AddPrimitiveBuffer(nullptr, 0, primitiveTriangle, arrays, indexCount, layout.vertexCount);
}

}  // namespace ZorvikGL
