/*
 * Holds three process-wide globals and sets them back to zero and empty.
 */
#include "data_access/module1.h"

qint16 gCallerFlag = 0;
qint16 gStudentFromMenu = 0;
QByteArray gPhotoBytes;

namespace data {
void resetModule1()
{
    gCallerFlag = 0;
    gStudentFromMenu = 0;
    gPhotoBytes.clear();
}
}  // namespace data
