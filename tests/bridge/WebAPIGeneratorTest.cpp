// The window.web script: its text line by line, and what it does in a real
// JavaScript engine, with the test playing the host's replies.

#include "bridge/WebAPIGenerator.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <sys/wait.h>

#include <array>
#include <cctype>
#include <cstdio>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

namespace tessaloom {
namespace {

#ifdef TESSALOOM_NODE
// The path of the node program, given by the build; the page tests run the script in it.
constexpr std::string_view kNode = TESSALOOM_NODE;
#else
// Empty when the build found no node; WebAPIScriptInPage then skips its tests.
constexpr std::string_view kNode = "";
#endif

// The generated window.web script, the text that every test below checks.
std::string Script() { return TWebAPIGenerator::GenerateWebAPIJavaScript(); }

// The lines of a text whose lines all end with CR LF.
std::vector<std::string> ScriptLines(const std::string& text) {
    // Splits at each CR LF; text after the last CR LF is dropped, so the text must end with a
    // break for its last line to count, which the first test checks.
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each round takes the text from start to the next CR LF and moves start past both break
    // characters: "a\r\n\r\nb\r\n" gives a, an empty line and b.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Expected text written in this file: lines ended by "\n", and "<4 blanks>"
// standing for a line of exactly four blanks (easy to lose in an editor).
std::vector<std::string> ExpectedLines(std::string_view text) {
    // Splits at each LF, so the raw strings below can be written as ordinary multi-line text.
    std::vector<std::string> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string line(text.substr(0, end));
        // Only a whole line equal to the placeholder becomes four blanks; every other line is kept
        // exactly.
        lines.push_back(line == "<4 blanks>" ? "    " : line);
        // A last line without LF ends the loop; a final LF adds no empty line, since the loop
        // stops once the text is empty.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    }
    return lines;
}

// Upper-cases the first character; callers pass non-empty names.
std::string Capitalized(std::string_view name) {
    std::string text(name);
    // The cast to unsigned char keeps std::toupper defined for bytes above 127.
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text;
}

// "files.fileExists" gives "webFilesFileExistsCallback".
std::string CallbackPrefix(std::string_view function) {
    // The parts before and after the dot are each capitalized and joined between web and Callback.
    const std::size_t dot = function.find('.');
    return "web" + Capitalized(function.substr(0, dot)) + Capitalized(function.substr(dot + 1)) + "Callback";
}

// ---------------------------------------------------------------------------
// The text

TEST(WebAPIGeneratorText, IsTheSameOnEveryCallAndEndsEveryLineWithCrLf) {
    // The text is produced twice and must match character for character.
    const std::string text = Script();
    EXPECT_EQ(Script(), text);
    // Makes the two-character tail read below valid.
    ASSERT_GE(text.size(), 2u);
    // The last line must end with CR LF as well, or ScriptLines would drop it.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    // Every LF must follow a CR, every CR must precede an LF, and no tab may appear.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            ASSERT_TRUE(i > 0 && text[i - 1] == '\r') << "bare LF at " << i;
        }
        if (text[i] == '\r') {
            ASSERT_TRUE(i + 1 < text.size() && text[i + 1] == '\n') << "bare CR at " << i;
        }
        ASSERT_NE(text[i], '\t') << "tab at " << i;
    }
    for (const std::string& line : ScriptLines(text)) {
        // Counts leading blanks; a line of blanks only counts its whole length, so a line of three
        // blanks fails.
        const std::size_t blanks = line.find_first_not_of(' ');
        // Indentation must be a multiple of two, matching the script's two-blank steps.
        EXPECT_EQ((blanks == std::string::npos ? line.size() : blanks) % 2, 0u) << "odd indentation: " << line;
    }
}

// One section of the script as expected, listed in the order it appears.
struct SectionOutline {
    const char* comment;
    // The part before '(' names the function; the rest is its parameter list as written in the
    // script.
    std::vector<const char*> functions; // "namespace.function(parameters)"
    const char* pageEvent;              // set to null after the functions, or nullptr
};

// The sections in script order; HasTheNamespacesThenEverySectionInOrder walks them one after
// another, and their functions add up to 85.
const SectionOutline kSections[] = {
    {"// Dialog API Functions",
     {"dialogs.saveFile(options)", "dialogs.openFile(options)", "dialogs.selectFolder(options)"},
     nullptr},
    {"// File API Functions",
     {"files.extractFile(options)", "files.fileExists(options)", "files.writeTextFile(options)",
      "files.readTextFile(options)", "files.deleteFile(options)", "files.fileCopy(options)", "files.fileErase(options)",
      "files.fileSize(options)", "files.fileRename(options)", "files.download(options)",
      "files.downloadFromUrl(options)", "files.fetchToBase64(options)", "files.downloadBatch(options)"},
     nullptr},
    {"// Directory API Functions",
     {"directory.getUserDesktopDir()", "directory.getAppExeDir()", "directory.getAppDataDir()",
      "directory.getUserDocumentsDir()", "directory.getTempDir()", "directory.listFiles(options)",
      "directory.dirExists(options)", "directory.createDir(options)", "directory.deleteDir(options)",
      "directory.deleteDirRecursively(options)"},
     nullptr},
    {"// System API Functions",
     {"shell.command(options)", "shell.execute(options)", "shell.showInExplorer(options)",
      "system.notification(options)", "system.getSysInfo()"},
     "onNotificationClick"},
    {"// Window API Functions",
     {"window.getTitle()", "window.setTitle(options)", "window.getSize()", "window.setSize(options)",
      "window.getState()", "window.setState(options)", "window.getBorder()", "window.setBorder(options)",
      "window.getRoundedCorners()", "window.setRoundedCorners(options)"},
     nullptr},
    {"// Variable API Functions",
     {"variables.setVar(name, value)", "variables.getVar(name)", "variables.getAllVars()",
      "variables.saveVariables(fileName)", "variables.loadVariables(fileName)",
      "variables.clearVariables(variableNames)"},
     nullptr},
    {"// Registry API Functions",
     {"registry.readValue(options)", "registry.writeValue(options)", "registry.deleteValue(options)",
      "registry.keyExists(options)", "registry.valueExists(options)", "registry.deleteKey(options)"},
     nullptr},
    {"// App Menu API Functions", {"appMenu.createMenu(options)", "appMenu.updateMenu(options)"}, "onAppMenuItemClick"},
    {"// Tray Menu API Functions",
     {"trayMenu.createMenu(options)", "trayMenu.updateMenu(options)"},
     "onTrayMenuItemClick"},
    {"// App Control API Functions",
     {"app.close()",
      "app.getCmdArgs()",
      "app.showAbout()",
      "app.windowMaximize()",
      "app.windowMinimize()",
      "app.windowRestore()",
      "app.enterFullScreen()",
      "app.exitFullScreen()",
      "app.isFullScreen()",
      "browser.navigate(url)",
      "browser.back()",
      "browser.forward()",
      "browser.home()",
      "browser.reload()",
      "browser.reloadNoCache()",
      "browser.getCurrentUrl()",
      "browser.getPageTitle()",
      "browser.canGoBack()",
      "browser.canGoForward()",
      "browser.stop()",
      "browser.getUserAgent()",
      "browser.setUserAgent(userAgent)",
      "browser.getZoom()",
      "browser.setZoom(zoomFactor)"},
     "onCloseQuery"},
    {"// Style Management API Functions",
     {"styles.getStyle()", "styles.setStyle(styleName)", "styles.listStyles()", "styles.loadStyleFromFile(filePath)"},
     nullptr},
};

// Expected lines of the close-query listener, written after onCloseQuery = null and compared
// through ExpectedLines; it reacts only to the exact message text web.events.closeQuery and closes
// the app when the page set no handler function.
constexpr std::string_view kCloseQueryListener = R"(if (window.chrome && window.chrome.webview) {
  window.chrome.webview.addEventListener("message", function(event) {
    const message = event.data;
<4 blanks>
    if (message === "web.events.closeQuery") {
      // User is trying to close the app - call custom handler if it exists
      if (typeof window.web.events.onCloseQuery === "function") {
        window.web.events.onCloseQuery();
      } else {
        // No custom handler - just close
        window.web.app.close();
      }
    }
  });
})";

// Walks the whole text: namespaces, then each section's comment, its
// functions (first line, body up to "};", one empty line) and closing lines,
// and nothing after the last section.
TEST(WebAPIGeneratorText, HasTheNamespacesThenEverySectionInOrder) {
    // Lines of the whole script, checked from the first to the last.
    const std::vector<std::string> lines = ScriptLines(Script());
    // events has no functions of its own; it holds the page event handlers.
    const std::vector<std::string> namespaces{"dialogs", "files",     "directory", "shell",   "system",
                                              "window",  "variables", "registry",  "appMenu", "trayMenu",
                                              "app",     "browser",   "events",    "styles"};
    // Makes sure the namespace lines and the empty line after them exist before they are indexed.
    ASSERT_GT(lines.size(), namespaces.size() + 1);
    // Each namespace is created with ||, so running the script again keeps objects the page
    // already has.
    EXPECT_EQ(lines[0], "window.web = window.web || {};");
    for (std::size_t i = 0; i < namespaces.size(); ++i)
        EXPECT_EQ(lines[i + 1], "window.web." + namespaces[i] + " = window.web." + namespaces[i] + " || {};");
    EXPECT_EQ(lines[namespaces.size() + 1], "");

    // Sections start right after the empty line that ends the namespaces.
    std::size_t at = namespaces.size() + 2;
    // Past the end it returns a marker text instead of reading out of range, so a short script
    // fails the next comparison.
    auto next = [&]() -> std::string { return at < lines.size() ? lines[at++] : "<end of text>"; };
    int functions = 0;
    for (const SectionOutline& section : kSections) {
        ASSERT_EQ(next(), section.comment);
        // A std::string copy, so find and substr can be used on it.
        for (const std::string outline : section.functions) {
            const std::size_t paren = outline.find('(');
            // The first line of a definition: files.fileExists(options) expects
            // window.web.files.fileExists = function(options) {.
            ASSERT_EQ(next(), "window.web." + outline.substr(0, paren) + " = function" + outline.substr(paren) + " {");
            while (at < lines.size() && lines[at] != "};") ++at;
            // If no closing line exists, next() returns the marker and the assertion stops the
            // test.
            ASSERT_EQ(next(), "};") << outline;
            // Exactly one empty line separates each function from what follows.
            ASSERT_EQ(next(), "") << "after " << outline;
            ++functions;
        }
        // Sections with a page event reset its handler to null right after their functions.
        if (section.pageEvent != nullptr) {
            EXPECT_EQ(next(), std::string("window.web.events.") + section.pageEvent + " = null;");
            EXPECT_EQ(next(), "");
        }
        // Only the section with onCloseQuery is followed by the listener; a null pageEvent
        // compares as empty text.
        if (std::string_view(section.pageEvent ? section.pageEvent : "") == "onCloseQuery") {
            // Only the comment marker is checked.
            EXPECT_EQ(next().substr(0, 3), "// "); // introduces the listener; its wording is free
            for (const std::string& expected : ExpectedLines(kCloseQueryListener)) EXPECT_EQ(next(), expected);
            EXPECT_EQ(next(), "");
        }
    }
    // Every expected function was matched, in order.
    EXPECT_EQ(functions, 85);
    // gtest builds the message only on failure, when at is below lines.size(), so lines[at] is
    // then in range.
    EXPECT_EQ(at, lines.size()) << "text after the last section: " << lines[at];
}

// One function of every shape and every way of settling, compared exactly.
struct FunctionText {
    const char* function;
    std::string_view text;
};

// One function of each shape: options defaulted to an empty object with callbackId sent last,
// options read directly, no parameters, a plain parameter, result objects, a guarded post, data
// with error text, a progress callback, fixed-name callbacks posting a plain message, a parsed
// JSON reply, a success flag with result, a second-argument result, and settling at once.
const FunctionText kFunctionTexts[] = {
    {"dialogs.saveFile", R"(window.web.dialogs.saveFile = function(options) {
  return new Promise((resolve, reject) => {
    options = options || {};
    const callbackId = "webDialogsSaveFileCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(filePath) {
      delete window[callbackId];
      resolve(filePath);
    };
    const message = {
      type: "web.dialogs.saveFile",
      title: options.title || "Save File",
      fileName: options.fileName || "",
      fileTypes: options.fileTypes || "All Files|*.*",
      overwritePrompt: options.overwritePrompt !== undefined ? options.overwritePrompt : true,
      callbackId: callbackId
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"files.writeTextFile", R"(window.web.files.writeTextFile = function(options) {
  return new Promise((resolve, reject) => {
    const callbackId = "webFilesWriteTextFileCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(success) {
      delete window[callbackId];
      resolve(success);
    };
    const message = {
      type: "web.files.writeTextFile",
      callbackId: callbackId,
      filePath: options.filePath || "",
      contents: options.contents || ""
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"browser.getZoom", R"(window.web.browser.getZoom = function() {
  return new Promise((resolve, reject) => {
    const callbackId = "webBrowserGetZoomCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(zoomFactor) {
      delete window[callbackId];
      resolve(zoomFactor);
    };
    const message = {
      type: "web.browser.getZoom",
      callbackId: callbackId
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"browser.setZoom", R"(window.web.browser.setZoom = function(zoomFactor) {
  return new Promise((resolve, reject) => {
    const callbackId = "webBrowserSetZoomCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(success) {
      delete window[callbackId];
      resolve(success);
    };
    const message = {
      type: "web.browser.setZoom",
      callbackId: callbackId,
      zoomFactor: zoomFactor
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"files.download", R"(window.web.files.download = function(options) {
  return new Promise((resolve, reject) => {
    const callbackId = "webFilesDownloadCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(result) {
      delete window[callbackId];
      if (result && result.success) {
        resolve(result);
      } else {
        reject(new Error(result ? result.error : "Unknown error occurred"));
      }
    };
    const message = {
      type: "web.files.download",
      callbackId: callbackId,
      data: options.data || "",
      filename: options.filename || "download.bin",
      path: options.path || "",
      overwrite: options.overwrite !== undefined ? options.overwrite : false
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"files.readTextFile", R"(window.web.files.readTextFile = function(options) {
  return new Promise((resolve, reject) => {
    const callbackId = "webFilesReadTextFileCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(content) {
      delete window[callbackId];
      resolve(content);
    };
    const message = {
      type: "web.files.readTextFile",
      callbackId: callbackId,
      filePath: options.filePath || ""
    };
    if (window.chrome && window.chrome.webview) {
      window.chrome.webview.postMessage(JSON.stringify(message));
    } else {
      reject(new Error("WebView2 not available"));
    }
  });
};)"},
    {"files.fetchToBase64", R"(window.web.files.fetchToBase64 = function(options) {
  return new Promise((resolve, reject) => {
    const callbackId = "webFilesFetchToBase64Callback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(base64Data, errorMessage) {
      delete window[callbackId];
      if (errorMessage) {
        reject(new Error(errorMessage));
      } else {
        resolve(base64Data);
      }
    };
    const message = {
      type: "web.files.fetchToBase64",
      callbackId: callbackId,
      url: options.url || (typeof options === "string" ? options : ""),
      timeout: options.timeout || 30000,
      headers: options.headers || {}
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"files.downloadBatch", R"(window.web.files.downloadBatch = function(options) {
  return new Promise((resolve, reject) => {
    const callbackId = "webFilesDownloadBatchCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
<4 blanks>
    // Progress callback handler
    const progressCallbackId = callbackId + "_progress";
    if (options.onProgress && typeof options.onProgress === "function") {
      window[progressCallbackId] = function(completed, total, current) {
        options.onProgress(completed, total, current);
      };
    }
<4 blanks>
    // Final result callback
    window[callbackId] = function(results) {
      delete window[callbackId];
      if (window[progressCallbackId]) {
        delete window[progressCallbackId];
      }
      resolve(results);
    };
<4 blanks>
    const message = {
      type: "web.files.downloadBatch",
      callbackId: callbackId,
      progressCallbackId: progressCallbackId,
      downloads: options.downloads || [],
      overwrite: options.overwrite !== undefined ? options.overwrite : false,
      parallel: options.parallel || 3,
      timeout: options.timeout || 30000,
      stopOnError: options.stopOnError !== undefined ? options.stopOnError : false
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"directory.getUserDesktopDir", R"(window.web.directory.getUserDesktopDir = function() {
  return new Promise((resolve, reject) => {
    window.webDirectoryGetUserDesktopDirCallback = function(result) {
      if (result !== null) {
        resolve(result);
      } else {
        reject(new Error("Failed to get desktop directory"));
      }
      delete window.webDirectoryGetUserDesktopDirCallback;
    };
    window.chrome.webview.postMessage("web.directory.getUserDesktopDir");
  });
};)"},
    {"directory.getAppDataDir", R"(window.web.directory.getAppDataDir = function() {
  return new Promise((resolve, reject) => {
    window.webDirectoryGetAppDataDirCallback = function(result) {
      if (result !== null) {
        resolve(result);
      } else {
        reject(new Error("Failed to get application data directory"));
      }
      delete window.webDirectoryGetAppDataDirCallback;
    };
    window.chrome.webview.postMessage("web.directory.getAppDataDir");
  });
};)"},
    {"directory.listFiles", R"(window.web.directory.listFiles = function(options) {
  return new Promise((resolve, reject) => {
    const callbackId = "webDirectoryListFilesCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(filesArray, errorMessage) {
      if (errorMessage) {
        reject(new Error(errorMessage));
      } else {
        resolve(filesArray || []);
      }
      delete window[callbackId];
    };
    const message = {
      type: "web.directory.listFiles",
      callbackId: callbackId,
      dirPath: options.dirPath || "",
      fileMask: options.fileMask || "*.*",
      allDirs: options.allDirs || false
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"system.getSysInfo", R"(window.web.system.getSysInfo = function() {
  return new Promise((resolve, reject) => {
    const callbackId = "webSystemGetSysInfoCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(systemInfo) {
      delete window[callbackId];
      if (systemInfo) {
        resolve(systemInfo); // systemInfo is already a parsed object
      } else {
        reject(new Error("Failed to retrieve system information"));
      }
    };
    const message = {
      type: "web.system.getSysInfo",
      callbackId: callbackId
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"variables.setVar", R"(window.web.variables.setVar = function(name, value) {
  return new Promise((resolve, reject) => {
    const callbackId = "webVariablesSetVarCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(success, result) {
      delete window[callbackId];
      if (success) {
        resolve(result || true);
      } else {
        reject(new Error(result || "Failed to set variable"));
      }
    };
    const message = {
      type: "web.variables.setVar",
      callbackId: callbackId,
      varName: name || "",
      varValue: value || ""
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"variables.getAllVars", R"(window.web.variables.getAllVars = function() {
  return new Promise((resolve, reject) => {
    const callbackId = "webVariablesGetAllVarsCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(jsonString, errorMessage) {
      delete window[callbackId];
      if (errorMessage) {
        reject(new Error(errorMessage));
      } else {
        try {
          const variables = JSON.parse(jsonString || "[]");
          resolve(variables);
        } catch (e) {
          reject(new Error("Failed to parse variables JSON: " + e.message));
        }
      }
    };
    const message = {
      type: "web.variables.getAllVars",
      callbackId: callbackId
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"registry.keyExists", R"(window.web.registry.keyExists = function(options) {
  return new Promise((resolve, reject) => {
    const callbackId = "webRegistryKeyExistsCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(_ok, exists) {
      delete window[callbackId];
      resolve(exists);
    };
    const message = {
      type: "web.registry.keyExists",
      callbackId: callbackId,
      rootKey: options.rootKey || "HKEY_CURRENT_USER",
      key: options.keyPath || ""
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"trayMenu.createMenu", R"(window.web.trayMenu.createMenu = function(options) {
  return new Promise((resolve, reject) => {
    const callbackId = "webTrayMenuCreateMenuCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(success, result) {
      delete window[callbackId];
      if (success) {
        resolve(result);
      } else {
        reject(new Error(result || "Failed to create tray menu"));
      }
    };
    const message = {
      type: "web.trayMenu.createMenu",
      callbackId: callbackId,
      items: options.items
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
    {"app.close", R"(window.web.app.close = function() {
  return new Promise((resolve, reject) => {
    window.chrome.webview.postMessage("web.app.close");
    resolve(true);
  });
};)"},
    {"app.getCmdArgs", R"(window.web.app.getCmdArgs = function() {
  return new Promise((resolve, reject) => {
    const callbackId = "webAppGetCmdArgsCallback_" + Date.now() + "_" + Math.random().toString(36).substr(2, 9);
    window[callbackId] = function(cmdArgs) {
      delete window[callbackId];
      const argsArray = cmdArgs ? cmdArgs.split("|") : [];
      resolve(argsArray);
    };
    const message = {
      type: "web.app.getCmdArgs",
      callbackId: callbackId
    };
    window.chrome.webview.postMessage(JSON.stringify(message));
  });
};)"},
};

// Each listed function is found in the script and compared line by line with its expected text.
TEST(WebAPIGeneratorText, WritesEachKindOfFunctionExactly) {
    const std::vector<std::string> lines = ScriptLines(Script());
    for (const FunctionText& f : kFunctionTexts) {
        SCOPED_TRACE(f.function);
        // A definition starts with this text; rfind from position 0 tests for a prefix.
        const std::string start = std::string("window.web.") + f.function + " = function(";
        std::size_t at = 0;
        while (at < lines.size() && lines[at].rfind(start, 0) != 0) ++at;
        // at reaching the end means the script has no such definition.
        ASSERT_LT(at, lines.size()) << "not defined";
        const std::vector<std::string> expected = ExpectedLines(f.text);
        // Compares as many lines as are expected; since the expected text ends with its closing
        // line, a body with a line more or less differs somewhere.
        for (std::size_t i = 0; i < expected.size(); ++i) {
            // Stops this function's check when the script ends before the expected text does.
            ASSERT_LT(at + i, lines.size());
            EXPECT_EQ(lines[at + i], expected[i]) << "line " << i + 1;
        }
    }
}

// ---------------------------------------------------------------------------
// The script in a page

struct PageCase {
    // Shown through SCOPED_TRACE when a check of the case fails.
    std::string label;
    std::string call;    // page script; its value is awaited
    const char* reply;   // the host's reply script, with ID the request's callbackId; nullptr: no reply
    std::string prefix;  // callback identifiers starting so read "<id>" in `posted` and `left`
    const char* posted;  // the messages posted, one a line; nullptr: not checked
    const char* outcome; // "resolved <JSON>", "rejected <name>: <message>", "pending"; a
                         // final "*" matches any rest; nullptr: not checked
    const char* left;    // callback properties left on window, joined by ","; nullptr: not checked
};

// One case's harness output: posted messages joined by line breaks, the outcome text, and leftover
// callback names joined by commas, with identifiers replaced as the case asks.
struct PageResult {
    std::string posted;
    std::string outcome;
    std::string left;
};

// Quotes for the shell that popen uses: each ' becomes '\'' and the whole is wrapped in single
// quotes, so it's gives 'it'\''s'.
std::string Quote(const std::string& arg) {
    std::string quoted = "'";
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The separator goes only between items; an empty array gives empty text.
std::string Joined(const rapidjson::Value& strings, const char* separator) {
    std::string text;
    for (const auto& s : strings.GetArray()) text += (text.empty() ? "" : separator) + std::string(s.GetString());
    return text;
}

// Runs the script in node through a harness and checks what each page posted, how the awaited
// value settled, and which callbacks stayed on window.
class WebAPIScriptInPage : public ::testing::Test {
protected:
    void SetUp() override {
        // Skips every test of this fixture when no node path was configured.
        if (kNode.empty()) GTEST_SKIP() << "node was not found when the build was configured, so the script is not run";
    }

    // Runs every case in its own fresh page, all in one node process.
    std::vector<PageResult> RunInPages(const std::vector<PageCase>& cases) {
        // A fresh folder for the two files the harness reads.
        const test::TempDir dir;
        // Only call and reply go to the harness, as a JSON array of objects in case order; the
        // expectations stay here.
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
        writer.StartArray();
        for (const PageCase& c : cases) {
            writer.StartObject();
            writer.Key("call");
            writer.String(c.call.c_str());
            writer.Key("reply");
            if (c.reply != nullptr)
                writer.String(c.reply);
            else
                writer.Null();
            writer.EndObject();
        }
        writer.EndArray();
        // The cases and the script are written to files and passed by path.
        test::WriteFile(dir / "cases.json", buffer.GetString());
        test::WriteFile(dir / "webapi.js", Script());

        // node, the harness path from the build and the two file paths, each quoted because popen
        // runs the command through the shell.
        const std::string command = Quote(std::string(kNode)) + " " + Quote(TESSALOOM_WEBAPI_HARNESS) + " " +
                                    Quote((dir / "webapi.js").string()) + " " + Quote((dir / "cases.json").string());
        // All of the harness's standard output, read as JSON below.
        std::string output;
        // Opens the harness's standard output for reading.
        FILE* pipe = popen(command.c_str(), "r");
        // Without a pipe the run has no results, and Check's size assertion fails.
        if (pipe == nullptr) {
            ADD_FAILURE() << "cannot run " << command;
            return {};
        }
        std::array<char, 4096> chunk{};
        while (const std::size_t n = fread(chunk.data(), 1, chunk.size(), pipe)) output.append(chunk.data(), n);
        // A harness that did not exit normally, or exited with a nonzero code, fails the run and
        // yields no results.
        const int status = pclose(pipe);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ADD_FAILURE() << "the harness failed: " << command;
            return {};
        }

        rapidjson::Document results;
        results.Parse(output.c_str(), output.size());
        // The output must be one JSON array with a result for each case, in order; otherwise no
        // results are returned.
        if (results.HasParseError() || !results.IsArray() || results.Size() != cases.size()) {
            ADD_FAILURE() << "unexpected harness output: " << output;
            return {};
        }
        std::vector<PageResult> page;
        for (rapidjson::SizeType i = 0; i < results.Size(); ++i) {
            const rapidjson::Value& r = results[i];
            // Each result's posted and left are arrays of strings, and outcome is a single text.
            PageResult result{Joined(r["posted"], "\n"), r["outcome"].GetString(), Joined(r["left"], ",")};
            // An empty prefix keeps the names as they are, as for fixed-name callbacks.
            if (!cases[i].prefix.empty()) {
                // The identifier: prefix, "_", Date.now(), "_", up to nine base-36 characters.
                const std::regex id(cases[i].prefix + "_[0-9]+_[0-9a-z]{1,9}");
                result.posted = std::regex_replace(result.posted, id, "<id>");
                result.left = std::regex_replace(result.left, id, "<id>");
            }
            page.push_back(result);
        }
        return page;
    }

    // Compares each result with its case; a null member of a case is not checked.
    void Check(const std::vector<PageCase>& cases) {
        const std::vector<PageResult> results = RunInPages(cases);
        // A failed run gives no results, so this stops before indexing.
        ASSERT_EQ(results.size(), cases.size());
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const PageCase& c = cases[i];
            const PageResult& r = results[i];
            // Tags any failure below with the case's label.
            SCOPED_TRACE(c.label);
            // posted is compared exactly, after the identifiers are replaced.
            if (c.posted != nullptr) {
                EXPECT_EQ(r.posted, c.posted);
            }
            if (c.outcome != nullptr) {
                const std::string_view expected = c.outcome;
                // A trailing '*' compares only the text before it, so "rejected TypeError: *"
                // accepts any TypeError message.
                if (expected.ends_with('*')) {
                    // A shorter outcome comes back whole from substr and differs from the expected
                    // text.
                    EXPECT_EQ(r.outcome.substr(0, expected.size() - 1), expected.substr(0, expected.size() - 1))
                        << r.outcome;
                } else {
                    EXPECT_EQ(r.outcome, expected);
                }
            }
            // left lists callbacks still on window; empty text means every one was removed.
            if (c.left != nullptr) {
                EXPECT_EQ(r.left, c.left);
            }
        }
    }
};

// How each kind of function posts and settles, with the host's reply played
// as the host's reply scripts do it: by calling window[callbackId](...).
TEST_F(WebAPIScriptInPage, SettlesEachKindOfFunctionAsItsReplySays) {
    // Callback prefixes used by several cases below.
    const std::string fileExists = "webFilesFileExistsCallback";
    const std::string download = "webFilesDownloadBatchCallback";
    const std::string listFiles = "webDirectoryListFilesCallback";
    const std::string setVar = "webVariablesSetVarCallback";
    const std::string getAllVars = "webVariablesGetAllVarsCallback";
    const std::string getCmdArgs = "webAppGetCmdArgsCallback";
    const std::string sysInfo = "webSystemGetSysInfoCallback";
    // Each case runs in its own page; a null reply leaves the call pending, and posted, outcome or
    // left given as nullptr are not checked.
    Check({
        // Standard: the first reply argument, whatever it is.
        {"standard resolves the first argument", R"(web.files.fileExists({filePath: "a.txt"}))", "window[ID](true)",
         fileExists, R"({"type":"web.files.fileExists","callbackId":"<id>","filePath":"a.txt"})", "resolved true", ""},
        {"standard resolves a failure reply to false", R"(web.files.writeTextFile({filePath: "a.txt"}))",
         R"(window[ID](false, "Access denied"))", "webFilesWriteTextFileCallback",
         R"({"type":"web.files.writeTextFile","callbackId":"<id>","filePath":"a.txt","contents":""})", "resolved false",
         ""},
        {"without a reply the Promise waits and the callback stays", "web.browser.getZoom()", nullptr,
         "webBrowserGetZoomCallback", R"({"type":"web.browser.getZoom","callbackId":"<id>"})", "pending", "<id>"},
        {"every call has its own callback", "web.browser.getZoom(); web.browser.getZoom()", nullptr,
         "webBrowserGetZoomCallback", nullptr, nullptr, "<id>,<id>"},
        // The callback is installed before the message is built, so it stays.
        {"a missing options object rejects with the page's own error", "web.files.fileExists()", nullptr, fileExists,
         "", "rejected TypeError: *", "<id>"},
        {"or: 0 counts as absent", "web.window.setSize({top: 5, width: 0, height: 0})", "window[ID](true)",
         "webWindowSetSizeCallback",
         R"({"type":"web.window.setSize","callbackId":"<id>","top":5,"left":0,"width":800,"height":600})",
         "resolved true", ""},

        // Result objects.
        {"unless undefined: false is sent; a success object resolves",
         R"(web.files.download({data: "QQ==", overwrite: false}))",
         R"(window[ID]({success: true, path: "/tmp/download.bin"}))", "webFilesDownloadCallback",
         R"({"type":"web.files.download","callbackId":"<id>","data":"QQ==","filename":"download.bin","path":"","overwrite":false})",
         R"(resolved {"success":true,"path":"/tmp/download.bin"})", ""},
        {"a failed result object rejects with its error",
         R"(web.files.extractFile({sourceFile: "a", targetFile: "b"}))",
         R"(window[ID]({success: false, error: "Disk full"}))", "webFilesExtractFileCallback", nullptr,
         "rejected Error: Disk full", ""},
        {"a reply without a result object rejects", R"(web.files.downloadFromUrl({url: "https://example.org/a"}))",
         "window[ID]()", "webFilesDownloadFromUrlCallback",
         R"({"type":"web.files.downloadFromUrl","callbackId":"<id>","url":"https://example.org/a","filePath":"","overwrite":false,"timeout":30000,"headers":{}})",
         "rejected Error: Unknown error occurred", ""},

        // Guarded posting.
        {"readTextFile resolves the content", R"(web.files.readTextFile({filePath: "a.txt"}))",
         R"(window[ID]("hello"))", "webFilesReadTextFileCallback", nullptr, R"(resolved "hello")", ""},
        {"readTextFile without the webview rejects and posts nothing",
         R"(delete window.chrome; web.files.readTextFile({filePath: "a.txt"}))", nullptr,
         "webFilesReadTextFileCallback", "", "rejected Error: WebView2 not available", "<id>"},

        // Data or error text.
        {"fetchToBase64 takes a plain string as the address", R"(web.files.fetchToBase64("https://example.org/a.png"))",
         R"(window[ID]("QUJD", ""))", "webFilesFetchToBase64Callback",
         R"({"type":"web.files.fetchToBase64","callbackId":"<id>","url":"https://example.org/a.png","timeout":30000,"headers":{}})",
         R"(resolved "QUJD")", ""},
        {"fetchToBase64 rejects with the error text", R"(web.files.fetchToBase64({url: "u"}))",
         R"(window[ID]("", "404 Not Found"))", "webFilesFetchToBase64Callback", nullptr,
         "rejected Error: 404 Not Found", ""},
        {"listFiles resolves the list", R"(web.directory.listFiles({dirPath: "/data", allDirs: true}))",
         R"(window[ID](["a.txt", "b.txt"], ""))", listFiles,
         R"({"type":"web.directory.listFiles","callbackId":"<id>","dirPath":"/data","fileMask":"*.*","allDirs":true})",
         R"(resolved ["a.txt","b.txt"])", ""},
        {"listFiles resolves a missing list as empty", "web.directory.listFiles({})", R"(window[ID](null, ""))",
         listFiles, nullptr, "resolved []", ""},
        {"listFiles rejects with the error text", "web.directory.listFiles({})",
         R"(window[ID](null, "Path not found"))", listFiles, nullptr, "rejected Error: Path not found", ""},
        {"getAllVars parses the list", "web.variables.getAllVars()", R"(window[ID]('[{"name":"a","value":"1"}]', ""))",
         getAllVars, R"({"type":"web.variables.getAllVars","callbackId":"<id>"})",
         R"(resolved [{"name":"a","value":"1"}])", ""},
        {"getAllVars reads empty text as an empty list", "web.variables.getAllVars()", R"(window[ID]("", ""))",
         getAllVars, nullptr, "resolved []", ""},
        {"getAllVars rejects with the error text", "web.variables.getAllVars()",
         R"(window[ID](null, "Storage locked"))", getAllVars, nullptr, "rejected Error: Storage locked", ""},
        {"getAllVars rejects text that is not JSON", "web.variables.getAllVars()", R"(window[ID]("{oops", ""))",
         getAllVars, nullptr, "rejected Error: Failed to parse variables JSON: *", ""},

        // Success flag and result.
        {"setVar sends 0 as empty text and resolves true", R"(web.variables.setVar("n", 0))", "window[ID](true)",
         setVar, R"({"type":"web.variables.setVar","callbackId":"<id>","varName":"n","varValue":""})", "resolved true",
         ""},
        {"setVar resolves the result", R"(web.variables.setVar("n", "v"))", R"(window[ID](true, "stored"))", setVar,
         nullptr, R"(resolved "stored")", ""},
        {"setVar rejects with the reply's text", R"(web.variables.setVar("n", "v"))",
         R"(window[ID](false, "Name is reserved"))", setVar, nullptr, "rejected Error: Name is reserved", ""},
        {"setVar rejects with its own text", R"(web.variables.setVar("n", "v"))", R"(window[ID](false, ""))", setVar,
         nullptr, "rejected Error: Failed to set variable", ""},
        {"appMenu.createMenu resolves the result", R"(web.appMenu.createMenu({items: [{id: "open"}]}))",
         R"(window[ID](true, "menu-1"))", "webAppMenuCreateMenuCallback",
         R"({"type":"web.appMenu.createMenu","callbackId":"<id>","items":[{"id":"open"}]})", R"(resolved "menu-1")",
         ""},
        {"appMenu.createMenu rejects", "web.appMenu.createMenu({})", "window[ID](false)",
         "webAppMenuCreateMenuCallback", nullptr, "rejected Error: Failed to create menu", ""},
        {"trayMenu.createMenu rejects", "web.trayMenu.createMenu({})", "window[ID](false)",
         "webTrayMenuCreateMenuCallback", nullptr, "rejected Error: Failed to create tray menu", ""},
        {"getSysInfo resolves the object", "web.system.getSysInfo()", R"(window[ID]({os: "Linux", cpus: 8}))", sysInfo,
         R"({"type":"web.system.getSysInfo","callbackId":"<id>"})", R"(resolved {"os":"Linux","cpus":8})", ""},
        {"getSysInfo rejects a null reply", "web.system.getSysInfo()", "window[ID](null)", sysInfo, nullptr,
         "rejected Error: Failed to retrieve system information", ""},
        {"getCmdArgs splits at |", "web.app.getCmdArgs()", R"(window[ID]("--a|b c|"))", getCmdArgs,
         R"({"type":"web.app.getCmdArgs","callbackId":"<id>"})", R"(resolved ["--a","b c",""])", ""},
        {"getCmdArgs reads empty text as no arguments", "web.app.getCmdArgs()", R"(window[ID](""))", getCmdArgs,
         nullptr, "resolved []", ""},
        {"registry resolves the second argument", R"(web.registry.readValue({keyPath: "Software/A", valueName: "T"}))",
         R"(window[ID](true, "dark"))", "webRegistryReadValueCallback",
         R"({"type":"web.registry.readValue","callbackId":"<id>","rootKey":"HKEY_CURRENT_USER","key":"Software/A","name":"T"})",
         R"(resolved "dark")", ""},
        {"registry resolves a failure reply's second argument", R"(web.registry.keyExists({keyPath: "K"}))",
         "window[ID](false, false)", "webRegistryKeyExistsCallback", nullptr, "resolved false", ""},

        // Batch downloads and their progress callback.
        {"downloadBatch reports progress and removes both callbacks",
         R"(var progress = [];
            web.files.downloadBatch({downloads: [{url: "u"}], onProgress: (done, total, current) => progress.push([done, total, current])})
              .then((results) => ({results, progress})))",
         R"(window[ID + "_progress"](1, 2, "a.bin"); window[ID]([{success: true}]))", download,
         R"({"type":"web.files.downloadBatch","callbackId":"<id>","progressCallbackId":"<id>_progress","downloads":[{"url":"u"}],"overwrite":false,"parallel":3,"timeout":30000,"stopOnError":false})",
         R"(resolved {"results":[{"success":true}],"progress":[[1,2,"a.bin"]]})", ""},
        {"downloadBatch waits with both callbacks installed", "web.files.downloadBatch({onProgress: () => {}})",
         nullptr, download, nullptr, "pending", "<id>,<id>_progress"},
        {"downloadBatch without a progress function installs only the result callback",
         R"(web.files.downloadBatch({onProgress: "no", parallel: 0, stopOnError: true}))", nullptr, download,
         R"({"type":"web.files.downloadBatch","callbackId":"<id>","progressCallbackId":"<id>_progress","downloads":[],"overwrite":false,"parallel":3,"timeout":30000,"stopOnError":true})",
         "pending", "<id>"},

        // Plain messages.
        {"a directory getter resolves through its fixed callback", "web.directory.getTempDir()",
         R"(window.webDirectoryGetTempDirCallback("/tmp"))", "", "web.directory.getTempDir", R"(resolved "/tmp")", ""},
        {"a directory getter waits with its fixed callback", "web.directory.getUserDesktopDir()", nullptr, "",
         "web.directory.getUserDesktopDir", "pending", "webDirectoryGetUserDesktopDirCallback"},
        {"a directory getter rejects a null reply", "web.directory.getAppExeDir()",
         "window.webDirectoryGetAppExeDirCallback(null)", "", "web.directory.getAppExeDir",
         "rejected Error: Failed to get application executable directory", ""},
        {"overlapping directory getters: the reply settles only the later call",
         R"(var first = "pending";
            web.directory.getUserDocumentsDir().then(() => { first = "settled"; }, () => { first = "settled"; });
            web.directory.getUserDocumentsDir().then((dir) => [dir, first]))",
         R"(window.webDirectoryGetUserDocumentsDirCallback("/home/u/Documents"))", "",
         "web.directory.getUserDocumentsDir\nweb.directory.getUserDocumentsDir",
         R"(resolved ["/home/u/Documents","pending"])", ""},
        {"app.close posts the plain message and resolves at once", "web.app.close()", nullptr, "", "web.app.close",
         "resolved true", ""},

        // Events.
        {"page events start as null", "Object.entries(web.events)", nullptr, "", "",
         R"(resolved [["onNotificationClick",null],["onAppMenuItemClick",null],["onTrayMenuItemClick",null],["onCloseQuery",null]])",
         ""},
        {"a close query without a handler closes the app", R"(dispatchMessage("web.events.closeQuery"))", nullptr, "",
         "web.app.close", nullptr, ""},
        {"a close query with a handler only calls the handler",
         R"(var asked = 0; web.events.onCloseQuery = () => { asked++; }; dispatchMessage("web.events.closeQuery"); asked)",
         nullptr, "", "", "resolved 1", ""},
        {"other web messages are ignored",
         R"(dispatchMessage("web.events.triggerCloseQuery"); dispatchMessage({type: "web.events.closeQuery"}))",
         nullptr, "", "", nullptr, ""},
        {"running the script again keeps what the page added and redefines the functions",
         R"(web.files.custom = 1; var before = web.files.fileExists; reinject();
            [web.files.custom, web.files.fileExists !== before, typeof web.files.fileExists])",
         nullptr, "", "", R"(resolved [1,true,"function"])", ""},
    });
}

// What every function sends: member names and order, where each value comes
// from, and the defaults. Options calls are made twice: with every value
// given (false and 0 for members that keep everything but undefined), and
// with false-like or missing values, which send the defaults.
struct MessageCase {
    // A page call and the messages it must post, in order.
    std::string call;
    std::string posted; // one message a line
};

// {"type":"web.<function>","callbackId":"<id>"<members>}
std::string Request(std::string_view function, std::string_view members = "") {
    // Members follow callbackId after a comma: with members "fileName":"f" the function
    // files.fileErase gives {"type":"web.files.fileErase","callbackId":"<id>","fileName":"f"}.
    return R"({"type":"web.)" + std::string(function) + R"(","callbackId":"<id>")" +
           (members.empty() ? "" : "," + std::string(members)) + "}";
}

// Two calls of one function in one page, first with the given arguments and then with those that
// bring out the defaults; the expected post is their two requests, one a line.
MessageCase Twice(std::string_view function, std::string_view given, std::string_view givenMembers,
                  std::string_view defaults, std::string_view defaultMembers) {
    // The page name of the function: web.window.setTitle for window.setTitle.
    const std::string call = "web." + std::string(function);
    // For window.setTitle with {title: "t"} and {title: ""} the call is
    // web.window.setTitle({title: "t"}); web.window.setTitle({title: ""}).
    return {call + "(" + std::string(given) + "); " + call + "(" + std::string(defaults) + ")",
            Request(function, givenMembers) + "\n" + Request(function, defaultMembers)};
}

TEST_F(WebAPIScriptInPage, EveryFunctionSendsItsMembersWithTheirDefaults) {
    // Dialog cases are written out in full because their callbackId comes last, while Request puts
    // it second.
    std::vector<MessageCase> cases{
        // Dialogs send callbackId last and accept a missing options object.
        {R"(web.dialogs.saveFile({title: "T", fileName: "f.txt", fileTypes: "Text|*.txt", overwritePrompt: false}); web.dialogs.saveFile())",
         R"({"type":"web.dialogs.saveFile","title":"T","fileName":"f.txt","fileTypes":"Text|*.txt","overwritePrompt":false,"callbackId":"<id>"})"
         "\n"
         R"({"type":"web.dialogs.saveFile","title":"Save File","fileName":"","fileTypes":"All Files|*.*","overwritePrompt":true,"callbackId":"<id>"})"},
        {R"(web.dialogs.openFile({title: "T", fileName: "f.txt", fileTypes: "Text|*.txt"}); web.dialogs.openFile({title: "", fileName: "", fileTypes: ""}))",
         R"({"type":"web.dialogs.openFile","title":"T","fileName":"f.txt","fileTypes":"Text|*.txt","callbackId":"<id>"})"
         "\n"
         R"({"type":"web.dialogs.openFile","title":"Open File","fileName":"","fileTypes":"All Files|*.*","callbackId":"<id>"})"},
        {R"(web.dialogs.selectFolder({title: "T"}); web.dialogs.selectFolder())",
         R"({"type":"web.dialogs.selectFolder","title":"T","callbackId":"<id>"})"
         "\n"
         R"({"type":"web.dialogs.selectFolder","title":"Select Folder","callbackId":"<id>"})"},

        Twice("files.extractFile", R"({sourceFile: "a.zip", targetFile: "b"})",
              R"("sourceFile":"a.zip","targetFile":"b")", R"({sourceFile: "", targetFile: ""})",
              R"("sourceFile":"","targetFile":"")"),
        Twice("files.writeTextFile", R"({filePath: "p", contents: "c"})", R"("filePath":"p","contents":"c")",
              R"({filePath: "", contents: ""})", R"("filePath":"","contents":"")"),
        Twice("files.fileCopy", R"({sourceFile: "s", destinationFile: "d"})",
              R"("sourceFile":"s","destinationFile":"d")", R"({sourceFile: "", destinationFile: ""})",
              R"("sourceFile":"","destinationFile":"")"),
        Twice("files.fileErase", R"({fileName: "f"})", R"("fileName":"f")", R"({fileName: ""})", R"("fileName":"")"),
        Twice("files.fileRename", R"({oldFileName: "o", newFileName: "n"})", R"("oldFileName":"o","newFileName":"n")",
              R"({oldFileName: "", newFileName: ""})", R"("oldFileName":"","newFileName":"")"),
        Twice("files.download", R"({data: "QQ==", filename: "a.bin", path: "/tmp", overwrite: 0})",
              R"("data":"QQ==","filename":"a.bin","path":"/tmp","overwrite":0)",
              R"({data: "", filename: "", path: ""})",
              R"("data":"","filename":"download.bin","path":"","overwrite":false)"),
        Twice("files.downloadFromUrl", R"({url: "u", filePath: "p", overwrite: 0, timeout: 5, headers: {a: "b"}})",
              R"("url":"u","filePath":"p","overwrite":0,"timeout":5,"headers":{"a":"b"})",
              R"({url: "", filePath: "", timeout: 0, headers: ""})",
              R"("url":"","filePath":"","overwrite":false,"timeout":30000,"headers":{})"),
        Twice("files.fetchToBase64", R"({url: "u", timeout: 5, headers: {a: "b"}})",
              R"("url":"u","timeout":5,"headers":{"a":"b"})", R"({url: "", timeout: 0, headers: ""})",
              R"("url":"","timeout":30000,"headers":{})"),
        Twice(
            "files.downloadBatch",
            R"({downloads: [{url: "u"}], overwrite: 0, parallel: 2, timeout: 5, stopOnError: 0})",
            R"("progressCallbackId":"<id>_progress","downloads":[{"url":"u"}],"overwrite":0,"parallel":2,"timeout":5,"stopOnError":0)",
            R"({downloads: "", parallel: 0, timeout: 0})",
            R"("progressCallbackId":"<id>_progress","downloads":[],"overwrite":false,"parallel":3,"timeout":30000,"stopOnError":false)"),
        Twice("directory.listFiles", R"({dirPath: "d", fileMask: "*.txt", allDirs: true})",
              R"("dirPath":"d","fileMask":"*.txt","allDirs":true)", R"({dirPath: "", fileMask: "", allDirs: 0})",
              R"("dirPath":"","fileMask":"*.*","allDirs":false)"),
        Twice("shell.command", R"({command: "ls", workingDir: "/", showWindow: 0, windowBehavior: 0})",
              R"("command":"ls","workingDir":"/","showWindow":0,"windowBehavior":0)",
              R"({command: "", workingDir: ""})",
              R"("command":"","workingDir":"","showWindow":false,"windowBehavior":3)"),
        Twice("shell.execute", R"({filePath: "p", arguments: "-v", workingDir: "/"})",
              R"("filePath":"p","arguments":"-v","workingDir":"/")", R"({filePath: "", arguments: "", workingDir: ""})",
              R"("filePath":"","arguments":"","workingDir":"")"),
        Twice("system.notification", R"({name: "n", title: "t", message: "m"})", R"("name":"n","title":"t","body":"m")",
              R"({name: "", title: "", message: ""})", R"("name":"","title":"","body":"")"),
        Twice("window.setTitle", R"({title: "t"})", R"("title":"t")", R"({title: ""})", R"("title":"")"),
        Twice("window.setSize", R"({top: 1, left: 2, width: 3, height: 4})", R"("top":1,"left":2,"width":3,"height":4)",
              R"({top: 0, left: 0, width: 0, height: 0})", R"("top":0,"left":0,"width":800,"height":600)"),
        Twice("window.setState", R"({state: "maximized"})", R"("state":"maximized")", R"({state: ""})",
              R"("state":"normal")"),
        Twice("window.setBorder", R"({border: "none"})", R"("border":"none")", R"({border: ""})",
              R"("border":"sizeable")"),
        Twice("window.setRoundedCorners", R"({corners: "round"})", R"("corners":"round")", R"({corners: ""})",
              R"("corners":"off")"),
        Twice("variables.setVar", R"("n", "v")", R"("varName":"n","varValue":"v")", R"("", "")",
              R"("varName":"","varValue":"")"),
        Twice("variables.getVar", R"("n")", R"("varName":"n")", R"("")", R"("varName":"")"),
        Twice("variables.saveVariables", R"("v.json")", R"("fileName":"v.json")", R"("")", R"("fileName":"")"),
        Twice("variables.loadVariables", R"("v.json")", R"("fileName":"v.json")", R"("")", R"("fileName":"")"),
        Twice("variables.clearVariables", R"("a,b")", R"("variableNames":"a,b")", R"("")", R"("variableNames":"")"),
        Twice("registry.writeValue",
              R"({rootKey: "HKEY_LOCAL_MACHINE", keyPath: "K", valueName: "N", value: "x", valueType: "dword"})",
              R"("rootKey":"HKEY_LOCAL_MACHINE","key":"K","name":"N","value":"x","valueType":"dword")",
              R"({rootKey: "", keyPath: "", valueName: "", value: "", valueType: ""})",
              R"("rootKey":"HKEY_CURRENT_USER","key":"","name":"","value":"","valueType":"string")"),
        // Plain members pass any value, and a missing one is left out.
        Twice("appMenu.createMenu", R"({items: [{id: "a"}]})", R"("items":[{"id":"a"}])", "{}", ""),
        Twice("trayMenu.createMenu", R"({items: 0})", R"("items":0)", "{}", ""),
        Twice("appMenu.updateMenu", R"({items: [{id: "a"}]})", R"("items":[{"id":"a"}])", R"({items: ""})",
              R"("items":[])"),
        Twice("trayMenu.updateMenu", R"({items: [{id: "a"}]})", R"("items":[{"id":"a"}])", R"({items: ""})",
              R"("items":[])"),
        Twice("browser.navigate", R"("https://example.org/")", R"("url":"https://example.org/")", "", ""),
        Twice("browser.setUserAgent", R"("UA/1")", R"("userAgent":"UA/1")", "", ""),
        Twice("browser.setZoom", "1.5", R"("zoomFactor":1.5)", "0", R"("zoomFactor":0)"),
        Twice("styles.setStyle", R"("Dark")", R"("styleName":"Dark")", "", ""),
        Twice("styles.loadStyleFromFile", R"("s.css")", R"("filePath":"s.css")", "", ""),
    };
    // Functions that each send one filePath member.
    for (const char* function :
         {"files.fileExists", "files.readTextFile", "files.deleteFile", "files.fileSize", "shell.showInExplorer"})
        cases.push_back(
            Twice(function, R"({filePath: "p"})", R"("filePath":"p")", R"({filePath: ""})", R"("filePath":"")"));
    // Functions that each send one dirPath member.
    for (const char* function :
         {"directory.dirExists", "directory.createDir", "directory.deleteDir", "directory.deleteDirRecursively"})
        cases.push_back(
            Twice(function, R"({dirPath: "d"})", R"("dirPath":"d")", R"({dirPath: ""})", R"("dirPath":"")"));
    // keyPath goes out as key and valueName as name; an empty rootKey sends the default root.
    for (const char* function : {"registry.readValue", "registry.deleteValue", "registry.valueExists"})
        cases.push_back(Twice(function, R"({rootKey: "HKEY_LOCAL_MACHINE", keyPath: "K", valueName: "N"})",
                              R"("rootKey":"HKEY_LOCAL_MACHINE","key":"K","name":"N")",
                              R"({rootKey: "", keyPath: "", valueName: ""})",
                              R"("rootKey":"HKEY_CURRENT_USER","key":"","name":"")"));
    // As above, without valueName.
    for (const char* function : {"registry.keyExists", "registry.deleteKey"})
        cases.push_back(Twice(function, R"({rootKey: "HKEY_LOCAL_MACHINE", keyPath: "K"})",
                              R"("rootKey":"HKEY_LOCAL_MACHINE","key":"K")", R"({rootKey: "", keyPath: ""})",
                              R"("rootKey":"HKEY_CURRENT_USER","key":"")"));
    // Functions without parameters send type and callbackId only.
    for (const char* function : {"system.getSysInfo",    "window.getTitle",       "window.getSize",
                                 "window.getState",      "window.getBorder",      "window.getRoundedCorners",
                                 "variables.getAllVars", "app.getCmdArgs",        "app.showAbout",
                                 "app.windowMaximize",   "app.windowMinimize",    "app.windowRestore",
                                 "app.enterFullScreen",  "app.exitFullScreen",    "app.isFullScreen",
                                 "browser.back",         "browser.forward",       "browser.home",
                                 "browser.reload",       "browser.reloadNoCache", "browser.getCurrentUrl",
                                 "browser.getPageTitle", "browser.canGoBack",     "browser.canGoForward",
                                 "browser.stop",         "browser.getUserAgent",  "browser.getZoom",
                                 "styles.getStyle",      "styles.listStyles"})
        cases.push_back({"web." + std::string(function) + "()", Request(function)});

    // Each message case becomes a page case with no reply, so its calls stay pending and only the
    // posted text is compared.
    std::vector<PageCase> pageCases;
    for (const MessageCase& c : cases) {
        // The function named by the expected type gives the callback prefix.
        const std::size_t type = c.posted.find("\"type\":\"web.") + 12;
        // Up to the next quote: for {"type":"web.files.fileErase",… this gives files.fileErase and
        // the prefix webFilesFileEraseCallback.
        const std::string function = c.posted.substr(type, c.posted.find('"', type) - type);
        // posted points into the strings of cases, which must stay unchanged while pageCases is
        // used; the call doubles as the label.
        pageCases.push_back({c.call, c.call, nullptr, CallbackPrefix(function), c.posted.c_str(), nullptr, nullptr});
    }
    // All message cases run in one node process, each in its own page.
    Check(pageCases);
}

} // namespace
} // namespace tessaloom
