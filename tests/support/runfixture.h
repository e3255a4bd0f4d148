#pragma once

#include "engine/run/runoptions.h"
#include "engine/run/runview.h"
#include "support/privatetemp.h"
#include "support/testfiles.h"

#include <QObject>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

// A run without a window, as the run's and the writers' tests make it.

// The window's choices and what it shows, for a run without a window.
struct Fake : corvane::OptionChoices, corvane::RunView, corvane::ProgressDisplay {
    QStringList messages;
    QStringList errors;
    QStringList texts;
    QList<int> values;
    QString m_text = QStringLiteral("Progress Bar");
    int m_value = 0;
    std::function<void(int)> onFile;

    corvane::ProgressDisplay* progressBar() override { return this; }
    void setBusy(bool) override { }
    void showMessage(const QString& text) override { messages.append(text); }
    void reportError(const QString& text) override { errors.append(text); }
    void fileStarted(int index, int) override
    {
        if (onFile)
            onFile(index);
    }

    QString text() const override { return m_text; }
    void setText(const QString& text) override
    {
        m_text = text;
        // A file slow to read (a busy machine) shows the wait's "Please wait.. N" and
        // creeps the bar on: that is not the run's own progress. The wait puts its text
        // back at the end: record changes only.
        if (!waiting() && (texts.isEmpty() || texts.last() != text))
            texts.append(text);
    }
    int value() const override { return m_value; }
    void setValue(int value) override
    {
        m_value = value;
        if (!waiting())
            values.append(value);
    }
    bool waiting() const { return m_text.contains(QStringLiteral("Please wait.. ")); }
};

inline const QByteArray kLensLines = "Lens Model                      : Corvane 35mm F2\r\n"
                              "Image Size                      : 32x24\r\n"
                              "Megapixels                      : 0.000768\r\n";
inline const QByteArray kNoLensLines = "Image Size                      : 32x24\r\n"
                                "Megapixels                      : 0.000768\r\n";

// The run's set-up for each test function: a temporary folder of its own in TEMP, an
// output folder, and the choices of two photos with a filter.
class RunTest : public QObject {
protected:
    void setUpRun()
    {
        m_temp.start();
        m_out = std::make_unique<QTemporaryDir>();
        m_fake = std::make_unique<Fake>();
        m_fake->options.folder = m_out->path() + u'/';
        m_fake->options.filter = QStringLiteral("Megapixels,Image Size,Lens Model");
        m_fake->options.filterTicked = true;
        m_fake->options.entries = { testData(QStringLiteral("lens.jpg")), testData(QStringLiteral("nolens.jpg")) };
    }

    void checkNothingLeft()
    {
        const bool empty = m_temp.isEmpty();
        qunsetenv("TEMP");
        QVERIFY2(empty, "the run left something in the temporary folder");
    }

    PrivateTemp m_temp;
    std::unique_ptr<QTemporaryDir> m_out;
    std::unique_ptr<Fake> m_fake;
};
