#pragma once
// References for page authors, written from the page API table: a Markdown
// page describing every function and a TypeScript declaration of
// `window.web`. Both are kept in the repository (docs/) and a test compares
// them with what the table gives now.

#include <string>

namespace tessaloom {

std::string PageApiMarkdown();
std::string PageApiTypeScript();

} // namespace tessaloom
