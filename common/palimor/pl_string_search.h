// Palimor::FindUnits: where a run of 16-bit units first occurs in a text,
// the search behind String's indexOf and replace.
#pragma once

namespace SSystem {
class SString;
}

namespace Palimor {

// The index of the first occurrence of the count units of needle in text at
// or after start (0 units in either count as units), -1 when there is none;
// an empty needle is found at start when start is at most the length.
int FindUnits(const SSystem::SString& text, const char16_t* needle, unsigned count, unsigned start);

}  // namespace Palimor
