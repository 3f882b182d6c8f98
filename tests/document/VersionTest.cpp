#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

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

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == separator)
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// The footer writes the package's "1.1.0" as "1.10": major, a dot, then minor and revision run
// together. Both come from the one version in the build, so they cannot drift apart.
TEST(ProgramVersion, IsThePackageVersion) {
  const std::vector<std::string> parts = Split(PackageVersion(), '.');
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(VersionText(ProgramVersion), test::Widen(parts[0] + "." + parts[1] + parts[2]));
  EXPECT_EQ(VersionText(ProgramVersion), u"1.10");
}

}  // namespace
}  // namespace quillory
