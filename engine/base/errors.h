#pragma once

#include <QString>

#include <exception>
#include <utility>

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

/// Shows the uniform "Application Error" report and waits until it is dismissed.
class ErrorReporter {
public:
    virtual ~ErrorReporter() = default;
    virtual void reportError(const QString& text) = 0;
};

/// Passes reports on to another reporter and counts them.
class CountingReporter : public ErrorReporter {
public:
    CountingReporter(ErrorReporter& target, int& count)
        : m_target(target)
        , m_count(count)
    {
    }
    void reportError(const QString& text) override
    {
        ++m_count;
        m_target.reportError(text);
    }

private:
    ErrorReporter& m_target;
    int& m_count;
};

/// The address every error report asks the user to write to (a setting of the build).
QString supportAddress();

/// The full text of an error report for a failure at `line` of the procedure at `location`.
QString errorReportText(const QString& description, const QString& location, int line);

/// The location texts of the reporting procedures.
namespace location {
inline constexpr char16_t formLoad[] = u"in Corvix2021/08/31.Form1.Form_Load ";
inline constexpr char16_t startExtracting[] = u"in Corvix2021/08/31.Form1.PushButton1_Click ";
inline constexpr char16_t clearFilter[] = u"in Corvix2021/08/31.Form1.PushButton2_Click ";
inline constexpr char16_t addFolder[] = u"in Corvix2021/08/31.Form1.PushButton3_Click ";
inline constexpr char16_t addFiles[] = u"in Corvix2021/08/31.Form1.PushButton4_Click ";
inline constexpr char16_t clearList[] = u"in Corvix2021/08/31.Form1.PushButton7_Click ";
inline constexpr char16_t loadSamples[] = u"in Corvix2021/08/31.Form1.PushButton8_Click ";
inline constexpr char16_t mp3Example[] = u"in Corvix2021/08/31.Form1.PushButton9_Click ";
inline constexpr char16_t jpgExample[] = u"in Corvix2021/08/31.Form1.PushButton10_Click ";
inline constexpr char16_t outputFolder[] = u"in Corvix2021/08/31.Form1.PushButton11_Click ";
inline constexpr char16_t extractMeta[] = u"in Corvix2021/08/31.Form1.ExtractMeta ";
inline constexpr char16_t folderWalk[] = u"in Tessaly2021/08/31.AddFolder.GetSubDirectories2016 ";
} // namespace location

/// One call of a reporting procedure: it numbers its steps, and a failing step is
/// reported with the procedure's location and the step's line, then the procedure goes
/// on with the next step. The current line starts at 0 and stays that of the last
/// numbered step reached.
class Procedure {
public:
    Procedure(QString location, ErrorReporter* reporter)
        : m_location(std::move(location))
        , m_reporter(reporter)
    {
    }

    /// Runs the numbered step `line`; true when it did not fail.
    template <typename Body>
    bool step(int line, Body&& body)
    {
        m_line = line;
        return guard(std::forward<Body>(body));
    }

    /// Runs statements that belong to the current step, under its line.
    template <typename Body>
    bool guard(Body&& body)
    {
        bool ok = false;
        return attempt([&] { body(); ok = true; }) && ok;
    }

    /// A numbered if-else test. A test that fails is reported and counts as holding,
    /// so execution goes on with the first step of the branch taken when it holds.
    template <typename Condition>
    bool test(int line, Condition&& condition)
    {
        m_line = line;
        bool holds = true;
        attempt([&] { holds = condition(); });
        return holds;
    }

    /// Reports a failure of the current step found without an exception.
    void report(const QString& description);

    int line() const { return m_line; }
    void setLine(int line) { m_line = line; }
    const QString& location() const { return m_location; }

private:
    // Runs the body; a failure is reported. False when it failed.
    template <typename Body>
    bool attempt(Body&& body)
    {
        try {
            body();
            return true;
        } catch (const Failure& failure) {
            report(failure.description());
        } catch (const std::exception& error) {
            report(QString::fromLocal8Bit(error.what()));
        }
        return false;
    }

    QString m_location;
    ErrorReporter* m_reporter;
    int m_line = 0;
};

} // namespace corvane
