#pragma once
// The two pickers: Frm_base lists the grade levels (Tbl_base) for the courses window and the
// student registration window; Frm_listBook lists the courses (Tbl_lessen) for the teachers
// window. The window that opens a picker says what to do with a pick (reportTo); a pick hands
// that window the row's code and title and closes the picker. Each list is read once, when
// the picker opens.
#include "forms/data_grid.h"
#include "forms/form.h"
#include "forms/hand_over.h"

#include <QSize>

class QGroupBox;
class QLabel;
class QLineEdit;

namespace data {
class GridSource;
}

namespace reference {

// A picked grade level (Bid, basename) or course (Cid, booknam).
struct CodeAndTitle {
    qint64 code = 0;
    QString title;
};

// What the windows that ask for a code do with the pick: the code in their code box, the
// title in their title label; a shown window comes to the front, so that its activation
// steps run, and with focusBox the code box takes the focus.
void showPick(forms::Form& window, QLineEdit& codeBox, QLabel& titleLabel, const CodeAndTitle& pick, bool focusBox);

class CodePicker;
// What their "..." button does: the picker loaded under `pickerName` shown, its next pick
// shown in `window` as showPick does. Returns the picker; nullptr when it could not be shown.
CodePicker* pickFor(forms::Form& window, const QString& pickerName, QLineEdit& codeBox, QLabel& titleLabel,
                    bool focusBox);

// A picker of one row of a table, by its code and title columns.
class CodePicker : public forms::Form {
    Q_OBJECT
public:
    using Receiver = forms::HandOver<CodeAndTitle>::Receiver;

    // Where the next pick goes: to `receive`, for as long as `window` stays loaded. An open
    // picker serves the window that asked last; a window closed meanwhile gets nothing (it
    // is never built anew for a pick), and a picker nobody asked only closes.
    void reportTo(forms::Form* window, Receiver receive) { m_handOver.set(window, std::move(receive)); }
    forms::Form* reportsTo() const { return m_handOver.window(); }

    QGroupBox* Frame1;
    forms::DataGrid* DataGrid1;
    data::GridSource* Adodc1;

protected:
    CodePicker(const QString& name, const QString& codeColumn, const QString& titleColumn);
    // The picker's one uncaptioned frame Frame1, at 120, 120 twips, filled by the list
    // DataGrid1 of `columns` at 120, 240 inside it (sizes in twips) and named for screen
    // readers by the window's caption. Reads the table, once: not again while the picker
    // stays open.
    void addList(QSize frameSize, QSize gridSize, const QList<forms::GridColumn>& columns, const QString& table);

private:
    void pick();

    QString m_codeColumn;
    QString m_titleColumn;
    forms::HandOver<CodeAndTitle> m_handOver;
};

}  // namespace reference

// Frm_base: the grade levels, for Form1 and Frm_Student.
class Frm_base : public reference::CodePicker {
    Q_OBJECT
public:
    Frm_base();
};

// Frm_listBook: the courses, for Frm_f.
class Frm_listBook : public reference::CodePicker {
    Q_OBJECT
public:
    Frm_listBook();
};
