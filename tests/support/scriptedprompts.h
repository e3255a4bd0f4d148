/*
 * Replaces blocking dialogs with calls that return at once, so code that asks the user can run
 * unattended. A test fills the answer queues and the expected counts first, then runs the code and
 * reads the recorded texts. Calls that need an answer take the oldest one from their own queue;
 * messages and errors count down a number instead.
 */
#pragma once

#include "services/prompts.h"

#include <QQueue>
#include <QStringList>

#include <functional>

// The window's dialogs in tests: every answer is scripted beforehand, and a dialog that
// was not expected is recorded in `unexpected` (checked after every test).
class ScriptedPrompts : public corvane::Prompts {
public:
    QQueue<bool> yesNoAnswers;
    QQueue<QString> inputAnswers;
    QQueue<QStringList> openFilesAnswers;
    QQueue<QString> folderAnswers;
    // An answer: the names to tick (nothing: Cancel); the chooser's fields are kept.
    QQueue<std::optional<QStringList>> fieldAnswers;
    QList<corvane::FieldChoice> offeredFields;
    QStringList offeredTicked;
    int offeredFileCount = 0;
    // Both counts fall with each call, even past zero. With 1, the first message passes and leaves
    // 0; the second is recorded as unexpected and leaves -1. Assign a new count between steps, as
    // adding to a negative one falls short.
    int messagesExpected = 0;
    int errorsExpected = 0;

    QStringList messages;
    QStringList errors;
    QStringList questions;
    QStringList inputPrompts;
    QStringList inputDefaults;
    QStringList folderStarts;
    QStringList openedFolders;
    QStringList unexpected;
    // Called while a message is shown, as if the user looked around before closing it.
    std::function<void(const QString&)> onMessage;

    void reportError(const QString& text) override
    {
        errors.append(text);
        if (errorsExpected-- <= 0)
            unexpected.append(QStringLiteral("error report: ") + text);
    }
    void showMessage(const QString& text) override
    {
        messages.append(text);
        // Runs before the count is tested, so the callback can still change messagesExpected for
        // this very message.
        if (onMessage)
            onMessage(text);
        if (messagesExpected-- <= 0)
            unexpected.append(QStringLiteral("message: ") + text);
    }
    bool askYesNo(const QString& text) override
    {
        questions.append(text);
        // dequeue() must not be called on an empty queue, so an unscripted question gets false and
        // the test carries on.
        if (yesNoAnswers.isEmpty()) {
            unexpected.append(QStringLiteral("question: ") + text);
            return false;
        }
        return yesNoAnswers.dequeue();
    }
    QString inputText(const QString& prompt, const QString& defaultAnswer) override
    {
        inputPrompts.append(prompt);
        // The default is only recorded; it is never used as the answer.
        inputDefaults.append(defaultAnswer);
        if (inputAnswers.isEmpty()) {
            unexpected.append(QStringLiteral("input: ") + prompt);
            return {};
        }
        return inputAnswers.dequeue();
    }
    QStringList openFiles(const QString& title, const QString&) override
    {
        if (openFilesAnswers.isEmpty()) {
            unexpected.append(QStringLiteral("open files: ") + title);
            return {};
        }
        return openFilesAnswers.dequeue();
    }
    QString pickFolder(const QString& prompt, const QString& initialFolder) override
    {
        folderStarts.append(initialFolder);
        if (folderAnswers.isEmpty()) {
            unexpected.append(QStringLiteral("folder: ") + prompt);
            return {};
        }
        return folderAnswers.dequeue();
    }
    void openFolder(const QString& folder) override { openedFolders.append(folder); }
    std::optional<QStringList> chooseFields(const QList<corvane::FieldChoice>& fields, int fileCount,
        const QStringList& ticked) override
    {
        // Unlike the lists of texts, these hold the latest call alone.
        offeredFields = fields;
        offeredTicked = ticked;
        offeredFileCount = fileCount;
        if (fieldAnswers.isEmpty()) {
            unexpected.append(QStringLiteral("field chooser"));
            return std::nullopt;
        }
        return fieldAnswers.dequeue();
    }
};
