// Palimor::PLStoreBlock: a loop body's {} block whose statements are all
// Integer stores (name = Integer arithmetic;) or array appends
// (name.push(value);, see PLArrayAppend), read once from the parses its
// statements published. A round of the loop then runs them one after the
// other without the statement list's own work between them: each still
// enters its statement (position and description) and is tested for a stop
// request first, as the statement list does; and a block of statements
// that declare nothing never makes its frame. The first statement that
// does not take its fast way ends the fast round; the caller runs the rest
// of the block from that statement through the statement list, which tries
// that statement again and takes the general way.
//
// Kept on the loop's parse and shared by the threads that run it: made
// from published parses only, and never changed once published.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/palimor/pl_types.h"

namespace Palimor {

class PLArrayAppend;
class PLCode;
class PLParenthesis;
class PLParsedStatement;
struct PLIntegerStore;

class PLStoreBlock {
 public:
  struct Store {
    const PLIntegerStore* pStore = nullptr;  // the statement's parse's (published, never changed)
    const PLArrayAppend* pAppend = nullptr;  // else the block's own reading of an append
    PLCode* pToken = nullptr;                // the statement's first token
    int32_t nAt = 0;                         // its cursor in the block
  };

  enum class Reading : uint8_t { stores, notStores, notYet };

  PLStoreBlock();
  ~PLStoreBlock();
  PLStoreBlock(const PLStoreBlock&) = delete;
  PLStoreBlock& operator=(const PLStoreBlock&) = delete;

  // The stores of block, or null with why: a statement that is neither a
  // parsed Integer store nor an append (notStores), or one whose parse is
  // not published yet (notYet: the block may be read again after it ran).
  static std::unique_ptr<PLStoreBlock> Read(PLParenthesis* block, Reading& reading);

  // Runs the stores in order while no stop is requested and each takes its
  // fast way: the index of the first store that did not run (GetCount()
  // when all did). The position and description are those of the last
  // statement entered, as the statement list leaves them. again is set when
  // the store that did not run may take its way in a later round (an
  // append whose call site the general reading is still to keep).
  int32_t Run(PLContext* context, bool& again) const;

  int32_t GetCount() const { return static_cast<int32_t>(m_stores.size()); }
  const Store& GetStore(int32_t index) const { return m_stores[static_cast<size_t>(index)]; }
  PLParenthesis* GetBlock() const { return m_pBlock; }

 private:
  // Reads the statement of parsed at store's token as an append into
  // store; false when it is none.
  bool ReadAppend(const PLParsedStatement& parsed, Store& store);
  // Run with or without appends among the stores.
  template <bool kAppends>
  int32_t RunAll(PLContext* context, bool& again) const;

  PLParenthesis* m_pBlock = nullptr;
  std::vector<Store> m_stores;
  std::vector<std::unique_ptr<PLArrayAppend>> m_appends;
};

}  // namespace Palimor
