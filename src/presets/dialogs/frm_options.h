// The application options: the output format settings on the "General"
// page (an output format dialog docked there), the four after-finish
// switches and how many files convert at once on the "Advanced" page. OK
// and Apply save them all; Cancel saves nothing.
#pragma once

#include <QDialog>
#include <memory>

#include "presets/settings_locations.h"

namespace ombrel {

class TfrmConvertOptions;

class TfrmOptions : public QDialog {
  Q_OBJECT

 public:
  // Selects the General page and reads the four switches.
  explicit TfrmOptions(SettingsFiles files, QWidget* owner = nullptr);
  ~TfrmOptions() override;

  // Docks page (its buttons removed) into the General page, filling it.
  void DockFormatPage(TfrmConvertOptions* page);

  // Saves the docked page and the four switches. A settings file that
  // cannot be written is reported in a warning box; answers false then.
  bool Apply();

 protected:
  void done(int result) override;

 private:
  struct Controls;
  std::unique_ptr<Controls> controls_;
};

// The Options command: creates the options dialog and an output format
// dialog, docks the one into the other, shows them modally and frees both.
void ShowOptionsDialog(const SettingsFiles& files, QWidget* owner);

}  // namespace ombrel
