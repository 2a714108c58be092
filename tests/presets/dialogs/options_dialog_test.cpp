// The options dialog as the Options command shows it: the output format
// page docked on "General", the four switches on "Advanced", and what OK,
// Apply, Cancel and the keys save.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <functional>

#include "dialog_test_support.h"
#include "presets/dialogs/frm_convert_options.h"
#include "presets/dialogs/frm_options.h"
#include "presets/run_settings.h"

namespace ombrel {
namespace {

namespace fs = std::filesystem;
using testing::Child;
using testing::MessageBoxCatcher;
using testing::OpenDialog;
using testing::SettingsFolder;

// The strings are the keys as the settings file spells them, "ShunDownWhenDone" included, so they
// have to match it letter for letter.
constexpr const char* kSwitchKeys[] = {"DelFileWhenCanceled", "DeleteSourceWhenDone",
                                       "OpenFolderWhenDone", "ShunDownWhenDone"};
// Order matters here: the first test below walks this array by index next to its own lists of
// captions and expected states, so a box moved here must move there too.
constexpr const char* kSwitchBoxes[] = {"ckbDelWhenCanceled", "chkDeleteSource", "chkOpenFolder",
                                        "chkShutdown"};

// Child searches the whole tree below the object it is given, so passing the dialog also finds
// controls of the docked page. A missing name raises, so the result needs no null check.
QCheckBox* Box(const QObject& dialog, const char* name) { return Child<QCheckBox>(dialog, name); }
QComboBox* Presets(const QObject& dialog) { return Child<QComboBox>(dialog, "cbxVideoFormat"); }

// Googletest builds a new fixture for each test, so every test starts with its own application
// object and its own copy of the settings folder, and changes made by one test don't reach the
// next.
class OptionsDialogTest : public ::testing::Test {
 protected:
  // Shows the options dialog as the Options command does; script runs once
  // it is open and must close it.
  void ShowWith(const SettingsFiles& files, std::function<void(TfrmOptions&)> script) {
    bool ran = false;
    // The script has to be queued before the dialog is shown, because ShowOptionsDialog returns
    // only after the dialog has closed. The zero timer fires once the dialog's event loop runs,
    // and by then OpenDialog can find it as the active modal widget. Capturing by reference works
    // because ShowWith is still waiting in its own frame at that moment.
    QTimer::singleShot(0, [&] {
      ran = true;
      TfrmOptions& dialog = OpenDialog<TfrmOptions>();
      script(dialog);
      // A script that forgets to close the dialog would otherwise leave the test hanging.
      // ADD_FAILURE records the error without returning, so reject still runs and ends the wait.
      if (dialog.isVisible()) {
        ADD_FAILURE() << "the script left the dialog open";
        dialog.reject();
      }
    });
    ShowOptionsDialog(files, nullptr);
    // The expectations sit inside the script, so a script that never ran would pass unnoticed
    // without this check.
    EXPECT_TRUE(ran);
  }

  // Members are built in the order declared and destroyed in reverse, so the application object
  // exists before the folder is made and outlives it. Qt needs it before any widget is created.
  testing::TestApplication application_;
  SettingsFolder settings_;
};

TEST_F(OptionsDialogTest, OpensOnGeneralWithTheLastSavedSettings) {
  settings_.Set("Options", "DeleteSourceWhenDone", "1");
  // A 2 must switch the box on just as a 1 does: the last entry of expected below is true.
  settings_.Set("Options", "ShunDownWhenDone", "2");
  settings_.Set("Options", "OutputFormat", "3");
  // With 0 here the page is expected to select rbtConvertToPath and to show RecentOutputFolder in
  // its edit field.
  settings_.Set("Options", "ConvertToSamePath", "0");
  settings_.Set("Options", "RecentOutputFolder", "/media/out/");
  ShowWith(settings_.Files(), [](TfrmOptions& dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Options");
    const auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    EXPECT_EQ(pages->currentWidget(), Child<QWidget>(dialog, "TabSheet1"));
    EXPECT_EQ(pages->tabText(0), "General");
    EXPECT_EQ(pages->tabText(1), "Advanced");
    const char* captions[] = {"Delete the output file when s&topped",
                              "Move the &source file to the trash after conversion",
                              "Open the output folder when the conversion is done",
                              "Shutdown computer when all done"};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Box(dialog, kSwitchBoxes[i])->text(), captions[i]);
    EXPECT_EQ(Child<QPushButton>(dialog, "btnApply")->text(), "&Apply");
    EXPECT_TRUE(Child<QPushButton>(dialog, "btnOK")->isDefault());
    // In the order of kSwitchBoxes. The two true entries come from the keys set above, the two
    // false ones from the copied settings file.
    const bool expected[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Box(dialog, kSwitchBoxes[i])->isChecked(), expected[i]);

    // The page is looked up below TabSheet1 and not below the dialog, which proves that it is
    // docked on that tab.
    const auto* general = Child<QWidget>(dialog, "TabSheet1");
    const auto* page = Child<TfrmConvertOptions>(*general, "frmConvertOptions");
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(page->isWindow());
    // findChild is called directly because Child would raise, and here the button's absence is the
    // expected result.
    EXPECT_EQ(page->findChild<QPushButton*>("btnHelp"), nullptr);
    EXPECT_EQ(Presets(*page)->currentIndex(), 3);
    EXPECT_TRUE(Child<QRadioButton>(*page, "rbtConvertToPath")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(*page, "edtOutPath")->text(), "/media/out/");
    // The page fits its tab: nothing of it is cut off.
    EXPECT_GE(general->width(), page->minimumSizeHint().width());
    EXPECT_GE(dialog.width(), 478);
    EXPECT_GE(dialog.height(), 390);
    Child<QPushButton>(dialog, "btnCancel")->click();
  });
}

// Each control changed before Apply gets another value after it, so the file shows which state was
// saved: output format 2 comes from Apply, while 4 would mean that Cancel had saved as well.
TEST_F(OptionsDialogTest, ApplyThenCancelKeepsWhatApplySaved) {
  ShowWith(settings_.Files(), [](TfrmOptions& dialog) {
    Box(dialog, "chkOpenFolder")->setChecked(true);
    Presets(dialog)->setCurrentIndex(2);
    Child<QPushButton>(dialog, "btnApply")->click();
    EXPECT_TRUE(dialog.isVisible());
    Box(dialog, "chkOpenFolder")->setChecked(false);
    Box(dialog, "chkShutdown")->setChecked(true);
    Presets(dialog)->setCurrentIndex(4);
    Child<QPushButton>(dialog, "btnCancel")->click();
  });
  const IniDocument saved = settings_.Settings();
  EXPECT_EQ(saved.Value("Options", "OpenFolderWhenDone"), "1");
  // The box was checked only after Apply, so a 1 here would also come from Cancel.
  EXPECT_EQ(saved.Value("Options", "ShunDownWhenDone"), "0");
  EXPECT_EQ(saved.Value("Options", "OutputFormat"), "2");
}

// OK with an output folder that cannot take the outputs says why, shows the
// General page and saves nothing.
TEST_F(OptionsDialogTest, OkWithAnOutputFolderThatIsGoneKeepsTheDialogOpen) {
  // Comparing the raw bytes also catches a rewrite that leaves the values alone but changes the
  // layout.
  const std::string before = settings_.SettingsBytes();
  const fs::path gone = settings_.Path() / "gone";
  // The catcher must be alive before OK is clicked, since the message box opens during that click
  // and something has to close it for the script to go on.
  MessageBoxCatcher catcher;
  ShowWith(settings_.Files(), [&](TfrmOptions& dialog) {
    auto* pages = Child<QTabWidget>(dialog, "PageControl1");
    // Starting on the second tab gives the later check its meaning: only a refused OK can have
    // brought TabSheet1 back to the front.
    pages->setCurrentIndex(1);
    Child<QRadioButton>(dialog, "rbtConvertToPath")->click();
    Child<QLineEdit>(dialog, "edtOutPath")->setText(QString::fromStdString(gone.string()));
    Child<QPushButton>(dialog, "btnOK")->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(pages->currentWidget(), Child<QWidget>(dialog, "TabSheet1"));
    Child<QPushButton>(dialog, "btnCancel")->click();
  });
  // ASSERT stops the test when nothing was caught, so the index below never reads an empty vector.
  ASSERT_EQ(catcher.Messages().size(), 1u);
  EXPECT_EQ(catcher.Messages()[0].text.toStdString(),
            "The output folder \"" + gone.string() + "\" does not exist.");
  EXPECT_EQ(settings_.SettingsBytes(), before);
}

// Enter and Esc pressed inside the docked page act on the options dialog.
TEST_F(OptionsDialogTest, KeysInTheGeneralPageCloseTheOptionsDialog) {
  const std::string before = settings_.SettingsBytes();
  ShowWith(settings_.Files(), [](TfrmOptions& dialog) {
    Presets(dialog)->setCurrentIndex(2);
    // The key goes to the combo box inside the page, not to the dialog, so it has to travel up
    // through the page to have an effect.
    QTest::keyClick(Presets(dialog), Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
  });
  EXPECT_EQ(settings_.SettingsBytes(), before);

  // The second round opens a new dialog on the unchanged file and makes the same change, so the
  // key pressed is the only difference between discarding and saving.
  ShowWith(settings_.Files(), [](TfrmOptions& dialog) {
    Presets(dialog)->setCurrentIndex(2);
    QTest::keyClick(Presets(dialog), Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
  });
  EXPECT_EQ(settings_.Settings().Value("Options", "OutputFormat"), "2");
}

// With no file to read, the dialog must open with the switches off, and OK must create the file
// with the keys written out, including those still at their defaults.
TEST_F(OptionsDialogTest, WithoutSettingsFileOkWritesEverySwitchAndTheOutputFormatKeys) {
  SettingsFiles files = settings_.Files();
  fs::remove(files.Settings);
  ShowWith(files, [](TfrmOptions& dialog) {
    for (const char* name : kSwitchBoxes) EXPECT_FALSE(Box(dialog, name)->isChecked()) << name;
    Child<QPushButton>(dialog, "btnOK")->click();
  });
  const IniDocument saved = IniDocument::Read(files.Settings);
  for (const char* key : kSwitchKeys) EXPECT_EQ(saved.Value("Options", key), "0") << key;
  EXPECT_EQ(saved.Value("Options", "ConvertToSamePath"), "1");
  EXPECT_EQ(saved.Value("Options", "OverwriteExistFile"), "0");
  EXPECT_EQ(saved.Value("Options", "RecentOutputFolder"), "Same as source file");
  // Only the key's presence is checked, so the default format can change without breaking this
  // test.
  EXPECT_TRUE(saved.Value("Options", "OutputFormat").has_value());
}

// "Convert up to N files at the same time": from 1 to the number of cores,
// saved with the rest.
TEST_F(OptionsDialogTest, FilesAtOnceGoFromOneToTheCoresAndAreSaved) {
  // Far above any real core count, so the spin box must open at its maximum instead of showing the
  // stored number.
  settings_.Set("Options", "FilesAtOnce", "100000");
  ShowWith(settings_.Files(), [](TfrmOptions& dialog) {
    auto* atOnce = Child<QSpinBox>(dialog, "speFilesAtOnce");
    EXPECT_EQ(atOnce->minimum(), 1);
    EXPECT_EQ(atOnce->maximum(), MaxFilesAtOnce());
    EXPECT_EQ(atOnce->value(), MaxFilesAtOnce());
    atOnce->setValue(1);
    Child<QPushButton>(dialog, "btnOK")->click();
  });
  EXPECT_EQ(settings_.Settings().Value("Options", "FilesAtOnce"), "1");
  EXPECT_EQ(ReadRunSettings(settings_.Files().Settings).FilesAtOnce, 1);
  // Zero, a negative number and text that is no number must each be read as 1, so a damaged entry
  // never yields less than one file at a time.
  for (const char* damaged : {"0", "-3", "many"}) {
    settings_.Set("Options", "FilesAtOnce", damaged);
    EXPECT_EQ(ReadRunSettings(settings_.Files().Settings).FilesAtOnce, 1) << damaged;
  }
}

TEST_F(OptionsDialogTest, UnwritableSettingsFileGivesAWarningAndTheDialogStaysOpen) {
  SettingsFiles files = settings_.Files();
  fs::remove(files.Settings);
  fs::create_directory(files.Settings);  // cannot be read or replaced, even by root
  MessageBoxCatcher catcher;
  // OK and Apply each try to save and fail, which makes the two messages expected below; Cancel
  // must not add a third.
  ShowWith(files, [](TfrmOptions& dialog) {
    Box(dialog, "chkShutdown")->setChecked(true);
    Child<QPushButton>(dialog, "btnOK")->click();
    EXPECT_TRUE(dialog.isVisible());
    Child<QPushButton>(dialog, "btnApply")->click();
    EXPECT_TRUE(dialog.isVisible());
    Child<QPushButton>(dialog, "btnCancel")->click();
  });
  ASSERT_EQ(catcher.Messages().size(), 2u);
  for (const testing::CaughtMessage& message : catcher.Messages()) {
    EXPECT_EQ(message.icon, QMessageBox::Warning);
    EXPECT_EQ(message.title, "Ombrel Test");
    EXPECT_TRUE(message.text.contains("Cannot write the settings file"))
        << message.text.toStdString();
  }
  // The failed saves must not have removed the directory standing in the file's place or put a
  // file there.
  EXPECT_TRUE(fs::is_directory(files.Settings));
}

}  // namespace
}  // namespace ombrel
