/*
 * Puts the compiled-in source root before a relative path.
 */
#include "support/source_path.h"

namespace ZorvikTest {

std::string SourcePath(const std::string& relative) { return ZORVIK_SOURCE_DIR "/" + relative; }

}  // namespace ZorvikTest
