// ZorvikGL::S3DSceneComposer::CompositionInfo: the description of one
// composition of a document: the attributes of its "composition" element
// (screen size, projection, background, fog, border, frame rate) and a
// copy of its "space" element, from which live instances are built.
//
// Colours are hexadecimal, booleans the words "true" and "false" (only
// "true" is true), reals decimal. A composition element without
// "frames_per_sec", "frame_scale" or "total_frames" has 0 for them, although
// a fresh info starts at 60, 1 and 0: such a composition has no frame clock
// and its timeline does not move.
//
// ReadXML leaves the element as it was; TakeXML, for a tree that the caller
// reads once and drops, moves the space element's subtree over instead of
// copying it. The taken nodes keep the blocks of the tree they were read
// into until the info lets them go.
#pragma once

#include <cstdint>

#include "common/system/s_object.h"
#include "common/system/s_string.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer.h"
#include "common/zorvikgl/scene/s3d_scene.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::CompositionInfo : public SSystem::SObject {
  VKL_DECLARE_RUNTIME_CLASS(CompositionInfo, SSystem::SObject)

 public:
  // The defaults: a 1280 × 720 screen seen from 640 / tan 30° at 60 frames
  // a second, filled black.
  CompositionInfo();
  ~CompositionInfo() override;
  CompositionInfo(const CompositionInfo&) = delete;
  CompositionInfo& operator=(const CompositionInfo&) = delete;

  // The attributes (each with its current value as default, but for the
  // four named above) and the first "space" child (none: empty). 0.
  int ReadXML(SSystem::SXMLDocument& element);
  // The same, the first "space" child taken out of element rather than
  // copied (its slot left empty). 0.
  int TakeXML(SSystem::SXMLDocument& element);
  // Sets the attributes and appends a copy of the kept "space" element. 0.
  int WriteXML(SSystem::SXMLDocument& element);
  // Sets the scene's screen, scaled from the composition's screen to an
  // output of size (width, height), and its render defaults. A screen side
  // that is not positive scales by 1.
  void ApplyToScene(S3DScene* scene, const int32_t size[2]);

  // The frame clock's tick: frame_scale / frames_per_sec seconds in whole
  // milliseconds (0 without frames per second, at most 0xFFFFFFFF).
  uint32_t GetTickInterval() const;

  int32_t m_nScreenWidth = 1280;
  int32_t m_nScreenHeight = 720;
  S3DScene::ScreenParameter m_screen;
  SSystem::SString m_strDefaultCamera;
  uint32_t m_rgbBackground = 0;
  bool m_flagFillBackground = true;
  double m_dVisibleNear = 100.0;
  double m_dVisibleFar = 5000.0;
  bool m_flagFog = false;
  uint32_t m_rgbFog = 0;
  double m_dFogNear = 0.0;
  double m_dFogFar = 10000.0;
  uint32_t m_rgbBorder = 0;
  float m_fpBorderThickness[2] = {0.0f, 0.0f};
  uint64_t m_nTotalFrames = 0;
  uint32_t m_nFramesPerSecond = 60;
  uint32_t m_nFrameScale = 1;
  // The composition's "space" element (an empty node when it had none).
  SSystem::SXMLDocument m_xmlRootSpace;

 private:
  // The attributes of the composition element.
  void ReadAttributes(SSystem::SXMLDocument& element);
};

}  // namespace ZorvikGL
