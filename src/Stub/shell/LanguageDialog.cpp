/*
 * Shows a fixed-size modal dialog with a read-only drop-down of language names and an OK button,
 * and returns the chosen name. The constructor fills the list and preselects the entry matching
 * `given` ignoring case. `Selected` reads the list, and `Ask` either takes a scripted answer from
 * `TDialogs::AutomatedAnswer` or runs the dialog modally.
 */
#include "shell/LanguageDialog.h"

#include "common/Text.h"
#include "shell/Dialogs.h"

#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

#include <algorithm>

namespace tessaloom {
namespace {

// Both in English and Spanish: the user has not chosen a language yet.
constexpr char kCaption[] = "Select Language / Seleccionar Idioma";
// The lines are split with CRLF here; the constructor turns that into a plain newline for the
// label.
constexpr char kPrompt[] = "Please select your preferred language:\r\nPor favor selecciona tu idioma preferido:";

} // namespace

TLanguageDialog::TLanguageDialog(const std::vector<std::string>& names, const std::string& given, QWidget* parent)
    : QDialog(parent), FGiven(given) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setFixedSize(350, 160);

    // A label shows a bare carriage return as a glyph of its own.
    lblPrompt = new QLabel(QString::fromUtf8(kPrompt).replace(QStringLiteral("\r\n"), QStringLiteral("\n")), this);
    lblPrompt->setGeometry(20, 20, 300, 30);

    cbLanguages = new QComboBox(this);
    cbLanguages->setEditable(false);
    cbLanguages->setGeometry(20, 55, 200, cbLanguages->sizeHint().height());
    // For names {"English", "German"} and given "german", preselected becomes 1; with no match it
    // stays -1 and max(-1, 0) selects the first entry; an empty list selects nothing.
    int preselected = -1;
    for (const std::string& name : names) {
        if (preselected < 0 && SameText(name, given)) preselected = cbLanguages->count();
        cbLanguages->addItem(QString::fromStdString(name));
    }
    cbLanguages->setCurrentIndex(names.empty() ? -1 : std::max(preselected, 0));

    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setGeometry(250, 55, 70, btnOK->sizeHint().height());
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);

    // Centred on the primary screen's free area; without a screen the dialog keeps Qt's placement.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

std::string TLanguageDialog::Selected() const {
    // An empty list has no current text, so the caller's language comes back unchanged.
    return cbLanguages->count() > 0 ? cbLanguages->currentText().toStdString() : FGiven;
}

std::string TLanguageDialog::Ask(const std::vector<std::string>& names, const std::string& given, QWidget* parent) {
    TLanguageDialog dialog(names, given, parent);
    if (const auto reply = TDialogs::AutomatedAnswer(dialog.windowTitle(), QString::fromStdString(given))) {
        // A reply that names a language returns the list's own spelling of it, not the reply's.
        if (reply->compare(QStringLiteral("ok"), Qt::CaseInsensitive) == 0) return dialog.Selected();
        for (const std::string& name : names)
            if (SameText(name, reply->toStdString())) return name;
        return given; // "cancel", or a language the list does not hold: as if closed
    }
    return dialog.exec() == QDialog::Accepted ? dialog.Selected() : given;
}

} // namespace tessaloom
