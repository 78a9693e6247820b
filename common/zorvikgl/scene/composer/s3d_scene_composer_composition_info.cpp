// ZorvikGL::S3DSceneComposer::CompositionInfo: the composition element's
// attributes and how they reach a scene.
#include "common/zorvikgl/scene/composer/s3d_scene_composer_composition_info.h"

#include <algorithm>
#include <cmath>

#include "common/zorvikgl/scene/composer/s3d_scene_composer_real.h"

namespace ZorvikGL {

// Keeps a composition's settings in plain fields, moves them between an XML element and a scene,
// and holds the "space" subtree beside them. Both readers go through ReadAttributes and differ in
// how the subtree reaches m_xmlRootSpace: ReadXML copies it, while TakeXML moves its children.
// WriteXML puts the fields back under the same attribute names, and ApplyToScene hands them to a
// scene after scaling the screen to the output size. Most reads use the current field value as the
// default, so an object that is read into twice carries earlier values over where the second
// element is silent.
VKL_IMPLEMENT_RUNTIME_CLASS(S3DSceneComposer::CompositionInfo, "ZorvikGL::S3DSceneComposer::CompositionInfo",
                            SSystem::SObject)

namespace {

// The current value goes in as the default text, so a missing attribute leaves the setting alone,
// while one that is present with another word, such as "1" or "yes", turns it off.
bool ReadBoolean(const SSystem::SXMLDocument& element, const char16_t* name, bool current) {
  return element.GetAttrString(name, current ? u"true" : u"false") == u"true";
}

void WriteBoolean(SSystem::SXMLDocument& element, const char16_t* name, bool value) {
  element.SetAttrString(name, value ? u"true" : u"false");
}

// Reals are narrowed to float through S3DComposerReal, unlike the integers and colours below,
// which are plain casts.
float ReadFloat(SSystem::SXMLDocument& element, const char16_t* name, float current) {
  return S3DComposerReal::ToFloat(element.GetAttrReal(name, current));
}

int32_t ReadInt32(SSystem::SXMLDocument& element, const char16_t* name, int32_t current) {
  return static_cast<int32_t>(element.GetAttrInteger(name, current));
}

uint32_t ReadColor(SSystem::SXMLDocument& element, const char16_t* name, uint32_t current) {
  return static_cast<uint32_t>(element.GetAttrHexInteger(name, current));
}

}  // namespace

// The centre is half of the 1280 by 720 default size, and the screen distance follows from the
// half width: 640 / 0.57735 = 1108.51, a horizontal view of 60 degrees. A change of the default
// size in the header means working these three out again.
S3DSceneComposer::CompositionInfo::CompositionInfo() {
  m_screen.fpCenterX = 640.0f;
  m_screen.fpCenterY = 360.0f;
  m_screen.fpScreenZ = 1108.5126f;
  m_screen.fpZoom = 1.0f;
  m_screen.fpPixelAspect = 1.0f;
  m_screen.fpNear = 10.0f;
  m_screen.fpFar = 10000.0f;
}

S3DSceneComposer::CompositionInfo::~CompositionInfo() = default;

void S3DSceneComposer::CompositionInfo::ReadAttributes(SSystem::SXMLDocument& element) {
  m_nScreenWidth = ReadInt32(element, u"screen_width", m_nScreenWidth);
  m_nScreenHeight = ReadInt32(element, u"screen_height", m_nScreenHeight);
  m_screen.fpCenterX = ReadFloat(element, u"pars_center_x", m_screen.fpCenterX);
  m_screen.fpCenterY = ReadFloat(element, u"pars_center_y", m_screen.fpCenterY);
  m_screen.fpScreenZ = ReadFloat(element, u"screen_z", m_screen.fpScreenZ);
  m_screen.fpZoom = ReadFloat(element, u"projection_zoom", m_screen.fpZoom);
  m_screen.fpPixelAspect = ReadFloat(element, u"projection_pixel_aspect", m_screen.fpPixelAspect);
  m_screen.fpNear = ReadFloat(element, u"perspective_near", m_screen.fpNear);
  m_screen.fpFar = ReadFloat(element, u"perspective_far", m_screen.fpFar);
  // No current value is passed here, so a camera name from an earlier read is not carried over
  // when the attribute is absent.
  m_strDefaultCamera = element.GetAttrString(u"default_camera");
  m_rgbBackground = ReadColor(element, u"back_color", m_rgbBackground);
  m_flagFillBackground = ReadBoolean(element, u"fill_back_color", m_flagFillBackground);
  m_dVisibleNear = element.GetAttrReal(u"visible_near_distance", m_dVisibleNear);
  m_dVisibleFar = element.GetAttrReal(u"visible_far_distance", m_dVisibleFar);
  m_flagFog = ReadBoolean(element, u"enable_fog", m_flagFog);
  m_rgbFog = ReadColor(element, u"fog_color", m_rgbFog);
  m_dFogNear = element.GetAttrReal(u"fog_near", m_dFogNear);
  m_dFogFar = element.GetAttrReal(u"fog_far", m_dFogFar);
  m_rgbBorder = ReadColor(element, u"border_color", m_rgbBorder);
  m_fpBorderThickness[0] = ReadFloat(element, u"border_thickness_a", m_fpBorderThickness[0]);
  m_fpBorderThickness[1] = ReadFloat(element, u"border_thickness_b", m_fpBorderThickness[1]);
  // The fixed 0 in these three reads replaces the constructor's 60 and 1. After reading an element
  // without them GetTickInterval takes its early exit and returns 0.
  m_nTotalFrames = static_cast<uint64_t>(element.GetAttrInteger(u"total_frames", 0));
  m_nFramesPerSecond = static_cast<uint32_t>(element.GetAttrInteger(u"frames_per_sec", 0));
  m_nFrameScale = static_cast<uint32_t>(element.GetAttrInteger(u"frame_scale", 0));
}

int S3DSceneComposer::CompositionInfo::ReadXML(SSystem::SXMLDocument& element) {
  ReadAttributes(element);
  const int found = element.FindChild(SSystem::SXMLDocument::nodeElement, u"space");
  // Cleared before the test, so that rereading from an element without a space does not keep the
  // previous one.
  m_xmlRootSpace.RemoveContents();
  if (found >= 0) {
    m_xmlRootSpace.CopyFrom(*element.m_arrayChildren[static_cast<unsigned>(found)]);
  }
  return 0;
}

// The space's node itself is copied without its children (its attributes
// are few), and its children change arrays: the bulk of a composition is
// never copied.
int S3DSceneComposer::CompositionInfo::TakeXML(SSystem::SXMLDocument& element) {
  ReadAttributes(element);
  const int found = element.FindChild(SSystem::SXMLDocument::nodeElement, u"space");
  m_xmlRootSpace.RemoveContents();
  if (found < 0) {
    return 0;
  }
  SSystem::SXMLDocument& space = *element.m_arrayChildren[static_cast<unsigned>(found)];
  SSystem::SXMLDocument::ChildArray children;
  // This swap must come before CopyFrom: with the children still in place the whole subtree would
  // be duplicated. Afterwards the second swap hands the original child nodes to the kept node.
  children.Swap(space.m_arrayChildren);
  m_xmlRootSpace.CopyFrom(space);
  m_xmlRootSpace.m_arrayChildren.Swap(children);
  // The variable space refers to the node in this slot, so nothing may use it from here on. The
  // slot itself stays and the siblings keep their indices; code that walks the children afterwards
  // has to accept a null entry.
  element.m_arrayChildren.SetAt(static_cast<unsigned>(found), nullptr);
  return 0;
}

int S3DSceneComposer::CompositionInfo::WriteXML(SSystem::SXMLDocument& element) {
  element.SetAttrInteger(u"screen_width", m_nScreenWidth);
  element.SetAttrInteger(u"screen_height", m_nScreenHeight);
  element.SetAttrReal(u"pars_center_x", m_screen.fpCenterX);
  element.SetAttrReal(u"pars_center_y", m_screen.fpCenterY);
  element.SetAttrReal(u"screen_z", m_screen.fpScreenZ);
  element.SetAttrReal(u"projection_zoom", m_screen.fpZoom);
  element.SetAttrReal(u"projection_pixel_aspect", m_screen.fpPixelAspect);
  element.SetAttrReal(u"perspective_near", m_screen.fpNear);
  element.SetAttrReal(u"perspective_far", m_screen.fpFar);
  element.SetAttrString(u"default_camera", m_strDefaultCamera.GetString());
  WriteBoolean(element, u"fill_back_color", m_flagFillBackground);
  element.SetAttrHexInteger(u"back_color", m_rgbBackground);
  element.SetAttrReal(u"visible_near_distance", m_dVisibleNear);
  element.SetAttrReal(u"visible_far_distance", m_dVisibleFar);
  WriteBoolean(element, u"enable_fog", m_flagFog);
  element.SetAttrHexInteger(u"fog_color", m_rgbFog);
  element.SetAttrReal(u"fog_near", m_dFogNear);
  element.SetAttrReal(u"fog_far", m_dFogFar);
  element.SetAttrHexInteger(u"border_color", m_rgbBorder);
  element.SetAttrReal(u"border_thickness_a", m_fpBorderThickness[0]);
  element.SetAttrReal(u"border_thickness_b", m_fpBorderThickness[1]);
  element.SetAttrInteger(u"total_frames", static_cast<int64_t>(m_nTotalFrames));
  // The cast makes a rate of 0x80000000 or more go out as a negative number; the cast to uint32_t
  // in ReadAttributes turns it back.
  element.SetAttrInteger(u"frames_per_sec", static_cast<int32_t>(m_nFramesPerSecond));
  element.SetAttrInteger(u"frame_scale", static_cast<int32_t>(m_nFrameScale));
  // The tag tells a kept space from the empty node that stands for none. The copy is appended and
  // replaces nothing, so the element passed in should not hold a space yet.
  if (m_xmlRootSpace.m_strTag == u"space") {
    element.m_arrayChildren.Add(new SSystem::SXMLDocument(m_xmlRootSpace));
  }
  return 0;
}

void S3DSceneComposer::CompositionInfo::ApplyToScene(S3DScene* scene, const int32_t size[2]) {
  if (scene == nullptr || size == nullptr) {
    return;
  }
  // For a 1280 by 720 composition on a 1920 by 1080 output both factors are 1.5: the centre 640,
  // 360 becomes 960, 540 and a zoom of 1 becomes 1.5. The test also keeps a width of 0 out of the
  // division.
  const float sx = m_nScreenWidth > 0 ? static_cast<float>(size[0]) / static_cast<float>(m_nScreenWidth) : 1.0f;
  const float sy = m_nScreenHeight > 0 ? static_cast<float>(size[1]) / static_cast<float>(m_nScreenHeight) : 1.0f;
  // The scaling works on a copy, so m_screen stays in composition units and repeated calls with
  // different sizes do not compound.
  S3DScene::ScreenParameter screen = m_screen;
  screen.fpCenterX *= sx;
  screen.fpCenterY *= sy;
  // One zoom serves both axes, so the smaller factor is taken. At 1920 by 720 the factors are 1.5
  // and 1: the centre moves to 960, 360 but the zoom stays 1.
  screen.fpZoom *= std::min(sx, sy);
  scene->SetScreenParameter(&screen);
  // From here on the values are passed as they are: distances and border thickness do not follow
  // the output size.
  scene->m_flagClearWithBackground = m_flagFillBackground;
  scene->m_rgbBackground = m_rgbBackground;
  scene->m_dNearVisibility = m_dVisibleNear;
  scene->m_dFarVisibility = m_dVisibleFar;
  scene->m_rgbFog = m_rgbFog;
  scene->m_dFogNear = m_dFogNear;
  scene->m_dFogFar = m_dFogFar;
  scene->m_flagFog = m_flagFog;
  scene->m_rgbOffsetBorder = m_rgbBorder;
  scene->m_fpOffsetBorder[0] = m_fpBorderThickness[0];
  scene->m_fpOffsetBorder[1] = m_fpBorderThickness[1];
}

uint32_t S3DSceneComposer::CompositionInfo::GetTickInterval() const {
  if (m_nFramesPerSecond == 0) {
    return 0;
  }
  // The fraction is dropped: 1 / 60 * 1000 = 16.67 gives 16, and 1001 / 30000 * 1000 = 33.37 gives
  // 33. A step shorter than a millisecond, such as 1 / 2000, gives 0, the same as no clock.
  const double ms = std::floor(static_cast<double>(m_nFrameScale) / m_nFramesPerSecond * 1000.0);
  // The limit is tested while the value is still a double, because converting one that does not
  // fit uint32_t is undefined. A scale of 4294967295 at 1 frame per second would be a thousand
  // times too large.
  return ms >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(ms);
}

}  // namespace ZorvikGL
