// QYSZorvik2::HolderList.
#include "common/script_vm/qys_holder_list.h"

#include "common/script_vm/qys_object.h"

namespace QYSZorvik2 {

// Keeps weak references without duplicates. Note walks backwards, so removing a dead entry does
// not shift those still to be visited, and adds the holder if it was not found; TakeLiving
// collects the living targets and empties the list.
void HolderList::Note(Object* holder) {
  bool noted = false;
  for (unsigned i = m_holders.GetLength(); i-- > 0;) {
    VKLObject* target = m_holders[i]->GetTarget();
    if (target == nullptr) {
      m_holders.RemoveBetween(i, 1);
    } else if (target == holder) {
      noted = true;
    }
  }
  if (!noted && holder != nullptr) {
    m_holders.Add(new SSystem::SSyncReference(holder));
  }
}

std::vector<VKLObject*> HolderList::TakeLiving() {
  std::vector<VKLObject*> living;
  for (SSystem::SReference* reference : m_holders) {
    if (VKLObject* target = reference->GetTarget()) {
      living.push_back(target);
    }
  }
  m_holders.RemoveAll();
  return living;
}

}  // namespace QYSZorvik2
