// Two small texts that a process reads from its machine and its environment:
// the machine identifier and the value of an environment variable.
#pragma once

#include "common/system/zorvik_api.h"

namespace SSystem {

class SString;

// out = the machine identifier: the first 8 hexadecimal digits of the
// system's machine-id file in upper case, then "@" and the hardware address
// of the first non-loopback interface (in interface-index order) whose
// address is not zero, two upper-case hexadecimal digits per byte with
// nothing between them. A part that cannot be read is left out with its "@";
// the text may be empty. Account identifiers and local keys derive from this
// text: the rule never changes. Returns out.
ZORVIK_API SString& GetMachineIdentifier(SString& out);

// out = the value of the environment variable name (UTF-8 on both sides);
// returns out's text, or null (out emptied) when it is not set or empty.
ZORVIK_API const char16_t* GetEnvironmentVariableText(const char16_t* name, SString& out);

}  // namespace SSystem
