/*
 * Builds the widgets of the output format dialog and lays them out, without attaching any
 * behaviour. The constructor makes the preset list and its label, then runs four builders that
 * each create one part, store its pointers in the form and arrange its inside; after that the
 * finished parts are placed in the dialog's columns. Lists are created empty, so the owner of the
 * form has to fill them. Qt parents own the widgets, and the form only points at them.
 * FixClientSize() belongs after all this, once the layout can say how much room it needs.
 */
#include "presets/dialogs/convert_options_form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "presets/dialogs/eliding_combo_box.h"

namespace ombrel {
namespace {

// Tight spacing: the designed client area holds three groups.
constexpr int kGroupSpacing = 4;
constexpr int kGroupMargin = 6;
constexpr int kFormMargin = 8;
constexpr int kLongListRows = 20;
constexpr int kVideoBitrateRows = 15;

// The arguments go straight to the widget's constructor. In this file they end with the parent,
// which then owns the widget, so nobody has to delete the pointer that comes back.
template <typename Widget, typename... Arguments>
Widget* Named(const char* name, Arguments&&... arguments) {
  auto* widget = new Widget(std::forward<Arguments>(arguments)...);
  widget->setObjectName(name);
  return widget;
}

// A drop-down list without free text.
template <typename ComboBox = QComboBox>
QComboBox* List(const char* name, QWidget* parent, int visibleRows = 0) {
  auto* list = Named<ComboBox>(name, parent);
  list->setEditable(false);
  // With 0 the list keeps Qt's own limit of 10 rows shown at once; longer lists scroll.
  if (visibleRows > 0) list->setMaxVisibleItems(visibleRows);
  return list;
}

// Pressing the key marked with & in the caption moves the focus to the buddy. The label cannot
// take the focus itself.
QLabel* LabelFor(const QString& caption, QWidget* buddy, QWidget* parent) {
  auto* label = new QLabel(caption, parent);
  label->setBuddy(buddy);
  return label;
}

QGridLayout* GroupGrid(QGroupBox* group) {
  auto* grid = new QGridLayout(group);
  // There is no top margin, because a group box already keeps its contents clear of its title.
  grid->setContentsMargins(kGroupMargin, 0, kGroupMargin, kGroupSpacing);
  grid->setSpacing(kGroupSpacing);
  return grid;
}

// Two label, list and unit triples side by side.
QGridLayout* ValuesGrid(QGroupBox* group) {
  QGridLayout* grid = GroupGrid(group);
  // The columns run label, list, unit, label, list, unit, counted from 0 to 5. Columns 1 and 4 are
  // thus the lists, which share the spare width equally while labels and units keep their natural
  // size.
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(4, 1);
  return grid;
}

void BuildVideoGroup(ConvertOptionsForm& form, QDialog& dialog) {
  form.grbWhat = Named<QGroupBox>("grbWhat", QObject::tr("&Video"), &dialog);
  QGroupBox* group = form.grbWhat;
  // Qt's tab order follows the order in which widgets are created, so moving these lines changes
  // where the Tab key goes.
  form.cbxFrameSize = List("cbxFrameSize", group, kLongListRows);
  form.cbxVideoBitrate = List<ElidingComboBox>("cbxVideoBitrate", group, kVideoBitrateRows);
  // "Auto (constant quality)" would widen the dialog; it is elided closed.
  form.cbxVideoBitrate->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  // Under this policy the closed box asks for room for four characters whatever its entries are;
  // the grid's stretch gives it more when there is any.
  form.cbxVideoBitrate->setMinimumContentsLength(4);
  form.cbxFramerate = List("cbxFramerate", group);
  form.btnRestoreVideo =
      Named<QPushButton>("btnRestoreVideo", QObject::tr("&Restore Default Settings"), group);
  QGridLayout* grid = ValuesGrid(group);
  grid->addWidget(LabelFor(QObject::tr("Frame Size:"), form.cbxFrameSize, group), 0, 0);
  grid->addWidget(form.cbxFrameSize, 0, 1);
  grid->addWidget(LabelFor(QObject::tr("&Bitrate:"), form.cbxVideoBitrate, group), 0, 3);
  grid->addWidget(form.cbxVideoBitrate, 0, 4);
  grid->addWidget(new QLabel(QObject::tr("kbps"), group), 0, 5);
  grid->addWidget(LabelFor(QObject::tr("&Framerate:"), form.cbxFramerate, group), 1, 0);
  grid->addWidget(form.cbxFramerate, 1, 1);
  grid->addWidget(new QLabel(QObject::tr("fps"), group), 1, 2);
  // Row 1 from column 3, one row high and three columns wide: the button stands where a second
  // label, list and unit would be.
  grid->addWidget(form.btnRestoreVideo, 1, 3, 1, 3);
}

void BuildAudioGroup(ConvertOptionsForm& form, QDialog& dialog) {
  form.GroupBox1 = Named<QGroupBox>("GroupBox1", QObject::tr("&Audio"), &dialog);
  QGroupBox* group = form.GroupBox1;
  form.cbxAudioBitrate = List("cbxAudioBitrate", group, kLongListRows);
  form.cbxSampleBitrate = List("cbxSampleBitrate", group);
  form.cbxChannels = List("cbxChannels", group);
  form.btnRestoreAudio =
      Named<QPushButton>("btnRestoreAudio", QObject::tr("Restore &Default Settings"), group);
  QGridLayout* grid = ValuesGrid(group);
  grid->addWidget(LabelFor(QObject::tr("Bit&rate:"), form.cbxAudioBitrate, group), 0, 0);
  grid->addWidget(form.cbxAudioBitrate, 0, 1);
  grid->addWidget(new QLabel(QObject::tr("kbps"), group), 0, 2);
  grid->addWidget(LabelFor(QObject::tr("Sample Rate:"), form.cbxSampleBitrate, group), 0, 3);
  grid->addWidget(form.cbxSampleBitrate, 0, 4);
  grid->addWidget(new QLabel(QObject::tr("Hz"), group), 0, 5);
  grid->addWidget(LabelFor(QObject::tr("Channels:"), form.cbxChannels, group), 1, 0);
  grid->addWidget(form.cbxChannels, 1, 1);
  grid->addWidget(form.btnRestoreAudio, 1, 3, 1, 3);
}

void BuildFolderGroup(ConvertOptionsForm& form, QDialog& dialog) {
  form.grbWhere = Named<QGroupBox>("grbWhere", QObject::tr("Output &Folder"), &dialog);
  QGroupBox* group = form.grbWhere;
  // The two radio buttons exclude each other because they have the same parent. Giving one of them
  // another parent would let both be on.
  form.rbtConvertToSamePath = Named<QRadioButton>(
      "rbtConvertToSamePath", QObject::tr("&Convert to the same folder as source file"), group);
  form.rbtConvertToPath =
      Named<QRadioButton>("rbtConvertToPath", QObject::tr("Output Folder :"), group);
  form.edtOutPath = Named<QLineEdit>("edtOutPath", group);
  form.btnOutPath = Named<QPushButton>("btnOutPath", QObject::tr("..."), group);
  form.chkOverwrite =
      Named<QCheckBox>("chkOverwrite", QObject::tr("Overwrite Existing File"), group);

  // The folder may be typed or pasted as well as chosen with "...".
  form.rbtConvertToSamePath->setChecked(true);
  // "..." is about as wide as it is high.
  const int captionWidth =
      form.btnOutPath->fontMetrics().horizontalAdvance(form.btnOutPath->text()) +
      2 * form.btnOutPath->style()->pixelMetric(QStyle::PM_ButtonMargin);
  // The height of the text field gives a square button, and the caption's width with a margin on
  // both sides is the lower limit. A field 24 high and a caption needing 12 + 2 * 4 = 20 give a
  // width of 24; in a style needing 30, the button becomes 30 wide.
  form.btnOutPath->setFixedWidth(std::max(form.edtOutPath->sizeHint().height(), captionWidth));

  QGridLayout* grid = GroupGrid(group);
  grid->addWidget(form.rbtConvertToSamePath, 0, 0, 1, 3);
  grid->addWidget(form.rbtConvertToPath, 1, 0);
  grid->addWidget(form.edtOutPath, 1, 1);
  grid->addWidget(form.btnOutPath, 1, 2);
  grid->addWidget(form.chkOverwrite, 2, 0, 1, 3);
  grid->setColumnStretch(1, 1);
}

// The buttons sit in a widget of their own instead of a bare layout, so deleting that one widget
// removes all three together.
void BuildButtonColumn(ConvertOptionsForm& form, QDialog& dialog) {
  form.buttonColumn = Named<QWidget>("buttonColumn", &dialog);
  form.btnOK = Named<QPushButton>("btnOK", QObject::tr("OK"), form.buttonColumn);
  form.btnCancel = Named<QPushButton>("btnCancel", QObject::tr("Cancel"), form.buttonColumn);
  form.btnHelp = Named<QPushButton>("btnHelp", QObject::tr("&Help"), form.buttonColumn);
  // Enter in a text field or list clicks this button, as long as no other push button has the
  // focus.
  form.btnOK->setDefault(true);
  auto* column = new QVBoxLayout(form.buttonColumn);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(form.btnOK);
  column->addWidget(form.btnCancel);
  column->addWidget(form.btnHelp);
  column->addStretch(1);
}

}  // namespace

// The pointers have no value until the builder that sets them has run, so the four builders must
// come before the layout code, which reads the groups and the button column.
ConvertOptionsForm::ConvertOptionsForm(QDialog& dialog) {
  cbxVideoFormat = List<ElidingComboBox>("cbxVideoFormat", &dialog, kLongListRows);
  // The longest titles would widen the whole dialog; the open list and the
  // tip show them in full.
  cbxVideoFormat->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
  cbxVideoFormat->setMinimumContentsLength(24);
  lblAVIFormat = LabelFor(QObject::tr("&Output Format:"), cbxVideoFormat, &dialog);
  lblAVIFormat->setObjectName("lblAVIFormat");
  BuildVideoGroup(*this, dialog);
  BuildAudioGroup(*this, dialog);
  BuildFolderGroup(*this, dialog);
  BuildButtonColumn(*this, dialog);

  auto* presetRow = new QHBoxLayout;
  presetRow->addWidget(lblAVIFormat);
  presetRow->addWidget(cbxVideoFormat, 1);
  auto* leftColumn = new QVBoxLayout;
  leftColumn->setSpacing(kGroupSpacing);
  leftColumn->addLayout(presetRow);
  leftColumn->addWidget(grbWhat);
  leftColumn->addWidget(GroupBox1);
  leftColumn->addWidget(grbWhere);
  // The stretch takes surplus height, which keeps the groups together at the top instead of
  // spreading them out.
  leftColumn->addStretch(1);
  auto* columns = new QHBoxLayout(&dialog);
  columns->setContentsMargins(kFormMargin, kFormMargin, kFormMargin, kFormMargin);
  // Only the left column has a stretch factor, so it takes the spare width and the buttons keep
  // theirs.
  columns->addLayout(leftColumn, 1);
  columns->addWidget(buttonColumn);
}

// Width and height are compared separately: a designed 536 x 310 and a minimum hint of 560 x 290
// give a fixed 560 x 310. The hint is read once, so this has to be called again after contents are
// added that need more room.
void FixClientSize(QDialog& dialog, QSize designed) {
  dialog.setFixedSize(designed.expandedTo(dialog.minimumSizeHint()));
}

}  // namespace ombrel
