// Where the registry files live: the user's under the config home, the
// machine's at its fixed place unless a test replaces it.
#include "linux/platform/pf_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "support/scoped_env.h"

namespace {

using ZPlatform::RegistryFile;

TEST(PlatformRegistryTest, FilePaths) {
  std::string path;
  {
    ZorvikTest::ScopedEnv config("XDG_CONFIG_HOME", "/srv/config/");
    ASSERT_TRUE(ZPlatform::RegistryFilePath(RegistryFile::User, path));
    EXPECT_EQ(path, "/srv/config/Kelto soft/registry.xml");
  }
  ASSERT_TRUE(ZPlatform::RegistryFilePath(RegistryFile::Machine, path));
  EXPECT_EQ(path, "/etc/kelto-soft/registry.xml");
  ZPlatform::SetMachineRegistryPath("/tmp/machine.xml");
  ASSERT_TRUE(ZPlatform::RegistryFilePath(RegistryFile::Machine, path));
  EXPECT_EQ(path, "/tmp/machine.xml");
  ZPlatform::SetMachineRegistryPath(nullptr);
  ASSERT_TRUE(ZPlatform::RegistryFilePath(RegistryFile::Machine, path));
  EXPECT_EQ(path, "/etc/kelto-soft/registry.xml");
}

}  // namespace
