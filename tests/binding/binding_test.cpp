#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "binding/library_binding.h"
#include "binding/media_libraries.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

constexpr MediaLibrary kLoadedLibraries[] = {MediaLibrary::AVCodec,  MediaLibrary::AVFilter,
                                             MediaLibrary::AVFormat, MediaLibrary::AVUtil,
                                             MediaLibrary::SwScale,  MediaLibrary::SwResample};

// The path of the shared object that holds a function.
std::string ObjectHolding(void* function) {
  Dl_info info{};
  return dladdr(function, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

void ExpectNothingBound() {
  EXPECT_FALSE(MediaLibrariesBound());
  for (MediaLibrary library : kLoadedLibraries) {
    EXPECT_FALSE(IsLibraryBound(library)) << LibraryFileName(library, true);
    EXPECT_EQ(LibraryLoadedFrom(library), "");
  }
  EXPECT_EQ(lav::avformat_open_input, nullptr);
  EXPECT_EQ(lav::avcodec_open2, nullptr);
}

TEST(LibraryFileName, VersionedNamesAreTheHeadersSonames) {
  const struct {
    MediaLibrary library;
    const char* versioned;
    const char* plain;
  } cases[] = {
      {MediaLibrary::AVCodec, "libavcodec.so.59", "libavcodec.so"},
      {MediaLibrary::AVFilter, "libavfilter.so.8", "libavfilter.so"},
      {MediaLibrary::AVFormat, "libavformat.so.59", "libavformat.so"},
      {MediaLibrary::AVUtil, "libavutil.so.57", "libavutil.so"},
      {MediaLibrary::SwScale, "libswscale.so.6", "libswscale.so"},
      {MediaLibrary::SwResample, "libswresample.so.4", "libswresample.so"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LibraryFileName(c.library, true), c.versioned);
    EXPECT_EQ(LibraryFileName(c.library, false), c.plain);
  }
}

TEST(BindMediaLibraries, WithoutFolderUsesTheSystemSearch) {
  ASSERT_TRUE(BindMediaLibraries({}, true)) << MediaLibrariesError();
  EXPECT_TRUE(MediaLibrariesBound());
  EXPECT_EQ(MediaLibrariesError(), "");
  for (MediaLibrary library : kLoadedLibraries) EXPECT_TRUE(IsLibraryBound(library));
  EXPECT_TRUE(IsLibraryBound(MediaLibrary::Helper));
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVCodec), "libavcodec.so.59");
  EXPECT_EQ(lav::avcodec_version() >> 16, unsigned{LIBAVCODEC_VERSION_MAJOR});
}

TEST(BindMediaLibraries, UnversionedNamesBindToo) {
  ASSERT_TRUE(BindMediaLibraries({}, false)) << MediaLibrariesError();
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVFormat), "libavformat.so");
}

TEST(BindMediaLibraries, PrefersTheGivenFolderAndFallsBackToTheSystem) {
  TempFolder folder;
  void* system = dlopen("libavcodec.so.59", RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(system, nullptr);
  const fs::path systemFile = ObjectHolding(dlsym(system, "avcodec_version"));
  dlclose(system);
  fs::copy_file(fs::canonical(systemFile), folder / "libavcodec.so.59");

  ASSERT_TRUE(BindMediaLibraries(folder.Path(), true)) << MediaLibrariesError();
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVCodec), (folder / "libavcodec.so.59").string());
  EXPECT_EQ(ObjectHolding(reinterpret_cast<void*>(lav::avcodec_version)),
            (folder / "libavcodec.so.59").string());
  // Not in the folder: found by the system's search.
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVFormat), "libavformat.so.59");
}

TEST(BindMediaLibraries, MissingFunctionFailsAndUnloadsEverything) {
  const fs::path stub = fs::path(OMBREL_STUB_LIBAV_DIR) / "libavformat.so.59";
  ASSERT_TRUE(fs::exists(stub));

  EXPECT_FALSE(BindMediaLibraries(OMBREL_STUB_LIBAV_DIR, true));
  const std::string expectedStart =
      std::string("Load function ") + OMBREL_STUB_MISSING_FUNCTION + "@libavformat.so.59 error: ";
  EXPECT_EQ(MediaLibrariesError().rfind(expectedStart, 0), 0u) << MediaLibrariesError();
  EXPECT_NE(MediaLibrariesError().find(OMBREL_STUB_MISSING_FUNCTION, expectedStart.size()),
            std::string::npos);
  ExpectNothingBound();
  EXPECT_EQ(dlopen(stub.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "stub still loaded";
}

TEST(BindMediaLibraries, UnloadableLibraryNamesTheFile) {
  TempFolder folder;
  folder.WriteFile("libavfilter.so.8", "not a shared object");

  EXPECT_FALSE(BindMediaLibraries(folder.Path(), true));
  EXPECT_EQ(MediaLibrariesError().rfind("Load libraray libavfilter.so.8 error: ", 0), 0u)
      << MediaLibrariesError();
  ExpectNothingBound();
}

TEST(BindMediaLibraries, FirstFailureInBindingOrderIsReported) {
  TempFolder folder;
  folder.WriteFile("libswscale.so.6", "broken");
  folder.WriteFile("libavformat.so.59", "broken");

  EXPECT_FALSE(BindMediaLibraries(folder.Path(), true));
  EXPECT_NE(MediaLibrariesError().find("libavformat.so.59"), std::string::npos);
}

TEST(BindMediaLibraries, SecondCallAfterSuccessLoadsNothing) {
  ASSERT_TRUE(BindMediaLibraries({}, true));
  TempFolder broken;
  broken.WriteFile("libavcodec.so.59", "broken");

  EXPECT_TRUE(BindMediaLibraries(broken.Path(), true));
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVCodec), "libavcodec.so.59");
  EXPECT_EQ(MediaLibrariesError(), "");
}

TEST(BindMediaLibraries, RetryAfterFailureStartsAfresh) {
  TempFolder broken;
  broken.WriteFile("libavcodec.so.59", "broken");
  ASSERT_FALSE(BindMediaLibraries(broken.Path(), true));

  EXPECT_TRUE(BindMediaLibraries({}, true)) << MediaLibrariesError();
  EXPECT_EQ(MediaLibrariesError(), "");
  EXPECT_NE(lav::avformat_open_input, nullptr);
}

TEST(BindMediaLibraries, LeavesWorkingFolderAndPathAlone) {
  const fs::path before = fs::current_path();
  const std::string path = getenv("PATH") ? getenv("PATH") : "";
  TempFolder folder;
  folder.WriteFile("libavcodec.so.59", "broken");

  BindMediaLibraries(folder.Path(), true);
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(getenv("PATH") ? getenv("PATH") : "", path);
}

}  // namespace
}  // namespace ombrel
