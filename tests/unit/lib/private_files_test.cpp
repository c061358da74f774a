#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "lib/private_files.hpp"

namespace pinlet {
namespace {

namespace fs = std::filesystem;

fs::perms mode_of(const fs::path& path) { return fs::status(path).permissions(); }

// A data folder moved elsewhere and reached through a link is closed like any other; a link
// below it is not followed.
TEST(PrivateFiles, AFolderReachedThroughALinkIsMadePrivateButNotWhatLinksBelowItReach) {
  char name[] = "/tmp/pinlet-private-XXXXXX";
  ASSERT_NE(::mkdtemp(name), nullptr);
  const fs::path root(name);
  const fs::path moved = root / "moved", outside = root / "outside";
  fs::create_directories(moved / "logs");
  fs::create_directory(outside);
  for (const auto& folder : {moved, moved / "logs", outside}) fs::permissions(folder, fs::perms(0755));
  fs::create_directory_symlink(moved, root / "data");
  fs::create_directory_symlink(outside, moved / "elsewhere");

  make_folders_private({root / "data"});
  EXPECT_EQ(mode_of(moved), fs::perms::owner_all);
  EXPECT_EQ(mode_of(moved / "logs"), fs::perms::owner_all);
  EXPECT_EQ(mode_of(outside), fs::perms(0755));
  fs::remove_all(root);
}

}  // namespace
}  // namespace pinlet
