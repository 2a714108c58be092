// The main window on real conversions of the test media: its commands and
// their enabling, adding (with its failures), removing, clearing, runs with
// a failing task, with Stop and with a close request, each row's status,
// runs again of what did not finish, and the after-finish rules it drives.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <thread>

#include "app/desktop_session.h"
#include "app/frm_main.h"
#include "app/job_list.h"
#include "app/log_pane.h"
#include "app/row_texts.h"
#include "app/saved_queue.h"
#include "binding/library_binding.h"
#include "component/stopped_output.h"
#include "engine/preview/preview_window.h"
#include "event_waiting.h"
#include "fixture_catalogue.h"
#include "presets/after_finish_settings.h"
#include "presets/dialogs/frm_convert_options.h"
#include "presets/ini_document.h"
#include "presets/preset_catalogue.h"
#include "presets/preset_selection.h"
#include "presets/product_links.h"
#include "presets/run_settings.h"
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
// An MP4 preset that converts the test media quickly.
constexpr int kMp4Preset = 3;

// A file that cannot be opened gives an empty string, so polling a file that is not written yet
// just finds no match.
std::string FileText(const fs::path& file) {
  std::ifstream stream(file);
  return std::string(std::istreambuf_iterator<char>(stream), {});
}

// Records what the after-finish rules ask of the desktop.
struct FakeActions : AfterFinishActions {
  // Says yes without looking at the file, so the outcome of a rule does not hinge on this check.
  bool OpensAsMedia(const fs::path&) override { return true; }
  bool RemoveFile(const fs::path& file) override {
    removed.push_back(file);
    // Really deletes, unlike MoveToTrash, so tests can check the folder afterwards; the result is
    // false if there was no such file.
    return fs::remove(file);
  }
  // Leaves the file where it is. The counts of files in the media folder rely on this: a source
  // that went to the trash is still counted.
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

// Records what the desktop session is told.
struct FakeSession : DesktopSession {
  void KeepAwake(const std::string& why) override { events.push_back("awake: " + why); }
  void AllowSleep() override { events.push_back("sleep"); }
  // Drops the fractions and keeps only the hiding: how many reports come depends on timing, and
  // the event list is compared as a whole.
  void ShowProgress(std::optional<double> fraction) override {
    if (!fraction) events.push_back("progress hidden");
  }
  void Notify(const std::string& title, const std::string& text) override {
    events.push_back("notify: " + title + ": " + text);
  }

  std::vector<std::string> events;
};

// Answers every modal dialog that opens while it lives, from the event
// loop the dialog runs, and records what it saw: a message box's text, or
// another dialog's class name.
class ModalAnswerer {
 public:
  bool acceptFormatDialog = true;
  QMessageBox::StandardButton question = QMessageBox::No;
  // Runs on the format dialog before it is accepted (as a user's choices).
  std::function<void(TfrmConvertOptions&)> beforeAccepting;
  std::vector<std::string> seen;

  ModalAnswerer() {
    timer_.callOnTimeout([this] { Answer(); });
    // Repeats, so one answerer deals with several dialogs in a row, such as the two load errors
    // and the format dialog of a single Add.
    timer_.start(10);
  }

  // Compares whole texts. SawTextWith looks for a part instead, for messages whose end comes from
  // elsewhere and is not fixed.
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
    auto* format = qobject_cast<TfrmConvertOptions*>(modal);
    if (format != nullptr && format == pending_) return;  // its OK comes
    seen.push_back(modal->metaObject()->className());
    if (dialog == nullptr) return;
    // A dialog still open after its OK was pressed refused it: cancel.
    if (format != nullptr && acceptFormatDialog && format != answered_) {
      if (beforeAccepting) beforeAccepting(*format);
      // The dialog's own OK, with its checks, outside this timer's call, so
      // that a box OK opens is answered too.
      pending_ = format;
      QTimer::singleShot(0, format, [this, format] {
        pending_ = nullptr;
        answered_ = format;
        format->findChild<QPushButton*>("btnOK")->click();
      });
      return;
    }
    dialog->reject();
  }

  QTimer timer_;
  QPointer<TfrmConvertOptions> pending_;
  QPointer<TfrmConvertOptions> answered_;
};

class MainWindowTest : public testing::BoundLibrariesTest {
 protected:
  MainWindowTest() : application(argumentCount, arguments) {
    // Works on copies of the delivered files, so a test may rewrite its settings without touching
    // the originals or another test's.
    for (const char* name : {kSettingsFileName, kDefaultsFileName}) {
      fs::copy_file(ProgramDataFolder() / name, config.Path() / name);
    }
  }

  void SetUp() override { OpenWindow(); }

  // A new window, as at the program's start.
  void OpenWindow() {
    window = std::make_unique<TfrmMain>(LocateSettingsFiles(config.Path()), &actions);
    window->SetDesktopSession(&session);
    window->SetFileChooser(
        [this](QWidget*, const QString& title, const QString& filters, const QString& folder) {
          chooserTitle = title;
          chooserFilters = filters;
          chooserFolder = folder;
          return chosen;
        });
    window->SetUrlOpener([this](const QUrl& url) {
      openedUrls.push_back(url);
      return true;
    });
    window->show();
    QApplication::setActiveWindow(window.get());
  }

  // The callbacks set in OpenWindow use chosen, chooserTitle, chooserFilters and openedUrls. These
  // are declared after window and would be destroyed before it, so the window has to go here,
  // while they still exist.
  void TearDown() override { window.reset(); }

  // A copy of a fixture in the media folder; the outputs go beside it.
  fs::path Media(const char* fixture, const std::string& name) {
    const fs::path copy = media / name;
    // copy_file throws if the target exists, so a test must give its copies different names.
    fs::copy_file(fixtures::FixturePath(fixture), copy);
    return copy;
  }

  // Adds the files through the Add command and the file-open dialog.
  void Add(const std::vector<fs::path>& files) {
    chosen.clear();
    for (const fs::path& file : files) chosen << QString::fromStdString(file.string());
    // The file chooser and the format dialog both run inside this call, so rows can be checked as
    // soon as Add returns.
    Action("actAdd")->trigger();
  }

  // A key pressed in the window, which a dialog closed before may have left
  // inactive.
  void PressKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QApplication::setActiveWindow(window.get());
    // Keys go to the widget with the focus, as they do from a real keyboard, and to the window
    // itself if nothing has it.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus != nullptr ? focus : window.get(), key, modifiers);
  }

  // Tests call this when the window is already open, so it takes effect only because the window
  // reads these rules from the file later than at its opening.
  void WriteAfterFinish(const AfterFinishSettings& settings) {
    WriteAfterFinishSettings(config.Path() / kSettingsFileName, settings);
  }

  QAction* Action(const char* name) const {
    // Found by object name, so renaming an action in the form breaks the tests; the message then
    // names the one that is missing.
    auto* action = window->findChild<QAction*>(name);
    EXPECT_NE(action, nullptr) << name;
    return action;
  }

  // Add, Remove, Clear, Start, Stop, Pause, Resume as 1 (on) and 0 (off).
  std::string EnablingState() const {
    std::string state;
    // The order here fixes the place of each digit: "0000110" means that Stop and Pause are on and
    // the other five off, as in a run.
    for (const char* name :
         {"actAdd", "actRemove", "actClear", "actStart", "actStop", "actPause", "actResume"}) {
      state += Action(name)->isEnabled() ? '1' : '0';
    }
    return state;
  }

  const JobListModel& Jobs() const { return window->Jobs(); }
  // A cell's text as the list shows it.
  std::string Cell(int row, JobColumn column) const {
    return Jobs()
        .data(Jobs().index(row, static_cast<int>(column)), Qt::DisplayRole)
        .toString()
        .toStdString();
  }
  QTreeView* List() const { return window->findChild<QTreeView*>("vt"); }
  std::string Log() const { return window->LogText().toStdString(); }

  bool RunEventsUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = 60s) {
    return testing::ProcessEventsUntil(condition, timeout);
  }
  bool WaitForRunEnd() {
    // False means that the run was still going after the default 60 s, which is why callers assert
    // the result before they read any row.
    return RunEventsUntil([this] { return !window->RunActive(); });
  }

  // Pauses the run as soon as task index has begun (its first log line
  // arrives while it sets up, before it reads a packet); paused turns true.
  void PauseWhenTaskBegins(int index, bool& paused) {
    // The window's own callback is kept and called first by the wrapper; without that the log pane
    // and the log file would miss the lines of the run. Install the wrapper before Start, or the
    // first lines slip past it.
    const TLogEvent log = window->Mirrel().OnLog;
    // index counts tasks, which match rows as long as no row has been converted yet. paused is
    // held by reference, so it must live as long as the run.
    window->Mirrel().OnLog = [this, log, index, &paused](int task, TLogLevel level,
                                                         const std::string& text) {
      log(task, level, text);
      if (task == index && !paused) {
        // Set before the trigger, so that a further log line, even one arriving during the
        // trigger, does not pause the run again after a resume.
        paused = true;
        Action("actPause")->trigger();
      }
    };
  }

  QApplication application;
  testing::TempFolder config;
  testing::TempFolder media;
  FakeActions actions;
  FakeSession session;
  ModalAnswerer answerer;
  std::unique_ptr<TfrmMain> window;
  QStringList chosen;
  QString chooserTitle;
  QString chooserFilters;
  QString chooserFolder;
  std::vector<QUrl> openedUrls;
};

TEST_F(MainWindowTest, StartsWithOnlyAddEnabledAndTheCommandsAsTabled) {
  EXPECT_EQ(EnablingState(), "1000000");
  EXPECT_EQ(window->windowTitle(), "Ombrel PSP Video Converter");
  // One name: the desktop adds it to every dialog's and box's title.
  EXPECT_EQ(QApplication::applicationDisplayName(), "Ombrel PSP Video Converter");
  EXPECT_EQ(window->size(), QSize(664, 449));
  // It may grow and shrink.
  EXPECT_LT(window->minimumWidth(), window->width());
  EXPECT_GT(window->maximumWidth(), window->width());
  EXPECT_FALSE(List()->isVisible());
  EXPECT_FALSE(window->findChild<QPlainTextEdit*>("mmoLog")->isVisible());

  struct Command {
    const char* action;
    const char* caption;
    const char* hint;
    QKeySequence shortcut;
  };
  for (const Command& command : {
           Command{"actAdd", "&Add...", "Open video files to convert", QKeySequence::Open},
           Command{"actRemove", "&Remove", "Remove selected files", QKeySequence::Delete},
           Command{"actClear", "&Clear", "Clear all files from list", {}},
           Command{"actStart", "&Start", "Start Converting", QKeySequence(Qt::Key_F9)},
           Command{"actStop", "S&top", "Stop", QKeySequence(Qt::CTRL | Qt::Key_Period)},
           Command{"actPause", "&Pause", "Pause", QKeySequence(Qt::CTRL | Qt::Key_P)},
           Command{"actResume", "&Resume", "Resume", QKeySequence(Qt::CTRL | Qt::Key_R)},
           Command{"actHelp", "&Help", nullptr, QKeySequence(Qt::Key_F1)},
           Command{"actFaq", "&FAQ...", nullptr, {}},
           Command{"actLicense", "&License...", nullptr, {}},
           Command{"actContactus", "&Contact us...", nullptr, {}},
           Command{"actHome", "Visit Ombrel PSP Video Converter &Homepage", nullptr, {}},
           Command{"actAbout", "&About Ombrel PSP Video Converter", nullptr, {}},
           Command{"actOptions", "&Options...", nullptr, QKeySequence::Preferences},
           Command{"actExit", "E&xit", nullptr, QKeySequence::Quit},
           Command{"actShowLog", "&Log", "Show or hide the log",
                   QKeySequence(Qt::CTRL | Qt::Key_L)},
       }) {
    const QAction* action = Action(command.action);
    EXPECT_EQ(action->text(), command.caption) << command.action;
    if (command.hint != nullptr) {
      EXPECT_EQ(action->toolTip(), command.hint) << command.action;
    }
    EXPECT_EQ(action->shortcut(), command.shortcut) << command.action;
  }

  // The picture buttons: bound to their actions, Start larger, each with
  // its caption under the picture.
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
    EXPECT_GE(tool->width(), side) << button;
    EXPECT_GE(tool->height(), side) << button;
    EXPECT_EQ(tool->toolButtonStyle(), Qt::ToolButtonTextUnderIcon) << button;
    const QString caption = Action(action)->iconText();
    EXPECT_FALSE(caption.contains('&') || caption.endsWith("...")) << button;
    EXPECT_GE(tool->width(), tool->fontMetrics().horizontalAdvance(caption)) << button;
  }

  // The menus, in order ("" a separator).
  const auto items = [this](const char* menu) {
    std::vector<std::string> texts;
    for (const QAction* action : window->findChild<QMenu*>(menu)->actions()) {
      texts.push_back(action->isSeparator() ? "" : action->text().toStdString());
    }
    return texts;
  };
  EXPECT_EQ(items("pmFile"),
            (std::vector<std::string>{"&Add...", "&Remove", "&Clear", "", "E&xit"}));
  EXPECT_EQ(items("pmActions"),
            (std::vector<std::string>{"&Start", "S&top", "&Pause", "&Resume", "", "&Log"}));
  EXPECT_EQ(items("pmOptions"), (std::vector<std::string>{"&Options..."}));
  EXPECT_EQ(items("pmHelp"),
            (std::vector<std::string>{"&Help", "&FAQ...", "&License...", "", "&Contact us...",
                                      "Visit Ombrel PSP Video Converter &Homepage", "",
                                      "&About Ombrel PSP Video Converter"}));

  // The file-open dialog's filters: the descriptions as they are, the
  // patterns in Qt's notation.
  Add({});
  EXPECT_EQ(chooserTitle, "Please select video files to convert");
  const QStringList filters = chooserFilters.split(";;");
  ASSERT_EQ(filters.size(), 11);
  // First every kind of file the libraries read, today's too.
  ASSERT_TRUE(filters[0].startsWith("All media files (*.")) << filters[0].toStdString();
  const QStringList readable = filters[0].mid(17).chopped(1).split(' ');
  for (const char* pattern : {"*.mkv", "*.webm", "*.ogg", "*.ogv", "*.flv", "*.ts", "*.m2ts",
                              "*.mts", "*.3gp", "*.mp4", "*.mov", "*.avi", "*.mpg", "*.wmv"}) {
    EXPECT_TRUE(readable.contains(pattern)) << pattern;
  }
  EXPECT_EQ(
      filters[3],
      "MPEG files (*.mpeg;*.mpg;*.mpm;*.mpv;*.mpa) (*.mpeg *.mpg *.mpm *.mpv *.mpa *.mod *.vob)");
  EXPECT_EQ(filters[4], "WMV files (*.wmv;*.asf;*.wma) (*.wmv *.asf *.wma)");
  EXPECT_TRUE(filters[1].startsWith("Video files (*.avi;*.mpeg;*.mpg;*.wmv;"));
  EXPECT_TRUE(filters[1].endsWith("*.flv *.dvr-ms *.mp3 *.ac3 *.aac *.m4a)"));
  EXPECT_EQ(filters[10], "All files (*.*) (*)");
  EXPECT_EQ(EnablingState(), "1000000");
}

// A preview the options ask for shows in the program's own windows.
TEST_F(MainWindowTest, TheWindowInstallsThePreviewWindows) {
  window.reset();
  // Clears the maker that the fixture's window installed. The null check below proves it gone, so
  // a window found later can only come from the new TfrmMain.
  SetPreviewWindowMaker({});
  ASSERT_EQ(MakePreviewWindow(), nullptr);
  window = std::make_unique<TfrmMain>(LocateSettingsFiles(config.Path()), &actions);
  const std::unique_ptr<PreviewWindow> preview = MakePreviewWindow();
  EXPECT_NE(dynamic_cast<TPreviewer*>(preview.get()), nullptr);
}

// Every command of a run without the mouse: add, start, pause, resume, stop,
// and remove.
TEST_F(MainWindowTest, TheKeyboardAloneAddsStartsPausesResumesStopsAndRemoves) {
  // Sets the choice directly instead of calling Add, because Ctrl+O has to open the dialog here.
  chosen = {QString::fromStdString(Media(fixtures::kH264Aac, "clip.mp4").string())};
  PressKey(Qt::Key_O, Qt::ControlModifier);
  ASSERT_EQ(Jobs().RowCount(), 1);
  bool paused = false;
  const TLogEvent log = window->Mirrel().OnLog;
  // Does the work of PauseWhenTaskBegins, but through Ctrl+P. paused is set before the key press
  // so that later log lines do not press it again and undo the resume.
  window->Mirrel().OnLog = [&](int task, TLogLevel level, const std::string& text) {
    log(task, level, text);
    if (paused) return;
    paused = true;
    PressKey(Qt::Key_P, Qt::ControlModifier);
  };
  PressKey(Qt::Key_F9);
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
  EXPECT_EQ(Cell(0, JobColumn::Status), "Paused");
  // The list must still have the focus after the commands were switched on and off, since the keys
  // below, Delete among them, are sent to the focused widget.
  EXPECT_EQ(QApplication::focusWidget(), List());
  PressKey(Qt::Key_R, Qt::ControlModifier);
  // Checked without running events: the row changes on the key press itself, not on the next
  // progress report.
  EXPECT_EQ(Cell(0, JobColumn::Status), "Converting");
  PressKey(Qt::Key_Period, Qt::ControlModifier);
  // Once Stop is pressed the run is still winding down, and until it has ended all seven commands
  // are off, Add and Start included.
  EXPECT_EQ(EnablingState(), "0000000");
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Cell(0, JobColumn::Status), "Stopped");
  PressKey(Qt::Key_Delete);
  EXPECT_EQ(Jobs().RowCount(), 0);
}

// The menu bar's menus open from the keyboard; Options opens the dialog.
TEST_F(MainWindowTest, TheMenuBarOpensFromTheKeyboardAndOptionsOpensTheDialog) {
  auto* bar = window->findChild<QMenuBar*>("menuBar");
  ASSERT_NE(bar, nullptr);
  std::vector<std::string> titles;
  for (const QAction* menu : bar->actions()) titles.push_back(menu->text().toStdString());
  EXPECT_EQ(titles, (std::vector<std::string>{"&File", "&Actions", "&Options", "&Help"}));
  PressKey(Qt::Key_F10);               // the desktop's key for the menu bar...
  QTest::keyClick(bar, Qt::Key_Down);  // ...and down into its first menu
  auto* file = window->findChild<QMenu*>("pmFile");
  // Whether F10 leads into the menu depends on the desktop's style, so a menu that stays shut for
  // 2 s is no failure. One that did open is closed before the Options dialog comes up.
  if (RunEventsUntil([file] { return file->isVisible(); }, 2s)) file->close();
  Action("actOptions")->trigger();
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
  // Read from the settings file the window was given, so the test holds whatever address and page
  // that file contains.
  const ProductLinks links = ReadProductLinks(config.Path() / kSettingsFileName);
  EXPECT_EQ(openedUrls[3].scheme(), "mailto");
  EXPECT_EQ(openedUrls[3].path().toStdString(), links.SupportAddress);
  // The subject is percent-encoded inside the URL; FullyDecoded turns "%20" back into spaces
  // before the comparison.
  EXPECT_EQ(QUrlQuery(openedUrls[3]).queryItemValue("subject", QUrl::FullyDecoded),
            "Ombrel PSP Video Converter");
  EXPECT_EQ(openedUrls[4].toString().toStdString(), links.HomePage);

  Action("actAbout")->trigger();
  EXPECT_EQ(answerer.Count("ombrel::TAboutBox"), 1);

  // Nothing could open the help page: the user is told where it is.
  window->SetUrlOpener([](const QUrl&) { return false; });
  Action("actHelp")->trigger();
  const std::string told =
      "No program could open the page " + (ProgramDataFolder() / "Kestrune.html").string();
  // Count compares whole texts, so the box must hold exactly this message, while in the log it may
  // stand among other lines.
  EXPECT_EQ(answerer.Count(told), 1);
  EXPECT_NE(Log().find(told), std::string::npos);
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
  EXPECT_EQ(Jobs().JobAt(0).OutputFile, output);
  EXPECT_EQ(Cell(0, JobColumn::Status), "Waiting");
  // Adding makes no file: the output is made when it is converted.
  EXPECT_EQ(std::distance(fs::directory_iterator(media.Path()), fs::directory_iterator()), 1);

  PressKey(Qt::Key_F9);
  EXPECT_EQ(EnablingState(), "1000110");
  EXPECT_EQ(window->Mirrel().ThreadPriority(), TConvertPriority::Lower);
  ASSERT_TRUE(WaitForRunEnd());
  // Files may be added and the list cleared; nothing is left to start.
  EXPECT_EQ(EnablingState(), "1110000");
  EXPECT_EQ(Cell(0, JobColumn::Progress), "100%");
  EXPECT_EQ(Cell(0, JobColumn::Status), "Done");
  EXPECT_FALSE(Cell(0, JobColumn::CurrentTime).empty());
  EXPECT_FALSE(Cell(0, JobColumn::OutputSize).empty());
  EXPECT_EQ(List()->currentIndex().row(), 0);
  EXPECT_EQ(window->StatusLineText(), "1 converted");
  EXPECT_EQ(window->windowTitle(), "Ombrel PSP Video Converter");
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
  EXPECT_TRUE(Log().empty());
  EXPECT_TRUE(window->StatusLineText().isEmpty());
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
  // The file is opened before the format dialog is shown, so a batch in which nothing loads never
  // asks for a format.
  EXPECT_EQ(answerer.Count("ombrel::TfrmConvertOptions"), 0);
  ASSERT_EQ(answerer.seen.size(), 1u);
  // The rest of the message is the library's own wording, so only the prefix and the file's name
  // are checked.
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
  // Five files in, two of which fail to load: first, second and first again remain, which makes
  // three rows, two error boxes and one format dialog.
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
  // No output exists on disk yet, so looking for existing files would not be enough: the name
  // planned for row 0 has to count as taken as well, which gives "_(new_1)".
  EXPECT_EQ(Cell(2, JobColumn::OutputFile), "first_(new_1).mp4");
  // Before a run each row has its task at the same index, and both must name the same output, or a
  // row would show a file that its task does not write.
  for (int task = 0; task < 3; ++task) {
    EXPECT_EQ(fs::path(window->Mirrel().Task(task).OutputOptions.FileName),
              Jobs().JobAt(task).OutputFile);
  }
  EXPECT_EQ(EnablingState(), "1111000");
}

TEST_F(MainWindowTest, CancellingTheFormatDialogAddsNothingAndClosesTheProbe) {
  answerer.acceptFormatDialog = false;
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  EXPECT_EQ(answerer.Count("ombrel::TfrmConvertOptions"), 1);
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  // The probe opened the file to learn about its streams; a null context shows that it is closed
  // again after the cancel.
  EXPECT_EQ(window->Mirrel().Probe().Context(), nullptr);
  EXPECT_FALSE(fs::exists(media / "clip_(new).mp4"));
  // The list appears once a file has loaded, even though the cancel leaves it empty; with a file
  // that fails to load it stays hidden.
  EXPECT_TRUE(List()->isVisible());
  EXPECT_EQ(EnablingState(), "1000000");
  EXPECT_TRUE(Log().empty()) << Log();
}

TEST_F(MainWindowTest, AnOutputFolderThatIsGoneIsRefusedAndAddsNothing) {
  const fs::path settings = config.Path() / kSettingsFileName;
  IniDocument document = IniDocument::Read(settings);
  document.SetInteger("Options", "ConvertToSamePath", 0);
  document.SetText("Options", "RecentOutputFolder", (media / "gone/").string());
  std::ofstream(settings, std::ios::trunc) << document.Contents();
  // The dialog's OK says so and stays open; the user cancels.
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  EXPECT_TRUE(answerer.SawTextWith("The output folder \"" + (media / "gone/").string() +
                                   "\" does not exist."));
}

TEST_F(MainWindowTest, RemovingTheMiddleOfThreeKeepsRowsAndTasksAligned) {
  const fs::path a = Media(fixtures::kH264Aac, "a.mp4");
  const fs::path b = Media(fixtures::kMpeg4Mp3, "b.avi");
  const fs::path c = Media(fixtures::kMp3Only, "c.mp3");
  Add({a, b, c});
  ASSERT_EQ(Jobs().RowCount(), 3);

  // Nothing selected: nothing removed.
  List()->selectionModel()->clearSelection();
  // clearSelection leaves the current index alone, so this shows that Remove goes by the selection
  // and not by the current row.
  Action("actRemove")->trigger();
  EXPECT_EQ(Jobs().RowCount(), 3);

  // Setting the current index also selects the row, which is what Remove acts on.
  List()->setCurrentIndex(Jobs().index(1, 0));
  Action("actRemove")->trigger();
  ASSERT_EQ(Jobs().RowCount(), 2);
  ASSERT_EQ(window->Mirrel().TaskCount(), 2);
  EXPECT_EQ(EnablingState(), "1111000");
  const std::vector<fs::path> sources{a, c};
  for (int row = 0; row < 2; ++row) {
    const fs::path output = Jobs().JobAt(row).OutputFile;
    EXPECT_EQ(Cell(row, JobColumn::InputFile), sources[row].filename().string());
    EXPECT_EQ(Cell(row, JobColumn::OutputFile), output.filename().string());
    // Removing row 1 moves c.mp3 and its task from 2 down to 1. If only one side moved, the
    // progress and errors of a task would land on another file's row.
    EXPECT_EQ(window->Mirrel().Task(row).InputOptions.FileName, sources[row].string());
    EXPECT_EQ(window->Mirrel().Task(row).OutputOptions.FileName, output.string());
    EXPECT_EQ(output.parent_path(), media.Path());
    EXPECT_EQ(Jobs().RowOfTask(row), row);
  }
  // Two tasks are left, 0 and 1, so 2 is past the end; for it and for a negative number the answer
  // is -1, not a row.
  EXPECT_EQ(Jobs().RowOfTask(2), -1);
  EXPECT_EQ(Jobs().RowOfTask(-1), -1);

  for (int left = 2; left > 0; --left) {
    // Row 0 each time, since the remaining row moves up after a removal.
    List()->setCurrentIndex(Jobs().index(0, 0));
    Action("actRemove")->trigger();
  }
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  EXPECT_EQ(EnablingState(), "1000000");
}

// A failure marks its row, shows no box (nobody may be at the screen) and
// holds nothing; Start then converts the failed row alone.
TEST_F(MainWindowTest, ASecondTaskThatFailsIsMarkedTheThirdRunsAndStartRetriesIt) {
  WriteAfterFinish({.DeleteSourceWhenDone = true});
  const fs::path a = Media(fixtures::kH264Aac, "a.mp4");
  const fs::path b = Media(fixtures::kH264Aac, "b.mp4");
  const fs::path c = Media(fixtures::kH264Aac, "c.mp4");
  Add({a, b, c});
  ASSERT_EQ(Jobs().RowCount(), 3);
  // The second task fails once it has encoded its first picture.
  const std::string statistics = (media / "no-such-folder" / "vstats.log").string();
  // The option is set on the task that Add made and not on the row, so it breaks this run alone.
  // The folder does not exist, so the statistics file cannot be opened.
  window->Mirrel().Task(1).SetOption("vstats_file", statistics);

  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  const std::string failure = "fopen fail: " + statistics;
  EXPECT_NE(Log().find("\n#1.0: " + failure + "\n"), std::string::npos) << Log();
  EXPECT_NE(Log().find("\n***b.mp4: Failed: " + failure + "\n"), std::string::npos) << Log();
  // Just the format dialog from Add: the failure is told by the row, the log and the notification.
  EXPECT_EQ(answerer.seen, std::vector<std::string>{"ombrel::TfrmConvertOptions"});
  EXPECT_EQ(Cell(0, JobColumn::Progress), "100%");
  EXPECT_NE(Cell(1, JobColumn::Progress), "100%");
  EXPECT_EQ(Cell(2, JobColumn::Progress), "100%");
  EXPECT_EQ(Cell(0, JobColumn::Status), "Done");
  EXPECT_EQ(Cell(1, JobColumn::Status), "Failed");
  EXPECT_EQ(Cell(2, JobColumn::Status), "Done");
  EXPECT_EQ(Jobs()
                .data(Jobs().index(1, static_cast<int>(JobColumn::Status)), Qt::ToolTipRole)
                .toString()
                .toStdString(),
            "Failed: " + failure);
  // The failed output is gone and not shown as if it were there.
  EXPECT_EQ(Cell(1, JobColumn::OutputSize), "");
  // The path is cleared with the deleted file, so the row does not point at an output that is
  // gone.
  EXPECT_TRUE(Jobs().JobAt(1).OutputFile.empty());
  EXPECT_EQ(window->StatusLineText(), "2 converted, 1 failed");
  // Start is on although two rows are done, because one failed row is enough to run again.
  EXPECT_EQ(EnablingState(), "1111000");
  // The machine stayed awake for the run; the end is told.
  EXPECT_EQ(session.events, (std::vector<std::string>{
                                "awake: Converting 3 files", "sleep", "progress hidden",
                                "notify: Ombrel PSP Video Converter: 2 converted, 1 failed"}));
  // Only the sources of finished tasks go to the trash.
  EXPECT_EQ(actions.trashed, (std::vector<fs::path>{a, c}));

  // The row's log: its lines alone, shown, saved; the run's log file.
  EXPECT_FALSE(window->findChild<QPlainTextEdit*>("mmoLog")->isVisible());
  for (QAction* action : window->RowMenu(1)->actions()) {
    if (action->objectName() == "actShowRowLog") action->trigger();
  }
  EXPECT_TRUE(window->findChild<QPlainTextEdit*>("mmoLog")->isVisible());
  const std::string rowLog = window->LogView().ShownText().toStdString();
  EXPECT_NE(rowLog.find("#1.0: " + failure), std::string::npos) << rowLog;
  // Text ending in a line break would give an empty last piece here, which has neither prefix; the
  // shown text therefore ends without one.
  for (const QString& line : window->LogView().ShownText().split('\n')) {
    EXPECT_TRUE(line.startsWith("#1.") || line.startsWith("***b.mp4: ")) << line.toStdString();
  }
  const fs::path savedLog = media / "row.log";
  window->LogView().SetFileChooser(
      [&](QWidget*) { return QString::fromStdString(savedLog.string()); });
  window->findChild<QPushButton*>("btnLogSave")->click();
  // The saved file gets the final line break that the shown text lacks.
  EXPECT_EQ(FileText(savedLog), rowLog + "\n");
  std::vector<fs::path> runLogs;
  for (const auto& entry : fs::directory_iterator(config / "state" / "logs")) {
    runLogs.push_back(entry.path());
  }
  // Looked at before the second Start, so there is one log for the one run so far.
  ASSERT_EQ(runLogs.size(), 1u);
  const std::string runLog = FileText(runLogs[0]);
  EXPECT_NE(runLog.find("#1.0: " + failure + "\n"), std::string::npos) << runLog;
  EXPECT_NE(runLog.find("***2 converted, 1 failed\n"), std::string::npos) << runLog;
  // Otherwise this file would be a seventh entry in the count of the media folder below.
  fs::remove(savedLog);

  // Start converts the failed row (its new task has no broken statistics
  // file); the converted ones stay as they are.
  const auto outputTime = fs::last_write_time(Jobs().JobAt(0).OutputFile);
  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, JobColumn::Status), "Done") << row;
  // The status line counts the latest run alone: 1 for the retried row, although three rows are
  // done.
  EXPECT_EQ(window->StatusLineText(), "1 converted");
  // An unchanged write time shows that row 0 was not converted a second time.
  EXPECT_EQ(fs::last_write_time(Jobs().JobAt(0).OutputFile), outputTime);
  // The failed run left no file behind, so the plain name is free again and no "_(new_1)" is
  // needed.
  EXPECT_EQ(Jobs().JobAt(1).OutputFile, media / "b_(new).mp4");
  EXPECT_NEAR(testing::SummariseMedia(media / "b_(new).mp4").durationSeconds.value_or(0),
              fixtures::kDurationSeconds, 0.1);
  // Three sources, which the recording trash left in place, and three outputs; a leftover partial
  // file would make it 7.
  EXPECT_EQ(std::distance(fs::directory_iterator(media.Path()), fs::directory_iterator()), 6);
  EXPECT_EQ(EnablingState(), "1110000");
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
  EXPECT_EQ(EnablingState(), "1000101");
  EXPECT_EQ(Cell(1, JobColumn::Status), "Paused");
  EXPECT_EQ(Cell(2, JobColumn::Status), "Waiting");
  EXPECT_TRUE(window->StatusLineText().startsWith("Paused \u2013 "))
      << window->StatusLineText().toStdString();
  EXPECT_TRUE(window->windowTitle().endsWith(" % \u2013 Ombrel PSP Video Converter"));
  // A paused run lets the machine sleep.
  EXPECT_EQ(session.events, (std::vector<std::string>{"awake: Converting 3 files", "sleep"}));
  Action("actStop")->trigger();
  EXPECT_EQ(EnablingState(), "0000000");
  ASSERT_TRUE(WaitForRunEnd());

  EXPECT_EQ(Cell(0, JobColumn::Progress), "100%");
  EXPECT_NE(Cell(1, JobColumn::Progress), "100%");
  EXPECT_EQ(Cell(2, JobColumn::Progress), "");
  EXPECT_EQ(Cell(0, JobColumn::Status), "Done");
  EXPECT_EQ(Cell(1, JobColumn::Status), "Stopped");
  EXPECT_EQ(Cell(2, JobColumn::Status), "Skipped");
  EXPECT_EQ(window->StatusLineText(), "1 converted, 1 stopped, 1 skipped");
  EXPECT_EQ(answerer.seen, std::vector<std::string>{"ombrel::TfrmConvertOptions"});
  // The stopped task's target is deleted, and its size no longer shown; the
  // run was stopped, so the computer stays on.
  EXPECT_EQ(actions.removed, std::vector<fs::path>{media / "b_(new).mp4"});
  EXPECT_FALSE(fs::exists(media / ".b_(new).mp4.stopped")) << "the note outlived its output";
  EXPECT_EQ(Cell(1, JobColumn::OutputSize), "");
  EXPECT_TRUE(fs::exists(Jobs().JobAt(0).OutputFile));
  EXPECT_EQ(actions.powerOffs, 0);

  // What did not finish converts again.
  EXPECT_EQ(EnablingState(), "1111000");
  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  for (int row = 0; row < 3; ++row) EXPECT_EQ(Cell(row, JobColumn::Status), "Done") << row;
  EXPECT_EQ(window->StatusLineText(), "2 converted");
  EXPECT_EQ(actions.powerOffs, 1);
}

// Stop leaves what was converted under the output's name, with the hidden
// note of a stop beside it; the next run converts the row again, and the
// whole output replaces the stopped one instead of going beside it.
TEST_F(MainWindowTest, StopLeavesTheNoteOfAStopAndTheNextRunReplacesTheStoppedOutput) {
  const fs::path source = Media(fixtures::kH264Aac, "clip.mp4");
  Add({source});
  ASSERT_EQ(Jobs().RowCount(), 1);
  const fs::path output = media / "clip_(new).mp4";
  const fs::path note = media / ".clip_(new).mp4.stopped";
  bool paused = false;
  PauseWhenTaskBegins(0, paused);
  Action("actStart")->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
  Action("actStop")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  ASSERT_EQ(Cell(0, JobColumn::Status), "Stopped");
  ASSERT_TRUE(fs::is_regular_file(output));
  EXPECT_TRUE(fs::exists(note)) << "the stop left no note";
  EXPECT_TRUE(IsStoppedOutput(output));

  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Cell(0, JobColumn::Status), "Done");
  EXPECT_EQ(Jobs().JobAt(0).OutputFile, output);
  EXPECT_NEAR(testing::SummariseMedia(output).durationSeconds.value_or(0),
              fixtures::kDurationSeconds, 0.1);
  std::vector<fs::path> left(fs::directory_iterator(media.Path()), fs::directory_iterator());
  std::ranges::sort(left);
  EXPECT_EQ(left, (std::vector<fs::path>{source, output}));
}

// With two files at once the second begins while the first still converts.
TEST_F(MainWindowTest, TwoFilesAtOnceConvertSideBySide) {
  // On a machine that allows a single file at a time the second task would wait for the first, and
  // the checks below could not hold.
  if (MaxFilesAtOnce() < 2) GTEST_SKIP() << "one processor core";
  IniDocument document = IniDocument::Read(config.Path() / kSettingsFileName);
  document.SetInteger("Options", "FilesAtOnce", 2);
  std::ofstream(config.Path() / kSettingsFileName, std::ios::trunc) << document.Contents();
  Add({Media(fixtures::kH264Aac, "a.mp4"), Media(fixtures::kH264Aac, "b.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 2);
  bool paused = false;
  // Pauses at the beginning of the second task, which catches the moment when both files are under
  // way.
  PauseWhenTaskBegins(1, paused);
  Action("actStart")->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
  // The first has not finished: one at a time, the second would wait for
  // that. Its own beginning may not have been shown yet on a busy machine.
  EXPECT_NE(Cell(0, JobColumn::Status), "Done");
  EXPECT_EQ(Cell(1, JobColumn::Status), "Paused");
  Action("actResume")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(window->StatusLineText(), "2 converted");
}

// A run of many files leaves nothing of their conversions in the window:
// the component holds no task, the log only its newest lines (the run's log
// file has every one).
TEST_F(MainWindowTest, ARunOfManyFilesLeavesNoTaskAndTheLogWithinItsMaximum) {
  constexpr int kMaxLines = 20;
  window->LogView().SetMaxLines(kMaxLines);
  std::vector<fs::path> sources;
  for (int file = 0; file < 6; ++file) {
    sources.push_back(Media(fixtures::kH264Aac, "clip" + std::to_string(file) + ".mp4"));
  }
  Add(sources);
  ASSERT_EQ(Jobs().RowCount(), 6);
  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(window->StatusLineText(), "6 converted");
  EXPECT_EQ(window->Mirrel().TaskCount(), 0);

  const QStringList kept = window->LogText().split('\n');
  ASSERT_EQ(kept.size(), kMaxLines);
  EXPECT_EQ(kept.back(), "***6 converted");
  EXPECT_EQ(window->findChild<QPlainTextEdit*>("mmoLog")->toPlainText(), window->LogText());
  std::vector<fs::path> runLogs;
  for (const auto& entry : fs::directory_iterator(config / "state" / "logs")) {
    runLogs.push_back(entry.path());
  }
  ASSERT_EQ(runLogs.size(), 1u);
  const std::string runLog = FileText(runLogs[0]);
  EXPECT_GT(std::count(runLog.begin(), runLog.end(), '\n'), 2 * kMaxLines);
  EXPECT_TRUE(runLog.ends_with("\n" + window->LogText().toStdString() + "\n")) << runLog;
}

// Progress reports on a clock the test moves: the row shows its speed and
// time left once it has converted for a few seconds.
TEST_F(MainWindowTest, ARowShowsItsSpeedAndTimeLeftFromItsProgress) {
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 1);
  int64_t nowMs = 1000000;
  window->SetClock([&nowMs] { return nowMs; });
  // Calls the window's progress callback directly, so no conversion runs and the figures are
  // exact. The row's values follow from 50 pictures a second, the converted time and a length of
  // 20000 ms.
  const auto report = [&](int seconds, int convertedMs) {
    nowMs = 1000000 + seconds * 1000;
    window->Mirrel().OnProgress(0, 0, 50, convertedMs, 0, 0, 1000, 20000);
  };
  report(0, 0);
  EXPECT_EQ(Cell(0, JobColumn::Status), "Converting");
  report(1, 2000);
  report(2, 4000);
  EXPECT_EQ(Cell(0, JobColumn::Speed), "");  // not yet: too early to tell
  report(3, 6000);
  // 6000 ms converted in 3 s on the clock give 2.0x. The remaining 14000 ms at that speed take 7
  // s, the time left checked next.
  EXPECT_EQ(Cell(0, JobColumn::Speed), "2.0x, 50 fps");
  EXPECT_EQ(Cell(0, JobColumn::TimeLeft), "0:00:07");
  report(4, 8000);
  // 12000 ms are left at 2.0x, so 6 s; 8000 of 20000 ms make the 40% below.
  EXPECT_EQ(Cell(0, JobColumn::TimeLeft), "0:00:06");
  EXPECT_EQ(Cell(0, JobColumn::Progress), "40%");
}

// The context menu of a row: its output and folder open on the desktop,
// Retry puts it back in the queue, Remove takes it off.
TEST_F(MainWindowTest, ARowsMenuOpensItsOutputRetriesAndRemoves) {
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 1);
  // Asks for the row's menu anew on each call, so the enabled states belong to the row as it is
  // now and not as it was before the run.
  const auto menuAction = [this](const char* name) {
    for (QAction* action : window->RowMenu(0)->actions()) {
      if (action->objectName() == name) return action;
    }
    ADD_FAILURE() << name;
    // The cast gives this return the same type as the one in the loop, which a lambda without a
    // declared return type needs.
    return static_cast<QAction*>(nullptr);
  };
  std::vector<std::string> captions;
  for (const QAction* action : window->RowMenu(0)->actions()) {
    captions.push_back(action->isSeparator() ? "" : action->text().toStdString());
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Open output", "Open folder", "Show log", "",
                                                "Retry", "Remove"}));
  EXPECT_FALSE(menuAction("actOpenOutput")->isEnabled());  // nothing made yet
  EXPECT_FALSE(menuAction("actRetry")->isEnabled());       // waits already

  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  // trigger() does nothing on a disabled action, so the two URLs below also prove that both
  // entries are enabled by now.
  menuAction("actOpenOutput")->trigger();
  menuAction("actOpenFolder")->trigger();
  ASSERT_EQ(openedUrls.size(), 2u);
  EXPECT_EQ(openedUrls[0].toLocalFile().toStdString(), (media / "clip_(new).mp4").string());
  EXPECT_EQ(openedUrls[1].toLocalFile().toStdString(), media.Path().string());

  EXPECT_EQ(EnablingState(), "1110000");
  menuAction("actRetry")->trigger();
  // Retry only puts the finished row back in the queue, which turns Start on again; it does not
  // begin a run.
  EXPECT_EQ(Cell(0, JobColumn::Status), "Waiting");
  EXPECT_EQ(EnablingState(), "1111000");
  menuAction("actRemoveRow")->trigger();
  EXPECT_EQ(Jobs().RowCount(), 0);
  EXPECT_EQ(EnablingState(), "1000000");
}

// The list is saved as it changes. A program killed in the middle of a
// conversion leaves the list as it last saved it: at the next start the
// row that was converting waits again, its partial output is gone, and
// Start converts both rows.
TEST_F(MainWindowTest, TheListComesBackAfterTheProgramWasKilled) {
  const fs::path saved = config / "state" / "queue.json";
  Add({Media(fixtures::kH264Aac, "a.mp4"), Media(fixtures::kMpeg4Mp3, "b.avi")});
  ASSERT_EQ(Jobs().RowCount(), 2);
  bool paused = false;
  PauseWhenTaskBegins(0, paused);
  Action("actStart")->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
  const auto savedText = [&] { return FileText(saved); };
  // The file may be written later than the row changes, so wait until it shows the paused state
  // before copying it.
  ASSERT_TRUE(RunEventsUntil([&] { return savedText().find("\"Paused\"") != std::string::npos; }));
  // Closing the window in order, as below, ends the run and may save the list again. The text is
  // kept here and put back afterwards, as a kill would have left it.
  const std::string atTheKill = savedText();
  // The killed writer's partial file.
  const fs::path partial = media / ".a_(new).mp4.partial-k1ll3d";
  std::ofstream(partial) << "half a file";
  // Dated an hour back, like a file left by an earlier run and not one that is being written at
  // this moment.
  fs::last_write_time(partial, fs::file_time_type::clock::now() - 1h);

  window.reset();
  std::ofstream(saved, std::ios::trunc) << atTheKill;
  // The orderly stop above finishes the output it was writing, which a killed program could not
  // have done.
  fs::remove(media / "a_(new).mp4");
  OpenWindow();
  ASSERT_EQ(Jobs().RowCount(), 2);
  EXPECT_TRUE(List()->isVisible());
  EXPECT_FALSE(fs::exists(partial));
  for (int row = 0; row < 2; ++row) {
    EXPECT_EQ(Cell(row, JobColumn::Status), "Waiting") << row;
    EXPECT_EQ(Cell(row, JobColumn::Progress), "") << row;
  }
  EXPECT_EQ(Cell(1, JobColumn::InputFile), "b.avi");
  EXPECT_EQ(Cell(1, JobColumn::OutputFile), "b_(new).mp4");
  // Clear and Start are on at once for the restored rows, but Remove is off, unlike the "1111000"
  // after an Add.
  EXPECT_EQ(EnablingState(), "1011000");
  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(window->StatusLineText(), "2 converted");
  for (const char* output : {"a_(new).mp4", "b_(new).mp4"}) {
    EXPECT_NEAR(testing::SummariseMedia(media / output).durationSeconds.value_or(0),
                fixtures::kDurationSeconds, 0.1)
        << output;
  }
}

// A program started again finds its libraries unbound until something needs
// them: Start binds them for the rows of the list read back, whether the
// program was killed during a conversion or quit between runs, with nobody
// adding a file first.
class RestoredQueueTest : public MainWindowTest {
 protected:
  static void SetUpTestSuite() {}  // unbound, as at the program's start
  void SetUp() override {}         // the window opens once the list is written
};

TEST_F(RestoredQueueTest, AListReadBackConvertsWithNobodyAddingAFile) {
  if (MediaLibrariesBound()) GTEST_SKIP() << "an earlier test of this process bound the libraries";
  const PresetCatalogue catalogue(config / kSettingsFileName, config / kDefaultsFileName);
  TVideoFormats factory;
  catalogue.LoadVideoDefaults(kMp4Preset, factory);
  catalogue.LoadAudioDefaults(kMp4Preset, factory);
  // A row whose conversion a kill interrupted, and one that waited.
  std::vector<Job> rows;
  for (const auto& [name, status] : {std::pair{"killed.mp4", JobStatus::Converting},
                                     std::pair{"waited.mp4", JobStatus::Waiting}}) {
    Job job;
    job.Source = Media(fixtures::kH264Aac, name);
    job.DurationUs = static_cast<int64_t>(fixtures::kDurationSeconds * 1e6);
    job.Request = RequestFor(catalogue.LoadPreset(kMp4Preset), factory, job.Source, "");
    job.Request.outputFolder = media.Path().string();
    job.Output = BuildOutputOptions(job.Request);
    job.Status = status;
    rows.push_back(std::move(job));
  }
  fs::create_directories(config / "state");
  std::ofstream(config / "state" / kSavedQueueFileName) << SavedQueueText(rows);

  OpenWindow();
  ASSERT_EQ(Jobs().RowCount(), 2);
  Action("actStart")->trigger();
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(window->StatusLineText(), "2 converted") << Log();
  for (const Job& row : rows) {
    EXPECT_NEAR(testing::SummariseMedia(row.Output.FileName).durationSeconds.value_or(0),
                fixtures::kDurationSeconds, 0.1)
        << row.Output.FileName;
  }
}

// The window opens as large as it was left, with the columns as wide.
TEST_F(MainWindowTest, TheWindowKeepsItsSizeAndColumnWidths) {
  // Differs from the 664 by 449 of a first start, so a window that had forgotten its size would
  // fail.
  window->resize(720, 540);
  List()->setColumnWidth(0, 222);
  window.reset();
  OpenWindow();
  EXPECT_EQ(window->size(), QSize(720, 540));
  EXPECT_EQ(List()->columnWidth(0), 222);
}

TEST_F(MainWindowTest, ADamagedOrForeignSavedListIsIgnoredWithALogLine) {
  // Closed first, so that nothing it saves can replace the files written below.
  window.reset();
  fs::create_directories(config / "state");
  // Four ways to be unusable: cut off in the middle, a version that is not known, a source of the
  // wrong type, and an array where an object is expected.
  for (const char* text : {"{\"version\": 1, \"jobs\": [", "{\"version\": 7, \"jobs\": []}",
                           "{\"version\": 1, \"jobs\": [{\"source\": 3}]}", "[]"}) {
    std::ofstream(config / "state" / "queue.json", std::ios::trunc) << text;
    OpenWindow();
    EXPECT_EQ(Jobs().RowCount(), 0) << text;
    EXPECT_NE(Log().find("***The saved list of files was ignored: "), std::string::npos) << text;
    EXPECT_EQ(EnablingState(), "1000000");
    // Must go before the next round writes its file. OpenWindow would otherwise destroy this
    // window only after the new one had been made, and it might still save over the test's text.
    window.reset();
  }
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
  EXPECT_EQ(EnablingState(), "1000101");

  answerer.question = QMessageBox::Yes;
  EXPECT_TRUE(Action("actExit")->isEnabled());
  Action("actExit")->trigger();
  EXPECT_EQ(answerer.Count("A conversion is running. Stop it and exit?"), 2);
  EXPECT_FALSE(window->isVisible());
  EXPECT_FALSE(window->RunActive());
  EXPECT_EQ(Cell(0, JobColumn::Status), "Stopped");
  // The stopped output was finished: it opens as media.
  EXPECT_NO_THROW(testing::SummariseMedia(Jobs().JobAt(0).OutputFile));
}

TEST_F(MainWindowTest, DestroyingTheWindowDuringARunStopsAndJoinsTheTaskFirst) {
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 1);
  // Taken now, because the job list goes away with the window.
  const fs::path output = Jobs().JobAt(0).OutputFile;
  bool paused = false;
  PauseWhenTaskBegins(0, paused);
  Action("actStart")->trigger();
  ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
  // The paused worker is woken, stopped and joined; no event reaches the
  // window on its way out.
  window.reset();
  // Destroying the window asks nothing, unlike closing it: the format dialog from Add is still the
  // only one seen.
  EXPECT_TRUE(answerer.seen == std::vector<std::string>{"ombrel::TfrmConvertOptions"});
  // The file opens as media straight away, so the task had finished it before the destructor
  // returned.
  EXPECT_NO_THROW(testing::SummariseMedia(output));
}

TEST_F(MainWindowTest, ClosingWithoutARunClosesAtOnce) {
  EXPECT_TRUE(window->close());
  // The question belongs to a run; with none active the window closes without a word.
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
  // A paused run takes new files; a stopping one does not.
  ASSERT_TRUE(drop());
  ASSERT_TRUE(RunEventsUntil([&] { return Jobs().RowCount() == 2; }, 20s));
  Action("actStop")->trigger();
  EXPECT_FALSE(drop());
  ASSERT_TRUE(WaitForRunEnd());
  EXPECT_EQ(Jobs().RowCount(), 2);
  EXPECT_EQ(Cell(1, JobColumn::Status), "Skipped");
}

// "All media files" shows every kind the command line converts: what the
// demuxers list, and the files of demuxers that list nothing (RealMedia
// above all); every kind filter's patterns are in it.
TEST_F(MainWindowTest, AllMediaFilesHoldsWhatTheLibrariesReadAndEveryKindFilter) {
  Add({});
  const QStringList filters = chooserFilters.split(";;");
  ASSERT_TRUE(filters[0].startsWith("All media files (*.")) << filters[0].toStdString();
  const QStringList readable = filters[0].mid(17).chopped(1).split(' ');
  for (const char* pattern : {"*.rm",  "*.rmvb", "*.asf", "*.wma", "*.dvr-ms", "*.ts",  "*.m2ts",
                              "*.vob", "*.mpeg", "*.m2v", "*.wav", "*.aiff",   "*.caf", "*.mxf",
                              "*.wtv", "*.ivf",  "*.amr", "*.wv",  "*.opus",   "*.qt",  "*.m4v"}) {
    EXPECT_TRUE(readable.contains(pattern)) << pattern;
  }
  EXPECT_EQ(QStringList(readable).removeDuplicates(), 0);
  // The kinds' patterns, "All files" aside.
  for (int kind = 1; kind + 1 < filters.size(); ++kind) {
    const QString& filter = filters[kind];
    const QString patterns = filter.mid(filter.lastIndexOf('(') + 1).chopped(1);
    for (const QString& pattern : patterns.split(' ')) {
      EXPECT_TRUE(readable.contains(pattern))
          << filter.toStdString() << ": " << pattern.toStdString();
    }
  }
}

// The preset, its values, the output folder confirmed with OK and the folder
// files came from are where the next Add starts, in a window opened later
// too.
TEST_F(MainWindowTest, TheNextAddStartsWithThePresetAndFoldersUsedLast) {
  const fs::path out = media / "out";
  fs::create_directories(out);
  answerer.beforeAccepting = [&](TfrmConvertOptions& dialog) {
    dialog.findChild<QComboBox*>("cbxVideoFormat")->setCurrentIndex(kMp4Preset);
    dialog.findChild<QRadioButton*>("rbtConvertToPath")->click();
    // Typed into the field: no "..." pressed.
    dialog.findChild<QLineEdit*>("edtOutPath")->setText(QString::fromStdString(out.string()));
  };
  Add({Media(fixtures::kH264Aac, "a.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 1) << Log();
  EXPECT_TRUE(chooserFolder.isEmpty()) << "nothing added before";
  EXPECT_EQ(Jobs().JobAt(0).Output.FileName, (out / "a_(new).mp4").string());

  struct Shown {
    int preset = -1;
    bool toOutputFolder = false;
    std::string folder;
  };
  std::vector<Shown> shown;
  answerer.beforeAccepting = [&](TfrmConvertOptions& dialog) {
    shown.push_back({dialog.findChild<QComboBox*>("cbxVideoFormat")->currentIndex(),
                     dialog.findChild<QRadioButton*>("rbtConvertToPath")->isChecked(),
                     dialog.findChild<QLineEdit*>("edtOutPath")->text().toStdString()});
  };
  const auto addAgain = [&](const char* name) {
    Add({Media(fixtures::kH264Aac, name)});
    EXPECT_EQ(chooserFolder.toStdString(), media.Path().string()) << name;
  };
  addAgain("b.mp4");
  OpenWindow();
  addAgain("c.mp4");
  ASSERT_EQ(shown.size(), 2u);
  for (const Shown& dialog : shown) {
    EXPECT_EQ(dialog.preset, kMp4Preset);
    EXPECT_TRUE(dialog.toOutputFolder);
    EXPECT_EQ(dialog.folder, out.string());
  }
}

// The list's words: an empty list says what to do; the two size columns
// are told apart.
TEST_F(MainWindowTest, TheEmptyListGivesAHintAndTheColumnsHaveNamesOfTheirOwn) {
  auto* hint = window->findChild<QLabel*>("lblEmptyHint");
  ASSERT_NE(hint, nullptr);
  EXPECT_EQ(hint->text(), "Drop video files here, or press Add");
  EXPECT_TRUE(hint->isVisible());
  Add({Media(fixtures::kH264Aac, "clip.mp4")});
  ASSERT_EQ(Jobs().RowCount(), 1);
  EXPECT_FALSE(hint->isVisible());
  std::vector<std::string> captions;
  for (int column = 0; column < Jobs().columnCount(); ++column) {
    captions.push_back(
        Jobs().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString().toStdString());
  }
  EXPECT_EQ(captions, (std::vector<std::string>{"Input File", "Total Time", "Input Size",
                                                "Output File", "Progress", "Current Time",
                                                "Output Size", "Status", "Speed", "Time Left"}));
  Action("actClear")->trigger();
  EXPECT_TRUE(hint->isVisible());
}

// Files added while a run goes on join it: they wait their turn (one at a
// time) or start at once (two at a time with one converting), and the run
// ends when they are done.
TEST_F(MainWindowTest, FilesAddedDuringARunJoinItAndConvertInTurn) {
  const TLogEvent windowLog = window->Mirrel().OnLog;
  for (const int atOnce : {1, 2}) {
    window->Mirrel().OnLog = windowLog;
    SCOPED_TRACE(atOnce);
    if (atOnce > MaxFilesAtOnce()) GTEST_SKIP() << "one processor core";
    IniDocument document = IniDocument::Read(config.Path() / kSettingsFileName);
    document.SetInteger("Options", "FilesAtOnce", atOnce);
    std::ofstream(config.Path() / kSettingsFileName, std::ios::trunc) << document.Contents();
    Action("actClear")->trigger();
    const std::string first = "first" + std::to_string(atOnce) + ".mp4";
    const std::string joined = "joined" + std::to_string(atOnce) + ".mp4";
    Add({Media(fixtures::kH264Aac, first)});
    ASSERT_EQ(Jobs().RowCount(), 1);
    EXPECT_FALSE(window->Mirrel().JoinRun(0)) << "no run to join";
    bool paused = false;
    PauseWhenTaskBegins(0, paused);
    Action("actStart")->trigger();
    ASSERT_TRUE(RunEventsUntil([&] { return paused; }));
    EXPECT_EQ(EnablingState(), "1000101");
    Add({Media(fixtures::kH264Aac, joined)});
    ASSERT_EQ(Jobs().RowCount(), 2) << Log();
    EXPECT_TRUE(Jobs().JobAt(1).InRun);
    if (atOnce == 1) {
      EXPECT_EQ(Cell(1, JobColumn::Status), "Waiting");
    } else {
      // A place was free: it began, paused as the run is.
      EXPECT_TRUE(RunEventsUntil([&] { return Cell(1, JobColumn::Status) == "Paused"; }));
    }
    EXPECT_EQ(Cell(0, JobColumn::Status), "Paused");
    Action("actResume")->trigger();
    ASSERT_TRUE(WaitForRunEnd());
    EXPECT_EQ(window->StatusLineText(), "2 converted");
    for (const std::string& name : {first, joined}) {
      const fs::path output = media / (fs::path(name).stem().string() + "_(new).mp4");
      EXPECT_NEAR(testing::SummariseMedia(output).durationSeconds.value_or(0),
                  fixtures::kDurationSeconds, 0.1)
          << name;
    }
    EXPECT_EQ(window->Mirrel().TaskCount(), 0);
  }
}

}  // namespace
}  // namespace ombrel
