// The desktop program: the main window over the user's settings. Files named
// on the command line (the desktop file's %F) are added as if chosen in the
// file-open dialog.
#include <QIcon>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>
#include <exception>

#include "app/application.h"
#include "app/error_message.h"
#include "app/frm_main.h"
#include "presets/settings_locations.h"

int main(int argc, char** argv) {
  ombrel::TApplication application(argc, argv);
  QApplication::setApplicationName("ombrel");
  QApplication::setApplicationDisplayName(QString::fromLatin1(ombrel::kApplicationTitle));
  const std::filesystem::path icon = ombrel::ProgramDataFolder() / "icons" / "ombrel.png";
  QApplication::setWindowIcon(QIcon(QString::fromStdString(icon.string())));

  const ombrel::SettingsFiles settings = ombrel::LocateSettingsFiles(std::nullopt);
  try {
    ombrel::EnsureUserSettings(settings);
  } catch (const std::exception& error) {
    // The presets then read as defaults; the user is told why.
    ombrel::ShowErrorMessage(nullptr, error);
  }

  ombrel::TfrmMain window(settings);
  window.show();
  const QStringList files = QApplication::arguments().mid(1);
  if (!files.isEmpty()) {
    QTimer::singleShot(0, &window, [&window, files] { window.AddFiles(files); });
  }
  return QApplication::exec();
}
