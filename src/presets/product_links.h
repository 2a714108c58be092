// The maker's home page and support address, read from section Product of
// the settings file (keys HomePage and SupportAddress), with the delivered
// values when a key is missing.
#pragma once

#include <filesystem>
#include <string>

namespace ombrel {

inline constexpr char kDefaultHomePage[] = "https://www.example.org/ombrel/";
inline constexpr char kDefaultSupportAddress[] = "support@example.org";

struct ProductLinks {
  std::string HomePage;
  std::string SupportAddress;
};

ProductLinks ReadProductLinks(const std::filesystem::path& settingsFile);

}  // namespace ombrel
