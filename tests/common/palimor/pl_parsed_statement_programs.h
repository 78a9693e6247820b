// Programs over every parsed form and the places where the parse hands back
// to the tokens: the table the parsed statement tests run on both readings.
#pragma once

#include <span>
#include <vector>

namespace PalimorTest {

// Each program runs its statements more than once where it can, so later
// runs take the kept parse; each leaves its answer in `result`.
const std::vector<const char*>& ParsedStatementPrograms();

// The part of that table on the fast forms of loops, declarations, calls,
// arithmetic and maps.
std::span<const char* const> FastFormPrograms();

}  // namespace PalimorTest
