// Takes pictures of the main window with three converted files and of both
// settings dialogs, for a look at captions, columns and clipping. Run under
// a display (scripts/screenshots.sh starts one with Xvfb):
//   ombrel-screenshots <folder for the pictures>
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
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
      {ombrel::fixtures::kMpeg2Ac3, "concert.mpg"}};
  QStringList files;
  for (const auto& [fixture, name] : clips) {
    fs::copy_file(media / fixture, folder / name);
    files << QString::fromStdString((folder / name).string());
  }
  return files;
}

bool MainWindowWithThreeRows(const ombrel::SettingsFiles& settings, const QStringList& clips,
                             const fs::path& pictures) {
  ombrel::TfrmMain window(settings);
  window.show();
  AcceptModalDialogs(window);
  window.AddFiles(clips);
  TriggerAction(window, "actStart");
  if (!WaitFor([&] { return !window.RunActive(); }, 120000)) {
    std::cerr << "the run did not end\n";
    return false;
  }
  return Save(window, pictures / "main_window.png");
}

bool Dialogs(const ombrel::SettingsFiles& settings, const QStringList& clips,
             const fs::path& pictures) {
  ombrel::TfrmConvertOptions format(settings);
  format.SetProbedFile(clips.front().toStdString(), "");
  format.show();
  bool saved = Save(format, pictures / "output_format_dialog.png");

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
  const bool mainSaved = MainWindowWithThreeRows(settings, clips, pictures);
  const bool dialogsSaved = Dialogs(settings, clips, pictures);
  return mainSaved && dialogsSaved ? 0 : 1;
}
