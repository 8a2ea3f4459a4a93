// Draws the README's pictures of the host's own windows: the About box of
// the example application, the language choice, and the same widgets with
// Qt's own look and with the GLOSSY style, side by side.
// Usage: tessaloom-docs-pictures DOCS-FOLDER (with QT_QPA_PLATFORM=offscreen)

#include "config/Localisation.h"
#include "config/ProjectManager.h"
#include "shell/LanguageDialog.h"
#include "shell/LanguageResources.h"
#include "shell/StylesPort.h"
#include "shell/frmAbout.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include <cstdio>
#include <memory>

namespace {

using namespace tessaloom;

// A window of the kind the host shows around a page: menu bar, a settings
// group, buttons, a status bar.
std::unique_ptr<QMainWindow> SampleWindow() {
    auto window = std::make_unique<QMainWindow>();
    window->setWindowTitle(QStringLiteral("Sample"));
    QMenu* file = window->menuBar()->addMenu(QStringLiteral("&File"));
    file->addAction(QStringLiteral("Open..."));
    window->menuBar()->addMenu(QStringLiteral("&View"));
    window->menuBar()->addMenu(QStringLiteral("&Help"));

    auto* central = new QWidget(window.get());
    auto* layout = new QVBoxLayout(central);
    auto* group = new QGroupBox(QStringLiteral("Preferences"), central);
    auto* form = new QFormLayout(group);
    form->addRow(QStringLiteral("Name:"), new QLineEdit(QStringLiteral("Tessaloom"), group));
    auto* language = new QComboBox(group);
    language->addItems({QStringLiteral("english"), QStringLiteral("german"), QStringLiteral("spanish")});
    form->addRow(QStringLiteral("Language:"), language);
    auto* tray = new QCheckBox(QStringLiteral("Minimize to System Tray"), group);
    tray->setChecked(true);
    form->addRow(QString(), tray);
    auto* progress = new QProgressBar(group);
    progress->setValue(64);
    form->addRow(QStringLiteral("Loading:"), progress);
    layout->addWidget(group);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, central);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    layout->addWidget(buttons);
    window->setCentralWidget(central);
    window->statusBar()->showMessage(QStringLiteral("Ready"));
    window->resize(380, 260);
    return window;
}

// A menu as the tray or the browse menu shows it.
std::unique_ptr<QMenu> SampleMenu() {
    auto menu = std::make_unique<QMenu>();
    menu->addAction(QStringLiteral("Show Window"));
    QAction* popout = menu->addAction(QStringLiteral("Enable Popout"));
    popout->setCheckable(true);
    popout->setChecked(true);
    menu->addSeparator();
    menu->addAction(QStringLiteral("About"));
    menu->addAction(QStringLiteral("Exit Application"));
    return menu;
}

// The window and its menu next to each other, as they look now.
QImage Snapshot() {
    const auto window = SampleWindow();
    const auto menu = SampleMenu();
    window->show();
    menu->popup({0, 0});
    menu->setActiveAction(menu->actions().front());
    QApplication::processEvents();
    const QPixmap windowPicture = window->grab();
    const QPixmap menuPicture = menu->grab();
    QImage picture(windowPicture.width() + menuPicture.width() + 24,
                   std::max(windowPicture.height(), menuPicture.height()) + 16, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawPixmap(8, 8, windowPicture);
    painter.drawPixmap(windowPicture.width() + 16, 8, menuPicture);
    return picture;
}

// The About box with the example application's texts and the built-in pictures.
QImage AboutBox() {
    TProjectItem project("Tessaloom Demo", "1.0.0", "{docs}");
    project.FAppTitle = "Tessaloom Demo";
    project.FVersion = "Version: 1.0.0";
    project.FBuilder = "tessaloom-pack";
    project.FCopyright = "\u00A9 Brindlecove";
    project.FWebsite = "https://www.example.com";
    project.FAppCompileTime = "26 March 2026";
    const TTextById english = [](std::string_view, const QString& text) { return text; };
    TfrmAbout about(project, nullptr, english, 0, nullptr);
    return about.grab().toImage();
}

// The first start's question, with the host's own list of languages.
QImage LanguageChoice() {
    const TLocalisation languages(BuiltinLanguageResource);
    TLanguageDialog dialog(languages.LanguageNames(), "english", nullptr);
    return dialog.grab().toImage();
}

bool Save(const QImage& picture, const QString& file) {
    if (picture.save(file)) return true;
    std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DOCS-FOLDER\n", argv[0]);
        return 2;
    }
    const QString docs = QString::fromLocal8Bit(argv[1]);
    if (!Save(AboutBox(), docs + QStringLiteral("/about.png")) ||
        !Save(LanguageChoice(), docs + QStringLiteral("/language.png")))
        return 1;
    const QImage plain = Snapshot();
    TStylesPort styles(app, [](const QStringList&) {});
    if (!styles.ApplyStyleResource("GLOSSY")) {
        std::fprintf(stderr, "the GLOSSY style did not apply\n");
        return 1;
    }
    const QImage glossy = Snapshot();

    QImage both(plain.width() + glossy.width(), std::max(plain.height(), glossy.height()), QImage::Format_ARGB32);
    both.fill(Qt::white);
    QPainter painter(&both);
    painter.drawImage(0, 0, plain);
    painter.drawImage(plain.width(), 0, glossy);
    painter.end();
    return Save(both, docs + QStringLiteral("/glossy.png")) ? 0 : 1;
}
