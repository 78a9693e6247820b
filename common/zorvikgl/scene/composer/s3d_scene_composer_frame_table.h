// The per-frame values of the matrix, rotation, vector and scalar
// sequencers: one value per whole frame from the first keyframe's frame to
// the last's, baked from the keyframe intervals.
//
// Baking walks the intervals in order with an output position p (frame =
// first + p) that only moves on: interval i (keyframes i − 1 to i) writes
// the entries whose frame lies at or before keyframe i's and after those
// written already, at the eased position of the entry's frame in the
// interval (1 when the interval is empty or reversed). So entry p comes
// from the first interval whose end frame is at or after first + p, which
// is what the look-up of a span too long to table uses: the prefix maxima of
// the end frames, searched by bisection.
//
// Spans and "frame − first frame" are counted in 64 bits: a document can
// place keyframes four billion frames apart. A span beyond
// kMaxSequencerBakedFrames is not tabled; its entries are computed when
// they are evaluated, by the same formulas, from a copy of the keyframes
// taken when it was baked.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "common/system/s_array.h"
#include "common/system/s_limits.h"
#include "common/system/s_xml_document.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_sequencer.h"
#include "common/zorvikgl/scene/composer/s3d_scene_composer_text_forms.h"

namespace ZorvikGL {

class ZORVIK_API S3DComposerBakePlan {
 public:
  using KeyFrameParam = S3DSceneComposer::Sequencer::KeyFrameParam;

  // keys[0 … n − 1], n ≥ 2. With keep, the keyframes and the prefix
  // maxima are kept for EntryInterval.
  void Prepare(const KeyFrameParam* keys, uint32_t n, bool keep);
  void Clear();

  int32_t GetFirstFrame() const { return m_nFirstFrame; }
  // largest frame − first + 1 entries (the last keyframe's frame is the
  // largest once one ordering pass has run).
  int64_t GetSpan() const { return m_nSpan; }
  const KeyFrameParam* GetKeys() const { return m_keys.data(); }

  // The eased position of frame in interval i.
  static double IntervalPosition(const KeyFrameParam* keys, uint32_t i, int64_t frame);

  // visit(p, i, s) for every entry p (frame keys[0] + p) that an interval
  // writes, in order (an entry no interval reaches stays as it was).
  template <class Visit>
  static void ForEachEntry(const KeyFrameParam* keys, uint32_t n, Visit visit) {
    const int64_t first = keys[0].iFrame;
    int64_t p = 0;
    for (uint32_t i = 1; i < n; ++i) {
      for (; first + p <= keys[i].iFrame; ++p) {
        visit(p, i, IntervalPosition(keys, i, first + p));
      }
    }
  }
  // visit(i) for every interval that writes an entry, in order.
  template <class Visit>
  static void ForEachWritingInterval(const KeyFrameParam* keys, uint32_t n, Visit visit) {
    int64_t next = keys[0].iFrame;  // the frame of the next entry to write
    for (uint32_t i = 1; i < n; ++i) {
      if (keys[i].iFrame >= next) {
        visit(i);
        next = int64_t{keys[i].iFrame} + 1;
      }
    }
  }
  // The interval and eased position of entry p (kept keyframes only);
  // false when no interval writes it.
  bool EntryInterval(int64_t p, uint32_t& interval, double& position) const;
  // Whether entry p, after an entry of interval, still comes from it (the
  // intervals of later entries never come earlier).
  bool StaysInInterval(int64_t p, uint32_t interval) const {
    return interval - 1 < m_prefixMaxima.size() && m_prefixMaxima[interval - 1] >= m_nFirstFrame + p;
  }

 private:
  int32_t m_nFirstFrame = 0;
  int64_t m_nSpan = 0;
  std::vector<KeyFrameParam> m_keys;
  std::vector<int32_t> m_prefixMaxima;  // max of the end frames of intervals 1 … i at [i − 1]
};

template <class T>
class S3DComposerFrameTable {
 public:
  using KeyFrameParam = S3DSceneComposer::Sequencer::KeyFrameParam;

  bool IsBaked() const { return m_bBaked; }
  bool IsTabled() const { return m_bBaked && m_bTabled; }
  int32_t GetFirstFrame() const { return m_nFirstFrame; }
  int64_t GetCount() const { return m_nCount; }
  T* GetEntries() { return m_values.GetData(); }
  const S3DComposerBakePlan& GetPlan() const { return m_plan; }

  void Unbake() {
    m_bBaked = false;
    m_nCount = 0;
    m_values.RemoveAll();
    m_plan.Clear();
  }

  // count zero entries from first, tabled and baked (unbaked for 0); false
  // (unchanged) for a count beyond the cap.
  bool SetRange(int32_t first, int64_t count) {
    if (count < 0 || count > SSystem::kMaxSequencerBakedFrames) {
      return false;
    }
    Unbake();
    if (count == 0) {
      return true;  // nothing to evaluate: unbaked
    }
    m_values.SetLength(static_cast<uint32_t>(count));
    m_nFirstFrame = first;
    m_nCount = count;
    m_bBaked = true;
    m_bTabled = true;
    return true;
  }

  // Stores entry frame − first; 1 when that lies outside a tabled range.
  int SetFrame(int64_t frame, const T& value) {
    const int64_t at = frame - m_nFirstFrame;
    if (!IsTabled() || at < 0 || at >= m_nCount) {
      return 1;
    }
    m_values[static_cast<uint32_t>(at)] = value;
    return 0;
  }

  // Sizes the entries for keys[0 … n − 1] (n ≥ 2, ordered once): zero
  // entries from the first keyframe's frame to the largest, baked; a span
  // beyond the cap is kept as a plan instead.
  void Size(const KeyFrameParam* keys, uint32_t n) {
    Unbake();
    S3DComposerBakePlan plan;
    plan.Prepare(keys, n, false);
    m_nFirstFrame = plan.GetFirstFrame();
    m_nCount = plan.GetSpan();
    m_bBaked = true;
    m_bTabled = m_nCount <= SSystem::kMaxSequencerBakedFrames;
    if (!m_bTabled) {
      m_plan.Prepare(keys, n, true);
      return;
    }
    m_values.SetLength(static_cast<uint32_t>(m_nCount));
  }

  // Writes the tabled entries that intervals from … to (1 ≤ from, to < n)
  // of keys give, with value(keys, i, s); entries outside the table are
  // passed over.
  template <class Value>
  void Fill(const KeyFrameParam* keys, uint32_t n, Value value, uint32_t from, uint32_t to) {
    if (!IsTabled()) {
      return;
    }
    const int64_t offset = int64_t{keys[0].iFrame} - m_nFirstFrame;
    S3DComposerBakePlan::ForEachEntry(keys, n, [&](int64_t p, uint32_t i, double s) {
      const int64_t at = offset + p;
      if (i >= from && i <= to && at >= 0 && at < m_nCount) {
        m_values[static_cast<uint32_t>(at)] = value(keys, i, s);
      }
    });
  }

  template <class Value>
  void Bake(const KeyFrameParam* keys, uint32_t n, Value value) {
    Size(keys, n);
    Fill(keys, n, value, 1, n - 1);
  }

  // The entry index of frame, held within the entries.
  int64_t IndexOf(int64_t frame) const { return std::clamp<int64_t>(frame - m_nFirstFrame, 0, m_nCount - 1); }

  // Entry index (within the entries) as tabled or computed.
  template <class Value>
  T Entry(int64_t index, Value value) const {
    if (m_bTabled) {
      return m_values[static_cast<uint32_t>(index)];
    }
    uint32_t interval;
    double s;
    if (!m_plan.EntryInterval(index, interval, s)) {
      return T{};
    }
    return value(m_plan.GetKeys(), interval, s);
  }

  // Entries i and j ≥ i: two look-ups at most, one when both come from
  // the same interval.
  template <class Value>
  void EntryPair(int64_t i, int64_t j, Value value, T& a, T& b) const {
    if (m_bTabled) {
      a = m_values[static_cast<uint32_t>(i)];
      b = m_values[static_cast<uint32_t>(j)];
      return;
    }
    uint32_t interval;
    double s;
    if (!m_plan.EntryInterval(i, interval, s)) {
      a = b = T{};
      return;
    }
    a = value(m_plan.GetKeys(), interval, s);
    if (j == i) {
      b = a;
    } else if (m_plan.StaysInInterval(j, interval)) {
      b = value(m_plan.GetKeys(), interval,
                S3DComposerBakePlan::IntervalPosition(m_plan.GetKeys(), interval, m_nFirstFrame + j));
    } else {
      b = Entry(j, value);
    }
  }

  void CopyFrom(const S3DComposerFrameTable& other) {
    m_values = other.m_values;
    m_nFirstFrame = other.m_nFirstFrame;
    m_nCount = other.m_nCount;
    m_bBaked = other.m_bBaked;
    m_bTabled = other.m_bTabled;
    m_plan = other.m_plan;
  }

 private:
  SSystem::SArray<T> m_values;
  int32_t m_nFirstFrame = 0;
  int64_t m_nCount = 0;
  bool m_bBaked = false;
  bool m_bTabled = true;
  S3DComposerBakePlan m_plan;
};

// The "sequence" element: "duration" entries from "first_frame", the values
// in frame order in the element's first text, each followed by " / ".
namespace S3DComposerFrameText {

// The frame of a document's integer, held within 32 bits.
ZORVIK_API int32_t ClampedFrame(int64_t value);
// The first text or character-data child's text, or null.
ZORVIK_API const SSystem::SString* FirstText(const SSystem::SXMLDocument& element);

// Reads the entries (numbers doubles each, made a value by decode) into
// table. 1 (table unchanged) for a duration below 0 or beyond
// kMaxSequencerBakedFrames, which counts as no per-frame values; a
// duration of 0 unbakes. A piece that does not parse leaves its entry zero.
template <class T, class Decode>
int Read(SSystem::SXMLDocument& element, S3DComposerFrameTable<T>& table, uint32_t numbers, Decode decode) {
  const int64_t duration = element.GetAttrInteger(u"duration", 0);
  const int64_t first = element.GetAttrInteger(u"first_frame", 0);
  if (duration < 0 || duration > SSystem::kMaxSequencerBakedFrames) {
    return 1;
  }
  if (duration == 0) {
    table.Unbake();
    return 0;
  }
  table.SetRange(ClampedFrame(first), duration);
  const SSystem::SString* text = FirstText(element);
  if (text == nullptr) {
    return 0;
  }
  const char16_t* at = text->GetString();
  const char16_t* end = at + text->GetLength();
  T* entries = table.GetEntries();
  double values[9];
  for (int64_t entry = 0; entry < duration && at < end; ++entry) {
    const char16_t* stop = at;
    while (stop < end && *stop != u'/') {
      ++stop;
    }
    if (S3DComposerText::ReadNumbers(at, stop, values, numbers)) {
      entries[entry] = decode(values);
    }
    at = stop + 1;
  }
  return 0;
}

// Writes a tabled table (encode(text, value) appends a value); nothing for
// an unbaked one. 1 for a span too long to table, whose values come back
// from the keyframes instead.
template <class T, class Encode>
int Write(SSystem::SXMLDocument& element, S3DComposerFrameTable<T>& table, Encode encode) {
  if (!table.IsBaked()) {
    return 0;
  }
  if (!table.IsTabled()) {
    return 1;
  }
  element.SetAttrInteger(u"duration", table.GetCount());
  element.SetAttrInteger(u"first_frame", table.GetFirstFrame());
  SSystem::SString text;
  const T* entries = table.GetEntries();
  for (int64_t i = 0; i < table.GetCount(); ++i) {
    encode(text, entries[i]);
    text.Append(u" / ");
  }
  element.SetContentText(text.GetString());
  return 0;
}

}  // namespace S3DComposerFrameText

}  // namespace ZorvikGL
