#pragma once
// The language choice: a small dialog with the host's languages in a
// drop-down list, asked at the first start of an application that lets its
// users choose, and from the Language entries of the menus.

#include <QDialog>

#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace tessaloom {

class TLanguageDialog : public QDialog {
    Q_OBJECT
public:
    // `names` in the order offered; the entry equal to `given` (ignoring
    // case) is selected, else the first.
    TLanguageDialog(const std::vector<std::string>& names, const std::string& given, QWidget* parent = nullptr);

    // The selected name as listed; `given` when the list is empty.
    std::string Selected() const;

    // Modal. The selected name after OK; `given` unchanged when the dialog
    // is closed. Automated runs answer "ok" (keep the selection), "cancel"
    // (close) or a language name.
    static std::string Ask(const std::vector<std::string>& names, const std::string& given, QWidget* parent);

    QLabel* lblPrompt = nullptr;
    QComboBox* cbLanguages = nullptr;
    QPushButton* btnOK = nullptr;

private:
    std::string FGiven;
};

} // namespace tessaloom
