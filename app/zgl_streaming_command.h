// The command lines of the streaming protocol: after login every line a
// client sends is a command word followed by key=value arguments.
//
// Syntax: spaces (units 0 to 32, U+00A0 and U+FEFF) separate; the command
// word is the first run of non-space units; an argument is a token, "=" and
// a run of non-space units (spaces may stand around the "="). A later value
// replaces an earlier one of the same key; a key whose "=" is followed only
// by spaces stores nothing; tokens without "=", punctuation and marks are
// dropped. Values hold no spaces and have no quoting.
#pragma once

#include <cstdint>

#include "common/system/s_str_sort_array.h"
#include "common/system/s_string.h"

namespace ZorvikGL {

// The arguments of one command line: key to value text, in ordinal order.
using StreamingCommandArguments = SSystem::SStrSortArray<SSystem::SString>;

// Splits line into its command word and arguments (both emptied first):
// false when the line holds no command word.
bool ParseStreamingCommand(const SSystem::SString& line, SSystem::SString& word,
                           StreamingCommandArguments& arguments);

// The argument's number (decimal, sign allowed, as read by
// SString::AsInteger) taken as a 32-bit value; fallback when the key is
// missing.
int32_t GetCommandInteger(const StreamingCommandArguments& arguments, const char16_t* key,
                          int32_t fallback);

// Reads a coefficient line: up to capacity numbers (decimal, sign allowed,
// as the string parser reads them) separated by spaces, each stored as 16
// bits, until the first thing that is not a number. Returns how many were
// read; entries after them are left as they are.
int ParseCoefficientLine(const SSystem::SString& line, int16_t* values, int capacity);

}  // namespace ZorvikGL
