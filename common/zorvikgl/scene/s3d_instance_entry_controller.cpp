// ZorvikGL::S3DInstanceEntryController: one animated instance.
#include "common/zorvikgl/scene/s3d_instance_entry_controller.h"

#include <algorithm>
#include <cmath>

#include "common/system/s_xml_document.h"
#include "common/zorvikgl/zgl_color.h"

namespace ZorvikGL {

// Holds one instance's placement and colour as parameter rows and keeps them packed in the form an
// instancing item reads. The constructor stores the index each row is given; the accessors compare
// against those indices and pass any other index to the base controller. Changing position,
// rotation or zoom rebuilds the matrix at once, while colour and transparency share the packed
// colour effect. Collecting the instance therefore only hands out pointers to finished data.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DInstanceEntryController, "ZorvikGL::S3DInstanceEntryController",
                               &S3DSceneComposer::Controller::m_RuntimeClass,
                               &S3DInstanceEntryController::CreateObject)

S3DInstanceEntryController::S3DInstanceEntryController() : Controller(u"instance_entry") {
  using C = S3DSceneComposer;
  const auto row = [this](const char16_t* id, int32_t type, uint32_t attributes, const char16_t* name) {
    return static_cast<uint32_t>(AddParameterDescriptor(id, type, attributes, name, nullptr, 0.0, 1.0));
  };
  m_nPosition = row(u"position", C::typePosition, C::attrNoLocalTransform, u"位置");
  m_nRotation = row(u"rotation", C::typeRotation, 0, u"回転");
  m_nZoom = row(u"zoom", C::typeZoom, 0, u"拡大率");
  m_nTransparency = row(u"transparency", C::typeScalar, C::attrUIScalarSlider, u"透明度");
  m_nColorMul = row(u"color_mul", C::typeColor, 0, u"色乗算");
  m_nColorAdd = row(u"color_add", C::typeColor, 0, u"色加算");
  m_rotation.SetIdentity();
  // Builds the matrix once before any setter runs, so an instance collected straight away is
  // unrotated, at the origin and at zoom 1.
  UpdateMatrix();
}

S3DInstanceEntryController::~S3DInstanceEntryController() = default;

VKLObject* S3DInstanceEntryController::CreateObject() {
  // The cast picks one base path: the class reaches VKLObject both through Controller and through
  // the entry interface, so a direct conversion would be ambiguous.
  return static_cast<S3DSceneComposer::Controller*>(new S3DInstanceEntryController);
}

namespace {

S3DVector ChannelsOf(uint32_t colour) {
  return {static_cast<double>((colour >> 16) & 0xFF), static_cast<double>((colour >> 8) & 0xFF),
          static_cast<double>(colour & 0xFF)};
}

}  // namespace

S3DMatrix S3DInstanceEntryController::GetMatrixParameter(uint32_t index) {
  if (index != m_nRotation) {
    return Controller::GetMatrixParameter(index);
  }
  const S3DFloatMatrix& r = m_rotation;
  return {r.m11, r.m12, r.m13, r.m21, r.m22, r.m23, r.m31, r.m32, r.m33};
}

S3DVector S3DInstanceEntryController::GetVectorParameter(uint32_t index) {
  if (index == m_nPosition) {
    return {m_position.x, m_position.y, m_position.z};
  }
  if (index == m_nZoom) {
    return {m_zoom.x, m_zoom.y, m_zoom.z};
  }
  if (index == m_nColorMul) {
    return ChannelsOf(m_colour.rgbMul);
  }
  if (index == m_nColorAdd) {
    return ChannelsOf(m_colour.rgbAdd);
  }
  return Controller::GetVectorParameter(index);
}

double S3DInstanceEntryController::GetScalarParameter(uint32_t index) {
  if (index != m_nTransparency) {
    return Controller::GetScalarParameter(index);
  }
  // The value comes back from the stored byte, so it is quantised: 0.5 is kept as opacity 128 and
  // reads as 1 − 128/255, about 0.498.
  return 1.0 - static_cast<double>(m_colour.rgbMul >> 24) / 255.0;
}

void S3DInstanceEntryController::SetMatrixParameter(uint32_t index, const S3DMatrix& value) {
  if (index != m_nRotation) {
    Controller::SetMatrixParameter(index, value);
    return;
  }
  // The rotation is stored in float, so a double matrix read back later may differ in its last
  // digits.
  S3DFloatMatrix::Copy(value, m_rotation);
  UpdateMatrix();
}

void S3DInstanceEntryController::SetVectorParameter(uint32_t index, const S3DVector& value) {
  const S3DFloatVector v{static_cast<float>(value.x), static_cast<float>(value.y), static_cast<float>(value.z)};
  uint32_t packed = 0;
  if (index == m_nPosition) {
    m_position = v;
    UpdateMatrix();
  } else if (index == m_nZoom) {
    m_zoom = v;
    UpdateMatrix();
  } else if (index == m_nColorMul) {
    ZGLColor::FromVector(packed, value);
    // The top byte is the opacity owned by the transparency row; overwriting it here would make a
    // colour change alter the transparency.
    m_colour.rgbMul = (m_colour.rgbMul & 0xFF000000u) | (packed & 0x00FFFFFFu);
  } else if (index == m_nColorAdd) {
    m_colour.rgbAdd = ZGLColor::FromVector(packed, value) & 0x00FFFFFFu;
  } else {
    Controller::SetVectorParameter(index, value);
  }
}

void S3DInstanceEntryController::SetScalarParameter(uint32_t index, double value) {
  if (index != m_nTransparency) {
    Controller::SetScalarParameter(index, value);
    return;
  }
  // NaN is taken as fully opaque.
  const double x = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
  // Clamping first keeps the result within 0 to 255, so the shift below cannot lose bits. For 0.25
  // it is 255 − 63.75 = 191.25, stored as 191.
  const auto opacity = static_cast<uint32_t>(std::nearbyint(255.0 - x * 255.0));
  m_colour.rgbMul = (m_colour.rgbMul & 0x00FFFFFFu) | (opacity << 24);
}

// Either pointer may be null when the caller needs only the other array. The pointers lead to
// members, so a later setter changes what they show.
uint32_t S3DInstanceEntryController::GetInstanceEntries(const S4DMatrix** matrices, const ZGLColorEffect** colours) {
  if (matrices != nullptr) {
    *matrices = &m_matInstance;
  }
  if (colours != nullptr) {
    *colours = &m_colour;
  }
  return 1;
}

void S3DInstanceEntryController::UpdateMatrix() {
  const S3DFloatMatrix& r = m_rotation;
  const float z[3] = {m_zoom.x, m_zoom.y, m_zoom.z};
  const float p[3] = {m_position.x, m_position.y, m_position.z};
  for (int row = 0; row < 3; ++row) {
    for (int c = 0; c < 3; ++c) {
      // Scaling whole columns applies the zoom along the instance's own axes before the rotation,
      // and the position is left unscaled. With no rotation, zoom (2, 1, 1) and position (5, 0,
      // 0), the point (1, 0, 0) lands at x = 2 + 5 = 7.
      m_matInstance.At(row, c) = r.At(row, c) * z[c];
    }
    m_matInstance.At(row, 3) = p[row];
  }
  m_matInstance.m41 = m_matInstance.m42 = m_matInstance.m43 = 0.0f;
  m_matInstance.m44 = 1.0f;
}

}  // namespace ZorvikGL
