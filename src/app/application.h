// The application object of the desktop program: an error that escapes any
// event handler is shown to the user instead of ending the program.
#pragma once

#include <QApplication>

namespace ombrel {

class TApplication : public QApplication {
 public:
  TApplication(int& argc, char** argv);

  // Delivers the event; an exception the receiver lets escape is shown in
  // the error message box (ShowErrorMessage) and the event counts as not
  // handled. While such a box is open, further escaping errors go to the
  // standard error stream only, so an error raised again on every repaint
  // cannot stack up boxes without end.
  bool notify(QObject* receiver, QEvent* event) override;

 private:
  template <typename ShowBox>
  void ShowEscapedError(const char* what, ShowBox showBox);

  bool showingError_ = false;
};

}  // namespace ombrel
