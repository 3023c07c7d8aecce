// Answers the window's questions from a script and records every question
// and message, so that window tests run without a person.
#pragma once

#include "gui/user_dialogs.h"

#include <QList>
#include <QQueue>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace kontaro::test {

// Stands in for the user by taking each answer from the front of a queue that the test fills
// beforehand, one queue per kind of question. Every method first appends a Call, so a question
// that finds its queue empty is still recorded. An empty queue sets the exhausted flag and yields
// a fallback that lets the window code continue, so a test has to check that flag to tell a
// fallback from a scripted answer. The flag is never reset here.
class ScriptedDialogs final : public UserDialogs {
public:
    // One record shape serves all the dialogs, so the meaning of title, text and extra depends on
    // the value of what. Fields a dialog has no use for stay empty, and kind carries information
    // only for messages, since the others store Information.
    struct Call {
        QString what; // "text", "menu", "files", "directory", "save", "message", "confirm", "range"
        QString title;
        QString text;  // label, menu entries joined by "|", filter, or message text
        QString extra; // proposed save name
        MessageKind kind = MessageKind::Information;
        QWidget* parent = nullptr;
    };

    // An entry may itself be nullopt. It is handed to the window as it is and counts as a scripted
    // answer, unlike an empty queue.
    QQueue<std::optional<QString>> texts;
    QQueue<int> menu_choices;
    QQueue<QStringList> file_choices;
    QQueue<QString> directory_choices;
    QQueue<QString> save_names;
    QQueue<bool> confirmations;
    QQueue<std::optional<std::pair<QString, QString>>> month_ranges;
    QList<Call> calls;
    // Set when the window asked more than the script answers.
    bool exhausted = false;

    // Returns copies in the order the messages were shown. Confirmations are left out even though
    // they carry a text too.
    QList<Call> messages() const
    {
        QList<Call> result;
        for (const Call& call : calls) {
            if (call.what == QLatin1String("message"))
                result.append(call);
        }
        return result;
    }

    std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                    const QString& label) override
    {
        calls.append({QStringLiteral("text"), title, label, {}, MessageKind::Information, parent});
        if (texts.isEmpty()) {
            // An endless prompt would hang the test; end it with a valid RFC.
            exhausted = true;
            return QStringLiteral("XAXX010101000");
        }
        return texts.dequeue();
    }

    // The entries are stored joined, so a menu of Open and Close is recorded as Open|Close.
    // Without a scripted choice the result is -1, which is no valid index into the entries.
    int choose_from_menu(QWidget* parent, const QStringList& entries) override
    {
        calls.append(
            {QStringLiteral("menu"), {}, entries.join(u'|'), {}, MessageKind::Information, parent});
        if (menu_choices.isEmpty()) {
            exhausted = true;
            return -1;
        }
        return menu_choices.dequeue();
    }

    QStringList open_files(QWidget* parent, const QString& title, const QString& filter) override
    {
        calls.append(
            {QStringLiteral("files"), title, filter, {}, MessageKind::Information, parent});
        if (file_choices.isEmpty()) {
            exhausted = true;
            return {};
        }
        return file_choices.dequeue();
    }

    QString open_directory(QWidget* parent, const QString& title) override
    {
        calls.append(
            {QStringLiteral("directory"), title, {}, {}, MessageKind::Information, parent});
        if (directory_choices.isEmpty()) {
            exhausted = true;
            return {};
        }
        return directory_choices.dequeue();
    }

    // The filter goes into text and the proposed name into extra, so a test can check both. The
    // returned name comes from the script alone; the proposed one is never used as a default.
    QString save_file(QWidget* parent, const QString& title, const QString& proposed_name,
                      const QString& filter) override
    {
        calls.append({QStringLiteral("save"), title, filter, proposed_name,
                      MessageKind::Information, parent});
        if (save_names.isEmpty()) {
            exhausted = true;
            return {};
        }
        return save_names.dequeue();
    }

    // Needs no answer, so it takes nothing from a queue and cannot set the exhausted flag.
    void show_message(QWidget* parent, MessageKind kind, const QString& title,
                      const QString& text) override
    {
        calls.append({QStringLiteral("message"), title, text, {}, kind, parent});
    }

    // An unscripted confirmation is answered with false, so the window never goes ahead on a yes
    // that the test did not give.
    bool confirm(QWidget* parent, const QString& title, const QString& text) override
    {
        calls.append(
            {QStringLiteral("confirm"), title, text, {}, MessageKind::Information, parent});
        if (confirmations.isEmpty()) {
            exhausted = true;
            return false;
        }
        return confirmations.dequeue();
    }

    std::optional<std::pair<QString, QString>> choose_month_range(QWidget* parent,
                                                                  const QStringList& months,
                                                                  const QString& first,
                                                                  const QString& last) override
    {
        // The range dialog has no title, so its record reuses the fields: title holds the first
        // month, extra the last, and text the offered months joined by a bar.
        calls.append({QStringLiteral("range"), first, months.join(u'|'), last,
                      MessageKind::Information, parent});
        if (month_ranges.isEmpty()) {
            exhausted = true;
            return std::nullopt;
        }
        return month_ranges.dequeue();
    }
};

} // namespace kontaro::test
