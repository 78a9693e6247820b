// ZorvikGL::S3DRenderBuffer: playing recorded lists into another render
// buffer with the state and transformation each was recorded under,
// switching state only where it changes and drawing runs of equal
// vertex-buffer references as one instanced reference.
#include <algorithm>
#include <vector>

#include "common/zorvikgl/render3d/s3d_render_buffer.h"
#include "common/zorvikgl/render3d/s3d_material.h"
#include "common/zorvikgl/scene/s4d_matrix.h"
#include "common/zorvikgl/zgl_color_effect.h"

namespace ZorvikGL {

// One replay into a target: the target's render state as last set, and the
// snapshot applied last.
class S3DRenderBuffer::Replay {
 public:
  Replay(S3DRenderBuffer& buffer, S3DRenderBufferInterface& target) : m_buffer(buffer), m_target(target) {
    // The default stands in case the target does not fill in its context set; the copy then tracks
    // the target so unchanged state is not sent again.
    m_context = DefaultContextSet();
    m_target.GetOptionalFeature(featureContextSet, 0, &m_context, sizeof m_context);
  }

  // Lists [first, end) of meshes, masks as RenderBufferTo's.
  int Lists(unsigned first, unsigned end, uint32_t low, uint32_t high) {
    // A failing list does not stop the replay; the last nonzero result is what gets returned.
    int result = 0;
    for (unsigned i = first; i < end;) {
      PrimitiveList* list = m_buffer.ListAt(i);
      if (list == nullptr || !list->visible || Excluded(*list, low, high)) {
        ++i;
        continue;
      }
      ApplyStateAndTransform(*list);
      unsigned next = i + 1;
      int added = 0;
      if (list->kind == primitiveVertexBufferReference) {
        next = RunEnd(i, end);
        // A single reference goes out with its own instances; from two on, AddRun turns each into
        // instances of one call.
        added = next - i == 1 ? AddReference(*list) : AddRun(i, next);
      } else {
        added = AddPrimitives(*list);
      }
      if (added != 0) {
        result = added;
      }
      i = next;
    }
    return result;
  }

  // One list on its own: a reference with its own instances.
  int One(PrimitiveList& list) {
    ApplyStateAndTransform(list);
    return list.kind == primitiveVertexBufferReference ? AddReference(list) : AddPrimitives(list);
  }

 private:
  static S3DMatrix Matrix(const S3DMeshTransform& t) {
    S3DMatrix m;
    std::copy_n(t.rotation, 9, &m.m11);
    return m;
  }
  static S3DVector Translation(const S3DMeshTransform& t) {
    return {t.translation[0], t.translation[1], t.translation[2]};
  }

  static bool Meets(uint64_t flags, uint32_t low, uint32_t high) {
    // The 64 flags are matched in two halves: flag bit 35 is tested against bit 3 of high.
    return ((low & uint32_t(flags)) | (high & uint32_t(flags >> 32))) != 0;
  }
  static bool Excluded(const PrimitiveList& list, uint32_t low, uint32_t high) {
    const S3DMaterial* m = list.material;
    // A list without a material is never excluded.
    if (m == nullptr || !Meets(m->front.flagsShading, low, high)) {
      return false;
    }
    // A material with a back surface is excluded only when both sides meet the masks, as the other
    // side would still have to be drawn.
    return m->m_flagBackSurface == 0 || Meets(m->back.flagsShading, low, high);
  }

  void ApplyStateAndTransform(const PrimitiveList& list) {
    ApplyState(list);
    if (list.transform != nullptr) {
      ApplyTransform(*list.transform);
    }
  }

  // The list's streams, morphed and skinned first when it has targets in
  // force or bones.
  int AddPrimitives(PrimitiveList& list) {
    // Morphing runs only when targets exist and some are active, and it comes before skinning.
    const bool morphed = list.morphTargetCount > 0 && list.activeCount > 0;
    if (morphed) {
      m_buffer.ApplyMorphing(&list);
    }
    if (list.boneCount > 0) {
      m_buffer.ApplySkinning(&list);
    }
    // Without deformed positions the recorded streams are used, even for a list with bones.
    const bool deformed = (morphed || list.boneCount > 0) && list.deformedPositions != nullptr;
    const S3DVertexPosition* positions = deformed ? list.deformedPositions : list.positions;
    const S3DVertexPosition* normals =
        deformed && list.deformedNormals != nullptr ? list.deformedNormals : list.normals;
    // Texture coordinates and colours come from the deformed arrays only after morphing; a list
    // that is merely skinned keeps the recorded ones.
    const S2DVector* uv = morphed && list.deformedTextureCoordinates != nullptr ? list.deformedTextureCoordinates
                                                                               : list.textureCoordinates;
    const S3DVertexColorPair* colors =
        morphed && list.deformedColors != nullptr ? list.deformedColors : list.colors;
    // A list without indices passes its vertex count as the index count, together with a null
    // index pointer.
    return m_target.AddRecordedPrimitiveList(list.material, list.renderFlags, list.kind,
                                             list.indexed != 0 ? list.indexCount : list.vertexCount,
                                             list.vertexCount, positions, normals, uv, colors,
                                             list.indexed != 0 ? list.indices : nullptr);
  }

  void ApplyState(const PrimitiveList& list) {
    // Compared by pointer, so consecutive lists sharing a snapshot cost nothing.
    if (list.state == m_applied) {
      return;
    }
    m_applied = list.state;
    if (list.state == nullptr) {
      m_target.AttachCustomShader(nullptr);
      // Keeps the tracked context in line with the detached shader; otherwise a later state with
      // the same shader would look equal and the shader would not be set again.
      m_context.pShader = nullptr;
      m_target.ResetCustomShaderUniform();
      return;
    }
    // The snapshot may be new while its context is equivalent. The context is then left alone, but
    // the uniforms below are still replaced.
    if (!IsEquivalentContextSet(m_context, list.state->state)) {
      m_target.SetOptionalFeature(featureContextSet, 0, &list.state->state, sizeof(OptionalContextSet));
      m_context = list.state->state;
    }
    // Clears the uniforms of the previous state, so that those this snapshot does not name do not
    // linger.
    m_target.ResetCustomShaderUniform();
    for (uint32_t k = 0; k < list.state->uniformCount; ++k) {
      const UniformEntry& u = list.state->uniforms[k];
      m_target.SetCustomShaderUniform(u.id, u.type, u.data, u.count);
    }
  }

  // The end of the run of enabled references equal to list i.
  unsigned RunEnd(unsigned i, unsigned end) {
    const PrimitiveList& head = *m_buffer.ListAt(i);
    unsigned j = i + 1;
    for (; j < end; ++j) {
      const PrimitiveList* other = m_buffer.ListAt(j);
      // Transformations are not compared, since AddRun gives each list its own instance matrix.
      // Source, mesh range and state have to match because one call serves the whole run.
      if (other == nullptr || !other->visible || other->kind != primitiveVertexBufferReference ||
          other->source != head.source || other->firstMesh != head.firstMesh || other->endMesh != head.endMesh ||
          other->state != head.state) {
        break;
      }
    }
    return j;
  }

  int AddReference(const PrimitiveList& list) {
    return m_target.AddVertexBuffer(list.material, list.renderFlags, list.source, list.firstMesh, list.endMesh,
                                    list.instanceCount, reinterpret_cast<const S4DMatrix*>(list.instanceMatrices),
                                    list.instanceColors);
  }

  // Lists [i, end) as one reference with an instance per list (and per
  // instance of each), placed relative to the first list.
  int AddRun(unsigned i, unsigned end) {
    const PrimitiveList& head = *m_buffer.ListAt(i);
    // The first list's translation becomes the common origin of the run, which keeps the instance
    // offsets small.
    const S3DVector base = head.transform != nullptr ? Translation(*head.transform) : S3DVector{0, 0, 0};
    const unsigned count = m_buffer.BuildInstanceArrays(i, end - i, base);
    S3DMatrix identity;
    identity.SetIdentity();
    // The target gets neutral colours and no transparency here, because every instance carries its
    // own list's effect.
    const ZGLColorEffect neutral{0xFFFFFF, 0};
    m_target.SetMatrixTransformation(identity, base, &neutral, 0);
    return m_target.AddVertexBuffer(head.material, head.renderFlags, head.source, head.firstMesh, head.endMesh,
                                    count, m_buffer.GetInstanceMatrices(), m_buffer.GetInstanceColors());
  }

 public:
  // The instances one list of a run adds.
  static void AppendInstances(const PrimitiveList& list, const S3DVector& base, SSystem::SHookVector<S4DMatrix>& matrices,
                              SSystem::SHookVector<S3DVertexColorPair>& colors) {
    S4DMatrix s{};
    // Defaults for a list without a transformation: unchanged colour and full opacity.
    uint32_t mul = 0xFFFFFF, add = 0, alpha = 255;
    if (list.transform != nullptr) {
      const S3DMeshTransform& t = *list.transform;
      for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
          s.At(r, c) = float(t.rotation[r * 3 + c]);
        }
      }
      // The difference is formed before narrowing to float: positions 1000000.5 and 1000000.25
      // leave an offset of exactly 0.25.
      s.At(0, 3) = float(t.translation[0] - base.x);
      s.At(1, 3) = float(t.translation[1] - base.y);
      s.At(2, 3) = float(t.translation[2] - base.z);
      mul = t.effect.rgbMul;
      add = t.effect.rgbAdd;
      // Transparency 0 and 1 both give alpha 255, 56 gives 200, and 256 or more gives 0.
      alpha = uint32_t(std::clamp(256 - t.transparency, 0, 255));
    } else {
      s.At(0, 0) = s.At(1, 1) = s.At(2, 2) = 1;
      // An untransformed list still has to be shifted back by the origin that AddRun sets on the
      // target.
      s.At(0, 3) = float(-base.x);
      s.At(1, 3) = float(-base.y);
      s.At(2, 3) = float(-base.z);
    }
    s.At(3, 3) = 1;
    if (list.instanceCount == 0 || list.instanceMatrices == nullptr) {
      matrices.push_back(s);
      colors.push_back({(mul & 0xFFFFFF) | alpha << 24, add});
      return;
    }
    const auto* own = reinterpret_cast<const S4DMatrix*>(list.instanceMatrices);
    const ZGLColorEffect effect{mul, add};
    for (uint32_t k = 0; k < list.instanceCount; ++k) {
      // The list's own instance matrix acts first, then the list's placement in the run.
      matrices.push_back(s * own[k]);
      const S3DVertexColorPair c = list.instanceColors != nullptr ? list.instanceColors[k]
                                                                  : S3DVertexColorPair{0xFFFFFFFF, 0};
      uint32_t combined = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // As in the other colour products, the factor plus 1 makes 255 leave the channel
        // unchanged.
        combined |= ((((c.rgbMul >> shift) & 0xFF) * (((mul >> shift) & 0xFF) + 1)) >> 8) << shift;
      }
      // Both opacities multiply: instance alpha 128 and list alpha 200 give 128 * 201 >> 8 = 100.
      combined |= (((c.rgbMul >> 24) * (alpha + 1)) >> 8) << 24;
      colors.push_back({combined, effect.Apply(c.rgbAdd)});
    }
  }

  // Meshes [first, end) as references (RenderMeshesVia).
  int Meshes(S3DVertexBufferInterface& variants, unsigned first, unsigned end, uint32_t low, uint32_t high,
             unsigned instanceCount, const S4DMatrix* matrices, const S3DVertexColorPair* colors) {
    // Instances passed by the caller take precedence. Without them, a variant source holding
    // instances of its own has to draw every mesh itself, deformed or not.
    const bool allVariant =
        (instanceCount == 0 || matrices == nullptr) && variants.IsMultiInstancingMode() && variants.GetInstanceCount() != 0;
    int result = 0;
    for (unsigned i = first; i < end;) {
      PrimitiveList* list = m_buffer.ListAt(i);
      if (!Drawn(variants, list, i, low, high)) {
        ++i;
        continue;
      }
      if (list->transform != nullptr) {
        ApplyTransform(*list->transform);
      }
      int added = 0;
      unsigned next = i + 1;
      if (list->kind == primitiveVertexBufferReference) {
        // A reference recorded with instances keeps them; only one without takes the caller's.
        const bool own = list->instanceCount > 0;
        added = m_target.AddVertexBuffer(list->material, list->renderFlags, list->source, list->firstMesh,
                                         list->endMesh, own ? list->instanceCount : instanceCount,
                                         own ? reinterpret_cast<const S4DMatrix*>(list->instanceMatrices) : matrices,
                                         own ? list->instanceColors : colors);
      } else {
        // One deformed mesh sends its whole run through the variant source, since the run is drawn
        // by a single reference.
        bool deformed = allVariant || Deformed(*list);
        // A run ends at a mesh that would not be drawn on its own, at a
        // reference and at another material or transformation.
        for (; next < end; ++next) {
          PrimitiveList* other = m_buffer.ListAt(next);
          if (!Drawn(variants, other, next, low, high) || other->kind == primitiveVertexBufferReference ||
              other->material != list->material || other->transform != list->transform) {
            break;
          }
          deformed = deformed || Deformed(*other);
        }
        S3DVertexBufferInterface* drawn = deformed ? &variants : static_cast<S3DVertexBufferInterface*>(&m_buffer);
        added = m_target.AddVertexBuffer(list->material, list->renderFlags, drawn, int(i), int(next), instanceCount,
                                         matrices, colors);
      }
      if (added != 0) {
        result = added;
      }
      i = next;
    }
    return result;
  }

 private:
  // Having targets is enough here, even when none is active, unlike the test in AddPrimitives.
  static bool Deformed(const PrimitiveList& list) { return list.boneCount > 0 || list.morphTargetCount > 0; }
  static bool Drawn(S3DVertexBufferInterface& variants, const PrimitiveList* list, unsigned mesh, uint32_t low,
                    uint32_t high) {
    // The variant source is asked by the same mesh index, so its meshes must correspond to this
    // buffer's lists.
    return list != nullptr && variants.IsEnabledToRenderMesh(mesh) && !Excluded(*list, low, high);
  }
  void ApplyTransform(const S3DMeshTransform& t) {
    const ZGLColorEffect effect{t.effect.rgbMul, t.effect.rgbAdd};
    m_target.SetMatrixTransformation(Matrix(t), Translation(t), &effect, unsigned(t.transparency));
  }

  S3DRenderBuffer& m_buffer;
  S3DRenderBufferInterface& m_target;
  OptionalContextSet m_context;
  // An address no snapshot has. It is compared but never dereferenced, and makes the first list
  // set its state even when that state is null.
  const RenderStateSnapshot* m_applied = reinterpret_cast<const RenderStateSnapshot*>(1);
};

int S3DRenderBuffer::RenderBufferTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh,
                                    int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                    const S3DVertexColorPair* instanceColors) {
  return RenderListsTo(target, excludeLow, excludeHigh, first, end, instanceCount, instanceMatrices, instanceColors);
}

unsigned S3DRenderBuffer::ReplayEnd(int first, int end) {
  // Mesh numbers count from the first list not yet consumed: with 10 lists and 3 consumed there
  // are 7.
  const auto meshes = unsigned(m_lists.size() - m_iConsumed);
  if (first < 0 || unsigned(first) >= meshes) {
    return 0;
  }
  // An end below first means up to the last mesh, and a larger one is clipped: of 7 meshes, first
  // 2 with end -1 or 20 gives 7. An end equal to first yields an empty range.
  return end < first ? meshes : std::min(unsigned(end), meshes);
}

unsigned S3DRenderBuffer::BuildInstanceArrays(unsigned first, unsigned length, const S3DVector& base) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // The arrays are members reused by each call, so pointers to an earlier result do not outlast
  // the next one.
  m_arrayInstanceMatrices.clear();
  m_arrayInstanceColors.clear();
  for (unsigned k = first; k < first + length; ++k) {
    const PrimitiveList* list = ListAt(k);
    if (list != nullptr && list->visible) {
      Replay::AppendInstances(*list, base, m_arrayInstanceMatrices, m_arrayInstanceColors);
    }
  }
  // May differ from length: hidden lists add nothing, and a list with instances adds one entry for
  // each.
  return unsigned(m_arrayInstanceMatrices.size());
}

int S3DRenderBuffer::RenderMeshesVia(S3DRenderBufferInterface* target, S3DVertexBufferInterface* variantSource,
                                     uint32_t excludeLow, uint32_t excludeHigh, int first, int end,
                                     unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                     const S3DVertexColorPair* instanceColors) {
  if (target == nullptr) {
    return 3;
  }
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const unsigned last = ReplayEnd(first, end);
  if (last == 0) {
    return 0;
  }
  Replay replay(*this, *target);
  // The replay overwrites the target's transformation, so it is saved around the call.
  target->PushTransformation();
  // Without a variant source the buffer itself plays that part, and its own enabled flags decide
  // what is drawn.
  const int result = replay.Meshes(variantSource != nullptr ? *variantSource : *this, unsigned(first), last,
                                   excludeLow, excludeHigh, instanceCount, instanceMatrices, instanceColors);
  target->PopTransformation();
  return result;
}

int S3DRenderBuffer::RenderListsTo(S3DRenderBufferInterface* target, uint32_t excludeLow, uint32_t excludeHigh,
                                   int first, int end, unsigned instanceCount, const S4DMatrix* instanceMatrices,
                                   const S3DVertexColorPair* instanceColors) {
  if (target == nullptr) {
    return 3;
  }
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  const unsigned last = ReplayEnd(first, end);
  if (last == 0) {
    return 0;
  }
  if (instanceCount > 0 && instanceMatrices != nullptr) {
    for (unsigned k = 0; k < instanceCount; ++k) {
      const S4DMatrix& m = instanceMatrices[k];
      // An element 15 of 0 counts as 1 (no division by zero).
      const float w = m.m44 != 0.0f ? m.m44 : 1.0f;
      // Divides the whole matrix by element 15: with m44 = 2, an m14 of 6 becomes a translation of
      // 3.
      const S3DMatrix matrix{m.m11 / w, m.m12 / w, m.m13 / w, m.m21 / w, m.m22 / w,
                             m.m23 / w, m.m31 / w, m.m32 / w, m.m33 / w};
      const S3DVector translation{m.m14 / w, m.m24 / w, m.m34 / w};
      ZGLColorEffect effect;
      unsigned transparency = 0;
      if (instanceColors != nullptr) {
        effect = {instanceColors[k].rgbMul, instanceColors[k].rgbAdd};
        // Alpha is turned into transparency: 200 becomes 55, and 255 becomes 0.
        transparency = 255 - (instanceColors[k].rgbMul >> 24);
      }
      target->PushTransformation();
      // Added to the transformation in force rather than replacing it, so the instances stay
      // relative to the target's current placement.
      target->AddMatrixTransformation(matrix, translation, instanceColors != nullptr ? &effect : nullptr,
                                      transparency);
      // The count of 0 leads the nested call to the plain replay below. It enters m_lockBuffer
      // again on the same thread, so the lock has to be recursive.
      RenderListsTo(target, excludeLow, excludeHigh, first, end, 0, nullptr, nullptr);
      target->PopTransformation();
    }
    return 0;
  }
  // A fresh Replay for each pass reads the target's context anew and assumes nothing from an
  // earlier one.
  Replay replay(*this, *target);
  target->PushTransformation();
  const int result = replay.Lists(unsigned(first), last, excludeLow, excludeHigh);
  target->PopTransformation();
  return result;
}

}  // namespace ZorvikGL

namespace ZorvikGL {

S3DRenderBuffer::PrimitiveList* S3DRenderBuffer::TakeFlushedList(bool consume, uint32_t& next) {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  // Consuming takes from the shared front; otherwise the caller's own cursor decides and the
  // buffer keeps its lists.
  const uint32_t index = consume ? m_iConsumed : next;
  // Lists recorded but not yet flushed are never handed out.
  if (index >= m_iFlushed || index >= m_lists.size()) {
    return nullptr;
  }
  if (consume) {
    ++m_iConsumed;
    // A consumed list no longer counts among the meshes, so the cached bounds are outdated.
    m_flagBoundsValid = 0;
  }
  next = index + 1;
  // The idle event is made by the first list ever in flight, under the
  // lock, like every later use of it.
  if (m_nInFlight++ == 0) {
    if (m_evIdle.GetHandle() == nullptr) {
      m_evIdle.Create(false);
    } else {
      m_evIdle.ResetSignal();
    }
  }
  return m_lists[index];
}

// Must be called exactly once for each list obtained from TakeFlushedList, or the idle signal
// comes too early or not at all.
void S3DRenderBuffer::ReturnFlushedList() {
  SSystem::SCriticalSection::Scope scope(m_lockBuffer);
  if (--m_nInFlight == 0) {
    m_evIdle.SetSignal();
  }
}

int S3DRenderBuffer::RenderFlushedLists(S3DRenderBufferInterface* target, bool consume) {
  if (target == nullptr) {
    return 3;
  }
  uint32_t next = 0;
  {
    // The lock covers only this look at the counters. Drawing runs without it, so recording can go
    // on, and the in-flight count marks the list in use meanwhile.
    SSystem::SCriticalSection::Scope scope(m_lockBuffer);
    if (m_iConsumed >= m_iFlushed) {
      return 0;
    }
    next = m_iConsumed;
  }
  Replay replay(*this, *target);
  target->PushTransformation();
  int result = 0;
  for (PrimitiveList* list; (list = TakeFlushedList(consume, next)) != nullptr;) {
    // A hidden list is not drawn but is still taken and returned, which keeps the consumed
    // position and the in-flight count right.
    if (list->visible) {
      const int added = replay.One(*list);
      result = added != 0 ? added : result;
    }
    ReturnFlushedList();
  }
  target->PopTransformation();
  return result;
}

}  // namespace ZorvikGL
