#pragma once
// Where the school's records live: the folder of the database file (the restore's safety
// copies go beside it) and the server conf that moves the records to a PostgreSQL server.
// The program and its tools share this one rule, decided by where the program itself is:
//
//   the Debian package's program folder   records /var/lib/vorlan1 (one for the whole machine,
//     /usr/lib/vorlan1                    group vorlan1 may write them)
//                                         conf    /etc/vorlan1/server.conf
//   on Windows, a folder that the setup    records %ProgramData%\Vorlan1 (one for the whole
//     program installed (it holds                 machine, the Users group may write them;
//     installed.txt)                              never under Program Files)
//                                         conf    %ProgramData%\Vorlan1\server.conf
//   any other folder: a portable one      records <program folder>/data
//                                         conf    <program folder>/data/server.conf
//
// Another installed place is one more case in recordsPlace(), beside the Debian one.
#include <QString>

namespace data {

struct RecordsPlace {
    QString folder;  // DataBase.mdb and its safety copies
    QString serverConf;  // when it names a server, the records live there instead
    bool installed = false;  // an installed program, not a portable folder
};

// The program folder that the Debian package installs.
inline constexpr char kDebianProgramFolder[] = "/usr/lib/vorlan1";

// The file the Windows setup program writes into the program folder it installs.
inline constexpr char kInstalledMarker[] = "installed.txt";

// The place of the records of a program run from programFolder.
RecordsPlace recordsPlace(const QString& programFolder);

}  // namespace data
