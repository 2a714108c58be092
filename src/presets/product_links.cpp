/*
 * Reads both links from one load of the settings file, each with its own fallback.
 */
#include "presets/product_links.h"

#include "presets/ini_document.h"

namespace ombrel {
namespace {

const std::string kProductSection = "Product";
const std::string kHomePageKey = "HomePage";
const std::string kSupportAddressKey = "SupportAddress";

}  // namespace

ProductLinks ReadProductLinks(const std::filesystem::path& settingsFile) {
  const IniDocument settings = IniDocument::Read(settingsFile);
  // Both fields are strings, so swapping these two would still compile.
  return {settings.Text(kProductSection, kHomePageKey, kDefaultHomePage),
          settings.Text(kProductSection, kSupportAddressKey, kDefaultSupportAddress)};
}

}  // namespace ombrel
