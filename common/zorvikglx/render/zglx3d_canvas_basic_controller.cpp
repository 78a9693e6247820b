// ZorvikGL::S3DCanvasBasicController: the placement rows and the composed
// draw.
#include "common/zorvikglx/render/zglx3d_canvas_basic_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/zorvikgl/zgl_draw_image_param_list.h"

namespace ZorvikGL {

// Keeps the six placement rows as members and turns them into the draw state that the derived
// class's Draw runs under. The get and set overrides choose a member by row index. AppendDrawing
// reads the members at each call: GetTransparencyLevel decides whether anything is drawn, then
// GetLocalAffine with Compose and ComposeTransparency give the affine and transparency that Draw
// finds in the list. Both list fields are written back afterwards, so this placement does not
// reach later drawers.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DCanvasBasicController, "ZorvikGL::S3DCanvasBasicController",
                            S3DSceneComposer::Controller)

namespace {
constexpr uint32_t kOpaque = 256;
}  // namespace

S3DCanvasBasicController::S3DCanvasBasicController(const char16_t* tag) : Controller(tag) {
  using C = S3DSceneComposer;
  // The order must match the row enum, position 0 to visible 5, by which the overrides below
  // choose their member.
  AddParameterDescriptor(u"position", C::typePosition, C::attrNoLocalTransform, u"位置");
  AddParameterDescriptor(u"center2d", C::typeVector2, 0, u"中心");
  AddParameterDescriptor(u"zoom2d", C::typeZoom, 0, u"拡大率");
  AddParameterDescriptor(u"rotation_z", C::typeScalar, C::attrUIScalarSlider, u"回転角", nullptr, -360.0, 360.0);
  AddParameterDescriptor(u"transparency", C::typeScalar, C::attrUIScalarSlider, u"透明度", nullptr, 0.0, 1.0);
  AddParameterDescriptor(u"visible", C::typeBoolean, 0, u"表示");
}

S3DCanvasBasicController::~S3DCanvasBasicController() = default;

S3DVector S3DCanvasBasicController::GetVectorParameter(uint32_t index) {
  switch (index) {
    case rowPosition: return m_vPosition;
    case rowZoom: return m_vZoom;
    // Other rows read as zero and are not passed to Controller, unlike in the boolean and binary
    // getters, so a derived class must answer its own vector rows first.
    default: return {0.0, 0.0, 0.0};
  }
}

double S3DCanvasBasicController::GetScalarParameter(uint32_t index) {
  switch (index) {
    case rowRotation: return m_dRotation;
    case rowTransparency: return m_dTransparency;
    default: return 0.0;
  }
}

bool S3DCanvasBasicController::GetBooleanParameter(uint32_t index) {
  return index == rowVisible ? m_flagVisible : Controller::GetBooleanParameter(index);
}

uint32_t S3DCanvasBasicController::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  return index == rowCenter ? S3DCanvasSerializer::GetPointBinary(m_ptCenter, buffer, bytes)
                            : Controller::GetBinaryParameter(buffer, bytes, index);
}

void S3DCanvasBasicController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  if (index == rowPosition) {
    m_vPosition = value;
  } else if (index == rowZoom) {
    m_vZoom = value;
  } else {
    Controller::SetVectorParameter(index, value);
  }
}

void S3DCanvasBasicController::SetScalarParameter(uint32_t index, double value) {
  if (index == rowRotation) {
    m_dRotation = value;
  } else if (index == rowTransparency) {
    // Kept even outside the slider's 0 to 1; GetTransparencyLevel limits it when drawing.
    m_dTransparency = value;
  } else {
    Controller::SetScalarParameter(index, value);
  }
}

void S3DCanvasBasicController::SetBooleanParameter(uint32_t index, bool value) {
  if (index == rowVisible) {
    m_flagVisible = value;
  } else {
    Controller::SetBooleanParameter(index, value);
  }
}

uint32_t S3DCanvasBasicController::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  return index == rowCenter ? S3DCanvasSerializer::SetPointBinary(m_ptCenter, data, bytes)
                            : Controller::SetBinaryParameter(index, data, bytes);
}

const char16_t* S3DCanvasBasicController::GetCategoryName(uint32_t category) {
  return category == 0 ? u"基本設定" : nullptr;
}

uint32_t S3DCanvasBasicController::GetTransparencyLevel() const {
  // The argument order of max matters: not a number comes back as the first argument, fails the
  // test below and gives 257. A value of 0.5 gives 128; 0.999 rounds from 255.744 to 256 and also
  // gives 257.
  const double scaled = std::nearbyint(std::max(m_dTransparency, 0.0) * 256.0);
  return scaled < static_cast<double>(kOpaque) ? static_cast<uint32_t>(scaled) : kOpaque + 1;
}

uint32_t S3DCanvasBasicController::ComposeTransparency(uint32_t g, uint32_t b) {
  // Multiplies the opacities: 128 with 128 leaves 128 * 128 >> 8 = 64 of opacity, thus 192. The
  // subtractions are unsigned, so neither level may exceed 256.
  return kOpaque - (((kOpaque - g) * (kOpaque - b)) >> 8);
}

ZGLAffine S3DCanvasBasicController::Compose(const ZGLAffine& a, const ZGLAffine& b) {
  // Filled column by column: a11, a21, a12, a22, then the translation a13, a23. GetLocalAffine
  // uses the same order.
  return {a.a11 * b.a11 + a.a12 * b.a21, a.a21 * b.a11 + a.a22 * b.a21,         a.a11 * b.a12 + a.a12 * b.a22,
          a.a21 * b.a12 + a.a22 * b.a22, a.a11 * b.a13 + a.a12 * b.a23 + a.a13, a.a21 * b.a13 + a.a22 * b.a23 + a.a23};
}

ZGLAffine S3DCanvasBasicController::GetLocalAffine() const {
  const double theta = m_dRotation * std::numbers::pi / 180.0;
  const double c = std::cos(theta), s = std::sin(theta);
  const double zx = m_vZoom.x, zy = m_vZoom.y;
  const double cx = m_ptCenter.x, cy = m_ptCenter.y;
  const double a11 = zx * c, a12 = -zy * s, a21 = zx * s, a22 = zy * c;
  // Zooms, then rotates, then shifts so that the center lands on the position. With zoom 2,
  // rotation 90, center (10, 0) and position (100, 50) the translation is (100, 30), and the
  // center maps to (100, 20 + 30).
  return {static_cast<float>(a11),
          static_cast<float>(a21),
          static_cast<float>(a12),
          static_cast<float>(a22),
          static_cast<float>(m_vPosition.x - (a11 * cx + a12 * cy)),
          static_cast<float>(m_vPosition.y - (a21 * cx + a22 * cy))};
}

void S3DCanvasBasicController::AppendDrawing(ZGLDrawImageParamList* list) {
  const uint32_t b = GetTransparencyLevel();
  if (list == nullptr || b >= kOpaque || !m_flagVisible) {
    return;
  }
  const ZGLAffine saved = list->m_affine;
  const uint32_t g = list->m_nTransparency;
  list->m_affine = Compose(saved, GetLocalAffine());
  list->m_nTransparency = ComposeTransparency(g, b);
  Draw(list);
  list->m_affine = saved;
  // A level above 256 found in the list is put back as 256.
  list->m_nTransparency = std::min(g, kOpaque);
}

bool S3DCanvasBasicController::HitTest(const ZGLDoublePoint&) { return false; }
bool S3DCanvasBasicController::OnMouseMove(float, float) { return false; }
void S3DCanvasBasicController::OnMouseLeave() {}
bool S3DCanvasBasicController::OnMouseWheel(float, float, float) { return false; }
bool S3DCanvasBasicController::OnButtonDown(float, float, int) { return false; }
bool S3DCanvasBasicController::OnButtonUp(float, float, int) { return false; }

}  // namespace ZorvikGL
