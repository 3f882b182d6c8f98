#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "MapText.h"
#include "TextFixtures.h"
#include "Version.h"

namespace quillory {
namespace {

// The version CPack builds the package with, as the generated package configuration holds it.
std::string PackageVersion() {
  std::ifstream config(QUILLORY_CPACK_CONFIG);
  const std::string key = "set(CPACK_PACKAGE_VERSION \"";
  for (std::string line; std::getline(config, line);) {
    if (line.starts_with(key))
      return line.substr(key.size(), line.find('"', key.size()) - key.size());
  }
  ADD_FAILURE() << "no package version in " << QUILLORY_CPACK_CONFIG;
  return {};
}

// The footer, the About tab and --version write 1.1.0 as "1.10": major, a dot, then minor and
// revision run together. The package says the same, from the one version in the build.
TEST(ProgramVersion, IsThePackageVersion) {
  EXPECT_EQ(VersionText(ProgramVersion), test::Widen(PackageVersion()));
  EXPECT_EQ(VersionText(ProgramVersion), u"1.10");
}

}  // namespace
}  // namespace quillory
