// Takes pictures of the main window (rows in every status a run leaves, the
// log, a row's menu, a paused run) and of both settings dialogs, for a look
// at captions, columns and clipping. Run under a display
// (scripts/screenshots.sh starts one with Xvfb):
//   ombrel-screenshots <folder for the pictures>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/frm_main.h"
#include "fixture_catalogue.h"
#include "presets/dialogs/frm_convert_options.h"
#include "presets/dialogs/frm_options.h"
#include "support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Runs the event loop until done() or the time is up.
bool WaitFor(const std::function<bool()>& done, int milliseconds) {
  QElapsedTimer clock;
  clock.start();
  while (!done() && clock.elapsed() < milliseconds) {
    QApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  return done();
}

// Lets the window system draw the widget, then saves what the screen shows.
bool Save(QWidget& widget, const fs::path& file) {
  WaitFor([] { return false; }, 400);
  QPixmap picture = widget.screen()->grabWindow(widget.winId());
  if (picture.isNull()) picture = widget.grab();
  const bool saved = picture.save(QString::fromStdString(file.string()));
  std::cout << (saved ? "wrote " : "could not write ") << file.string() << "\n";
  return saved;
}

// Accepts every modal dialog that opens (the output format dialog of the
// batch), so the files are added with the saved settings.
void AcceptModalDialogs(QObject& owner) {
  auto* timer = new QTimer(&owner);
  QObject::connect(timer, &QTimer::timeout, [] {
    if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) dialog->accept();
  });
  timer->start(300);
}

void TriggerAction(QWidget& window, const char* name) {
  if (auto* action = window.findChild<QAction*>(name)) action->trigger();
}

ombrel::SettingsFiles CopySettings(const fs::path& folder) {
  const fs::path data = OMBREL_SOURCE_DATA_DIR;
  fs::copy_file(data / ombrel::kSettingsFileName, folder / ombrel::kSettingsFileName);
  fs::copy_file(data / ombrel::kDefaultsFileName, folder / ombrel::kDefaultsFileName);
  return {folder / ombrel::kSettingsFileName, folder / ombrel::kDefaultsFileName, {}};
}

QStringList CopyClips(const fs::path& folder) {
  const fs::path media = OMBREL_FIXTURE_DIR;
  const std::pair<const char*, const char*> clips[] = {
      {ombrel::fixtures::kH264Aac, "holiday.mp4"},
      {ombrel::fixtures::kMpeg4Mp3, "birthday party.avi"},
      {ombrel::fixtures::kMpeg2Ac3, "concert.mpg"},
      {ombrel::fixtures::kH264Aac, "school play.mp4"},
      {ombrel::fixtures::kMpeg4Mp3, "wedding.avi"},
      {ombrel::fixtures::kMpeg2Ac3, "garden.mpg"}};
  QStringList files;
  for (const auto& [fixture, name] : clips) {
    fs::copy_file(media / fixture, folder / name);
    files << QString::fromStdString((folder / name).string());
  }
  return files;
}

// Five files: the second fails (its statistics file cannot be made), the
// run is paused in the fourth and then stopped, so that the fifth is
// skipped; then a sixth is added and waits.
bool MainWindowInEveryStatus(const ombrel::SettingsFiles& settings, const QStringList& clips,
                             const fs::path& pictures) {
  ombrel::TfrmMain window(settings);
  window.show();
  AcceptModalDialogs(window);
  window.AddFiles(clips.mid(0, 5));
  if (window.Mirrel().TaskCount() != 5) {
    std::cerr << "the files were not added\n";
    return false;
  }
  window.Mirrel().Task(1).SetOption("vstats_file", "/nonexistent/folder/vstats.log");
  bool paused = false;
  const ombrel::TLogEvent log = window.Mirrel().OnLog;
  window.Mirrel().OnLog = [&](int task, ombrel::TLogLevel level, const std::string& text) {
    log(task, level, text);
    if (task == 3 && !paused) {
      paused = true;
      TriggerAction(window, "actPause");
    }
  };
  TriggerAction(window, "actShowLog");
  TriggerAction(window, "actStart");
  if (!WaitFor([&] { return paused; }, 120000)) {
    std::cerr << "the run did not reach the fourth file\n";
    return false;
  }
  bool saved = Save(window, pictures / "main_window_paused.png");
  TriggerAction(window, "actStop");
  if (!WaitFor([&] { return !window.RunActive(); }, 120000)) {
    std::cerr << "the run did not end\n";
    return false;
  }
  window.AddFiles(clips.mid(5));
  saved = Save(window, pictures / "main_window.png") && saved;
  QMenu* menu = window.RowMenu(1);
  menu->popup(window.mapToGlobal(QPoint(window.width() / 3, window.height() / 2)));
  saved = Save(*menu, pictures / "row_menu.png") && saved;
  menu->close();
  TriggerAction(window, "actShowLog");
  window.resize(1000, 640);
  return Save(window, pictures / "main_window_large.png") && saved;
}

bool Dialogs(const ombrel::SettingsFiles& settings, const QStringList& clips,
             const fs::path& pictures) {
  ombrel::TfrmConvertOptions format(settings);
  format.SetProbedFile(clips.front().toStdString(), "");
  format.show();
  bool saved = Save(format, pictures / "output_format_dialog.png");
  // One of today's presets: H.265 at a constant quality.
  if (auto* presets = format.findChild<QComboBox*>("cbxVideoFormat")) presets->setCurrentIndex(19);
  saved = Save(format, pictures / "output_format_dialog_today.png") && saved;

  ombrel::TfrmOptions options(settings);
  auto* page = new ombrel::TfrmConvertOptions(settings);
  options.DockFormatPage(page);
  options.show();
  saved = Save(options, pictures / "options_general.png") && saved;
  if (auto* pages = options.findChild<QTabWidget*>("PageControl1")) pages->setCurrentIndex(1);
  return Save(options, pictures / "options_advanced.png") && saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationDisplayName(ombrel::kApplicationTitle);
  const fs::path pictures = argc > 1 ? fs::path(argv[1]) : fs::path("screenshots");
  fs::create_directories(pictures);

  ombrel::testing::TempFolder folder;
  const ombrel::SettingsFiles settings = CopySettings(folder.Path());
  const QStringList clips = CopyClips(folder.Path());
  const bool mainSaved = MainWindowInEveryStatus(settings, clips, pictures);
  const bool dialogsSaved = Dialogs(settings, clips, pictures);
  return mainSaved && dialogsSaved ? 0 : 1;
}
