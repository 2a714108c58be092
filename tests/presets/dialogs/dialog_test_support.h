// What the dialog tests share: a settings folder holding copies of the
// delivered settings and factory files, a catcher for the message boxes the
// dialogs show, and finding controls by name.
#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "presets/ini_document.h"
#include "presets/settings_locations.h"
#include "support/temp_folder.h"

namespace ombrel::testing {

// Copies of data/Kestrune.ini and data/VideoFormat.dat in a folder of their
// own.
class SettingsFolder {
 public:
  SettingsFolder();

  SettingsFiles Files() const;
  const std::filesystem::path& Path() const { return folder_.Path(); }
  std::filesystem::path SettingsFile() const { return folder_ / kSettingsFileName; }

  // Changes one key of the settings file.
  void Set(const std::string& section, const std::string& key, const std::string& value) const;
  IniDocument Settings() const { return IniDocument::Read(SettingsFile()); }
  std::string SettingsBytes() const;

 private:
  TempFolder folder_;
};

struct CaughtMessage {
  QString title;
  QString text;
  QMessageBox::Icon icon;
};

// Closes every message box that opens while it lives, keeping what it said.
class MessageBoxCatcher {
 public:
  MessageBoxCatcher();
  const std::vector<CaughtMessage>& Messages() const { return messages_; }

 private:
  QTimer poll_;
  std::vector<CaughtMessage> messages_;
};

// The child of parent named name; raises when there is none.
template <typename Widget>
Widget* Child(const QObject& parent, const char* name) {
  Widget* child = parent.findChild<Widget*>(QString::fromUtf8(name));
  if (child == nullptr) throw std::runtime_error(std::string("no control named ") + name);
  return child;
}

// The modal dialog of type Dialog that is open now; raises when there is
// none.
template <typename Dialog>
Dialog& OpenDialog() {
  auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
  if (dialog == nullptr) throw std::runtime_error("the dialog is not open");
  return *dialog;
}

// A QApplication for one test.
class TestApplication {
 public:
  TestApplication();

 private:
  int argc_ = 1;
  char name_[16] = "dialog_tests";
  char* argv_[2] = {name_, nullptr};
  QApplication application_{argc_, argv_};
};

}  // namespace ombrel::testing
