// Plain records of the 3D scene and its VR items, with their few
// operations: a tracked device's pose, the VR controller model's pointer,
// the local parameters every scene item and space carries (and the shading
// flags they ask of a render buffer), and the scene's pending-work counter.
// The scene and VR classes take them in under their own names
// (S3DScene::ItemParameter, S3DScene::PendingCounter,
// S3DVRControllerModelSerializer::PointerParameters).
#pragma once

#include <cstdint>

#include "common/system/s_critical_section.h"
#include "common/system/s_signal_event.h"
#include "common/zorvikgl/render3d/s3d_float_matrix.h"
#include "common/zorvikgl/render3d/s3d_matrix.h"
#include "common/zorvikgl/render3d/s3d_vector.h"

namespace ZorvikGL {

class ZGLRecordReader;
class ZGLRecordWriter;

// The pose of one tracked device.
struct ZORVIK_API S3DVRPose {
  static constexpr uint32_t rotationValid = 0x1;
  static constexpr uint32_t positionValid = 0x2;

  uint32_t flagsStatus;
  float rotation[3][4];  // rows; the fourth value of each is 0
  float position[3];

  // Neither part valid, the identity rotation, the origin.
  S3DVRPose& Reset();
  // The rotation rows as a matrix (w1..w3 the fourth values), or in double.
  S3DFloatMatrix GetRotation() const;
  void GetRotation(S3DMatrix& out) const;
  void SetRotation(const S3DFloatMatrix& rotation);
};

// The pointer the VR controller model draws from the controller, eleven
// 32-bit words.
struct ZORVIK_API S3DVRPointerParameters {
  float width;         // at the base, half on each side of the side axis
  float length;        // what the current pointer length starts with
  float minimumLength; // the least length drawn beyond the start offset
  float startOffset;   // from the controller's origin along the direction
  uint32_t color;      // 0xAARRGGBB
  float direction[3];  // the pointer's axis in the controller's space
  float sideAxis[3];   // along which the width is measured

  // Width 0.03, length 5, minimum length and start offset 0.05, colour
  // 0x8000A0A0, direction +z, side axis +x.
  static S3DVRPointerParameters DefaultParameters();
};

// The local parameters of a scene item or space.
struct ZORVIK_API S3DSceneItemParameter {
  // Change bits: what was set since the scene composer's last per-frame update.
  static constexpr uint32_t changePosition = 0x2;
  static constexpr uint32_t changeTransparency = 0x4;
  static constexpr uint32_t changeColorAdd = 0x8;
  static constexpr uint32_t changeColorMul = 0x10;
  // Render options: force toon shading, force the border, and their releases.
  static constexpr uint32_t optionToon = 0x1;
  static constexpr uint32_t optionBorder = 0x2;
  static constexpr uint32_t optionFreeToon = 0x10000;
  static constexpr uint32_t optionFreeBorder = 0x20000;

  S3DMatrix matRotation;
  S3DVector vPosition;
  uint32_t flagsChanged;
  uint32_t optionsRender;
  int32_t nTransparency;   // 0 opaque to 256 invisible
  uint32_t rgbColorMul;    // 0x00RRGGBB
  uint32_t rgbColorAdd;    // 0x00RRGGBB

  // Identity rotation at the origin, nothing changed, no options, opaque,
  // multiplier white, addition black.
  S3DSceneItemParameter& Reset();
  // The render buffer's shading-flag word for this item: the options (own
  // and inherited, a release from either side clearing its option) set toon
  // shading 0x8 and the border 0x80000 in the low half, 0x10 and 0x20 in
  // the high half from options 0x4 and 0x10; those four bits are cleared
  // first whatever the options are.
  uint64_t MakeShadingFlags(uint64_t flagsShading, uint32_t inherited) const;

  // The stored image: the nine matrix elements row by row, the position,
  // the change bits, the render options, the transparency, the multiplier,
  // the addition and a zero word, 120 bytes little-endian.
  static constexpr unsigned kRecordBytes = 120;
  void Write(ZGLRecordWriter& writer) const;
  // Takes the fields of kRecordBytes loaded into reader (the last word is
  // skipped).
  void Read(ZGLRecordReader& reader);
};

// A count of pending work with an event that is set while it is 0.
class ZORVIK_API S3DScenePendingCounter {
 public:
  // Count 0, the event (manual reset) set.
  S3DScenePendingCounter();
  S3DScenePendingCounter(const S3DScenePendingCounter&) = delete;
  S3DScenePendingCounter& operator=(const S3DScenePendingCounter&) = delete;

  SSystem::SCriticalSection m_lock;
  int32_t m_nPending = 0;
  SSystem::SSignalEvent m_event;
};

}  // namespace ZorvikGL
