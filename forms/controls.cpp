#include "forms/controls.h"

#include "forms/twips.h"

#include "data_access/grid_source.h"
#include "forms/data_grid.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QStyle>

#include <limits>

namespace forms {

QColor vbColor(quint32 value)
{
    // The low byte is then an index: 0x8000000F gives 15, the Button colour. Indexes without a
    // case fall back to Window. The palette is read at the call, so colours already taken do not
    // follow a later palette change.
    if (value & 0x80000000u) {
        const QPalette p = QApplication::palette();
        switch (value & 0xFF) {
        case 5: return p.color(QPalette::Base);  // window background
        case 8: return p.color(QPalette::Text);  // window text
        case 12: return p.color(QPalette::Dark);  // application workspace
        case 13: return p.color(QPalette::Highlight);  // highlighted items
        case 14: return p.color(QPalette::HighlightedText);
        case 15: return p.color(QPalette::Button);  // button face
        case 16: return p.color(QPalette::Dark);  // button shadow
        case 18: return p.color(QPalette::ButtonText);
        case 20: return p.color(QPalette::Light);  // button highlight
        default: return p.color(QPalette::Window);
        }
    }
    // Red is the lowest byte, the reverse of Qt's own 0xRRGGBB: 0x0080FFFF gives red 255, green
    // 255, blue 128.
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

QFont vbFont(const QString& face, double points, bool bold)
{
    QFont f(face);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Labels draw their text with WindowText, line edits with Text and buttons with ButtonText, so
// setting all three serves any of them. Starting from the widget's own palette keeps its other
// roles.
void setForeColor(QWidget* widget, quint32 color)
{
    QPalette p = widget->palette();
    const QColor c = vbColor(color);
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    widget->setPalette(p);
}

void setBackColor(QWidget* widget, quint32 color)
{
    QPalette p = widget->palette();
    const QColor c = vbColor(color);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Window, c);
    widget->setPalette(p);
    // A plain label paints no background by itself, so without this its Window colour would not
    // show.
    widget->setAutoFillBackground(true);
}

namespace {

// A label that ends a one-line text too long for its width with «…» instead of cutting it
// mid-letter; the full text stays its text, and shows as its tool tip while it is cut.
class Label : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        const QString shown = shownText(this);
        const QString tip = shown == text() ? QString() : text();
        if (toolTip() != tip) setToolTip(tip);
        if (shown == text()) {
            QLabel::paintEvent(event);
            return;
        }
        QPainter painter(this);
        drawFrame(&painter);
        const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
        style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                              isEnabled(), shown, foregroundRole());
    }
};

}  // namespace

QString shownText(const QLabel* label)
{
    const QString text = label->text();
    if (label->wordWrap() || label->textFormat() != Qt::PlainText || text.contains(QLatin1Char('\n'))) return text;
    const int room = label->contentsRect().width() - 2 * label->margin();
    const QFontMetrics metrics = label->fontMetrics();
    if (metrics.horizontalAdvance(text) <= room) return text;
    // The text's end (its left side in Persian) gives way, at the last blank that leaves
    // whole words, else mid-word (the toolkit then keeps the last letter's joining form).
    const QString elided = metrics.elidedText(text, Qt::ElideRight, room);
    QString kept = elided;
    while (!kept.isEmpty() && (kept.back() == QChar(0x2026) || kept.back() == QChar(0x200D))) kept.chop(1);
    if (!text.startsWith(kept) || kept.size() >= text.size() || text.at(kept.size()).isSpace()) return elided;
    const int blank = kept.lastIndexOf(QLatin1Char(' '));
    if (blank <= 0) return elided;
    return kept.left(blank).trimmed() + QChar(0x2026);
}

QLabel* addLabel(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width, int height,
                 quint32 color, const QFont& font)
{
    auto* label = new Label(parent);
    label->setObjectName(name);
    // Captions and the names that pickers write into labels are text, never markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(caption);
    label->setFont(font);
    label->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignTop);
    setForeColor(label, color);
    if (width > 0 && height > 0) {
        placeTwips(label, left, top, width, height);
    } else {
        label->adjustSize();
        label->move(twips(left), twips(top));
    }
    return label;
}

// QLineEdit otherwise stops at 32767 characters and cuts longer text.
void takeTextWhole(QLineEdit* box) { box->setMaxLength(std::numeric_limits<int>::max()); }

void alignRight(QLineEdit* box) { box->setAlignment(Qt::AlignRight | Qt::AlignAbsolute | Qt::AlignVCenter); }

QLineEdit* addTextBox(QWidget* parent, const QString& name, int left, int top, int width, int height, const QFont& font)
{
    auto* box = new QLineEdit(parent);
    box->setObjectName(name);
    box->setFont(font);
    takeTextWhole(box);
    alignRight(box);
    placeTwips(box, left, top, width, height);
    return box;
}

QPushButton* addButton(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                       int height, const QFont& font)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setFont(font);
    // In a dialog, an auto-default button that has the focus is pressed by Enter; here Enter does
    // not press it unless it is made the default.
    button->setAutoDefault(false);
    placeTwips(button, left, top, width, height);
    return button;
}

namespace {

// A frame as the layouts draw it: an etched line whose top runs through the middle of the
// caption (or along the frame's top edge when there is none), the caption at the reading
// start with the line broken behind it. The children's twips places count from the frame's
// top, so everything the layout puts below the caption lies inside the line.
class Frame : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    // Replaces QGroupBox's painting entirely. The line comes first, clipped around the caption,
    // and the clip must be restored before the caption is drawn or it would be cut away.
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QFontMetrics metrics = fontMetrics();
        const int top = frameLineTop(this);
        QRect caption;
        if (!title().isEmpty()) {
            // With a frame 200 pixels wide and a title 50 wide, the caption is 54 wide and starts
            // at 138 when reading right to left, at 8 otherwise.
            const int width = metrics.horizontalAdvance(title()) + 4;
            caption = QRect(isRightToLeft() ? this->width() - 8 - width : 8, 0, width, metrics.height());
        }
        painter.save();
        if (caption.isValid()) painter.setClipRegion(QRegion(rect()).subtracted(caption));
        // Two pixels are held back for the light copy shifted by one. In a frame 100 by 60 with
        // top 6, the dark outline ends at x 98, y 58 and the light one at 99, 59, the last pixels
        // inside.
        const QRect line(0, top, width() - 2, height() - top - 2);
        painter.setPen(palette().color(QPalette::Dark));
        painter.drawRect(line);
        painter.setPen(palette().color(QPalette::Light));
        painter.drawRect(line.translated(1, 1));
        painter.restore();
        if (caption.isValid()) {
            painter.setPen(palette().color(QPalette::WindowText));
            painter.drawText(caption, Qt::AlignCenter, title());
        }
    }
};

}  // namespace

// Frame paints its line at this height, so positions worked out from it agree with the drawing. An
// ascent of 11 gives 6.
int frameLineTop(const QGroupBox* frame)
{
    if (frame->title().isEmpty()) return 0;
    // Through the middle of the caption's letters.
    return (frame->fontMetrics().ascent() + 1) / 2;
}

QGroupBox* addFrame(QWidget* parent, const QString& name, const QString& caption, int left, int top, int width,
                    int height, quint32 color)
{
    auto* frame = new Frame(caption, parent);
    frame->setObjectName(name);
    frame->setFont(vbFont());
    // Only the caption's role changes; the etched line keeps the palette's Dark and Light.
    QPalette p = frame->palette();
    p.setColor(QPalette::WindowText, vbColor(color));
    frame->setPalette(p);
    placeTwips(frame, left, top, width, height);
    return frame;
}

QComboBox* addComboBox(QWidget* parent, const QString& name, int left, int top, int width, int height,
                       const QFont& font)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setFont(font);
    // Comes before the completer and line edit steps, since a combo box has a line edit only while
    // editable.
    combo->setEditable(true);
    // Pressing Enter on typed text does not add it to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // What is typed is kept as typed: no completion from the list fills in the rest.
    combo->setCompleter(nullptr);
    if (combo->lineEdit()) {
        takeTextWhole(combo->lineEdit());
        alignRight(combo->lineEdit());
    }
    placeTwips(combo, left, top, width, height);
    return combo;
}

// Zero leaves the colour alone, so plain black cannot be asked for here. Read-only stops typing,
// but code can still set the text and the clerk can select and copy it.
void lockBox(QLineEdit* box, quint32 backColor)
{
    box->setReadOnly(true);
    if (backColor) {
        QPalette p = box->palette();
        p.setColor(QPalette::Base, vbColor(backColor));
        box->setPalette(p);
    }
}

void labelFor(QLabel* label, QWidget* box)
{
    label->setBuddy(box);
    // The name is copied once; if the label's text changes later, this has to be called again.
    box->setAccessibleName(label->text().trimmed());
}

void setAccessibleCaption(QWidget* widget, const QString& caption) { widget->setAccessibleName(caption.trimmed()); }

// The label sits labelDrop twips below the box's top to line up with its text: top 100 puts it at
// 145 by default. Linking comes last because it needs both widgets and the caption.
QLineEdit* addLabelledBox(QWidget* parent, const QString& labelName, const QString& caption, const QString& boxName,
                          int labelLeft, int labelWidth, int boxLeft, int boxWidth, int top,
                          const LabelledBoxStyle& style)
{
    QLineEdit* box = addTextBox(parent, boxName, boxLeft, top, boxWidth, style.boxHeight, style.boxFont);
    QLabel* label =
        addLabel(parent, labelName, caption, labelLeft, top + style.labelDrop, labelWidth, style.labelHeight);
    labelFor(label, box);
    return box;
}

data::GridSource* addGridSource(QObject* owner, const QString& name, DataGrid* grid)
{
    auto* source = new data::GridSource(owner);
    source->setObjectName(name);
    // Binding passes the grid's fields to the source and refreshes the grid at once. The owner,
    // not the grid, controls the source's lifetime.
    if (grid) grid->setDataSource(source);
    return source;
}

}  // namespace forms
