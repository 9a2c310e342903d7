#pragma once
// The page model: a finished report as a list of pages of positioned items. Positions are
// in twips from the top-left corner of the paper. Renderers only walk these items.
#include "reports/engine/report_layout.h"

#include <QRect>
#include <QString>
#include <QVector>
#include <memory>

namespace reports::engine {

struct PageItem {
    enum Kind { Text, Line, Rect };
    Kind kind = Text;
    QRect rect;  // twips on the paper; a Line runs from topLeft by size
    QString text;  // Text: what prints, placeholders already replaced
    const Control* control = nullptr;  // the layout control it comes from (font, colour, ...)
    const Section* section = nullptr;  // the section it was printed in

    QString name() const { return control ? control->name : QString(); }
    QString sectionName() const { return section ? section->name : QString(); }
};

struct Page {
    int number = 0;  // counting from 1
    QVector<PageItem> items;

    // The items printed from the control of that name, in printing order.
    QVector<const PageItem*> itemsNamed(const QString& control) const;
    // The text of the first item of that control; empty when it is not on the page.
    QString textOf(const QString& control) const;
    bool has(const QString& control) const;
};

struct PageModel {
    std::shared_ptr<const ReportLayout> layout;  // keeps the items' controls alive
    QVector<Page> pages;
    int paperWidth = 0, paperHeight = 0;  // twips

    int pageCount() const { return pages.size(); }
    QString caption() const { return layout ? layout->caption : QString(); }
    // Every item of the control of that name on all pages, in printing order.
    QVector<const PageItem*> itemsNamed(const QString& control) const;
};

}  // namespace reports::engine
