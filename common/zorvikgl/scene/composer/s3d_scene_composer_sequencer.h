// ZorvikGL::S3DSceneComposer::Sequencer: the keyframe track of one
// parameter. It keeps the interpolation kind and the keyframes (frame,
// flags, ease speeds) in ascending frame order (equal frames may occur),
// finds the keyframe interval of a frame by binary search, computes the
// eased position inside it, and reads and writes the "sequencer" element.
// The typed sequencers keep one value per keyframe in arrays parallel to
// the keyframes and evaluate the track at a frame.
//
// As a Parameter, a sequencer's typed operations address its values: index
// k the value of keyframe k, kDefaultIndex (−1) the default value, which is
// the parameter's static value; an index with no value addresses the
// default too. With the "bezier" kind a vector keyframe owns three values:
// 3k its value, 3k − 1 its incoming and 3k + 1 its outgoing handle.
//
// Frames given as doubles are clamped into the 32-bit range before any
// conversion (not-a-number stands for the first keyframe's frame), and an
// interval that scripts left empty or reversed (keyframes set out of order
// are not re-sorted) eases to its end, so no value becomes infinite or not
// a number through the track itself. At most kMaxSequencerKeyFrames
// keyframes are held; further insertions are refused.
//
// A sequencer has no lock: its owner reads, applies and changes it on the
// thread that updates the scene.
#pragma once

#include <cstdint>

#include "common/system/s_array.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_parameter.h"

namespace ZorvikGL {

class ZORVIK_API S3DSceneComposer::Sequencer : public S3DSceneComposer::Parameter {
  VKL_DECLARE_RUNTIME_CLASS(Sequencer, S3DSceneComposer::Parameter)

 public:
  // One keyframe (the scene-script structure "SceneSequencer.KeyFrameParam").
  struct KeyFrameParam {
    int32_t iFrame;
    uint32_t nFlags;  // keyframeCorner
    float speedIn;    // ease speed on arrival
    float speedOut;   // ease speed on departure
  };
  static_assert(sizeof(KeyFrameParam) == 16, "scripts copy keyframes as 16-byte records");

  // The keyframe ends a spline run (XML name "corner").
  static constexpr uint32_t keyframeCorner = 1;

  // Interpolation kinds (XML names "signal", "selector", "linear", "spline",
  // "bezier").
  enum : int32_t {
    interpolationSignal = 0,    // texts fire once when their frame is passed
    interpolationSelector = 1,  // the keyframe at or before the frame holds
    interpolationLinear = 2,    // blend between neighbouring keyframes
    interpolationSpline = 3,    // smooth spline through runs of keyframes
    interpolationBezier = 4,    // cubic Bezier segments with explicit handles
  };
  static const SSystem::SXMLDocument::NAMED_VALUE kInterpolationNames[];
  static const SSystem::SXMLDocument::NAMED_VALUE kKeyFrameFlagNames[];

  // A new sequencer of the class that type code asks for, with that class's
  // interpolation for the code, or null for codes without one.
  static Sequencer* CreateSequencer(int32_t type);
  // Whether sequencer is of the class type code asks for (a vector-of-n
  // with the code's component count); false for null and for codes without
  // a class.
  static bool IsSequencerOfType(int32_t type, Sequencer* sequencer);

  explicit Sequencer(int32_t interpolation = interpolationLinear);
  ~Sequencer() override;

  int32_t GetInterpolation() const { return m_nInterpolation; }
  void SetInterpolation(int32_t interpolation) { m_nInterpolation = interpolation; }
  const KeyFrameParam* GetKeyFrames() const { return m_arrayKeyFrames.GetData(); }

  // ---- keyframes
  // false when index is out of range.
  virtual bool GetKeyFrameParameter(uint32_t index, KeyFrameParam& out);
  // Overwrites the record without reordering; false out of range.
  virtual bool SetKeyFrameParameter(uint32_t index, const KeyFrameParam& record);
  virtual uint32_t GetKeyFrameCount();
  // Inserts at min(index, count); nothing once kMaxSequencerKeyFrames are held.
  virtual void InsertKeyFrame(uint32_t index, const KeyFrameParam& record);
  // Nothing when out of range.
  virtual void RemoveKeyFrame(uint32_t index);
  // Rebuilds the per-frame values (nothing here).
  virtual void UpdateAllFrameValues();
  // One pass: swaps every keyframe that stands before its predecessor's
  // frame with it; true when it swapped anything.
  virtual bool OrderKeyFrames();
  virtual void SwapKeyFrames(uint32_t i, uint32_t j);

  // ---- the "sequencer" element
  // Interpolation, keyframes, default value and per-frame values; 0.
  virtual int ReadXML(SSystem::SXMLDocument& element, int32_t type);
  // 0 when per-frame values were taken from the "sequence" element; 1 here.
  virtual int ReadFrameValues(SSystem::SXMLDocument& element, int32_t type);
  // With bit 0 of flags also the per-frame values; 0.
  virtual int WriteXML(SSystem::SXMLDocument& element, int32_t type, uint32_t flags);
  // 0 when the "sequence" element is to stay; 1 here (nothing to write).
  virtual int WriteFrameValues(SSystem::SXMLDocument& element, int32_t type);

  // ---- evaluation at a frame (the base gives the Parameter defaults)
  virtual S3DMatrix GetMatrixAt(double frame);
  virtual S3DVector GetVectorAt(double frame);
  virtual double GetScalarAt(double frame);
  virtual int32_t GetIntegerAt(double frame);
  virtual bool GetBooleanAt(double frame);
  // The texts that fired (mode 0 and 1) or the keyframe's text (other modes).
  virtual const char16_t* GetCommandAt(double frame, int32_t mode);
  virtual POSE_PARAMETER GetPoseAt(double frame);
  virtual uint32_t GetBinaryAt(void* buffer, uint32_t bytes, double frame);

  // ---- per-frame values filled directly: 0, or 1 when the class has none
  // or the frame lies outside the range.
  virtual int SetFrameValueRange(int32_t firstFrame, uint32_t count);
  virtual int SetFrameMatrix(int32_t frame, const S3DMatrix& value);
  virtual int SetFrameVector(int32_t frame, const S3DVector& value);
  virtual int SetFrameScalar(int32_t frame, double value);
  // Kept in their places for per-frame values no class tables yet: 1.
  virtual int SetFrameInteger(int32_t frame, int32_t value);
  virtual int SetFrameBoolean(int32_t frame, bool value);
  // Kept in its place for a use not settled yet: 0 in every class.
  virtual int ReservedFrameOperation(int32_t a, int32_t b, int32_t c);

  // A new sequencer of the same class with copies of every keyframe, value
  // and per-frame value.
  virtual Sequencer* Duplicate() = 0;
  // The parameter set that owns the sequencer (nothing here).
  virtual void SetOwner(ParameterProperty* owner);
  // The document's reference pass; the result bits (0 here).
  virtual uint32_t ResolveReferences(Composition* composition, ItemSerializer* item, uint32_t flags);

  // The index of a keyframe at exactly frame, or −1.
  int32_t FindKeyFrame(int32_t frame) const;
  // Where the binary search for frame ends: a keyframe at frame, else the
  // first keyframe after it (the insertion position).
  uint32_t OrderKeyFrameIndex(int32_t frame) const;
  // The first keyframe of frame's interval and the eased position in it
  // (0 on a keyframe, before the first and after the last).
  int32_t GetInterpolationFactor(int32_t frame, double& position) const;

  // The frame x as a 32-bit frame: floor or nearest (ties to even) of x
  // clamped into the 32-bit range; not-a-number is the first keyframe's.
  int32_t FloorFrame(double x) const;
  int32_t NearestFrame(double x) const;
  // x clamped into the 32-bit range (not-a-number: the first keyframe's).
  double ClampFrame(double x) const;
  // The easing curve through 0, out / 3, 1 − in / 3 and 1 at x.
  static double Ease(double x, float speedOut, float speedIn);

 protected:
  // The base record operations, which the typed classes wrap with their
  // values: the position used, or false when the cap refused the record.
  bool InsertKeyFrameRecord(uint32_t index, const KeyFrameParam& record, uint32_t& position);
  // Whether keyframe values stand three to a keyframe: only the vector
  // class lays its "bezier" values out so, the others keep one value per
  // keyframe whatever their kind.
  bool HasBezierLayout() const { return m_bBezierPoints && m_nInterpolation == interpolationBezier; }
  // Copies kind and keyframes into another sequencer.
  void CopyKeyFramesTo(Sequencer& other) const;

  int32_t m_nInterpolation;
  SSystem::SArray<KeyFrameParam> m_arrayKeyFrames;
  // Set by the classes that can hold three values per keyframe.
  bool m_bBezierPoints = false;

 private:
  void ReadKeyFrameElement(SSystem::SXMLDocument& child, int32_t type);
  void WriteKeyFrameElement(SSystem::SXMLDocument& element, uint32_t k, int32_t type);
};

}  // namespace ZorvikGL
