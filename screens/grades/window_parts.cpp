/*
 * Lays out the student frame, a framed list and a navigation bar, all placed in twips from the
 * position and size the caller gives. The student frame creates its eight boxes once; after that
 * values() and show() carry text between the boxes and a StudentValues by walking two parallel
 * lists with one index. StudentFrame keeps plain pointers to controls that belong to the window
 * and deletes none of them, so it is usable only while that window lives.
 */
#include "screens/grades/window_parts.h"

#include "forms/controls.h"
#include "forms/twips.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QToolButton>
#include <stdexcept>

namespace grades {

StudentFrame::StudentFrame(QWidget* window, int left, int top, int width, const StudentFrameStyle& style)
{
    Frame1 =
        forms::addFrame(window, QStringLiteral("Frame1"), QStringLiteral("اطلاعات دانش آموز"), left, top, width, 1800);
    Frame1->setFont(forms::vbFont(QStringLiteral("Tahoma"), 9, true));
    QWidget* f = Frame1;

    // Three groups of label and box across the frame, the first at the right edge.
    // A small gap between each label and the box it names, a wider one before the next group on
    // its right (the window layer puts each label's text by its box when the window shows).
    const int labelWidth = 1215;
    const int gap = 60;
    const int ownGap = 90;
    // A group is a third of the width left after 120 twips at either side. With width 8640 a group
    // is 2800: group 0 gets its label at 7305 and its box at 5780, 1435 wide. The box width works
    // out as group - 1365, so a frame 4335 twips wide would leave the boxes no width at all.
    const int group = (width - 240) / 3;
    auto labelLeft = [&](int g) { return width - 120 - g * group - labelWidth; };
    auto boxLeft = [&](int g) { return width - 120 - (g + 1) * group + gap; };
    auto boxWidth = [&](int g) { return labelLeft(g) - ownGap - boxLeft(g); };
    const int row1 = 360, row2 = 840, row3 = 1320;

    // The button takes its 420 twips and one gap from the left end of the first box, whose right
    // edge stays put. At width 8640 the box moves from 5780 to 6260 and shrinks from 1435 to 955.
    // Without the button both corrections are 0.
    const int pickerWidth = style.pickerButton ? 420 : 0;
    txtid = forms::addLabelledBox(f, QStringLiteral("Label1"), QStringLiteral("کد دانش آموز"), QStringLiteral("txtid"),
                                  labelLeft(0), labelWidth, boxLeft(0) + pickerWidth + (pickerWidth ? gap : 0),
                                  boxWidth(0) - pickerWidth - (pickerWidth ? gap : 0), row1);
    // Command1 otherwise stays nullptr, so code that uses it has to check the pointer or know the
    // style.
    if (style.pickerButton)
        Command1 = forms::addButton(f, QStringLiteral("Command1"), QStringLiteral("..."), boxLeft(0), row1, pickerWidth,
                                    315, forms::vbFont(QStringLiteral("Tahoma"), 8.25, true));
    txtcod = forms::addLabelledBox(f, QStringLiteral("Label2"), QStringLiteral("کد ملي"), QStringLiteral("txtcod"),
                                   labelLeft(1), labelWidth, boxLeft(1), boxWidth(1), row1);
    txtbase = forms::addLabelledBox(f, QStringLiteral("Label3"), QStringLiteral("پايه تحصيلي"),
                                    QStringLiteral("txtbase"), labelLeft(2), labelWidth, boxLeft(2), boxWidth(2), row1);

    // The captions tell these two apart: txtlnam stands beside the given name, txtfnam beside the
    // family name.
    txtlnam = forms::addLabelledBox(f, QStringLiteral("Label4"), QStringLiteral("نام "), QStringLiteral("txtlnam"),
                                    labelLeft(0), labelWidth, boxLeft(0), boxWidth(0), row2);
    txtfnam = forms::addLabelledBox(f, QStringLiteral("Label5"), QStringLiteral("نام خانوادگي"),
                                    QStringLiteral("txtfnam"), labelLeft(1), labelWidth, boxLeft(1), boxWidth(1), row2);
    txtvdate =
        forms::addLabelledBox(f, QStringLiteral("Label6"), QStringLiteral("سال ورودي"), QStringLiteral("txtvdate"),
                              labelLeft(2), labelWidth, boxLeft(2), boxWidth(2), row2);
    txtvdate->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);

    // Groups count from the right edge, so the one numbered 0 is read first. The third place of
    // this row stays empty.
    const int birthGroup = style.fatherFirst ? 1 : 0;
    const int fatherGroup = style.fatherFirst ? 0 : 1;
    txtdate = forms::addLabelledBox(f, QStringLiteral("Label7"), style.birthCaption, QStringLiteral("txtdate"),
                                    labelLeft(birthGroup), labelWidth, boxLeft(birthGroup), boxWidth(birthGroup), row3);
    txtfader =
        forms::addLabelledBox(f, QStringLiteral("Label8"), style.fatherCaption, QStringLiteral("txtfader"),
                              labelLeft(fatherGroup), labelWidth, boxLeft(fatherGroup), boxWidth(fatherGroup), row3);
}

QList<QLineEdit*> StudentFrame::boxes() const
{
    // kInBoxOrder must match this list entry for entry, since values() and show() pair them by
    // index: txtdate is fourth here and brithdate fourth there. A box added here alone would make
    // both loops read past the end of that array.
    return {txtid, txtlnam, txtfnam, txtdate, txtfader, txtbase, txtvdate, txtcod};
}

namespace {

// The values of a student in the order of the frame's boxes.
std::optional<QString> StudentValues::*const kInBoxOrder[] = {
    &StudentValues::sid,   &StudentValues::lname, &StudentValues::fname, &StudentValues::brithdate,
    &StudentValues::fader, &StudentValues::bid,   &StudentValues::vdate, &StudentValues::code,
};

}  // namespace

StudentValues StudentFrame::values() const
{
    StudentValues student;
    const QList<QLineEdit*> from = boxes();
    // Every member ends up present: an empty box gives an empty string, not an absent value, so
    // what this returns can always go back through show().
    for (int i = 0; i < from.size(); ++i) student.*kInBoxOrder[i] = from[i]->text();
    return student;
}

void StudentFrame::show(const StudentValues& student) const
{
    const QList<QLineEdit*> to = boxes();
    for (int i = 0; i < to.size(); ++i) {
        const std::optional<QString>& value = student.*kInBoxOrder[i];
        // Only an absent value throws; an empty string is written and clears its box. If fname is
        // absent, txtid and txtlnam already show the new student while the other six boxes still
        // show the old one.
        if (!value) throw std::runtime_error("a student value no box can show: " + to[i]->objectName().toStdString());
        to[i]->setText(*value);
    }
}

ListFrame addListFrame(QWidget* window, const QString& frameName, const QString& caption, int left, int top, int width,
                       int height, const QString& gridName, const QList<forms::GridColumn>& columns)
{
    QGroupBox* frame = forms::addFrame(window, frameName, caption, left, top, width, height);
    frame->setFont(forms::vbFont(QStringLiteral("Tahoma"), 9, true));
    auto* grid = new forms::DataGrid(frame, gridName, columns);
    // A Qt child takes over its parent's font, so without a font of its own the grid would follow
    // the bold one of the frame.
    grid->setFont(forms::vbFont());
    // The 420 is the 300 above the grid plus 120 beneath it: a frame 3000 high gets a grid 2580
    // high.
    forms::placeTwips(grid, 120, 300, width - 240, height - 420);
    forms::setAccessibleCaption(grid, caption);
    return {frame, grid};
}

NavigationBar::NavigationBar(QWidget* parent, const QString& name, int left, int top, int width, int height)
    : QFrame(parent)
{
    setObjectName(name);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Sunken);
    // The control's own colours, not those of the frame it stands in.
    QPalette own = palette();
    // Child widgets inherit palette changes from their parent, so the three text roles are taken
    // from the application's palette and set here explicitly.
    const QPalette app = QApplication::palette();
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Text})
        own.setColor(role, app.color(role));
    setPalette(own);
    // In a right-to-left window the bar runs from the right: first and previous at the right
    // edge pointing right, next and last at the left pointing left. The marks around each
    // glyph pair keep it in the order drawn here whatever the reading direction.
    auto glyphs = [](const char16_t* text) { return QChar(0x200E) + QString::fromUtf16(text) + QChar(0x200E); };
    // A QHBoxLayout follows the reading direction, so the order of the addWidget calls below
    // decides the places: what is added first stands at the right in a right-to-left window.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);
    auto button = [&](const QString& objectName, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(objectName);
        b->setText(text);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        b->setAutoRaise(false);
        // The buttons never take the keyboard focus, so a click or the Tab key leaves it in the
        // field being edited.
        b->setFocusPolicy(Qt::NoFocus);
        row->addWidget(b);
        return b;
    };
    button(QStringLiteral("first"), glyphs(u"\u25B6|"), QStringLiteral("اولين"));
    button(QStringLiteral("previous"), glyphs(u"\u25B6"), QStringLiteral("قبلي"));
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("caption"));
    // Plain text keeps a name with markup characters in it from being drawn as rich text.
    m_caption->setTextFormat(Qt::PlainText);
    m_caption->setText(name);
    m_caption->setFont(forms::vbFont(QStringLiteral("MS Sans Serif"), 8.25));
    m_caption->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    m_caption->setContentsMargins(4, 0, 4, 0);
    // The caption alone has a stretch factor, so it takes the spare width and pushes the next two
    // buttons to the far end.
    row->addWidget(m_caption, 1);
    button(QStringLiteral("next"), glyphs(u"\u25C0"), QStringLiteral("بعدي"));
    button(QStringLiteral("last"), glyphs(u"|\u25C0"), QStringLiteral("آخرين"));
    forms::placeTwips(this, left, top, width, height);
}

}  // namespace grades
