/*
 * Moves, cross-fades and stores a sprite layer. Keys gather in a pending list until StartMove
 * hands a copy to a LayerMoveAction, whose Apply then turns the time within a pass into sprite
 * parameters; the base records where the layer rests once an absolute move has been started.
 * LoadImage puts images of a buffered layer into child layers, and FrameUpdate drops the outgoing
 * child when its fade has ended. The write helpers and the byte readers share one field order, so
 * a change to either must be made in both, together with the size constants.
 */
#include "common/quillasteen/qgl_graphics_layer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "common/system/s_file_interface.h"
#include "common/zorvikgl/zgl_record_io.h"
#include "common/zorvikglx/sprite/zglx_sprite_action.h"
#include "common/zorvikglx/sprite/zglx_sprite_animator.h"

namespace QuillasteenGL {

ZGL_IMPLEMENT_DYNCREATE(QGLGraphicsLayer, "QuillasteenGL::QGLGraphicsLayer", ZorvikGL::ZGLSprite, qglNewGraphicsLayer)
ZGL_IMPLEMENT_DYNCREATE(QGLGraphicsLayer::LayerMoveAction, "QuillasteenGL::QGLGraphicsLayer::LayerMoveAction",
                        ZorvikGL::ZGLSprite::Action, qglNewLayerMoveAction)

namespace {

using Parameter = ZorvikGL::ZGLSprite::Parameter;

// The sprite's animator over image, its record naming the file the image
// came from.
void AttachNamedAnimation(ZorvikGL::ZGLSprite* sprite, ZorvikGL::ZGLImageObject* image, const char16_t* fileName) {
  auto* animator = new ZorvikGL::ZGLSpriteAnimator;
  animator->AttachNamedImage(image, fileName);
  sprite->SetImager(animator);
}

// Each byte is widened before its shift, since a byte of 128 or more shifted by 24 as a plain int
// would reach the sign bit. Bytes 1, 2, 0, 0 give 513.
uint32_t LoadU32(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

// Nine words, 36 bytes: this must stay equal to kStyleBytes, which WriteObject puts in front as
// the section size, and in the order of ReadStyleBytes.
void WriteStyle(ZorvikGL::ZGLRecordWriter& writer, const LAYER_STYLE& style) {
  for (int32_t value : {style.reserved, style.layer_type, style.priority, style.layer_width, style.layer_height,
                        style.offset_x, style.offset_y, style.pivot_x, style.pivot_y}) {
    writer.I32(value);
  }
}

// Five floats, then three integers, 32 bytes in all. ReadParameterBytes splits the words at index
// 5, so a new float cannot simply be appended at the end.
void WriteLayerParameter(ZorvikGL::ZGLRecordWriter& writer, const LAYER_PARAMETER& p) {
  writer.F32(p.x).F32(p.y).F32(p.zoom_x).F32(p.zoom_y).F32(p.rotation);
  writer.I32(p.transparency).I32(p.filter).I32(p.filter2);
}

// A key takes 32 bytes of parameters and three more words, the 44 of kKeyBytes. Keys carry no size
// of their own, so a longer key would make stored lists unreadable.
void WriteKeys(ZorvikGL::ZGLRecordWriter& writer, const std::vector<LAYER_MOVE_KEY>& keys) {
  writer.U32(static_cast<uint32_t>(keys.size()));
  for (const LAYER_MOVE_KEY& key : keys) {
    WriteLayerParameter(writer, key.param);
    writer.U32(key.duration).F32(key.v0).F32(key.v1);
  }
}

// The fields in stored order, over raw little-endian bytes: a section
// shorter than the record fills only its first fields.
void ReadStyleBytes(const uint8_t* bytes, unsigned size, LAYER_STYLE& style) {
  int32_t* fields[] = {&style.reserved, &style.layer_type, &style.priority, &style.layer_width, &style.layer_height,
                       &style.offset_x, &style.offset_y, &style.pivot_x, &style.pivot_y};
  // A partial word at the end is ignored: with a size of 10, two fields are filled and the other
  // seven keep what the caller had in them.
  for (unsigned i = 0; i < 9 && (i + 1) * 4 <= size; ++i) {
    *fields[i] = static_cast<int32_t>(LoadU32(bytes + i * 4));
  }
}

void ReadParameterBytes(const uint8_t* bytes, unsigned size, LAYER_PARAMETER& p) {
  float* floats[] = {&p.x, &p.y, &p.zoom_x, &p.zoom_y, &p.rotation};
  int32_t* integers[] = {&p.transparency, &p.filter, &p.filter2};
  for (unsigned i = 0; i < 8 && (i + 1) * 4 <= size; ++i) {
    uint32_t word = LoadU32(bytes + i * 4);
    if (i < 5) {
      // The stored word is the float's bit pattern, so it is copied rather than converted; a cast
      // would turn the pattern into a number.
      std::memcpy(floats[i], &word, 4);
    } else {
      *integers[i - 5] = static_cast<int32_t>(word);
    }
  }
}

// Needs all 44 bytes at its argument; ReadKeys has checked the length before it calls this.
LAYER_MOVE_KEY ReadKeyBytes(const uint8_t* bytes) {
  LAYER_MOVE_KEY key;
  ReadParameterBytes(bytes, QGLGraphicsLayer::kParameterBytes, key.param);
  key.duration = LoadU32(bytes + 32);
  uint32_t v0 = LoadU32(bytes + 36);
  uint32_t v1 = LoadU32(bytes + 40);
  std::memcpy(&key.v0, &v0, 4);
  std::memcpy(&key.v1, &v1, 4);
  return key;
}

// A u32 count, then count keys; false when the record holds fewer.
bool ReadKeys(SSystem::SFileInterface* file, std::vector<LAYER_MOVE_KEY>& keys) {
  uint32_t count;
  // The product is formed in 64 bits because 100,000,000 keys would already overflow 32. Testing
  // it against the bytes left, before the vector is sized, keeps a damaged count from asking for a
  // huge allocation.
  if (!ZorvikGL::zglReadCount(file, count) ||
      uint64_t{count} * QGLGraphicsLayer::kKeyBytes > ZorvikGL::zglBytesLeftInFile(file)) {
    return false;
  }
  std::vector<uint8_t> bytes(size_t{count} * QGLGraphicsLayer::kKeyBytes);
  if (count != 0 && file->Read(bytes.data(), static_cast<unsigned>(bytes.size())) != bytes.size()) {
    return false;
  }
  // The caller's keys are replaced only here, after the whole block has been read, so a failure
  // above leaves them as they were.
  keys.clear();
  keys.reserve(count);
  for (uint32_t i = 0; i < count; ++i) {
    keys.push_back(ReadKeyBytes(bytes.data() + size_t{i} * QGLGraphicsLayer::kKeyBytes));
  }
  return true;
}

enum class Section { read, absent, damaged };

// A u32 size s and s bytes, of which the first min(s, size) are copied to
// out: absent when the size word is missing (older records end early),
// damaged when the record is shorter than it says.
Section ReadSection(SSystem::SFileInterface* file, uint8_t* out, unsigned size, unsigned& got) {
  uint32_t stated;
  if (!ZorvikGL::zglReadCount(file, stated)) {
    return Section::absent;
  }
  if (stated > ZorvikGL::zglBytesLeftInFile(file)) {
    return Section::damaged;
  }
  // got is set only from here on; after an absent section it still holds the caller's earlier
  // value, so callers look at the result first.
  got = std::min<unsigned>(stated, size);
  if (got != 0 && file->Read(out, got) != got) {
    return Section::damaged;
  }
  // A section longer than this code knows is skipped to its stated end, so that the next one
  // starts at the right place: 40 bytes stated with room for 36 means 4 are passed over.
  if (stated > got) {
    const uint64_t skip = stated - got;
    const uint64_t before = file->GetPosition();
    if (file->Seek(static_cast<int64_t>(skip), SSystem::SFileInterface::SeekCurrent) != before + skip) {
      return Section::damaged;
    }
  }
  return Section::read;
}

double Interpolate(double from, double to, double c) { return from * (1.0 - c) + to * c; }

// Key integers count as unsigned while they are interpolated.
int32_t InterpolateInteger(int32_t from, int32_t to, double c) {
  // A slope can carry c outside 0 to 1. From 0 to 256 with c at -0.01 the value is -2.56, rounded
  // to -3, and the two casts bring it back as -3. Callers that need a range must clamp.
  double value = Interpolate(static_cast<uint32_t>(from), static_cast<uint32_t>(to), c);
  return static_cast<int32_t>(static_cast<uint32_t>(std::llround(value)));
}

int32_t ClampTransparency(int64_t value) { return static_cast<int32_t>(std::clamp<int64_t>(value, 0, 256)); }

}  // namespace

// --- the layer

QGLGraphicsLayer::QGLGraphicsLayer(const QGLGraphicsLayer& source)
    : ZGLSprite(source), m_style(source.m_style), m_bHasBase(source.m_bHasBase), m_base(source.m_base),
      m_keys(source.m_keys) {}

QGLGraphicsLayer::~QGLGraphicsLayer() = default;

ZorvikGL::ZGLObject* QGLGraphicsLayer::Duplicate() { return new QGLGraphicsLayer(*this); }

// The offset is applied as a difference, so setting the same style twice does not shift the layer
// twice. At x 100, going from offset 10 to 25 gives 115.
void QGLGraphicsLayer::SetStyle(const LAYER_STYLE& style) {
  AutoLock lock(this, __LINE__);
  // Taken before m_style is overwritten, as the difference would otherwise come out as zero.
  const int32_t oldX = m_style.offset_x;
  const int32_t oldY = m_style.offset_y;
  m_style = style;
  const Parameter& current = GetParameter();
  if (current.vCenter.x != style.pivot_x || current.vCenter.y != style.pivot_y) {
    SetCenterPosition(style.pivot_x, style.pivot_y);
  }
  const double x = current.vDst.x + (style.offset_x - oldX);
  const double y = current.vDst.y + (style.offset_y - oldY);
  if (x != current.vDst.x || y != current.vDst.y) {
    SetPosition(x, y);
  }
  // The base follows the new position whether or not it is in use; its zoom, rotation,
  // transparency and filters stay untouched.
  m_base.x = static_cast<float>(GetParameter().vDst.x);
  m_base.y = static_cast<float>(GetParameter().vDst.y);
}

// During an absolute move this gives the destination, not the point reached so far, because
// StartMove stores the last key as the base at once.
LAYER_PARAMETER QGLGraphicsLayer::GetParameters() {
  AutoLock lock(this, __LINE__);
  if (m_bHasBase) {
    return m_base;
  }
  if (!m_keys.empty()) {
    return m_keys.back().param;
  }
  return qglReadSpriteParameters(this);
}

void QGLGraphicsLayer::SetParameters(const LAYER_PARAMETER& parameters) {
  AutoLock lock(this, __LINE__);
  qglApplyParametersToSprite(this, parameters);
  // Without a base the sprite alone changes, and GetParameters goes on to answer from the pending
  // keys or the sprite.
  if (m_bHasBase) {
    m_base = parameters;
  }
}

void QGLGraphicsLayer::AddPendingKey(const LAYER_MOVE_KEY& key) {
  AutoLock lock(this, __LINE__);
  m_keys.push_back(key);
}

void QGLGraphicsLayer::ClearPendingKeys() {
  AutoLock lock(this, __LINE__);
  m_keys.clear();
}

void QGLGraphicsLayer::StartMove(uint32_t type, bool offset) {
  AutoLock lock(this, __LINE__);
  if (m_keys.empty()) {
    return;
  }
  if (m_keys.size() >= 2) {
    // Moves still running are completed first, so the new one starts from their end state and not
    // from a point halfway.
    FlushOneShotActions();
    auto* action = new LayerMoveAction;
    action->m_type = type;
    action->m_bOffset = offset;
    action->m_keys = m_keys;
    // The first key is only the starting point, so its duration does not count: durations 0, 300
    // and 200 make a move of 500 ms. The sum is kept in 64 bits and capped, as a wrapped total
    // would cut the move short.
    uint64_t duration = 0;
    for (size_t i = 1; i < m_keys.size(); ++i) {
      duration += m_keys[i].duration;
    }
    action->m_msecDuration = static_cast<uint32_t>(std::min<uint64_t>(duration, UINT32_MAX));
    action->m_msecDelay = 0;
    (offset ? action->m_flagsAdd : action->m_flagsSet) = kMoveFlags;
    if (offset) {
      AddAction(action);
    } else {
      // This branch fills the action array itself instead of calling AddAction, so it has to take
      // the snapshot of the current parameters when no action was there before. With others
      // present, the existing snapshot must stay.
      if (m_arrayActions.GetLength() == 0) {
        m_paramBase = m_param;
      }
      // In front, so that offset moves apply on top of it.
      m_arrayActions.InsertAt(0, action);
      // Applies the actions right away with no time elapsed, before the base is set to the last
      // key.
      ApplyActions(0);
      m_bHasBase = true;
      m_base = m_keys.back().param;
    }
  } else if (!offset) {
    // A single absolute key is a jump. The base flag goes up before SetParameters, which stores
    // the parameters as the base only when the flag is set.
    FlushOneShotActions();
    m_bHasBase = true;
    SetParameters(m_keys.front().param);
  }
  // The list is emptied on both paths, so the next move starts from fresh keys. A single offset
  // key has no segment to run through and is dropped here without effect.
  m_keys.clear();
}

int QGLGraphicsLayer::LoadImage(ZorvikGL::ZGLImageObject* image, uint32_t fade, const char16_t* fileName) {
  if (image == nullptr) {
    return 1;
  }
  if (m_style.layer_type == QGL_LAYER_PLAIN || m_style.layer_type == QGL_LAYER_IMAGE_SUB) {
    AttachNamedAnimation(this, image, fileName);
    return 0;
  }
  if (m_style.layer_type != QGL_LAYER_BUFFERED) {
    return 1;
  }
  // The child gets the layer's own style but the image type, so it draws its image directly rather
  // than through children of its own.
  auto* sub = new QGLGraphicsLayer;
  LAYER_STYLE style = m_style;
  style.layer_type = QGL_LAYER_IMAGE_SUB;
  sub->SetStyle(style);
  sub->SetID(u"@sub");
  AttachNamedAnimation(sub, image, fileName);

  AutoLock lock(this, __LINE__);
  // At most one image fades out at a time. If A, B and C are loaded in quick succession, loading C
  // removes A at once and B becomes the outgoing child.
  if (QGLGraphicsLayer* previous = m_refFadeOut.Get()) {
    RemoveChild(previous);
  }
  QGLGraphicsLayer* current = m_refSub.Get();
  if (current != nullptr) {
    // Renamed before the new child is added, so that "@sub" names one child; BindCrossFadeLinks
    // finds the children again by these IDs.
    current->SetID(u"$<fadeout>");
    current->ChangePriority(0);
    current->ClearHighFlags();
    // The old child's own fade-in is completed before its parameters are copied, so the new child
    // does not inherit a half-finished state.
    current->FlushAction();
    sub->SetParameters(current->GetParameters());
  }
  m_refFadeOut = current;
  m_refSub = sub;
  sub->ChangePriority(1);
  // Must come after SetParameters above, which also copied the old child's transparency. The child
  // starts invisible at 256 and the action below takes it to 0.
  sub->SetTransparency(256);
  sub->SetVisible(true);
  auto* fadeIn = new ZorvikGL::ZGLSpriteAction;
  fadeIn->SetTransparencyTo(sub, 0);
  fadeIn->m_msecDuration = fade;
  sub->AddAction(fadeIn);
  AddOwnedChild(sub);
  // The first image has no predecessor and just fades in.
  if (current != nullptr) {
    auto* fadeOut = new ZorvikGL::ZGLSpriteAction;
    fadeOut->SetTransparencyTo(current, 256);
    fadeOut->m_msecDuration = fade;
    current->AddAction(fadeOut);
  }
  return 0;
}

bool QGLGraphicsLayer::IsMoving(bool recursive) {
  if (HasOneShotAction()) {
    return true;
  }
  if (!recursive) {
    return false;
  }
  AutoLock lock(this, __LINE__);
  for (unsigned i = 0; i < GetChildCount(); ++i) {
    ZGLSprite* child = GetChildAt(i);
    if (child == nullptr) {
      continue;
    }
    // Child layers are searched all the way down; other sprites are asked only about their own
    // one-shot actions, without a walk through their children here.
    auto* layer = vkl_cast<QGLGraphicsLayer>(child);
    if (layer != nullptr ? layer->IsMoving(true) : child->HasOneShotAction()) {
      return true;
    }
  }
  return false;
}

void QGLGraphicsLayer::FlushMoves(bool recursive, bool all) {
  AutoLock lock(this, __LINE__);
  if (all) {
    FlushAction();
  } else {
    FlushOneShotActions();
  }
  if (!recursive) {
    return;
  }
  for (unsigned i = 0; i < GetChildCount(); ++i) {
    ZGLSprite* child = GetChildAt(i);
    // Layers pass the request on to their children, whereas for other sprites the walk ends at the
    // sprite itself.
    if (auto* layer = vkl_cast<QGLGraphicsLayer>(child)) {
      layer->FlushMoves(true, all);
    } else if (child != nullptr && all) {
      child->FlushAction();
    } else if (child != nullptr) {
      child->FlushOneShotActions();
    }
  }
}

void QGLGraphicsLayer::FrameUpdate(uint32_t msecElapsed) {
  ZGLSprite::FrameUpdate(msecElapsed);
  // Checked after the sprite's own update. The test is recursive, so a move still running below
  // the outgoing child keeps it alive too.
  QGLGraphicsLayer* fadeOut = m_refFadeOut.Get();
  if (fadeOut != nullptr && !fadeOut->IsMoving(true)) {
    // The link is cleared before the child is removed, so it does not refer to a child that has
    // left the layer.
    m_refFadeOut = nullptr;
    RemoveChild(fadeOut);
  }
}

// --- stored form

int QGLGraphicsLayer::WriteObject(SSystem::SFileInterface* file) {
  if (int result = ZGLSprite::WriteObject(file); result != 0) {
    return result;
  }
  AutoLock lock(this, __LINE__);
  ZorvikGL::ZGLRecordWriter writer;
  // Size and style, flag word, size and base, key count and keys: with two pending keys that is 4
  // + 36 + 4 + 4 + 32 + 4 + 88 = 172 bytes. The cross-fade links are not written.
  writer.U32(kStyleBytes);
  WriteStyle(writer, m_style);
  writer.U32(m_bHasBase ? 1 : 0).U32(kParameterBytes);
  WriteLayerParameter(writer, m_base);
  WriteKeys(writer, m_keys);
  return writer.WriteTo(file) ? 0 : 1;
}

int QGLGraphicsLayer::ReadObject(SSystem::SFileInterface* file) {
  if (int result = ZGLSprite::ReadObject(file); result != 0) {
    return result;
  }
  // Everything is read into copies of the current values. A record that ends early leaves the
  // remaining ones as they are, and a damaged section returns before any of the layer's own
  // members has changed.
  LAYER_STYLE style = m_style;
  bool hasBase = m_bHasBase;
  LAYER_PARAMETER base = m_base;
  std::vector<LAYER_MOVE_KEY> keys = m_keys;
  // Serves both sections in turn, so it must be as large as the larger of them, the style.
  uint8_t bytes[kStyleBytes];
  unsigned got = 0;
  Section section = ReadSection(file, bytes, kStyleBytes, got);
  if (section == Section::damaged) {
    return 1;
  }
  if (section == Section::read) {
    ReadStyleBytes(bytes, got, style);
    uint32_t word;
    if (ZorvikGL::zglReadCount(file, word)) {
      hasBase = (word & 1) != 0;
      section = ReadSection(file, bytes, kParameterBytes, got);
      if (section == Section::damaged) {
        return 1;
      }
      if (section == Section::read) {
        ReadParameterBytes(bytes, got, base);
        // A record may end after the base, and the pending keys are then kept. If anything
        // follows, it has to be a complete key list.
        if (ZorvikGL::zglBytesLeftInFile(file) != 0 && !ReadKeys(file, keys)) {
          return 1;
        }
      }
    }
  }
  AutoLock lock(this, __LINE__);
  m_style = style;
  m_bHasBase = hasBase;
  m_base = base;
  m_keys = std::move(keys);
  BindCrossFadeLinks();
  return 0;
}

// The IDs must match those LoadImage gives. Neither contains a ".", so each lookup is a single
// step from this layer.
void QGLGraphicsLayer::BindCrossFadeLinks() {
  m_refSub = vkl_cast<QGLGraphicsLayer>(qglFindLayerByPath(this, u"@sub"));
  m_refFadeOut = vkl_cast<QGLGraphicsLayer>(qglFindLayerByPath(this, u"$<fadeout>"));
}

// --- the move action

ZorvikGL::ZGLObject* QGLGraphicsLayer::LayerMoveAction::Duplicate() { return new LayerMoveAction(*this); }

int QGLGraphicsLayer::LayerMoveAction::WriteObject(SSystem::SFileInterface* file) {
  if (int result = Action::WriteObject(file); result != 0) {
    return result;
  }
  ZorvikGL::ZGLRecordWriter writer;
  writer.U32(m_bOffset ? 1 : 0);
  WriteKeys(writer, m_keys);
  return writer.WriteTo(file) ? 0 : 1;
}

int QGLGraphicsLayer::LayerMoveAction::ReadObject(SSystem::SFileInterface* file) {
  if (int result = Action::ReadObject(file); result != 0) {
    return result;
  }
  uint32_t offset;
  // A record that ends before the flag, or below before a full key count, still counts as read;
  // the members concerned keep their values.
  if (!ZorvikGL::zglReadCount(file, offset)) {
    return 0;
  }
  m_bOffset = (offset & 1) != 0;
  std::vector<LAYER_MOVE_KEY> keys;
  if (ZorvikGL::zglBytesLeftInFile(file) < 4) {
    return 0;
  }
  if (!ReadKeys(file, keys)) {
    return 1;
  }
  m_keys = std::move(keys);
  return 0;
}

void QGLGraphicsLayer::LayerMoveAction::Apply(Parameter& block, double t) {
  const size_t count = m_keys.size();
  // A segment needs two keys; with fewer the block stays as it came in.
  if (count < 2) {
    return;
  }
  size_t i = 1;
  double c = 1.0;
  if (m_msecDuration == 0) {
    // Nothing to run through: the move holds its last key.
    i = count - 1;
  } else {
    auto ms = static_cast<uint32_t>(m_msecDuration * t);
    // Finds the segment and the time within it. With durations 0, 300 and 200, 400 ms leaves 100
    // ms in the second segment, so f is 0.5. As the test is strict, exactly 300 ms still belongs
    // to the first one and reaches its end key.
    while (i < count && ms > m_keys[i].duration) {
      ms -= m_keys[i].duration;
      ++i;
    }
    // The time lies beyond the sum of the key durations, so there is no segment to take values
    // from.
    if (i >= count) {
      return;
    }
    const LAYER_MOVE_KEY& key = m_keys[i];
    // A segment without duration is reached only with ms at 0; it shows its start key, and the
    // division by zero is avoided.
    const double f = key.duration != 0 ? static_cast<double>(ms) / key.duration : 0.0;
    // Gives 0 at the start and 1 at the end whatever the slopes, so neighbouring segments meet at
    // their key. At f 0.25, slopes 1 and 1 give 0.25, while 0 and 0 give 0.15625, a slow start.
    c = key.v0 * f * (1 - f) * (1 - f) + (3 - key.v1) * f * f * (1 - f) + f * f * f;
  }
  const LAYER_PARAMETER& from = m_keys[i - 1].param;
  const LAYER_PARAMETER& to = m_keys[i].param;
  const double x = Interpolate(from.x, to.x, c);
  const double y = Interpolate(from.y, to.y, c);
  const double zoomX = Interpolate(from.zoom_x, to.zoom_x, c);
  const double zoomY = Interpolate(from.zoom_y, to.zoom_y, c);
  const double rotation = Interpolate(from.rotation, to.rotation, c);
  const int32_t transparency = InterpolateInteger(from.transparency, to.transparency, c);
  // An absolute move overwrites whatever earlier actions left in the block, which is why StartMove
  // puts it in front. The offset branch leaves both filters alone.
  if (!m_bOffset) {
    block.vDst.x = x;
    block.vDst.y = y;
    block.vZoom = {zoomX, zoomY};
    block.zAngle = rotation;
    block.nTransparency = transparency;
    block.paramFilter = InterpolateInteger(from.filter, to.filter, c);
    block.paramFilter2 = InterpolateInteger(from.filter2, to.filter2, c);
    return;
  }
  block.vDst.x += x;
  block.vDst.y += y;
  block.vZoom.x *= zoomX;
  block.vZoom.y *= zoomY;
  block.zAngle += rotation;
  const int32_t moved = ClampTransparency(transparency);
  const int32_t current = ClampTransparency(block.nTransparency);
  // Multiplies the visible parts: two values of 128 give 256 - 128 * 128 / 256 = 192. A move at 0
  // changes nothing, and 256 on either side hides the layer; the clamps keep the result within 0
  // to 256.
  block.nTransparency = 256 - ((256 - moved) * (256 - current) / 256);
}

// --- helpers for sprites

void qglApplyStyleToSprite(ZorvikGL::ZGLSprite* sprite, const LAYER_STYLE& style) {
  // No earlier offset is remembered here, so each call adds the whole offset again, unlike
  // SetStyle. The old centre is copied before it is changed, because the position moves along with
  // it: at x 100, a pivot going from 0 to 50 with offset 10 gives 160.
  const Parameter& current = sprite->GetParameter();
  const double oldCenterX = current.vCenter.x;
  const double oldCenterY = current.vCenter.y;
  if (oldCenterX != style.pivot_x || oldCenterY != style.pivot_y) {
    sprite->SetCenterPosition(style.pivot_x, style.pivot_y);
  }
  const double x = current.vDst.x + (style.pivot_x - oldCenterX) + style.offset_x;
  const double y = current.vDst.y + (style.pivot_y - oldCenterY) + style.offset_y;
  if (x != sprite->GetParameter().vDst.x || y != sprite->GetParameter().vDst.y) {
    sprite->SetPosition(x, y);
  }
}

void qglPrepareLayerBuffer(ZorvikGL::ZGLSprite* sprite, const LAYER_STYLE& style, ZorvikGL::S3DRenderDevice* device) {
  // Held until the Unlock at the end; a return added in between would leave the sprite locked.
  sprite->Lock(__FILE__, __LINE__, -1);
  const int32_t type = style.layer_type;
  const bool buffered = type == QGL_LAYER_BUFFERED || type == QGL_LAYER_FB_VRAM || type == QGL_LAYER_FB_RAM ||
                        type == QGL_LAYER_FB_CPU;
  if (!buffered) {
    // A buffer that already has the right size is kept, so repeated calls do not discard what was
    // drawn into it.
    sprite->ReleaseBuffer();
  } else if (!sprite->IsBuffered() || sprite->GetImageSize().w != style.layer_width ||
             sprite->GetImageSize().h != style.layer_height) {
    sprite->ReleaseBuffer();
    const uint64_t flags = type == QGL_LAYER_FB_VRAM ? 256 : 0;
    sprite->CreateBuffer(style.layer_width, style.layer_height, 0, 32, flags, false, false, 1);
    if (device != nullptr && type != QGL_LAYER_FB_CPU) {
      sprite->ConfigureBufferContext(device);
    }
  }
  sprite->Unlock();
}

// The sprite keeps doubles, so position, zoom and rotation are rounded to float here.
LAYER_PARAMETER qglReadSpriteParameters(ZorvikGL::ZGLSprite* sprite) {
  const Parameter& p = sprite->GetParameter();
  LAYER_PARAMETER result;
  result.x = static_cast<float>(p.vDst.x);
  result.y = static_cast<float>(p.vDst.y);
  result.zoom_x = static_cast<float>(p.vZoom.x);
  result.zoom_y = static_cast<float>(p.vZoom.y);
  result.rotation = static_cast<float>(p.zAngle);
  result.transparency = p.nTransparency;
  result.filter = p.paramFilter;
  result.filter2 = p.paramFilter2;
  return result;
}

void qglApplyParametersToSprite(ZorvikGL::ZGLSprite* sprite, const LAYER_PARAMETER& parameters) {
  const Parameter& p = sprite->GetParameter();
  // The comparisons are exact, and a pair shares one setter, so a difference in x alone sets y as
  // well.
  if (p.vDst.x != parameters.x || p.vDst.y != parameters.y) {
    sprite->SetPosition(parameters.x, parameters.y);
  }
  if (p.vZoom.x != parameters.zoom_x || p.vZoom.y != parameters.zoom_y) {
    sprite->SetZoom(parameters.zoom_x, parameters.zoom_y);
  }
  if (p.zAngle != parameters.rotation) {
    sprite->SetRotation(parameters.rotation);
  }
  if (p.nTransparency != parameters.transparency) {
    sprite->SetTransparency(parameters.transparency);
  }
  if (p.paramFilter != parameters.filter) {
    sprite->SetFilterParameter(parameters.filter);
  }
  if (p.paramFilter2 != parameters.filter2) {
    sprite->SetFilter2Parameter(parameters.filter2);
  }
}

ZorvikGL::ZGLSprite* qglFindLayerByPath(ZorvikGL::ZGLSprite* start, const char16_t* path) {
  if (start == nullptr) {
    return nullptr;
  }
  SSystem::SString rest(path != nullptr ? path : u"");
  ZorvikGL::ZGLSprite* current = start;
  for (;;) {
    // For "a.b" the dot is at 1: "a" is looked up and "b" remains. The first step splits at the
    // dot even if start is not a layer; what was found decides whether the walk goes on.
    const int dot = rest.Find(u'.');
    if (dot < 0) {
      return current->FindChildByPath(rest.GetString());
    }
    ZorvikGL::ZGLSprite* found = current->FindChildByPath(rest.Left(static_cast<unsigned>(dot)).GetString());
    rest = rest.Middle(static_cast<unsigned>(dot + 1));
    if (found == nullptr) {
      return nullptr;
    }
    if (vkl_cast<QGLGraphicsLayer>(found) == nullptr) {
      return found->FindChildByPath(rest.GetString());
    }
    current = found;
  }
}

}  // namespace QuillasteenGL
