#pragma once
// The About box: the packaged application's name, version, build date,
// credit line, copyright and web address over a background picture, with a
// brand picture beside them.

#include "shell/ChromeMenus.h"

#include <QDialog>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <string>

class QLabel;
class QPushButton;

namespace tessaloom {

class TLabel3D;
class TMemoryFileStore;
struct TProjectItem;

// Our packaging tool's name and version in the credit line, always 15
// characters (the blank keeps it apart from the builder's name that follows),
// and the page the credit line opens.
inline constexpr const char* kPackagingToolMarker = "Tessaloom v1.0 ";
inline constexpr const char* kPackagingToolPage = "https://tessaloom.example/";
// The engine build the credit line names.
inline constexpr const char* kCoreBuildStamp = "2026.03.26.0317";

// The date line after its "Compiled " text: the configured compile time, or
// the time the executable was packaged in local time, written the way the
// user's locale writes a date and time.
QString BuildDateText(const std::string& appCompileTime, std::int64_t buildTimeSince1970);
// When the packaging tool made `executable`; 0 when it cannot be read.
std::int64_t ExecutableBuildTime(const std::filesystem::path& executable);

class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // `store` holds the configured pictures (none when null); `buildTime` is
    // when the executable was packaged (seconds since 1970, UTC).
    TfrmAbout(const TProjectItem& project, const TMemoryFileStore* store, const TTextById& text, std::int64_t buildTime,
              QWidget* owner);

    // Shows the box modally and returns when it is closed. In automated runs
    // (TESSALOOM_TEST_DIALOGS set) it is shown, its texts are written to the
    // debug output, and it closes at once.
    void ShowModal();

    const TLabel3D& Title() const { return *lblTitle2; }
    const TLabel3D& Version() const { return *lblVersion2; }
    const TLabel3D& DateLine() const { return *lblDate2; }
    const TLabel3D& Credit() const { return *lbl302; }
    const TLabel3D& Copyright() const { return *lblCopyright2; }
    const QLabel& WebAddress() const { return *lblCompanyUrl2; }
    const QLabel& BackImage() const { return *AboutBackImage2; }
    const QLabel& BrandImage() const { return *AboutImage2; }
    QPushButton& ContinueButton() const { return *Button2; }

private:
    void LoadConfiguredPicture(const TMemoryFileStore* store, const char* prefix, const std::string& configured,
                               QLabel& image);
    void WriteTexts() const;

    QWidget* Panel2;
    QLabel* AboutBackImage2;
    QLabel* AboutImage2;
    TLabel3D* lblTitle2;
    TLabel3D* lblVersion2;
    TLabel3D* lblDate2;
    TLabel3D* lbl302;
    TLabel3D* lblCopyright2;
    QLabel* lblCompanyUrl2;
    QPushButton* Button2;
    QString FWebsite;
};

} // namespace tessaloom
