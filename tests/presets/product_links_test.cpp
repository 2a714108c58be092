// The home page and support address: the settings file's, else ours.
#include "presets/product_links.h"

#include <gtest/gtest.h>

#include "support/temp_folder.h"

namespace ombrel {
namespace {

TEST(ProductLinksTest, SettingsFileOverridesEachDeliveredLinkOnItsOwn) {
  const testing::TempFolder folder;
  const ProductLinks delivered = ReadProductLinks(folder / "missing.ini");
  EXPECT_EQ(delivered.HomePage, kDefaultHomePage);
  EXPECT_EQ(delivered.SupportAddress, kDefaultSupportAddress);
  const ProductLinks read = ReadProductLinks(
      folder.WriteFile("Kestrune.ini", "[Product]\nSupportAddress=help@example.net\n"));
  EXPECT_EQ(read.HomePage, kDefaultHomePage);
  EXPECT_EQ(read.SupportAddress, "help@example.net");
}

}  // namespace
}  // namespace ombrel
