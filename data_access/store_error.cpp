/*
 * Builds the exception that carries a kind, a sentence for the clerk and the engine's detail; of()
 * picks the sentence from the kind.
 */
#include "data_access/store_error.h"

#include "data_access/store_messages.h"

namespace data {

// The base class is initialized first, so what() is put together from both strings before they are
// moved into the members.
StoreError::StoreError(Kind kind, QString message, QString detail)
    : std::runtime_error((message + (detail.isEmpty() ? QString() : " (" + detail + ")")).toStdString()), m_kind(kind),
      m_message(std::move(message)), m_detail(std::move(detail))
{
}

StoreError StoreError::of(Kind kind, QString detail)
{
    QString message;
    // There is no default, so a compiler can warn when a new Kind lacks a sentence. Missing and
    // Damaged get an empty path here, so their sentences name no file.
    switch (kind) {
    case Kind::Missing: message = messages::databaseMissing(QString()); break;
    case Kind::Damaged: message = messages::databaseDamaged(QString()); break;
    case Kind::NotANumber: message = messages::wrongType(); break;
    case Kind::Refused: message = messages::refused(); break;
    case Kind::NoSuchTable: message = messages::tableOrQueryMissing(); break;
    case Kind::Duplicate: message = messages::duplicateKey(); break;
    case Kind::WrongType: message = messages::wrongType(); break;
    case Kind::NothingChanged: message = messages::rowGone(); break;
    case Kind::Busy: message = messages::databaseBusy(); break;
    case Kind::DiskFull: message = messages::diskFull(); break;
    case Kind::ReadOnly: message = messages::readOnly(); break;
    case Kind::IoFailed: message = messages::ioFailed(); break;
    case Kind::Unreachable: message = messages::serverUnreachable(); break;
    }
    return StoreError(kind, message, std::move(detail));
}

}  // namespace data
