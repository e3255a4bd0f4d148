/*
 * Builds the exception that carries a step's error text, and sorts errno values by whether another
 * file name could help.
 */
#include "engine/base/failure.h"

#include <cerrno>
#include <utility>

namespace corvane {

// m_what is encoded from the member, not from the moved-from parameter, so m_description must stay
// declared first; what() points into m_what.
Failure::Failure(QString description, Kind kind)
    : m_description(std::move(description))
    , m_what(m_description.toUtf8())
    , m_kind(kind)
{
}

Failure::Kind writeFailureKind(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EROFS:
    case EFBIG:
        return Failure::Kind::NoRoom;
    case EISDIR:
    case EACCES:
    case EPERM:
    case EBUSY:
    case ETXTBSY:
    case EEXIST:
        return Failure::Kind::NameInUse;
    default:
        return Failure::Kind::Other;
    }
}

} // namespace corvane
