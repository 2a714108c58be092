/*
 * Builds the converter's main window and ties its commands, job list, log and status line to the
 * conversion component. The constructor makes the actions first, since menus and buttons share
 * them, then the widgets and their layout, and hooks up the component's events last. Commands
 * arrive through actions, drops and window events. UpdateCommands derives from runPhase_, the rows
 * and the selection which of them are enabled, so it has to run after a change to any of these.
 * Closing passes through MayClose, and closingWithoutQuestions_ silences warnings and the closing
 * question once the window is on its way out.
 */
#include "app/frm_main.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QTextCursor>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>
#include <chrono>
#include <system_error>

#include "app/about_box.h"
#include "app/desktop_actions.h"
#include "app/freed_memory.h"
#include "app/job_list.h"
#include "app/log_pane.h"
#include "presets/dialogs/frm_options.h"
#include "presets/product_links.h"
#include "preview/previewer.h"
#include "probe/readable_extensions.h"

#ifndef QT_NO_SESSIONMANAGER
#include <QSessionManager>
#endif

namespace ombrel {
namespace {

namespace fs = std::filesystem;

// The size the window opens with; it may grow and shrink from there.
constexpr int kClientWidth = 664;
constexpr int kClientHeight = 449;
constexpr int kMinimumWidth = 560;
constexpr int kMinimumHeight = 300;
// These lengths are Qt's logical pixels: on a screen with a ratio of 2, a picture of 32 covers 64
// device pixels, which is what the @2x files are for.
constexpr int kMargin = 12;
constexpr int kTitleHeight = 56;
constexpr int kButtonRowGap = 6;
constexpr int kStartButtonSize = 54;
constexpr int kStartPictureSize = 48;
constexpr int kButtonSize = 36;
constexpr int kPictureSize = 32;
constexpr int kButtonGap = 4;
constexpr int kGroupGap = 16;
constexpr int kListGap = 8;

constexpr char kFaqFile[] = "faq.htm";
constexpr char kLicenseFile[] = "License.txt";

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The picture of a button, with its @2x variant for dense screens; none
// when the file is missing.
QIcon PictureIcon(const fs::path& folder, const char* name) {
  // QIcon puts off loading a named file, so an icon made from a missing one need not be null.
  // CreateButtons decides between picture and text by isNull, hence the test for the file here.
  const fs::path file = folder / "pictures" / (std::string(name) + ".png");
  std::error_code error;
  if (!fs::exists(file, error)) return {};
  return QIcon(Text(file.string()));
}

}  // namespace

// afterFinishActions may be null, in which case the window makes and owns a DesktopActions. One
// that is handed in stays the caller's and must live as long as the window uses it.
TfrmMain::TfrmMain(SettingsFiles settings, AfterFinishActions* afterFinishActions, QWidget* parent)
    : QWidget(parent, Qt::Window),
      settings_(std::move(settings)),
      dataFolder_(ProgramDataFolder()),
      afterFinishActions_(afterFinishActions),
      fileChooser_(
          [](QWidget* owner, const QString& title, const QString& filters, const QString& folder) {
            // The order of arguments differs: a FileChooser takes the filters before the folder,
            // QFileDialog the folder before the filters. Both are strings, so a mix-up would still
            // compile.
            return QFileDialog::getOpenFileNames(owner, title, folder, filters, nullptr,
                                                 QFileDialog::HideNameFilterDetails);
          }),
      urlOpener_([](const QUrl& url) { return QDesktopServices::openUrl(url); }),
      clock_([] {
        // A steady clock, so that setting the system time during a conversion cannot distort the
        // measured durations.
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
      }),
      mirrel_(std::make_unique<TFFmpegVCL>()) {
  setObjectName("frmMain");
  resize(kClientWidth, kClientHeight);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  // A task whose options ask for a preview shows it in windows of ours.
  InstallPreviewWindows();
  // What each conversion frees can go back to the system when it ends.
  KeepLargeBlocksReturnable();
  setAcceptDrops(true);

  // The log stays hidden until the user opens it.
  logPane_ = new LogPane(this);
  logPane_->hide();

  // ownSession_ only owns; the session in use is session_, which SetDesktopSession can point
  // elsewhere. A session set that way is not owned by the window.
  ownSession_ = std::make_unique<DBusDesktopSession>();
  session_ = ownSession_.get();
  if (afterFinishActions_ == nullptr) {
    // The actions log through the window, so the log pane has to exist before they do.
    ownActions_ =
        std::make_unique<DesktopActions>(this, [this](const std::string& line) { Log(line); });
    afterFinishActions_ = ownActions_.get();
  }

  CreateActions();
  CreateMenus();
  CreateButtons();
  CreateJobList();
  CreateStatusLine();
  LayOut();
  // The queue comes back once the widgets exist, and before UpdateCommands, which looks at the
  // rows to decide on Start, Clear and the hint.
  RestoreQueue();
  UpdateCommands();
  ApplyEditionCaptions();
  RestoreWindowMemory();
  CentreOnScreen();
  WatchSessionEnd();

  // The events are connected last, so that none of them can reach a window that is still being
  // built.
  mirrel_->OnLog = [this](int index, TLogLevel level, const std::string& message) {
    MirrelLog(index, level, message);
  };
  mirrel_->OnProgress = [this](int index, int, int fps, int currentDuration, float, float,
                               int64_t currentSize, int totalOutputDuration) {
    MirrelProgress(index, fps, currentDuration, currentSize, totalOutputDuration);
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
  // Both saves come while the rows and widgets still exist. The flag set above makes ShowWarning
  // return at once from here on.
  SaveQueueNow();
  SaveWindowMemory();
  // The widgets going after this body signal nothing back to the window.
  disconnect(vt_->selectionModel(), nullptr, this, nullptr);
  disconnect(jobs_, nullptr, this, nullptr);
  mirrel_.reset();
  afterFinish_.reset();
}

// Without a hint, as for the Help commands, Qt derives the tooltip from the caption. The object
// name gives others a way to find the action.
QAction* TfrmMain::CreateAction(const char* name, const char* caption, const char* hint) {
  auto* action = new QAction(QString::fromLatin1(caption), this);
  action->setObjectName(QString::fromLatin1(name));
  if (hint != nullptr) {
    action->setToolTip(QString::fromLatin1(hint));
    action->setStatusTip(QString::fromLatin1(hint));
  }
  // CreateButtons sets pictures on some of these same actions later; the menus are to stay text
  // only.
  action->setIconVisibleInMenu(false);
  // Attaching the action to the window makes its shortcut work there whether or not a menu or
  // button shows the action.
  addAction(action);
  return action;
}

void TfrmMain::CreateActions() {
  // Captions with their mnemonics (the letter after "&").
  actAdd_ = CreateAction("actAdd", "&Add...", "Open video files to convert");
  actRemove_ = CreateAction("actRemove", "&Remove", "Remove selected files");
  actClear_ = CreateAction("actClear", "&Clear", "Clear all files from list");
  actStart_ = CreateAction("actStart", "&Start", "Start Converting");
  actStop_ = CreateAction("actStop", "S&top", "Stop");
  actPause_ = CreateAction("actPause", "&Pause", "Pause");
  actResume_ = CreateAction("actResume", "&Resume", "Resume");
  actHelp_ = CreateAction("actHelp", "&Help");
  actFaq_ = CreateAction("actFaq", "&FAQ...");
  actLicense_ = CreateAction("actLicense", "&License...");
  actContactus_ = CreateAction("actContactus", "&Contact us...");
  actHome_ = CreateAction("actHome", "Visit &Homepage");
  actAbout_ = CreateAction("actAbout", "&About");
  actOptions_ = CreateAction("actOptions", "&Options...");
  actExit_ = CreateAction("actExit", "E&xit");
  actShowLog_ = CreateAction("actShowLog", "&Log", "Show or hide the log");
  actShowLog_->setCheckable(true);
  // The named entries resolve to the platform's usual keys, the others are fixed. A key may appear
  // only once in the window, as Qt calls a shared one ambiguous and triggers neither action.
  const std::pair<QAction*, QKeySequence> shortcuts[] = {
      {actAdd_, QKeySequence::Open},
      {actRemove_, QKeySequence::Delete},
      {actStart_, QKeySequence(Qt::Key_F9)},
      {actPause_, QKeySequence(Qt::CTRL | Qt::Key_P)},
      {actResume_, QKeySequence(Qt::CTRL | Qt::Key_R)},
      {actStop_, QKeySequence(Qt::CTRL | Qt::Key_Period)},
      {actExit_, QKeySequence::Quit},
      {actHelp_, QKeySequence(Qt::Key_F1)},
      {actShowLog_, QKeySequence(Qt::CTRL | Qt::Key_L)},
      {actOptions_, QKeySequence::Preferences},
  };
  for (const auto& [action, keys] : shortcuts) action->setShortcut(keys);

  connect(actAdd_, &QAction::triggered, this, [this] { AddChosenFiles(); });
  connect(actRemove_, &QAction::triggered, this, [this] { RemoveSelected(); });
  connect(actClear_, &QAction::triggered, this, [this] { ClearList(); });
  connect(actStart_, &QAction::triggered, this, [this] { StartRun(); });
  connect(actStop_, &QAction::triggered, this, [this] { StopRun(); });
  connect(actPause_, &QAction::triggered, this, [this] { PauseRun(); });
  connect(actResume_, &QAction::triggered, this, [this] { ResumeRun(); });
  connect(actHelp_, &QAction::triggered, this, [this] { OpenDocument(kHelpDocument); });
  connect(actFaq_, &QAction::triggered, this, [this] { OpenDocument(kFaqFile); });
  connect(actLicense_, &QAction::triggered, this, [this] { OpenDocument(kLicenseFile); });
  connect(actContactus_, &QAction::triggered, this, [this] { ContactUs(); });
  connect(actHome_, &QAction::triggered, this, [this] { VisitHomePage(); });
  connect(actAbout_, &QAction::triggered, this, [this] { ShowAbout(); });
  connect(actExit_, &QAction::triggered, this, [this] { close(); });
  connect(actOptions_, &QAction::triggered, this, [this] { ShowOptions(); });
  // This listens to toggled rather than triggered because ShowRowLog checks the action from code,
  // which does not raise triggered. Hiding the pane also ends a view limited to one row, so the
  // log next opens with all its lines.
  connect(actShowLog_, &QAction::toggled, this, [this](bool shown) {
    logPane_->setVisible(shown);
    if (!shown) logPane_->ShowAll();
  });
}

// The menus hold the same action objects as the buttons, so one setEnabled in UpdateCommands greys
// both.
void TfrmMain::CreateMenus() {
  menuBar_ = new QMenuBar(this);
  menuBar_->setObjectName("menuBar");
  pmFile_ = menuBar_->addMenu("&File");
  pmFile_->setObjectName("pmFile");
  pmFile_->addActions({actAdd_, actRemove_, actClear_});
  pmFile_->addSeparator();
  pmFile_->addAction(actExit_);

  pmActions_ = menuBar_->addMenu("&Actions");
  pmActions_->setObjectName("pmActions");
  pmActions_->addActions({actStart_, actStop_, actPause_, actResume_});
  pmActions_->addSeparator();
  pmActions_->addAction(actShowLog_);

  pmOptions_ = menuBar_->addMenu("&Options");
  pmOptions_->setObjectName("pmOptions");
  pmOptions_->addAction(actOptions_);

  pmHelp_ = menuBar_->addMenu("&Help");
  pmHelp_->setObjectName("pmHelp");
  pmHelp_->addActions({actHelp_, actFaq_, actLicense_});
  pmHelp_->addSeparator();
  pmHelp_->addActions({actContactus_, actHome_});
  pmHelp_->addSeparator();
  pmHelp_->addAction(actAbout_);
}

void TfrmMain::CreateButtons() {
  image1_ = new QLabel(this);
  image1_->setObjectName("Image1");
  image1_->setFixedHeight(kTitleHeight);
  image1_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  const QIcon title = PictureIcon(dataFolder_, "title");
  if (!title.isNull()) {
    // Kept apart from the label's own pixmap, because each resize builds a new band from the
    // picture as loaded, not from a band already stretched.
    titlePicture_ = title.pixmap(QSize(kClientWidth, kTitleHeight));
    ShowTitleBand();
  } else {
    // With no picture the title stands here as text, in bold at one and a half times the font
    // size: 10 points become 15.
    image1_->setText(QString::fromLatin1(kApplicationTitle));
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
  // The last number is the gap to the left of a button, the wider one setting off the groups. At
  // their minimum sizes the buttons take 116 for the file group, 16 + 54 for Start and 16 + 116
  // for the rest, 318 in all, which fits the minimum window width of 560 less two margins of 12.
  const ButtonPlan plans[] = {
      {"btnAdd", "add", actAdd_, kButtonSize, kPictureSize, 0},
      {"btnRemove", "remove", actRemove_, kButtonSize, kPictureSize, kButtonGap},
      {"btnClear", "clear", actClear_, kButtonSize, kPictureSize, kButtonGap},
      {"btnStart", "start", actStart_, kStartButtonSize, kStartPictureSize, kGroupGap},
      {"btnStop", "stop", actStop_, kButtonSize, kPictureSize, kGroupGap},
      {"btnPause", "pause", actPause_, kButtonSize, kPictureSize, kButtonGap},
      {"btnResume", "resume", actResume_, kButtonSize, kPictureSize, kButtonGap},
  };
  for (const ButtonPlan& plan : plans) {
    // The icon has to be set before the button style is chosen, since that choice tests it.
    plan.action->setIcon(PictureIcon(dataFolder_, plan.picture));
    auto* button = new QToolButton(this);
    button->setObjectName(QString::fromLatin1(plan.name));
    button->setDefaultAction(plan.action);
    button->setAutoRaise(true);
    // The caption under the picture, as desktop programs show them; a
    // missing picture leaves the caption alone.
    button->setToolButtonStyle(plan.action->icon().isNull() ? Qt::ToolButtonTextOnly
                                                            : Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(plan.pictureSize, plan.pictureSize));
    button->setMinimumSize(plan.size, plan.size);
    // The property carries the gap to LayOut, which runs after the plans are gone.
    button->setProperty("gapBefore", plan.gapBefore);
    buttons_.push_back(button);
  }
}

void TfrmMain::CreateJobList() {
  jobs_ = new JobListModel(this);
  vt_ = new QTreeView(this);
  vt_->setObjectName("vt");
  SetUpJobListView(*vt_, *jobs_);
  vt_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(vt_, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& position) { ShowRowMenu(position); });
  // A view gets a new selection model when its model is set, so this has to follow
  // SetUpJobListView. Setting another model later would leave the connection on the old one.
  connect(vt_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          [this] { UpdateCommands(); });
  // AddBatch shows the list once a file has loaded, and ClearList hides it again.
  vt_->hide();
  // In the list's place while it has no rows.
  emptyHint_ = new QLabel(QObject::tr("Drop video files here, or press Add"), this);
  emptyHint_->setObjectName("lblEmptyHint");
  emptyHint_->setAlignment(Qt::AlignCenter);
  emptyHint_->setEnabled(false);  // drawn greyed, as a hint
  // Drops and clicks reach the window and the list beneath.
  emptyHint_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TfrmMain::CreateStatusLine() {
  statusLine_ = new QLabel(this);
  statusLine_->setObjectName("statusLine");
  statusLine_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Opens and closes the log under the list.
  btnLog_ = new QToolButton(this);
  btnLog_->setObjectName("btnLog");
  // Sharing actShowLog_ with the menu keeps the button, the menu's check mark and the pane in
  // step.
  btnLog_->setDefaultAction(actShowLog_);
  btnLog_->setToolButtonStyle(Qt::ToolButtonTextOnly);
  btnLog_->setAutoRaise(true);
}

void TfrmMain::LayOut() {
  // The menu bar, the title band across the top, the button row, then the
  // list, which takes the room the window gains, the log and the status line.
  auto* window = new QVBoxLayout(this);
  window->setContentsMargins(0, 0, 0, kMargin);
  window->setSpacing(0);
  window->setMenuBar(menuBar_);
  window->addWidget(image1_);
  auto* body = new QVBoxLayout;
  body->setContentsMargins(kMargin, kButtonRowGap, kMargin, 0);
  body->setSpacing(kListGap);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  for (QToolButton* button : buttons_) {
    row->addSpacing(button->property("gapBefore").toInt());
    row->addWidget(button, 0, Qt::AlignVCenter);
  }
  row->addStretch(1);
  body->addLayout(row);
  // The list's room stays while it is hidden.
  QSizePolicy listRoom = vt_->sizePolicy();
  // Without this, the log and the status line would shift when the first file makes the list
  // appear.
  listRoom.setRetainSizeWhenHidden(true);
  vt_->setSizePolicy(listRoom);
  // The hint lies over the list's place.
  auto* listPlace = new QGridLayout;
  listPlace->setContentsMargins(0, 0, 0, 0);
  listPlace->addWidget(vt_, 0, 0);
  listPlace->addWidget(emptyHint_, 0, 0, Qt::AlignCenter);
  emptyHint_->raise();
  // The list stretches by 2 and the log by 1: of 300 pixels to share, about 200 go to the list and
  // 100 to an open log. A hidden log takes no room.
  body->addLayout(listPlace, 2);
  body->addWidget(logPane_, 1);
  auto* bottom = new QHBoxLayout;
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(statusLine_, 1);
  bottom->addWidget(btnLog_);
  body->addLayout(bottom);
  window->addLayout(body, 1);
}

// With no selection the result is -1, which the range checks of RemoveRow and SelectRow and the
// test in UpdateCommands count on.
int TfrmMain::SelectedRow() const {
  const QModelIndexList selected = vt_->selectionModel()->selectedRows();
  return selected.isEmpty() ? -1 : selected.front().row();
}

// A row out of range clears the selection. RemoveRow depends on it: after the last row goes it
// passes min(0, 0 - 1), which is -1. Otherwise the whole row replaces the earlier selection, and a
// change of selection reaches UpdateCommands through the signal connected in CreateJobList.
void TfrmMain::SelectRow(int row) {
  if (row < 0 || row >= jobs_->RowCount()) return vt_->selectionModel()->clearSelection();
  vt_->selectionModel()->setCurrentIndex(
      jobs_->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// The display name set here is also the caption of the boxes in ShowWarning and MayClose. The
// function runs at construction and on each show event; repeating it does no harm, as it sets the
// same fixed texts.
void TfrmMain::ApplyEditionCaptions() {
  QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
  setWindowTitle(QString::fromLatin1(kApplicationTitle));
  actAbout_->setText(QString("&About %1").arg(kApplicationTitle));
  actHome_->setText(QString("Visit %1 &Homepage").arg(kApplicationTitle));
}

void TfrmMain::CentreOnScreen() {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect available = screen->availableGeometry();
  // Never larger than the screen (a dense screen scales the window up).
  resize(std::min(width(), available.width()), std::min(height(), available.height()));
  // For a free area of 1920 by 1040 at the origin the centre is (959, 519), so a window of 664 by
  // 449 moves to (627, 295). The size must be settled first, because the offset is half of it.
  move(available.center() - QPoint(width() / 2, height() / 2));
}

void TfrmMain::WatchSessionEnd() {
#ifndef QT_NO_SESSIONMANAGER
  // The session ends: stop the run (its outputs get their trailers) and
  // close without asking.
  connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) {
    // Set before the stop, so that neither a warning nor the question in MayClose can hold up the
    // end of the session. With the run stopped, close() then has nothing left to ask about.
    closingWithoutQuestions_ = true;
    StopRunAndWait();
    close();
  });
#endif
  // The application can also quit without a close event, through QCoreApplication::exit for
  // instance, so the run is stopped here as well.
  connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
    closingWithoutQuestions_ = true;
    StopRunAndWait();
  });
}

void TfrmMain::ShowTitleBand() {
  if (titlePicture_.isNull()) return;
  // The picture at the left; its last column carries the band to the
  // window's right edge.
  const qreal scale = titlePicture_.devicePixelRatio();
  // A pixmap counts device pixels while the widgets count logical ones: 1328 pixels at a ratio of
  // 2 are 664 wide.
  const int pictureWidth = static_cast<int>(titlePicture_.width() / scale);
  const int bandWidth = std::max(width(), pictureWidth);
  // For a window 900 wide and a picture 664 wide at a ratio of 2, the band is 1800 by 112 device
  // pixels. The painter works in logical units: it draws the picture up to 664 and stretches its
  // last column over the remaining 236.
  QPixmap band(QSize(bandWidth, kTitleHeight) * scale);
  band.setDevicePixelRatio(scale);
  band.fill(Qt::transparent);
  QPainter painter(&band);
  painter.drawPixmap(0, 0, titlePicture_);
  if (bandWidth > pictureWidth) {
    // The source rectangle is given in the picture's own device pixels, unlike the target
    // rectangle below, which is logical.
    const QRect lastColumn(titlePicture_.width() - 1, 0, 1, titlePicture_.height());
    painter.drawPixmap(QRect(pictureWidth, 0, bandWidth - pictureWidth, kTitleHeight),
                       titlePicture_, lastColumn);
  }
  // The painter has to let go of the band before the label takes it.
  painter.end();
  image1_->setPixmap(band);
}

void TfrmMain::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The band is as wide as the window, so it is rebuilt at each new size; with a text title the
  // call returns at once.
  ShowTitleBand();
}

void TfrmMain::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  ApplyEditionCaptions();
}

void TfrmMain::SetFileChooser(FileChooser chooser) { fileChooser_ = std::move(chooser); }

void TfrmMain::SetUrlOpener(UrlOpener opener) { urlOpener_ = std::move(opener); }

void TfrmMain::SetDesktopSession(DesktopSession* session) { session_ = session; }

void TfrmMain::SetClock(SteadyClock clock) { clock_ = std::move(clock); }

void TfrmMain::UpdateCommands() {
  // The table of what each phase allows is in docs/architecture.md.
  const bool idle = runPhase_ == RunPhase::Idle;
  bool startable = false;
  for (int row = 0; row < jobs_->RowCount() && !startable; ++row) {
    // One row that Start would convert is enough, and the loop ends there.
    startable = StartConverts(jobs_->JobAt(row).Status);
  }
  // New files may join a running or paused queue; they wait their turn.
  actAdd_->setEnabled(idle || runPhase_ == RunPhase::Running || runPhase_ == RunPhase::Paused);
  actRemove_->setEnabled(idle && SelectedRow() >= 0);
  actClear_->setEnabled(idle && jobs_->RowCount() > 0);
  actStart_->setEnabled(idle && startable);
  actStop_->setEnabled(runPhase_ == RunPhase::Running || runPhase_ == RunPhase::Paused);
  actPause_->setEnabled(runPhase_ == RunPhase::Running);
  actResume_->setEnabled(runPhase_ == RunPhase::Paused);
  emptyHint_->setVisible(jobs_->RowCount() == 0);
}

QString TfrmMain::LogText() const { return logPane_->AllText(); }

QString TfrmMain::StatusLineText() const { return statusLine_->text(); }

// row is a job's Id, not its place in the list: ShowRowLog picks out lines by that Id, so lines
// stay with their job when other rows are removed. The line goes to the run log as well as to the
// pane.
void TfrmMain::Log(const std::string& line, uint64_t row) {
  logPane_->Append(row, line);
  runLog_.Write(line);
}

// Empties the pane only; lines already handed to runLog_ are not touched.
void TfrmMain::ClearLog() { logPane_->Clear(); }

void TfrmMain::ShowRowLog(int row) {
  if (row < 0 || row >= jobs_->RowCount()) return;
  const Job& job = jobs_->JobAt(row);
  // The order does not undo the filter, because showing the pane leaves it alone and only hiding
  // calls ShowAll. If the log is already open, the check below changes nothing and the filter
  // applies at once.
  logPane_->ShowOnly(job.Id, job.Texts.InputFile);
  actShowLog_->setChecked(true);
}

void TfrmMain::ShowWarning(const std::string& message) {
  // A modal box would start an event loop in the middle of closing and wait there for an answer.
  if (closingWithoutQuestions_) return;
  QMessageBox box(QMessageBox::Warning, QGuiApplication::applicationDisplayName(), Text(message),
                  QMessageBox::Ok, this);
  box.exec();
}

void TfrmMain::OpenUrl(const QUrl& url) {
  // A failure here is only logged, while OpenDocument also shows a warning.
  if (!urlOpener_(url)) Log("Cannot open " + url.toString().toStdString());
}

void TfrmMain::OpenDocument(const char* fileName) {
  const fs::path document = dataFolder_ / fileName;
  if (urlOpener_(QUrl::fromLocalFile(Text(document.string())))) return;
  // The user asked for it: say so, and where the page is.
  const std::string message = "No program could open the page " + document.string();
  Log(message);
  ShowWarning(message);
}

void TfrmMain::ContactUs() {
  const ProductLinks links = ReadProductLinks(settings_.Settings);
  QUrl mail(QString("mailto:") + Text(links.SupportAddress));
  QUrlQuery query;
  query.addQueryItem("subject", QString::fromLatin1(kApplicationTitle));
  mail.setQuery(query);
  OpenUrl(mail);
}

void TfrmMain::VisitHomePage() {
  OpenUrl(QUrl(Text(ReadProductLinks(settings_.Settings).HomePage)));
}

void TfrmMain::ShowAbout() {
  TAboutBox about(QString::fromLatin1(kApplicationTitle), this);
  about.exec();
}

void TfrmMain::ShowOptions() { ShowOptionsDialog(settings_, this); }

void TfrmMain::closeEvent(QCloseEvent* event) {
  if (!MayClose()) {
    // Qt delivers a close event as accepted, so it has to be ignored for the window to stay open.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

// Says no only when the user declines to stop an active run. On every other path the run is over,
// or has been told to stop and waited for, by the time this returns.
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
    // Set once the user has agreed, so that the stop below opens no warnings and a further close
    // asks nothing.
    closingWithoutQuestions_ = true;
  }
  StopRunAndWait();
  return true;
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event) {
  // The drag starts out refused and is accepted at the first local file, so web links alone, or
  // any drag while Add is disabled, are turned away.
  event->ignore();
  if (!actAdd_->isEnabled() || !event->mimeData()->hasUrls()) return;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) return event->acceptProposedAction();
  }
}

// Takes the local files and passes over other links; with no local file the drop is left
// unaccepted. The paths are copied out because the event does not outlive this handler, and the
// timer is bound to the window, so nothing is added if the window is destroyed first.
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

// Builds the single string QFileDialog expects: entries joined by ";;", each a description
// followed by its patterns in parentheses with spaces between them.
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
      {"MPEG files (*.mpeg;*.mpg;*.mpm;*.mpv;*.mpa)", "*.mpeg;*.mpg;*.mpm;*.mpv;*.mpa;*.mod;*.vob"},
      {"WMV files (*.wmv;*.asf;*.wma)", "*.wmv;*.asf;*.wma"},
      {"Quick Time files (*.qt;*.mov)", "*.qt;*.mov"},
      {"MPEG-4 files (*.mp4;*.3gp;*.3g2)", "*.mp4;*.3gp;*.3g2;*.m4v"},
      {"VOB files (*.vob)", "*.vob"},
      {"Microsoft Recorded TV Show (*.dvr-ms)", "*.dvr-ms"},
      {"Audio files (*.mp3;*.ac3;*.aac;*.m4a)", "*.mp3;*.ac3;*.aac;*.m4a"},
      // "*.*" would hide the files without a dot in their names.
      {"All files (*.*)", "*"},
  };
  QStringList filters;
  // First every file the bound libraries can read: one list, the probe's,
  // which holds every pattern of the kinds below too.
  QStringList readable;
  for (const std::string& extension : ReadableExtensions()) {
    // The probe's extensions come without the dot, so "mp4" becomes "*.mp4".
    readable << "*." + QString::fromStdString(extension);
  }
  // With no extensions known the entry would read "All media files ()", so it is left out and the
  // fixed kinds lead the list.
  if (!readable.isEmpty()) filters << QString("All media files (%1)").arg(readable.join(' '));
  for (const Filter& filter : kFilters) {
    // The VOB entry becomes "VOB files (*.vob) (*.vob)". The chooser is told to hide the filter
    // details, which removes the last parentheses, while those in the description stay for the
    // user to read.
    filters << QString("%1 (%2)").arg(filter.description,
                                      QString::fromLatin1(filter.patterns).replace(';', ' '));
  }
  return filters.join(";;");
}

}  // namespace ombrel
