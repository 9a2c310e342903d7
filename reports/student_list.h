#pragma once
// DataReport1: the list of every registered student, one line each, ending with their
// number. Its rows are DataEnvironment1's Command1, read when the report opens.
#include "reports/engine/paginator.h"
#include "reports/engine/preview_window.h"

#include <memory>

namespace reports {

class DataReport1 : public engine::ReportPreview {
    Q_OBJECT
public:
    // Reads Command1 afresh and lays the list out. Throws data::StoreError; then no window
    // is left behind.
    explicit DataReport1(const engine::PrintContext& context = {});

    static std::shared_ptr<const engine::ReportLayout> layout();

    engine::SheetLayout sheet() const override;

private:
    DataReport1(std::shared_ptr<const engine::RowSet> rows, const engine::PrintContext& context);
};

}  // namespace reports
