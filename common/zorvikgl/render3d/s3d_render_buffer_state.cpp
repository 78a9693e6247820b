// ZorvikGL::S3DRenderBuffer: the transformation stack, the current render
// state with its custom-shader uniforms, and the snapshots lists share.
#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "common/system/s_limits.h"
#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_surface_attribute.h"
#include "common/zorvikgl/zgl_color_effect.h"
#include "opengl/zorvikgl/s3d_custom_shader.h"

namespace ZorvikGL {

// The uniforms set on one stack level, sorted by id.
class S3DRenderBuffer::UniformTable {
 public:
  struct Uniform {
    std::u16string id;
    // An id set twice keeps one entry and may change its type, because Set overwrites type, count
    // and bytes together.
    uint32_t type;
    uint32_t count;
    std::vector<uint8_t> bytes;
  };

  // 0, or 3 for a type without a size or a count past the cap.
  int Set(const char16_t* id, uint32_t type, const void* data, uint32_t count) {
    const unsigned size = S3DCustomShader::UniformValue::ElementSize(type);
    // Data may be null only when count is 0. Such a call is accepted and leaves an entry without
    // bytes, which SnapshotUniforms later skips, so a count of 0 effectively unsets the uniform.
    if (size == 0 || count > uint32_t(SSystem::kMaxShaderUniformElements) || (count > 0 && data == nullptr)) {
      return 3;
    }
    const std::u16string key(id);
    // The binary search needs m_items sorted by id. A new id is inserted at the position found
    // here, which keeps that order, and the iterator is reassigned because insert invalidates the
    // old one.
    auto at = std::lower_bound(m_items.begin(), m_items.end(), key,
                               [](const Uniform& u, const std::u16string& k) { return u.id < k; });
    if (at == m_items.end() || at->id != key) {
      at = m_items.insert(at, Uniform{key, 0, 0, {}});
    }
    at->type = type;
    at->count = count;
    const auto* bytes = static_cast<const uint8_t*>(data);
    at->bytes.assign(bytes, bytes + size_t{size} * count);
    return 0;
  }

  const std::vector<Uniform>& Items() const { return m_items; }

 private:
  std::vector<Uniform> m_items;
};

namespace {

// The floats are compared exactly, so even a tiny change in thickness counts as a different
// border.
bool SameBorder(const S3DRenderBufferInterface::OffsetBorderParam& a,
                const S3DRenderBufferInterface::OffsetBorderParam& b) {
  return a.rgbBorder == b.rgbBorder && a.aThickness == b.aThickness && a.bThickness == b.bThickness;
}

// The shading method the flags ask for without a custom shader.
uint32_t ShadingMethodOf(uint64_t flags) {
  // Bit 4 outranks bit 2, and bit 8 matters only together with bit 4. Flags 12 give 3, flags 6
  // give 2, flags 2 give 1 and flags 1 give 0. Results stay within 0 to 3, below the numbers
  // AttachCustomShader hands out.
  if ((flags & 4) != 0) {
    return (flags & 8) != 0 ? 3 : 2;
  }
  return uint32_t(flags >> 1) & 1;
}

}  // namespace

// ---- the stack

S3DRenderBuffer::TransformationEntry* S3DRenderBuffer::NewEntry() {
  // Popped levels are reused from the free list before a new one is allocated. A popped level
  // keeps its uniform table until this point, so the table must be deleted before the pointer is
  // cleared below, or it would leak.
  TransformationEntry* entry = m_pFreeTransform;
  if (entry != nullptr) {
    m_pFreeTransform = entry->next;
    delete entry->uniforms;
  } else {
    entry = new TransformationEntry;
  }
  entry->matrix.SetIdentity();
  entry->translation = {0, 0, 0};
  // Multiplying by white and adding black is the neutral effect, the same one
  // GetMatrixTransformation reports for an empty stack.
  entry->colorMul = 0xFFFFFF;
  entry->colorAdd = 0;
  entry->transparency = 0;
  entry->orderPriority = 4;
  // These defaults matter for a level made by EnsureTop: ResetTransformation restores them when no
  // level on the stack was pushed. PushTransformation overwrites them with the state in force.
  entry->saved = DefaultContextSet();
  entry->pushed = false;
  entry->next = nullptr;
  entry->snapshot = nullptr;
  entry->uniforms = nullptr;
  entry->stateSnapshot = nullptr;
  entry->uniformSnapshot = nullptr;
  entry->uniformSnapshotCount = 0;
  return entry;
}

// The uniform table belongs to the level and goes with it. The snapshot pointers refer to arena
// memory and must not be deleted here.
void S3DRenderBuffer::DeleteEntry(TransformationEntry* entry) {
  delete entry->uniforms;
  delete entry;
}

// Creates the bottom level on first use. It is not marked as pushed, so popping it leaves the
// render state alone. Callers hold m_lockBuffer.
S3DRenderBuffer::TransformationEntry* S3DRenderBuffer::EnsureTop() {
  if (m_pTransform == nullptr) {
    m_pTransform = NewEntry();
  }
  return m_pTransform;
}

int S3DRenderBuffer::SetMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                             const ZGLColorEffect* effect, unsigned transparency) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  TransformationEntry* top = EnsureTop();
  top->matrix = matrix;
  top->translation = translation;
  // Without an effect the colours already on this level stay in force, while matrix, translation
  // and transparency are replaced regardless.
  if (effect != nullptr) {
    top->colorMul = effect->rgbMul;
    top->colorAdd = effect->rgbAdd;
  }
  top->transparency = std::min(transparency, 256u);
  // Clearing the pointer makes TakeSnapshots build a new snapshot for the next list. Lists filled
  // earlier keep pointing at the old one in the arena, which is not modified.
  top->snapshot = nullptr;
  return 0;
}

int S3DRenderBuffer::AddMatrixTransformation(const S3DMatrix& matrix, const S3DVector& translation,
                                             const ZGLColorEffect* effect, unsigned transparency) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (m_pTransform == nullptr) {
    // The lock is already held here and is taken again inside the call, so m_lockBuffer has to be
    // re-entrant for the same thread. SetOptionalFeature depends on this too when it calls the
    // border setters.
    return SetMatrixTransformation(matrix, translation, effect, transparency);
  }
  TransformationEntry* top = m_pTransform;
  S3DVector moved;
  // The new translation is given in the coordinates of the current level, so it goes through the
  // old matrix before being added. This must happen before MultiplyMatrix changes that matrix.
  top->matrix.TransformVector(moved, translation);
  top->translation = {top->translation.x + moved.x, top->translation.y + moved.y, top->translation.z + moved.z};
  top->matrix.MultiplyMatrix(matrix);
  if (effect != nullptr) {
    ZGLColorEffect combined;
    ZGLColorEffect{top->colorMul, top->colorAdd}.Combine(combined, *effect);
    top->colorMul = combined.rgbMul;
    top->colorAdd = combined.rgbAdd;
  }
  top->transparency = CombineTransparency(transparency, top->transparency);
  top->snapshot = nullptr;
  return 0;
}

// Transparency runs from 0, opaque, to 256, invisible, and what is combined is the remaining
// opacity. For 128 and 128 that is 128 * 128 >> 8 = 64, so the result is 192. Two zeros give 0,
// and 256 on either side gives 256.
unsigned S3DRenderBuffer::CombineTransparency(unsigned given, unsigned top) {
  // Besides capping the value, this keeps the unsigned subtraction 256 - given from wrapping
  // around.
  if (given > 256) {
    return 256;
  }
  return 256 - (((256 - given) * (256 - std::min(top, 256u))) >> 8);
}

// Each output pointer may be null if the caller does not want that value. An empty stack reads as
// identity, no translation, the neutral effect and transparency 0, and no level is created for it.
int S3DRenderBuffer::GetMatrixTransformation(S3DMatrix* matrix, S3DVector* translation, ZGLColorEffect* effect,
                                             unsigned* transparency) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const TransformationEntry* top = m_pTransform;
  if (matrix != nullptr) {
    if (top != nullptr) {
      *matrix = top->matrix;
    } else {
      matrix->SetIdentity();
    }
  }
  if (translation != nullptr) {
    *translation = top != nullptr ? top->translation : S3DVector{0, 0, 0};
  }
  if (effect != nullptr) {
    *effect = top != nullptr ? ZGLColorEffect{top->colorMul, top->colorAdd} : ZGLColorEffect{0xFFFFFF, 0};
  }
  if (transparency != nullptr) {
    *transparency = top != nullptr ? top->transparency : 0;
  }
  return 0;
}

int S3DRenderBuffer::PushTransformation() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  TransformationEntry* entry = NewEntry();
  TransformationEntry* old = m_pTransform;
  // The state in force is stored in the new level, not in the one below, so popping this level can
  // put it back. The order priority is held outside m_ctxset and is saved separately.
  entry->saved = m_ctxset;
  entry->orderPriority = m_nOrderPriority;
  entry->pushed = true;
  if (old != nullptr) {
    entry->matrix = old->matrix;
    entry->translation = old->translation;
    entry->colorMul = old->colorMul;
    entry->colorAdd = old->colorAdd;
    entry->transparency = old->transparency;
    entry->snapshot = old->snapshot;
    // The table is copied deeply, so setting or resetting uniforms on the new level leaves the
    // level below untouched. The snapshots can be shared by pointer because a change replaces them
    // instead of writing into them.
    entry->uniforms = old->uniforms != nullptr ? new UniformTable(*old->uniforms) : nullptr;
    entry->stateSnapshot = old->stateSnapshot;
    entry->uniformSnapshot = old->uniformSnapshot;
    entry->uniformSnapshotCount = old->uniformSnapshotCount;
  }
  entry->next = old;
  m_pTransform = entry;
  return 0;
}

// Returns 1 on an empty stack. The level goes to the free list with its uniform table still
// attached; NewEntry deletes that table on reuse.
int S3DRenderBuffer::PopTransformation() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  TransformationEntry* top = m_pTransform;
  if (top == nullptr) {
    return 1;
  }
  m_pTransform = top->next;
  top->next = m_pFreeTransform;
  m_pFreeTransform = top;
  // The level below needs no snapshot drop: changes made since the push cleared the pointers of
  // the top level only, and the restored state is the one the lower level had at the push.
  if (top->pushed) {
    m_ctxset = top->saved;
    m_nOrderPriority = top->orderPriority;
  }
  return 0;
}

// Tells whether a pop would alter the context set or order priority, without popping. A level that
// was not pushed yields false, since popping it restores nothing.
bool S3DRenderBuffer::PopChangesState() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const TransformationEntry* top = m_pTransform;
  return top != nullptr && top->pushed &&
         (top->orderPriority != m_nOrderPriority || !IsEquivalentContextSet(top->saved, m_ctxset));
}

int S3DRenderBuffer::ResetTransformation() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // The state in force before the first level that was pushed; without
  // one, the bottom's (the default state).
  const TransformationEntry* first = nullptr;
  // Levels are visited from top to bottom, so each pushed level replaces the previous candidate
  // and the lowest pushed one wins. An unpushed level at the bottom cannot displace it. With an
  // already empty stack the state is left as it is.
  while (m_pTransform != nullptr) {
    TransformationEntry* top = m_pTransform;
    m_pTransform = top->next;
    top->next = m_pFreeTransform;
    m_pFreeTransform = top;
    if (top->pushed || first == nullptr || !first->pushed) {
      first = top;
    }
  }
  if (first != nullptr) {
    m_ctxset = first->saved;
    m_nOrderPriority = first->orderPriority;
  }
  return 0;
}

// ---- snapshots

// A T made in the arena, or null when the arena has no memory.
template <class T, class... Args>
T* S3DRenderBuffer::PlaceInArena(Args&&... args) {
  void* memory = m_arena.Allocate(unsigned(sizeof(T)));
  // The arguments fill the members in declaration order through brace initialisation, so
  // reordering the fields of a snapshot type also changes what StateSnapshot stores in them. The
  // arena owns the memory; nothing here is released with delete.
  return memory != nullptr ? new (memory) T{std::forward<Args>(args)...} : nullptr;
}

S3DRenderBuffer::RenderStateSnapshot* S3DRenderBuffer::StateSnapshot(UniformEntry* uniforms, uint32_t count) {
  // Consecutive lists with an equivalent state share one snapshot. Only the latest one is checked,
  // and uniforms are compared by pointer, so equal values copied into separate arrays still count
  // as different.
  RenderStateSnapshot* last = m_pLastStateSnapshot;
  if (last != nullptr && IsEquivalentContextSet(last->state, m_ctxset) && last->uniforms == uniforms &&
      last->uniformCount == count) {
    return last;
  }
  RenderStateSnapshot* made = PlaceInArena<RenderStateSnapshot>(m_ctxset, uniforms, count);
  if (made != nullptr) {
    m_pLastStateSnapshot = made;
  }
  return made;
}

bool S3DRenderBuffer::SnapshotUniforms(TransformationEntry& top) {
  const auto& items = top.uniforms->Items();
  // The array is sized for all items, although entries with a count of 0 are left out and n may
  // end up smaller. A null result is acceptable for an empty table, which can exist after a first
  // Set call was refused.
  auto* entries = static_cast<UniformEntry*>(m_arena.Allocate(unsigned(sizeof(UniformEntry) * items.size())));
  if (entries == nullptr && !items.empty()) {
    return false;
  }
  uint32_t n = 0;
  for (const auto& u : items) {
    if (u.count == 0) {
      continue;
    }
    // The extra character is the terminator, so the copied id stays a null-terminated string once
    // the table has changed or gone.
    const size_t idBytes = (u.id.size() + 1) * sizeof(char16_t);
    auto* id = static_cast<char16_t*>(m_arena.Allocate(unsigned(idBytes)));
    void* bytes = m_arena.Allocate(unsigned(u.bytes.size()));
    if (id == nullptr || bytes == nullptr) {
      return false;
    }
    std::memcpy(id, u.id.c_str(), idBytes);
    std::memcpy(bytes, u.bytes.data(), u.bytes.size());
    entries[n++] = {id, u.type, bytes, u.count};
  }
  // The level is updated only after every copy has succeeded. A failure above leaves its pointers
  // unset, and a later call starts over.
  top.uniformSnapshot = entries;
  top.uniformSnapshotCount = n;
  return true;
}

// Gives the list the snapshots of the current level, building just those that are missing. On
// failure it returns false with both list pointers null; a transformation snapshot already built
// stays on the level for the next attempt. Callers must hold m_lockBuffer.
bool S3DRenderBuffer::TakeSnapshots(PrimitiveList* list) {
  list->transform = nullptr;
  list->state = nullptr;
  TransformationEntry* top = m_pTransform;
  if (top == nullptr) {
    // With no level on the stack the list gets a state without uniforms, and its null transform
    // stands for no transformation at all.
    list->state = StateSnapshot(nullptr, 0);
    return list->state != nullptr;
  }
  if (top->snapshot == nullptr) {
    auto* snapshot = PlaceInArena<TransformationSnapshot>();
    if (snapshot == nullptr) {
      return false;
    }
    // This reads nine consecutive elements starting at m11, so the matrix members must stay
    // adjacent and in the order the rotation array expects.
    std::copy_n(&top->matrix.m11, 9, snapshot->rotation);
    snapshot->translation[0] = top->translation.x;
    snapshot->translation[1] = top->translation.y;
    snapshot->translation[2] = top->translation.z;
    snapshot->effect = {top->colorMul, top->colorAdd};
    snapshot->transparency = int32_t(top->transparency);
    snapshot->orderPriority = m_nOrderPriority;
    top->snapshot = snapshot;
  }
  if (top->stateSnapshot == nullptr) {
    // The uniforms are copied before the state snapshot is made, because that snapshot stores
    // their address and count. If only the render state changed, the existing uniform copy is
    // reused.
    if (top->uniforms != nullptr && top->uniformSnapshot == nullptr && !SnapshotUniforms(*top)) {
      return false;
    }
    top->stateSnapshot = StateSnapshot(top->uniformSnapshot, top->uniformSnapshotCount);
    if (top->stateSnapshot == nullptr) {
      return false;
    }
  }
  list->transform = top->snapshot;
  list->state = top->stateSnapshot;
  return true;
}

// Must be called after a change to m_ctxset that lists need to see. Only the top level is
// affected, and its uniform copy is kept, as the uniforms themselves have not changed.
void S3DRenderBuffer::DropStateSnapshot() {
  if (m_pTransform != nullptr) {
    m_pTransform->stateSnapshot = nullptr;
  }
}

// ---- the render state

uint64_t S3DRenderBuffer::SetShadingFlag(uint64_t flags) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (flags == m_ctxset.nShadingFlags) {
    return flags;
  }
  m_ctxset.nShadingFlags = flags;
  // An attached custom shader determines the shading method, so the flags select one only when
  // there is none. AttachCustomShader derives the method from the stored flags again when the
  // shader is removed.
  if (m_ctxset.pShader == nullptr) {
    m_nShadingMethod = ShadingMethodOf(flags);
    DropStateSnapshot();
  }
  return flags;
}

uint64_t S3DRenderBuffer::GetShadingFlag() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return m_ctxset.nShadingFlags;
}

S3DCustomShader* S3DRenderBuffer::GetCustomShader() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  return m_ctxset.pShader;
}

int S3DRenderBuffer::AttachCustomShader(S3DCustomShader* shader) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (shader == m_ctxset.pShader) {
    return 0;
  }
  m_ctxset.pShader = shader;
  DropStateSnapshot();
  if (shader == nullptr) {
    m_nShadingMethod = ShadingMethodOf(m_ctxset.nShadingFlags);
    return 0;
  }
  // The list is sorted by pointer. std::less gives a total order even for pointers to unrelated
  // objects, which the plain < operator does not guarantee.
  auto at = std::lower_bound(m_shaders.begin(), m_shaders.end(), shader,
                             [](const std::pair<S3DCustomShader*, uint32_t>& e, S3DCustomShader* s) {
                               return std::less<S3DCustomShader*>()(e.first, s);
                             });
  if (at == m_shaders.end() || at->first != shader) {
    // Numbers start at 4 because 0 to 3 belong to ShadingMethodOf. The size is read before the
    // insertion, so the first shader gets 4 and the second 5; attaching a known shader again finds
    // its old number.
    at = m_shaders.insert(at, {shader, uint32_t(4 + m_shaders.size())});
  }
  m_nShadingMethod = at->second;
  return 0;
}

int S3DRenderBuffer::SetCustomShaderUniform(const char16_t* id, uint32_t type, const void* data, uint32_t count) {
  if (id == nullptr) {
    return 3;
  }
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  TransformationEntry* top = EnsureTop();
  if (top->uniforms == nullptr) {
    top->uniforms = new UniformTable;
  }
  const int result = top->uniforms->Set(id, type, data, count);
  // Both the uniform copy and the state snapshot pointing at it are outdated now, so all three
  // fields are cleared together. This also happens when Set refuses the value, which merely costs
  // a new copy.
  top->stateSnapshot = nullptr;
  top->uniformSnapshot = nullptr;
  top->uniformSnapshotCount = 0;
  return result;
}

// Affects the top level alone: uniforms of lower levels reappear after a pop. An empty stack is
// left empty.
int S3DRenderBuffer::ResetCustomShaderUniform() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  TransformationEntry* top = m_pTransform;
  if (top != nullptr) {
    delete top->uniforms;
    top->uniforms = nullptr;
    top->stateSnapshot = nullptr;
    top->uniformSnapshot = nullptr;
    top->uniformSnapshotCount = 0;
  }
  return 0;
}

void S3DRenderBuffer::SetOffsetBorderColor(uint32_t rgb) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (m_ctxset.opbBorder.rgbBorder != rgb) {
    m_ctxset.opbBorder.rgbBorder = rgb;
    DropStateSnapshot();
  }
}

void S3DRenderBuffer::SetOffsetBorderCoefficient(float a, float b) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (m_ctxset.opbBorder.aThickness != a || m_ctxset.opbBorder.bThickness != b) {
    m_ctxset.opbBorder.aThickness = a;
    m_ctxset.opbBorder.bThickness = b;
    DropStateSnapshot();
  }
}

// Takes over just the members whose bit is set in the mask and drops the snapshot at most once, at
// the end. It does not lock, so the caller must hold m_lockBuffer.
void S3DRenderBuffer::StoreContextSet(const OptionalContextSet& set) {
  OptionalContextSet& c = m_ctxset;
  const uint64_t mask = set.nOptionMask;
  bool changed = false;
  auto take = [&](uint64_t bit, auto& member, const auto& value) {
    if ((mask & bit) != 0 && !(member == value)) {
      member = value;
      changed = true;
    }
  };
  take(optionShadingFlag, c.nShadingFlags, set.nShadingFlags);
  take(optionCustomShader, c.pShader, set.pShader);
  if ((mask & optionBorderParam) != 0 && !SameBorder(c.opbBorder, set.opbBorder)) {
    c.opbBorder = set.opbBorder;
    // A new border is stored regardless but counts as a change only while borders are drawn. The
    // flags were taken over above, so this tests the new ones.
    changed = changed || (c.nShadingFlags & shadingDrawOffsetBorder) != 0;
  }
  take(optionFaceCulling, c.faceCulling, set.faceCulling);
  take(optionDepthMask, c.depthMask, set.depthMask);
  take(optionBlendOp, c.blendOp, set.blendOp);
  take(optionPointSize, c.pointSize, set.pointSize);
  take(optionLineWidth, c.lineWidth, set.lineWidth);
  if (changed) {
    DropStateSnapshot();
  }
}

int S3DRenderBuffer::SetOptionalFeature(int32_t feature, int32_t param1, const void* data, uint32_t size) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  auto setInt = [&](int32_t& member) {
    if (member != param1) {
      member = param1;
      DropStateSnapshot();
    }
    return 0;
  };
  auto setFloat = [&](float& member) {
    if (size != sizeof(float) || data == nullptr) {
      return 0;
    }
    float value;
    // The value is copied out with memcpy because data is an untyped pointer with no guaranteed
    // alignment. The structures below are read the same way.
    std::memcpy(&value, data, sizeof value);
    if (member != value) {
      member = value;
      DropStateSnapshot();
    }
    return 0;
  };
  switch (feature) {
    case featureOffsetBorder: {
      // A larger buffer is accepted and only its leading part is read; one that is too small or
      // null gives 3. An unknown feature gives 1.
      if (size < sizeof(OffsetBorderParam) || data == nullptr) {
        return 3;
      }
      OffsetBorderParam border;
      std::memcpy(&border, data, sizeof border);
      SetOffsetBorderColor(border.rgbBorder);
      SetOffsetBorderCoefficient(border.aThickness, border.bThickness);
      return 0;
    }
    case featureFaceCulling:
      return setInt(m_ctxset.faceCulling);
    case featureDepthMask:
      return setInt(m_ctxset.depthMask);
    case featureBlendOp:
      return setInt(m_ctxset.blendOp);
    case featureContextSet: {
      if (size < sizeof(OptionalContextSet) || data == nullptr) {
        return 3;
      }
      OptionalContextSet set;
      std::memcpy(&set, data, sizeof set);
      StoreContextSet(set);
      return 0;
    }
    case featureOrderPriority:
      m_nOrderPriority = param1;
      return 0;
    case featurePointSize:
      return setFloat(m_ctxset.pointSize);
    case featureLineWidth:
      return setFloat(m_ctxset.lineWidth);
    default:
      return 1;
  }
}

int S3DRenderBuffer::GetOptionalFeature(int32_t feature, int32_t, void* data, uint32_t size) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  auto put = [&](const auto& value) {
    // Single values need a buffer of exactly their size, whereas the two structures below accept a
    // larger one and fill only its start.
    if (size != sizeof value || data == nullptr) {
      return 3;
    }
    std::memcpy(data, &value, sizeof value);
    return 0;
  };
  switch (feature) {
    case featureOffsetBorder:
      if (size < sizeof(OffsetBorderParam) || data == nullptr) {
        return 3;
      }
      std::memcpy(data, &m_ctxset.opbBorder, sizeof(OffsetBorderParam));
      return 0;
    case featureFaceCulling:
      return put(m_ctxset.faceCulling);
    case featureDepthMask:
      return put(m_ctxset.depthMask);
    case featureBlendOp:
      return put(m_ctxset.blendOp);
    case featureOrderPriority:
      return put(m_nOrderPriority);
    case featurePointSize:
      return put(m_ctxset.pointSize);
    case featureLineWidth:
      return put(m_ctxset.lineWidth);
    case featureContextSet:
      if (size < sizeof(OptionalContextSet) || data == nullptr) {
        return 3;
      }
      std::memcpy(data, &m_ctxset, sizeof(OptionalContextSet));
      return 0;
    default:
      return 1;
  }
}

}  // namespace ZorvikGL
