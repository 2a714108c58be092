/*
 * Runs the output format dialog: it shows the stored settings, lets the selected preset decide
 * which values are offered and enabled, and turns the choices into task records or writes them
 * back. The state sits in Controls, around the loaded preset; a new selection reloads it, refills
 * the two bit-rate lists and then sets values, tips and enabled states. The constructor fills the
 * lists, loads the settings and only then connects the signals. A file must be given before
 * records are built, or the request raises OutputNameError. As a settings page the dialog skips
 * its closing checks and leaves Enter and Esc to its host.
 */
#include "presets/dialogs/frm_convert_options.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <utility>
#include <vector>

#include "presets/dialogs/convert_options_form.h"
#include "presets/dialogs/output_folder_check.h"
#include "presets/dialogs/preset_control_use.h"
#include "presets/dialogs/read_only_location.h"
#include "presets/list_entry_lookup.h"
#include "presets/output_format_settings.h"
#include "presets/preset_catalogue.h"
#include "presets/preset_selection.h"
#include "presets/value_lists.h"
#include "probe/av_probe.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr char kOutputOnReadOnlyMedium[] = "Output folder cannot be located in CD-ROM.";
constexpr char kInputOnReadOnlyMedium[] =
    "Input folder is located in CD-ROM, please select output folder.";

enum FolderRadioTag { kSameFolderTag = 0, kOutputFolderTag = 1 };

QString ToQString(const std::string& text) { return QString::fromStdString(text); }
QString ToQString(const fs::path& path) { return QString::fromStdString(path.string()); }

// The folder field holds either a path or the words of kSameAsSource, and this tells the two
// apart. A match in a list of one entry has index 0, so the text is compared just as list entries
// are.
bool IsSameAsSource(const QString& folderText) {
  return FindListEntry({kSameAsSource}, folderText.toStdString()) == 0;
}

void ShowInformation(QWidget* parent, const char* text) {
  QMessageBox::information(parent, QGuiApplication::applicationDisplayName(),
                           QString::fromUtf8(text));
}

// Qt selects the first item added to an empty list, so entry 0 is selected afterwards. Refilling
// thus emits currentIndexChanged, and a caller whose list has a handler must block its signals.
void Fill(QComboBox* list, const std::vector<std::string>& entries) {
  list->clear();
  for (const std::string& entry : entries) list->addItem(ToQString(entry));
}

// Selects the entry equal to stored, ignoring case; none when there is none.
void Select(QComboBox* list, const std::vector<std::string>& entries, const std::string& stored) {
  // When nothing matches, the selection is cleared; Selection() then answers nullopt and
  // SelectionText() an empty string.
  list->setCurrentIndex(FindListEntry(entries, stored));
}

// The preset keeps its channels as a number, not as the text of an entry, so the row is worked out
// from that number and the length of the list.
void SelectChannel(QComboBox* list, int channels) {
  list->setCurrentIndex(FindChannelEntry(channels, ChannelList().size()));
}

std::optional<std::string> Selection(const QComboBox* list) {
  if (list->currentIndex() < 0) return std::nullopt;
  return list->currentText().toStdString();
}

std::string SelectionText(const QComboBox* list) { return Selection(list).value_or(""); }

// The open list shows every title in full, however narrow the list is.
void WidenPopupToEntries(QComboBox* list) {
  QAbstractItemView* view = list->view();
  // The width is the widest entry, the scroll bar and the frame on both sides: 300 + 16 + 2 * 1 =
  // 318 pixels, for example. The measure covers the entries present now, so this has to run after
  // the list is filled.
  view->setMinimumWidth(view->sizeHintForColumn(0) + view->verticalScrollBar()->sizeHint().width() +
                        2 * view->frameWidth());
}

std::optional<fs::path> ChooseFolderWithDesktopDialog(QWidget* parent, const QString& title,
                                                      const fs::path& initialFolder) {
  // With an error code, is_directory() answers false instead of throwing when the folder cannot be
  // examined. A folder that is gone or unreadable then just leaves the starting place to the file
  // dialog.
  std::error_code error;
  const QString start = !initialFolder.empty() && fs::is_directory(initialFolder, error)
                            ? ToQString(initialFolder)
                            : QString();
  const QString folder =
      QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
  if (folder.isEmpty()) return std::nullopt;
  return fs::path(folder.toStdString());
}

// "/films" becomes "/films/", while "/films/" stays as it is. An empty text would turn into the
// separator alone, which names the root, so callers must rule it out first.
std::string WithTrailingSeparator(std::string folder) {
  if (!folder.ends_with(fs::path::preferred_separator)) folder += fs::path::preferred_separator;
  return folder;
}

}  // namespace

// Members are initialised in the order they are declared, so files has to stand before catalogue,
// which is built from its paths. The form's widgets become children of the dialog, whose QDialog
// part is already constructed at that point.
struct TfrmConvertOptions::Controls {
  Controls(TfrmConvertOptions& owner, SettingsFiles settingsFiles)
      : dialog(owner),
        files(std::move(settingsFiles)),
        catalogue(files.Settings, files.Defaults),
        form(owner) {}

  TfrmConvertOptions& dialog;
  SettingsFiles files;
  PresetCatalogue catalogue;
  ConvertOptionsForm form;
  // The preset selected in the preset list, as last loaded.
  TVideoFormats preset;
  // Empty until SetProbedFile() is called. Until then Request() raises, and there is no source
  // folder to suggest or to test.
  fs::path probedFile;
  std::string forcedFormat;
  FolderChooser chooseFolder = ChooseFolderWithDesktopDialog;
  std::function<void()> openHelp;
  // Set by RemoveDialogButtons() and not reset afterwards; from then on the form's button pointers
  // are null.
  bool settingsPage = false;

  // The row in the list doubles as the number by which the catalogue and the settings know the
  // preset, so the titles must stay in the catalogue's order. It is -1 when the list is empty.
  int SelectedPreset() const { return form.cbxVideoFormat->currentIndex(); }

  // The two bit-rate lists are filled in full here, and ChangePreset() later narrows them to what
  // the preset's codecs take.
  void FillValueLists() {
    Fill(form.cbxFrameSize, FrameSizeList());
    Fill(form.cbxVideoBitrate, VideoBitrateList());
    Fill(form.cbxFramerate, FrameRateList());
    Fill(form.cbxAudioBitrate, AudioBitrateList());
    Fill(form.cbxSampleBitrate, SampleRateList());
    Fill(form.cbxChannels, ChannelList());
  }

  void LoadFormatSettings() {
    const OutputFormatSettings settings = ReadOutputFormatSettings(files.Settings);
    form.chkOverwrite->setChecked(settings.OverwriteExistFile);
    form.edtOutPath->setText(ToQString(settings.RecentOutputFolder));
    if (settings.ConvertToSamePath) {
      // Checking a button in code does not emit clicked, the signal Connect() listens to, so the
      // folder field has to be updated by a call of its own.
      form.rbtConvertToSamePath->setChecked(true);
      ApplyFolderRadio(kSameFolderTag);
    } else {
      form.rbtConvertToPath->setChecked(true);
      ApplyFolderRadio(kOutputFolderTag);
    }
    {
      // The selection is settled quietly and ChangePreset() is called once below. Relying on the
      // signal would miss a stored 0, which is no change after filling.
      const QSignalBlocker quiet(form.cbxVideoFormat);
      Fill(form.cbxVideoFormat, catalogue.LoadPresetTitles());
      // A number the list no longer has would leave no preset at all, and
      // outputs without a type: the first preset stands in.
      const bool listed =
          settings.OutputFormat >= 0 && settings.OutputFormat < form.cbxVideoFormat->count();
      // With 40 presets, a stored 0 to 39 is kept, while 40 or -1 selects row 0.
      form.cbxVideoFormat->setCurrentIndex(listed ? settings.OutputFormat : 0);
    }
    WidenPopupToEntries(form.cbxVideoFormat);
    ChangePreset();
  }

  // The video bit rates the preset's codec takes: "Auto (constant
  // quality)" only for a codec that has one.
  std::vector<std::string> VideoBitrates() const {
    std::vector<std::string> list = VideoBitrateList();
    if (!OffersConstantQuality(preset.VideoFormat)) std::erase(list, kConstantQuality);
    return list;
  }

  // The audio bit rates the preset's codec takes: "Auto (VBR)" only for a
  // codec that has one.
  std::vector<std::string> AudioBitrates() const {
    std::vector<std::string> list = AudioBitrateList();
    if (!OffersVariableBitrate(preset.AudioFormat)) std::erase(list, kVariableBitrate);
    return list;
  }

  // The preset is loaded first because its codecs decide what the bit-rate lists offer, and the
  // lists are filled before values are selected in them. The enabling by Edit comes before the two
  // Show calls, since ShowControlUse() may have to disable the audio bit rate again.
  void ChangePreset() {
    preset = catalogue.LoadPreset(SelectedPreset());
    {
      const QSignalBlocker quiet(form.cbxVideoBitrate);
      Fill(form.cbxVideoBitrate, VideoBitrates());
    }
    {
      const QSignalBlocker quiet(form.cbxAudioBitrate);
      Fill(form.cbxAudioBitrate, AudioBitrates());
    }
    const bool changeable = preset.Edit != 0;
    // The video bit rate is not among these lists, because ShowSizeTarget() sets its state on each
    // pass.
    for (QComboBox* list : {form.cbxFrameSize, form.cbxFramerate, form.cbxAudioBitrate,
                            form.cbxSampleBitrate, form.cbxChannels})
      list->setEnabled(changeable);
    ShowVideoValues();
    ShowAudioValues();
  }

  // A preset with a size target works its video bit rate out itself; the
  // list's tip says so instead of showing the entry whole.
  void ShowSizeTarget() {
    // Without a target the tip repeats the list's current text, so the entry must be selected
    // before this runs. A target of "700" disables the list and names 700 MB in the tip.
    const std::string target(TrimBlanks(preset.TargetSize));
    QComboBox* list = form.cbxVideoBitrate;
    list->setEnabled(target.empty());
    list->setToolTip(target.empty()
                         ? list->currentText()
                         : QObject::tr("Worked out from the size the output stays under (%1 MB)")
                               .arg(ToQString(target)));
  }

  // A group of values the preset does not use is disabled, its tip saying
  // why; the lists' own tips give way to it.
  void ShowControlUse() {
    const PresetControlUse use = ControlUseOf(preset);
    const QString pictures = ToQString(use.pictures);
    // A text in the answer of ControlUseOf() is the reason why something is not used, and an empty
    // one means that it is used; the same text thus decides both state and tip. Disabling a group
    // box disables the controls in it, but each keeps its own setting for when the group is
    // enabled again.
    form.grbWhat->setEnabled(use.pictures.empty());
    form.grbWhat->setToolTip(pictures);
    if (!use.pictures.empty()) form.cbxVideoBitrate->setToolTip(pictures);
    form.GroupBox1->setEnabled(use.sound.empty());
    form.GroupBox1->setToolTip(ToQString(use.sound));
    form.cbxAudioBitrate->setToolTip(ToQString(use.soundBitrate));
    // Enabled again only by the next preset's own rule.
    if (!use.soundBitrate.empty()) form.cbxAudioBitrate->setEnabled(false);
  }

  void ShowVideoValues() {
    Select(form.cbxFrameSize, FrameSizeList(), preset.FrameSize);
    // The lookup uses the same shortened list the box was filled from. With an entry removed, a
    // row number from the full list could point at the wrong entry.
    Select(form.cbxVideoBitrate, VideoBitrates(), preset.VideoBitrate);
    Select(form.cbxFramerate, FrameRateList(), preset.Framerate);
    // ShowSizeTarget() rewrites the tip of the bit-rate list on each call, and ShowControlUse()
    // replaces it when the preset uses no pictures. In the reverse order that reason would be
    // lost.
    ShowSizeTarget();
    ShowControlUse();
  }

  void ShowAudioValues() {
    Select(form.cbxAudioBitrate, AudioBitrates(), preset.AudioBitrate);
    Select(form.cbxSampleBitrate, SampleRateList(), preset.SampleBitrate);
    SelectChannel(form.cbxChannels, preset.Channels);
    ShowControlUse();
  }

  // The defaults go into the loaded preset, from which requests are built too, and the video lists
  // are then selected again from it. Picks in the audio lists stay as they are.
  void RestoreVideo() {
    catalogue.LoadVideoDefaults(SelectedPreset(), preset);
    ShowVideoValues();
  }

  void RestoreAudio() {
    catalogue.LoadAudioDefaults(SelectedPreset(), preset);
    ShowAudioValues();
  }

  // Choosing the source's folder puts the kSameAsSource words in the field, so code that reads the
  // field needs no look at the radio buttons. The field and "..." can be used only while an output
  // folder is wanted.
  void ApplyFolderRadio(int tag) {
    const bool toOutputFolder = tag == kOutputFolderTag;
    // The folder saved last, never one picked earlier in this dialog.
    form.edtOutPath->setText(toOutputFolder ? ToQString(ReadRecentOutputFolder(files.Settings))
                                            : ToQString(std::string(kSameAsSource)));
    form.edtOutPath->setEnabled(toOutputFolder);
    form.btnOutPath->setEnabled(toOutputFolder);
  }

  // For a probed /films/in/a.avi and "same as source", the browser starts in /films/in. An empty
  // path leaves the start to the chooser.
  fs::path InitialFolder() const {
    const QString text = form.edtOutPath->text();
    if (!IsSameAsSource(text)) return fs::path(text.toStdString());
    return probedFile.empty() ? fs::path() : probedFile.parent_path();
  }

  void ChooseOutputFolder() {
    const std::optional<fs::path> chosen =
        chooseFolder(&dialog, QObject::tr("Select Output Folder"), InitialFolder());
    // Cancelling and an empty answer both leave the field alone.
    if (!chosen || chosen->empty()) return;
    const std::string folder = WithTrailingSeparator(chosen->string());
    // The test comes before the field is changed, so a refused folder leaves the earlier one in
    // place.
    if (IsOnReadOnlyMedium(folder)) {
      ShowInformation(&dialog, kOutputOnReadOnlyMedium);
      return;
    }
    form.edtOutPath->setText(ToQString(folder));
  }

  // Where the outputs would go: the output folder, or the probed file's.
  bool OutputsOnReadOnlyMedium() const {
    const QString text = form.edtOutPath->text();
    const fs::path place =
        IsSameAsSource(text) ? probedFile.parent_path() : fs::path(text.toStdString());
    // The parent of an empty path is empty too, so without a probed file the source's folder gives
    // nothing to test and the answer is false.
    return !place.empty() && IsOnReadOnlyMedium(place);
  }

  PresetValues Selections() const {
    PresetValues values;
    values.frameSize = Selection(form.cbxFrameSize);
    values.videoBitrate = Selection(form.cbxVideoBitrate);
    values.frameRate = Selection(form.cbxFramerate);
    values.audioBitrate = Selection(form.cbxAudioBitrate);
    values.sampleRate = Selection(form.cbxSampleBitrate);
    if (form.cbxChannels->currentIndex() >= 0)
      values.channelIndex = form.cbxChannels->currentIndex();
    return values;
  }

  // The selected preset's factory values, for a list without a selection.
  TVideoFormats FactoryPreset() const {
    // The loads work on a copy, because loading into preset itself would replace the values
    // belonging to the current selection.
    TVideoFormats factory = preset;
    catalogue.LoadVideoDefaults(SelectedPreset(), factory);
    catalogue.LoadAudioDefaults(SelectedPreset(), factory);
    return factory;
  }

  TaskOptionRequest Request(const std::vector<fs::path>& namesInUse) const {
    // BuildOutputOptions(), BuildInputOptions() and BuildRequest() all pass through here, so this
    // one check covers the three of them.
    if (probedFile.empty()) throw OutputNameError("No file to convert was given.");
    TaskOptionRequest request = RequestFor(preset, FactoryPreset(), probedFile, forcedFormat);
    request.chosen = Selections();
    // The text goes on as it stands in the field, so it may be the kSameAsSource words instead of
    // a path.
    request.outputFolder = form.edtOutPath->text().toStdString();
    request.overwrite = form.chkOverwrite->isChecked();
    request.namesInUse = namesInUse;
    return request;
  }

  void RememberChoice() const {
    // Starting from the stored settings writes Overwrite back as it was, whatever the check box
    // shows now.
    OutputFormatSettings settings = ReadOutputFormatSettings(files.Settings);
    settings.OutputFormat = SelectedPreset();
    settings.ConvertToSamePath = form.rbtConvertToSamePath->isChecked();
    settings.RecentOutputFolder = form.edtOutPath->text().toStdString();
    WriteOutputFormatSettings(files.Settings, settings);
  }

  void SaveFormatSettings() const {
    // The preset's values are stored first; if that raises, the output-folder keys are not
    // written.
    catalogue.SavePresetValues(
        SelectedPreset(), SelectionText(form.cbxFrameSize), SelectionText(form.cbxVideoBitrate),
        SelectionText(form.cbxFramerate), SelectionText(form.cbxAudioBitrate),
        SelectionText(form.cbxSampleBitrate), form.cbxChannels->currentIndex());
    OutputFormatSettings settings;
    settings.OutputFormat = SelectedPreset();
    settings.ConvertToSamePath = form.rbtConvertToSamePath->isChecked();
    settings.OverwriteExistFile = form.chkOverwrite->isChecked();
    settings.RecentOutputFolder = form.edtOutPath->text().toStdString();
    WriteOutputFormatSettings(files.Settings, settings);
  }

  // Each handler has the dialog as its receiver, which is what lets the destructor cut them all
  // with disconnect(this).
  void Connect() {
    QObject::connect(form.cbxVideoFormat, &QComboBox::currentIndexChanged, &dialog,
                     [this] { ChangePreset(); });
    QObject::connect(form.btnRestoreVideo, &QPushButton::clicked, &dialog,
                     [this] { RestoreVideo(); });
    QObject::connect(form.btnRestoreAudio, &QPushButton::clicked, &dialog,
                     [this] { RestoreAudio(); });
    QObject::connect(form.rbtConvertToSamePath, &QRadioButton::clicked, &dialog,
                     [this] { ApplyFolderRadio(kSameFolderTag); });
    QObject::connect(form.rbtConvertToPath, &QRadioButton::clicked, &dialog,
                     [this] { ApplyFolderRadio(kOutputFolderTag); });
    QObject::connect(form.btnOutPath, &QPushButton::clicked, &dialog,
                     [this] { ChooseOutputFolder(); });
    // accept() and reject() both end in done(), where the closing checks are made.
    QObject::connect(form.btnOK, &QPushButton::clicked, &dialog, &QDialog::accept);
    QObject::connect(form.btnCancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    QObject::connect(form.btnHelp, &QPushButton::clicked, &dialog, [this] {
      // The opener is looked at when the button is clicked, so it may be set or replaced after the
      // dialog is built.
      if (openHelp) openHelp();
    });
  }
};

TfrmConvertOptions::TfrmConvertOptions(SettingsFiles files, QWidget* owner)
    : QDialog(owner), controls_(std::make_unique<Controls>(*this, std::move(files))) {
  setObjectName("frmConvertOptions");
  setWindowTitle(tr("Please select output format"));
  controls_->FillValueLists();
  controls_->form.edtOutPath->setText(ToQString(std::string(kSameAsSource)));
  controls_->LoadFormatSettings();
  controls_->Connect();
  // The size is taken last, since the entries in the lists can raise the minimum the layout asks
  // for.
  FixClientSize(*this, kConvertOptionsClientSize);
}

TfrmConvertOptions::~TfrmConvertOptions() {
  // The controls go after the state their handlers use.
  for (QObject* child : findChildren<QObject*>()) child->disconnect(this);
}

void TfrmConvertOptions::SetProbe(const TAVProbe& probe) {
  SetProbedFile(probe.GetFileName(), probe.ForcedFormat());
}

void TfrmConvertOptions::SetProbedFile(const std::filesystem::path& file,
                                       const std::string& forcedFormat) {
  controls_->probedFile = file;
  controls_->forcedFormat = forcedFormat;
}

TOutputOptions TfrmConvertOptions::BuildOutputOptions(
    const std::vector<std::filesystem::path>& namesInUse) {
  // The namespace is needed: the bare name would find this method and not the free function.
  return ombrel::BuildOutputOptions(controls_->Request(namesInUse));
}

TaskOptionRequest TfrmConvertOptions::BuildRequest(
    const std::vector<std::filesystem::path>& namesInUse) const {
  return controls_->Request(namesInUse);
}

TInputOptions TfrmConvertOptions::BuildInputOptions() {
  return ombrel::BuildInputOptions(controls_->Request({}));
}

void TfrmConvertOptions::SaveFormatSettings() { controls_->SaveFormatSettings(); }

void TfrmConvertOptions::RememberChoice() { controls_->RememberChoice(); }

void TfrmConvertOptions::RemoveDialogButtons() {
  if (controls_->settingsPage) return;
  controls_->settingsPage = true;
  ConvertOptionsForm& form = controls_->form;
  // Deleting the column also takes it out of the layout. The pointers are set to null below so
  // that nothing keeps the address of a deleted button.
  delete form.buttonColumn;  // with OK, Cancel and Help
  form.buttonColumn = nullptr;
  form.btnOK = form.btnCancel = form.btnHelp = nullptr;
  // The host decides the page's width.
  setMinimumSize(0, 0);
  // The constructor fixed the size by setting minimum and maximum alike, so both limits must be
  // lifted before a host's layout can resize the page.
  setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void TfrmConvertOptions::SetHelpOpener(std::function<void()> openHelp) {
  controls_->openHelp = std::move(openHelp);
}

void TfrmConvertOptions::SetFolderChooser(FolderChooser chooser) {
  // An empty function brings the desktop's dialog back, so chooseFolder can be called without a
  // test.
  controls_->chooseFolder = chooser ? std::move(chooser) : ChooseFolderWithDesktopDialog;
}

bool TfrmConvertOptions::CheckOutputFolder() {
  const ConvertOptionsForm& form = controls_->form;
  const QString text = form.edtOutPath->text();
  // The text is tested only while it is really used as the output folder.
  if (!form.rbtConvertToPath->isChecked() || IsSameAsSource(text)) return true;
  const std::optional<std::string> problem = OutputFolderProblem(text.toStdString());
  if (!problem) return true;
  QMessageBox::warning(this, QGuiApplication::applicationDisplayName(), ToQString(*problem));
  form.edtOutPath->setFocus();
  form.edtOutPath->selectAll();
  return false;
}

void TfrmConvertOptions::done(int result) {
  // Returning without QDialog::done() keeps the dialog open with its choices. Cancel arrives as
  // Rejected and skips both checks. The folder check comes first and returns on failure, so one
  // press of OK shows at most one message.
  if (result == Accepted && !controls_->settingsPage && !CheckOutputFolder()) return;
  if (result == Accepted && !controls_->settingsPage && controls_->OutputsOnReadOnlyMedium()) {
    ShowInformation(this, kInputOnReadOnlyMedium);
    QPushButton* folderButton = controls_->form.btnOutPath;
    // "..." is disabled while the source's folder is chosen, and a disabled button cannot take the
    // focus.
    if (folderButton->isEnabled()) folderButton->setFocus();
    return;
  }
  QDialog::done(result);
}

// Docked, the page is still a QDialog, which would answer Esc by rejecting itself and vanish from
// its tab. Ignoring the event passes it on to the parent widget.
void TfrmConvertOptions::keyPressEvent(QKeyEvent* event) {
  const bool closingKey = event->matches(QKeySequence::Cancel) || event->key() == Qt::Key_Return ||
                          event->key() == Qt::Key_Enter;
  if (controls_->settingsPage && closingKey) {
    event->ignore();  // the host dialog's to handle
    return;
  }
  QDialog::keyPressEvent(event);
}

}  // namespace ombrel
