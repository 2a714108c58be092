// Errors nobody caught: the full-stop rule, the box they are shown in, and
// the application object that catches them for every event handler.
#include "app/error_message.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QMessageBox>
#include <QTimer>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "app/application.h"
#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

// Checks how the text of an uncaught error gets its full stop and which message box shows it, also
// when the error escapes an event handler. A modal box blocks the code that opens it, so the tests
// call CloseMessageBoxWhenShown beforehand; its timer fires inside the box's own event loop,
// records the box and accepts it. FailingReceiver supplies the throwing handler, and the fixture's
// TApplication delivers events to it.
TEST(WithFullStop, AppendsOneOnlyAfterCharactersSortingAfterTheStop) {
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"abc.", "abc."},
      {"abc!", "abc!"},
      {"abc ", "abc "},
      {"ends in (parentheses)", "ends in (parentheses)"},
      {"abc?", "abc?."},
      {"frame 42", "frame 42."},
      {"Could not open 'x'", "Could not open 'x'"},
      {"no such folder: /tmp/", "no such folder: /tmp/."},
      {"caf\xC3\xA9", "caf\xC3\xA9."},
  };
  // The last byte decides. ')' (0x29) and '!' (0x21) sort below '.' (0x2E) and stay bare, while
  // '/' (0x2F) and '?' (0x3F) gain a stop. The final 0xA9 of the accented letter gains one too, so
  // bytes have to compare as unsigned.
  for (const auto& c : cases) EXPECT_EQ(WithFullStop(c.message), c.shown) << c.message;
}

struct SeenBox {
  std::string title;
  std::string text;
  QMessageBox::Icon icon;
};

// Once the next message box is up, notes what it shows, runs whileShown and
// closes it.
void CloseMessageBoxWhenShown(std::vector<SeenBox>& seen, std::function<void()> whileShown = {}) {
  // The timer holds seen by reference, so the vector must live until the box has been closed.
  QTimer::singleShot(10, [&seen, whileShown] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Fired before a box was up: arm a new timer with the same arguments and look again.
    if (box == nullptr) return CloseMessageBoxWhenShown(seen, whileShown);
    seen.push_back({box->windowTitle().toStdString(), box->text().toStdString(), box->icon()});
    // Runs with the box still open, so an error raised in here meets a box that is already
    // showing.
    if (whileShown) whileShown();
    box->accept();
  });
}

constexpr const char* kTitle = "Ombrel MP4 Converter";

// Raises what it is given from its event handler.
class FailingReceiver : public QObject {
 public:
  explicit FailingReceiver(std::function<void()> raise) : raise_(std::move(raise)) {}
  bool event(QEvent* event) override {
    if (event->type() != QEvent::User) return QObject::event(event);
    // Counted before raise_ throws, because nothing after the throw is reached.
    ++handled;
    raise_();
    return true;
  }
  int handled = 0;

 private:
  std::function<void()> raise_;
};

class ErrorMessageTest : public ::testing::Test {
 protected:
  // Members are built before this body runs, so application_ already exists when the name that the
  // titles are compared with is set.
  ErrorMessageTest() { QGuiApplication::setApplicationDisplayName(kTitle); }

  // These three come before application_ so that they outlive it; Qt goes on using argc and argv
  // while the application exists.
  int argc_ = 1;
  char name_[8] = "ombrel";
  char* argv_[2] = {name_, nullptr};
  TApplication application_{argc_, argv_};
};

TEST_F(ErrorMessageTest, EngineErrorsWarnOtherErrorsAreCritical) {
  const FFMpegException engineError("-acodec copy and -vol are incompatible");
  const std::runtime_error otherError("Disk full");
  const std::logic_error stopped("Stopped!");
  std::vector<SeenBox> seen;
  for (const std::exception* error :
       std::initializer_list<const std::exception*>{&engineError, &otherError, &stopped}) {
    CloseMessageBoxWhenShown(seen);
    ShowErrorMessage(nullptr, *error);
  }
  CloseMessageBoxWhenShown(seen);
  ShowUnknownErrorMessage(nullptr);
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].title, kTitle);
  EXPECT_EQ(seen[0].text, "-acodec copy and -vol are incompatible.");
  EXPECT_EQ(seen[0].icon, QMessageBox::Warning);
  EXPECT_EQ(seen[1].title, kTitle);
  EXPECT_EQ(seen[1].text, "Disk full.");
  EXPECT_EQ(seen[1].icon, QMessageBox::Critical);
  // The text already ends in '!', which sorts before the stop, so it is shown unchanged.
  EXPECT_EQ(seen[2].text, "Stopped!");
  EXPECT_EQ(seen[2].icon, QMessageBox::Critical);
  EXPECT_EQ(seen[3].text, "Unknown error.");
  EXPECT_EQ(seen[3].icon, QMessageBox::Critical);
}

TEST_F(ErrorMessageTest, AnErrorEscapingAHandlerIsShownAndTheProgramGoesOn) {
  const struct {
    const char* name;
    std::function<void()> raise;
    const char* text;
    QMessageBox::Icon icon;
  } cases[] = {
      {"engine error", [] { throw FFMpegException("Could not write header"); },
       "Could not write header.", QMessageBox::Warning},
      {"other error", [] { throw std::out_of_range("No such row"); }, "No such row.",
       QMessageBox::Critical},
      {"not an exception class", [] { throw 42; }, "Unknown error.", QMessageBox::Critical},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FailingReceiver receiver(c.raise);
    std::vector<SeenBox> seen;
    CloseMessageBoxWhenShown(seen);
    QEvent posted(QEvent::User);
    // The exception does not come out of sendEvent: the box is shown and the event counts as not
    // handled, since the handler's own return was never reached.
    EXPECT_FALSE(QApplication::sendEvent(&receiver, &posted));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].title, kTitle);
    EXPECT_EQ(seen[0].text, c.text);
    EXPECT_EQ(seen[0].icon, c.icon);
    // Posted events reach the same handler through the event loop, too.
    CloseMessageBoxWhenShown(seen);
    // The event loop takes ownership of a posted event and deletes it, so this one is on the heap,
    // unlike the one sent above.
    QApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QApplication::processEvents();
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(receiver.handled, 2);
  }
}

// An error raised again while its box is open (say, on every repaint) must
// not stack boxes without end.
TEST_F(ErrorMessageTest, ErrorsWhileTheBoxIsOpenDoNotOpenMoreBoxes) {
  FailingReceiver receiver([] { throw std::runtime_error("Broken again"); });
  std::vector<SeenBox> seen;
  int moreBoxes = 0;
  CloseMessageBoxWhenShown(seen, [&receiver, &moreBoxes] {
    QWidget* first = QApplication::activeModalWidget();
    // Closes a second box, should one open, so that the test cannot hang.
    QTimer::singleShot(10, [first, &moreBoxes] {
      // If a second box did open, the sendEvent below would be stuck in that box's loop, where
      // this timer still fires.
      QWidget* other = QApplication::activeModalWidget();
      if (other != nullptr && other != first) {
        ++moreBoxes;
        other->close();
      }
    });
    QEvent again(QEvent::User);
    // Raises the second error under the open box: handled reaches 2 while seen stays at 1.
    QApplication::sendEvent(&receiver, &again);
  });
  QEvent first(QEvent::User);
  QApplication::sendEvent(&receiver, &first);
  QApplication::processEvents();
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(moreBoxes, 0);
  EXPECT_EQ(receiver.handled, 2);
}

}  // namespace
}  // namespace ombrel
