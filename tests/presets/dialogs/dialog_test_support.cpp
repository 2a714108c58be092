/*
 * Gives each dialog test its own copies of the delivered settings, a way to answer message boxes
 * and a display name to check titles against. Changes to the settings go through a read, an edit
 * and a replacement of the whole copy, so the delivered files stay as they are. Message boxes are
 * caught by polling, which works because a modal box keeps running timers.
 */
#include "dialog_test_support.h"

#include <fstream>
#include <sstream>

#include "presets/file_replacement.h"

namespace ombrel::testing {

namespace fs = std::filesystem;

SettingsFolder::SettingsFolder() {
  const fs::path delivered = ProgramDataFolder();
  fs::copy_file(delivered / kSettingsFileName, folder_ / kSettingsFileName);
  fs::copy_file(delivered / kDefaultsFileName, folder_ / kDefaultsFileName);
}

SettingsFiles SettingsFolder::Files() const {
  return {folder_ / kSettingsFileName, folder_ / kDefaultsFileName, {}};
}

void SettingsFolder::Set(const std::string& section, const std::string& key,
                         const std::string& value) const {
  IniDocument settings = Settings();
  settings.SetText(section, key, value);
  // A true result means failure. Raising here stops a test from going on with settings it did not
  // get.
  if (ReplaceFileContents(SettingsFile(), settings.Contents()))
    throw std::runtime_error("cannot change the settings file");
}

std::string SettingsFolder::SettingsBytes() const {
  // Binary mode keeps line ends untranslated, so comparisons see the file's exact bytes.
  std::ifstream stream(SettingsFile(), std::ios::binary);
  std::ostringstream bytes;
  bytes << stream.rdbuf();
  return bytes.str();
}

MessageBoxCatcher::MessageBoxCatcher() {
  poll_.setInterval(10);
  QObject::connect(&poll_, &QTimer::timeout, [this] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Any other modal window, such as the dialog under test, is left open.
    if (box == nullptr) return;
    messages_.push_back({box->windowTitle(), box->text(), box->icon()});
    box->accept();
  });
  poll_.start();
}

TestApplication::TestApplication() { QApplication::setApplicationDisplayName("Ombrel Test"); }

}  // namespace ombrel::testing
