/*
 * Builds a small dialog with the program's name in large type, the version lines and an OK button.
 * VersionLines gathers the text, and the constructor puts it in a label once, so an open box does
 * not change if the libraries are bound later.
 */
#include "app/about_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "binding/library_binding.h"
#include "binding/media_libraries.h"
#include "component/ffmpeg_vcl.h"

#ifndef OMBREL_VERSION
#define OMBREL_VERSION "unknown"
#endif

namespace ombrel {
namespace {

// "59.37.100" from the libraries' packed major.minor.micro.
QString PackedVersion(unsigned version) {
  // Major takes the bits above 16, minor and micro eight bits each: 0x3B2564 splits into 0x3B,
  // 0x25 and 0x64, giving "59.37.100".
  return QString("%1.%2.%3").arg(version >> 16).arg((version >> 8) & 0xFF).arg(version & 0xFF);
}

}  // namespace

QStringList TAboutBox::VersionLines() {
  QStringList lines{QString("Version %1").arg(OMBREL_VERSION),
                    QString("Conversion component %1").arg(TFFmpegVCL::Version().c_str())};
  // The lav functions are pointers filled in by binding, so they may be called only once it has
  // succeeded; until then the list has just the first two lines.
  if (MediaLibrariesBound()) {
    lines << QString("libavcodec %1, libavformat %2, libavutil %3")
                 .arg(PackedVersion(lav::avcodec_version()), PackedVersion(lav::avformat_version()),
                      PackedVersion(lav::avutil_version()));
    lines << QString("libswscale %1, libswresample %2, libavfilter %3")
                 .arg(PackedVersion(lav::swscale_version()),
                      PackedVersion(lav::swresample_version()),
                      PackedVersion(lav::avfilter_version()));
  }
  return lines;
}

TAboutBox::TAboutBox(const QString& programName, QWidget* parent) : QDialog(parent) {
  setObjectName("AboutBox");
  setWindowTitle(QString("About %1").arg(programName));
  auto* layout = new QVBoxLayout(this);
  auto* name = new QLabel(programName, this);
  name->setObjectName("lblProgramName");
  QFont bigger = name->font();
  bigger.setBold(true);
  // Scaled from the label's own font, so it follows the user's font setting: 10 points become 14.
  bigger.setPointSizeF(bigger.pointSizeF() * 1.4);
  name->setFont(bigger);
  layout->addWidget(name);
  auto* versions = new QLabel(VersionLines().join('\n'), this);
  versions->setObjectName("lblVersion");
  versions->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(versions);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  layout->addWidget(buttons);
  // Ties the dialog to the size its layout asks for, so the user cannot resize it and longer
  // version lines widen it.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

}  // namespace ombrel
