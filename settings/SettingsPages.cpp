/*
 * Builds the eight pages of the settings dialog as plain widget trees and leaves their controls in
 * the dialog's members, where loading and storing find them. A page is returned without a parent;
 * BuildWindow adds it to the page stack, which then owns it. No setting is read here, but the
 * ranges and entries given to the controls decide what can be loaded later, so they have to be in
 * place before FormCreate runs. Interface wording goes through the NewLabel, NewButton and SetText
 * helpers or AddText, which lets Retranslate apply it again. The data folder and integrity pages
 * connect their own signals, while BuildWindow connects the rest once the pages exist.
 */
#include "settings/TfrmSettings.h"

#include "common/SettingKeys.h"
#include "common/Translation.h"
#include "settings/FormTranslation.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QVBoxLayout>

// The eight pages. Layouts stay tight: the dialog keeps a fixed size close to its original.

namespace {

// Upper bound for the counts and sizes. Spin boxes work with int, and nine digits stay below its
// 32-bit maximum of 2147483647. A larger stored number is cut to this bound when it is loaded, and
// the cut value is what OK writes back.
constexpr int kLargestNumber = 999999999;

// Widgets placed in a row need no parent beforehand: they get one when the row is added to a
// layout that already belongs to a widget, or is set on a widget itself. With stretch the spare
// width goes behind the last widget; without it a line edit or wrapping label in the row can take
// that width.
QHBoxLayout* Row(std::initializer_list<QWidget*> widgets, bool stretch = true)
{
    auto* row = new QHBoxLayout;
    // Matters where the row becomes a widget's own layout, as for pnlSoundFile: a layout set on a
    // widget would otherwise take the margins of the style and indent the row against its
    // neighbours.
    row->setContentsMargins(0, 0, 0, 0);
    for (QWidget* widget : widgets)
        row->addWidget(widget);
    if (stretch)
        row->addStretch(1);
    return row;
}

// Marks a widget whose text is data, such as a path, a name or a list of folders, and not
// interface wording. The mark is a dynamic property, so code that walks over the form can read it
// without knowing the widget's class.
void MarkUserText(QWidget* widget)
{
    widget->setProperty(kUserTextProperty, true);
}

} // namespace

QWidget* TfrmSettings::BuildPersonalizationPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsPersonalization"));
    auto* layout = new QVBoxLayout(page);

    cbPlaySound = NewCheckBox("cbPlaySound", "When an action occurs, please play the following sound file:");
    layout->addWidget(cbPlaySound);
    pnlSoundFile = new QWidget;
    pnlSoundFile->setObjectName(QStringLiteral("pnlSoundFile"));
    beSoundFile = new QLineEdit;
    beSoundFile->setObjectName(QStringLiteral("beSoundFile"));
    // The name comes from the file chooser and not from typing. The event filter installed below
    // lets the dialog's eventFilter turn a left click on the field into beSoundFileChoose, just as
    // the button beside it does.
    beSoundFile->setReadOnly(true);
    MarkUserText(beSoundFile);
    beSoundFile->installEventFilter(this);
    btnChooseSoundFile = NewButton("btnChooseSoundFile", "...");
    btnChooseSoundFile->setFixedWidth(32);
    // Made by hand and not with NewButton because it shows an icon: there is no wording to
    // register for a later change of language.
    btnPlaySound = new QPushButton;
    btnPlaySound->setObjectName(QStringLiteral("btnPlaySound"));
    btnPlaySound->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
    btnPlaySound->setFixedWidth(32);
    // The three widgets share one panel so that cbPlaySoundClick can switch them with a single
    // call: disabling a parent disables its children too. That also stops the click on the field,
    // since eventFilter asks whether beSoundFile is enabled.
    auto* soundRow = Row({beSoundFile, btnChooseSoundFile, btnPlaySound}, false);
    pnlSoundFile->setLayout(soundRow);
    layout->addWidget(pnlSoundFile);

    // Stored by position and not by text: 0 copies, 1 opens. Putting an entry in front or changing
    // the order would give values already stored another meaning. The same holds for cbLayout,
    // cbHTMLStore and cbGraphicsStore, while the hot key, date and time lists store their English
    // text.
    cbDCOptions = NewFixedList("cbDCOptions", {"Copy to clipboard", "Open/Edit content"});
    layout->addLayout(Row({NewLabel("When I doubleclick an item, please: ", cbDCOptions), cbDCOptions}));

    auto* limits = new QGroupBox;
    limits->setObjectName(QStringLiteral("gbLimits"));
    SetText(limits, "Limits");
    auto* limitsLayout = new QGridLayout(limits);
    seLimitItems = NewSpin("seLimitItems", 0, kLargestNumber);
    seLimitKB = NewSpin("seLimitKB", 0, kLargestNumber);
    limitsLayout->addLayout(Row({seLimitItems, NewLabel("Items", seLimitItems), seLimitKB, NewLabel("KB", seLimitKB),
                                 NewLabel("0 means unlimit")}),
                            0, 0);
    QLabel* note = NewLabel("When the limit is reached, oldest items that are not protected will be deleted. KB limit "
                            "is approximate.");
    note->setWordWrap(true);
    limitsLayout->addWidget(note, 1, 0);
    layout->addWidget(limits);

    seOlderThanDays = NewSpin("seOlderThanDays", 0, kLargestNumber);
    // At least one version is kept. A stored 0 is raised to 1 by the range when it is loaded, and
    // a stored 80 becomes 50; pressing OK then stores the adjusted number.
    seFileVersions = NewSpin("seFileVersions", 1, 50);
    layout->addLayout(Row({NewLabel("Delete items older than:", seOlderThanDays), seOlderThanDays,
                           NewLabel("days", seOlderThanDays), NewLabel("Versions to keep:", seFileVersions),
                           seFileVersions}));

    cbAero = NewCheckBox("cbAero", "Aero effect");
    // A glass frame has no counterpart here; the box only carries the stored value along.
    cbAero->setVisible(false);
    txtYourName = new QLineEdit;
    txtYourName->setObjectName(QStringLiteral("txtYourName"));
    // The line edit applies this length to text set by code as well, so a stored name of 30
    // characters is shown, and on OK stored again, with its first 25.
    txtYourName->setMaxLength(25);
    MarkUserText(txtYourName);
    cbLayout = NewFixedList("cbLayout", {"Horizontal Layout", "Vertical Layout"});
    layout->addLayout(Row({cbAero, NewLabel("My name is:", txtYourName), txtYourName, cbLayout}));
    layout->addStretch(1);
    return page;
}

// The group on the left is a grid of three columns: the first two rows hold the kinds of content,
// and the wider rows below span columns. Files and folders have a size limit beside their box,
// which cbFilesClick and cbFoldersClick enable to match the tick.
QWidget* TfrmSettings::BuildClipboardPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsClipboard"));
    auto* layout = new QHBoxLayout(page);

    auto* keep = new QGroupBox;
    keep->setObjectName(QStringLiteral("gbKeep"));
    SetText(keep, "Tuck.in should keep:");
    auto* keepLayout = new QGridLayout(keep);
    cbText = NewCheckBox("cbText", "Text");
    cbEmails = NewCheckBox("cbEmails", "Emails");
    cbURLs = NewCheckBox("cbURLs", "URLs");
    cbHTML = NewCheckBox("cbHTML", "HTML");
    cbRTF = NewCheckBox("cbRTF", "RTF");
    cbGraphics = NewCheckBox("cbGraphics", "Graphics");
    keepLayout->addWidget(cbText, 0, 0);
    keepLayout->addWidget(cbEmails, 0, 1);
    keepLayout->addWidget(cbURLs, 0, 2);
    keepLayout->addWidget(cbHTML, 1, 0);
    keepLayout->addWidget(cbRTF, 1, 1);
    keepLayout->addWidget(cbGraphics, 1, 2);
    cbFiles = NewCheckBox("cbFiles", "Files");
    seFileSize = NewSpin("seFileSize", 0, kLargestNumber);
    keepLayout->addWidget(cbFiles, 2, 0);
    // Starts in column 1 and spans two columns, which leaves column 0 to the box it belongs to.
    // The folder row below follows the same pattern; rows that span all three columns start at
    // column 0.
    keepLayout->addLayout(Row({NewLabel("Only when size <", seFileSize), seFileSize, NewLabel("KB", seFileSize)}), 2, 1,
                          1, 2);
    cbFolders = NewCheckBox("cbFolders", "Folders");
    seFolderSize = NewSpin("seFolderSize", 0, kLargestNumber);
    keepLayout->addWidget(cbFolders, 3, 0);
    keepLayout->addLayout(Row({NewLabel("Only when size <", seFolderSize), seFolderSize, NewLabel("KB", seFolderSize)}),
                          3, 1, 1, 2);
    cbHTMLStore = NewFixedList("cbHTMLStore", {"HTML", "TEXT", "Both"});
    cbGraphicsStore = NewFixedList("cbGraphicsStore", {"Image and file", "Image", "File"});
    keepLayout->addLayout(Row({NewLabel("Keep:", cbHTMLStore), cbHTMLStore, NewLabel("Store:", cbGraphicsStore),
                               cbGraphicsStore}),
                          4, 0, 1, 3);
    // A stored size outside 6 to 76 is moved to the nearer end on loading: 5 is shown as 6 and 100
    // as 76.
    seClippedTextSize = NewSpin("seClippedTextSize", 6, 76);
    keepLayout->addLayout(
        Row({NewLabel("Clipped text size:", seClippedTextSize), seClippedTextSize, NewLabel("px", seClippedTextSize)}),
        5, 0, 1, 3);
    seWarnLimit = NewSpin("seWarnLimit", 0, kLargestNumber);
    QLabel* warn = NewLabel("If no limits were set, Warn if files/folders are larger than:", seWarnLimit);
    // The wrapping lets this long sentence break into lines. On a single line it would raise the
    // page's size hint, and the dialog takes its fixed width from the largest hint.
    warn->setWordWrap(true);
    keepLayout->addLayout(Row({warn, seWarnLimit, NewLabel("MB", seWarnLimit)}, false), 6, 0, 1, 3);
    cbLoadWebPages = NewCheckBox("cbLoadWebPages", "Load web pages in the preview when an item is selected");
    keepLayout->addWidget(cbLoadWebPages, 7, 0, 1, 3);
    layout->addWidget(keep, 3);

    auto* apps = new QVBoxLayout;
    mApps = new QPlainTextEdit;
    mApps->setObjectName(QStringLiteral("mApps"));
    // One program per line. Without wrapping, a line on the screen is also one entry of the stored
    // list. WriteValues trims the lines and drops blank ones, so stray spaces or empty lines typed
    // here do no harm.
    mApps->setLineWrapMode(QPlainTextEdit::NoWrap);
    MarkUserText(mApps);
    btnForbiddenApps = NewButton("btnForbiddenApps", "...");
    btnForbiddenApps->setFixedWidth(32);
    apps->addLayout(Row({NewLabel("Apps not to store:", mApps), btnForbiddenApps}, false));
    apps->addWidget(mApps);
    layout->addLayout(apps, 2);
    return page;
}

// Shows the working folders with the local one in row 0, a place that FormCreate and
// btnDeleteWorkingFolderClick keep for it. The two read-only fields below are filled from the list
// through its menu; a double click is a shortcut for the first menu entry.
QWidget* TfrmSettings::BuildDataFoldersPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsDataFolders"));
    auto* layout = new QGridLayout(page);
    lbFolders = new QListWidget;
    lbFolders->setObjectName(QStringLiteral("lbFolders"));
    MarkUserText(lbFolders);
    lbFolders->setContextMenuPolicy(Qt::CustomContextMenu);
    // Several entries can go at once with "Delete".
    lbFolders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Without tracking, move events arrive just while a button is held, and the tooltip that
    // lbFoldersMouseMove sets would not follow the pointer. Tracking and filter go on the viewport
    // because that is the widget inside a list that receives the mouse events.
    lbFolders->viewport()->setMouseTracking(true);
    lbFolders->viewport()->installEventFilter(this);
    pmFolders = new QMenu(this);
    pmFolders->setObjectName(QStringLiteral("pmFolders"));
    SetAsCurrentWorkingFolder1 = pmFolders->addAction(QString());
    SetAsCurrentWorkingFolder1->setObjectName(QStringLiteral("SetAsCurrentWorkingFolder1"));
    // Menu actions are not widgets, so SetText cannot take them; their wording is registered
    // directly. The action is created with an empty text, which AddText replaces at once.
    AddText([this] {
        SetAsCurrentWorkingFolder1->setText(Translate(QStringLiteral("Set As Current Working Folder")));
    });
    SetAsImportFromFolder1 = pmFolders->addAction(QString());
    SetAsImportFromFolder1->setObjectName(QStringLiteral("SetAsImportFromFolder1"));
    AddText([this] { SetAsImportFromFolder1->setText(Translate(QStringLiteral("Set As Import From Folder"))); });
    connect(SetAsCurrentWorkingFolder1, &QAction::triggered, this, &TfrmSettings::SetAsCurrentWorkingFolder1Click);
    connect(SetAsImportFromFolder1, &QAction::triggered, this, &TfrmSettings::SetAsImportFromFolder1Click);
    // A right press has passed through eventFilter by the time the menu is asked for, so the entry
    // under the pointer is already the current one, and that is the entry the menu handlers read.
    connect(lbFolders, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) { pmFoldersPopup(at); });
    connect(lbFolders, &QListWidget::itemDoubleClicked, this, [this] { SetAsCurrentWorkingFolder1Click(); });
    layout->addWidget(lbFolders, 0, 0, 4, 1);

    btnAddWorkingFolder = NewButton("btnAddWorkingFolder", "Add");
    btnDeleteWorkingFolder = NewButton("btnDeleteWorkingFolder", "Delete");
    btnImportData = NewButton("btnImportData", "Import Data");
    connect(btnAddWorkingFolder, &QPushButton::clicked, this, &TfrmSettings::btnAddWorkingFolderClick);
    connect(btnDeleteWorkingFolder, &QPushButton::clicked, this, &TfrmSettings::btnDeleteWorkingFolderClick);
    connect(btnImportData, &QPushButton::clicked, this, &TfrmSettings::btnImportDataClick);
    layout->addWidget(btnAddWorkingFolder, 0, 1);
    layout->addWidget(btnDeleteWorkingFolder, 1, 1);
    layout->addWidget(btnImportData, 2, 1);

    auto* fields = new QFormLayout;
    txtCurrentFolder = new QLineEdit;
    txtCurrentFolder->setObjectName(QStringLiteral("txtCurrentFolder"));
    txtCurrentFolder->setReadOnly(true);
    MarkUserText(txtCurrentFolder);
    txtImportFrom = new QLineEdit;
    txtImportFrom->setObjectName(QStringLiteral("txtImportFrom"));
    txtImportFrom->setReadOnly(true);
    MarkUserText(txtImportFrom);
    // Connected before FormCreate fills the current folder, so that the first path gets its
    // tooltip too. The tooltip shows the whole path when the field is too narrow for it. The
    // import field is not loaded from a setting and starts empty.
    connect(txtCurrentFolder, &QLineEdit::textChanged, this, &TfrmSettings::txtCurrentFolderPropertiesChange);
    connect(txtImportFrom, &QLineEdit::textChanged, this, &TfrmSettings::txtImportFromPropertiesChange);
    fields->addRow(NewLabel("Current:", txtCurrentFolder), txtCurrentFolder);
    fields->addRow(NewLabel("Import From:", txtImportFrom), txtImportFrom);
    layout->addLayout(fields, 4, 0, 1, 2);

    // Ticking the box converts nothing yet. btnOKClick compares it with m_currentlyZipped and runs
    // the switch when they differ; afterwards the box is set to the form the files really have.
    cbZip = NewCheckBox("cbZip", "Zip items (local data only, will make things slower)");
    QLabel* experimental = NewLabel("EXPERIMENTAL", cbZip);
    experimental->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
    layout->addLayout(Row({cbZip, experimental}), 5, 0, 1, 2);
    QLabel* note = NewLabel("The local data folder will always be the first item and it must exist for the "
                            "application to work. Right click an item to see options.");
    note->setWordWrap(true);
    layout->addWidget(note, 6, 0, 1, 2);
    layout->setColumnStretch(0, 1);
    return page;
}

// An empty host whose layout has no margins, so that content placed in it reaches the edges. It
// has to take its place in the stack in any case: row 3 of the category list opens page 3, and
// leaving it out would shift the pages behind it.
QWidget* TfrmSettings::BuildTranslationsPage()
{
    m_translationsHost = new QWidget;
    m_translationsHost->setObjectName(QStringLiteral("tsTranslations"));
    auto* layout = new QVBoxLayout(m_translationsHost);
    layout->setContentsMargins(0, 0, 0, 0);
    return m_translationsHost;
}

QWidget* TfrmSettings::BuildEmailPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsEmail"));
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(NewLabel("The following is required for emailing and for sharing on Facebook"));

    auto* form = new QGridLayout;
    // The mail fields hold what the user entered, so they share one maker that marks them as such.
    // The object name is passed as plain text and matches the member's name.
    const auto field = [](const char* name) {
        auto* edit = new QLineEdit;
        edit->setObjectName(QLatin1String(name));
        MarkUserText(edit);
        return edit;
    };
    txtName = field("txtName");
    txtEmail = field("txtEmail");
    txtPassword = field("txtPassword");
    // Changes what is displayed and nothing else: text() still gives the typed characters, so
    // loading and storing treat this field like its neighbours.
    txtPassword->setEchoMode(QLineEdit::Password);
    txtServer = field("txtServer");
    // The range of a 16-bit port number. Toggling the SSL box replaces the value, see cbSSLClick.
    sePort = NewSpin("sePort", 0, 65535);
    cbSSL = NewCheckBox("cbSSL", "SSL");
    form->addWidget(NewLabel("Name:", txtName), 0, 0);
    form->addWidget(txtName, 0, 1);
    form->addWidget(NewLabel("Email:", txtEmail), 0, 2);
    form->addWidget(txtEmail, 0, 3);
    form->addWidget(NewLabel("Password:", txtPassword), 1, 0);
    form->addWidget(txtPassword, 1, 1);
    form->addWidget(NewLabel("Outgoing server:", txtServer), 1, 2);
    form->addWidget(txtServer, 1, 3);
    form->addWidget(NewLabel("Port:", sePort), 2, 0);
    form->addLayout(Row({sePort, cbSSL}), 2, 1);
    // Unlike the sound file, this path can also be typed, as the field is not read-only. The
    // placeholder is registered through AddText because SetText does not handle line edits.
    txtCAFile = field("txtCAFile");
    // Empty: the system's certificate store decides whom the mail server connection trusts.
    AddText([this] { txtCAFile->setPlaceholderText(Translate(QStringLiteral("The system's certificates"))); });
    btnChooseCAFile = NewButton("btnChooseCAFile", "...");
    btnChooseCAFile->setFixedWidth(32);
    form->addWidget(NewLabel("CA file:", txtCAFile), 2, 2);
    form->addLayout(Row({txtCAFile, btnChooseCAFile}, false), 2, 3);
    layout->addLayout(form);

    // Gets no text here. ShowTokenExpiration composes the whole line, and Retranslate calls it
    // again after the registered texts.
    lblTokenExpiration = new QLabel;
    lblTokenExpiration->setObjectName(QStringLiteral("lblTokenExpiration"));
    // Holds a date; its fixed part is put together from translated pieces.
    MarkUserText(lblTokenExpiration);
    layout->addWidget(lblTokenExpiration);
    btnDownloadSSL = NewButton("btnDownloadSSL", "Download SSL support (This will download 2 files)");
    btnDownloadSSL->setEnabled(false);
    // Secure connections use the system's TLS libraries: there is nothing to download.
    btnDownloadSSL->setVisible(false);
    // A plain label without registered wording, since its sentence depends on whether TLS support
    // was found; FormCreate and btnSSLClick fill it.
    lblSslNote = new QLabel;
    lblSslNote->setObjectName(QStringLiteral("lblSslNote"));
    lblSslNote->setWordWrap(true);
    layout->addLayout(Row({btnDownloadSSL}));
    layout->addWidget(lblSslNote);
    layout->addWidget(NewLabel("We do not collect the information entered on this screen"));
    layout->addStretch(1);
    return page;
}

QWidget* TfrmSettings::BuildApplicationPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsApplication"));
    auto* layout = new QGridLayout(page);
    layout->setVerticalSpacing(2);

    // The blank first entry means no modifier. HotKeyRule and the change handlers rely on it being
    // at index 0, so it must stay in front, also in the key list below.
    std::vector<const char*> modifiers = {"", "CTRL", "ALT", "SHIFT"};
    cbHK1 = NewFixedList("cbHK1", modifiers);
    cbHK2 = NewFixedList("cbHK2", modifiers);
    // The key list has 49 entries: a blank at 0, A to Z at 1 to 26, the digits at 27 to 36 and F1
    // to F12 at 37 to 48. The byte arrays own the characters that the pointers in keys refer to,
    // so they must outlive the NewFixedList call, which turns the names into strings of its own.
    static const std::vector<QByteArray> keyNames = [] {
        std::vector<QByteArray> names{QByteArray()};
        for (char letter = 'A'; letter <= 'Z'; ++letter)
            names.emplace_back(1, letter);
        for (char digit = '0'; digit <= '9'; ++digit)
            names.emplace_back(1, digit);
        for (int f = 1; f <= 12; ++f)
            names.push_back("F" + QByteArray::number(f));
        return names;
    }();
    std::vector<const char*> keys;
    for (const QByteArray& name : keyNames)
        keys.push_back(name.constData());
    cbHK3 = NewFixedList("cbHK3", keys);
    for (QComboBox* box : {cbHK1, cbHK2, cbHK3})
        box->setMinimumContentsLength(5);
    layout->addLayout(Row({NewLabel("Define a hot key:", cbHK1), cbHK1, cbHK2, cbHK3}), 0, 0);

    auto* show = new QGroupBox;
    show->setObjectName(QStringLiteral("gbHotkeyWillShow"));
    SetText(show, "Hotkey will show");
    auto* showLayout = new QGridLayout(show);
    cbLastUsed = NewCheckBox("cbLastUsed", "Last used");
    cbMostUsed = NewCheckBox("cbMostUsed", "Most used");
    cbFavorites = NewCheckBox("cbFavorites", "Favorites");
    // Both counts start at 1: showing none of a kind is expressed by unticking its box, not by a
    // count of 0.
    seLastUsedCount = NewSpin("seLastUsedCount", 1, 25);
    seMostUsedCount = NewSpin("seMostUsedCount", 1, 25);
    showLayout->addWidget(cbLastUsed, 0, 0);
    showLayout->addWidget(seLastUsedCount, 0, 1);
    showLayout->addWidget(cbMostUsed, 1, 0);
    showLayout->addWidget(seMostUsedCount, 1, 1);
    showLayout->addWidget(cbFavorites, 2, 0);
    showLayout->setColumnStretch(2, 1);
    layout->addWidget(show, 1, 0, 3, 1);

    // These format strings are also what is stored, compared letter for letter on loading.
    // DisplayFormat joins the two choices with a space, for example "dd/mm/yyyy hh:nn".
    cbDateFormat = NewFixedList("cbDateFormat", {"dd/mm/yyyy", "mm/dd/yyyy", "yyyy-mm-dd"});
    cbTimeFormat = NewFixedList("cbTimeFormat", {"hh:nn", "h:nn ampm"});
    layout->addLayout(Row({NewLabel("Date/Time format:", cbDateFormat), cbDateFormat, cbTimeFormat}), 4, 0);
    seSidebarTransparency = NewSpin("seSidebarTransparency", 0, 255);
    layout->addLayout(Row({NewLabel("Sidebar transparency:", seSidebarTransparency), seSidebarTransparency}), 5, 0);
    // A push button dressed as a link: the style sheet takes its frame away and uses the palette's
    // link colour, while keyboard focus and the clicked signal go on working as for a button.
    cxLabel12 = NewButton("cxLabel12", "Create Desktop shortcut");
    cxLabel12->setFlat(true);
    cxLabel12->setCursor(Qt::PointingHandCursor);
    cxLabel12->setStyleSheet(QStringLiteral("QPushButton { color: palette(link); text-decoration: underline; "
                                            "border: none; text-align: left; padding: 0; }"));
    layout->addWidget(cxLabel12, 6, 0);

    // Not one of the values in the settings store: FormCreate asks queryAutostart for the present
    // state, and btnOKClick passes the tick to setAutostart.
    cbStartup = NewCheckBox("cbStartup", "Start Tuck.in when I log in");
    auto* right = new QVBoxLayout;
    right->setSpacing(1);
    right->addWidget(cbStartup);
    cbShowSideBar = NewCheckBox("cbShowSideBar", "I want the sidebar to be available");
    cbWizard = NewCheckBox("cbWizard", "I want to start with a wizard");
    cbStartMinimize = NewCheckBox("cbStartMinimize", "I want the application to start minimize");
    cbConfirmExit = NewCheckBox("cbConfirmExit", "I want to confirm the closing of the application");
    cbMinimizeX = NewCheckBox("cbMinimizeX", "When I press X, I want the application to minimize");
    cbShowIconsInSidebar = NewCheckBox("cbShowIconsInSidebar", "Show icons in Sidebar");
    cbTaskbarEntry = NewCheckBox("cbTaskbarEntry", "Show in the taskbar");
    cbShowProgressPopup = NewCheckBox("cbShowProgressPopup", "Show progress popup");
    cbConfirmDelete = NewCheckBox("cbConfirmDelete", "Confirm delete");
    for (QCheckBox* box : {cbShowSideBar, cbWizard, cbStartMinimize, cbConfirmExit, cbMinimizeX, cbShowIconsInSidebar,
                           cbTaskbarEntry, cbShowProgressPopup, cbConfirmDelete})
        right->addWidget(box);
    right->addStretch(1);
    // The column of boxes spans rows 0 to 6 beside the left-hand rows. Row 6 takes the spare
    // height, which keeps the rows above it close together.
    layout->addLayout(right, 0, 1, 7, 1);
    layout->setRowStretch(6, 1);
    return page;
}

// Chooses where new items come from. Both groups depend on the file changes box: cbShellClick
// enables or disables them with their contents.
QWidget* TfrmSettings::BuildSourcesPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsSources"));
    auto* layout = new QGridLayout(page);
    cbClipboard = NewCheckBox("cbClipboard", "Clipboard");
    cbShell = NewCheckBox("cbShell", "File changes");
    layout->addLayout(Row({cbClipboard, cbShell}), 0, 0, 1, 2);

    gbExtensions = new QGroupBox;
    gbExtensions->setObjectName(QStringLiteral("gbExtensions"));
    SetText(gbExtensions, "Extensions");
    auto* extensions = new QGridLayout(gbExtensions);
    beNewExtension = new QLineEdit;
    beNewExtension->setObjectName(QStringLiteral("beNewExtension"));
    MarkUserText(beNewExtension);
    btnAddExtension = new QPushButton(QStringLiteral("+"));
    btnAddExtension->setObjectName(QStringLiteral("btnAddExtension"));
    btnAddExtension->setFixedWidth(32);
    extensions->addLayout(Row({beNewExtension, btnAddExtension}, false), 0, 0);
    clbExtensions = new QListWidget;
    clbExtensions->setObjectName(QStringLiteral("clbExtensions"));
    // Entries are placed by their text, so a row number can change when something is added. The
    // code therefore looks entries up by text, and ListTexts returns them in sorted order.
    clbExtensions->setSortingEnabled(true);
    MarkUserText(clbExtensions);
    extensions->addWidget(clbExtensions, 1, 0);
    btnAllExtensions = NewButton("btnAllExtensions", "All");
    btnNoneExtensions = NewButton("btnNoneExtensions", "None");
    extensions->addLayout(Row({btnAllExtensions, btnNoneExtensions}), 2, 0);
    layout->addWidget(gbExtensions, 1, 0);

    gbFolders = new QGroupBox;
    gbFolders->setObjectName(QStringLiteral("gbFolders"));
    SetText(gbFolders, "Folders");
    auto* folders = new QGridLayout(gbFolders);
    clbFolders = new QListWidget;
    clbFolders->setObjectName(QStringLiteral("clbFolders"));
    clbFolders->setSortingEnabled(true);
    MarkUserText(clbFolders);
    folders->addWidget(clbFolders, 0, 0);
    btnAddFolder = NewButton("btnAddFolder", "Add");
    btnAllFolders = NewButton("btnAllFolders", "All");
    btnNoneFolders = NewButton("btnNoneFolders", "None");
    folders->addLayout(Row({btnAddFolder, btnAllFolders, btnNoneFolders}), 1, 0);
    layout->addWidget(gbFolders, 1, 1);
    layout->setColumnStretch(0, 2);
    layout->setColumnStretch(1, 3);
    return page;
}

QWidget* TfrmSettings::BuildIntegrityPage()
{
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("tsIntegrity"));
    auto* layout = new QVBoxLayout(page);
    btnCheckVersion = NewButton("btnCheckVersion", "Check Version");
    // Without the callback there is nothing to run, and the button stays grey. m_context is set in
    // the constructor's initialiser list, before the pages are built, so it can be asked here.
    btnCheckVersion->setEnabled(bool(m_context.checkForUpdate));
    connect(btnCheckVersion, &QPushButton::clicked, this, &TfrmSettings::btnCheckVersionClick);
    lblWait = NewLabel("Please wait...");
    lblWait->setObjectName(QStringLiteral("lblWait"));
    // Hidden explicitly so that it does not appear together with its page; btnCheckVersionClick
    // shows it while the check runs or when there is no connection.
    lblWait->hide();
    layout->addLayout(Row({btnCheckVersion, lblWait}));
    cbCheckVersion = NewCheckBox("cbCheckVersion", "When the application starts, I want it to check if there is a newer version");
    layout->addWidget(cbCheckVersion);
    btnCheckData = NewButton("btnCheckData", "Check Data");
    connect(btnCheckData, &QPushButton::clicked, this, &TfrmSettings::btnCheckDataClick);
    lblProblems = new QLabel;
    lblProblems->setObjectName(QStringLiteral("lblProblems"));
    layout->addLayout(Row({btnCheckData, lblProblems}));
    mLog = new QPlainTextEdit;
    mLog->setObjectName(QStringLiteral("mLog"));
    // Closed to typing, but the data check can still write: MemoLog adds its lines from code,
    // which read-only does not prevent.
    mLog->setReadOnly(true);
    layout->addWidget(mLog, 1);
    return page;
}
