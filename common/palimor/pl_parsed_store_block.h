// Palimor::PLStoreBlock: a loop body's {} block whose statements are all
// Integer stores (name = Integer arithmetic;), read once from the parses
// its statements published. A round of the loop then runs the stores one
// after the other without the statement list's own work between them: each
// store still enters its statement (position and description) and is tested
// for a stop request first, as the statement list does; and a block that
// only stores Integers never makes its frame. The first store that its
// Integers do not allow ends the fast round; the caller runs the rest of
// the block from that statement through the statement list, which tries
// that store again and takes the general way.
//
// Kept on the loop's parse and shared by the threads that run it: made
// from published parses only, and never changed once published.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_types.h"

namespace Palimor {

class PLCode;
class PLParenthesis;
struct PLIntegerStore;

class PLStoreBlock {
 public:
  struct Store {
    const PLIntegerStore* pStore = nullptr;  // the statement's parse's (published, never changed)
    PLCode* pToken = nullptr;                // the statement's first token
    int32_t nAt = 0;                         // its cursor in the block
  };

  enum class Reading : uint8_t { stores, notStores, notYet };

  // The stores of block, or null with why: a statement that is not a
  // parsed Integer store (notStores), or one whose parse is not published
  // yet (notYet: the block may be read again after it ran).
  static std::unique_ptr<PLStoreBlock> Read(PLParenthesis* block, Reading& reading);

  // Runs the stores in order while no stop is requested and each store
  // takes its Integers: the index of the first store that did not run
  // (GetCount() when all did). The position and description are those of
  // the last statement entered, as the statement list leaves them.
  int32_t Run(PLContext* context) const;

  int32_t GetCount() const { return static_cast<int32_t>(m_stores.size()); }
  const Store& GetStore(int32_t index) const { return m_stores[static_cast<size_t>(index)]; }
  PLParenthesis* GetBlock() const { return m_pBlock; }

 private:
  PLParenthesis* m_pBlock = nullptr;
  std::vector<Store> m_stores;
};

}  // namespace Palimor
