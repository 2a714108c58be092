// The output format dialog on copies of the delivered settings: presets
// and their locked lists, the restore buttons, the folder rules with their
// read-only medium messages, what is saved, and the records built for a
// batch of files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <fstream>
#include <optional>
#include <set>

#include "dialog_test_support.h"
#include "presets/dialogs/frm_convert_options.h"
#include "presets/dialogs/output_folder_check.h"
#include "presets/dialogs/read_only_location.h"
#include "presets/output_format_settings.h"
#include "presets/task_option_builder.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::CaughtMessage;
using testing::Child;
using testing::MessageBoxCatcher;
using testing::SettingsFolder;

// The same words serve as an entry of the frame size and frame rate lists, as the folder field's
// text while outputs go beside the source, and as the folder value then saved.
constexpr char kSameAsSourceText[] = "Same as source file";
constexpr char kOutputOnReadOnly[] = "Output folder cannot be located in CD-ROM.";
constexpr char kInputOnReadOnly[] =
    "Input folder is located in CD-ROM, please select output folder.";

QComboBox* List(const QObject& dialog, const char* name) { return Child<QComboBox>(dialog, name); }
QString Shown(const QObject& dialog, const char* name) { return List(dialog, name)->currentText(); }
QString FolderText(const QObject& dialog) { return Child<QLineEdit>(dialog, "edtOutPath")->text(); }
// click() runs the connected handlers before it returns, so a test can check the result on the
// next line. On a disabled button it does nothing.
void Click(const QObject& dialog, const char* name) {
  Child<QAbstractButton>(dialog, name)->click();
}
QString Text(const fs::path& path) { return QString::fromStdString(path.string()); }

// The width a label or button needs to show its whole caption. Push buttons
// ask the style for more than that (a minimum width), so their caption and
// margins count.
int NeededWidth(const QWidget& control) {
  if (!control.inherits("QPushButton")) return control.minimumSizeHint().width();
  // The ampersand only marks the shortcut letter and is not drawn, so "&Help" is measured as
  // "Help". The margin is counted once for each side.
  const QString caption = control.property("text").toString().remove('&');
  return control.fontMetrics().horizontalAdvance(caption) +
         2 * control.style()->pixelMetric(QStyle::PM_ButtonMargin);
}

// Each test works on its own settings folder, with one subfolder that passes for a read-only disc
// and one that can be written. Tests change the settings first and build the dialog afterwards,
// because the saved choice is read when the dialog is constructed.
class ConvertOptionsTest : public ::testing::Test {
 protected:
  ConvertOptionsTest() {
    fs::create_directories(readOnly_);
    fs::create_directories(writable_);
    // Everything under readOnly_ lies on a read-only medium.
    SetReadOnlyMediumCheck([this](const fs::path& path) {
      // Comparing the text's beginning covers the folder itself, the same folder with a separator
      // at its end, and files inside it such as disc/clip.avi. The writable folder "out" does not
      // match.
      const std::string text = path.string();
      return text.starts_with(readOnly_.string());
    });
  }
  // The installed check holds a pointer to this fixture and is kept outside it, so it has to be
  // replaced before the fixture is gone.
  ~ConvertOptionsTest() override { SetReadOnlyMediumCheck({}); }

  // The folder browser answers chosen (nothing: cancelled) and keeps the
  // folder it was opened at.
  void AnswerFolder(TfrmConvertOptions& dialog, std::optional<fs::path> chosen) {
    // The answer is captured by value because the browser is opened long after this call has
    // returned. The title and start folder go into members, where the test can read them after the
    // click.
    dialog.SetFolderChooser([this, chosen](QWidget*, const QString& title, const fs::path& start) {
      browserTitle_ = title;
      browserStart_ = start;
      return chosen;
    });
  }

  // Widgets need a living application object, so it is the first member: built before everything
  // else here and destroyed last.
  testing::TestApplication application_;
  SettingsFolder settings_;
  // Both folders are derived from settings_, so they must stay declared after it; members are
  // initialised in the order of declaration.
  const fs::path readOnly_ = settings_.Path() / "disc";
  const fs::path writable_ = settings_.Path() / "out";
  QString browserTitle_;
  // Empty until the browser has been opened, which tells "never opened" apart from "opened at an
  // empty path".
  std::optional<fs::path> browserStart_;
};

TEST_F(ConvertOptionsTest, FormShowsEveryControlUnclippedAtTheDesignedSizeOrMore) {
  TfrmConvertOptions dialog(settings_.Files());
  // The dialog is shown before anything is measured, so that the layout has given the controls
  // their final widths.
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Please select output format");
  EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize()) << "fixed border";
  EXPECT_GE(dialog.width(), 536);
  EXPECT_GE(dialog.height(), 310);
  const std::pair<const char*, int> lists[] = {{"cbxVideoFormat", 20},  {"cbxFrameSize", 20},
                                               {"cbxVideoBitrate", 15}, {"cbxFramerate", 10},
                                               {"cbxAudioBitrate", 20}, {"cbxSampleBitrate", 10},
                                               {"cbxChannels", 10}};
  for (const auto& [name, rows] : lists) {
    EXPECT_EQ(List(dialog, name)->maxVisibleItems(), rows) << name;
    EXPECT_FALSE(List(dialog, name)->isEditable()) << name;
  }
  EXPECT_EQ(List(dialog, "cbxVideoFormat")->count(), 35);
  EXPECT_EQ(List(dialog, "cbxFramerate")->itemText(5), "29.976");
  const std::pair<const char*, const char*> captions[] = {
      {"grbWhat", "&Video"},
      {"GroupBox1", "&Audio"},
      {"grbWhere", "Output &Folder"},
      {"btnRestoreVideo", "&Restore Default Settings"},
      {"btnRestoreAudio", "Restore &Default Settings"},
      {"rbtConvertToSamePath", "&Convert to the same folder as source file"},
      {"rbtConvertToPath", "Output Folder :"},
      {"btnOutPath", "..."},
      {"chkOverwrite", "Overwrite Existing File"},
      {"btnOK", "OK"},
      {"btnCancel", "Cancel"},
      {"btnHelp", "&Help"}};
  // Captions are compared with their ampersands, so a lost or changed shortcut letter fails here
  // too.
  for (const auto& [name, caption] : captions) {
    const QWidget* control = Child<QWidget>(dialog, name);
    // Group boxes keep their caption in the "title" property and the other controls in "text";
    // reading by property name lets one loop cover the different classes.
    const QString shown =
        control->property(control->inherits("QGroupBox") ? "title" : "text").toString();
    EXPECT_EQ(shown, caption) << name;
  }
  EXPECT_FALSE(Child<QLineEdit>(dialog, "edtOutPath")->isReadOnly()) << "a real entry";
  EXPECT_TRUE(Child<QPushButton>(dialog, "btnOK")->isDefault());
  // No caption is cut: every label and button has the room its text needs.
  for (QWidget* control : dialog.findChildren<QWidget*>()) {
    // QAbstractButton takes in push buttons, radio buttons and check boxes; lists and entry fields
    // are skipped because they may scroll or cut their text.
    if (!control->inherits("QLabel") && !control->inherits("QAbstractButton")) continue;
    EXPECT_GE(control->width(), NeededWidth(*control))
        << control->objectName().toStdString() << " "
        << control->property("text").toString().toStdString();
  }
  // A title too long for the closed list is shown in full as its tip.
  QComboBox* presets = List(dialog, "cbxVideoFormat");
  presets->setCurrentIndex(5);
  EXPECT_EQ(presets->toolTip(), presets->itemText(5));
  // The unit's label is found by its text; had no label shown "fps", the pointer would stay null
  // and the check below would fail.
  const QLabel* unit = nullptr;
  for (const QLabel* label : dialog.findChildren<QLabel*>())
    if (label->text() == "fps") unit = label;
  EXPECT_NE(unit, nullptr) << "the frame rate's unit";
}

// "Auto (constant quality)" is offered, first, only where the preset's
// codec has a constant quality.
TEST_F(ConvertOptionsTest, ConstantQualityIsOfferedForCodecsThatHaveIt) {
  TfrmConvertOptions dialog(settings_.Files());
  QComboBox* presets = List(dialog, "cbxVideoFormat");
  QComboBox* bitrates = List(dialog, "cbxVideoBitrate");
  presets->setCurrentIndex(0);  // MPEG-4
  // findText returns -1 for a text that is in no entry, so the option is missing altogether here
  // and not merely unselected.
  EXPECT_EQ(bitrates->findText("Auto (constant quality)"), -1);
  EXPECT_EQ(Shown(dialog, "cbxVideoBitrate"), "1000");
  // Numbers count from 0, so 18 is the first preset after the eighteen classic ones.
  presets->setCurrentIndex(18);  // H.264 at a constant quality
  EXPECT_EQ(bitrates->itemText(0), "Auto (constant quality)");
  EXPECT_EQ(Shown(dialog, "cbxVideoBitrate"), "Auto (constant quality)");
}

TEST_F(ConvertOptionsTest, VariableBitrateIsOfferedForMp3) {
  TfrmConvertOptions dialog(settings_.Files());
  QComboBox* presets = List(dialog, "cbxVideoFormat");
  QComboBox* bitrates = List(dialog, "cbxAudioBitrate");
  presets->setCurrentIndex(0);  // AAC
  EXPECT_EQ(bitrates->findText("Auto (VBR)"), -1);
  // Looked up by title, so the preset may move within the list. A missing title would give -1 and
  // clear the selection, and the checks below would then fail.
  presets->setCurrentIndex(presets->findText("Audio only: MP3"));
  EXPECT_EQ(bitrates->itemText(0), "Auto (VBR)");
  EXPECT_EQ(Shown(dialog, "cbxAudioBitrate"), "Auto (VBR)");
}

// A preset with a size target has no bit rate to choose: it is worked out.
TEST_F(ConvertOptionsTest, ASizeTargetTakesTheVideoBitrateListsPlace) {
  TfrmConvertOptions dialog(settings_.Files());
  QComboBox* presets = List(dialog, "cbxVideoFormat");
  QComboBox* bitrates = List(dialog, "cbxVideoBitrate");
  presets->setCurrentIndex(presets->findText("Discord (10 MB, H.264, AAC)"));
  EXPECT_FALSE(bitrates->isEnabled());
  EXPECT_EQ(bitrates->toolTip(), "Worked out from the size the output stays under (10 MB)");
  // Going back to an ordinary preset has to undo both effects: the list can be used again, and its
  // tip is the chosen value instead of the explanation.
  presets->setCurrentIndex(0);
  EXPECT_TRUE(bitrates->isEnabled());
  EXPECT_EQ(bitrates->toolTip(), "1000");
}

// Values a preset does not use are disabled, the tip saying why: a copy
// takes no picture or sound values, a sound-only preset no picture values,
// lossless sound no bit rate.
TEST_F(ConvertOptionsTest, ControlsAPresetDoesNotUseAreDisabledWithTheReason) {
  // An empty tip doubles as the statement that the group is used, and the expected enabled states
  // are worked out from it. For FLAC the picture tip is filled, so the picture controls are
  // disabled; the sound tip is empty, so sample rate and channels stay enabled; the bit rate tip
  // is filled, so that one list is disabled.
  struct Case {
    const char* preset;
    const char* picturesTip;  // empty: the picture values are used
    const char* soundTip;
    const char* soundBitrateTip;
  };
  const char* copiedPictures =
      "This preset copies the pictures as they are: their size, bit rate and frame rate stay the "
      "source's.";
  const char* noPictures = "This preset makes a file of sound alone: it has no pictures to set.";
  const char* lossless = "This preset keeps the sound lossless: it has no bit rate to choose.";
  const Case cases[] = {
      {"Copy streams into MP4 (no re-encoding)", copiedPictures,
       "This preset copies the sound as it is: its bit rate, sample rate and channels stay the "
       "source's.",
       ""},
      {"Audio only: MP3", noPictures, "", ""},
      {"Audio only: FLAC", noPictures, "", lossless},
      {"Audio only: WAV", noPictures, "", lossless},
      {"MP4 H.264 (constant quality)", "", "", ""},
  };
  TfrmConvertOptions dialog(settings_.Files());
  QComboBox* presets = List(dialog, "cbxVideoFormat");
  const auto* pictures = Child<QWidget>(dialog, "grbWhat");
  const auto* sound = Child<QWidget>(dialog, "GroupBox1");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.preset);
    presets->setCurrentIndex(presets->findText(c.preset));
    // If the title were not found, the selection would be cleared and the row would be checked
    // against no preset at all, so the test stops here.
    ASSERT_EQ(presets->currentText(), c.preset);
    const bool picturesUsed = std::string(c.picturesTip).empty();
    for (const char* name : {"cbxFrameSize", "cbxVideoBitrate", "cbxFramerate", "btnRestoreVideo"})
      EXPECT_EQ(Child<QWidget>(dialog, name)->isEnabled(), picturesUsed) << name;
    EXPECT_EQ(pictures->toolTip(), c.picturesTip);
    // Checked only for unused pictures: when they are used, this list's tip follows the chosen
    // value and is not the group's text.
    if (!picturesUsed) EXPECT_EQ(List(dialog, "cbxVideoBitrate")->toolTip(), c.picturesTip);
    const bool soundUsed = std::string(c.soundTip).empty();
    for (const char* name : {"cbxSampleBitrate", "cbxChannels", "btnRestoreAudio"})
      EXPECT_EQ(Child<QWidget>(dialog, name)->isEnabled(), soundUsed) << name;
    EXPECT_EQ(sound->toolTip(), c.soundTip);
    // The bit rate list needs two things: sound that is encoded at all, and a codec with a rate to
    // choose.
    EXPECT_EQ(List(dialog, "cbxAudioBitrate")->isEnabled(),
              soundUsed && std::string(c.soundBitrateTip).empty());
    // For copied sound the reason stands on the group box alone, so the list's own tip is empty
    // although the list is disabled.
    EXPECT_EQ(List(dialog, "cbxAudioBitrate")->toolTip(), c.soundBitrateTip);
    // Restoring the factory values leaves what is not used disabled.
    Click(dialog, "btnRestoreAudio");
    // In the FLAC and WAV rows the restore button is enabled, so the click really reloads the
    // sound values and must not wake the bit rate list. In the copy row the button itself is
    // disabled and the click has no effect.
    EXPECT_EQ(List(dialog, "cbxAudioBitrate")->isEnabled(),
              soundUsed && std::string(c.soundBitrateTip).empty());
  }
}

TEST_F(ConvertOptionsTest, HelpOpensTheHelpItIsGiven) {
  TfrmConvertOptions dialog(settings_.Files());
  dialog.show();
  Child<QPushButton>(dialog, "btnHelp")->click();  // nothing to open: nothing happens
  int opened = 0;
  dialog.SetHelpOpener([&opened] { ++opened; });
  Child<QPushButton>(dialog, "btnHelp")->click();
  // Exactly one: the click made before an opener was set is not kept and carried out later.
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(dialog.isVisible());
}

TEST_F(ConvertOptionsTest, PresetWithEditZeroLocksFiveListsShowingItsValuesButNotTheVideoBitrate) {
  // Preset 1 is delivered with Edit=0, preset 0 with Edit=1.
  settings_.Set("Options", "OutputFormat", "1");
  TfrmConvertOptions dialog(settings_.Files());
  // The video bit rate is left out of this array on purpose: it is the one value list that stays
  // open for a locked preset, as checked separately below.
  const char* locked[] = {"cbxFrameSize", "cbxFramerate", "cbxAudioBitrate", "cbxSampleBitrate",
                          "cbxChannels"};
  EXPECT_EQ(List(dialog, "cbxVideoFormat")->currentIndex(), 1);
  for (const char* name : locked) EXPECT_FALSE(List(dialog, name)->isEnabled()) << name;
  EXPECT_TRUE(List(dialog, "cbxVideoBitrate")->isEnabled());
  EXPECT_EQ(Shown(dialog, "cbxFrameSize"), "320 x 240");
  EXPECT_EQ(Shown(dialog, "cbxVideoBitrate"), "768");
  EXPECT_EQ(Shown(dialog, "cbxFramerate"), "25");
  EXPECT_EQ(Shown(dialog, "cbxAudioBitrate"), "128");
  EXPECT_EQ(Shown(dialog, "cbxSampleBitrate"), "44100");
  EXPECT_EQ(Shown(dialog, "cbxChannels"), "Stereo");

  // An index set from code emits the same change signal as a choice by the user, so the locks and
  // the values must follow the new preset at once.
  List(dialog, "cbxVideoFormat")->setCurrentIndex(0);
  for (const char* name : locked) EXPECT_TRUE(List(dialog, name)->isEnabled()) << name;
  EXPECT_EQ(Shown(dialog, "cbxFrameSize"), kSameAsSourceText);
  EXPECT_EQ(Shown(dialog, "cbxVideoBitrate"), "1000");
}

TEST_F(ConvertOptionsTest, StoredValueInNoListLeavesItsListWithoutSelection) {
  // The list spells its sizes with spaces, "320 x 240", so this text matches no entry. The frame
  // rate below differs from its entry only in upper and lower case and is still found.
  settings_.Set("VideoFormat0", "FrameSize", "320x240");
  settings_.Set("VideoFormat0", "Framerate", "same AS source FILE");
  // Channels are stored as a position in the list, where 0 is Mono, and not as a text. Position 2
  // does not exist, so nothing is selected.
  settings_.Set("VideoFormat0", "Channels", "2");
  TfrmConvertOptions dialog(settings_.Files());
  EXPECT_EQ(List(dialog, "cbxFrameSize")->currentIndex(), -1);
  EXPECT_EQ(Shown(dialog, "cbxFramerate"), kSameAsSourceText);
  EXPECT_EQ(List(dialog, "cbxChannels")->currentIndex(), -1);
}

TEST_F(ConvertOptionsTest, SavedPresetNumberOutsideTheListSelectsTheFirstPreset) {
  // The list has 35 presets, numbered 0 to 34, so 35 is the first number past the end. The others
  // are below the range and not a number at all.
  for (const char* number : {"35", "-1", "many"}) {
    settings_.Set("Options", "OutputFormat", number);
    TfrmConvertOptions dialog(settings_.Files());
    EXPECT_EQ(List(dialog, "cbxVideoFormat")->currentIndex(), 0) << number;
    // The first preset's values must be loaded as well; selecting its title alone would not be
    // enough.
    EXPECT_EQ(Shown(dialog, "cbxVideoBitrate"), "1000") << number;
  }
}

TEST_F(ConvertOptionsTest, RestoreButtonsBringBackTheFactoryValuesOfTheirGroupOnly) {
  // Each of the six values differs from the factory value of its list, so a value that is
  // restored, or wrongly left alone, shows in the checks below.
  const std::pair<const char*, const char*> confirmed[] = {
      {"FrameSize", "640 x 480"}, {"VideoBitrate", "2000"},   {"Framerate", "30"},
      {"AudioBitrate", "64"},     {"SampleBitrate", "32000"}, {"Channels", "0"}};
  for (const auto& [key, value] : confirmed) settings_.Set("VideoFormat0", key, value);
  TfrmConvertOptions dialog(settings_.Files());
  // Shows that the saved values were loaded; without that, finding factory values after the click
  // would prove nothing.
  ASSERT_EQ(Shown(dialog, "cbxFrameSize"), "640 x 480");

  Click(dialog, "btnRestoreVideo");
  EXPECT_EQ(Shown(dialog, "cbxFrameSize"), kSameAsSourceText);
  EXPECT_EQ(Shown(dialog, "cbxVideoBitrate"), "1000");
  EXPECT_EQ(Shown(dialog, "cbxFramerate"), kSameAsSourceText);
  EXPECT_EQ(Shown(dialog, "cbxAudioBitrate"), "64");
  EXPECT_EQ(Shown(dialog, "cbxSampleBitrate"), "32000");
  EXPECT_EQ(Shown(dialog, "cbxChannels"), "Mono");

  // The pictures are back at factory values by now, so one of them is moved away again. If
  // restoring the sound touched the pictures too, "80 x 60" would be lost.
  List(dialog, "cbxFrameSize")->setCurrentIndex(0);
  Click(dialog, "btnRestoreAudio");
  EXPECT_EQ(Shown(dialog, "cbxAudioBitrate"), "128");
  EXPECT_EQ(Shown(dialog, "cbxSampleBitrate"), "44100");
  EXPECT_EQ(Shown(dialog, "cbxChannels"), "Stereo");
  EXPECT_EQ(Shown(dialog, "cbxFrameSize"), "80 x 60");
}

TEST_F(ConvertOptionsTest, OutputFolderRadioShowsTheFolderSavedInTheSettingsFile) {
  const std::string saved = (settings_.Path() / "saved").string() + "/";
  settings_.Set("Options", "RecentOutputFolder", saved);
  TfrmConvertOptions dialog(settings_.Files());
  AnswerFolder(dialog, writable_);
  EXPECT_EQ(FolderText(dialog), kSameAsSourceText);
  // While outputs go beside the source, the field and its button are disabled and only the fixed
  // text is shown.
  EXPECT_FALSE(Child<QLineEdit>(dialog, "edtOutPath")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>(dialog, "btnOutPath")->isEnabled());

  Click(dialog, "rbtConvertToPath");
  EXPECT_EQ(FolderText(dialog).toStdString(), saved);
  EXPECT_TRUE(Child<QPushButton>(dialog, "btnOutPath")->isEnabled());
  Click(dialog, "btnOutPath");
  // A folder picked in the browser gets a separator at its end; compare the typed folder in a
  // later test, which stays as it was typed.
  EXPECT_EQ(FolderText(dialog), Text(writable_) + "/");

  Click(dialog, "rbtConvertToSamePath");
  EXPECT_EQ(FolderText(dialog), kSameAsSourceText);
  Click(dialog, "rbtConvertToPath");
  EXPECT_EQ(FolderText(dialog).toStdString(), saved) << "not the folder picked before";

  // The settings are changed while the dialog is open and the radio button is already checked. The
  // next click therefore toggles nothing, yet it must still read the file again.
  const std::string changed = (settings_.Path() / "changed").string() + "/";
  settings_.Set("Options", "RecentOutputFolder", changed);
  Click(dialog, "rbtConvertToPath");
  EXPECT_EQ(FolderText(dialog).toStdString(), changed) << "read again on every click";
}

TEST_F(ConvertOptionsTest, SavingStoresThePresetValuesAndTheFolderKeys) {
  settings_.Set("Options", "ConvertToSamePath", "0");
  settings_.Set("Options", "RecentOutputFolder", writable_.string() + "/");
  settings_.Set("Options", "OutputFormat", "10");
  TfrmConvertOptions dialog(settings_.Files());
  EXPECT_TRUE(Child<QRadioButton>(dialog, "rbtConvertToPath")->isChecked());
  EXPECT_EQ(FolderText(dialog), Text(writable_) + "/");

  // On a list that cannot be edited, setCurrentText selects the entry with that text and does
  // nothing if there is none, so the value has to be one the list offers.
  List(dialog, "cbxVideoBitrate")->setCurrentText("2000");
  // Index -1 clears the selection. It is saved as the text "-1", the same position-based form that
  // the other channel values have.
  List(dialog, "cbxChannels")->setCurrentIndex(-1);
  Child<QCheckBox>(dialog, "chkOverwrite")->setChecked(true);
  Click(dialog, "rbtConvertToSamePath");
  dialog.SaveFormatSettings();

  const IniDocument saved = settings_.Settings();
  EXPECT_EQ(saved.Value("VideoFormat10", "VideoBitrate"), "2000");
  EXPECT_EQ(saved.Value("VideoFormat10", "Channels"), "-1");
  // The title belongs to the same section as the saved values but is not one of them, so saving
  // must leave it in place.
  EXPECT_EQ(saved.Value("VideoFormat10", "Title"), "MP4 MPEG-4 AVC Video (*.mp4)");
  EXPECT_EQ(saved.Value("Options", "OutputFormat"), "10");
  EXPECT_EQ(saved.Value("Options", "ConvertToSamePath"), "1");
  EXPECT_EQ(saved.Value("Options", "OverwriteExistFile"), "1");
  // The field's text is saved as it stands. Choosing the source's folder therefore replaces the
  // folder saved before, and that folder is not kept anywhere else in these keys.
  EXPECT_EQ(saved.Value("Options", "RecentOutputFolder"), kSameAsSourceText);

  // A later switch to the output folder shows the saved text, and the
  // outputs then go beside the input.
  TfrmConvertOptions later(settings_.Files());
  EXPECT_TRUE(Child<QCheckBox>(later, "chkOverwrite")->isChecked());
  Click(later, "rbtConvertToPath");
  EXPECT_EQ(FolderText(later), kSameAsSourceText);
  later.SetProbedFile(writable_ / "clip.avi", "");
  EXPECT_EQ(fs::path(later.BuildOutputOptions({}).FileName).parent_path(), writable_);
}

// What the next Add starts with: the preset and the folder alone; the
// preset's values and Overwrite stay as saved.
TEST_F(ConvertOptionsTest, RememberingTheChoiceStoresThePresetAndTheFolderAlone) {
  // A copy of the settings from before the dialog, used at the end to show that the preset's own
  // value did not change.
  const IniDocument before = settings_.Settings();
  TfrmConvertOptions dialog(settings_.Files());
  // The preset is chosen before the bit rate, because changing the preset reloads the value lists
  // and would discard an earlier choice.
  List(dialog, "cbxVideoFormat")->setCurrentIndex(5);
  List(dialog, "cbxVideoBitrate")->setCurrentText("2000");
  Child<QCheckBox>(dialog, "chkOverwrite")->setChecked(true);
  Click(dialog, "rbtConvertToPath");
  Child<QLineEdit>(dialog, "edtOutPath")->setText(Text(writable_));
  dialog.RememberChoice();

  const IniDocument saved = settings_.Settings();
  EXPECT_EQ(saved.Value("Options", "OutputFormat"), "5");
  EXPECT_EQ(saved.Value("Options", "ConvertToSamePath"), "0");
  // Set without a separator at its end and stored the same way.
  EXPECT_EQ(saved.Value("Options", "RecentOutputFolder"), writable_.string());
  EXPECT_FALSE(ReadOutputFormatSettings(settings_.SettingsFile()).OverwriteExistFile);
  EXPECT_EQ(saved.Value("VideoFormat5", "VideoBitrate"),
            before.Value("VideoFormat5", "VideoBitrate"));
}

TEST_F(ConvertOptionsTest, FolderBrowserOpensAtTheOutputFolderOrTheInputsFolder) {
  // The radio button for the output folder starts out checked with this value, so the browse
  // button is enabled without a click on the radio button first.
  settings_.Set("Options", "ConvertToSamePath", "0");
  {
    TfrmConvertOptions dialog(settings_.Files());
    dialog.SetProbedFile(readOnly_ / "clip.avi", "");
    AnswerFolder(dialog, std::nullopt);
    Click(dialog, "btnOutPath");
    EXPECT_EQ(browserTitle_, "Select Output Folder");
    EXPECT_EQ(browserStart_, readOnly_) << "the probed file's folder for \"Same as source file\"";
  }
  settings_.Set("Options", "RecentOutputFolder", writable_.string() + "/");
  TfrmConvertOptions dialog(settings_.Files());
  AnswerFolder(dialog, std::nullopt);
  Click(dialog, "btnOutPath");
  // A path with a separator at its end is not equal to the same path without one, so the browser
  // must receive the saved folder exactly as written. A start folder left over from the first
  // dialog would be the disc and would fail too.
  EXPECT_EQ(browserStart_, fs::path(writable_.string() + "/"));
  EXPECT_EQ(FolderText(dialog), Text(writable_) + "/") << "cancel changes nothing";
}

TEST_F(ConvertOptionsTest, FolderOnAReadOnlyMediumIsRefusedAndThePreviousTextStays) {
  settings_.Set("Options", "ConvertToSamePath", "0");
  settings_.Set("Options", "RecentOutputFolder", writable_.string() + "/");
  TfrmConvertOptions dialog(settings_.Files());
  AnswerFolder(dialog, readOnly_);
  // In place before the click, because the message is raised while the click is being handled.
  MessageBoxCatcher catcher;
  Click(dialog, "btnOutPath");
  ASSERT_EQ(catcher.Messages().size(), 1u);
  const CaughtMessage& message = catcher.Messages()[0];
  EXPECT_EQ(message.text, kOutputOnReadOnly);
  EXPECT_EQ(message.title, "Ombrel Test");
  EXPECT_EQ(message.icon, QMessageBox::Information);
  EXPECT_EQ(FolderText(dialog), Text(writable_) + "/");
}

// OK checks where the outputs would go; the dialog stays open while that is
// a read-only medium.
TEST_F(ConvertOptionsTest, OkWithTheInputOnAReadOnlyMediumKeepsTheDialogOpen) {
  settings_.Set("Options", "RecentOutputFolder", writable_.string() + "/");
  TfrmConvertOptions dialog(settings_.Files());
  dialog.SetProbedFile(readOnly_ / "clip.avi", "");
  AnswerFolder(dialog, writable_);
  MessageBoxCatcher catcher;
  bool openAfterFirstOk = false;
  // exec() does not return until the dialog closes, so the user's steps are queued beforehand and
  // run as soon as its event loop starts. What they find is kept in variables and checked
  // afterwards.
  QTimer::singleShot(0, [&] {
    Click(dialog, "btnOK");
    openAfterFirstOk = dialog.isVisible();
    // The user then chooses a folder elsewhere.
    Click(dialog, "rbtConvertToPath");
    Click(dialog, "btnOK");
    // If the second OK were refused as well, this ends exec() with Rejected, so the test fails
    // instead of hanging.
    if (dialog.isVisible()) dialog.reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Accepted);
  EXPECT_TRUE(openAfterFirstOk);
  // One message for two clicks on OK: the second passes silently although the input is still on
  // the disc, because the outputs no longer go there.
  ASSERT_EQ(catcher.Messages().size(), 1u);
  EXPECT_EQ(catcher.Messages()[0].text, kInputOnReadOnly);
  EXPECT_EQ(catcher.Messages()[0].icon, QMessageBox::Information);
}

TEST_F(ConvertOptionsTest, OkWithTheOutputFolderOnAReadOnlyMediumFocusesTheFolderButton) {
  settings_.Set("Options", "ConvertToSamePath", "0");
  settings_.Set("Options", "RecentOutputFolder", readOnly_.string() + "/");
  TfrmConvertOptions dialog(settings_.Files());
  dialog.SetProbedFile(writable_ / "clip.avi", "");
  MessageBoxCatcher catcher;
  QTimer::singleShot(0, [&] {
    Click(dialog, "btnOK");
    EXPECT_TRUE(dialog.isVisible());
    // focusWidget() names the child that holds the focus within the dialog, so the check does not
    // depend on the window being the active one.
    EXPECT_EQ(dialog.focusWidget(), Child<QWidget>(dialog, "btnOutPath"));
    dialog.reject();
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  ASSERT_EQ(catcher.Messages().size(), 1u);
  // On OK the wording is the same whether the source's folder or the chosen folder lies on the
  // disc; the other text comes from the folder button.
  EXPECT_EQ(catcher.Messages()[0].text, kInputOnReadOnly);
}

// The folder typed into the field is where the outputs go.
TEST_F(ConvertOptionsTest, ATypedOutputFolderIsWhereTheOutputsGo) {
  TfrmConvertOptions dialog(settings_.Files());
  dialog.show();
  Click(dialog, "rbtConvertToPath");
  auto* field = Child<QLineEdit>(dialog, "edtOutPath");
  // The click on the radio button has filled the field with the saved folder, so that text is
  // removed first or the typed keys would be mixed with it.
  field->selectAll();
  QTest::keyClick(field, Qt::Key_Delete);
  QTest::keyClicks(field, Text(writable_));  // no separator at the end
  EXPECT_EQ(FolderText(dialog), Text(writable_));
  dialog.SetProbedFile(readOnly_ / "clip.avi", "");
  // The folder and the file name are joined correctly without a separator in the typed text. The
  // source's own folder, the read-only disc, plays no part once an output folder is chosen.
  EXPECT_EQ(dialog.BuildOutputOptions({}).FileName, (writable_ / "clip_(new).mp4").string());
  dialog.SaveFormatSettings();
  EXPECT_EQ(settings_.Settings().Value("Options", "RecentOutputFolder"), writable_.string());
}

// OK with a folder that cannot take the outputs says why and keeps the
// dialog open, the cursor in the field; a folder that can is accepted.
TEST_F(ConvertOptionsTest, OkRefusesAnOutputFolderThatCannotTakeTheOutputs) {
  const fs::path aFile = writable_ / "not-a-folder";
  // The stream is a temporary object, so the file is written and closed by the end of this
  // statement.
  std::ofstream(aFile) << "x";
  // Only the end of each message is given, because some of them begin by quoting a folder that
  // differs on each run. The cases are a missing folder, a plain file, a relative path and an
  // empty field.
  const std::pair<std::string, std::string> cases[] = {
      {(settings_.Path() / "gone").string(), "\" does not exist."},
      {aFile.string(), "\" is not a folder."},
      {"out", "\" is not a whole path (it must begin with /)."},
      {"", "Type the output folder, or choose it with \"...\"."},
  };
  for (const auto& [folder, told] : cases) {
    SCOPED_TRACE(folder);
    TfrmConvertOptions dialog(settings_.Files());
    dialog.SetProbedFile(writable_ / "clip.avi", "");
    MessageBoxCatcher catcher;
    bool refused = false;
    QTimer::singleShot(0, [&] {
      // The radio button comes first: clicking it puts the saved folder into the field and would
      // overwrite a text set earlier.
      Click(dialog, "rbtConvertToPath");
      Child<QLineEdit>(dialog, "edtOutPath")->setText(QString::fromStdString(folder));
      Click(dialog, "btnOK");
      // Noted before the field is corrected, since the second OK closes the dialog. Both
      // conditions must hold: still open, and the cursor back in the field.
      refused = dialog.isVisible() && dialog.focusWidget() == Child<QWidget>(dialog, "edtOutPath");
      Child<QLineEdit>(dialog, "edtOutPath")->setText(Text(writable_));
      Click(dialog, "btnOK");
      if (dialog.isVisible()) dialog.reject();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_TRUE(refused);
    ASSERT_EQ(catcher.Messages().size(), 1u);
    EXPECT_TRUE(catcher.Messages()[0].text.endsWith(QString::fromStdString(told)))
        << catcher.Messages()[0].text.toStdString();
    // A folder that cannot be used is a warning, while the messages about a read-only medium are
    // shown as information.
    EXPECT_EQ(catcher.Messages()[0].icon, QMessageBox::Warning);
  }
}

TEST_F(ConvertOptionsTest, AFolderWithoutWriteAccessIsRefused) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  const fs::path locked = writable_ / "locked";
  fs::create_directories(locked);
  // Read and search rights remain, so the folder can still be opened and listed; only writing is
  // taken away.
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec);
  EXPECT_EQ(OutputFolderProblem(locked),
            "The output folder \"" + locked.string() + "\" cannot be written.");
  fs::permissions(locked, fs::perms::owner_all);
  // The same folder passes once the rights are back, so the refusal came from the missing write
  // right and nothing else about the folder.
  EXPECT_EQ(OutputFolderProblem(locked), std::nullopt);
}

TEST_F(ConvertOptionsTest, CancelSavesNothing) {
  // The file is compared byte for byte, so even a rewrite that kept the values but changed their
  // order or layout would be noticed.
  const std::string before = settings_.SettingsBytes();
  TfrmConvertOptions dialog(settings_.Files());
  dialog.SetProbedFile(writable_ / "clip.avi", "");
  AnswerFolder(dialog, writable_);
  QTimer::singleShot(0, [&] {
    List(dialog, "cbxVideoFormat")->setCurrentIndex(5);
    List(dialog, "cbxVideoBitrate")->setCurrentIndex(0);
    Click(dialog, "rbtConvertToPath");
    Click(dialog, "btnOutPath");
    Child<QCheckBox>(dialog, "chkOverwrite")->setChecked(true);
    Click(dialog, "btnCancel");
  });
  EXPECT_EQ(dialog.exec(), QDialog::Rejected);
  EXPECT_EQ(settings_.SettingsBytes(), before);
  // Neither an output nor any helper file may be left in the folder that was picked before
  // cancelling.
  EXPECT_TRUE(fs::is_empty(writable_));
}

TEST_F(ConvertOptionsTest, EachFileOfABatchGetsItsOwnOutputName) {
  TfrmConvertOptions dialog(settings_.Files());
  std::vector<fs::path> namesInUse;
  std::set<std::string> names;
  // The three inputs differ only in their extension and all become MP4, so each of them would ask
  // for "clip_(new).mp4".
  for (const char* input : {"clip.avi", "clip.mkv", "clip.mov"}) {
    dialog.SetProbedFile(writable_ / input, "");
    const TOutputOptions output = dialog.BuildOutputOptions(namesInUse);
    EXPECT_EQ(dialog.BuildInputOptions().FileName, (writable_ / input).string());
    names.insert(output.FileName);
    // None of the outputs is ever written, so this list is what makes a name count as taken. With
    // it the names become "(new)", "(new_1)" and "(new_2)".
    namesInUse.push_back(output.FileName);
  }
  // Equal names would collapse into one entry of the set, so three entries also prove that the
  // names differ.
  EXPECT_EQ(names, (std::set<std::string>{(writable_ / "clip_(new).mp4").string(),
                                          (writable_ / "clip_(new_1).mp4").string(),
                                          (writable_ / "clip_(new_2).mp4").string()}));
}

TEST_F(ConvertOptionsTest, RecordsFollowTheListsAndFallBackToFactoryValues) {
  settings_.Set("VideoFormat0", "AudioBitrate", "999");  // in no list
  TfrmConvertOptions dialog(settings_.Files());
  // The browse button is disabled until this radio button is checked, so the order of these clicks
  // matters.
  Click(dialog, "rbtConvertToPath");
  AnswerFolder(dialog, writable_);
  Click(dialog, "btnOutPath");
  dialog.SetProbedFile(readOnly_ / "clip.avi", "matroska");
  List(dialog, "cbxVideoBitrate")->setCurrentText("2000");
  List(dialog, "cbxFrameSize")->setCurrentText("640 x 480");
  List(dialog, "cbxChannels")->setCurrentText("Mono");

  const TOutputOptions output = dialog.BuildOutputOptions({});
  EXPECT_EQ(output.FileName, (writable_ / "clip_(new).mp4").string());
  // The lists show kilobits per second and the record holds bits: 2000 becomes 2000000. In the
  // same way "640 x 480" loses its spaces, and Mono becomes a count of 1 although its position in
  // the list is 0.
  EXPECT_EQ(output.VideoBitrate, 2000000);
  EXPECT_EQ(output.FrameSize, "640x480");
  EXPECT_EQ(output.AudioChannels, 1);
  // The saved 999 matches no entry, which leaves the list without a selection. The factory value
  // of 128 kilobits is used in its place and gives 128000.
  EXPECT_EQ(output.AudioBitrate, 128000) << "the factory value of an unselected list";
  const TInputOptions input = dialog.BuildInputOptions();
  EXPECT_EQ(input.FileName, (readOnly_ / "clip.avi").string());
  EXPECT_EQ(input.FileFormat, "matroska");

  // Without a probed file there is no source name to derive an output name from, so the call
  // throws instead of returning a record with an empty name.
  TfrmConvertOptions unprobed(settings_.Files());
  EXPECT_THROW(unprobed.BuildOutputOptions({}), OutputNameError);
}

}  // namespace
}  // namespace ombrel
