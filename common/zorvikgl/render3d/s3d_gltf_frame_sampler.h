// The animation sampler's frames: an animation's usable tracks sampled
// frame after frame into the pose's joint matrices and morph weights.
//
// A node record's transform over the frames depends on its own tracks
// alone, so the records are dealt out in pieces that stock threads sample
// side by side, each over every frame; the morph weights are one more
// piece. Every piece does for its records exactly what one thread would,
// in the same order, so the pose is the same bits however many threads
// sample it. Included only by the importer's own sources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/zorvikgl/render3d/s3d_gltf_document.h"

namespace ZorvikGL::gltf {

// Where count ascending times fall in sorted key times (two keys or more),
// the same for every track on those keys: a time between two keys mixes
// key k with the next by the fraction, any other takes the last key.
struct KeySpans {
  size_t key[kMaxBlockFrames];
  double fraction[kMaxBlockFrames];
  bool between[kMaxBlockFrames];
  size_t count = 0;
};

// The spans of count ascending frame times in sorted key times, the
// cursor going on from where it stopped last.
void FindKeySpans(const std::vector<double>& times, S3DModelGLTFImporter::KeyCursor& cursor, const double* frameTimes,
                  size_t count, KeySpans& spans);
// A sorted LINEAR or STEP track of two keys or more sampled at the times
// of the spans, each sample at out + f · components.
void SampleSpans(const S3DModelGLTFImporter::AnimationTrack& track, const KeySpans& spans, double* out);

class FrameSampler {
 public:
  // The plan for the entry's usable tracks, the joints' records and the
  // morphings (all borrowed for the sampler's life).
  FrameSampler(S3DModelGLTFImporter& importer, S3DModelGLTFImporter::AnimationEntry& entry, double frameRate,
               const S3DMatrix& convert, std::vector<S3DModelGLTFImporter::JointSource>& joints,
               std::vector<S3DModelGLTFImporter::MorphSource>& morphs);

  // Appends frames 0 to frames − 1 to the joints' matrix tracks (their room
  // reserved) and the morphings' weights, on up to workers threads (the
  // calling thread among them; 1 samples on it alone).
  void Sample(uint64_t frames, unsigned workers);

  // The threads worth using for frames of this animation: one for short
  // ones, where starting the others costs more than they save.
  unsigned WorkersFor(uint64_t frames) const;

 private:
  class PieceProc;
  using AnimationTrack = S3DModelGLTFImporter::AnimationTrack;
  using NodeRecord = S3DModelGLTFImporter::NodeRecord;

  // Samples frames 0 to frames − 1 of records [from, to) and their joints,
  // and of the morph weights when morphWeights is set.
  void SamplePiece(uint64_t frames, size_t from, size_t to, bool morphWeights) const;
  size_t RecordIndex(NodeRecord* record);

  S3DModelGLTFImporter& m_importer;
  double m_rFrameRate;
  const S3DMatrix& m_matConvert;
  std::vector<S3DModelGLTFImporter::JointSource>& m_arrayJoint;
  std::vector<S3DModelGLTFImporter::MorphSource>& m_arrayMorph;
  std::vector<AnimationTrack*> m_arrayTrack;  // the usable ones, in track order
  std::vector<size_t> m_arrayWeightTrack;     // indices of the morph weight tracks
  // The records that the tracks move or the joints take, each once, with
  // the indices of the tracks that move it and of the joints it gives.
  std::vector<NodeRecord*> m_arrayRecord;
  std::vector<std::vector<size_t>> m_arrayRecordTrack;
  std::vector<std::vector<size_t>> m_arrayRecordJoint;
  // The key lists of the sorted LINEAR and STEP tracks of two keys or more
  // (found once a block for all the tracks on them), and each track's list
  // (SIZE_MAX for the tracks sampled one time after another).
  std::vector<const std::vector<double>*> m_arrayKeyList;
  std::vector<size_t> m_arrayTrackKeyList;
  size_t m_nBlockFrames = 1;
};

}  // namespace ZorvikGL::gltf
