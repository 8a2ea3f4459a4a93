/*
 * A fixed-size modal dialog that asks for an address: a label, one line edit and OK/Cancel
 * buttons, centred on the primary screen. Ask either takes a scripted answer from TDialogs or runs
 * the dialog, and turns a cancel or a blank entry into no result.
 */
#include "browser/UrlPrompt.h"

#include "shell/Dialogs.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace tessaloom {
namespace {

constexpr int kWidth = 450;
constexpr int kHeight = 150;
constexpr int kButtonWidth = 75;

} // namespace

TUrlPrompt::TUrlPrompt(const QString& caption, const QString& prompt, QWidget* parent) : QDialog(parent) {
    setWindowTitle(caption);
    setFixedSize(kWidth, kHeight);
    auto* label = new QLabel(prompt, this);
    label->move(16, 16);
    label->adjustSize();
    FEdit = new QLineEdit(this);
    FEdit->setGeometry(16, 40, kWidth - 32, FEdit->sizeHint().height());
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // The two buttons sit at the right: OK spans x 270–345 and Cancel 355–430. That leaves a
    // 10-pixel gap between them and a 20-pixel right margin in the 450-wide dialog.
    ok->setGeometry(kWidth - 180, kHeight - 40, kButtonWidth, ok->sizeHint().height());
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setGeometry(kWidth - 95, kHeight - 40, kButtonWidth, cancel->sizeHint().height());
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Puts the dialog's centre on the centre of the primary screen's available area; with no
    // screen it stays where Qt places it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TUrlPrompt::Url() const { return FEdit->text(); }

std::optional<QString> TUrlPrompt::Ask(const QString& caption, const QString& prompt, QWidget* parent) {
    QString url;
    if (const auto answer = TDialogs::AutomatedAnswer(caption, prompt)) {
        // "ok" confirms the empty field.
        if (answer->compare(QLatin1String("cancel"), Qt::CaseInsensitive) == 0) return std::nullopt;
        // Any other answer is taken as the address itself; "ok" leaves it empty, so the check
        // below returns nothing.
        if (answer->compare(QLatin1String("ok"), Qt::CaseInsensitive) != 0) url = *answer;
    } else {
        TUrlPrompt dialog(caption, prompt, parent);
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        url = dialog.Url();
    }
    // An empty address would leave the application's page for a blank one.
    if (url.trimmed().isEmpty()) return std::nullopt;
    // The address is returned as entered, not trimmed.
    return url;
}

} // namespace tessaloom
