#pragma once
// Where the host program keeps its language tables (built in as Qt
// resources), and Qt's own texts (the buttons of standard dialogs and the
// like) in the language the host speaks.

#include <QTranslator>

#include <memory>
#include <optional>
#include <string>
#include <string_view>

class QCoreApplication;

namespace tessaloom {

// The built-in language resource of that name ("LANGUAGE_INDEX",
// "Language_german"), names compared ignoring case; nothing when the host
// carries none.
std::optional<std::string> BuiltinLanguageResource(std::string_view name);

// Qt's translations, as the system ships them, for one of the host's
// languages at a time.
class TQtTranslations {
public:
    explicit TQtTranslations(QCoreApplication& app) : FApp(app) {}
    ~TQtTranslations();
    TQtTranslations(const TQtTranslations&) = delete;
    TQtTranslations& operator=(const TQtTranslations&) = delete;

    // Replaces the translation in use. False when the system has none for
    // the language; Qt then speaks English, which is also what English asks for.
    bool Apply(std::string_view language);

private:
    QCoreApplication& FApp;
    std::unique_ptr<QTranslator> FTranslator;
};

} // namespace tessaloom
