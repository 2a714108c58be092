/*
 * Binds the media libraries at run time from a given folder or the system's search, and checks
 * which files were loaded, which error is reported and what stays loaded after a failure. Broken
 * libraries are made by writing text under a library's name or by copying a system library without
 * one function. The bound function pointers, the error text and the log callback are state of the
 * whole process. A successful binding stays in force and no test undoes it, so tests that expect a
 * certain file or a failure need a process in which nothing is bound yet.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "binding/library_binding.h"
#include "binding/library_log.h"
#include "binding/media_libraries.h"
#include "support/temp_folder.h"
#include "system_libraries.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::CopySystemLibrary;
using testing::CopySystemLibraryWithoutFunction;
using testing::TempFolder;

// The libraries that are looked up by file name in these tests. Helper is not among them and is
// checked on its own after a successful binding.
constexpr MediaLibrary kLoadedLibraries[] = {MediaLibrary::AVCodec,  MediaLibrary::AVFilter,
                                             MediaLibrary::AVFormat, MediaLibrary::AVUtil,
                                             MediaLibrary::SwScale,  MediaLibrary::SwResample};

// The path of the shared object that holds a function.
std::string ObjectHolding(void* function) {
  // dladdr returns 0 when the address lies in no loaded object; that gives an empty string, which
  // matches no expected path.
  Dl_info info{};
  return dladdr(function, &info) != 0 && info.dli_fname != nullptr ? info.dli_fname : "";
}

// The files mapped into this process that hold a library, whatever their
// version suffix ("libavutil.so.57", "libavutil.so.57.28.100").
std::set<std::string> MappedFilesOf(MediaLibrary library) {
  const std::string plainName = LibraryFileName(library, false);
  std::set<std::string> files;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    // The path is the last field of a maps line and the first to contain a slash. Anonymous memory
    // and entries such as [heap] have none and are skipped.
    const size_t pathStart = line.find('/');
    if (pathStart == std::string::npos) continue;
    const fs::path file = line.substr(pathStart);
    const std::string name = file.filename().string();
    // The added dot admits version suffixes but not a longer name that merely starts the same. A
    // file is mapped in several segments, one line for each, and the set joins them into one
    // entry.
    if (name == plainName || name.starts_with(plainName + ".")) files.insert(file.string());
  }
  return files;
}

// The state required after any failed binding: no library counts as bound, and the function
// pointers are null again, so none is left pointing into an unloaded library.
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
  // Without a folder the recorded origin is the bare name that was searched for, not the path
  // where the system found it.
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVCodec), "libavcodec.so.59");
  // The version number holds the major version above its lowest 16 bits, so the loaded library is
  // compared with the headers used for compiling.
  EXPECT_EQ(lav::avcodec_version() >> 16, unsigned{LIBAVCODEC_VERSION_MAJOR});
}

TEST(BindMediaLibraries, UnversionedNamesBindToo) {
  ASSERT_TRUE(BindMediaLibraries({}, false)) << MediaLibrariesError();
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVFormat), "libavformat.so");
}

TEST(BindMediaLibraries, PrefersTheGivenFolderAndFallsBackToTheSystem) {
  TempFolder folder;
  const fs::path codecCopy = CopySystemLibrary(MediaLibrary::AVCodec, folder.Path());

  ASSERT_TRUE(BindMediaLibraries(folder.Path(), true)) << MediaLibrariesError();
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVCodec), codecCopy.string());
  // Asks the dynamic loader where the bound function really lives, independently of the path the
  // binding recorded.
  EXPECT_EQ(ObjectHolding(reinterpret_cast<void*>(lav::avcodec_version)), codecCopy.string());
  // Not in the folder: found by the system's search.
  EXPECT_EQ(LibraryLoadedFrom(MediaLibrary::AVFormat), "libavformat.so.59");
}

TEST(BindMediaLibraries, MissingFunctionFailsAndUnloadsEverything) {
  TempFolder folder;
  const fs::path standIn = CopySystemLibraryWithoutFunction(MediaLibrary::AVFormat,
                                                            "avformat_write_header", folder.Path());

  EXPECT_FALSE(BindMediaLibraries(folder.Path(), true));
  const std::string expectedStart = "Load function avformat_write_header@libavformat.so.59 error: ";
  // rfind with position 0 can match only at the start, so a result of 0 means that the message
  // begins with this text.
  EXPECT_EQ(MediaLibrariesError().rfind(expectedStart, 0), 0u) << MediaLibrariesError();
  // Searches behind the expected start, so the function's name must occur a second time, in the
  // error detail that follows it.
  EXPECT_NE(MediaLibrariesError().find("avformat_write_header", expectedStart.size()),
            std::string::npos);
  ExpectNothingBound();
  // RTLD_NOLOAD loads nothing and gives a handle only if the file is already in the process, so
  // null proves that the copy was unloaded.
  EXPECT_EQ(dlopen(standIn.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr) << "stand-in still loaded";
}

TEST(BindMediaLibraries, UnloadableLibraryNamesTheFile) {
  TempFolder folder;
  // The file exists under the right name but cannot be loaded. The binding must then fail and not
  // fall back to the system's library, as it does for a file that is absent.
  folder.WriteFile("libavfilter.so.8", "not a shared object");

  EXPECT_FALSE(BindMediaLibraries(folder.Path(), true));
  EXPECT_EQ(MediaLibrariesError().rfind("Load libraray libavfilter.so.8 error: ", 0), 0u)
      << MediaLibrariesError();
  ExpectNothingBound();
}

// The libraries are loaded in dependency order (avutil first, avfilter last),
// but a failure is reported in the order avcodec, avfilter, avformat, avutil,
// swscale, swresample, whether the library failed to load or lacks a function.
TEST(BindMediaLibraries, FirstFailureInBindingOrderIsReported) {
  // In the second case avutil is loaded before avfilter, yet avfilter is reported because it comes
  // earlier in the binding order. In the fourth, avformat's missing function is reported ahead of
  // swscale, although swscale could not be loaded at all.
  const struct {
    std::vector<std::string> brokenFiles;
    bool formatLacksFunction;
    const char* reportedStart;
  } cases[] = {
      {{"libswscale.so.6", "libavformat.so.59"}, false, "Load libraray libavformat.so.59 error: "},
      {{"libavutil.so.57", "libavfilter.so.8"}, false, "Load libraray libavfilter.so.8 error: "},
      {{"libswresample.so.4", "libswscale.so.6"}, false, "Load libraray libswscale.so.6 error: "},
      {{"libswscale.so.6"}, true, "Load function avformat_write_header@libavformat.so.59 error: "},
      {{"libavcodec.so.59"}, true, "Load libraray libavcodec.so.59 error: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reportedStart);
    TempFolder folder;
    for (const std::string& name : c.brokenFiles) folder.WriteFile(name, "broken");
    if (c.formatLacksFunction) {
      CopySystemLibraryWithoutFunction(MediaLibrary::AVFormat, "avformat_write_header",
                                       folder.Path());
    }

    EXPECT_FALSE(BindMediaLibraries(folder.Path(), true));
    EXPECT_EQ(MediaLibrariesError().rfind(c.reportedStart, 0), 0u) << MediaLibrariesError();
    ExpectNothingBound();
  }
}

TEST(BindMediaLibraries, SecondCallAfterSuccessLoadsNothing) {
  ASSERT_TRUE(BindMediaLibraries({}, true));
  TempFolder broken;
  broken.WriteFile("libavcodec.so.59", "broken");

  // Succeeds although the folder holds a broken avcodec, which shows that the folder is not looked
  // at once the libraries are bound.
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

  // The result does not matter here, only that the attempt leaves the process's surroundings as
  // they were.
  BindMediaLibraries(folder.Path(), true);
  EXPECT_EQ(fs::current_path(), before);
  EXPECT_EQ(getenv("PATH") ? getenv("PATH") : "", path);
}

// A folder holding all six libraries, as the program's "LibAV" folder does.
class LibraryFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (MediaLibrary library : kLoadedLibraries) CopySystemLibrary(library, folder.Path());
    // A fatal failure in SetUp keeps the test body from running, so the tests below can call the
    // bound functions without checking them.
    ASSERT_TRUE(BindMediaLibraries(folder.Path(), true)) << MediaLibrariesError();
  }

  TempFolder folder;
};

TEST_F(LibraryFolderTest, EachLibraryIsMappedOnceFromTheFolder) {
  // The maps file lists resolved paths, so the folder is made canonical for that comparison.
  // LibraryLoadedFrom keeps the path as it was given and is compared with the unresolved one.
  const fs::path folderPath = fs::canonical(folder.Path());
  for (MediaLibrary library : kLoadedLibraries) {
    const std::string copy = (folderPath / LibraryFileName(library, true)).string();
    // Exactly one file may be mapped: a second copy from the system would bring its own global
    // state, such as a separate log callback.
    EXPECT_EQ(MappedFilesOf(library), std::set<std::string>{copy});
    EXPECT_EQ(LibraryLoadedFrom(library), (folder / LibraryFileName(library, true)).string());
  }
}

TEST_F(LibraryFolderTest, CodecLibraryMessagesReachOurLogCallback) {
  const AVCodec* encoder = lav::avcodec_find_encoder_by_name("mp2");
  ASSERT_NE(encoder, nullptr);
  std::vector<std::string> lines;
  // The callback refers to the local vector, so it has to be removed before the test ends.
  InstallLibraryLogCallback([&lines](int, const std::string& line) { lines.push_back(line); });
  SetLibraryLogLevel(1);

  AVCodecContext* context = lav::avcodec_alloc_context3(encoder);
  context->sample_fmt = AV_SAMPLE_FMT_S16;
  context->sample_rate = 12345;  // not a rate of the encoder: libavcodec logs an error
  lav::av_channel_layout_default(&context->ch_layout, 2);
  EXPECT_LT(lav::avcodec_open2(context, encoder, nullptr), 0);
  lav::avcodec_free_context(&context);
  InstallLibraryLogCallback(nullptr);

  // The rejected rate must appear in a received line. The log callback is held by libavutil, so
  // this works only if libavcodec uses the same copy of it as the binding.
  EXPECT_TRUE(std::ranges::any_of(
      lines, [](const std::string& line) { return line.find("12345") != std::string::npos; }))
      << "lines received: " << lines.size();
}

}  // namespace
}  // namespace ombrel
