// ZorvikGL::S3DLensFlareSerializer: the rows that grow with the flares,
// the image look-ups, the occlusion casts, the fades and the images drawn
// on the line of view.
#include "common/zorvikgl/scene/s3d_lens_flare_serializer.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <string>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_collision_entry.h"
#include "common/zorvikgl/render3d/s3d_collision_query.h"
#include "common/zorvikgl/render3d/s3d_render_context_interface.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_resource_assets.h"
#include "common/zorvikgl/scene/s3d_scene.h"
#include "common/zorvikgl/zgl_image_object.h"

namespace ZorvikGL {

// Draws a row of images along the screen line that runs from a light's projected point through the
// screen centre. Draw asks Locate to project the source, which measures occlusion and derives one
// common transparency into a View; DrawFlares then places each image from that View. The parameter
// accessors reach the same flares through a table that is extended at run time, four rows per
// flare, with FlareOfRow turning a row index back into a flare and a kind. Flares and their image
// ids sit in two arrays paired by index, so both must be resized together, and the row table must
// be extended after them.
VKL_IMPLEMENT_RUNTIME_CLASS_EX(S3DLensFlareSerializer, "ZorvikGL::S3DLensFlareSerializer",
                               &S3DSceneComposer::ItemBasicSerializer::m_RuntimeClass,
                               &S3DLensFlareSerializer::CreateObject)

namespace {

using Composer = S3DSceneComposer;

const Composer::PARAMETER_DESCRIPTOR kLensFlareRows[] = {
    {u"flare_count", Composer::typeInteger, 0x1011, u"フレアの数", nullptr, 0.0, 0.0},
    {u"flare_fade_radius", Composer::typeScalar, 0x1011, u"遮蔽フェード半径", nullptr, 0.0, 0.0},
};
// The table header below takes its row count from the constants, not from this array, so the two
// must agree or rows would be read past the end.
static_assert(sizeof(kLensFlareRows) / sizeof(kLensFlareRows[0]) ==
              S3DLensFlareSerializer::kLensFlareRowCount - Composer::ItemCommonSerializer::kItemRowCount);

// text with the decimal n in place of its "%d".
std::u16string Numbered(const char16_t* text, uint32_t n) {
  std::u16string out = text;
  const std::string digits = std::to_string(n);
  // Only the first "%d" is replaced, and a text without one comes back unchanged: "flare_image%d"
  // with 3 gives "flare_image3".
  const size_t at = out.find(u"%d");
  if (at != std::u16string::npos) {
    out.replace(at, 2, std::u16string(digits.begin(), digits.end()));
  }
  return out;
}

// The rows of one flare: id, type, attributes, friendly name, description.
struct FlareRow {
  const char16_t* id;
  int32_t type;
  uint32_t attributes;
  const char16_t* friendlyName;
  const char16_t* description;
};
// The position in this array is the row's kind: 0 image, 1 position, 2 zoom, 3 offset. The
// accessors compare against these numbers, so reordering the rows means changing them too.
const FlareRow kFlareRows[S3DLensFlareSerializer::kRowsPerFlare] = {
    {u"flare_image%d", Composer::typeSelector, 0x1005, u"画像[%d]", u"フレア%dの画像"},
    {u"flare_position%d", Composer::typeScalar, 0x1001, u"位置[%d]", u"フレア%dの位置（1.0で画面中心）"},
    {u"flare_zoom%d", Composer::typeScalar, 0x1001, u"拡大率[%d]", u"フレア%dの拡大率"},
    {u"flare_offset%d", Composer::typeVector2, 0x1001, u"表示オフセット[%d]", u"フレア%dの表示中心のずれ（画素）"},
};

// The ring of sample j: ring 0 is the centre, rings 1 to 3 hold 6, 8 and
// 12 samples.
constexpr unsigned kRingCounts[4] = {1, 6, 8, 12};

// The unit direction (cos, sin) of every sample, ring by ring.
const std::array<std::array<double, 2>, 27>& OcclusionDirections() {
  static const std::array<std::array<double, 2>, 27> directions = [] {
    std::array<std::array<double, 2>, 27> out{};
    unsigned k = 0;
    for (unsigned count : kRingCounts) {
      for (unsigned j = 0; j < count; ++j, ++k) {
        // The steps are 60, 45 and 30 degrees on rings 1 to 3. The index k runs on across the
        // rings, so MeasureOcclusion has to walk them in the same order.
        const double angle = j * 2.0 * std::numbers::pi / count;
        out[k] = {std::cos(angle), std::sin(angle)};
      }
    }
    return out;
  }();
  return directions;
}

}  // namespace

const Composer::PARAMETER_DESCRIPTOR_TABLE S3DLensFlareSerializer::kLensFlareTable = {
    &ItemCommonSerializer::kItemTable, kLensFlareRowCount - kItemRowCount, kLensFlareRows};

S3DLensFlareSerializer::S3DLensFlareSerializer() : ItemBasicSerializer(u"lens_flare", &kLensFlareTable) {
  m_nRenderClass = S3DScene::classEffect2;
  // The base starts with the static table; this call moves m_pTable to a table owned by the
  // object, even while there are no flares.
  BuildFlareDescriptors();
}

S3DLensFlareSerializer::~S3DLensFlareSerializer() = default;

VKLObject* S3DLensFlareSerializer::CreateObject() { return static_cast<S3DScene::Item*>(new S3DLensFlareSerializer); }

// ---- the rows of the flares

void S3DLensFlareSerializer::AddDescriptor(const char16_t* id, int32_t type, uint32_t attributes,
                                           const char16_t* friendlyName, const char16_t* description,
                                           double minimum, double maximum) {
  const char16_t* texts[3] = {id, friendlyName, description};
  const char16_t* kept[3];
  for (int i = 0; i < 3; ++i) {
    // A descriptor holds bare pointers, so its texts are kept here for the life of the object.
    // Each string is allocated on its own, which keeps earlier pointers valid when m_texts grows.
    // A null text becomes an empty one.
    m_texts.push_back(std::make_unique<SSystem::SString>(texts[i] != nullptr ? texts[i] : u""));
    kept[i] = m_texts.back()->GetString();
  }
  // Growth may move the descriptor array, so the table header has to be rebuilt afterwards, as
  // BuildFlareDescriptors does.
  m_descriptors.push_back({kept[0], type, attributes, kept[1], kept[2], minimum, maximum});
}

void S3DLensFlareSerializer::BuildFlareDescriptors() {
  // Rows are added but not taken away. With 8 dynamic rows and 5 flares, n runs from 3 to 5 and
  // adds 12 rows; with the count lowered to 1 the loop does nothing and the 8 rows stay, which is
  // why FlareOfRow checks the flare count.
  for (uint32_t n = GetDynamicRowCount() / kRowsPerFlare + 1; n <= GetFlareCount(); ++n) {
    for (const FlareRow& row : kFlareRows) {
      AddDescriptor(Numbered(row.id, n).c_str(), row.type, row.attributes, Numbered(row.friendlyName, n).c_str(),
                    Numbered(row.description, n).c_str(), 0.0, 1.0);
    }
  }
  // A table's row index is made once, so a grown table gets a new header.
  if (m_pDynamicTable == nullptr || m_pDynamicTable->nCount != m_descriptors.size()) {
    m_pDynamicTable.reset(new PARAMETER_DESCRIPTOR_TABLE{&kLensFlareTable, static_cast<uint32_t>(m_descriptors.size()),
                                                         m_descriptors.empty() ? nullptr : m_descriptors.data()});
    // The reset has dropped the previous header, so the table pointer must be moved to the new one
    // at once.
    m_pTable = m_pDynamicTable.get();
  }
}

bool S3DLensFlareSerializer::SetFlareCount(int32_t count) {
  // The sign is tested first because a negative count would turn into a huge unsigned one. A
  // refused count changes nothing.
  if (count < 0 || static_cast<uint32_t>(count) > SSystem::kMaxDynamicParameterRows) {
    return false;
  }
  if (static_cast<uint32_t>(count) == GetFlareCount()) {
    return true;
  }
  // Shrinking discards the settings of the last flares, and growing again gives fresh ones. Flare
  // pointers obtained earlier must not be used after this.
  m_flares.resize(static_cast<size_t>(count));
  m_imageIds.resize(static_cast<size_t>(count));
  BuildFlareDescriptors();
  return true;
}

// Splits a row index into flare and kind: rowFirstFlare + 6 is flare 1, kind 2, its zoom. The
// result is null for a fixed row, where kind is left unwritten, and for a row whose flare no
// longer exists.
S3DLensFlareSerializer::Flare* S3DLensFlareSerializer::FlareOfRow(uint32_t index, uint32_t* kind) {
  if (index < rowFirstFlare) {
    return nullptr;
  }
  const uint32_t flare = (index - rowFirstFlare) / kRowsPerFlare;
  *kind = (index - rowFirstFlare) % kRowsPerFlare;
  return flare < GetFlareCount() ? &m_flares[flare] : nullptr;
}

// ---- images

void S3DLensFlareSerializer::ResolveFlareImages(Composition* composition, bool force) {
  S3DSceneComposer* document = composition != nullptr ? composition->GetComposer() : nullptr;
  if (document == nullptr) {
    return;
  }
  for (uint32_t i = 0; i < GetFlareCount(); ++i) {
    Flare& flare = m_flares[i];
    // An empty id clears the image. Otherwise an image already found is kept unless the look-up is
    // forced.
    if (m_imageIds[i].IsEmpty()) {
      flare.image = nullptr;
    } else if (force || flare.image == nullptr) {
      flare.image = document->GetAssets().GetImage(m_imageIds[i].GetString());
    }
  }
}

uint32_t S3DLensFlareSerializer::ResolveReferences(Composition* composition, uint32_t flags) {
  const uint32_t result = ItemBasicSerializer::ResolveReferences(composition, flags);
  if ((flags & kResolveImages) != 0) {
    // Forced, so that images found earlier are looked up again. The outcome does not affect the
    // returned result.
    ResolveFlareImages(composition, true);
  }
  return result;
}

// ---- drawing

double S3DLensFlareSerializer::MeasureOcclusion(S3DScene* scene, const S3DVector& camera, const S3DVector& source) {
  S3DVector between;
  source.Subtract(between, camera);
  // The swept sphere is almost a ray: its radius is a hundred-millionth of the distance, 0.00005
  // at 5000 units.
  const auto radius = static_cast<float>(between.Length() * 1e-8);
  const S3DMatrix& toWorld = scene->m_matCameraOrientation;
  double occlusion = 0.0;
  const auto& directions = OcclusionDirections();
  unsigned k = 0;
  for (unsigned ring = 0; ring < 4; ++ring) {
    const unsigned count = kRingCounts[ring];
    // The rings have radii of 0, one third, two thirds and the whole of the fade radius: 0, 10, 20
    // and 30 for a radius of 30. The camera orientation turns these offsets into world space, so
    // the disc of samples faces the camera.
    const double r = ring * m_dFadeRadius / 3.0;
    for (unsigned j = 0; j < count; ++j, ++k) {
      S3DVector point;
      toWorld.TransformVector(point, {r * directions[k][0], r * directions[k][1], 0.0}).Add(point, source);
      S3DVector segment;
      point.Subtract(segment, camera);
      S3DCollisionQuery query;
      // The length is taken per sample, since the points of the disc lie at differing distances
      // from the camera.
      query.nearestDistance = static_cast<float>(segment.Length());
      query.includeMask = kOcclusionClasses;
      if (scene->SweepSphere(camera, point, radius, query) && query.hitEntry != nullptr &&
          query.hitEntry->ownerTag != nullptr) {
        // Each ring weighs a quarter, whatever its number of samples. A blocked centre and three
        // blocked samples of the six on ring 1 give 0.25 + 3 × 0.25 / 6 = 0.375.
        occlusion += 0.25 / count;
      }
    }
    // Without a radius every ring samples the centre again.
    if (m_dFadeRadius == 0.0) {
      // One cast then decides, and a hit counts as full occlusion instead of the quarter this ring
      // would add.
      return occlusion > 0.0 ? 1.0 : 0.0;
    }
  }
  return occlusion;
}

// Combines the off-screen fade, the occlusion and the item's opacity into a transparency from 0,
// opaque, to 256, invisible.
int S3DLensFlareSerializer::FlareTransparency(const double centre[2], const double offset[2], double occlusion,
                                              uint32_t opacity) {
  const double r = std::sqrt(centre[0] * centre[0] + centre[1] * centre[1]);
  const double d = std::sqrt(offset[0] * offset[0] + offset[1] * offset[1]);
  int t = 0;
  // A screen centred on (0, 0) has no circle to fade at.
  if (r > 0.0 && d > r) {
    // The circle runs about the centre through the screen origin, and the fade ends at twice its
    // radius. For a centre of (400, 300) r is 500, so d = 625 gives 64 and d = 1000 gives 256.
    t = static_cast<int>(std::min(1.0, d / r - 1.0) * 256.0);
  }
  if (occlusion > 0.0) {
    const double o2 = occlusion * occlusion;
    // The remaining visibility is scaled by 1 minus the fourth power of the occlusion, so light
    // occlusion hardly shows. With t = 64 and occlusion 0.5: 256 - 0.9375 × 192 = 76.
    t = static_cast<int>(256.0 - (1.0 - o2 * o2) * (256.0 - t));
  }
  if (t >= 256) {
    return 256;
  }
  // Adding 1 makes opacity 255 an exact factor of 256 / 256, so t = 76 stays 76. With opacity 127
  // it becomes 256 - (128 × 180 >> 8) = 166.
  return 256 - static_cast<int>(((opacity + 1) * static_cast<uint32_t>(256 - t)) >> 8);
}

bool S3DLensFlareSerializer::Locate(S3DScene* scene, View& view) {
  // Set before the early returns, so that a view that could not be located reads as invisible.
  view.transparency = 256;
  ZGLColorEffect effect;
  GetColorEffect(&effect);
  const uint32_t opacity = effect.rgbMul >> 24;
  S3DScene::Item* camera = scene != nullptr ? scene->GetRenderCamera() : nullptr;
  if (opacity <= 1 || camera == nullptr) {
    return false;
  }
  S3DMatrix matrix;
  camera->GetGlobalTransformation(&matrix, &view.camera);
  GetGlobalTransformation(&matrix, &view.source);
  // With either flag the item's position is relative to the camera, so the camera's position is
  // added to get a world point.
  if ((m_flags & (flagEyeRelative | flagCameraFixed)) != 0) {
    view.source.Add(view.source, view.camera);
  }
  S3DVector between;
  view.source.Subtract(between, view.camera);
  const double distance = between.Length();
  scene->m_matView.TransformVector(view.viewPoint, view.source).Subtract(view.viewPoint, scene->m_vViewEye);
  // Rejects a source behind the camera, level with it or at the same point. This also keeps the
  // later division by the depth away from zero.
  if (static_cast<float>(distance * 1e-8) >= view.viewPoint.z) {
    return false;
  }
  // The casts come after the cheap rejections because a fade radius costs 27 of them per call.
  view.occlusion = MeasureOcclusion(scene, view.camera, view.source);
  if (m_dFadeRadius == 0.0 && view.occlusion > 0.0) {
    return false;
  }
  S3DScene::ScreenParameter screen;
  scene->GetCurrentScreenParameter(&screen);
  // A screen distance of 0 means parallel projection, where depth does not scale the offset.
  // Otherwise zoom 1, screen distance 1000 and depth 4000 give 0.25, so x = 800 lands 200 pixels
  // from the centre at pixel aspect 1.
  const double f = screen.fpScreenZ != 0.0f ? screen.fpZoom * screen.fpScreenZ / view.viewPoint.z : screen.fpZoom;
  view.centre[0] = screen.fpCenterX;
  view.centre[1] = screen.fpCenterY;
  view.offset[0] = view.viewPoint.x * f / screen.fpPixelAspect;
  view.offset[1] = view.viewPoint.y * f;
  view.transparency = FlareTransparency(view.centre, view.offset, view.occlusion, opacity);
  return view.transparency < 256;
}

void S3DLensFlareSerializer::FlarePoint(const View& view, float position, double point[2]) {
  // Position 0 is the light's own point, 1 the screen centre, and larger values lie on the far
  // side. With centre (400, 300) and offset (200, -100), position 1.5 gives (300, 350).
  const double q = 1.0 - position;
  point[0] = view.centre[0] + q * view.offset[0];
  point[1] = view.centre[1] + q * view.offset[1];
}

void S3DLensFlareSerializer::DrawFlares(S3DRenderContextInterface* context, const View& view,
                                        const S3DScene::ScreenParameter& screen) {
  for (const Flare& flare : m_flares) {
    // A flare without an id, or whose image has not been found, is left out without affecting the
    // others.
    if (flare.image == nullptr) {
      continue;
    }
    double point[2];
    FlarePoint(view, flare.position, point);
    const double s = static_cast<double>(screen.fpZoom) * flare.zoom;
    const ZGLSize size = flare.image->GetSize();
    // The translation puts the image's centre, shifted by the flare's offset, on the point. The
    // offset is in image pixels and scales with the image: width 64, offset 8, scale 2 and point
    // 300 give 300 - (32 + 8) × 2 = 220.
    const ZGLAffine affine = {static_cast<float>(s),
                              0.0f,
                              0.0f,
                              static_cast<float>(s),
                              static_cast<float>(point[0] - (size.w * 0.5 + flare.offsetX) * s),
                              static_cast<float>(point[1] - (size.h * 0.5 + flare.offsetY) * s)};
    const ZGLPaintParam param = {kFlarePaintFlags, {0, 0}, static_cast<uint32_t>(view.transparency), 0.0f, 0,
                                 &affine, nullptr, 0};
    context->DrawImage(&param, flare.image, nullptr);
  }
}

void S3DLensFlareSerializer::Draw(S3DScene* scene, S3DRenderContextInterface* context, int a, int b) {
  S3DScene::Item::Draw(scene, context, a, b);
  View view;
  // Locate refuses a null scene, so the scene can be used below once it has succeeded.
  if (context == nullptr || !Locate(scene, view)) {
    return;
  }
  S3DScene::ScreenParameter screen;
  scene->GetCurrentScreenParameter(&screen);
  DrawFlares(context, view, screen);
}

// ---- parameters

int32_t S3DLensFlareSerializer::GetIntegerParameter(uint32_t index) {
  return index == rowFlareCount ? static_cast<int32_t>(GetFlareCount()) : ItemBasicSerializer::GetIntegerParameter(index);
}

void S3DLensFlareSerializer::SetIntegerParameter(uint32_t index, int32_t value) {
  if (index == rowFlareCount) {
    // The result is dropped: a count out of range leaves the flares as they were.
    SetFlareCount(value);
  } else {
    ItemBasicSerializer::SetIntegerParameter(index, value);
  }
}

double S3DLensFlareSerializer::GetScalarParameter(uint32_t index) {
  if (index == rowFadeRadius) {
    return m_dFadeRadius;
  }
  uint32_t kind = 0;
  if (index < rowFirstFlare) {
    return ItemBasicSerializer::GetScalarParameter(index);
  }
  const Flare* flare = FlareOfRow(index, &kind);
  // Rows left over from a larger flare count read as 0.
  if (flare == nullptr) {
    return 0.0;
  }
  return kind == 1 ? flare->position : kind == 2 ? flare->zoom : 0.0;
}

void S3DLensFlareSerializer::SetScalarParameter(uint32_t index, double value) {
  if (index == rowFadeRadius) {
    // Stored unchecked. Only exactly 0 selects the single cast; a negative radius samples the same
    // rings as its positive value, since their sample counts are even.
    m_dFadeRadius = value;
    return;
  }
  if (index < rowFirstFlare) {
    ItemBasicSerializer::SetScalarParameter(index, value);
    return;
  }
  uint32_t kind = 0;
  Flare* flare = FlareOfRow(index, &kind);
  if (flare != nullptr && kind == 1) {
    flare->position = static_cast<float>(value);
  } else if (flare != nullptr && kind == 2) {
    flare->zoom = static_cast<float>(value);
  }
}

const char16_t* S3DLensFlareSerializer::GetCommandParameter(uint32_t index) {
  if (index < rowFirstFlare) {
    return ItemBasicSerializer::GetCommandParameter(index);
  }
  uint32_t kind = 0;
  const Flare* flare = FlareOfRow(index, &kind);
  if (flare == nullptr || kind != 0) {
    return u"";
  }
  // The id has no link from the flare itself; its index is recovered from the flare's place in the
  // array.
  return m_imageIds[static_cast<size_t>(flare - m_flares.data())].GetString();
}

void S3DLensFlareSerializer::SetCommandParameter(uint32_t index, const char16_t* text) {
  if (index < rowFirstFlare) {
    ItemBasicSerializer::SetCommandParameter(index, text);
    return;
  }
  uint32_t kind = 0;
  Flare* flare = FlareOfRow(index, &kind);
  if (flare == nullptr || kind != 0) {
    return;
  }
  m_imageIds[static_cast<size_t>(flare - m_flares.data())] = text != nullptr ? text : u"";
  // Cleared so that the unforced look-up below fetches this image again while the other flares
  // keep theirs. Without a composition it stays null until a later look-up.
  flare->image = nullptr;
  if (Composition* composition = GetComposition()) {
    ResolveFlareImages(composition, false);
  }
}

uint32_t S3DLensFlareSerializer::GetBinaryParameter(void* buffer, uint32_t bytes, uint32_t index) {
  if (index < rowFirstFlare) {
    return ItemBasicSerializer::GetBinaryParameter(buffer, bytes, index);
  }
  uint32_t kind = 0;
  const Flare* flare = FlareOfRow(index, &kind);
  // The offset is exchanged as exactly two doubles, 16 bytes, though it is held as floats. Any
  // other size or kind answers 0.
  if (flare == nullptr || kind != 3 || bytes != 2 * sizeof(double)) {
    return 0;
  }
  const double pair[2] = {flare->offsetX, flare->offsetY};
  std::memcpy(buffer, pair, sizeof(pair));
  return sizeof(pair);
}

uint32_t S3DLensFlareSerializer::SetBinaryParameter(uint32_t index, const void* data, uint32_t bytes) {
  if (index < rowFirstFlare) {
    return ItemBasicSerializer::SetBinaryParameter(index, data, bytes);
  }
  uint32_t kind = 0;
  Flare* flare = FlareOfRow(index, &kind);
  // Everything is checked before the flare is touched, so a refused call changes nothing.
  if (flare == nullptr || kind != 3 || bytes != 2 * sizeof(double) || data == nullptr) {
    return 0;
  }
  double pair[2];
  std::memcpy(pair, data, sizeof(pair));
  flare->offsetX = static_cast<float>(pair[0]);
  flare->offsetY = static_cast<float>(pair[1]);
  return sizeof(pair);
}

bool S3DLensFlareSerializer::GetParameterEnumeration(uint32_t index, SSystem::SObjectArray<SSystem::SString>& names) {
  // The flare count is not checked here, so rows left from a larger count still list the images.
  // Without a document the answer is still true and the names are left as they are.
  if (index >= rowFirstFlare && (index - rowFirstFlare) % kRowsPerFlare == 0) {
    if (S3DSceneComposer* document = GetComposer()) {
      document->GetAssets().ListResourceIds(names, &ZGLImageObject::m_RuntimeClass);
    }
    return true;
  }
  return ItemBasicSerializer::GetParameterEnumeration(index, names);
}

bool S3DLensFlareSerializer::IsParameterValidation(uint32_t) { return true; }

const char16_t* S3DLensFlareSerializer::GetCategoryName(uint32_t category) {
  return category == 1 ? u"レンズフレア" : ItemBasicSerializer::GetCategoryName(category);
}

}  // namespace ZorvikGL
