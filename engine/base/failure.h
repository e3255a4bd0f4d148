#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace corvane {

/// A failing step's run-time error: its one-line description.
class Failure : public std::exception {
public:
    /// What a caller can do about a failure to write a file.
    enum class Kind {
        Other,
        NoRoom,      ///< the disk is full, over quota or read-only: no other name can help
        NameInUse,   ///< something at that very name is in the way: another name may help
    };

    explicit Failure(QString description, Kind kind = Kind::Other);
    const QString& description() const { return m_description; }
    Kind kind() const { return m_kind; }
    const char* what() const noexcept override { return m_what.constData(); }

private:
    QString m_description;
    QByteArray m_what;
    Kind m_kind;
};

/// The kind of a failed write with the system's error number `error`.
Failure::Kind writeFailureKind(int error);

} // namespace corvane
