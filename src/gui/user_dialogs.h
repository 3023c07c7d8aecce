// The one seam through which the window asks the user things and shows
// message boxes, so that tests can answer without a person.
#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

class QWidget;

namespace kontaro {

class UserDialogs {
public:
    enum class MessageKind { Information, Warning, Critical };

    virtual ~UserDialogs() = default;

    // A single-line text input; nothing when cancelled.
    virtual std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                            const QString& label) = 0;
    // A pop-up menu at the mouse position; the chosen entry's index, or -1.
    virtual int choose_from_menu(QWidget* parent, const QStringList& entries) = 0;
    // Multiple-file open dialog; empty when cancelled.
    virtual QStringList open_files(QWidget* parent, const QString& title,
                                   const QString& filter) = 0;
    // Directory dialog; empty when cancelled.
    virtual QString open_directory(QWidget* parent, const QString& title) = 0;
    // Save dialog; empty when cancelled.
    virtual QString save_file(QWidget* parent, const QString& title, const QString& proposed_name,
                              const QString& filter) = 0;
    virtual void show_message(QWidget* parent, MessageKind kind, const QString& title,
                              const QString& text) = 0;
    // A yes/no question; true when the user said yes.
    virtual bool confirm(QWidget* parent, const QString& title, const QString& text) = 0;
    // Two of `months` ("2024-05", oldest first), the first not after the
    // second, starting from `first` and `last`; nothing when cancelled, and
    // always nothing from answerers that never choose a range.
    virtual std::optional<std::pair<QString, QString>> choose_month_range(QWidget* parent,
                                                                          const QStringList& months,
                                                                          const QString& first,
                                                                          const QString& last);
};

// The real, modal Qt dialogs parented to the window.
class QtUserDialogs final : public UserDialogs {
public:
    std::optional<QString> ask_text(QWidget* parent, const QString& title,
                                    const QString& label) override;
    int choose_from_menu(QWidget* parent, const QStringList& entries) override;
    QStringList open_files(QWidget* parent, const QString& title, const QString& filter) override;
    QString open_directory(QWidget* parent, const QString& title) override;
    QString save_file(QWidget* parent, const QString& title, const QString& proposed_name,
                      const QString& filter) override;
    void show_message(QWidget* parent, MessageKind kind, const QString& title,
                      const QString& text) override;
    bool confirm(QWidget* parent, const QString& title, const QString& text) override;
    std::optional<std::pair<QString, QString>> choose_month_range(QWidget* parent,
                                                                  const QStringList& months,
                                                                  const QString& first,
                                                                  const QString& last) override;
};

} // namespace kontaro
