/*
 * Provides the host's language tables built in as Qt resources, and installs Qt's own translations
 * for one host language at a time. `BuiltinLanguageResource` registers the resource bundle once,
 * then returns the bytes of the file whose name matches, ignoring case. `TQtTranslations` keeps at
 * most one installed `QTranslator` and removes it when replaced or destroyed.
 */
#include "shell/LanguageResources.h"

#include "common/DebugOutput.h"
#include "common/Text.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>

#include <array>
#include <utility>

// Kept outside the namespace, as Q_INIT_RESOURCE requires.
static void InitLanguageResources() { Q_INIT_RESOURCE(languages); }

namespace tessaloom {
namespace {

constexpr char kLanguageFolder[] = ":/tessaloom/languages";

// The locale of Qt's translation files for each of the host's languages.
constexpr std::array<std::pair<std::string_view, const char*>, 5> kQtLocales{{
    {"chinese", "zh_CN"},
    {"german", "de"},
    {"portuguese", "pt_BR"},
    {"russian", "ru"},
    {"spanish", "es"},
}};

} // namespace

std::optional<std::string> BuiltinLanguageResource(std::string_view name) {
    // A function-local static, so the resources are registered on the first call only.
    static const bool initialised = (InitLanguageResources(), true);
    (void)initialised;
    // The few entries are compared one by one, so that no name the caller
    // makes up is ever taken as a path.
    const QDir folder(QString::fromLatin1(kLanguageFolder));
    for (const QString& entry : folder.entryList(QDir::Files)) {
        if (!SameText(entry.toStdString(), name)) continue;
        QFile file(folder.filePath(entry));
        // A matching entry that cannot be opened ends the search with nothing; later entries are
        // not tried.
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray bytes = file.readAll();
        return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    }
    return std::nullopt;
}

TQtTranslations::~TQtTranslations() {
    if (FTranslator) FApp.removeTranslator(FTranslator.get());
}

bool TQtTranslations::Apply(std::string_view language) {
    // The old translation goes first, so a failed or unknown language leaves Qt in English, not in
    // the previous language.
    if (FTranslator) {
        FApp.removeTranslator(FTranslator.get());
        FTranslator.reset();
    }
    // For example, "German" becomes "german", maps to "de" and loads "qtbase_de" from Qt's
    // translations folder.
    const std::string lower = ToLowerAscii(language);
    for (const auto& [name, locale] : kQtLocales) {
        if (name != lower) continue;
        auto translator = std::make_unique<QTranslator>();
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        if (!translator->load(QStringLiteral("qtbase_") + QLatin1String(locale), folder)) {
            DebugOutput::Write("Qt translation not found: qtbase_" + std::string(locale) + " in " +
                               folder.toStdString());
            return false;
        }
        FApp.installTranslator(translator.get());
        FTranslator = std::move(translator);
        return true;
    }
    // Languages outside the table, English among them, install nothing.
    return false;
}

} // namespace tessaloom
