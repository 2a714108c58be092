// The main window on real conversions of the test media: its commands and
// enabling states, adding (with its failures), removing, clearing, runs
// with a failing task, with Stop and with a close request, and the
// after-finish rules it drives.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDropEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "app/frm_main.h"
#include "app/job_list.h"
#include "app/menu_label.h"
#include "app/row_texts.h"
#include "engine/preview/preview_window.h"
#include "event_waiting.h"
#include "fixture_catalogue.h"
#include "presets/after_finish_settings.h"
#include "presets/dialogs/frm_convert_options.h"
#include "presets/ini_document.h"
#include "presets/product_links.h"
#include "presets/settings_locations.h"
#include "preview/previewer.h"
#include "support/bound_libraries.h"
#include "support/media_summary.h"
#include "support/temp_folder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

int argumentCount = 1;
char programName[] = "test_app";
char* arguments[] = {programName, nullptr};

// Records what the after-finish rules ask of the desktop.
struct FakeActions : AfterFinishActions {
  bool OpensAsMedia(const fs::path&) override { return true; }
  bool RemoveFile(const fs::path& file) override {
    removed.push_back(file);
    return fs::remove(file);
  }
  bool MoveToTrash(const fs::path& file) override {
    trashed.push_back(file);
    return true;
  }
  void OpenFolder(const fs::path& folder) override { openedFolders.push_back(folder); }
  void PowerOffAfterCountdown() override { ++powerOffs; }

  std::vector<fs::path> removed;
  std::vector<fs::path> trashed;
  std::vector<fs::path> openedFolders;
  int powerOffs = 0;
};

// Answers every modal dialog that opens while it lives, from the event
// loop the dialog runs, and records what it saw: a message box's text, or
// another dialog's class name.
class ModalAnswerer {
 public:
  bool acceptFormatDialog = true;
  QMessageBox::StandardButton question = QMessageBox::No;
  std::vector<std::string> seen;

  ModalAnswerer() {
    timer_.callOnTimeout([this] { Answer(); });
    timer_.start(10);
  }

  int Count(const std::string& what) const {
    return static_cast<int>(std::count(seen.begin(), seen.end(), what));
  }
  bool SawTextWith(const std::string& part) const {
    return std::any_of(seen.begin(), seen.end(), [&](const std::string& text) {
      return text.find(part) != std::string::npos;
    });
  }

 private:
  void Answer() {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back(box->text().toStdString());
      QAbstractButton* yes = box->button(QMessageBox::Yes);
      QAbstractButton* answer =
          yes != nullptr ? box->button(question) : box->button(QMessageBox::Ok);
      answer->click();
      return;
    }
    auto* dialog = qobject_cast<QDialog*>(modal);
    seen.push_back(modal->metaObject()->className());
    if (dialog == nullptr) return;
    const bool accept = qobject_cast<TfrmConvertOptions*>(modal) ? acceptFormatDialog : false;
    accept ? dialog->accept() : dialog->reject();
  }

  QTimer timer_;
};

class MainWindowTest : public testing::BoundLibrariesTest {
 protected:
  MainWindowTest() : application(argumentCount, arguments) {
    for (const char* name : {kSettingsFileName, kDefaultsFileName}) {
      fs::copy_file(ProgramDataFolder() / name, config.Path() / name);
    }
  }

  void SetUp() override {
    window = std::make_unique<TfrmMain>(LocateSettingsFiles(config.Path()), &actions);
    window->SetFileChooser([this](QWidget*, const QString& title, const QString& filters) {
      chooserTitle = title;
      chooserFilters = filters;
      return chosen;
    });
    window->SetUrlOpener([this](const QUrl& url) {
      openedUrls.push_back(url);
      return true;
    });
    window->show();
    QApplication::setActiveWindow(window.get());
  }

  void TearDown() override { window.reset(); }

  // A copy of a fixture in the media folder; the outputs go beside it.
  fs::path Media(const char* fixture, const std::string& name) {
    const fs::path copy = media / name;
    fs::copy_file(fixtures::FixturePath(fixture), copy);
    return copy;
  }

  // Adds the files through the Add command and the file-open dialog.
  void Add(const std::vector<fs::path>& files) {
    chosen.clear();
    for (const fs::path& file : files) chosen << QString::fromStdString(file.string());
    Action("actAdd")->trigger();
  }

  // A key pressed in the window, which a dialog closed before may have left
  // inactive.
  void PressKey(Qt::Key key) {
    QApplication::setActiveWindow(window.get());
    QTest::keyClick(window.get(), key);
  }

  void WriteAfterFinish(const AfterFinishSettings& settings) {
    WriteAfterFinishSettings(config.Path() / kSettingsFileName, settings);
  }

  QAction* Action(const char* name) const {
    auto* action = window->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }

  // Add, Remove, Clear, Start, Stop, Pause, Resume as 1 (on) and 0 (off).
  std::string EnablingState() const {
    std::string state;
    for (const char* name :
         {"actAdd", "actRemove", "actClear", "actStart", "actStop", "actPause", "actResume"}) {
      state += Action(name)->isEnabled() ? '1' : '0';
    }
    return state;
  }

  const JobListModel& Jobs() const { return window->Jobs(); }
  std::string Cell(int row, JobColumn column) const { return Jobs().Row(row).Text(column); }
  QTreeView* List() const { return window->findChild<QTreeView*>("vt"); }
  std::string Log() const { return window->LogText().toStdString(); }

  bool RunEventsUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = 60s) {
    return testing::ProcessEventsUntil(condition, timeout);
  }
  bool WaitForRunEnd() {
    return RunEventsUntil([this] { return !window->RunActive(); });
  }

  // Pauses the run as soon as task index has begun (its first log line
  // arrives while it sets up, before it reads a packet); paused turns true.
  void PauseWhenTaskBegins(int index, bool& paused) {
    const TLogEvent log = window->Mirrel().OnLog;
    window->Mirrel().OnLog = [this, log, index, &paused](int task, TLogLevel level,
                                                         const std::string& text) {
      log(task, level, text);
      if (task == index && !paused) {
        paused = true;
        Action("actPause")->trigger();
      }
    };
  }

  QApplication application;
  testing::TempFolder config;
  testing::TempFolder media;
  FakeActions actions;
  ModalAnswerer answerer;
  std::unique_ptr<TfrmMain> window;
  QStringList chosen;
  QString chooserTitle;
  QString chooserFilters;
  std::vector<QUrl> openedUrls;
};

TEST_F(MainWindowTest, StartsWithOnlyAddEnabledAndTheCommandsAsTabled) {
  EXPECT_EQ(EnablingState(), "1000000");
  EXPECT_EQ(window->windowTitle(), "Ombrel PSP Video Converter");
  EXPECT_EQ(QApplication::applicationDisplayName(), "PSP Video Converter");
  EXPECT_EQ(window->size(), QSize(664, 449));
  EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);
  EXPECT_FALSE(List()->isVisible());
  EXPECT_FALSE(window->findChild<QPlainTextEdit*>("mmoLog")->isVisible());

  struct Command {
    const char* action;
    const char* caption;
    const char* hint;
    QKeySequence shortcut;
  };
  for (const Command& command : {
           Command{"actAdd", "Add", "Open video files to convert", {}},
           Command{"actRemove", "Remove", "Remove selected files", {}},
           Command{"actClear", "Clear", "Clear all files from list", {}},
           Command{"actStart", "Start", "Start Converting", QKeySequence(Qt::Key_F9)},
           Command{"actStop", "Stop", "Stop", {}},
           Command{"actPause", "Pause", "Pause", {}},
           Command{"actResume", "Resume", "Resume", {}},
           Command{"actHelp", "Help", nullptr, QKeySequence(Qt::Key_F1)},
           Command{"actFaq", "FAQ...", nullptr, {}},
           Command{"actLicense", "License...", nullptr, {}},
           Command{"actContactus", "Contact us...", nullptr, {}},
           Command{"actHome", "Visit Ombrel PSP Video Converter Homepage", nullptr, {}},
           Command{"actAbout", "About Ombrel PSP Video Converter", nullptr, {}},
           Command{"actOptions", "Options", nullptr, {}},
           Command{"actExit", "Exit", nullptr, {}},
       }) {
    const QAction* action = Action(command.action);
    EXPECT_EQ(action->text(), command.caption) << command.action;
    if (command.hint != nullptr) {
      EXPECT_EQ(action->toolTip(), command.hint) << command.action;
    }
    EXPECT_EQ(action->shortcut(), command.shortcut) << command.action;
  }

  // The picture buttons: bound to their actions, Start larger.
  for (const auto& [button, action] :
       std::map<const char*, const char*>{{"btnAdd", "actAdd"},
                                          {"btnRemove", "actRemove"},
                                          {"btnClear", "actClear"},
                                          {"btnStart", "actStart"},
                                          {"btnStop", "actStop"},
                                          {"btnPause", "actPause"},
                                          {"btnResume", "actResume"}}) {
    const auto* tool = window->findChild<QToolButton*>(button);
    ASSERT_NE(tool, nullptr) << button;
    EXPECT_EQ(tool->defaultAction(), Action(action)) << button;
    const int side = std::string(button) == "btnStart" ? 54 : 36;
    EXPECT_EQ(tool->size(), QSize(side, side)) << button;
  }

  // The menus, in order ("" a separator).
  const auto items = [this](const char* menu) {
    std::vector<std::string> texts;
    for (const QAction* action : window->findChild<QMenu*>(menu)->actions()) {
      texts.push_back(action->isSeparator() ? "" : action->text().toStdString());
    }
    return texts;
  };
  EXPECT_EQ(items("pmFile"), (std::vector<std::string>{"Add", "Remove", "Clear", "", "Exit"}));
  EXPECT_EQ(items("pmActions"), (std::vector<std::string>{"Start", "Stop", "Pause", "Resume"}));
  EXPECT_EQ(items("pmHelp"),
            (std::vector<std::string>{"Help", "FAQ...", "License...", "", "Contact us...",
                                      "Visit Ombrel PSP Video Converter Homepage", "",
                                      "About Ombrel PSP Video Converter"}));

  // The file-open dialog's filters: the descriptions as they are, the
  // patterns in Qt's notation.
  Add({});
  EXPECT_EQ(chooserTitle, "Please select video files to convert");
  const QStringList filters = chooserFilters.split(";;");
  ASSERT_EQ(filters.size(), 10);
  EXPECT_EQ(
      filters[2],
      "MPEG files (*.mpeg;*.mpg;*.mpm;*.mpv;*.mpa) (*.mpeg *mpg *.mpm *.mpv *.mpa *.mod *.vob)");
  EXPECT_EQ(filters[3], "WMV files (*.wmv;*.asf;*.wma) (*.wmv *asf *.wma)");
  EXPECT_TRUE(filters[0].startsWith("Video files (*.avi;*.mpeg;*.mpg;*.wmv;"));
  EXPECT_TRUE(filters[0].endsWith("*.flv *.dvr-ms *.mp3 *.ac3 *.aac *.m4a)"));
  EXPECT_EQ(filters[9], "All files (*.*) (*)");
  EXPECT_EQ(EnablingState(), "1000000");
}

// A preview the options ask for shows in the program's own windows.
TEST_F(MainWindowTest, TheWindowInstallsThePreviewWindows) {
  window.reset();
  SetPreviewWindowMaker({});
  ASSERT_EQ(MakePreviewWindow(), nullptr);
  window = std::make_unique<TfrmMain>(LocateSettingsFiles(config.Path()), &actions);
  const std::unique_ptr<PreviewWindow> preview = MakePreviewWindow();
  EXPECT_NE(dynamic_cast<TPreviewer*>(preview.get()), nullptr);
}

TEST_F(MainWindowTest, LabelsOpenTheirMenusBelowTheirLeftEdgeAndTheOptionsDialog) {
  for (const auto& [label, menu] : std::map<const char*, const char*>{
           {"LabelFile", "pmFile"}, {"LabelAction", "pmActions"}, {"LabelHelp", "pmHelp"}}) {
    auto* text = window->findChild<MenuLabel*>(label);
    ASSERT_NE(text, nullptr) << label;
    EXPECT_EQ(text->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseClick(text, Qt::LeftButton);
    auto* popup = window->findChild<QMenu*>(menu);
    ASSERT_TRUE(RunEventsUntil([popup] { return popup->isVisible(); }, 5s)) << menu;
    const QPoint expected = text->mapToGlobal(QPoint(0, text->height() + 2));
    EXPECT_EQ(popup->y(), expected.y()) << menu;
    // Unless the screen's edge pushed it back.
    const int screenRight = popup->screen()->geometry().right();
    if (expected.x() + popup->width() - 1 <= screenRight) {
      EXPECT_EQ(popup->x(), expected.x()) << menu;
    }
    popup->close();
  }
  QTest::mouseClick(window->findChild<MenuLabel*>("LabelOptions"), Qt::LeftButton);
  EXPECT_EQ(answerer.Count("ombrel::TfrmOptions"), 1);
}

TEST_F(MainWindowTest, HelpCommandsOpenTheDeliveredDocumentsAndTheProductsLinks) {
  PressKey(Qt::Key_F1);
  ASSERT_EQ(openedUrls.size(), 1u);
  EXPECT_EQ(openedUrls[0], QUrl::fromLocalFile(QString::fromStdString(
                               (ProgramDataFolder() / "Kestrune.html").string())));
  Action("actFaq")->trigger();
  Action("actLicense")->trigger();
  Action("actContactus")->trigger();
  Action("actHome")->trigger();
  ASSERT_EQ(openedUrls.size(), 5u);
  EXPECT_TRUE(openedUrls[1].toLocalFile().endsWith("/faq.htm"));
  EXPECT_TRUE(openedUrls[2].toLocalFile().endsWith("/License.txt"));
  const ProductLinks links = ReadProductLinks(config.Path() / kSettingsFileName);
  EXPECT_EQ(openedUrls[3].scheme(), "mailto");
  EXPECT_EQ(openedUrls[3].path().toStdString(), links.SupportAddress);
  EXPECT_EQ(QUrlQuery(openedUrls[3]).queryItemValue("subject", QUrl::FullyDecoded),
            "Ombrel PSP Video Converter");
  EXPECT_EQ(openedUrls[4].toString().toStdString(), links.HomePage);

  Action("actAbout")->trigger();
  EXPECT_EQ(answerer.Count("ombrel::TAboutBox"), 1);
}

TEST_F(MainWindowTest, AddRunAndClearGoThroughTheEnablingStates) {
  WriteAfterFinish({.OpenFolderWhenDone = true, .ShunDownWhenDone = true});
  const fs::path source = Media(fixtures::kH264Aac, "clip.mp4");
  Add({source});
  ASSERT_EQ(Jobs().RowCount(), 1) << Log();
  EXPECT_EQ(EnablingState(), "1111000");
  EXPECT_TRUE(List()->isVisible());
  EXPECT_EQ(answerer.Count("ombrel::TfrmConvertOptions"), 1);
  EXPECT_EQ(Cell(0, JobColumn::InputFile), "clip.mp4");
  EXPECT_EQ(Cell(0, JobColumn::TotalTime), "0:00:02");
  EXPECT_EQ(Cell(0, JobColumn::FileSize), SizeText(fs::file_size(source)));
  EXPECT_EQ(Cell(0, JobColumn::OutputFile), "clip_(new).mp4");
  EXPECT_EQ(Cell(0, JobColumn::Progress), "");
  EXPECT_NE(Log().find("\n\n***File has been added to convert list.\n"), std::string::npos)
      << Log();
  const fs::path output = media / "clip_(new).mp4";
  EXPECT_EQ(window->OutputFolders(), std::vector<std::string>{media.Path().string() + "/"});
  ASSERT_EQ(window->OutputFiles().size(), 1u);
  EXPECT_EQ(window->OutputFiles()[0].File, output);
  EXPECT_FALSE(window->OutputFiles()[0].Done);
  // Adding makes no file: the output is made when it is converted.
  EXPECT_EQ(std::distance(fs::directory_iterator(media.Path()), fs::directory_iterator()), 1);

  PressKey(Qt::Key_F9);
  EXPECT_EQ(EnablingState(), "0000110");
  EXPECT_EQ(window->Mirrel().ThreadPriority(), TConvertPriority::Lower);
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(EnablingState(), "0010000");
  EXPECT_EQ(Cell(0, JobColumn::Progress), "100%");
  EXPECT_FALSE(Cell(0, JobColumn::CurrentTime).empty());
  EXPECT_FALSE(Cell(0, JobColumn::OutputSize).empty());
  EXPECT_EQ(List()->currentIndex().row(), 0);
  EXPECT_TRUE(window->OutputFiles()[0].Done);
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  EXPECT_NEAR(testing::SummariseMedia(output).durationSeconds.value_or(0),
              fixtures::kDurationSeconds, 0.1);
  EXPECT_EQ(actions.openedFolders, std::vector<fs::path>{media.Path()});
  EXPECT_EQ(actions.powerOffs, 1);
  EXPECT_TRUE(actions.trashed.empty());
  EXPECT_EQ(answerer.seen, std::vector<std::string>{"ombrel::TfrmConvertOptions"});

  Action("actClear")->trigger();
  EXPECT_EQ(EnablingState(), "1000000");
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_TRUE(window->OutputFiles().empty());
  EXPECT_TRUE(window->OutputFolders().empty());
  EXPECT_TRUE(Log().empty());
  EXPECT_FALSE(List()->isVisible());
  // The converted file stays.
  EXPECT_TRUE(fs::exists(output));
}

TEST_F(MainWindowTest, AFileTheLibrariesCannotOpenIsReportedAndChangesNothing) {
  Add({fixtures::FixturePath(fixtures::kTextFile)});
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  EXPECT_EQ(EnablingState(), "1000000");
  EXPECT_FALSE(List()->isVisible());
  EXPECT_EQ(answerer.Count("ombrel::TfrmConvertOptions"), 0);
  ASSERT_EQ(answerer.seen.size(), 1u);
  EXPECT_NE(answerer.seen[0].find("File load error: "), std::string::npos) << answerer.seen[0];
  EXPECT_NE(answerer.seen[0].find(fixtures::kTextFile), std::string::npos) << answerer.seen[0];
  // Library lines may come first; the failure stands between empty lines.
  const std::string log = Log();
  const std::string line =
      "\n\n***File load error: " + fixtures::FixturePath(fixtures::kTextFile).string() + ": ";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.back(), '\n') << log;
}

TEST_F(MainWindowTest, OneFormatDialogServesABatchAndFilesThatFailToLoadAreSkipped) {
  const fs::path first = Media(fixtures::kH264Aac, "first.mp4");
  const fs::path second = Media(fixtures::kMpeg4Mp3, "second.avi");
  Add({fixtures::FixturePath(fixtures::kTextFile), first,
       fixtures::FixturePath(fixtures::kEmptyFile), second, first});
  EXPECT_EQ(answerer.Count("ombrel::TfrmConvertOptions"), 1);
  EXPECT_EQ(std::count_if(answerer.seen.begin(), answerer.seen.end(),
                          [](const std::string& text) {
                            return text.find("File load error: ") != std::string::npos;
                          }),
            2);
  ASSERT_EQ(Jobs().RowCount(), 3);
  ASSERT_EQ(window->Mirrel().TaskCount(), 3);
  EXPECT_EQ(Cell(0, JobColumn::InputFile), "first.mp4");
  EXPECT_EQ(Cell(1, JobColumn::InputFile), "second.avi");
  // The same file twice never writes the same output.
  EXPECT_EQ(Cell(0, JobColumn::OutputFile), "first_(new).mp4");
  EXPECT_EQ(Cell(2, JobColumn::OutputFile), "first_(new_1).mp4");
  for (int task = 0; task < 3; ++task) {
    EXPECT_EQ(fs::path(window->Mirrel().Task(task).OutputOptions.FileName),
              window->OutputFiles()[task].File);
  }
  EXPECT_EQ(EnablingState(), "1111000");
}

TEST_F(MainWindowTest, CancellingTheFormatDialogAddsNothingAndClosesTheProbe) {
  answerer.acceptFormatDialog = false;
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  EXPECT_EQ(answerer.Count("ombrel::TfrmConvertOptions"), 1);
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  EXPECT_EQ(window->Mirrel().Probe().Context(), nullptr);
  EXPECT_FALSE(fs::exists(media / "clip_(new).mp4"));
  EXPECT_TRUE(List()->isVisible());
  EXPECT_EQ(EnablingState(), "1000000");
  EXPECT_TRUE(Log().empty()) << Log();
}

TEST_F(MainWindowTest, AnOutputFolderThatIsGoneIsReportedAndAddsNothing) {
  const fs::path settings = config.Path() / kSettingsFileName;
  IniDocument document = IniDocument::Read(settings);
  document.SetInteger("Options", "ConvertToSamePath", 0);
  document.SetText("Options", "RecentOutputFolder", (media / "gone/").string());
  std::ofstream(settings, std::ios::trunc) << document.Contents();
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  EXPECT_NE(Log().find("\n***Cannot do convert, error: "), std::string::npos) << Log();
  EXPECT_TRUE(answerer.SawTextWith("Cannot do convert, error: "));
}

TEST_F(MainWindowTest, RemovingTheMiddleOfThreeKeepsRowsTasksAndListsAligned) {
  const fs::path a = Media(fixtures::kH264Aac, "a.mp4");
  const fs::path b = Media(fixtures::kMpeg4Mp3, "b.avi");
  const fs::path c = Media(fixtures::kMp3Only, "c.mp3");
  Add({a, b, c});
  ASSERT_EQ(Jobs().RowCount(), 3);

  // Nothing selected: nothing removed.
  List()->selectionModel()->clearSelection();
  Action("actRemove")->trigger();
  EXPECT_EQ(Jobs().RowCount(), 3);

  List()->setCurrentIndex(Jobs().index(1, 0));
  Action("actRemove")->trigger();
  ASSERT_EQ(Jobs().RowCount(), 2);
  ASSERT_EQ(window->Mirrel().TaskCount(), 2);
  EXPECT_EQ(EnablingState(), "1111000");
  const std::vector<fs::path> sources{a, c};
  for (int row = 0; row < 2; ++row) {
    const fs::path output = window->OutputFiles()[row].File;
    EXPECT_EQ(Cell(row, JobColumn::InputFile), sources[row].filename().string());
    EXPECT_EQ(Cell(row, JobColumn::OutputFile), output.filename().string());
    EXPECT_EQ(window->Mirrel().Task(row).InputOptions.FileName, sources[row].string());
    EXPECT_EQ(window->Mirrel().Task(row).OutputOptions.FileName, output.string());
    EXPECT_EQ(window->OutputFolders()[row], media.Path().string() + "/");
    EXPECT_EQ(Jobs().RowOfTask(row), row);
  }
  EXPECT_EQ(Jobs().RowOfTask(2), -1);
  EXPECT_EQ(Jobs().RowOfTask(-1), -1);

  for (int left = 2; left > 0; --left) {
    List()->setCurrentIndex(Jobs().index(0, 0));
    Action("actRemove")->trigger();
  }
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  EXPECT_EQ(EnablingState(), "1000000");
}

TEST_F(MainWindowTest, ASecondTaskThatFailsIsReportedAndTheThirdStillRuns) {
  WriteAfterFinish({.DeleteSourceWhenDone = true});
  const fs::path a = Media(fixtures::kH264Aac, "a.mp4");
  const fs::path b = Media(fixtures::kH264Aac, "b.mp4");
  const fs::path c = Media(fixtures::kH264Aac, "c.mp4");
  Add({a, b, c});
  ASSERT_EQ(Jobs().RowCount(), 3);
  // The second task fails once it has encoded its first picture.
  const std::string statistics = (media / "no-such-folder" / "vstats.log").string();
  window->Mirrel().Task(1).SetOption("vstats_file", statistics);

  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  const std::string failure = "fopen fail: " + statistics;
  EXPECT_NE(Log().find("\n#1.0: " + failure + "\n"), std::string::npos) << Log();
  EXPECT_EQ(answerer.Count(failure), 1);
  EXPECT_EQ(Cell(0, JobColumn::Progress), "100%");
  EXPECT_NE(Cell(1, JobColumn::Progress), "100%");
  EXPECT_EQ(Cell(2, JobColumn::Progress), "100%");
  EXPECT_TRUE(window->OutputFiles()[0].Done);
  EXPECT_FALSE(window->OutputFiles()[1].Done);
  EXPECT_TRUE(window->OutputFiles()[2].Done);
  EXPECT_EQ(EnablingState(), "0010000");
  // Only the sources of finished tasks go to the trash.
  EXPECT_EQ(actions.trashed, (std::vector<fs::path>{a, c}));
}

TEST_F(MainWindowTest, StopDuringTheSecondOfThreeEndsTheRunAndKeepsTheRowsTexts) {
  WriteAfterFinish({.DelFileWhenCanceled = true, .ShunDownWhenDone = true});
  Add({Media(fixtures::kH264Aac, "a.mp4"), Media(fixtures::kH264Aac, "b.mp4"),
       Media(fixtures::kH264Aac, "c.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 3);
  bool paused = false;
  PauseWhenTaskBegins(1, paused);

  Action("actStart")->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
  EXPECT_EQ(EnablingState(), "0000101");
  Action("actStop")->trigger();
  EXPECT_EQ(EnablingState(), "0000001");
  ASSERT_TRUE(WaitForRunEnd());

  EXPECT_EQ(EnablingState(), "0010000");
  EXPECT_EQ(Cell(0, JobColumn::Progress), "100%");
  EXPECT_NE(Cell(1, JobColumn::Progress), "100%");
  EXPECT_EQ(Cell(2, JobColumn::Progress), "");
  for (int row = 0; row < 3; ++row) EXPECT_TRUE(window->OutputFiles()[row].Done) << row;
  EXPECT_EQ(answerer.seen, std::vector<std::string>{"ombrel::TfrmConvertOptions"});
  // The stopped task's target is deleted; the run was stopped, so the
  // computer stays on.
  EXPECT_EQ(actions.removed, std::vector<fs::path>{window->OutputFiles()[1].File});
  EXPECT_TRUE(fs::exists(window->OutputFiles()[0].File));
  EXPECT_EQ(actions.powerOffs, 0);
}

TEST_F(MainWindowTest, ClosingDuringARunAsksAndOnYesStopsTheRunAndCloses) {
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 1);
  bool paused = false;
  PauseWhenTaskBegins(0, paused);
  Action("actStart")->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));

  answerer.question = QMessageBox::No;
  EXPECT_FALSE(window->close());
  EXPECT_EQ(answerer.Count("A conversion is running. Stop it and exit?"), 1);
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(window->RunActive());
  EXPECT_EQ(EnablingState(), "0000101");

  answerer.question = QMessageBox::Yes;
  EXPECT_TRUE(Action("actExit")->isEnabled());
  Action("actExit")->trigger();
  EXPECT_EQ(answerer.Count("A conversion is running. Stop it and exit?"), 2);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->RunActive());
  EXPECT_TRUE(window->OutputFiles()[0].Done);
  // The stopped output was finished: it opens as media.
  EXPECT_NO_THROW(testing::SummariseMedia(window->OutputFiles()[0].File));
}

TEST_F(MainWindowTest, DestroyingTheWindowDuringARunStopsAndJoinsTheTaskFirst) {
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 1);
  const fs::path output = window->OutputFiles()[0].File;
  bool paused = false;
  PauseWhenTaskBegins(0, paused);
  Action("actStart")->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
  // The paused worker is woken, stopped and joined; no event reaches the
  // window on its way out.
  window.reset();
  EXPECT_TRUE(answerer.seen == std::vector<std::string>{"ombrel::TfrmConvertOptions"});
  EXPECT_NO_THROW(testing::SummariseMedia(output));
}

TEST_F(MainWindowTest, ClosingWithoutARunClosesAtOnce) {
  EXPECT_TRUE(window->close());
  EXPECT_TRUE(answerer.seen.empty());
}

TEST_F(MainWindowTest, DroppedFilesAreAddedWhileAddIsEnabled) {
  const fs::path source = Media(fixtures::kH264Aac, "dropped.mp4");
  QMimeData data;
  data.setUrls({QUrl::fromLocalFile(QString::fromStdString(source.string()))});
  const auto drop = [&] {
    QDragEnterEvent enter(QPoint(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent dropped(QPointF(300, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(window.get(), &dropped);
    return true;
  };
  ASSERT_TRUE(drop());
  ASSERT_TRUE(RunEventsUntil([&] { return Jobs().RowCount() == 1; }, 20s));
  EXPECT_EQ(Cell(0, JobColumn::InputFile), "dropped.mp4");

  bool paused = false;
  PauseWhenTaskBegins(0, paused);
  Action("actStart")->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
  EXPECT_FALSE(drop());
  Action("actStop")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Jobs().RowCount(), 1);
}

}  // namespace
}  // namespace ombrel
