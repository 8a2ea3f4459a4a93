/*
 * Tests TMemoryFileStore, which loads a ZIP appended to an executable into separate text and
 * binary lists, decrypts .quib entries and external .pelom files with its content id, and answers
 * lookups by name. Each test writes its inputs into a fresh temporary folder and builds a store on
 * that folder through MakeStore. It then checks the store's contents and the debug lines captured
 * by the sink, in order where the order is fixed. The background-load tests compare StartLoading
 * against the same loads run on the calling thread; the test thread runs the closure the load
 * posts back. TMemoryFileList's case-insensitive storage and TMappedFile's running-image check are
 * tested here too.
 */
#include "content/MemoryFileStore.h"

#include "common/DebugOutput.h"
#include "common/Text.h"
#include "content/ExeImage.h"
#include "content/HTMLEncryption.h"
#include "content/MappedFile.h"
#include "content/ZipReader.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace tessaloom {
namespace {
namespace fs = std::filesystem;

using test::ContainsInOrder;
using test::TempDir;
using test::WriteFile;

// 100 bytes starting like a JPEG file: never valid UTF-8.
std::string JpegLike(char fill = 'j') {
    std::string bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00", 11);
    // The 11 header bytes are kept and the rest is padded with fill, so calls with different fills
    // give distinct contents of the same 100-byte size.
    bytes.resize(100, fill);
    return bytes;
}

// The lines of the store itself, without those of the overlay extraction.
std::vector<std::string> StoreLines(const ScopedDebugSink& sink) {
    // Filtering by prefix lets exact comparisons of the store's log ignore however many lines the
    // overlay extraction writes.
    std::vector<std::string> lines;
    for (const std::string& line : sink.Lines())
        if (!line.starts_with("ExtractAppendedZipToStream: ")) lines.push_back(line);
    return lines;
}

// Each test gets a fresh temporary folder, which MakeStore passes as the store's folder, and a
// sink that captures debug lines; messages sent to the user callback are collected in FMessages
// instead.
class MemoryFileStoreTest : public testing::Test {
protected:
    // The lambda captures this, so a store made here must not outlive the fixture that owns
    // FMessages.
    TMemoryFileStore MakeStore(const std::string& contentId = kContentId) {
        return TMemoryFileStore(contentId, FDir.Path(),
                                [this](const std::string& message) { FMessages.push_back(message); });
    }
    // Each entry gives a name, its content and a flag; BuildPackagedPe turns the list into an
    // executable image with the archive appended.
    fs::path WriteExe(const std::vector<pack::ZipInput>& entries, const std::string& name = "app.exe") {
        const fs::path path = FDir / name;
        WriteFile(path, test::BuildPackagedPe(entries));
        return path;
    }
    // Encrypts with the fixture's content id, so only a store made with that same id can decrypt
    // the result.
    static std::string Encrypted(std::string_view plain) { return THTMLEncryption::Encrypt(plain, kContentId); }

    static inline const std::string kContentId = "{6F1C2A9E-0B4D-4E8A-9C3F-2D7B5A1E8C40}";
    TempDir FDir;
    std::vector<std::string> FMessages;
    ScopedDebugSink FLines;
};

TEST_F(MemoryFileStoreTest, LoadsArchiveSortingTextFromBinaryAndDecryptingQuibEntries) {
    // Three mark bytes plus 18 characters give the 21 bytes logged for site.css.
    const std::string bom =
        "\xEF\xBB\xBF"
        "body { margin: 0 }";
    // Seven entries, as the log's file count says: the directory is skipped, the empty text file
    // is dropped, and the two encrypted ones are stored under their names without the suffix,
    // whose case does not matter.
    const fs::path exe = WriteExe({{"assets/", "", false},
                                   {"index.html", "<html>h\xC3\xA9llo</html>", true},
                                   {"assets/photo.jpg", JpegLike(), false},
                                   {"site.css", bom, true},
                                   {"empty.txt", "", true},
                                   {"app.js.quib", Encrypted("let x = 1;"), true},
                                   {"data/blob.BIN.QuIb", Encrypted(JpegLike('b')), false}});
    TMemoryFileStore store = MakeStore();
    store.LoadZipFromExeFile(exe);

    // index.html is 19 bytes because the accented letter takes two bytes in UTF-8; the totals of 3
    // texts and 2 binaries leave out the directory and empty.txt.
    EXPECT_TRUE(
        ContainsInOrder(StoreLines(FLines),
                        {"Loading zip from exe file: " + exe.string(), "Zip opened successfully. File count: 7",
                         "Skipping directory: assets/", "Loaded text file: index.html (19 bytes)",
                         "Loaded binary file: assets/photo.jpg (100 bytes,  Base64: 138 chars)",
                         "Loaded text file: site.css (21 bytes)", "Processing encrypted file: app.js.quib -> app.js",
                         "Decrypted text file: app.js.quib -> app.js (10 bytes)",
                         "Processing encrypted file: data/blob.BIN.QuIb -> data/blob.BIN",
                         "Decrypted binary file: data/blob.BIN.QuIb -> data/blob.BIN (100 bytes, Base64: 138 chars)",
                         "Successfully loaded 3 text files and 2 binary files to memory VFS"}));
    // A successful load sends nothing to the user callback.
    EXPECT_TRUE(FMessages.empty());

    std::vector<std::string> textNames, binaryNames;
    for (const auto& e : store.TextFiles().Entries()) textNames.push_back(e.name);
    for (const auto& e : store.BinaryFiles().Entries()) binaryNames.push_back(e.name);
    // Entries keep the archive's order, each decrypted entry taking the place of its encrypted
    // one.
    EXPECT_EQ(textNames, (std::vector<std::string>{"index.html", "site.css", "app.js"}));
    EXPECT_EQ(binaryNames, (std::vector<std::string>{"assets/photo.jpg", "data/blob.BIN"}));

    EXPECT_EQ(store.GetMemoryFileContent("site.css"), bom); // the mark stays
    EXPECT_EQ(store.GetMemoryFileContent("app.js"), "let x = 1;");
    // A text lookup returns a binary entry as Base64, and the lowercase request still finds
    // data/blob.BIN.
    EXPECT_EQ(store.GetMemoryFileContent("data/blob.bin"), Base64Encode(JpegLike('b')));
    // GetMemoryFileStream returns the raw bytes of a binary entry.
    const auto photo = store.GetMemoryFileStream("assets/photo.jpg");
    ASSERT_TRUE(photo.has_value());
    EXPECT_EQ(photo->view(), JpegLike());
    // Neither the dropped empty file nor the encrypted name with its suffix has an entry.
    EXPECT_FALSE(store.GetMemoryFileStream("empty.txt").has_value());
    EXPECT_FALSE(store.GetMemoryFileStream("app.js.quib").has_value());
}

TEST_F(MemoryFileStoreTest, EntryThatCannotBeDecryptedIsSkipped) {
    // A content id of only whitespace is rejected like an empty one; seven bytes are too few for
    // the encrypted layout whatever the id.
    const struct {
        std::string contentId;
        std::string encrypted;
        std::string error;
    } cases[] = {
        {"", Encrypted("x"), "ERROR: Failed to decrypt secret.js.quib: Password cannot be empty"},
        {" \t", Encrypted("x"), "ERROR: Failed to decrypt secret.js.quib: Password cannot be empty"},
        {kContentId, "1234567",
         "ERROR: Failed to decrypt secret.js.quib: Invalid encrypted file: too small to contain IV"},
    };
    // A failing entry is logged as an error and skipped while the entries after it still load, and
    // no exception escapes the load.
    for (const auto& c : cases) {
        const fs::path exe = WriteExe({{"secret.js.quib", c.encrypted, true}, {"after.html", "still loaded", true}});
        // Cleared after WriteExe in each case, so the previous case's lines stay out of the order
        // check.
        FLines.Clear();
        TMemoryFileStore store = MakeStore(c.contentId);
        store.LoadZipFromExeFile(exe);
        EXPECT_TRUE(
            ContainsInOrder(FLines.Lines(), {c.error, "Loaded text file: after.html (12 bytes)",
                                             "Successfully loaded 1 text files and 0 binary files to memory VFS"}));
        EXPECT_FALSE(store.TextFiles().Contains("secret.js"));
    }
}

TEST_F(MemoryFileStoreTest, MissingOrUnpackagedExecutableIsReported) {
    TMemoryFileStore store = MakeStore();
    store.LoadZipFromExeFile(WriteExe({{"index.html", "<html></html>", true}}));
    // A first successful load fills the store, so the count after the failed load shows that a
    // load empties the store first.
    ASSERT_EQ(store.TextFiles().Count(), 1u);

    const fs::path missing = FDir / "missing.exe";
    // The error includes the process's current directory, read here the same way for comparison.
    const std::string cwd = fs::current_path().string();
    FLines.Clear();
    store.LoadZipFromExeFile(missing);
    EXPECT_EQ(StoreLines(FLines), (std::vector<std::string>{"Loading zip from exe file: " + missing.string(),
                                                            "ERROR: Exe file not found: " + missing.string(),
                                                            "Current directory: " + cwd}));
    // The user sees the missing path and the current directory joined by CRLF in a single message.
    EXPECT_EQ(FMessages,
              (std::vector<std::string>{"Exe file not found: " + missing.string() + "\r\nCurrent dir: " + cwd}));
    EXPECT_EQ(store.TextFiles().Count(), 0u); // a load starts from an empty store

    const fs::path bare = FDir / "bare.exe";
    // A valid PE image with nothing appended: the file exists but holds no archive.
    WriteFile(bare, test::BuildPeImage());
    // Both collectors are cleared so only this load's output is compared.
    FMessages.clear();
    FLines.Clear();
    store.LoadZipFromExeFile(bare);
    EXPECT_TRUE(FLines.Contains("ERROR: Failed to extract appended zip from: " + bare.string()));
    EXPECT_EQ(FMessages, (std::vector<std::string>{"Failed to extract appended zip from: " + bare.string()}));
}

TEST_F(MemoryFileStoreTest, DamagedArchiveRaisesZipErrorKeepingEarlierEntries) {
    TMemoryFileStore store = MakeStore();

    const fs::path notZip = FDir / "notzip.exe";
    // Bytes after the image form an overlay, but not a ZIP, so the load throws instead of
    // reporting through the callback.
    WriteFile(notZip, test::BuildPeImage() + std::string(300, 'x'));
    EXPECT_THROW(store.LoadZipFromExeFile(notZip), ZipError);

    std::string packaged =
        test::BuildPackagedPe({{"first.html", "first entry", false}, {"second.html", "SECOND-ENTRY-DATA", false}});
    // find locates the second entry's data inside the image, and flipping the low bit of its third
    // byte corrupts that entry so reading it raises ZipError.
    packaged[packaged.find("SECOND-ENTRY-DATA") + 2] ^= 0x01;
    const fs::path badCrc = FDir / "badcrc.exe";
    WriteFile(badCrc, packaged);
    EXPECT_THROW(store.LoadZipFromExeFile(badCrc), ZipError);
    // Entries read before the failing one remain in the store after the throw.
    EXPECT_EQ(store.GetMemoryFileContent("first.html"), "first entry");
    EXPECT_FALSE(store.TextFiles().Contains("second.html"));
}

TEST(MemoryFileListTest, StoresByNameIgnoringCaseAndEmptyContentRemoves) {
    TMemoryFileList list;
    list.Store("a.html", Bytes::Copy("a"));
    list.Store("B.css", Bytes::Copy("b"));
    list.Store("c.js", Bytes::Copy("c"));
    list.Store("b.CSS", Bytes::Copy("b2")); // replaced in place, first name kept
    ASSERT_EQ(list.Count(), 3u);
    // Index 1 shows the replacement kept B.css's slot and spelling while taking the new content.
    EXPECT_EQ(list.Entries()[1].name, "B.css");
    EXPECT_EQ(list.Entries()[1].content.view(), "b2");

    // Storing empty content under any casing removes the entry; for an absent name it changes
    // nothing.
    list.Store("A.HTML", Bytes{});
    list.Store("never-stored.txt", Bytes{});
    ASSERT_EQ(list.Count(), 2u);
    EXPECT_EQ(list.Find("a.html"), nullptr);
    EXPECT_EQ(list.Find("never-stored.txt"), nullptr);
    // The entries after the removed one are still found, and found right.
    ASSERT_NE(list.Find("C.JS"), nullptr);
    EXPECT_EQ(list.Find("C.JS")->content.view(), "c");
    EXPECT_EQ(list.Find("b.css")->content.view(), "b2");
}

TEST_F(MemoryFileStoreTest, LoadsExternalEncryptedFilesRecursively) {
    const fs::path folder = FDir / "ext";
    const fs::path page = folder / "page.html.pelom";
    const fs::path picture = folder / "sub" / "deep" / "pic.png.PELOM";
    const fs::path broken = folder / "broken.txt.pelom";
    WriteFile(page, Encrypted("external page"));
    WriteFile(picture, Encrypted(JpegLike()));
    WriteFile(broken, "abc");
    // A dot-named folder is skipped, so this correctly encrypted file must never be loaded.
    WriteFile(folder / ".hidden" / "secret.txt.pelom", Encrypted("hidden"));
    // Only names ending in .pelom, in any case, are read.
    WriteFile(folder / "sub" / "plain.txt", "not encrypted, not loaded");
    fs::create_directory_symlink(folder, folder / "sub" / "loop"); // a cycle the scan must not follow

    TMemoryFileStore store = MakeStore();
    store.LoadExternalEncryptedFiles(folder);

    // Names are relative to the scanned folder, with the suffix dropped and backslash separators;
    // the broken file is logged and not counted, which gives 2.
    const std::vector<std::string> expected{
        "Scanning for external encrypted (.pelom) files in: " + folder.string(),
        "Loading external encrypted file: " + page.string() + " -> page.html",
        "Loaded external text file: page.html (13 bytes)",
        "Loading external encrypted file: " + picture.string() + " -> sub\\deep\\pic.png",
        "Loaded external binary file: sub\\deep\\pic.png (100 bytes)",
        "ERROR: Failed to decrypt external file " + broken.string() +
            ": Invalid encrypted file: too small to contain IV",
        "Loaded 2 external encrypted files"};
    // Each line is checked on its own because the directory traversal order is not fixed; order is
    // checked only within each file's pair and against the first and last lines.
    for (const std::string& line : expected) EXPECT_TRUE(FLines.Contains(line)) << line;
    EXPECT_TRUE(ContainsInOrder(FLines.Lines(), {expected[0], expected[1], expected[2], expected[6]}));
    EXPECT_TRUE(ContainsInOrder(FLines.Lines(), {expected[0], expected[3], expected[4], expected[6]}));
    EXPECT_EQ(FLines.Lines().size(), 8u); // nothing from the hidden folder or through the link

    EXPECT_EQ(store.GetMemoryFileContent("page.html"), "external page");
    // A forward-slash request finds the entry stored under backslashes.
    const auto bytes = store.GetMemoryFileStream("sub/deep/pic.png");
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(bytes->view(), JpegLike());
    EXPECT_EQ(store.TextFiles().Count() + store.BinaryFiles().Count(), 2u);

    FLines.Clear();
    // A missing folder yields a single line and no exception.
    store.LoadExternalEncryptedFiles(FDir / "nowhere");
    EXPECT_EQ(FLines.Lines(), (std::vector<std::string>{"LoadExternalEncryptedFiles: Directory not found: " +
                                                        (FDir / "nowhere").string()}));
}

TEST_F(MemoryFileStoreTest, ExternalFilesReplaceArchiveEntriesOfTheSameKind) {
    TMemoryFileStore store = MakeStore();
    store.LoadZipFromExeFile(
        WriteExe({{"config.json", "{\"from\":\"archive\"}", true}, {"logo.png", JpegLike('a'), false}}));
    // FDir is also the store's folder, so scanning it picks up only these two .pelom files;
    // CONFIG.json, despite its different case, replaces config.json.
    WriteFile(FDir / "CONFIG.json.pelom", Encrypted("{\"from\":\"outside\"}"));
    WriteFile(FDir / "logo.png.pelom", Encrypted(JpegLike('o')));
    store.LoadExternalEncryptedFiles(FDir.Path());

    // Counts stay at one each, so the external files replaced the archive entries rather than
    // being added beside them.
    EXPECT_EQ(store.TextFiles().Count(), 1u);
    EXPECT_EQ(store.BinaryFiles().Count(), 1u);
    EXPECT_EQ(store.GetMemoryFileContent("config.json"), "{\"from\":\"outside\"}");
    EXPECT_EQ(store.GetMemoryFileStream("logo.png")->view(), JpegLike('o'));
}

class MemoryFileLookupTest : public MemoryFileStoreTest {
protected:
    // The store ends with three text entries (index.html, assets/logo.png.txt, docs\readme.md) and
    // two binary ones (assets/logo.png, img\logo.png), the counts every lookup logs; clearing last
    // leaves only lookup lines.
    void SetUp() override {
        FStore.LoadZipFromExeFile(WriteExe({{"index.html", "<html>home</html>", true},
                                            {"assets/logo.png.txt", "the logo as text", true},
                                            {"assets/logo.png", JpegLike('a'), false}}));
        WriteFile(FDir / "ext" / "img" / "logo.png.pelom", Encrypted(JpegLike('i')));
        WriteFile(FDir / "ext" / "docs" / "readme.md.pelom", Encrypted("read me"));
        FStore.LoadExternalEncryptedFiles(FDir / "ext");
        FLines.Clear();
    }

    // Initialised after the base class members, so FDir already exists when MakeStore reads its
    // path.
    TMemoryFileStore FStore = MakeStore();
};

TEST_F(MemoryFileLookupTest, FindsDirectThenNormalizedThenPartialMatches) {
    // Each case pins the stage that answers: direct names ignore case; normalized ones turn
    // slashes into backslashes and keep the request's case in the log; a partial match searches
    // text entries only and is case-sensitive.
    const struct {
        std::string name;
        std::string line;
        std::string content;
    } cases[] = {
        {"Index.HTML", "GetMemoryFileContent: Found direct text match: Index.HTML", "<html>home</html>"},
        {"assets/logo.png", "GetMemoryFileContent: Found direct binary match: assets/logo.png",
         Base64Encode(JpegLike('a'))},
        {"img/logo.png", "GetMemoryFileContent: Found normalized binary match: img\\logo.png",
         Base64Encode(JpegLike('i'))},
        {"docs/README.md", "GetMemoryFileContent: Found normalized text match: docs\\README.md", "read me"},
        // The partial match looks at text entries only, never at the binary assets/logo.png.
        {"logo.png", "GetMemoryFileContent: Found partial match: assets/logo.png.txt", "the logo as text"},
        {"LOGO.png", "GetMemoryFileContent: NOT FOUND: LOGO.png", ""}, // partial matching keeps case
        {"", "GetMemoryFileContent: NOT FOUND: ", ""},
    };
    // The first line reports the request and both counts; the last names the stage that answered,
    // or NOT FOUND.
    for (const auto& c : cases) {
        FLines.Clear();
        EXPECT_EQ(FStore.GetMemoryFileContent(c.name), c.content) << c.name;
        ASSERT_FALSE(FLines.Lines().empty());
        EXPECT_EQ(FLines.Lines().front(),
                  "GetMemoryFileContent: Looking for \"" + c.name + "\" (Text: 3 files, Binary: 2 files)");
        EXPECT_EQ(FLines.Lines().back(), c.line) << c.name;
    }
}

TEST_F(MemoryFileLookupTest, FailedLookupListsTheTextEntries) {
    // FindMemoryFile logs under the same prefix as GetMemoryFileContent, and on failure lists
    // every text entry by index before NOT FOUND; binary entries are not listed.
    EXPECT_FALSE(FStore.FindMemoryFile("LOGO.png").has_value());
    EXPECT_EQ(FLines.Lines(),
              (std::vector<std::string>{
                  "GetMemoryFileContent: Looking for \"LOGO.png\" (Text: 3 files, Binary: 2 files)",
                  "GetMemoryFileContent: Available files:", "  [0] \"index.html\"", "  [1] \"assets/logo.png.txt\"",
                  "  [2] \"docs\\readme.md\"", "GetMemoryFileContent: NOT FOUND: LOGO.png"}));
}

// A file named just ".pelom" (or an archive entry named ".quib") is stored
// under the empty name; the empty name still finds nothing, so a request for
// "file:///" is not answered with it.
TEST_F(MemoryFileStoreTest, EmptyNameMatchesNothingEvenAfterANamelessFile) {
    // Only the suffix forms the name, so this file is stored under the empty name.
    WriteFile(FDir / "ext" / ".pelom", Encrypted("content without a name"));
    TMemoryFileStore store = MakeStore();
    store.LoadExternalEncryptedFiles(FDir / "ext");
    FLines.Clear();
    EXPECT_EQ(store.GetMemoryFileContent(""), "");
    EXPECT_FALSE(store.GetMemoryFileStream("").has_value());
    EXPECT_EQ(FLines.Lines().back(), "GetMemoryFileContent: NOT FOUND: ");
}

TEST_F(MemoryFileStoreTest, ImagesResolveFromTheStoreThenTheAppFolder) {
    WriteFile(FDir / "ext" / "icons" / "a.png.pelom", Encrypted(JpegLike()));
    // This one decrypts to text, so it becomes a text entry and does not count as an image.
    WriteFile(FDir / "ext" / "icons" / "t.png.pelom", Encrypted("a text entry is no image"));
    WriteFile(FDir / "pics" / "b.png", JpegLike());
    TMemoryFileStore store = MakeStore();
    store.LoadExternalEncryptedFiles(FDir / "ext");
    // External names use backslashes; the checks below show that leading slashes, forward slashes
    // and case differences still reach this entry.
    ASSERT_TRUE(store.BinaryFiles().Contains("icons\\a.png"));

    for (const std::string path : {"/icons/a.png", "icons/a.png", "icons\\a.png", "/ICONS/A.PNG"})
        EXPECT_TRUE(store.ImageExistsInVFS(path)) << path;
    // b.png exists only on disk, and a bare file name is not matched against the end of a stored
    // path.
    for (const std::string path : {"/icons/b.png", "/icons/t.png", "a.png", ""})
        EXPECT_FALSE(store.ImageExistsInVFS(path)) << path;

    // A store hit resolves to the stored name; otherwise a file under the store's folder resolves
    // to its disk path, and anything else comes back unchanged.
    EXPECT_EQ(store.ResolveImagePath("/icons/a.png"), "icons\\a.png");
    const fs::path onDisk = FDir / "pics" / "b.png";
    EXPECT_EQ(store.ResolveImagePath("pics/b.png"), onDisk.string());
    EXPECT_EQ(store.ResolveImagePath("pics\\b.png"), onDisk.string());
    // With a leading slash the resolved string differs from onDisk but names the same file, so
    // only equivalence is checked.
    EXPECT_TRUE(fs::equivalent(store.ResolveImagePath("/pics/b.png"), onDisk));
    EXPECT_EQ(store.ResolveImagePath("pics/none.png"), "pics/none.png");
    EXPECT_EQ(store.ResolveImagePath(""), "");
}

// What the user is told by one load, in order: debug lines, then each
// message and error as a line of its own where it was shown.
class BackgroundLoadTest : public MemoryFileStoreTest {
protected:
    // Writing through DebugOutput puts messages and errors into the same captured sequence as the
    // debug lines.
    static void Tell(const std::string& kind, const std::string& text) { DebugOutput::Write(kind + ": " + text); }

    TMemoryFileStore MakeTellingStore() {
        // This store sends user messages to Tell rather than to FMessages.
        return TMemoryFileStore(kContentId, FDir.Path(), [](const std::string& m) { Tell("Message", m); });
    }
    // Produces the expected output: both loads run synchronously on the calling thread, and an
    // exception becomes an Error line, as the error hook writes it for a background load.
    std::vector<std::string> LoadOnThisThread(const fs::path& exe, const fs::path& folder) {
        FLines.Clear();
        TMemoryFileStore store = MakeTellingStore();
        try {
            store.LoadZipFromExeFile(exe);
            store.LoadExternalEncryptedFiles(folder);
        } catch (const std::exception& e) {
            Tell("Error", e.what());
        }
        return FLines.Lines();
    }
    // The first hook reports a load error; the second receives the closure that tells the user and
    // keeps it under the mutex for the test thread instead of running it.
    TMemoryFileStore::LoadHooks Hooks() {
        return {[](const std::string& m) { Tell("Error", m); },
                [this](std::function<void()> tell) {
                    const std::lock_guard lock(FPostedMutex);
                    FPosted = std::move(tell);
                    FPostedChanged.notify_all();
                }};
    }
    // Blocks until a closure is posted, then takes it, leaving FPosted empty for the next load.
    std::function<void()> WaitForPosted() {
        std::unique_lock lock(FPostedMutex);
        FPostedChanged.wait(lock, [this] { return static_cast<bool>(FPosted); });
        return std::exchange(FPosted, {});
    }

    std::mutex FPostedMutex;
    std::condition_variable FPostedChanged;
    std::function<void()> FPosted;
};

TEST_F(BackgroundLoadTest, TellsTheUserExactlyWhatALoadOnTheStartingThreadTells) {
    const fs::path good = WriteExe({{"index.html", "<html></html>", true}, {"logo.png", JpegLike(), false}});
    const fs::path bare = FDir / "bare.exe";
    WriteFile(bare, test::BuildPeImage());
    const fs::path notZip = FDir / "notzip.exe";
    WriteFile(notZip, test::BuildPeImage() + std::string(300, 'x'));
    WriteFile(FDir / "ext" / "readme.md.pelom", Encrypted("read me"));

    // Each case names a line the synchronous load must produce, so the cases cover success, both
    // reported failures and a thrown ZipError.
    const struct {
        const char* name;
        fs::path exe;
        const char* told; // a line the user must see
    } cases[] = {
        {"good", good, "Loaded 1 external encrypted files"},
        {"missing", FDir / "missing.exe", "Message: Exe file not found: "},
        {"unpackaged", bare, "Message: Failed to extract appended zip from: "},
        {"damaged", notZip, "Error: Not a ZIP archive"},
    };
    for (const auto& c : cases) {
        // byRead chooses whether the held output is released by a read on the starting thread or
        // by running the posted closure.
        for (const bool byRead : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (byRead ? " told at the first read" : " told when posted back"));
            const std::vector<std::string> expected = LoadOnThisThread(c.exe, FDir / "ext");
            ASSERT_TRUE(std::any_of(expected.begin(), expected.end(),
                                    [&](const std::string& l) { return l.starts_with(c.told); }));

            FLines.Clear();
            TMemoryFileStore store = MakeTellingStore();
            store.StartLoading(c.exe, FDir / "ext", Hooks());
            const std::function<void()> tell = WaitForPosted();
            // Nothing is written until the starting thread tells, even after the load has posted.
            EXPECT_TRUE(FLines.Lines().empty()) << "held back until told on this thread";
            // A read on the starting thread, here TextFiles, releases the held lines.
            if (byRead)
                store.TextFiles();
            else
                tell();
            EXPECT_EQ(FLines.Lines(), expected);
            if (byRead) tell(); // arriving late, it tells nothing twice
            EXPECT_EQ(FLines.Lines(), expected);
        }
    }
}

TEST_F(BackgroundLoadTest, AReadOnAnotherThreadWaitsAndLeavesTheMessageToTheStartingThread) {
    const fs::path missing = FDir / "missing.exe";
    TMemoryFileStore store = MakeTellingStore();
    store.StartLoading(missing, FDir / "ext", Hooks());
    // The read on a second thread blocks until the load finishes, then finds nothing since the
    // executable is missing.
    std::thread([&] { EXPECT_EQ(store.GetMemoryFileContent("index.html"), ""); }).join();
    const std::vector<std::string> lines = FLines.Lines();
    EXPECT_TRUE(ContainsInOrder(
        lines, {"ERROR: Exe file not found: " + missing.string(), "GetMemoryFileContent: NOT FOUND: index.html"}));
    // The user message stays held for the starting thread even though the debug lines around it
    // appear.
    EXPECT_FALSE(
        std::any_of(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Message"); }));

    // FinishLoading on the starting thread releases the message and the lines the load wrote after
    // it.
    store.FinishLoading();
    // The message, then what the load said after it, which waited for it.
    const std::vector<std::string> rest(FLines.Lines().begin() + static_cast<std::ptrdiff_t>(lines.size()),
                                        FLines.Lines().end());
    ASSERT_FALSE(rest.empty());
    EXPECT_EQ(rest.front(),
              "Message: Exe file not found: " + missing.string() + "\r\nCurrent dir: " + fs::current_path().string());
    EXPECT_EQ(rest.back(), "LoadExternalEncryptedFiles: Directory not found: " + (FDir / "ext").string());
}

// A read made while the load runs, by a thread that holds its lines as the
// server's do, gets what a read after the load gets, and says the same
// lines in the same place: whether it came early or had to wait.
TEST_F(BackgroundLoadTest, AReadWhileTheLoadRunsGivesWhatTheFinishedLoadGives) {
    // 8u << 20 is 8,388,608 bytes; an entry this large keeps the load running long enough for some
    // reads to arrive before it ends.
    std::string words;
    while (words.size() < (8u << 20)) words += "the page's large data file, ";
    // The cases cover a case-insensitive duplicate, an entry replaced from ext, a decrypted entry,
    // the large one, a miss and a partial match.
    const fs::path good = WriteExe({{"index.html", "<html>home</html>", false},
                                    {"logo.png", JpegLike(), false},
                                    {"dup.txt", "first of two", false},
                                    {"DUP.TXT", "second of two", false},
                                    {"config.json", "{\"from\":\"archive\"}", false},
                                    {"secret.txt.quib", Encrypted("decrypted"), false},
                                    {"big.txt", words, true}},
                                   "good.exe");
    // Corrupting the middle entry makes the load throw partway; the background read must match
    // whatever the synchronous load kept.
    std::string packaged = test::BuildPackagedPe({{"first.html", "first entry", false},
                                                  {"second.html", "SECOND-ENTRY-DATA", false},
                                                  {"third.html", "third", false}});
    packaged[packaged.find("SECOND-ENTRY-DATA") + 2] ^= 0x01;
    const fs::path damaged = FDir / "damaged.exe";
    WriteFile(damaged, packaged);
    WriteFile(FDir / "ext" / "config.json.pelom", Encrypted("{\"from\":\"outside\"}"));

    const struct {
        fs::path exe;
        const char* name;
    } cases[] = {
        {good, "index.html"}, {good, "LOGO.PNG"}, {good, "dup.txt"},  {good, "config.json"},   {good, "secret.txt"},
        {good, "big.txt"},    {good, "missing"},  {good, "ndex.htm"}, {damaged, "first.html"}, {damaged, "third.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.exe.filename().string() + " " + c.name);
        FLines.Clear();
        // The expected result comes from a synchronous load whose store is destroyed at the end of
        // this block, before the background store is made.
        std::optional<MemoryFile> expected;
        {
            TMemoryFileStore store = MakeTellingStore();
            try {
                store.LoadZipFromExeFile(c.exe);
                store.LoadExternalEncryptedFiles(FDir / "ext");
            } catch (const std::exception& e) {
                Tell("Error", e.what());
            }
            expected = store.FindMemoryFile(c.name);
        }
        const std::vector<std::string> expectedLines = FLines.Lines();

        FLines.Clear();
        TMemoryFileStore store = MakeTellingStore();
        store.StartLoading(c.exe, FDir / "ext", Hooks());
        std::optional<MemoryFile> file;
        std::thread([&] {
            // HoldLinesWhileLoading keeps this thread's lines back while held lives, so they come
            // out where a read after the load would put them.
            const auto held = store.HoldLinesWhileLoading();
            file = store.FindMemoryFile(c.name);
        }).join();
        // Releases the load's held output on the starting thread; the whole sequence must then
        // equal the synchronous one.
        store.FinishLoading();

        ASSERT_EQ(file.has_value(), expected.has_value());
        if (file) {
            EXPECT_EQ(file->name, expected->name);
            EXPECT_EQ(file->kind, expected->kind);
            EXPECT_EQ(file->bytes.view(), expected->bytes.view());
        }
        EXPECT_EQ(FLines.Lines(), expectedLines);
    }
}

// The archive of a file that is not our running image is copied, so the file
// may shrink or change afterwards without the host touching vanished pages.
TEST_F(MemoryFileStoreTest, APackageWhoseFileShrinksAfterLoadingStaysReadable) {
    // 300000 bytes and 20000 numbered lines give entries far larger than the size the file is cut
    // down to.
    const std::string stored(300000, 's');
    std::string deflated;
    for (int i = 0; i < 20000; ++i) deflated += "line " + std::to_string(i) + "\n";
    const fs::path exe =
        WriteExe({{"stored.txt", stored, false}, {"deflated.txt", deflated, true}, {"photo.jpg", JpegLike(), false}});
    TMemoryFileStore store = MakeStore();
    store.LoadZipFromExeFile(exe);
    // A freshly written file is not the running image, so the store must have copied the archive.
    EXPECT_FALSE(TMappedFile::Open(exe)->IsRunningExecutable());

    // Truncating and then replacing the file by rename removes every byte the entries were read
    // from.
    fs::resize_file(exe, 100);
    WriteFile(FDir / "other.exe", std::string(200, 'o'));
    fs::rename(FDir / "other.exe", exe);
    EXPECT_EQ(store.GetMemoryFileStream("stored.txt")->view(), stored);
    EXPECT_EQ(store.GetMemoryFileStream("deflated.txt")->view(), deflated);
    EXPECT_EQ(store.GetMemoryFileStream("photo.jpg")->view(), JpegLike());
}

TEST(MappedFileTest, OnlyOurOwnRunningImageCountsAsUnchangeable) {
    // On Linux, /proc/self/exe links to the test binary itself.
    const fs::path self = fs::read_symlink("/proc/self/exe");
    const auto mapped = TMappedFile::Open(self);
    EXPECT_TRUE(mapped->IsRunningExecutable());
    EXPECT_EQ(mapped->Size(), fs::file_size(self));
    // The mapping exposes the whole file, starting with the ELF magic.
    EXPECT_EQ(mapped->View().substr(0, 4),
              "\x7F"
              "ELF");

    TempDir dir;
    fs::copy_file(self, dir / "copy");
    // An identical copy on another path does not count as running, and opening a missing file
    // throws ExeFileError.
    EXPECT_FALSE(TMappedFile::Open(dir / "copy")->IsRunningExecutable());
    EXPECT_THROW(TMappedFile::Open(dir / "missing"), ExeFileError);
}

} // namespace
} // namespace tessaloom
