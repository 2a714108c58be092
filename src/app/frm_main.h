// The main window: the job list, its commands (menus behind four labels, a
// row of picture buttons, F9 and F1), the hidden log, and the conversion
// component Mirrel that converts the listed files one after another.
#pragma once

#include <QStringList>
#include <QWidget>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/after_finish.h"
#include "component/ffmpeg_vcl.h"
#include "presets/settings_locations.h"

class QAction;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QToolButton;
class QTreeView;
class QUrl;

namespace ombrel {

class JobListModel;
class MenuLabel;
class TfrmConvertOptions;

// The program's name as users see it.
inline constexpr char kApplicationTitle[] = "PSP Video Converter";
inline constexpr char kWindowCaption[] = "Ombrel PSP Video Converter";

class TfrmMain : public QWidget {
  Q_OBJECT

 public:
  // settings: the files read and written (tests point them at a folder of
  // their own). afterFinishActions: what the after-finish rules do on the
  // desktop; none: the desktop's own actions.
  explicit TfrmMain(SettingsFiles settings, AfterFinishActions* afterFinishActions = nullptr,
                    QWidget* parent = nullptr);
  // Stops a run and lets the component join its threads before the lists
  // go.
  ~TfrmMain() override;

  // Adds files as if chosen in the file-open dialog (command line, drops);
  // nothing while Add is disabled.
  void AddFiles(const QStringList& files);

  // The file-open dialog; tests replace it. Answers the chosen files, none
  // on cancel.
  using FileChooser =
      std::function<QStringList(QWidget* parent, const QString& title, const QString& filters)>;
  void SetFileChooser(FileChooser chooser);
  // Opens documents, web pages and mail; tests replace it.
  using UrlOpener = std::function<bool(const QUrl& url)>;
  void SetUrlOpener(UrlOpener opener);

  // The enabling states of the seven run commands, 0 to 8.
  void SetEnablingState(int state);

  // --- What the window shows and keeps, for tests ---
  struct OutputFileEntry {
    std::filesystem::path File;
    bool Done = false;  // its task ended without error
  };
  TFFmpegVCL& Mirrel() { return *mirrel_; }
  const JobListModel& Jobs() const { return *jobs_; }
  QString LogText() const;
  // Folder part of each row's output, ending with "/".
  const std::vector<std::string>& OutputFolders() const { return outputFolders_; }
  const std::vector<OutputFileEntry>& OutputFiles() const { return outputFiles_; }
  // From Start until the run's last event.
  bool RunActive() const { return runPhase_ == RunPhase::Running; }

  // The file-open dialog's filters, "description (patterns)" separated by
  // ";;", the first preselected.
  static QString OpenFileFilters();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  enum class RunPhase { Idle, Running, Ended };

  // One file as the probe found it.
  struct ProbedFile {
    std::string Source;      // as given
    std::string OpenedName;  // as the probe opened it
    std::string Format;      // forced input format; empty: detected
    int64_t DurationUs = 0;
    int64_t Size = 0;
  };
  // What the after-finish rules need of a row beside its output entry.
  struct JobSource {
    std::filesystem::path Source;
    bool OutputExisted = false;  // the output name was taken before the add
  };

  // Window set-up (frm_main.cpp).
  QAction* CreateAction(const char* name, const char* caption, const char* hint = nullptr);
  void CreateActions();
  void CreateMenus();
  void CreateLabels();
  void CreateButtons();
  void CreateJobList();
  void ApplyEditionCaptions();
  void CentreOnScreen();
  void WatchSessionEnd();
  void OpenDocument(const char* fileName);
  void ContactUs();
  void VisitHomePage();
  void ShowAbout();
  void ShowOptions();
  void OpenUrl(const QUrl& url);
  void Log(const std::string& line);
  void ClearLog();
  // A warning box captioned with the application title; none while the
  // window closes without questions.
  void ShowWarning(const std::string& message);

  // Adding, removing, clearing (file_adding.cpp).
  void AddChosenFiles();
  bool BindLibraries();
  void AddBatch(const QStringList& files);
  std::optional<ProbedFile> ProbeFile(const QString& file);
  void AddProbedFile(TfrmConvertOptions& dialog, const ProbedFile& probed);
  void AddTask(TInputOptions input, TOutputOptions output, const ProbedFile& probed);
  void ReportAddFailure(const std::string& source, const std::string& what,
                        const std::string& reason);
  std::vector<std::filesystem::path> OutputNamesInUse() const;
  void RemoveSelected();
  void ClearList();

  // The run (run_control.cpp).
  void StartRun();
  void StopRun();
  void PauseRun();
  void ResumeRun();
  void MirrelLog(int index, TLogLevel level, const std::string& message);
  void MirrelProgress(int index, int currentDurationMs, int64_t currentSize,
                      int totalOutputDurationMs);
  void MirrelTerminate(int index, bool finished, bool exception, const std::string& message);
  TaskOutcome OutcomeOf(int index, bool finished, bool exception) const;
  // Takes over the name the task's output was put in place under, when it
  // is not the one planned (another program took that name, or a stopped
  // result may not replace a file there).
  void NoteWrittenOutput(int index, int row);
  // Stops a run and runs the events until its last one arrived.
  void StopRunAndWait();
  // The close of the window or the session: may it go ahead?
  bool MayClose();

  SettingsFiles settings_;
  std::filesystem::path dataFolder_;
  std::unique_ptr<AfterFinishActions> ownActions_;
  AfterFinishActions* afterFinishActions_;
  FileChooser fileChooser_;
  UrlOpener urlOpener_;

  // The lists beside the job list, aligned with its rows and the tasks.
  std::vector<std::string> outputFolders_;
  std::vector<OutputFileEntry> outputFiles_;
  std::vector<JobSource> jobSources_;

  int logLineCount_ = 0;
  RunPhase runPhase_ = RunPhase::Idle;
  bool stoppedByUser_ = false;
  // The session ends or the window closes after its question: no more
  // questions or boxes.
  bool closingWithoutQuestions_ = false;
  // The box of a failed task is open (its worker waits for it).
  int showingTaskFailure_ = 0;
  std::unique_ptr<AfterFinish> afterFinish_;

  // Widgets, owned by the window.
  JobListModel* jobs_ = nullptr;
  QTreeView* vt_ = nullptr;
  QPlainTextEdit* mmoLog_ = nullptr;
  QLabel* image1_ = nullptr;
  MenuLabel* labelFile_ = nullptr;
  MenuLabel* labelAction_ = nullptr;
  MenuLabel* labelOptions_ = nullptr;
  MenuLabel* labelHelp_ = nullptr;
  QMenu* pmFile_ = nullptr;
  QMenu* pmActions_ = nullptr;
  QMenu* pmHelp_ = nullptr;
  QAction* actAdd_ = nullptr;
  QAction* actRemove_ = nullptr;
  QAction* actClear_ = nullptr;
  QAction* actStart_ = nullptr;
  QAction* actStop_ = nullptr;
  QAction* actPause_ = nullptr;
  QAction* actResume_ = nullptr;
  QAction* actHelp_ = nullptr;
  QAction* actFaq_ = nullptr;
  QAction* actLicense_ = nullptr;
  QAction* actContactus_ = nullptr;
  QAction* actHome_ = nullptr;
  QAction* actAbout_ = nullptr;
  QAction* actOptions_ = nullptr;
  QAction* actExit_ = nullptr;

  // Last: destroyed first, after its threads were joined, so no event
  // reaches the lists above once they go.
  std::unique_ptr<TFFmpegVCL> mirrel_;
};

}  // namespace ombrel
