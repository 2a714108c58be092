// The About box: the program's name and version, the conversion
// component's version and, once bound, the media libraries' versions.
#pragma once

#include <QDialog>
#include <QString>

namespace ombrel {

class TAboutBox : public QDialog {
  Q_OBJECT

 public:
  TAboutBox(const QString& programName, QWidget* parent = nullptr);

  // The lines shown under the name.
  static QStringList VersionLines();
};

}  // namespace ombrel
