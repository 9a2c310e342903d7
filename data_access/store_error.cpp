#include "data_access/store_error.h"

namespace data {

StoreError::StoreError(Kind kind, QString message, QString detail)
    : std::runtime_error((message + (detail.isEmpty() ? QString() : " (" + detail + ")")).toStdString()),
      m_kind(kind), m_message(std::move(message)), m_detail(std::move(detail))
{
}

} // namespace data
