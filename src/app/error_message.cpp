/*
 * Shows an exception or an unknown failure in one modal box: both public functions choose an icon
 * and a text and pass them to ShowMessageBox, which adds the full stop.
 */
#include "app/error_message.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QString>

#include "engine/support/ffmpeg_exception.h"

namespace ombrel {
namespace {

constexpr const char* kUnknownError = "Unknown error";

void ShowMessageBox(QWidget* parent, QMessageBox::Icon icon, const std::string& message) {
  QMessageBox box(icon, QGuiApplication::applicationDisplayName(),
                  QString::fromStdString(WithFullStop(message)), QMessageBox::Ok, parent);
  box.exec();
}

}  // namespace

std::string WithFullStop(std::string message) {
  // The empty test comes first because back() on an empty string is undefined.
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') message += '.';
  return message;
}

void ShowErrorMessage(QWidget* parent, const std::exception& error) {
  // The cast goes through a pointer, so an error of another type gives nullptr instead of
  // throwing.
  const bool engineError = dynamic_cast<const FFMpegException*>(&error) != nullptr;
  ShowMessageBox(parent, engineError ? QMessageBox::Warning : QMessageBox::Critical, error.what());
}

void ShowUnknownErrorMessage(QWidget* parent) {
  ShowMessageBox(parent, QMessageBox::Critical, kUnknownError);
}

}  // namespace ombrel
