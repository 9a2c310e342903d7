#pragma once
// Pieces that the course-selection, grade-sheet and grade-entry windows share: the frame of
// the eight student fields, and the navigation bar that a record cursor shows on its window.
#include "forms/data_grid.h"

#include <QFrame>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace grades {

// Frame1 "اطلاعات دانش آموز" with its three rows of labelled fields, read right to left:
//   row 1  "کد دانش آموز" txtid [...]   "کد ملي" txtcod   "پايه تحصيلي" txtbase
//   row 2  "نام " txtlnam               "نام خانوادگي" txtfnam   "سال ورودي" txtvdate
//   row 3  the birth date and the father's name, in the order and with the captions given
// Frame width in twips; the frame is 1800 twips high.
struct StudentFrameStyle {
    bool pickerButton = true;  // Command1 "..." beside txtid
    bool fatherFirst = false;  // row 3: father's name first (grade entry)
    QString birthCaption = QStringLiteral("ت تولد");
    QString fatherCaption = QStringLiteral("نام پدر");
};

// A student as these windows hand him to each other: the eight values of the student frame,
// each as its box shows it. From a record, a value no box can show (a Null) is absent.
struct StudentValues {
    std::optional<QString> sid;  // txtid
    std::optional<QString> lname;  // txtlnam
    std::optional<QString> fname;  // txtfnam
    std::optional<QString> brithdate;  // txtdate
    std::optional<QString> fader;  // txtfader
    std::optional<QString> bid;  // txtbase
    std::optional<QString> vdate;  // txtvdate
    std::optional<QString> code;  // txtcod
};

// The student frame of course selection, the grade sheet and grade entry; each window holds
// one. Its controls are children of the window and carry the layout's names.
class StudentFrame {
public:
    StudentFrame(QWidget* window, int left, int top, int width, const StudentFrameStyle& style = {});

    QGroupBox* Frame1;
    QLineEdit* txtid;
    QLineEdit* txtlnam;
    QLineEdit* txtfnam;
    QLineEdit* txtdate;
    QLineEdit* txtfader;
    QLineEdit* txtbase;
    QLineEdit* txtvdate;
    QLineEdit* txtcod;
    QPushButton* Command1 = nullptr;  // "..." opens the student picker; absent when not asked for

    // The eight boxes in the order the picker and the grade entry write them.
    QList<QLineEdit*> boxes() const;
    // The eight boxes as they read now.
    StudentValues values() const;
    // Writes the values into the eight boxes, in that order. An absent value stops the
    // writing there (the boxes before it keep their new values) and throws
    // std::runtime_error.
    void show(const StudentValues& student) const;
};

// A frame of the layout (its caption blue, Tahoma 9 bold) that a list fills: the grid stands
// 120 twips in from its sides and 300 below its top, and is named for screen readers by the
// frame's caption.
using ListFrame = std::pair<QGroupBox*, forms::DataGrid*>;  // the frame and its grid
ListFrame addListFrame(QWidget* window, const QString& frameName, const QString& caption, int left, int top, int width,
                       int height, const QString& gridName, const QList<forms::GridColumn>& columns);

// The navigation bar of a record cursor: the cursor's name between the first/previous and
// next/last buttons. Nothing is bound to it on these windows, so the buttons only stand where
// the clerk expects them.
class NavigationBar : public QFrame {
    Q_OBJECT
public:
    NavigationBar(QWidget* parent, const QString& name, int left, int top, int width, int height);
    QLabel* captionLabel() const { return m_caption; }

private:
    QLabel* m_caption;
};

}  // namespace grades
