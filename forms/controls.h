#pragma once
// Builders for the controls of the window layouts: each takes the layout's name, caption,
// twips place and size, so a window's constructor reads like its layout table.
#include <QColor>
#include <QFont>
#include <QString>

class QWidget;
class QLabel;
class QLineEdit;
class QPushButton;
class QGroupBox;
class QComboBox;
class QTextEdit;
class QObject;

namespace data {
class GridSource;
}

namespace forms {

class DataGrid;

// A colour of the layouts (0x00BBGGRR; top bit set: a system colour by index).
QColor vbColor(quint32 value);
inline constexpr quint32 kRed = 0x000000FF;  // field labels
inline constexpr quint32 kBlue = 0x00FF0000;  // frame captions
inline constexpr quint32 kYellow = 0x0080FFFF;  // locked fields
// A font of the layouts; every font uses the Arabic character set.
QFont vbFont(const QString& face = "Tahoma", double points = 8.25, bool bold = false);

// Labels made here end a one-line text that does not fit their width with «…».
QLabel* addLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width = 1215,
                 int height = 255, quint32 color = kRed, const QFont& font = vbFont("Tahoma", 8.25, true));
QLineEdit* addTextBox(QWidget* parent, const QString& name, int left, int top, int width, int height,
                      const QFont& font = vbFont());
QPushButton* addButton(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                       int height, const QFont& font = vbFont());
QGroupBox* addFrame(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                    int height, quint32 color = kBlue);
// Where a frame's line runs at the top, in pixels from the frame's top edge.
int frameLineTop(const QGroupBox* frame);
QComboBox* addComboBox(QWidget* parent, const QString& name, int left, int top, int width, int height,
                       const QFont& font = vbFont());

// What a label made by addLabel draws: its text, or the text cut to its width and ended with «…».
QString shownText(const QLabel* label);

// No length limit: a box keeps whatever is typed or written into it, whole.
void takeTextWhole(QLineEdit* box);

// A grid source named as the layouts name it (Adodc1, ...), owned by `owner` and, when a grid
// is given, bound to it.
data::GridSource* addGridSource(QObject* owner, const QString& name, DataGrid* grid = nullptr);

// A box and the red label that names it, on one row; the label is the box's buddy, so a
// screen reader announces the box by it.
struct LabelledBoxStyle {
    int boxHeight = 315;
    QFont boxFont = vbFont();
    int labelDrop = 45;  // the label's top, below the box's top
    int labelHeight = 255;
};
QLineEdit* addLabelledBox(QWidget* parent, const QString& labelName, const QString& caption, const QString& boxName,
                          int labelLeft, int labelWidth, int boxLeft, int boxWidth, int top,
                          const LabelledBoxStyle& style = {});

// Text right-aligned on the screen whatever the reading direction.
void alignRight(QLineEdit* box);
// A box the clerk cannot type in (the layouts' Locked), optionally coloured.
void lockBox(QLineEdit* box, quint32 backColor = 0);
// Sets the text colour of a label or box.
void setForeColor(QWidget* widget, quint32 color);
void setBackColor(QWidget* widget, quint32 color);
// Makes a label the buddy of the box it names, so screen readers announce the box by it.
void labelFor(QLabel* label, QWidget* box);
// Names a box for screen readers when no label names it.
void setAccessibleCaption(QWidget* widget, const QString& caption);

}  // namespace forms
