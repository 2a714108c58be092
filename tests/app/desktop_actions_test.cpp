// The desktop side of the after-finish rules on a real desktop session
// (offscreen): the probe judges outputs, files go to a trash of our own, and
// the countdown powers off through the action the test hands in.
#include "app/desktop_actions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <filesystem>
#include <functional>
#include <memory>

#include "app/after_finish.h"
#include "event_waiting.h"
#include "fixture_catalogue.h"
#include "support/bound_libraries.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

using testing::ProcessEventsUntil;

// The desktop's trash lives in a temporary folder: XDG_DATA_HOME is set
// before the application starts.
class DesktopActionsTest : public ::testing::Test {
 protected:
  // The order matters: the data folder must exist and the variable must be set before the
  // application starts, so that the user's own trash is not used.
  DesktopActionsTest() {
    fs::create_directory(folder_ / "data");
    setenv("XDG_DATA_HOME", (folder_ / "data").c_str(), 1);
    application_ = std::make_unique<QApplication>(argc_, argv_);
  }

  // Where a trashed file lands in the desktop's trash layout, provided no file of that name was
  // there already.
  fs::path TrashedFile(const fs::path& file) const {
    return folder_ / "data" / "Trash" / "files" / file.filename();
  }

  // Tests that trash a file work on a copy, so the shared fixture stays in place.
  fs::path CopyFixture(const char* name, const std::string& copyName) const {
    const fs::path copy = folder_ / copyName;
    fs::copy_file(fixtures::FixturePath(name), copy);
    return copy;
  }

  // Members are destroyed from the last to the first: the actions go before the log they write to
  // and before the application, and the folder goes last. QApplication keeps references to argc_
  // and argv_, so both must outlive it.
  testing::TempFolder folder_;
  int argc_ = 1;
  char name_[8] = "ombrel";
  char* argv_[2] = {name_, nullptr};
  std::unique_ptr<QApplication> application_;
  std::vector<std::string> log_;
  DesktopActions actions_{nullptr, [this](const std::string& line) { log_.push_back(line); }};
};

TEST_F(DesktopActionsTest, MovesAFileToTheTrashAndRemovesFiles) {
  const fs::path source = folder_.WriteFile("source.avi", "the user's video");
  // A system that offers no trash here skips the test instead of failing it.
  if (!actions_.MoveToTrash(source)) GTEST_SKIP() << "no desktop trash in " << folder_.Path();
  EXPECT_FALSE(fs::exists(source));
  EXPECT_TRUE(fs::exists(TrashedFile(source)));

  const fs::path partial = folder_.WriteFile("partial.mp4", "half");
  EXPECT_TRUE(actions_.RemoveFile(partial));
  EXPECT_FALSE(fs::exists(partial));
  // Removing a file that is already gone reports false, not success.
  EXPECT_FALSE(actions_.RemoveFile(partial));
}

TEST_F(DesktopActionsTest, OnlyMediaOpensAsMediaAndOnlyOnceTheLibrariesAreBound) {
  const fs::path media = fixtures::FixturePath(fixtures::kH264Aac);
  // Must come before the binding below: the same file is refused now and accepted afterwards.
  EXPECT_FALSE(actions_.OpensAsMedia(media)) << "libraries not bound yet";
  testing::BindSystemLibraries();
  EXPECT_TRUE(actions_.OpensAsMedia(media));
  EXPECT_TRUE(actions_.OpensAsMedia(fixtures::FixturePath(fixtures::kMp3Only)));
  // Text, empty and missing files cover three different ways to fail at opening.
  EXPECT_FALSE(actions_.OpensAsMedia(fixtures::FixturePath(fixtures::kTextFile)));
  EXPECT_FALSE(actions_.OpensAsMedia(fixtures::FixturePath(fixtures::kEmptyFile)));
  EXPECT_FALSE(actions_.OpensAsMedia(folder_ / "missing.mp4"));
}

// The whole road with real files: a source is trashed only when its output
// really is media.
// The trash is made where the desktop's trash belongs when it is missing;
// without any place for it the file stays and nothing is made elsewhere.
TEST_F(DesktopActionsTest, TheTrashIsMadeInItsPlaceOrTheFileStays) {
  const fs::path source = folder_.WriteFile("first.avi", "the user's video");
  // Neither this folder nor its parent exists yet, so the trash has to create the whole path.
  const fs::path fresh = folder_ / "fresh" / "data";
  setenv("XDG_DATA_HOME", fresh.c_str(), 1);
  const fs::path workingFolder = fs::current_path();
  // Working inside the test's folder makes a trash created at a relative path show up here, where
  // the checks below look for it.
  fs::current_path(folder_.Path());
  const bool trashed = actions_.MoveToTrash(source);
  // Restored before the assertion, which leaves the test on failure and would otherwise keep the
  // process in a folder about to be deleted.
  fs::current_path(workingFolder);
  ASSERT_TRUE(trashed);
  EXPECT_TRUE(fs::exists(fresh / "Trash" / "files" / "first.avi"));
  // The trash must be open to its owner only (0700); the mask leaves out special bits such as the
  // sticky bit.
  EXPECT_EQ(fs::status(fresh / "Trash").permissions() & fs::perms::all, fs::perms::owner_all);

  const fs::path second = folder_.WriteFile("second.avi", "another video");
  const char* home = std::getenv("HOME");
  // Copied because the text getenv points to may not survive unsetenv; afterwards the old pointer
  // serves only to tell whether HOME was set.
  const std::string savedHome = home != nullptr ? home : "";
  unsetenv("XDG_DATA_HOME");
  unsetenv("HOME");
  fs::current_path(folder_.Path());
  const bool trashedWithout = actions_.MoveToTrash(second);
  fs::current_path(workingFolder);
  // Put back before the checks, so that a failing one cannot leave later tests without HOME.
  if (home != nullptr) setenv("HOME", savedHome.c_str(), 1);
  EXPECT_FALSE(trashedWithout);
  EXPECT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(folder_ / "files"));
  EXPECT_FALSE(fs::exists(folder_ / "info"));
  ASSERT_FALSE(log_.empty());
  EXPECT_NE(log_.back().find("The source stays: there is no trash"), std::string::npos);
}

TEST_F(DesktopActionsTest, TrashesTheSourceOfAGoodConversionOnly) {
  testing::BindSystemLibraries();
  const fs::path converted = CopyFixture(fixtures::kMpeg4Mp3, "converted.avi");
  const fs::path kept = CopyFixture(fixtures::kMpeg4Mp3, "kept.avi");
  const fs::path good = CopyFixture(fixtures::kH264Aac, "converted_(new).mp4");
  const fs::path bad = CopyFixture(fixtures::kTextFile, "kept_(new).mp4");
  AfterFinish afterFinish({.DeleteSourceWhenDone = true}, actions_, {});
  afterFinish.TaskEnded({converted, good, true, false, false});
  // The two outcomes differ only in their paths, and the bad output is a text file with an mp4
  // name, so the content has to decide.
  afterFinish.TaskEnded({kept, bad, true, false, false});
  afterFinish.RunEnded(false);
  if (fs::exists(converted)) GTEST_SKIP() << "no desktop trash in " << folder_.Path();
  EXPECT_TRUE(fs::exists(TrashedFile(converted)));
  EXPECT_TRUE(fs::exists(kept));
  EXPECT_TRUE(fs::exists(good));
  EXPECT_TRUE(fs::exists(bad));
}

TEST_F(DesktopActionsTest, CountsDownOnceThenPowersOff) {
  int powerOffs = 0;
  // The power-off is replaced by a counter and the countdown shortened to 200 ms, so the real path
  // runs without touching the computer.
  DesktopActions actions(
      nullptr, {}, [&] { ++powerOffs; }, 200ms);
  actions.PowerOffAfterCountdown();
  PowerOffCountdown* countdown = actions.Countdown();
  ASSERT_NE(countdown, nullptr);
  EXPECT_TRUE(countdown->isVisible());
  actions.PowerOffAfterCountdown();
  EXPECT_EQ(actions.Countdown(), countdown) << "one countdown at a time";
  // The countdown disappears once it is over; ten seconds is only the limit for a slow machine.
  ASSERT_TRUE(ProcessEventsUntil([&] { return actions.Countdown() == nullptr; }, 10s));
  EXPECT_EQ(powerOffs, 1);
}

// Destroying the actions during the countdown must cancel the power-off and say so in the log.
TEST_F(DesktopActionsTest, TheCountdownEndsWithTheActions) {
  int powerOffs = 0;
  auto actions = std::make_unique<DesktopActions>(
      nullptr, [this](const std::string& line) { log_.push_back(line); }, [&] { ++powerOffs; },
      200ms);
  actions->PowerOffAfterCountdown();
  // The actions can no longer be asked once they are gone; a QPointer turns null by itself when
  // the countdown is destroyed.
  QPointer<PowerOffCountdown> countdown = actions->Countdown();
  actions.reset();
  ASSERT_TRUE(ProcessEventsUntil([&] { return countdown.isNull(); }, 10s));
  // Waits twice the countdown's 200 ms, so a timer that outlived the actions would have fired by
  // now.
  QTest::qWait(400);
  EXPECT_EQ(powerOffs, 0);
  EXPECT_EQ(log_, std::vector<std::string>{"The power-off was cancelled."});
}

}  // namespace
}  // namespace ombrel
