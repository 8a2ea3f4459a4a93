#pragma once
// Asks the user for a web address to open in the main browser (Alt+W).

#include <QDialog>

#include <optional>

class QLineEdit;

namespace tessaloom {

class TUrlPrompt : public QDialog {
    Q_OBJECT
public:
    TUrlPrompt(const QString& caption, const QString& prompt, QWidget* parent = nullptr);
    QString Url() const;

    // The confirmed address, modal; nothing when cancelled or confirmed empty.
    // Automated runs take the answer from the dialog seam.
    static std::optional<QString> Ask(const QString& caption, const QString& prompt, QWidget* parent);

private:
    QLineEdit* FEdit = nullptr;
};

} // namespace tessaloom
