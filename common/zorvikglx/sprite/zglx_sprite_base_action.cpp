// ZorvikGL::ZGLSprite::Action.
#include "common/zorvikglx/sprite/zglx_sprite_base_action.h"

#include "common/zorvikgl/zgl_record_io.h"

namespace ZorvikGL {

// Runs one timed action of a sprite. Advance uses up the delay first, then moves m_msecTime on by
// what is left of the frame, turns it into a position t from 0 to 1 and passes that to Apply,
// which does nothing in this base class. Finish applies t = 1 when a pass ends. WriteObject and
// ReadObject handle the same seven fields in the same order, so they have to change together.
ZGL_IMPLEMENT_DYNCREATE(ZGLSprite::Action, "ZorvikGL::ZGLSprite::Action", ZGLObject, zglNewSpriteBaseAction)

namespace {
// Seven fields of 4 bytes each, 7 × 4 = 28.
constexpr unsigned kActionBytes = 28;
}  // namespace

ZGLObject* ZGLSprite::Action::Duplicate() { return new Action(*this); }

int ZGLSprite::Action::WriteObject(SSystem::SFileInterface* file) {
  ZGLRecordWriter writer;
  writer.U32(m_type).U32(m_bDelay ? 1 : 0).U32(m_msecTime).U32(m_msecDelay).U32(m_msecDuration);
  writer.U32(m_flagsSet).U32(m_flagsAdd);
  return writer.WriteTo(file) ? 0 : 1;
}

int ZGLSprite::Action::ReadObject(SSystem::SFileInterface* file) {
  ZGLRecordReader reader;
  if (!reader.Load(file, kActionBytes)) {
    return 1;
  }
  m_type = reader.U32();
  m_bDelay = (reader.U32() & 1) != 0;
  m_msecTime = reader.U32();
  m_msecDelay = reader.U32();
  m_msecDuration = reader.U32();
  m_flagsSet = reader.U32();
  m_flagsAdd = reader.U32();
  return 0;
}

// An action without duration finishes at its first step whatever its type:
// a loop or turn of no length has no time to run through.
bool ZGLSprite::Action::Advance(Parameter& block, uint32_t msecElapsed) {
  if (m_bDelay && m_msecDelay != 0) {
    if (m_msecDelay >= msecElapsed) {
      m_msecDelay -= msecElapsed;
      return false;
    }
    // Only the time after the delay counts: with 30 ms of delay left, a 50 ms frame moves the
    // action on by 20 ms.
    msecElapsed -= m_msecDelay;
    m_msecDelay = 0;
  }
  if (m_msecDuration == 0) {
    Finish(block);
    return true;
  }
  // In 64 bits: a long pass plus a long frame does not wrap.
  const uint64_t time = uint64_t{m_msecTime} + msecElapsed;
  const uint64_t duration = m_msecDuration;
  double t;
  if (m_type == typeLoop) {
    m_msecTime = static_cast<uint32_t>(time % duration);
    t = static_cast<double>(m_msecTime) / static_cast<double>(duration);
  } else if (m_type == typeTurn) {
    const uint64_t turned = time % (duration * 2);
    m_msecTime = static_cast<uint32_t>(turned);
    // The second half runs back: with a duration of 100, a time of 130 gives 200 - 130 = 70, so t
    // is 0.7.
    const uint64_t forward = turned <= duration ? turned : duration * 2 - turned;
    t = static_cast<double>(forward) / static_cast<double>(duration);
  } else {
    if (time >= duration) {
      m_msecTime = m_msecDuration;
      Finish(block);
      return true;
    }
    m_msecTime = static_cast<uint32_t>(time);
    t = static_cast<double>(time) / static_cast<double>(duration);
  }
  Apply(block, t);
  return false;
}

void ZGLSprite::Action::Finish(Parameter& block) { Apply(block, 1.0); }

void ZGLSprite::Action::Apply(Parameter& block, double t) {}

}  // namespace ZorvikGL
