/*
 * Shows a table's rows for choosing one and passes the chosen code and title to the window that
 * asked. pickFor() shows the picker and registers a receiver; a row pick then runs pick(), which
 * gives the values to that receiver, and showPick() writes them into the window. The two windows
 * at the end supply only their sizes, captions, columns and table.
 */
#include "screens/reference/pickers.h"

#include "data_access/grid_source.h"
#include "forms/controls.h"
#include "forms/data_grid.h"
#include "forms/guard.h"
#include "forms/twips.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace reference {

void showPick(forms::Form& window, QLineEdit& codeBox, QLabel& titleLabel, const CodeAndTitle& pick, bool focusBox)
{
    codeBox.setText(QString::number(pick.code));
    titleLabel.setText(pick.title);
    // A hidden window still gets the texts, but it is neither brought forward nor given the focus.
    if (!window.isVisible()) return;
    window.raise();
    window.activateWindow();
    if (focusBox) codeBox.setFocus(Qt::OtherFocusReason);
}

CodePicker* pickFor(forms::Form& window, const QString& pickerName, QLineEdit& codeBox, QLabel& titleLabel,
                    bool focusBox)
{
    // The cast also gives nullptr when the form shown under this name is no CodePicker; no
    // receiver is set then.
    auto* picker = qobject_cast<CodePicker*>(forms::show(pickerName));
    if (!picker) return nullptr;
    // The boxes are the window's own: the hand-over calls only while the window stays loaded.
    picker->reportTo(&window, [&window, &codeBox, &titleLabel, focusBox](const CodeAndTitle& pick) {
        showPick(window, codeBox, titleLabel, pick, focusBox);
    });
    return picker;
}

CodePicker::CodePicker(const QString& name, const QString& codeColumn, const QString& titleColumn)
    : forms::Form(name), m_codeColumn(codeColumn), m_titleColumn(titleColumn)
{
}

void CodePicker::addList(QSize frameSize, QSize gridSize, const QList<forms::GridColumn>& columns, const QString& table)
{
    Frame1 =
        forms::addFrame(this, QStringLiteral("Frame1"), QString(), 120, 120, frameSize.width(), frameSize.height());
    DataGrid1 = new forms::DataGrid(Frame1, QStringLiteral("DataGrid1"), columns);
    forms::placeTwips(DataGrid1, 120, 240, gridSize.width(), gridSize.height());
    // The grid takes the window's caption as it is now, so a derived constructor has to call
    // setCaption() before addList().
    forms::setAccessibleCaption(DataGrid1, caption());
    Adodc1 = forms::addGridSource(this, QStringLiteral("Adodc1"), DataGrid1);
    Adodc1->setRecordSource(table);
    forms::guarded([this] { Adodc1->refresh(); });
    // Connected after the first read, so a rowPicked sent while the list fills cannot start a pick
    // and close the picker.
    connect(DataGrid1, &forms::DataGrid::rowPicked, this, [this] { pick(); });
}

void CodePicker::pick()
{
    forms::guarded([this] {
        // This return leaves only the inner lambda: with an empty list or no window to report to,
        // nothing is handed over, yet unloadForm() below still closes the picker.
        if (Adodc1->recordCount() == 0 || !reportsTo()) return;
        // The picked row's values by column name, not the grid's cells.
        m_handOver.give({Adodc1->field(m_codeColumn).toLongLong(), Adodc1->fieldText(m_titleColumn)});
    });
    unloadForm();
}

}  // namespace reference

Frm_base::Frm_base() : CodePicker(QStringLiteral("Frm_base"), QStringLiteral("Bid"), QStringLiteral("basename"))
{
    setTwipsSize(3600, 4890);
    setCaption(QStringLiteral("انتخاب پايه تحصيلي"));
    // Bid and basename repeat the names given to CodePicker above, which pick() reads by; the
    // order of the columns matters only to the display. The grid is 240 twips narrower than its
    // frame, 120 at each side.
    addList({3375, 4695}, {3135, 4215},
            {{QStringLiteral("کد پايه تحصيلي"), QStringLiteral("Bid")},
             {QStringLiteral("عنوان پايه تحصيلي"), QStringLiteral("basename")}},
            QStringLiteral("Tbl_base"));
}

Frm_listBook::Frm_listBook()
    : CodePicker(QStringLiteral("Frm_listBook"), QStringLiteral("Cid"), QStringLiteral("booknam"))
{
    setTwipsSize(5670, 5700);
    setCaption(QStringLiteral("انتخاب درس"));
    // The vahed column is there for the reader only: a pick hands over just Cid and booknam.
    addList({5415, 5175}, {5175, 4815},
            {{QStringLiteral("کد درس"), QStringLiteral("Cid")},
             {QStringLiteral("نام درس"), QStringLiteral("booknam")},
             {QStringLiteral("تعداد واحد"), QStringLiteral("vahed")}},
            QStringLiteral("Tbl_lessen"));
}
