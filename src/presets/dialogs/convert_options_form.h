// The controls of the output format dialog and where they stand: the
// preset row on top, the Video, Audio and Output Folder groups stacked in
// the left column, OK, Cancel and Help at the right.
#pragma once

#include <QSize>

class QCheckBox;
class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace ombrel {

inline constexpr QSize kConvertOptionsClientSize{536, 310};

struct ConvertOptionsForm {
  // Creates the controls as children of dialog, each named after its role.
  explicit ConvertOptionsForm(QDialog& dialog);

  QLabel* lblAVIFormat;
  QComboBox* cbxVideoFormat;

  QGroupBox* grbWhat;
  QComboBox* cbxFrameSize;
  QComboBox* cbxVideoBitrate;
  QComboBox* cbxFramerate;
  QPushButton* btnRestoreVideo;

  QGroupBox* GroupBox1;
  QComboBox* cbxAudioBitrate;
  QComboBox* cbxSampleBitrate;
  QComboBox* cbxChannels;
  QPushButton* btnRestoreAudio;

  QGroupBox* grbWhere;
  QRadioButton* rbtConvertToSamePath;
  QRadioButton* rbtConvertToPath;
  QLineEdit* edtOutPath;
  QPushButton* btnOutPath;
  QCheckBox* chkOverwrite;

  // The right column; gone in the settings-page role.
  QWidget* buttonColumn;
  QPushButton* btnOK;
  QPushButton* btnCancel;
  QPushButton* btnHelp;
};

// Fixes dialog's client area at designed, or larger where the desktop's
// font needs more room, so no caption is cut.
void FixClientSize(QDialog& dialog, QSize designed);

}  // namespace ombrel
