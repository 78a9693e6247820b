// Palimor::PLMachineListing: the links of an object that its machine lists
// while the object lives or holds something (a prototype holding a captured
// scope, a class a script declared), so that the machine's shut-down reaches
// every one. Links change under the engine-wide lock.
#pragma once

namespace Palimor {

class PLVirtualMachine;

template <class T>
struct PLMachineListing {
  PLVirtualMachine* pMachine = nullptr;
  T* pPrevious = nullptr;
  T* pNext = nullptr;
};

// Puts node (T has a PLMachineListing<T> m_listing) first in head's list.
template <class T>
void LinkListed(T*& head, T* node, PLVirtualMachine* machine) {
  node->m_listing.pMachine = machine;
  node->m_listing.pPrevious = nullptr;
  node->m_listing.pNext = head;
  if (head != nullptr) {
    head->m_listing.pPrevious = node;
  }
  head = node;
}

template <class T>
void UnlinkListed(T*& head, T* node) {
  T* previous = node->m_listing.pPrevious;
  T* next = node->m_listing.pNext;
  (previous != nullptr ? previous->m_listing.pNext : head) = next;
  if (next != nullptr) {
    next->m_listing.pPrevious = previous;
  }
  node->m_listing = PLMachineListing<T>();
}

}  // namespace Palimor
