#include "app/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QUrlQuery>
#include <system_error>

#include "app/about_box.h"
#include "app/desktop_actions.h"
#include "app/job_list.h"
#include "app/menu_label.h"
#include "presets/dialogs/frm_options.h"
#include "presets/product_links.h"
#include "preview/previewer.h"

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace ombrel {
namespace {

namespace fs = std::filesystem;

constexpr int kClientWidth = 664;
constexpr int kClientHeight = 449;
constexpr int kMargin = 12;
constexpr int kTitleHeight = 56;
constexpr int kLabelSpacing = 14;
constexpr int kButtonRowTop = kTitleHeight + 6;
constexpr int kStartButtonSize = 54;
constexpr int kStartPictureSize = 48;
constexpr int kButtonSize = 36;
constexpr int kPictureSize = 32;
constexpr int kButtonGap = 4;
constexpr int kGroupGap = 16;
constexpr int kListTop = kButtonRowTop + kStartButtonSize + 8;

constexpr char kHelpFile[] = "Kestrune.html";
constexpr char kFaqFile[] = "faq.htm";
constexpr char kLicenseFile[] = "License.txt";

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The picture of a button, with its @2x variant for dense screens; none
// when the file is missing.
QIcon PictureIcon(const fs::path& folder, const char* name) {
  const fs::path file = folder / "pictures" / (std::string(name) + ".png");
  std::error_code error;
  if (!fs::exists(file, error)) return {};
  return QIcon(Text(file.string()));
}

}  // namespace

TfrmMain::TfrmMain(SettingsFiles settings, AfterFinishActions* afterFinishActions, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                          Qt::WindowCloseButtonHint),
      settings_(std::move(settings)),
      dataFolder_(ProgramDataFolder()),
      afterFinishActions_(afterFinishActions),
      fileChooser_([](QWidget* owner, const QString& title, const QString& filters) {
        return QFileDialog::getOpenFileNames(owner, title, QString(), filters, nullptr,
                                             QFileDialog::HideNameFilterDetails);
      }),
      urlOpener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      mirrel_(std::make_unique<TFFmpegVCL>()) {
  setObjectName("frmMain");
  setFixedSize(kClientWidth, kClientHeight);
  // A task whose options ask for a preview shows it in windows of ours.
  InstallPreviewWindows();
  setAcceptDrops(true);

  mmoLog_ = new QPlainTextEdit(this);
  mmoLog_->setObjectName("mmoLog");
  mmoLog_->setReadOnly(true);
  mmoLog_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  mmoLog_->hide();

  if (afterFinishActions_ == nullptr) {
    ownActions_ =
        std::make_unique<DesktopActions>(this, [this](const std::string& line) { Log(line); });
    afterFinishActions_ = ownActions_.get();
  }

  CreateActions();
  CreateMenus();
  CreateLabels();
  CreateButtons();
  CreateJobList();
  SetEnablingState(0);
  ApplyEditionCaptions();
  CentreOnScreen();
  WatchSessionEnd();

  mirrel_->OnLog = [this](int index, TLogLevel level, const std::string& message) {
    MirrelLog(index, level, message);
  };
  mirrel_->OnProgress = [this](int index, int, int, int currentDuration, float, float,
                               int64_t currentSize, int totalOutputDuration) {
    MirrelProgress(index, currentDuration, currentSize, totalOutputDuration);
  };
  mirrel_->OnTerminate = [this](int index, bool finished, bool exception,
                                const std::string& message) {
    MirrelTerminate(index, finished, exception, message);
  };
}

TfrmMain::~TfrmMain() {
  // The component stops every task and joins its threads; from its first
  // step on it raises no event, so nothing reaches the lists freed below.
  // Its events are not written here: a worker still running reads them.
  closingWithoutQuestions_ = true;
  mirrel_.reset();
  afterFinish_.reset();
}

QAction* TfrmMain::CreateAction(const char* name, const char* caption, const char* hint) {
  auto* action = new QAction(QString::fromLatin1(caption), this);
  action->setObjectName(QString::fromLatin1(name));
  if (hint != nullptr) {
    action->setToolTip(QString::fromLatin1(hint));
    action->setStatusTip(QString::fromLatin1(hint));
  }
  action->setIconVisibleInMenu(false);
  addAction(action);
  return action;
}

void TfrmMain::CreateActions() {
  actAdd_ = CreateAction("actAdd", "Add", "Open video files to convert");
  actRemove_ = CreateAction("actRemove", "Remove", "Remove selected files");
  actClear_ = CreateAction("actClear", "Clear", "Clear all files from list");
  actStart_ = CreateAction("actStart", "Start", "Start Converting");
  actStop_ = CreateAction("actStop", "Stop", "Stop");
  actPause_ = CreateAction("actPause", "Pause", "Pause");
  actResume_ = CreateAction("actResume", "Resume", "Resume");
  actHelp_ = CreateAction("actHelp", "Help");
  actFaq_ = CreateAction("actFaq", "FAQ...");
  actLicense_ = CreateAction("actLicense", "License...");
  actContactus_ = CreateAction("actContactus", "Contact us...");
  actHome_ = CreateAction("actHome", "Visit Homepage");
  actAbout_ = CreateAction("actAbout", "About");
  actOptions_ = CreateAction("actOptions", "Options");
  actExit_ = CreateAction("actExit", "Exit");
  actStart_->setShortcut(QKeySequence(Qt::Key_F9));
  actHelp_->setShortcut(QKeySequence(Qt::Key_F1));

  connect(actAdd_, &QAction::triggered, this, [this] { AddChosenFiles(); });
  connect(actRemove_, &QAction::triggered, this, [this] { RemoveSelected(); });
  connect(actClear_, &QAction::triggered, this, [this] { ClearList(); });
  connect(actStart_, &QAction::triggered, this, [this] { StartRun(); });
  connect(actStop_, &QAction::triggered, this, [this] { StopRun(); });
  connect(actPause_, &QAction::triggered, this, [this] { PauseRun(); });
  connect(actResume_, &QAction::triggered, this, [this] { ResumeRun(); });
  connect(actHelp_, &QAction::triggered, this, [this] { OpenDocument(kHelpFile); });
  connect(actFaq_, &QAction::triggered, this, [this] { OpenDocument(kFaqFile); });
  connect(actLicense_, &QAction::triggered, this, [this] { OpenDocument(kLicenseFile); });
  connect(actContactus_, &QAction::triggered, this, [this] { ContactUs(); });
  connect(actHome_, &QAction::triggered, this, [this] { VisitHomePage(); });
  connect(actAbout_, &QAction::triggered, this, [this] { ShowAbout(); });
  connect(actExit_, &QAction::triggered, this, [this] { close(); });
}

void TfrmMain::CreateMenus() {
  pmFile_ = new QMenu(this);
  pmFile_->setObjectName("pmFile");
  pmFile_->addActions({actAdd_, actRemove_, actClear_});
  pmFile_->addSeparator();
  pmFile_->addAction(actExit_);

  pmActions_ = new QMenu(this);
  pmActions_->setObjectName("pmActions");
  pmActions_->addActions({actStart_, actStop_, actPause_, actResume_});

  pmHelp_ = new QMenu(this);
  pmHelp_->setObjectName("pmHelp");
  pmHelp_->addActions({actHelp_, actFaq_, actLicense_});
  pmHelp_->addSeparator();
  pmHelp_->addActions({actContactus_, actHome_});
  pmHelp_->addSeparator();
  pmHelp_->addAction(actAbout_);
}

void TfrmMain::CreateLabels() {
  labelFile_ = new MenuLabel("File", this);
  labelFile_->setObjectName("LabelFile");
  labelAction_ = new MenuLabel("Actions", this);
  labelAction_->setObjectName("LabelAction");
  labelOptions_ = new MenuLabel("Options", this);
  labelOptions_->setObjectName("LabelOptions");
  labelHelp_ = new MenuLabel("Help", this);
  labelHelp_->setObjectName("LabelHelp");

  const std::vector<MenuLabel*> labels{labelFile_, labelAction_, labelOptions_, labelHelp_};
  int width = -kLabelSpacing;
  for (const MenuLabel* label : labels) width += label->width() + kLabelSpacing;
  // At the right end of the button row.
  int left = kClientWidth - kMargin - width;
  for (MenuLabel* label : labels) {
    label->move(left, kButtonRowTop + (kStartButtonSize - label->height()) / 2);
    left += label->width() + kLabelSpacing;
  }

  const auto opens = [this](MenuLabel* label, QMenu* menu) {
    connect(label, &MenuLabel::Clicked, this,
            [label, menu] { menu->popup(label->MenuPosition()); });
  };
  opens(labelFile_, pmFile_);
  opens(labelAction_, pmActions_);
  opens(labelHelp_, pmHelp_);
  connect(labelOptions_, &MenuLabel::Clicked, this, [this] { ShowOptions(); });
}

void TfrmMain::CreateButtons() {
  image1_ = new QLabel(this);
  image1_->setObjectName("Image1");
  image1_->setGeometry(0, 0, kClientWidth, kTitleHeight);
  image1_->lower();
  const QIcon title = PictureIcon(dataFolder_, "title");
  if (!title.isNull()) {
    image1_->setPixmap(title.pixmap(QSize(kClientWidth, kTitleHeight)));
  } else {
    image1_->setText(QString::fromLatin1(kWindowCaption));
    image1_->setIndent(kMargin);
    QFont bold = image1_->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.5);
    image1_->setFont(bold);
  }

  struct ButtonPlan {
    const char* name;
    const char* picture;
    QAction* action;
    int size;
    int pictureSize;
    int gapBefore;
  };
  const ButtonPlan plans[] = {
      {"btnAdd", "add", actAdd_, kButtonSize, kPictureSize, 0},
      {"btnRemove", "remove", actRemove_, kButtonSize, kPictureSize, kButtonGap},
      {"btnClear", "clear", actClear_, kButtonSize, kPictureSize, kButtonGap},
      {"btnStart", "start", actStart_, kStartButtonSize, kStartPictureSize, kGroupGap},
      {"btnStop", "stop", actStop_, kButtonSize, kPictureSize, kGroupGap},
      {"btnPause", "pause", actPause_, kButtonSize, kPictureSize, kButtonGap},
      {"btnResume", "resume", actResume_, kButtonSize, kPictureSize, kButtonGap},
  };
  int left = kMargin;
  for (const ButtonPlan& plan : plans) {
    plan.action->setIcon(PictureIcon(dataFolder_, plan.picture));
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(plan.name));
    button->setDefaultAction(plan.action);
    button->setAutoRaise(true);
    // Pictures only; a missing picture leaves the caption.
    button->setToolButtonStyle(plan.action->icon().isNull() ? Qt::ToolButtonTextOnly
                                                            : Qt::ToolButtonIconOnly);
    button->setIconSize(QSize(plan.pictureSize, plan.pictureSize));
    left += plan.gapBefore;
    button->setGeometry(left, kButtonRowTop + (kStartButtonSize - plan.size) / 2, plan.size,
                        plan.size);
    left += plan.size;
  }
}

void TfrmMain::CreateJobList() {
  jobs_ = new JobListModel(this);
  vt_ = new QTreeView(this);
  vt_->setObjectName("vt");
  SetUpJobListView(*vt_, *jobs_);
  vt_->setGeometry(kMargin, kListTop, kClientWidth - 2 * kMargin,
                   kClientHeight - kListTop - kMargin);
  vt_->hide();
}

void TfrmMain::ApplyEditionCaptions() {
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
  setWindowTitle(QString::fromLatin1(kWindowCaption));
  actAbout_->setText(QString("About %1").arg(kWindowCaption));
  actHome_->setText(QString("Visit %1 Homepage").arg(kWindowCaption));
}

void TfrmMain::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  move(available.center() - QPoint(kClientWidth / 2, kClientHeight / 2));
}

void TfrmMain::WatchSessionEnd() {
#ifndef QT_NO_SESSIONMANAGER
  // The session ends: stop the run (its outputs get their trailers) and
  // close without asking.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    closingWithoutQuestions_ = true;
    StopRunAndWait();
    close();
  });
#endif
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    closingWithoutQuestions_ = true;
    StopRunAndWait();
  });
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ApplyEditionCaptions();
}

void TfrmMain::SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

void TfrmMain::SetUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

void TfrmMain::SetEnablingState(int state) {
  // Add, Remove, Clear, Start, Stop, Pause, Resume; -1 leaves one as it is.
  struct Switches {
    int add, remove, clear, start, stop, pause, resume;
  };
  const bool rows = jobs_->RowCount() > 0;
  const int remaining = rows ? 1 : 0;
  Switches switches{};
  switch (state) {
    case 0: switches = {1, 0, 0, 0, 0, 0, 0}; break;
    case 1: switches = {-1, 1, 1, 1, -1, -1, -1}; break;
    case 2: switches = {1, 0, 0, 0, -1, -1, -1}; break;
    case 3: switches = {-1, remaining, remaining, remaining, -1, -1, -1}; break;
    case 4: switches = {0, 0, 0, 0, 1, 1, 0}; break;
    case 5: switches = {-1, -1, -1, -1, 0, -1, -1}; break;
    case 6: switches = {-1, -1, -1, -1, -1, 0, 1}; break;
    case 7: switches = {-1, -1, -1, -1, -1, 1, 0}; break;
    case 8: switches = {0, 0, 1, 0, 0, 0, 0}; break;
    default: return;
  }
  const std::pair<QAction*, int> plan[] = {
      {actAdd_, switches.add},      {actRemove_, switches.remove}, {actClear_, switches.clear},
      {actStart_, switches.start},  {actStop_, switches.stop},     {actPause_, switches.pause},
      {actResume_, switches.resume}};
  for (const auto& [action, on] : plan) {
    if (on >= 0) action->setEnabled(on == 1);
  }
}

QString TfrmMain::LogText() const { return mmoLog_->toPlainText(); }

void TfrmMain::Log(const std::string& line) {
  // Every line a block of its own, empty lines too (appending to an empty
  // document would swallow a first empty line).
  QTextCursor cursor(mmoLog_->document());
  cursor.movePosition(QTextCursor::End);
  if (logLineCount_ > 0) cursor.insertBlock();
  cursor.insertText(Text(line));
  ++logLineCount_;
}

void TfrmMain::ClearLog() {
  mmoLog_->clear();
  logLineCount_ = 0;
}

void TfrmMain::ShowWarning(const std::string& message) {
  if (closingWithoutQuestions_) return;
  QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), Text(message),
                  QMessageBox::Ok, this);
  box.exec();
}

void TfrmMain::OpenUrl(const QUrl& url) {
  if (!urlOpener_(url)) Log("Cannot open " + url.toString().toStdString());
}

void TfrmMain::OpenDocument(const char* fileName) {
  OpenUrl(QUrl::fromLocalFile(Text((dataFolder_ / fileName).string())));
}

void TfrmMain::ContactUs() {
  const ProductLinks links = ReadProductLinks(settings_.Settings);
  QUrl mail(QString("mailto:") + Text(links.SupportAddress));
  QUrlQuery query;
  query.addQueryItem("subject", QString::fromLatin1(kWindowCaption));
  mail.setQuery(query);
  OpenUrl(mail);
}

void TfrmMain::VisitHomePage() {
  OpenUrl(QUrl(Text(ReadProductLinks(settings_.Settings).HomePage)));
}

void TfrmMain::ShowAbout() {
  TAboutBox about(QString::fromLatin1(kWindowCaption), this);
  about.exec();
}

void TfrmMain::ShowOptions() { ShowOptionsDialog(settings_, this); }

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!MayClose()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

bool TfrmMain::MayClose() {
  if (!RunActive()) return true;
  if (!closingWithoutQuestions_) {
    QMessageBox question(QMessageBox::Question, QGuiApplication::applicationDisplayName(),
                         "A conversion is running. Stop it and exit?",
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setDefaultButton(QMessageBox::No);
    if (question.exec() != QMessageBox::Yes) return false;
    // A run that ended while the question was shown needs no stop.
    if (!RunActive()) return true;
    closingWithoutQuestions_ = true;
  }
  StopRunAndWait();
  return true;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  event->ignore();
  if (!actAdd_->isEnabled() || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) return event->acceptProposedAction();
  }
}

void TfrmMain::dropEvent(QDropEvent* event) {
  QStringList files;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) files << url.toLocalFile();
  }
  if (files.isEmpty()) return;
  event->acceptProposedAction();
  // After the drop has ended: the adding shows dialogs.
  QTimer::singleShot(0, this, [this, files] { AddFiles(files); });
}

QString TfrmMain::OpenFileFilters() {
  struct Filter {
    const char* description;
    const char* patterns;
  };
  static constexpr Filter kFilters[] = {
      {"Video files "
       "(*.avi;*.mpeg;*.mpg;*.wmv;*.qt;*.mpm;*.mpv;*.mpa;*.mov;*.dvr-ms;*.mp3;*.ac3;*.aac;*.m4a)",
       "*.avi;*.mpeg;*.mpg;*.wmv;*.qt;*.mpm;*.mpv;*.mpa;*.mov;*.vob;*.mp4;*.3gp;*.3g2;*.mod;*.asf;"
       "*.dv;*.flv;*.dvr-ms;*.mp3;*.ac3;*.aac;*.m4a"},
      {"AVI files (*.avi)", "*.avi"},
      {"MPEG files (*.mpeg;*.mpg;*.mpm;*.mpv;*.mpa)", "*.mpeg;*mpg;*.mpm;*.mpv;*.mpa;*.mod;*.vob"},
      {"WMV files (*.wmv;*.asf;*.wma)", "*.wmv;*asf;*.wma"},
      {"Quick Time files (*.qt;*.mov)", "*.qt;*.mov"},
      {"MPEG-4 files (*.mp4;*.3gp;*.3g2)", "*.mp4;*.3gp;*.3g2;*.m4v"},
      {"VOB files (*.vob)", "*.vob"},
      {"Microsoft Recorded TV Show (*.dvr-ms)", "*.dvr-ms"},
      {"Audio files (*.mp3;*.ac3;*.aac;*.m4a)", "*.mp3;*.ac3;*.aac;*.m4a"},
      // "*.*" would hide the files without a dot in their names.
      {"All files (*.*)", "*"},
  };
  QStringList filters;
  for (const Filter& filter : kFilters) {
    filters << QString("%1 (%2)").arg(filter.description,
                                      QString::fromLatin1(filter.patterns).replace(';', ' '));
  }
  return filters.join(";;");
}

}  // namespace ombrel
