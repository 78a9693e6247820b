// Weak references: links to an SObject that are cleared when it dies.
#pragma once

#include <vector>

#include "common/system/s_object.h"

namespace SSystem {

// One link in its target's list of references. A reference answers class
// questions for its own classes and forwards the rest to its target, so it can
// be tested and cast as if it were the target. Plain references must be
// changed by one thread at a time; SSyncReference is the one to share.
class ZORVIK_API SReference : public SObject {
  VKL_DECLARE_RUNTIME_CLASS(SReference, SObject)

 public:
  constexpr SReference() noexcept = default;
  explicit SReference(SObject* target) { SReference::Attach(target); }
  SReference(const SReference& other) : SObject() { SReference::Attach(other.GetTarget()); }
  SReference& operator=(const SReference& other) {
    Attach(other.GetTarget());
    return *this;
  }
  // Detaches (telling the target when it was the last reference).
  ~SReference() override;

  // Links to a new target (null only detaches); the current target changes nothing.
  virtual void Attach(SObject* target);
  // Unlinks from the target; the target hears OnLastReferenceDetached when
  // this was its only reference.
  virtual void Detach();
  // Clears this reference and every one after it in the same list, without
  // notification.
  virtual void DetachAll();

  SObject* GetTarget() const { return __atomic_load_n(&m_pTarget, __ATOMIC_RELAXED); }

 protected:
  // Link changes without lock or notification. Unlink returns the former
  // target when this was its only reference (it must then be told), else null.
  void Link(SObject* target);
  SObject* Unlink();
  void ClearFromHere();
  SObject* ForwardTarget() const { return GetTarget(); }
  // The target read with acquire order (see ClearUnlinked).
  SObject* GetTargetAcquired() const { return __atomic_load_n(&m_pTarget, __ATOMIC_ACQUIRE); }

 private:
  void SetTarget(SObject* target) { __atomic_store_n(&m_pTarget, target, __ATOMIC_RELAXED); }
  // Clears the target after the links, with release order: a thread that
  // reads no target with acquire order (a synchronised reference as it
  // goes) knows that no other thread writes this reference any more.
  void ClearUnlinked() {
    m_pPrevRef = m_pNextRef = nullptr;
    __atomic_store_n(&m_pTarget, static_cast<SObject*>(nullptr), __ATOMIC_RELEASE);
  }

  SObject* m_pTarget = nullptr;
  SReference* m_pPrevRef = nullptr;
  SReference* m_pNextRef = nullptr;
};

// A reference whose link changes all run under g_csmutexGlobal, for use across
// threads. A thread that deletes a target while another reads a synchronised
// reference to it must hold g_csmutexGlobal around the read.
class ZORVIK_API SSyncReference : public SReference {
  VKL_DECLARE_RUNTIME_CLASS(SSyncReference, SReference)

 public:
  constexpr SSyncReference() noexcept = default;
  explicit SSyncReference(SObject* target) { SSyncReference::Attach(target); }
  // Links to other's target, read under the lock.
  SSyncReference(const SSyncReference& other);
  SSyncReference& operator=(const SSyncReference& other);
  ~SSyncReference() override;

  void Attach(SObject* target) override;
  void Detach() override;
  void DetachAll() override;

  // Changes many synchronised references under one hold of g_csmutexGlobal.
  // The targets whose last reference went hear of it when the batch ends,
  // after the lock is given back, in the order they lost it.
  class ZORVIK_API Batch {
   public:
    Batch();
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void Attach(SSyncReference& reference, SObject* target);
    void Detach(SSyncReference& reference);

   private:
    std::vector<SObject*> m_lasts;
  };

 private:
  // Moves the link to target under the caller's lock; the former target when
  // this was its last reference.
  SObject* Relink(SObject* target);
  static void NotifyLast(SObject* last);
};

// A synchronised reference typed for T (an SObject with a run-time class).
template <class T>
class SSmartReference : public SSyncReference {
 public:
  SSmartReference() = default;
  explicit SSmartReference(T* target) : SSyncReference(target) {}
  SSmartReference(const SSmartReference& other) : SSyncReference(other) {}
  SSmartReference& operator=(const SSmartReference& other) {
    SSyncReference::operator=(other);
    return *this;
  }
  SSmartReference& operator=(T* target) {
    Attach(target);
    return *this;
  }

  // The target as a T, null when there is none or it is no T.
  T* Get() const {
    SObject* target = GetTarget();
    return target != nullptr ? static_cast<T*>(target->DynamicCast(&T::m_RuntimeClass)) : nullptr;
  }
  T* operator->() const { return Get(); }
  explicit operator bool() const { return GetTarget() != nullptr; }
};

}  // namespace SSystem
