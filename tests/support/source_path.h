// Files of the source tree (fixtures under tests/data, helper scripts) by their
// path below its root. The root is compiled into the test helpers: __FILE__
// may be relative to the build folder, since ccache rewrites the paths below
// its base folder so that several checkouts share what it stores.
#pragma once

#include <string>

namespace ZorvikTest {

// "tests/data/xml/a.xml" -> "/…/tests/data/xml/a.xml"
std::string SourcePath(const std::string& relative);

}  // namespace ZorvikTest
