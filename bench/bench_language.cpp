// The localisation share of start-up: loading a language table from the
// host's built-in resources, and setting every caption of the two chrome
// menus from it, on Qt's offscreen platform.

#include "config/Localisation.h"
#include "shell/ChromeMenus.h"
#include "shell/LanguageResources.h"

#include <benchmark/benchmark.h>

namespace {

using namespace tessaloom;

void BM_LoadLanguage(benchmark::State& state) {
    for (auto _ : state) {
        TLocalisation localisation(BuiltinLanguageResource);
        benchmark::DoNotOptimize(localisation.LoadLanguage("german"));
    }
}
BENCHMARK(BM_LoadLanguage)->Unit(benchmark::kMicrosecond);

void BM_ApplyTexts(benchmark::State& state) {
    TLocalisation localisation(BuiltinLanguageResource);
    localisation.LoadLanguage("german");
    TChromeMenus menus({.allLanguages = true, .developer = true}, {});
    for (auto _ : state)
        menus.ApplyTexts([&localisation](std::string_view id, const QString&) {
            return QString::fromStdString(localisation.TextById(id));
        });
}
BENCHMARK(BM_ApplyTexts)->Unit(benchmark::kMicrosecond);

// What the first start of a chooser pays: the index for the dialog as well.
void BM_LanguageNames(benchmark::State& state) {
    TLocalisation localisation(BuiltinLanguageResource);
    for (auto _ : state) benchmark::DoNotOptimize(localisation.LanguageNames());
}
BENCHMARK(BM_LanguageNames)->Unit(benchmark::kMicrosecond);

} // namespace
