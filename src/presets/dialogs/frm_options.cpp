/*
 * Runs the options dialog, with one tab for a docked output format page and one for the
 * after-finish switches and the number of files converted at once. The constructor fills the
 * controls from the settings file, and edits stay in the controls until Apply() writes them back.
 * OK, by way of done(), and the Apply button both use Apply(), which has the docked page check its
 * folder first and answers false when it could not finish. ShowOptionsDialog() creates dialog and
 * page, docks one in the other and sees to the order in which they go.
 */
#include "presets/dialogs/frm_options.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "presets/after_finish_settings.h"
#include "presets/dialogs/convert_options_form.h"
#include "presets/dialogs/frm_convert_options.h"
#include "presets/run_settings.h"

namespace ombrel {
namespace {

constexpr QSize kOptionsClientSize{478, 390};

template <typename Widget, typename... Arguments>
Widget* Named(const char* name, Arguments&&... arguments) {
  auto* widget = new Widget(std::forward<Arguments>(arguments)...);
  widget->setObjectName(name);
  return widget;
}

}  // namespace

// The constructor builds the whole window, and Qt parents under the dialog own the widgets pointed
// at here. The settings paths are kept because Apply() needs them long after construction.
struct TfrmOptions::Controls {
  explicit Controls(TfrmOptions& dialog, SettingsFiles settingsFiles)
      : files(std::move(settingsFiles)) {
    PageControl1 = Named<QTabWidget>("PageControl1", &dialog);
    // The two pages start without a parent; addTab() hands them to the tab widget, which owns them
    // from then on.
    TabSheet1 = Named<QWidget>("TabSheet1");
    TabSheet2 = Named<QWidget>("TabSheet2");
    PageControl1->addTab(TabSheet1, QObject::tr("General"));
    PageControl1->addTab(TabSheet2, QObject::tr("Advanced"));
    generalPage = new QVBoxLayout(TabSheet1);
    generalPage->setContentsMargins(0, 0, 0, 0);  // the page brings its own
    generalPage->addStretch(1);                   // a docked page stands at the top

    ckbDelWhenCanceled = Named<QCheckBox>(
        "ckbDelWhenCanceled", QObject::tr("Delete the output file when s&topped"), TabSheet2);
    chkDeleteSource = Named<QCheckBox>(
        "chkDeleteSource", QObject::tr("Move the &source file to the trash after conversion"),
        TabSheet2);
    chkOpenFolder = Named<QCheckBox>(
        "chkOpenFolder", QObject::tr("Open the output folder when the conversion is done"),
        TabSheet2);
    chkShutdown =
        Named<QCheckBox>("chkShutdown", QObject::tr("Shutdown computer when all done"), TabSheet2);
    auto* switches = new QVBoxLayout(TabSheet2);
    for (QCheckBox* box : {ckbDelWhenCanceled, chkDeleteSource, chkOpenFolder, chkShutdown})
      switches->addWidget(box);
    // "Convert up to [N] files at the same time"
    speFilesAtOnce = Named<QSpinBox>("speFilesAtOnce", TabSheet2);
    // The range has to be set before a value is, because the spin box limits each value to the
    // range it has at that moment.
    speFilesAtOnce->setRange(1, MaxFilesAtOnce());
    auto* atOnce = new QHBoxLayout;
    auto* before = new QLabel(QObject::tr("Convert &up to"), TabSheet2);
    before->setBuddy(speFilesAtOnce);
    atOnce->addWidget(before);
    atOnce->addWidget(speFilesAtOnce);
    atOnce->addWidget(new QLabel(QObject::tr("files at the same time"), TabSheet2));
    atOnce->addStretch(1);
    switches->addLayout(atOnce);
    switches->addStretch(1);

    btnOK = Named<QPushButton>("btnOK", QObject::tr("OK"), &dialog);
    btnCancel = Named<QPushButton>("btnCancel", QObject::tr("Cancel"), &dialog);
    btnApply = Named<QPushButton>("btnApply", QObject::tr("&Apply"), &dialog);
    btnOK->setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    for (QPushButton* button : {btnOK, btnCancel, btnApply}) buttons->addWidget(button);

    auto* form = new QVBoxLayout(&dialog);
    // The tabs take the spare height and the row of buttons keeps its own.
    form->addWidget(PageControl1, 1);
    form->addLayout(buttons);
  }

  void ShowSwitches(const AfterFinishSettings& settings) {
    ckbDelWhenCanceled->setChecked(settings.DelFileWhenCanceled);
    chkDeleteSource->setChecked(settings.DeleteSourceWhenDone);
    chkOpenFolder->setChecked(settings.OpenFolderWhenDone);
    chkShutdown->setChecked(settings.ShunDownWhenDone);
  }

  // The counterpart of ShowSwitches(): a switch has to appear in both. One left out here would
  // keep its default of false and be written as off at the next Apply().
  AfterFinishSettings Switches() const {
    AfterFinishSettings settings;
    settings.DelFileWhenCanceled = ckbDelWhenCanceled->isChecked();
    settings.DeleteSourceWhenDone = chkDeleteSource->isChecked();
    settings.OpenFolderWhenDone = chkOpenFolder->isChecked();
    settings.ShunDownWhenDone = chkShutdown->isChecked();
    return settings;
  }

  SettingsFiles files;
  QTabWidget* PageControl1;
  QWidget* TabSheet1;
  QWidget* TabSheet2;
  QVBoxLayout* generalPage;
  QCheckBox* ckbDelWhenCanceled;
  QCheckBox* chkDeleteSource;
  QCheckBox* chkOpenFolder;
  QCheckBox* chkShutdown;
  QSpinBox* speFilesAtOnce;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnApply;
  // Owned by whoever docked it; it may go first.
  QPointer<TfrmConvertOptions> formatPage;
};

TfrmOptions::TfrmOptions(SettingsFiles files, QWidget* owner)
    : QDialog(owner), controls_(std::make_unique<Controls>(*this, std::move(files))) {
  setObjectName("frmOptions");
  setWindowTitle(tr("Options"));
  controls_->PageControl1->setCurrentWidget(controls_->TabSheet1);
  controls_->ShowSwitches(ReadAfterFinishSettings(controls_->files.Settings));
  // A number outside the range moves to the nearer end, so a 0 would show as 1.
  controls_->speFilesAtOnce->setValue(ReadRunSettings(controls_->files.Settings).FilesAtOnce);
  connect(controls_->btnOK, &QPushButton::clicked, this, &QDialog::accept);
  connect(controls_->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
  // The answer is not used here, since the dialog stays open whether the writing worked or not.
  connect(controls_->btnApply, &QPushButton::clicked, this, [this] { Apply(); });
  FixClientSize(*this, kOptionsClientSize);
}

TfrmOptions::~TfrmOptions() = default;

void TfrmOptions::DockFormatPage(TfrmConvertOptions* page) {
  // This comes first because it also lifts the page's fixed size, which would otherwise keep the
  // tab's layout from resizing it.
  page->RemoveDialogButtons();
  page->setParent(controls_->TabSheet1);  // no longer a window of its own
  // Position 0 is above the stretch added by the constructor; a page appended after it would be
  // pushed to the bottom of the tab.
  controls_->generalPage->insertWidget(0, page);
  // setParent() hides a widget, so it has to be shown again.
  page->show();
  controls_->formatPage = page;
  // The size fixed in the constructor was measured with an empty General tab, and the docked page
  // may need more.
  FixClientSize(*this, kOptionsClientSize);
}

bool TfrmOptions::Apply() {
  // The check comes before the first write, so a refused folder leaves the settings as they were.
  // Without a docked page it is skipped.
  if (controls_->formatPage && !controls_->formatPage->CheckOutputFolder()) {
    // The folder's field is on the General page.
    controls_->PageControl1->setCurrentWidget(controls_->TabSheet1);
    return false;
  }
  // This runs from Qt's event handling, which an exception must not pass through, so a failed
  // write becomes a message and the answer false. The writes run in turn: when one raises, those
  // after it are not tried and those before it stay.
  try {
    if (controls_->formatPage) controls_->formatPage->SaveFormatSettings();
    WriteAfterFinishSettings(controls_->files.Settings, controls_->Switches());
    WriteRunSettings(controls_->files.Settings, {controls_->speFilesAtOnce->value()});
    return true;
  } catch (const std::exception& error) {
    QMessageBox::warning(this, QGuiApplication::applicationDisplayName(),
                         QString::fromStdString(error.what()));
    return false;
  }
}

void TfrmOptions::done(int result) {
  // A failed Apply() keeps the dialog open with the edits in it. Cancel and Esc arrive as Rejected
  // and write nothing, but what the Apply button stored earlier remains.
  if (result == Accepted && !Apply()) return;
  QDialog::done(result);
}

void ShowOptionsDialog(const SettingsFiles& files, QWidget* owner) {
  TfrmOptions options(files, owner);
  // Declared after the options dialog, so it goes first.
  auto formatPage = std::make_unique<TfrmConvertOptions>(files);
  // The dialog becomes the page's Qt parent, while the unique_ptr still owns it. Destroyed first,
  // the page leaves its parent's list of children; in the reverse order the dialog would delete
  // the page and the unique_ptr would delete it again.
  options.DockFormatPage(formatPage.get());
  options.exec();
}

}  // namespace ombrel
