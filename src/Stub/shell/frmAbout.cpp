/*
 * Builds the About box by hand at a fixed 472×240 size: a panel filling the box, a stretched
 * background label, a 64×64 brand label, and raised text labels at fixed positions. The labels are
 * filled from the project item. Configured pictures from the memory store replace the built-in
 * ones when named. The credit line is a link label, hidden when the project asks for no branding.
 * The web address opens through TDialogs. ShowModal either runs the dialog or, in test runs,
 * writes its texts to the debug output and closes it.
 */
#include "shell/frmAbout.h"

#include "common/DebugOutput.h"
#include "common/HostError.h"
#include "common/Text.h"
#include "config/ProjectManager.h"
#include "config/StartUpValues.h"
#include "content/ExeResources.h"
#include "content/PictureFiles.h"
#include "shell/Dialogs.h"
#include "shell/Label3D.h"
#include "shell/Pictures.h"

#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QPushButton>

// The default pictures live in a static library: make sure the linker keeps them.
static void InitAboutResources() { Q_INIT_RESOURCE(about); }

namespace tessaloom {

namespace {

constexpr QSize kBoxSize(472, 240);
constexpr QSize kBrandSize(64, 64);

QString Text(const std::string& text) { return QString::fromStdString(text); }

// The brand picture keeps its proportions inside its square.
void FitBrandPicture(QLabel& image) {
    const QPixmap picture = image.pixmap();
    if (picture.isNull()) return;
    // Example: a 200×100 picture becomes 64×32.
    image.setPixmap(picture.scaled(kBrandSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

TLabel3D* AddLabel(QWidget* panel, int x, int y) {
    auto* label = new TLabel3D(panel);
    // Each label starts light and raised at its given position; callers adjust size and style
    // afterwards.
    label->SetTextStyle(TTextStyle::tsLightRaised);
    label->move(x, y);
    return label;
}

} // namespace

QString BuildDateText(const std::string& appCompileTime, std::int64_t buildTimeSince1970) {
    // A configured compile time is shown exactly as written. Otherwise the build seconds are read
    // as UTC and shown in local time; a build time of 0 shows the start of 1970.
    if (!appCompileTime.empty()) return Text(appCompileTime);
    const QDateTime built = QDateTime::fromSecsSinceEpoch(buildTimeSince1970, Qt::UTC).toLocalTime();
    return QLocale().toString(built, QLocale::ShortFormat);
}

std::int64_t ExecutableBuildTime(const std::filesystem::path& executable) {
    try {
        // Any failure while reading the executable's resources becomes 0, with a debug line.
        return PackagedBuildTime(ExecutableResources(executable));
    } catch (...) {
        DebugOutput::Write("About: cannot read the build time: " + CurrentErrorText());
        return 0;
    }
}

TfrmAbout::TfrmAbout(const TProjectItem& project, const TMemoryFileStore* store, const TTextById& text,
                     std::int64_t buildTime, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint) {
    InitAboutResources();
    setModal(true);
    setFixedSize(kBoxSize);
    // Fixed size plus no help button leaves only the title bar's close control.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    Panel2 = new QWidget(this);
    // rect() already has the fixed box size, so the panel covers the whole dialog.
    Panel2->setGeometry(rect());

    AboutBackImage2 = new QLabel(Panel2);
    AboutBackImage2->setGeometry(Panel2->rect());
    AboutBackImage2->setScaledContents(true);
    AboutBackImage2->setAlignment(Qt::AlignCenter);
    AboutBackImage2->setPixmap(QPixmap(QStringLiteral(":/tessaloom/about/about_back.jpg")));

    AboutImage2 = new QLabel(Panel2);
    AboutImage2->setGeometry(QRect(QPoint(10, 30), kBrandSize));
    AboutImage2->setAlignment(Qt::AlignCenter);
    AboutImage2->setPixmap(QPixmap(QStringLiteral(":/tessaloom/about/about_brand.png")));

    lblTitle2 = AddLabel(Panel2, 84, 22);
    lblTitle2->SetEllipsesStyle(TEllipsesStyle::esEnd);
    lblTitle2->resize(351, 29);
    lblTitle2->SetBorderType(TBorderType::btRecessed);
    QFont titleFont = lblTitle2->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.6);
    titleFont.setBold(true);
    lblTitle2->setFont(titleFont);
    lblVersion2 = AddLabel(Panel2, 84, 56);
    lblDate2 = AddLabel(Panel2, 84, 78);
    lbl302 = AddLabel(Panel2, 84, 102);
    // A long builder's name loses the line's end rather than leave the box.
    QFont creditFont = lbl302->font();
    creditFont.setPointSizeF(creditFont.pointSizeF() * 0.85);
    lbl302->setFont(creditFont);
    lbl302->SetEllipsesStyle(TEllipsesStyle::esEnd);
    // The width is the box width less the 84-pixel left inset and a 6-pixel right gap, 382 pixels,
    // so the end ellipsis cuts within the box.
    lbl302->resize(kBoxSize.width() - 84 - 6, lbl302->sizeHint().height());
    lbl302->SetLabelStyle(TLabelStyle::lsWWWAddress);
    lbl302->SetAddress(QString::fromLatin1(kPackagingToolPage));
    lblCopyright2 = AddLabel(Panel2, 84, 149);

    lblCompanyUrl2 = new QLabel(Panel2);
    lblCompanyUrl2->move(84, 168);
    lblCompanyUrl2->setCursor(Qt::PointingHandCursor);
    lblCompanyUrl2->setTextFormat(Qt::RichText);
    // Links are not opened by the label itself; linkActivated below opens them.
    lblCompanyUrl2->setOpenExternalLinks(false);

    Button2 = new QPushButton(text("0433", QStringLiteral("Continue")), Panel2);
    Button2->setGeometry(345, 152, 100, 30);
    Button2->setCursor(Qt::PointingHandCursor);
    Button2->setDefault(true);
    // Continue closes the box as accepted.
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);

    // Colours of the active visual style, or the box's own that suit its
    // default background.
    const bool styleColors = SameText(project.FUseStyleFontColor, "True");
    for (TLabel3D* label : {lblTitle2, lblVersion2, lblDate2, lbl302, lblCopyright2}) {
        label->SetUseStyleColors(styleColors);
        label->SetFontColor(QColor(0x1C, 0x2E, 0x4A));
        label->SetRaiseColor(Qt::white);
        label->SetRecessColor(QColor(0x8A, 0x94, 0xA6));
    }

    // Replaced only when one is configured. On failure a message is shown and the built-in picture
    // stays.
    if (!project.FAboutBrandImage.empty())
        LoadConfiguredPicture(store, "abtbrand-", project.FAboutBrandImage, *AboutImage2);
    // Runs for the built-in picture too, so either picture ends up fitted to 64×64.
    FitBrandPicture(*AboutImage2);
    if (!project.FAboutBackImg.empty())
        LoadConfiguredPicture(store, "abtbackimg-", project.FAboutBackImg, *AboutBackImage2);

    setWindowTitle(Text(project.FAppTitle + " " + project.FVersion));
    lblTitle2->SetCaption(Text(project.FAppTitle));
    lblVersion2->SetCaption(Text(project.FVersion));
    lblDate2->SetCaption(text("0459", QStringLiteral("Compiled ")) + BuildDateText(project.FAppCompileTime, buildTime));
    lbl302->SetCaption(text("0460", QStringLiteral("Created with ")) + QString::fromLatin1(kPackagingToolMarker) +
                       Text(project.FBuilder) + QStringLiteral(" - Core: ") + QString::fromLatin1(kCoreBuildStamp) +
                       QStringLiteral(" "));
    // Hidden only when FNoBranding matches "True".
    lbl302->setVisible(!SameText(project.FNoBranding, "True"));
    lblCopyright2->SetCaption(Text(project.FCopyright));

    FWebsite = Text(project.FWebsite);
    // Escaping makes characters such as < or & show as text inside the link markup. The click
    // opens FWebsite itself, not the href.
    const QString shown = FWebsite.toHtmlEscaped();
    lblCompanyUrl2->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(shown));
    lblCompanyUrl2->adjustSize();
    connect(lblCompanyUrl2, &QLabel::linkActivated, this, [this] { TDialogs::OpenExternal(FWebsite); });
}

void TfrmAbout::LoadConfiguredPicture(const TMemoryFileStore* store, const char* prefix, const std::string& configured,
                                      QLabel& image) {
    const std::string name = StoredPictureName(prefix, configured);
    // A null store skips straight to the message.
    if (store != nullptr && LoadImageFromVFS(*store, name, image)) return;
    TDialogs::ShowMessage(QStringLiteral("Failed to load image from VFS. Check if ") + Text(name) +
                              QStringLiteral(" exists in the zip archive."),
                          parentWidget());
}

void TfrmAbout::ShowModal() {
    // Without the variable the box blocks in exec until the user closes it.
    if (!qEnvironmentVariableIsSet("TESSALOOM_TEST_DIALOGS")) {
        exec();
        return;
    }
    // Nobody is there to close it: show it, say what it shows, close it.
    show();
    // The texts are written while the box is shown, then it is rejected, so exec's caller never
    // waits.
    WriteTexts();
    reject();
    DebugOutput::Write("About: closed");
}

void TfrmAbout::WriteTexts() const {
    const auto line = [](const char* what, const QString& value) {
        DebugOutput::Write(("About: " + QString::fromLatin1(what) + ": " + value).toStdString());
    };
    line("caption", windowTitle());
    line("title", lblTitle2->Caption());
    line("version", lblVersion2->Caption());
    line("date", lblDate2->Caption());
    // isVisibleTo(this) reports the branding choice even while the box is not on screen.
    line("credit", lbl302->isVisibleTo(this) ? lbl302->Caption() : QStringLiteral("(hidden)"));
    line("copyright", lblCopyright2->Caption());
    line("website", FWebsite);
}

} // namespace tessaloom
