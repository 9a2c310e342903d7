#pragma once
// DataEnvironment1: the rows of the two reports that are bound to their data ahead of
// time. Each command runs afresh on the program's one connection, reads every row and
// finishes its statement before it returns; nothing is written through it.
//
//   Command1  every student, in the order the database returns the table's rows
//             (DataReport1, the student list);
//   Command2  all of Query1, one row per grade, the rows of each student together
//             (DataReport2, the class report card).
#include "reports/engine/row_set.h"

#include <QString>

namespace reports {

class DataEnvironment1 {
public:
    // Each throws data::StoreError: a database that cannot be opened, a missing table or
    // a missing Query1.
    static engine::RowSet Command1();
    static engine::RowSet Command2();
    // The first `lines` rows of Command2 (all of them when there are fewer), as it orders them.
    static engine::RowSet Command2First(int lines);
    // Command2's statement for a connection of the file's own (empty on a server).
    static QString command2InKeyOrder();
    // A command by the report's data member ("Command1", "Command2").
    static engine::RowSet command(const QString& dataMember);
};

}  // namespace reports
