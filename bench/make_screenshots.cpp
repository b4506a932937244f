/*
 * Builds sample data in a temporary home, opens the program's windows on it and saves pictures of
 * them as PNG files. For the main window, main writes a store and a settings file first, then
 * creates TfrmMain on that home and drives it through its own methods and sent key events. Those
 * shots are cut out of the screen, while the Shoot functions render their widgets directly and
 * need no main window. Waits that run the event loop stand between the steps, because layout,
 * painting and animation happen there. A switch for one group of pictures returns before the main
 * window is built.
 */
#include "app/fMain.h"
#include "recall/QuickRecall.h"
#include "browse/CardView.h"
#include "browse/ItemBrowser.h"
#include "browse/ResearchView.h"
#include "browse/calendar/CalendarView.h"
#include "browse/calendar/ReminderService.h"
#include "browse/calendar/ReminderTexts.h"
#include "browse/calendar/ReminderWindow.h"
#include "browse/gallery/GalleryView.h"
#include "capture/PictureCapture.h"
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/VendorConfig.h"
#include "platform/HtmlClipboardBlock.h"
#include "platform/fake/FakeDesktopQueries.h"
#include "platform/fake/FakeDialogs.h"
#include "platform/fake/FakeSoundPlayer.h"
#include "platform/fake/FakeTrayIcon.h"
#include "platform/fake/FakeWindowHints.h"
#include "platform/x11/QtShellIcons.h"
#include "settings/TfrmSettings.h"
#include "settings/TranslationsPage.h"
#include "windows/TfrmCaptureForm.h"
#include "windows/TfrmWizard.h"
#include "store/ItemStore.h"
#include "store/TypeImageList.h"

#include <QApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTemporaryDir>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QMenu>
#include <QSplitter>
#include <QStackedWidget>
#include <QTreeView>

#include <cstdio>

// Makes the README's screenshots: a main window over about fifty varied items, in the card view
// and in the table view grouped by Last Used, with a picture and an HTML item previewed; then
// each page of the settings dialog, then the welcome wizard, then the Logbook calendar, the
// reminder window, the picture gallery and the capture window with a drag under way.
// Run under an X server:
//   tuckin_make_screenshots OUTPUT_FOLDER [--settings-only | --wizard-only | --views-only]
namespace {

// Keeps the event loop running for the given time. A plain sleep would hold up the painting,
// timers and animations that the pictures wait for.
void Wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    // processEvents may return early when nothing is pending, so the clock decides when to stop,
    // not the number of calls.
    while (clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// Draws a sky, a sun and hills that vary with the seed. Seeds 0 to 6 keep the colour parts within
// 255; at 7 the hills' green would be 260.
QImage Landscape(int seed)
{
    QImage picture(640, 400, QImage::Format_RGB32);
    QPainter painter(&picture);
    // The gradient ends at y = 260; below that Qt carries on the last colour, so the sky has no
    // edge behind the hills.
    QLinearGradient sky(0, 0, 0, 260);
    sky.setColorAt(0, QColor(70 + seed * 20, 140, 220));
    sky.setColorAt(1, QColor(200, 225, 250));
    painter.fillRect(picture.rect(), sky);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(255, 215, 80));
    painter.setPen(Qt::NoPen);
    // A higher seed moves the sun to the left: its centre is at x = 420 for seed 1 and at 300 for
    // seed 3.
    painter.drawEllipse(QPointF(480 - seed * 60, 90), 40, 40);
    painter.setBrush(QColor(60, 120 + seed * 20, 70));
    painter.drawPolygon(QPolygonF({QPointF(0, 400), QPointF(170, 190), QPointF(330, 330), QPointF(460, 210),
                                   QPointF(640, 400)}));
    return picture;
}

// Fills the fields that the sample items share and leaves ID at its default. Callers change
// ItemSize afterwards where the content is a path or a file name rather than the data itself.
ClipboardItem Item(int contentType, const QString& caption, const QString& content, const QString& from,
                   const QString& application, ItemTime lastUsed)
{
    ClipboardItem item;
    item.ContentType = contentType;
    item.Caption = caption;
    item.TheContent = content;
    item.CopiedFrom = from;
    item.ApplicationName = application;
    item.LastUsed = lastUsed;
    // Yields 1 to 5 from the seconds of the time: a time that ends in 3 s gives 3 % 5 + 1 = 4.
    item.TimesUsed = 1 + (lastUsed / 1000) % 5;
    // Counts characters, not encoded bytes, in units of 1,024: 512 characters give 0.5.
    item.ItemSize = content.size() / 1024.0;
    return item;
}

// Each page of the settings dialog, filled from settings a user might have chosen.
void ShootSettingsPages(const QString& output, SettingsStore& settings, const AppFolders& folders)
{
    // Writes into the caller's settings, before the dialog is built on them. In the full run these
    // are the main window's own, which is why main calls this after the shots of that window.
    settings.SetString(SettingKeys::EmailName, QStringLiteral("Ann Smith"));
    settings.SetString(SettingKeys::EmailAddress, QStringLiteral("ann.smith@example.org"));
    settings.SetString(SettingKeys::EmailServer, QStringLiteral("smtp.example.org"));
    settings.SetBool(SettingKeys::EmailSSL, true);
    settings.SetInteger(SettingKeys::EmailPort, 465);
    settings.SetString(SettingKeys::HotKey, QStringLiteral("CTRL+SHIFT+V"));
    settings.SetString(SettingKeys::UserName, QStringLiteral("Ann"));
    settings.SetBool(SettingKeys::ShellAsSource, true);
    settings.SetList(SettingKeys::FoldersList, {QDir::homePath() + QStringLiteral("/Documents/")});
    settings.SetList(SettingKeys::AppsNotToStore, {QStringLiteral("keepassxc"), QStringLiteral("gnome-keyring")});
    settings.SetInteger(SettingKeys::LimitItems, 5000);

    // The context keeps pointers to these objects, so they are declared before the dialog and
    // outlive it.
    FakeDialogs dialogs;
    FakeSoundPlayer sound;
    const VendorConfig vendor;
    SettingsDialogContext context;
    context.settings = &settings;
    context.folders = [folders] { return folders; };
    context.vendor = &vendor;
    context.dialogs = &dialogs;
    context.sound = &sound;
    // A fixed answer, so the picture does not depend on the autostart state of the machine it is
    // made on.
    context.queryAutostart = [] { return true; };
    TfrmSettings dialog(context);
    // The dialog gives just the host for this page; the page itself is put into the host's layout
    // here, before the dialog is shown.
    dialog.TranslationsPageHost()->layout()->addWidget(new TranslationsPage(context, dialog.TranslationsPageHost()));
    dialog.show();
    // The position is the number given to ShowPage, so the order must follow the dialog's pages:
    // page 2 becomes settings-data-folders.png. A new page needs a name here and a higher limit in
    // the loop.
    const char* const pages[] = {"personalization", "clipboard", "data-folders", "translations",
                                 "email",           "application", "sources",    "integrity"};
    for (int page = 0; page < 8; ++page) {
        dialog.ShowPage(page);
        Wait(400);
        const QString name = QStringLiteral("settings-%1.png").arg(QLatin1String(pages[page]));
        // grab renders the dialog itself, so a window lying over it does not matter and the window
        // manager's frame is not in the picture.
        dialog.grab().save(output + u'/' + name);
        std::printf("%s\n", qPrintable(output + u'/' + name));
    }
}

// The welcome wizard as the main window shows it in place of the item grid: at the first start
// (no name yet, the name box asks for it) and once the name is known.
void ShootWizard(const QString& output, const AppFolders& folders)
{
    struct Shot {
        const char* file;
        QString userName;
    };
    const Shot shots[] = {{"wizard.png", QString()}, {"wizard-named.png", QStringLiteral("Ann")}};
    for (const Shot& shot : shots) {
        // New settings and a new window for each shot, so the name of one cannot show up in the
        // other. The settings are declared before the window and therefore outlive the wizard
        // inside it.
        SettingsStore settings;
        settings.SetString(SettingKeys::UserName, shot.userName);
        settings.SetBool(SettingKeys::ClipboardAsSource, true);
        QWidget mainWindow;
        mainWindow.setWindowTitle(QStringLiteral("Tuck.in"));
        mainWindow.resize(1000, 680);
        const QString dataFolder = folders.dataFolder;
        // The window is the parent and deletes the wizard when the pass ends.
        auto* wizard = new TfrmWizard(settings, [dataFolder] { return dataFolder; }, 48, {}, &mainWindow);
        mainWindow.show();
        wizard->show();
        Wait(600);
        const QString name = output + u'/' + QLatin1String(shot.file);
        mainWindow.grab().save(name);
        std::printf("%s\n", qPrintable(name));
    }
}

// Renders a widget with its children to a PNG in the output folder and prints the path. The widget
// must have had time to lay itself out, so callers wait first.
void Save(QWidget& widget, const QString& output, const char* file)
{
    const QString name = output + u'/' + QLatin1String(file);
    widget.grab().save(name);
    std::printf("%s\n", qPrintable(name));
}

// A plain stand-in for the main window: a search box above the area the views lie over.
struct MainWindowStandIn {
    // Owns the search box and the grid area through Qt's parent links, so gridArea is valid for as
    // long as this object lives.
    QWidget window;
    QStackedWidget* gridArea = nullptr;

    MainWindowStandIn()
    {
        window.setWindowTitle(QStringLiteral("Tuck.in"));
        window.resize(1000, 640);
        auto* layout = new QVBoxLayout(&window);
        auto* search = new QLineEdit(&window);
        search->setPlaceholderText(QStringLiteral("Search"));
        layout->addWidget(search);
        gridArea = new QStackedWidget(&window);
        // The stretch of 1 gives the grid area the height that the search box leaves over.
        layout->addWidget(gridArea, 1);
    }
};

// The Logbook view over the grid area: a morning of varied items, one entry selected.
void ShootCalendar(const QString& output, const AppFolders& folders)
{
    TypeImageList typeImages;
    LoadTypeImages(typeImages, folders.dataFolder + QLatin1String(kIconsFileName));
    ItemTable table;
    // Used for the items' times as well as for the day shown, so the entries are sure to lie on
    // that day.
    const QDate today = QDate::currentDate();
    struct Entry {
        int contentType;
        const char* caption;
        int hour, minute;
    };
    const Entry entries[] = {
        {ContentTypes::Text, "Meeting moved to Thursday 10:30, room 4B", 9, 2},
        {ContentTypes::Link, "https://example.org/travel/booking?ref=4711", 9, 14},
        {ContentTypes::Text, "ann.smith@example.org", 9, 16},
        {ContentTypes::Picture, "Picture 640 x 400", 9, 31},
        {ContentTypes::Html, "Quarterly figures: revenue up 12 %", 9, 47},
        {ContentTypes::Text, "git rebase -i HEAD~3", 10, 5},
        {ContentTypes::File, "/home/ann/Documents/invoice-2026-03.pdf", 10, 22},
        {ContentTypes::Text, "Order number 20260311-0042", 10, 24},
        {ContentTypes::RichText, "Dear Mr Brown, thank you for your letter", 10, 48},
        {ContentTypes::Text, "+44 20 7946 0958", 11, 10},
    };
    std::int32_t selected = 0;
    for (const Entry& entry : entries) {
        ClipboardItem item;
        item.ContentType = entry.contentType;
        item.Caption = QString::fromUtf8(entry.caption);
        item.TheContent = item.Caption;
        // The hour is local time, turned into milliseconds since the epoch as the table stores it:
        // the first entry lies at 9:02 on the clock of this machine.
        item.LastUsed = QDateTime(today, QTime(entry.hour, entry.minute)).toMSecsSinceEpoch();
        // Append returns the row, but the calendar selects by ID, so the ID is read back from the
        // table.
        const std::int32_t id = table.Row(table.Append(item)).ID;
        if (entry.contentType == ContentTypes::Picture)
            selected = id;
    }

    MainWindowStandIn main;
    CalendarView view(table, &typeImages, main.gridArea, {});
    main.window.show();
    view.Show();
    Wait(400);
    // The day is set before the selection, since the entry to select belongs to that day.
    view.Calendar()->SetDay(today);
    view.Calendar()->SelectEntries({selected});
    Wait(400);
    Save(main.window, output, "calendar.png");
}

// The reminder window with two items due.
void ShootReminders(const QString& output)
{
    ItemTable table;
    const QDateTime now = QDateTime::currentDateTime();
    const char* const captions[] = {"Call back Mr Brown about the invoice", "Send the quarterly figures to Ann"};
    // The first reminder fell due 12 minutes ago and, after the step of 10 below, the second 2
    // minutes ago. A third caption would come out at -8, in the future, and not be due.
    int minutesAgo = 12;
    for (const char* caption : captions) {
        ClipboardItem item;
        item.Caption = QString::fromUtf8(caption);
        item.TheContent = item.Caption;
        item.LastUsed = now.addSecs(-3600).toMSecsSinceEpoch();
        item.WithReminder = kReminderOn;
        item.ReminderDate = now.addSecs(-60 * minutesAgo).toMSecsSinceEpoch();
        minutesAgo -= 10;
        table.Append(item);
    }
    // The table comes before the service and the service before the window, so each outlives what
    // refers to it. The window exists before Start, ready for the reminders that are due at once;
    // nothing here calls show on it.
    ReminderService service(table);
    ReminderWindow window(service, table);
    service.Start();
    Wait(400);
    Save(window, output, "reminder.png");
}

// Draws six shapes on a coloured ground, repeatable for a seed. Hues are taken modulo 360: seed 5
// starts at 285 and ends at (285 + 120) % 360 = 45.
QImage Shapes(int seed)
{
    QImage picture(640, 400, QImage::Format_RGB32);
    QPainter painter(&picture);
    QLinearGradient ground(0, 0, 640, 400);
    ground.setColorAt(0, QColor::fromHsv((seed * 57) % 360, 90, 250));
    ground.setColorAt(1, QColor::fromHsv((seed * 57 + 120) % 360, 160, 150));
    painter.fillRect(picture.rect(), ground);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        // The alpha of 200 lets a shape show through the one drawn over it.
        painter.setBrush(QColor::fromHsv((seed * 57 + i * 50) % 360, 200, 230, 200));
        // Scatters the shapes without random numbers, the left edge staying between 40 and 479.
        // For seed 2 and i = 1: x = 40 + 225 = 265, y = 30 + 211 = 241, size 82, and as 1 + 2 is
        // odd it is a rounded square.
        const QRectF box(40 + ((i * 131 + seed * 47) % 440), 30 + ((i * 89 + seed * 61) % 250), 70 + i * 12,
                         70 + i * 12);
        if ((i + seed) % 2 == 0)
            painter.drawEllipse(box);
        else
            painter.drawRoundedRect(box, 14, 14);
    }
    return picture;
}

// The picture gallery over a folder of drawn pictures, one of them shown.
void ShootGallery(const QString& output)
{
    // Declared first, so the folder is removed last, after the view that reads from it.
    QTemporaryDir pictures;
    const char* const names[] = {"beach.png", "city.jpg", "garden.png", "harbour.jpg", "meadow.png", "snow.jpg"};
    int seed = 0;
    // save takes the format from the file name, so the folder holds both PNG and JPEG files. The
    // seeds run from 0 to 5.
    for (const char* name : names)
        Shapes(seed++).save(pictures.filePath(QLatin1String(name)));

    MainWindowStandIn main;
    const QString folder = pictures.path();
    GalleryView view([folder] { return folder; }, main.gridArea);
    main.window.show();
    view.Show();
    // The thumbnails are made on pool threads. Once the pool is idle, the wait that follows lets
    // events they have posted reach the view.
    TfrmImageSlider::ThumbnailPool()->waitForDone();
    Wait(300);
    view.Slider()->SelectPicture(2);
    // Selecting may start further work in the pool, so it is waited for again before the picture
    // is taken.
    TfrmImageSlider::ThumbnailPool()->waitForDone();
    Wait(400);
    Save(main.window, output, "gallery.png");
}

// Hands a mouse event straight to the widget, without moving the real pointer. The position is in
// the widget's coordinates and the global one is worked out from it; buttons tells which are held
// down.
void SendMouse(QWidget& widget, QEvent::Type type, QPoint position, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, position, widget.mapToGlobal(position), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

// The capture window over a photo of a desktop with a window on it, a drag under way.
void ShootCaptureOverlay(const QString& output)
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen a size of 1280 x 800 is assumed. The photo has the same size, so a point in
    // the form is the same point in the photo.
    const QRect geometry = screen ? screen->geometry() : QRect(0, 0, 1280, 800);
    QImage photo(geometry.size(), QImage::Format_RGB32);
    {
        // The block ends the painter before the photo goes to the capture window; an image should
        // not be handed on while it is still being painted.
        QPainter painter(&photo);
        QLinearGradient desktop(0, 0, 0, photo.height());
        desktop.setColorAt(0, QColor(40, 70, 120));
        desktop.setColorAt(1, QColor(120, 160, 200));
        painter.fillRect(photo.rect(), desktop);
        // 480 x 300 is three quarters of 640 x 400, so the proportions stay. On a screen 1280 wide
        // the picture covers x 720 to 1200 and y 60 to 360, to the right of the drawn window,
        // which ends at 640.
        painter.drawImage(QPoint(photo.width() - 560, 60), Landscape(1).scaled(480, 300));

        // Not shown at any time: grab lays it out and renders it off the screen.
        QWidget sample;
        sample.setWindowTitle(QStringLiteral("Notes"));
        sample.resize(560, 380);
        auto* layout = new QVBoxLayout(&sample);
        layout->addWidget(new QLabel(QStringLiteral("Shopping list and notes"), &sample));
        auto* text = new QPlainTextEdit(&sample);
        text->setPlainText(QStringLiteral("Bread\nMilk\nCoffee beans\nBatteries (AA)\n\n"
                                          "Call the garage about the tyres on Friday.\n"
                                          "Book the train for the 24th."));
        layout->addWidget(text);
        // grab leaves out the title bar, so one is drawn by hand: a dark box 28 pixels taller than
        // the widget, with the title in its top strip and the widget's picture below it from y =
        // 128.
        painter.fillRect(QRect(QPoint(80, 100), sample.size() + QSize(0, 28)), QColor(60, 60, 60));
        painter.setPen(Qt::white);
        painter.drawText(QRect(92, 100, 400, 28), Qt::AlignVCenter, sample.windowTitle());
        painter.drawPixmap(QPoint(80, 128), sample.grab());
    }

    TfrmCaptureForm form(photo, geometry);
    form.show();
    Wait(500);
    // Framing the picture beside the window: the outline shows inverted on the desktop.
    const QPoint start(geometry.width() - 590, 36);
    // The drag starts 30 pixels left of the picture and 24 above it, and the last move ends 38 to
    // the right and 32 below it, so the frame encloses the picture. No release is sent, as that
    // would end the drag before the shot.
    SendMouse(form, QEvent::MouseButtonPress, start, Qt::LeftButton);
    SendMouse(form, QEvent::MouseMove, start + QPoint(300, 200), Qt::LeftButton);
    SendMouse(form, QEvent::MouseMove, start + QPoint(548, 356), Qt::LeftButton);
    Wait(300);
    Save(form, output, "capture-overlay.png");
    // Closes the window with the drag unfinished, through the dialog's way of cancelling.
    form.reject();
}

// The pictures that need no main window. The calendar takes the data folder for its type images;
// the others get by with the output folder.
void ShootViews(const QString& output, const AppFolders& folders)
{
    ShootCalendar(output, folders);
    ShootReminders(output);
    ShootGallery(output);
    ShootCaptureOverlay(output);
}

} // namespace

int main(int argc, char** argv)
{
    // Qt requires this attribute to be set before the application object exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    // A switch counts just as the second and last argument, so an unknown one leaves the three
    // flags false and leads to the usage text.
    const bool settingsOnly = argc == 3 && QByteArray(argv[2]) == "--settings-only";
    const bool wizardOnly = argc == 3 && QByteArray(argv[2]) == "--wizard-only";
    const bool viewsOnly = argc == 3 && QByteArray(argv[2]) == "--views-only";
    if (argc != 2 && !settingsOnly && !wizardOnly && !viewsOnly) {
        std::fprintf(stderr, "usage: tuckin_make_screenshots OUTPUT_FOLDER "
                             "[--settings-only | --wizard-only | --views-only]\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    // Everything the run stores goes under this folder, so the settings and items of the person
    // running it stay untouched. It is deleted when main returns.
    QTemporaryDir home;
    const AppFolders folders = AppFolders::ForHome(home.path());
    QDir().mkpath(folders.dataFolder);
    QDir().mkpath(folders.tempFolder);
    QDir().mkpath(folders.versionsFolder);

    if (settingsOnly) {
        SettingsStore settings;
        ShootSettingsPages(output, settings, folders);
        return 0;
    }
    if (wizardOnly) {
        ShootWizard(output, folders);
        return 0;
    }
    if (viewsOnly) {
        ShootViews(output, folders);
        return 0;
    }

    TypeImageList typeImages;
    QtShellIcons icons;
    LoadTypeImages(typeImages, folders.dataFolder + QLatin1String(kIconsFileName));

    const ItemTime now = QDateTime::currentMSecsSinceEpoch();
    const ItemTime hour = 3'600'000;
    std::vector<ClipboardItem> rows;
    // IDs follow the position: the row at index i has ID i + 1. The row numbers kept for the shots
    // below rely on items being added in this order.
    const auto add = [&rows](ClipboardItem item) {
        item.ID = static_cast<std::int32_t>(rows.size()) + 1;
        rows.push_back(std::move(item));
    };
    const QStringList texts = {
        QStringLiteral("Meeting moved to Thursday 10:30, room 4B"),
        QStringLiteral("git rebase -i HEAD~3"),
        QStringLiteral("Remember to renew the domain before March"),
        QStringLiteral("SELECT name, total FROM orders WHERE total > 100 ORDER BY total DESC;"),
        QStringLiteral("Flight LH 1234 — check-in opens 23 hours before departure"),
        QStringLiteral("The quick brown fox jumps over the lazy dog"),
        QStringLiteral("sudo apt-get install xvfb xclip"),
        QStringLiteral("Invoice 2026-117: 1,250.00 EUR due in 30 days"),
        QStringLiteral("Shopping: milk, bread, coffee beans, lemons"),
        QStringLiteral("ssh deploy@build-server -p 2222"),
        QStringLiteral("Quote: \"Simplicity is prerequisite for reliability.\""),
        QStringLiteral("WiFi guest network: Cafe-Guest"),
        QStringLiteral("Draft reply: thanks for the quick turnaround on the review"),
        QStringLiteral("Tracking number 1Z999AA10123456784"),
        QStringLiteral("Postal address: 221B Baker Street, London"),
        QStringLiteral("cmake -S . -B build -DCMAKE_BUILD_TYPE=Release"),
        QStringLiteral("Birthday present ideas: headphones, a good novel"),
        QStringLiteral("Standup notes: API done, tests pending, deploy Friday"),
    };
    const QStringList editors = {QStringLiteral("notes.txt - Text Editor"), QStringLiteral("Terminal"),
                                 QStringLiteral("Inbox - Mail"), QStringLiteral("report.odt - LibreOffice Writer")};
    const QStringList applications = {QStringLiteral("gedit"), QStringLiteral("gnome-terminal-server"),
                                      QStringLiteral("thunderbird"), QStringLiteral("soffice.bin")};
    // The ages run from 1 hour to 17 * 19 + 1 = 324 hours, so grouping by Last Used finds items in
    // several periods.
    for (int i = 0; i < texts.size(); ++i) {
        ClipboardItem item = Item(ContentTypes::Text, texts[i], texts[i] + QStringLiteral("\r\n"), editors[i % 4],
                                  applications[i % 4], now - (i * 19 + 1) * hour);
        // Different divisors spread the marks: favourites are 0, 5, 10 and 15, protected items 3,
        // 10 and 17. Item 10 has both.
        item.Favorite = i % 5 == 0;
        item.Protected = i % 7 == 3;
        if (i % 4 == 0)
            item.Group = QStringLiteral("Work");
        if (i % 6 == 1)
            item.Notes = QStringLiteral("keep for later");
        add(item);
    }
    const QStringList links = {QStringLiteral("https://www.debian.org/releases/bookworm/"),
                               QStringLiteral("https://doc.qt.io/qt-6/qtreeview.html"),
                               QStringLiteral("https://en.wikipedia.org/wiki/Clipboard_(computing)"),
                               QStringLiteral("www.example.org/pricing"), QStringLiteral("ann.smith@example.org"),
                               QStringLiteral("https://github.com/trending")};
    for (int i = 0; i < links.size(); ++i) {
        add(Item(ContentTypes::Link, links[i], links[i] + QStringLiteral("\r\n"), QStringLiteral("Firefox"),
                 QStringLiteral("firefox-esr"), now - (i * 31 + 5) * hour));
    }
    const QStringList fragments = {
        QStringLiteral("<h2>Release notes</h2><p>Version <b>2.4</b> brings <i>faster search</i> and a new "
                       "<a href=\"https://example.org\">sidebar</a>.</p><ul><li>Quicker start-up</li><li>Smaller "
                       "store</li></ul>"),
        QStringLiteral("<table border=1><tr><th>City</th><th>Temp</th></tr><tr><td>Oslo</td><td>-3</td></tr>"
                       "<tr><td>Lisbon</td><td>17</td></tr></table>"),
        QStringLiteral("<p style=\"color:#2a5db0\">A <b>bold</b> statement from the blog post</p>"),
    };
    for (int i = 0; i < fragments.size(); ++i) {
        // An HTML item holds the clipboard form of the page with its source address, not the bare
        // fragment, so the text is converted first.
        const QString block = QString::fromUtf8(
            HtmlClipboardBlockFromHtml(fragments[i].toUtf8(), QStringLiteral("https://example.org/post/%1").arg(i)));
        ClipboardItem item = Item(ContentTypes::Html, QString(), block, QStringLiteral("https://example.org/post/%1").arg(i),
                                  QStringLiteral("firefox-esr"), now - (i * 27 + 2) * hour);
        // Written out by hand because Item was given an empty caption; the texts match the
        // fragments in order, and the third serves any further one.
        item.Caption = i == 0 ? QStringLiteral("Release notes Version 2.4 brings faster search")
                              : i == 1 ? QStringLiteral("City Temp Oslo -3 Lisbon 17")
                                       : QStringLiteral("A bold statement from the blog post");
        add(item);
    }
    add(Item(ContentTypes::RichText, QStringLiteral("Quarterly summary"),
             QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0 Liberation Serif;}}\\f0\\fs28 \\b Quarterly summary\\b0\\par "
                            "Revenue grew by \\i 12%\\i0  over the quarter.\\par}"),
             QStringLiteral("summary.odt - LibreOffice Writer"), QStringLiteral("soffice.bin"), now - 50 * hour));

    // Files, a folder and pictures, kept in the working folder as the capture keeps them.
    const QString places = home.path() + QStringLiteral("/Documents/");
    QDir().mkpath(places + QStringLiteral("Holiday photos/Day one"));
    const QList<QPair<QString, QByteArray>> files = {
        {QStringLiteral("meeting-notes.txt"), "Agenda\n1. Budget\n2. Hiring\n3. Roadmap\n"},
        {QStringLiteral("budget 2027.csv"), "month,amount\nJan,1200\nFeb,1350\n"},
        {QStringLiteral("setup.sh"), "#!/bin/sh\necho hello\n"},
    };
    for (int i = 0; i < files.size(); ++i) {
        WriteFileAtomically(places + files[i].first, files[i].second);
        // The item names the original in Documents, while the working folder gets a copy under the
        // same file name. Both must exist for the item to look like a captured file.
        CopyFileNoFollow(places + files[i].first, folders.workingFolder + files[i].first);
        // The number that AddTypeImage returns becomes the item's content type, which ties the
        // file to its type image.
        ClipboardItem item = Item(AddTypeImage(places + files[i].first, typeImages, &icons), files[i].first,
                                  places + files[i].first, places, QStringLiteral("nautilus"), now - (i * 40 + 3) * hour);
        // Item worked out the size from the length of the path, so the real file size replaces it.
        item.ItemSize = static_cast<double>(FileSizeKB(places + files[i].first));
        add(item);
    }
    WriteFileAtomically(places + QStringLiteral("Holiday photos/Day one/beach.txt"), "sand and sea");
    CopyFolderNoFollow(places + QStringLiteral("Holiday photos"), folders.workingFolder + QStringLiteral("Holiday photos"));
    add(Item(ContentTypes::Folder, QStringLiteral("Holiday photos"), places + QStringLiteral("Holiday photos"), places,
             QStringLiteral("nautilus"), now - 70 * hour));
    int pictureRow = -1;
    for (int i = 1; i <= 3; ++i) {
        const QString name = QStringLiteral("image%1.png").arg(i);
        WriteFileAtomically(folders.workingFolder + name, EncodePng(Landscape(i)));
        // Unlike the files above, a picture has the bare file name as its content, since the
        // working folder holds the one copy.
        ClipboardItem item = Item(AddTypeImage(folders.workingFolder + name, typeImages, &icons), name, name,
                                  QStringLiteral("Screenshot"), QStringLiteral("gnome-screenshot"), now - (i * 9) * hour);
        item.ItemSize = static_cast<double>(FileSizeKB(folders.workingFolder + name));
        add(item);
        // Overwritten in each pass, so it ends at image3.png, the oldest of the three at 27 hours.
        pictureRow = static_cast<int>(rows.size()) - 1;
    }
    // Older items fill the months before.
    for (int i = 0; i < 18; ++i) {
        // From 200 hours back to 200 + 17 * 120 = 2,240 hours, about three months.
        add(Item(ContentTypes::Text, QStringLiteral("Archived note %1").arg(i + 1),
                 QStringLiteral("Archived note %1\r\n").arg(i + 1), editors[i % 4], applications[i % 4],
                 now - (200 + i * 120) * hour));
    }
    // The first HTML item, the release notes: 18 texts and 6 links come before it, so it is row
    // 24. Adding another kind of item ahead of the HTML ones would break this.
    const int htmlRow = texts.size() + links.size();

    ItemTable table;
    table.Reset(rows, static_cast<std::int32_t>(rows.size()) + 1);
    QString error;
    // The store, and the settings below, must be on disk before the main window is created on the
    // same home, since that is how the sample items get into it.
    if (!WriteItemStoreFile(table, folders.dataFolder, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    SettingsStore settings;
    // "Work" is the group that some of the texts carry.
    settings.SetList(SettingKeys::Groups, {QStringLiteral("Work"), QStringLiteral("Home")});
    SaveSettings(folders.dataFolder, settings);

    FakeTrayIcon tray;
    FakeDialogs dialogs;
    FakeWindowHints hints;
    FakeDesktopQueries desktop;
    PlatformServices services;
    services.tray = &tray;
    services.dialogs = &dialogs;
    services.windowHints = &hints;
    services.desktop = &desktop;
    services.icons = &icons;
    TfrmMain window(home.path(), home.path() + QStringLiteral("/bin/tuckin"), services);
    // Runs before show; when it fails there is no window to take pictures of.
    if (!window.FormCreate())
        return 1;
    window.show();
    Wait(500);
    // setGeometry places the area inside the frame, so 24 pixels stay free above it for a title
    // bar.
    window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry().adjusted(0, 24, 0, 0));
    // The window system may apply the new size later, and the splitter sizes below are worked out
    // from the width.
    Wait(500);
    window.Ui().cxSplitter2->setSizes({window.Ui().pnlLeft->maximumWidth(), window.width()});
    window.Ui().cxSplitter1->setSizes({640, window.Ui().cxSplitter1->width() - 640});
    // The last capture shows in "Last copied:".
    window.ItemTableRef().SetCurrentRow(pictureRow);
    // Works on the current item, so the row must be set first. The row number from the list above
    // fits because the window has loaded the same items.
    window.Watcher()->TouchCurrentItem(true);
    Wait(1000);

    // Takes the window from the screen, its frame included, which grab would leave out. Anything
    // lying over the window would be in the picture too. The long wait gives the preview time to
    // finish.
    const auto shoot = [&](const QString& name) {
        Wait(2500);
        const QRect frame = window.frameGeometry();
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, frame.x(), frame.y(), frame.width(),
                                                                          frame.height());
        shot.save(output + u'/' + name);
        std::printf("%s\n", qPrintable(output + u'/' + name));
    };
    ItemBrowser& browser = window.Browser();
    const auto focusRow = [&](int tableRow) {
        // Asked for at each call, because the view changes between the two shots.
        ItemView& view = browser.ShownView();
        // A view may sort or group its records, so a table row cannot be used as an index. The
        // loop moves the focus along until it meets the row; if the view does not hold it, the
        // last record keeps the focus.
        for (int i = 0; i < view.RecordCount(); ++i) {
            view.FocusIndex(i);
            if (view.FocusedTableRow() == tableRow)
                break;
        }
        browser.ShowFocusedItem();
    };
    browser.dxNavBar1DefaultClick(true);
    focusRow(pictureRow);
    shoot(QStringLiteral("card-view-picture.png"));
    browser.dxNavBar1ResearchClick(true);
    // Grouping comes before focusRow, which goes through the records in the order that the
    // grouping leaves.
    browser.Research().GroupBy(ItemColumn::LastUsed);
    // Columns as a user would widen them.
    QHeaderView* header = browser.Research().Grid().header();
    // The column's enum value doubles as the header section's index.
    header->resizeSection(static_cast<int>(ItemColumn::Caption), 190);
    header->resizeSection(static_cast<int>(ItemColumn::CopiedFrom), 120);
    header->resizeSection(static_cast<int>(ItemColumn::ApplicationName), 110);
    focusRow(htmlRow);
    shoot(QStringLiteral("table-view-html.png"));

    // A part of the screen, with some of the window behind for the setting.
    const auto shootArea = [&](const QString& name, const QRect& area) {
        Wait(1500);
        // The margins may reach past the screen's edge: an area starting at x = -60 is cut to
        // begin at 0.
        const QRect clipped = area.intersected(QGuiApplication::primaryScreen()->geometry());
        const QPixmap shot = QGuiApplication::primaryScreen()->grabWindow(0, clipped.x(), clipped.y(), clipped.width(),
                                                                          clipped.height());
        shot.save(output + u'/' + name);
        std::printf("%s\n", qPrintable(output + u'/' + name));
    };
    // The quick menu as the hotkey opens it at the pointer, its "Last Used" list open.
    QuickRecall& recall = *window.Recall();
    recall.Menu().SetUpdateHKMenu(true);
    QMenu* menu = recall.Menu().pmHK();
    // A fixed point inside the window stands in for the pointer. The steps that follow act on the
    // open menu, so Popup has to return while it is still showing.
    recall.Menu().Popup(window.frameGeometry().topLeft() + QPoint(420, 260));
    Wait(500);
    // Down marks the first entry and Right opens its list. The keys go straight to the menu, so it
    // does not matter which window has the keyboard focus.
    for (const int key : {Qt::Key_Down, Qt::Key_Right}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QCoreApplication::sendEvent(menu, &press);
        Wait(300);
    }
    // The smallest rectangle around both menus. It is taken after the key presses, as the second
    // menu has its place on the screen once it is open.
    const QRect menus = menu->geometry().united(recall.Menu().LastUsed1()->geometry());
    shootArea(QStringLiteral("quick-menu.png"), menus.adjusted(-60, -40, 60, 40));
    // Put away so that it does not appear in the sidebar picture.
    menu->hide();

    // The sidebar, slid open from the top edge.
    window.Settings().SetBool(SettingKeys::ShowSidebar, true);
    // Depends on the setting switched on just above.
    recall.ShowSidebarIfWanted();
    Wait(500);
    recall.Sidebar()->btnOpenCloseClick();
    // The sidebar slides, so its geometry is read after the movement has had time to end.
    Wait(1500);
    const QRect sidebar = recall.Sidebar()->geometry();
    // Starts at the top of the screen and leaves 60 pixels of surroundings to the left, to the
    // right and below.
    shootArea(QStringLiteral("sidebar.png"), QRect(sidebar.x() - 60, 0, sidebar.width() + 120, sidebar.height() + 60));

    // Comes after the main window's own pictures, because it overwrites settings that the window
    // uses.
    ShootSettingsPages(output, window.Settings(), window.Folders());
    ShootWizard(output, window.Folders());
    ShootViews(output, window.Folders());
    return 0;
}
