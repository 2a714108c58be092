// The output format dialog: the preset for the files being added, its video
// and audio values within the offered lists, and where the outputs go. Used
// per file (or per batch of files) by the main window, and docked as the
// "General" page of the options dialog, which alone saves its state.
#pragma once

#include <QDialog>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "presets/settings_locations.h"
#include "presets/task_option_builder.h"
#include "records/task_options.h"

namespace ombrel {

class TAVProbe;

class TfrmConvertOptions : public QDialog {
  Q_OBJECT

 public:
  // Fills the six value lists, shows "Same as source file" as the output
  // folder, then loads the settings of files.Settings (presets from it, their
  // factory values from files.Defaults).
  explicit TfrmConvertOptions(SettingsFiles files, QWidget* owner = nullptr);
  ~TfrmConvertOptions() override;

  // The file being added: its name and the format it was opened with. The
  // probe is not kept; it may be closed afterwards.
  void SetProbe(const TAVProbe& probe);
  void SetProbedFile(const std::filesystem::path& file, const std::string& forcedFormat);

  // The task records for the probed file with the dialog's choices. The
  // output name is none of namesInUse. Raises OutputNameError.
  TOutputOptions BuildOutputOptions(const std::vector<std::filesystem::path>& namesInUse);
  TInputOptions BuildInputOptions();
  // What both records are built from (the builder's request), for a front
  // end that keeps it to build them again. Raises OutputNameError.
  TaskOptionRequest BuildRequest(const std::vector<std::filesystem::path>& namesInUse) const;

  // Stores the selected preset's values and the output-folder keys. Raises
  // SettingsWriteError.
  void SaveFormatSettings();
  // Stores the selected preset and the output folder alone, for the next
  // dialog to start with: the preset's values and Overwrite stay as the
  // settings hold them (the command line converts with them too). Raises
  // SettingsWriteError.
  void RememberChoice();

  // Whether the outputs can go to the output folder as typed or chosen:
  // when not, says why in a box, puts the cursor in the folder's field and
  // answers false. "Same as source file" always passes.
  bool CheckOutputFolder();

  // The settings-page role: OK, Cancel and Help go, the closing checks of
  // the per-file role no longer run, and Enter and Esc go to the dialog the
  // page is docked in.
  void RemoveDialogButtons();

  // The folder browser; tests replace it. Answers the chosen folder, or
  // nothing on cancel.
  using FolderChooser = std::function<std::optional<std::filesystem::path>(
      QWidget* parent, const QString& title, const std::filesystem::path& initialFolder)>;
  void SetFolderChooser(FolderChooser chooser);
  // What Help does: the program's help page, opened by whoever shows the
  // dialog. Without it Help does nothing.
  void SetHelpOpener(std::function<void()> openHelp);

 protected:
  // Closing with OK stays open while the output folder cannot take the
  // outputs or they would go to a read-only medium.
  void done(int result) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  struct Controls;
  std::unique_ptr<Controls> controls_;
};

}  // namespace ombrel
