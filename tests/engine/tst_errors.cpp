/*
 * Checks the wording of an error report and how Procedure turns exceptions into such reports.
 * Procedure runs each numbered step as a callable, catches what it throws, passes the text to the
 * reporter and carries on with the next step.
 */
#include "engine/base/errorreport.h"
#include "engine/base/errorreporter.h"
#include "engine/base/failure.h"
#include "engine/base/procedure.h"

#include <QTest>

#include <stdexcept>

using namespace corvane;

namespace {

// Keeps the reports in order of arrival, so a test can match each one to the step that caused it.
class RecordingReporter : public ErrorReporter {
public:
    void reportError(const QString& text) override { reports.append(text); }
    QStringList reports;
};

} // namespace

class TestErrors : public QObject {
    Q_OBJECT

private slots:
    void reportText()
    {
        QCOMPARE(errorReportText(QStringLiteral("File not found"), QString::fromUtf16(location::formLoad), 106),
            QStringLiteral("File not found\r\nin Corvix2021/08/31.Form1.Form_Load at line 106\r\r"
                           "Please email screenshot of this message to ")
                + supportAddress());
        QVERIFY(supportAddress().contains(u'@'));
    }

    void procedureReportsAndGoesOn()
    {
        // Declared before proc, which holds a pointer to it, so it is destroyed after proc.
        RecordingReporter reporter;
        Procedure proc(QString::fromUtf16(location::extractMeta), &reporter);
        QStringList done;
        proc.step(100, [&] { done << "100"; });
        proc.step(102, [&] {
            // The throw leaves the lambda at once, so "102" must be missing from done.
            throw Failure(QStringLiteral("Overflow"));
            done << "102";
        });
        // A condition that throws is reported and then counts as true.
        const bool held = proc.test(104, []() -> bool { throw Failure(QStringLiteral("Type mismatch")); });
        QVERIFY(held);
        proc.step(106, [&] { done << "106"; });
        proc.guard([] { throw std::runtime_error("boom"); });
        QCOMPARE(done, (QStringList { "100", "106" }));
        // One report each from step 102, test 104 and the unnumbered guard.
        QCOMPARE(reporter.reports.size(), 3);
        QVERIFY(reporter.reports[0].startsWith(QStringLiteral("Overflow\r\nin Corvix2021/08/31.Form1.ExtractMeta at line 102\r\r")));
        QVERIFY(reporter.reports[1].contains(QStringLiteral("at line 104")));
        // A statement without a number of its own reports the last numbered step.
        QVERIFY(reporter.reports[2].startsWith(QStringLiteral("boom\r\n")));
        QVERIFY(reporter.reports[2].contains(QStringLiteral("at line 106")));
    }
};

QTEST_GUILESS_MAIN(TestErrors)
#include "tst_errors.moc"
