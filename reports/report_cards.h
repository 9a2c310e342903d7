#pragma once
// The report cards: the class report card DataReport2 (every student's grades, one block
// per student, from DataEnvironment1's Command2) and the individual report card DataReport3
// (one student's grades, filled by the grade sheet each time it prints).
//
// The grade sheet prints a student's card like this:
//
//     reports::DataReport3* card = reports::DataReport3::instance();
//     card->setStudent({sid, lname, fname, code, bid, fader});  // as the sheet shows them
//     card->setDataSource(Adodc4);   // a copy of its rows: Cid, booknam, vahed, No, name
//     card->showReport();            // lays the card out and shows it without waiting
#include "reports/engine/paginator.h"
#include "reports/engine/preview_window.h"
#include "reports/engine/row_set.h"

#include <QHash>
#include <memory>

namespace data {
class GridSource;
}

namespace reports {

class DataReport2 : public engine::ReportPreview {
    Q_OBJECT
public:
    // Reads Command2 afresh and lays the card out. Throws data::StoreError (a missing
    // database or Query1); then no window is left behind. In the file, a card of more lines
    // than its first pages hold shows those pages from the first rows at once; the rest is
    // measured on a thread of its own (a read-only connection counts each student's lines,
    // under the progress and the cancel of the window's bar) and shown when it is whole.
    // The whole card keeps where each page starts, never its lines: each page shown, printed
    // or exported reads its lines again from the file by student (data::CardLines). A page
    // read after the records were written makes the card again.
    DataReport2();
    ~DataReport2() override;

    static std::shared_ptr<const engine::ReportLayout> layout();

    engine::SheetLayout sheet() const override;

protected:
    void cancelLoading() override;
    void completeLoading() override;
    void documentOutdated() override;

private:
    struct FirstRows;
    explicit DataReport2(FirstRows first);
    void startReading();
    void stopReading();
    void applyReading();
    struct Reading;
    std::unique_ptr<Reading> m_reading;
    engine::PrintContext m_context;
    int m_wantedPage = -1;  // made again: the page to come back to once the card is whole
};

// The student a card is printed for, each value as the grade sheet shows it.
struct CardStudent {
    QString sid;  // lblid
    QString lname;  // lbllnam
    QString fname;  // lblfnam
    QString code;  // lblcod
    QString bid;  // lblbid
    QString fader;  // lblfader
};

class DataReport3 : public engine::ReportPreview {
    Q_OBJECT
public:
    DataReport3();

    // The loaded card, built (and the reports registered) when it is not loaded.
    static DataReport3* instance();

    // The window's own caption, as for every window.
    using forms::Form::setCaption;
    // The student of the card: the six value labels of Section2 print it. Takes effect at
    // the next showReport().
    void setStudent(const CardStudent& student);
    // The run-time caption of a label, found by section and control name. Returns false
    // when the layout has no label of that name there. Takes effect at the next showReport().
    bool setCaption(const QString& section, const QString& control, const QString& text);
    QString labelCaption(const QString& section, const QString& control) const;

    // The card's lines: a copy of the rows of the source as they are now (columns Cid,
    // booknam, vahed, No and name, in any letter case).
    void setDataSource(const data::GridSource& source);

    // Lays the card out from the captions and rows set and shows it without waiting; an
    // open card is redrawn and brought to the front.
    void showReport();

    static std::shared_ptr<const engine::ReportLayout> layout();

    engine::SheetLayout sheet() const override;

private:
    std::shared_ptr<engine::ReportLayout> m_layout;  // this card's captions
    engine::RowSet m_rows;
    engine::PrintContext m_context;  // today, in the system's locale
};

}  // namespace reports
