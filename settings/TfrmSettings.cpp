/*
 * Runs the settings dialog from opening to closing. The constructor builds the window and then
 * loads the stored values into the controls; OK writes them back to the store, saves it, and
 * carries out the changes that need work on files. Signals are connected before loading, so
 * setting a control also brings the controls that depend on it into line, and the order of some
 * loads matters for that reason. Interface texts are kept as small functions in m_texts and can be
 * applied again after a change of language. The settings pointer in m_context must be set, whereas
 * its callbacks may be empty and are tested before they are called. Long work on the data runs
 * under LongWork, which blocks the controls that could start a second job.
 */
#include "settings/TfrmSettings.h"

#include "browse/WaitCursor.h"
#include "common/BackgroundWork.h"
#include "common/CheckListValue.h"
#include "common/FileUtils.h"
#include "common/SettingKeys.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "platform/Connectivity.h"
#include "platform/Dialogs.h"
#include "online/TlsCheck.h"
#include "platform/SoundPlayer.h"
#include "settings/FormTranslation.h"
#include "settings/SoundFileChoice.h"
#include "settings/WorkingFolderChoice.h"
#include "settings/ZipSwitch.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>

namespace {

// Lower bounds for the dialog's size. BuildWindow takes the larger of these and the size hint in
// each direction: a hint of 700 by 280 gives a window of 700 by 295.
constexpr int kClientWidth = 609;
constexpr int kClientHeight = 295;

// The row of a category is used directly as the page index, so this order has to match the order
// of the addWidget calls in BuildWindow. The strings are the English keys for translation.
const char* const kCategories[] = {"Personalization", "Clipboard",   "Data Folders", "Translations",
                                   "Email/Facebook",  "Application", "Sources",      "Integrity"};

// The English text a fixed list stores: the entry's item data, never the shown text.
QString StoredText(const QComboBox* box)
{
    // No selection and a blank entry both give an empty string. The hot key code depends on that:
    // it treats both as "nothing chosen".
    return box->currentIndex() < 0 ? QString() : box->currentData().toString();
}

// Selects the entry whose English text is exactly the value; no entry when none is.
void SelectStoredText(QComboBox* box, const QString& value)
{
    // findData gives -1 when nothing matches, and index -1 clears the selection. The match is
    // case-sensitive, so "ctrl" does not select "CTRL". An empty value selects the blank entry of
    // the hot key lists.
    box->setCurrentIndex(box->findData(value, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

// For lists stored by position. The range is tested on the 64-bit value before it is narrowed:
// 4294967296 cut to 32 bits would turn into 0 and wrongly select the first entry. A position
// outside the list leaves nothing selected.
void SelectPosition(QComboBox* box, qint64 position)
{
    box->setCurrentIndex(position >= 0 && position < box->count() ? int(position) : -1);
}

// Narrows a stored number without wrapping round: 3000000000 becomes 2147483647, which the spin
// box then limits to its own maximum. A plain cast would make it negative and end at the minimum.
int ClampToInt(qint64 value)
{
    return int(std::clamp<qint64>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// The flags replace the defaults, so the text cannot be edited in place and the entry can be
// ticked. Tick and text are set before the item joins the list, which then owns it; callers must
// not delete the returned pointer.
QListWidgetItem* NewCheckItem(QListWidget* list, const QString& text, bool ticked)
{
    auto* item = new QListWidgetItem(text);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    list->addItem(item);
    return item;
}

QStringList ListTexts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Pairs each text with its tick in row order, the form EncodeCheckListValue takes. The box has two
// states here, so whatever is not fully checked counts as unchecked.
QList<CheckListEntry> CheckEntries(const QListWidget* list)
{
    QList<CheckListEntry> entries;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem* item = list->item(i);
        entries.append({item->text(), item->checkState() == Qt::Checked ? CheckListState::Checked
                                                                          : CheckListState::Unchecked});
    }
    return entries;
}

void TickAll(QListWidget* list, bool ticked)
{
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

// An exact, case-sensitive comparison. Callers bring the text into its stored form first, with a
// dot and small letters for extensions and a trailing slash for folders; otherwise "/a" and "/a/"
// would both get in.
bool ListHolds(const QListWidget* list, const QString& text)
{
    return ListTexts(list).contains(text);
}

} // namespace

// BuildWindow has to come before FormCreate, which fills the controls made there. The file
// choosers are replaceable function members with standard dialogs as their default; handlers test
// them, so an empty one turns its button into a no-op.
TfrmSettings::TfrmSettings(const SettingsDialogContext& context, QWidget* parent)
    : QDialog(parent)
    , m_context(context)
{
    setObjectName(QStringLiteral("frmSettings"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    chooseFolder = [this] {
        return QFileDialog::getExistingDirectory(this, QString(), QDir::homePath());
    };
    chooseSoundFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QString(),
                                            QStringLiteral("MP3 (*.mp3);;WAV (*.wav)"));
    };
    chooseApplicationFile = [this] {
        return QFileDialog::getOpenFileName(this, QString(), QStringLiteral("/usr/bin"));
    };
    // Opens at the file already named in the field, or at the system's certificate folder when the
    // field is blank. The field is read when the button is pressed, so it does not matter that it
    // does not exist yet at this point.
    chooseCAFile = [this] {
        const QString current = txtCAFile->text().trimmed();
        return QFileDialog::getOpenFileName(this, QString(),
                                            current.isEmpty() ? QStringLiteral("/etc/ssl/certs") : current,
                                            QStringLiteral("PEM (*.pem *.crt);;* (*)"));
    };
    BuildWindow();
    FormCreate();
}

TfrmSettings::~TfrmSettings() = default;

// Applies a text at once and keeps the function for Retranslate. The functions hold plain pointers
// to their widgets, so a control registered here has to live as long as the dialog does.
void TfrmSettings::AddText(std::function<void()> apply)
{
    apply();
    m_texts.push_back(std::move(apply));
}

// Covers buttons (check boxes among them), labels and group boxes; another kind of widget is
// passed over silently and needs AddText itself. The English text is captured as the key, so a
// second change of language translates from English and not from the previous translation.
void TfrmSettings::SetText(QWidget* widget, const char* english)
{
    const QString text = QString::fromUtf8(english);
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        AddText([button, text] { button->setText(Translate(text)); });
    else if (auto* label = qobject_cast<QLabel*>(widget))
        AddText([label, text] { label->setText(Translate(text)); });
    else if (auto* group = qobject_cast<QGroupBox*>(widget))
        AddText([group, text] { group->setTitle(Translate(text)); });
}

// The buddy is the control that receives the focus when the label has a shortcut letter. It must
// exist already, which is why the pages create a field before its label.
QLabel* TfrmSettings::NewLabel(const char* english, QWidget* buddy)
{
    auto* label = new QLabel;
    SetText(label, english);
    if (buddy)
        label->setBuddy(buddy);
    return label;
}

QCheckBox* TfrmSettings::NewCheckBox(const char* name, const char* english)
{
    auto* box = new QCheckBox;
    box->setObjectName(QLatin1String(name));
    SetText(box, english);
    return box;
}

QSpinBox* TfrmSettings::NewSpin(const char* name, int minimum, int maximum)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QLatin1String(name));
    spin->setRange(minimum, maximum);
    // Nine digits need no more room than this.
    spin->setMaximumWidth(110);
    return spin;
}

// An entry has two texts: the English one as item data, which is stored and compared, and the
// translated one, which is shown. Items start with an empty shown text that AddText fills
// immediately. A change of language therefore leaves selection and stored value alone.
QComboBox* TfrmSettings::NewFixedList(const char* name, const std::vector<const char*>& entries)
{
    auto* box = new QComboBox;
    box->setObjectName(QLatin1String(name));
    box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    for (const char* entry : entries)
        box->addItem(QString(), QString::fromUtf8(entry));
    AddText([box] {
        for (int i = 0; i < box->count(); ++i)
            box->setItemText(i, Translate(box->itemData(i).toString()));
    });
    return box;
}

QPushButton* TfrmSettings::NewButton(const char* name, const char* english)
{
    auto* button = new QPushButton;
    button->setObjectName(QLatin1String(name));
    // Push buttons in a QDialog are automatic defaults, so the one with the focus would answer the
    // Enter key. With that switched off, btnOK stays the default button.
    button->setAutoDefault(false);
    SetText(button, english);
    return button;
}

// Order matters here: pages first, then the connections, since a handler may touch several
// controls, then one call of the handlers to set the starting state, and finally the size, which
// depends on everything above it.
void TfrmSettings::BuildWindow()
{
    AddText([this] { setWindowTitle(Translate(QStringLiteral("Settings"))); });

    pnlNavigation = new QGroupBox;
    pnlNavigation->setObjectName(QStringLiteral("dxNavBar1Group1"));
    SetText(pnlNavigation, "Categories");
    auto* navigationLayout = new QVBoxLayout(pnlNavigation);
    navigationLayout->setContentsMargins(2, 2, 2, 2);
    dxNavBar1 = new QListWidget;
    dxNavBar1->setObjectName(QStringLiteral("dxNavBar1"));
    dxNavBar1->setFrameShape(QFrame::NoFrame);
    for (const char* category : kCategories) {
        auto* entry = new QListWidgetItem(dxNavBar1);
        const QString english = QString::fromUtf8(category);
        AddText([entry, english] { entry->setText(Translate(english)); });
    }
    // Measured after the categories have their translated texts, so the longest one fits; the 24
    // pixels are added on top. An empty list would have no text to measure.
    dxNavBar1->setFixedWidth(dxNavBar1->sizeHintForColumn(0) + 24);
    navigationLayout->addWidget(dxNavBar1);

    pcSettings = new QStackedWidget;
    pcSettings->setObjectName(QStringLiteral("pcSettings"));
    pcSettings->addWidget(BuildPersonalizationPage());
    pcSettings->addWidget(BuildClipboardPage());
    pcSettings->addWidget(BuildDataFoldersPage());
    pcSettings->addWidget(BuildTranslationsPage());
    pcSettings->addWidget(BuildEmailPage());
    pcSettings->addWidget(BuildApplicationPage());
    pcSettings->addWidget(BuildSourcesPage());
    pcSettings->addWidget(BuildIntegrityPage());
    // The list reports row -1 when it has no current entry; the page on show then stays.
    connect(dxNavBar1, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            pcSettings->setCurrentIndex(row);
    });

    btnOK = NewButton("btnOK", "OK");
    btnOK->setDefault(true);
    btnCancel = NewButton("btnCancel", "Cancel");
    pbWork = new QProgressBar;
    pbWork->setObjectName(QStringLiteral("pbWork"));
    pbWork->setVisible(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(pbWork, 1);
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);

    auto* right = new QVBoxLayout;
    right->addWidget(pcSettings, 1);
    right->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(pnlNavigation);
    layout->addLayout(right, 1);

    // The built-in extensions, all ticked, until the settings name others.
    for (const QString& extension : BuiltInExtensions())
        NewCheckItem(clbExtensions, extension, true);

    // Connected after the lists were filled, so filling them does not count as a change made by
    // the user. From here on, setting a control from code runs its handler too, which FormCreate
    // makes use of.
    connect(btnOK, &QPushButton::clicked, this, &TfrmSettings::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmSettings::btnCancelClick);
    connect(cbHK1, &QComboBox::currentIndexChanged, this, &TfrmSettings::cbHK1Change);
    connect(cbHK2, &QComboBox::currentIndexChanged, this, &TfrmSettings::cbHK2Change);
    connect(cbHK3, &QComboBox::currentIndexChanged, this, &TfrmSettings::cbHK3Change);
    connect(cbSSL, &QCheckBox::toggled, this, &TfrmSettings::cbSSLClick);
    connect(btnDownloadSSL, &QPushButton::clicked, this, &TfrmSettings::btnSSLClick);
    connect(btnChooseCAFile, &QPushButton::clicked, this, &TfrmSettings::btnChooseCAFileClick);
    connect(cbShell, &QCheckBox::toggled, this, &TfrmSettings::cbShellClick);
    connect(cbFiles, &QCheckBox::toggled, this, &TfrmSettings::cbFilesClick);
    connect(cbFolders, &QCheckBox::toggled, this, &TfrmSettings::cbFoldersClick);
    connect(cbPlaySound, &QCheckBox::toggled, this, &TfrmSettings::cbPlaySoundClick);
    connect(btnChooseSoundFile, &QPushButton::clicked, this, &TfrmSettings::beSoundFileChoose);
    connect(btnPlaySound, &QPushButton::clicked, this, &TfrmSettings::btnPlaySoundClick);
    connect(beNewExtension, &QLineEdit::textChanged, this, &TfrmSettings::beNewExtensionChange);
    connect(beNewExtension, &QLineEdit::returnPressed, this, &TfrmSettings::beNewExtensionAdd);
    connect(btnAddExtension, &QPushButton::clicked, this, &TfrmSettings::beNewExtensionAdd);
    connect(btnAddFolder, &QPushButton::clicked, this, &TfrmSettings::btnAddFolderClick);
    connect(btnForbiddenApps, &QPushButton::clicked, this, &TfrmSettings::btnForbiddenAppsClick);
    connect(btnAllExtensions, &QPushButton::clicked, this, &TfrmSettings::btnAllExtensionsClick);
    connect(btnNoneExtensions, &QPushButton::clicked, this, &TfrmSettings::btnNoneExtensionsClick);
    connect(btnAllFolders, &QPushButton::clicked, this, &TfrmSettings::btnAllFoldersClick);
    connect(btnNoneFolders, &QPushButton::clicked, this, &TfrmSettings::btnNoneFoldersClick);
    connect(cxLabel12, &QPushButton::clicked, this, &TfrmSettings::cxLabel12Click);

    // The controls start unticked and empty; their dependants start to match.
    cbShellClick();
    // The toggled signal is sent on a change alone. A setting stored as off leaves its box as it
    // is and sends nothing, so without these calls the dependent controls would stay enabled
    // beside an unticked box.
    cbFilesClick();
    cbFoldersClick();
    cbPlaySoundClick();
    beNewExtensionChange();
    btnPlaySound->setEnabled(false);

    // Widgets of some styles need more room than the original's client area.
    const QSize hint = sizeHint();
    setFixedSize(std::max(kClientWidth, hint.width()), std::max(kClientHeight, hint.height()));
}

// Copies the store into the controls and is the counterpart of WriteValues: a setting added to one
// of them needs its line in the other. Nothing is written to the store here, so corrections made
// while loading, such as a missing sound file, last just until Cancel.
void TfrmSettings::FormCreate()
{
    // Texts were translated as the controls were made.
    ChangedWorkingFolder = false;
    ChangeHotKey = false;
    SettingsStore& settings = *m_context.settings;
    // Without the callback the folders are empty strings, and the folder-dependent parts below
    // have to cope with that.
    const AppFolders folders = m_context.folders ? m_context.folders() : AppFolders();

    txtName->setText(settings.String(SettingKeys::EmailName));
    txtEmail->setText(settings.String(SettingKeys::EmailAddress));
    txtPassword->setText(settings.String(SettingKeys::EmailPass));
    cbSSL->setChecked(settings.Bool(SettingKeys::EmailSSL));
    txtServer->setText(settings.String(SettingKeys::EmailServer));
    txtCAFile->setText(settings.String(SettingKeys::EmailCAFile));
    // After the SSL box: the stored port wins over the box's 465/25.
    sePort->setValue(ClampToInt(settings.Integer(SettingKeys::EmailPort)));
    // The stored CA file is part of the test. The result picks the note's wording: either nothing
    // is needed, or the package to install is named.
    const bool tlsWorks = LoadSslLibraries(settings.String(SettingKeys::EmailCAFile));
    btnDownloadSSL->setEnabled(!tlsWorks);
    lblSslNote->setText(tlsWorks ? Translate(QStringLiteral("Secure connections use the system's TLS support; nothing to download"))
                                 : TlsMissingText());

    cbClipboard->setChecked(settings.Bool(SettingKeys::ClipboardAsSource));
    cbShell->setChecked(settings.Bool(SettingKeys::ShellAsSource));

    // An empty stored list does not mean that no extensions are wanted: the built-in ones from
    // BuildWindow then stay, all ticked. A list that is present replaces them, and its ticks come
    // from the second setting.
    const QStringList extensions = settings.List(SettingKeys::ExtensionsList);
    if (!extensions.isEmpty())
        SetCheckListFromSetting(clbExtensions, extensions, settings.String(SettingKeys::SelectedExtensions));
    TickAll(clbFolders, false);
    const QStringList folderList = settings.List(SettingKeys::FoldersList);
    if (!folderList.isEmpty())
        SetCheckListFromSetting(clbFolders, folderList, settings.String(SettingKeys::SelectedFolders));

    // Splits at the first two plus signs. "CTRL+SHIFT+A" gives CTRL, SHIFT and A; "CTRL++A" gives
    // CTRL, a blank and A. A value without a plus sign is taken as the first modifier, with the
    // other two left blank.
    const QString hotKey = settings.String(SettingKeys::HotKey);
    const qsizetype first = hotKey.indexOf(u'+');
    const QString firstModifier = first < 0 ? hotKey : hotKey.left(first);
    const QString rest = first < 0 ? QString() : hotKey.mid(first + 1);
    const qsizetype second = rest.indexOf(u'+');
    // The modifiers have to be selected before the key. Selecting a key runs HotKeyRule, which
    // sets it back to blank while both modifiers are blank, so a stored "CTRL++A" would lose its A
    // in the reverse order.
    SelectStoredText(cbHK1, firstModifier);
    SelectStoredText(cbHK2, second < 0 ? rest : rest.left(second));
    SelectStoredText(cbHK3, second < 0 ? QString() : rest.mid(second + 1));

    SelectStoredText(cbDateFormat, settings.String(SettingKeys::DateFormat));
    SelectStoredText(cbTimeFormat, settings.String(SettingKeys::TimeFormat));
    cbLastUsed->setChecked(settings.Bool(SettingKeys::LastUsed));
    cbMostUsed->setChecked(settings.Bool(SettingKeys::MostUsed));
    cbFavorites->setChecked(settings.Bool(SettingKeys::Favorites));
    seLastUsedCount->setValue(ClampToInt(settings.Integer(SettingKeys::LastUsedCount)));
    seMostUsedCount->setValue(ClampToInt(settings.Integer(SettingKeys::MostUsedCount)));
    seWarnLimit->setValue(ClampToInt(settings.Integer(SettingKeys::WarnLimit)));
    cbZip->setChecked(settings.Bool(SettingKeys::ZipFolder));
    // Remembers the form the files are in, separately from the box. The user can change the box,
    // and btnOKClick needs the difference between the two to know whether a switch is due.
    m_currentlyZipped = cbZip->isChecked();
    cbText->setChecked(settings.Bool(SettingKeys::CopyText));
    cbShowSideBar->setChecked(settings.Bool(SettingKeys::ShowSidebar));
    cbEmails->setChecked(settings.Bool(SettingKeys::CopyEmails));
    cbURLs->setChecked(settings.Bool(SettingKeys::CopyURLs));
    cbHTML->setChecked(settings.Bool(SettingKeys::CopyHTML));
    cbRTF->setChecked(settings.Bool(SettingKeys::CopyRTF));
    cbGraphics->setChecked(settings.Bool(SettingKeys::CopyGraphics));
    cbFiles->setChecked(settings.Bool(SettingKeys::CopyFiles));
    cbFolders->setChecked(settings.Bool(SettingKeys::CopyFolders));
    seFileSize->setValue(ClampToInt(settings.Integer(SettingKeys::FileSize)));
    seFolderSize->setValue(ClampToInt(settings.Integer(SettingKeys::FolderSize)));
    cbCheckVersion->setChecked(settings.Bool(SettingKeys::CheckVersionStartup));
    cbPlaySound->setChecked(settings.Bool(SettingKeys::PlaySound));
    beSoundFile->setText(settings.String(SettingKeys::SoundFile));
    SelectPosition(cbHTMLStore, settings.Integer(SettingKeys::HTMLStore));
    SelectPosition(cbGraphicsStore, settings.Integer(SettingKeys::GraphicsStore));
    SelectPosition(cbDCOptions, settings.Integer(SettingKeys::DoubleClickOption));
    SelectPosition(cbLayout, settings.Integer(SettingKeys::Layout));
    seLimitItems->setValue(ClampToInt(settings.Integer(SettingKeys::LimitItems)));
    seLimitKB->setValue(ClampToInt(settings.Integer(SettingKeys::LimitKB)));
    cbStartMinimize->setChecked(settings.Bool(SettingKeys::StartMinimize));
    cbWizard->setChecked(settings.Bool(SettingKeys::StartWizard));
    cbTaskbarEntry->setChecked(settings.Bool(SettingKeys::ShowTaskbarEntry));
    cbShowProgressPopup->setChecked(settings.Bool(SettingKeys::ShowProgressPopup));
    cbConfirmDelete->setChecked(settings.Bool(SettingKeys::ConfirmDelete));
    seSidebarTransparency->setValue(ClampToInt(settings.Integer(SettingKeys::SidebarTransparency)));
    cbShowIconsInSidebar->setChecked(settings.Bool(SettingKeys::SidebarShowIcons));
    cbConfirmExit->setChecked(settings.Bool(SettingKeys::ConfirmExit));
    txtYourName->setText(settings.String(SettingKeys::UserName));
    cbMinimizeX->setChecked(settings.Bool(SettingKeys::MinimizeX));
    seOlderThanDays->setValue(ClampToInt(settings.Integer(SettingKeys::OlderThanDays)));
    seFileVersions->setValue(ClampToInt(settings.Integer(SettingKeys::FileVersionsToKeep)));
    cbAero->setChecked(settings.Bool(SettingKeys::Aero));
    seClippedTextSize->setValue(ClampToInt(settings.Integer(SettingKeys::ClippedTextSize)));
    cbLoadWebPages->setChecked(settings.Bool(SettingKeys::LoadWebPages));
    mApps->setPlainText(settings.List(SettingKeys::AppsNotToStore).join(u'\n'));
    ShowTokenExpiration();

    // Row 0 is the local folder as it is now, whatever the stored list says: with "/new/" as local
    // folder, a stored "/old/", "/b/" is shown as "/new/", "/b/". An empty list gets the local
    // folder as its one entry, so row 0 exists for the code that reads it.
    const QString localFolder = folders.DefaultWorkingFolder();
    QStringList workingFolders = settings.List(SettingKeys::WorkingFolders, {localFolder});
    if (workingFolders.isEmpty())
        workingFolders << localFolder;
    workingFolders[0] = localFolder;
    lbFolders->clear();
    lbFolders->addItems(workingFolders);
    lbFolders->setCurrentRow(0);
    // Setting the field from code does not raise ChangedWorkingFolder; the menu handler does that
    // when the user picks a folder.
    txtCurrentFolder->setText(m_context.folders ? GetWorkingFolder(folders) : QString());

    // The stored name is looked up inside the data folder. When the file is gone, box and field
    // are cleared in the dialog; the store follows on OK, through StoreSoundFileChoice.
    const QString soundFile = settings.String(SettingKeys::SoundFile).trimmed();
    if (soundFile.isEmpty() || !QFileInfo(WithTrailingSlash(folders.dataFolder) + soundFile).isFile()) {
        cbPlaySound->setChecked(false);
        beSoundFile->clear();
        btnPlaySound->setEnabled(false);
    } else {
        btnPlaySound->setEnabled(true);
    }

    if (m_context.queryAutostart)
        cbStartup->setChecked(m_context.queryAutostart());

    ShowPage(Personalization);
}

// Rebuilds the list from one setting and ticks it from another. With entries .doc and .txt and a
// ticked value naming .txt and .zip, .txt is ticked, .doc is not, and .zip is ignored because the
// list does not hold it.
void TfrmSettings::SetCheckListFromSetting(QListWidget* list, const QStringList& entries, const QString& ticked)
{
    list->clear();
    for (const QString& entry : entries)
        NewCheckItem(list, entry, false);
    if (ticked.isEmpty())
        return;
    const QStringList checked = DecodeCheckListValue(ticked).checked;
    for (int i = 0; i < list->count(); ++i) {
        if (checked.contains(list->item(i)->text()))
            list->item(i)->setCheckState(Qt::Checked);
    }
}

// Mixes translated wording with a stored date, so it cannot be one of the fixed registered texts.
// FormCreate and Retranslate both call it.
void TfrmSettings::ShowTokenExpiration()
{
    const QString expiration = m_context.settings->String(SettingKeys::AccessTokenExpiration);
    lblTokenExpiration->setText(Translate(QStringLiteral("Facebook's access token expiration date:")) + u' '
                                + (expiration.isEmpty() ? Translate(QStringLiteral("N/A")) : expiration));
}

// Copies the controls into the store; writing the store to disk is left to btnOKClick. The chosen
// working folder, the sound file name and the autostart state are not set here, because they need
// checks or work on files that btnOKClick starts afterwards.
void TfrmSettings::WriteValues()
{
    SettingsStore& settings = *m_context.settings;
    settings.SetString(SettingKeys::EmailName, txtName->text());
    settings.SetString(SettingKeys::EmailAddress, txtEmail->text());
    settings.SetString(SettingKeys::EmailPass, txtPassword->text());
    settings.SetBool(SettingKeys::EmailSSL, cbSSL->isChecked());
    settings.SetString(SettingKeys::EmailServer, txtServer->text());
    settings.SetInteger(SettingKeys::EmailPort, sePort->value());
    settings.SetString(SettingKeys::EmailCAFile, txtCAFile->text());

    settings.SetString(SettingKeys::DateFormat, StoredText(cbDateFormat));
    settings.SetString(SettingKeys::TimeFormat, StoredText(cbTimeFormat));
    settings.SetBool(SettingKeys::ClipboardAsSource, cbClipboard->isChecked());
    settings.SetBool(SettingKeys::ShellAsSource, cbShell->isChecked());
    // Ticks and entries are two settings taken from the same list. Both have to be written
    // together, as loading uses one to build the list and the other to tick it.
    settings.SetString(SettingKeys::SelectedExtensions, EncodeCheckListValue(CheckEntries(clbExtensions)));
    settings.SetList(SettingKeys::ExtensionsList, ListTexts(clbExtensions));
    settings.SetString(SettingKeys::SelectedFolders, EncodeCheckListValue(CheckEntries(clbFolders)));
    settings.SetList(SettingKeys::FoldersList, ListTexts(clbFolders));
    // Writes both plus signs even when a part is blank, which keeps the parts apart on loading:
    // CTRL with A becomes "CTRL++A", and three blanks become "++".
    settings.SetString(SettingKeys::HotKey,
                       StoredText(cbHK1) + u'+' + StoredText(cbHK2) + u'+' + StoredText(cbHK3));
    settings.SetBool(SettingKeys::LastUsed, cbLastUsed->isChecked());
    settings.SetBool(SettingKeys::MostUsed, cbMostUsed->isChecked());
    settings.SetBool(SettingKeys::Favorites, cbFavorites->isChecked());
    settings.SetInteger(SettingKeys::LastUsedCount, seLastUsedCount->value());
    settings.SetInteger(SettingKeys::MostUsedCount, seMostUsedCount->value());
    // The form the files are in; a change of the box is stored by the switch once it went through.
    settings.SetBool(SettingKeys::ZipFolder, m_currentlyZipped);
    settings.SetBool(SettingKeys::ShowSidebar, cbShowSideBar->isChecked());
    settings.SetBool(SettingKeys::CopyText, cbText->isChecked());
    settings.SetBool(SettingKeys::CopyEmails, cbEmails->isChecked());
    settings.SetBool(SettingKeys::CopyURLs, cbURLs->isChecked());
    settings.SetBool(SettingKeys::CopyHTML, cbHTML->isChecked());
    settings.SetBool(SettingKeys::CopyRTF, cbRTF->isChecked());
    settings.SetBool(SettingKeys::CopyGraphics, cbGraphics->isChecked());
    settings.SetBool(SettingKeys::CopyFiles, cbFiles->isChecked());
    settings.SetBool(SettingKeys::CopyFolders, cbFolders->isChecked());
    settings.SetInteger(SettingKeys::FileSize, seFileSize->value());
    settings.SetInteger(SettingKeys::FolderSize, seFolderSize->value());
    settings.SetInteger(SettingKeys::HTMLStore, cbHTMLStore->currentIndex());
    settings.SetInteger(SettingKeys::GraphicsStore, cbGraphicsStore->currentIndex());
    settings.SetBool(SettingKeys::CheckVersionStartup, cbCheckVersion->isChecked());
    // A first value: StoreSoundFileChoice runs after this and sets PlaySound to false when the
    // field names no existing file.
    settings.SetBool(SettingKeys::PlaySound, cbPlaySound->isChecked());
    settings.SetInteger(SettingKeys::DoubleClickOption, cbDCOptions->currentIndex());
    settings.SetInteger(SettingKeys::Layout, cbLayout->currentIndex());
    settings.SetInteger(SettingKeys::LimitItems, seLimitItems->value());
    settings.SetInteger(SettingKeys::LimitKB, seLimitKB->value());
    settings.SetInteger(SettingKeys::OlderThanDays, seOlderThanDays->value());
    settings.SetInteger(SettingKeys::FileVersionsToKeep, seFileVersions->value());
    // The glass effect has no counterpart on X11: only the value is kept.
    settings.SetBool(SettingKeys::Aero, cbAero->isChecked());
    settings.SetBool(SettingKeys::StartMinimize, cbStartMinimize->isChecked());
    settings.SetBool(SettingKeys::StartWizard, cbWizard->isChecked());
    settings.SetBool(SettingKeys::ShowTaskbarEntry, cbTaskbarEntry->isChecked());
    settings.SetBool(SettingKeys::ShowProgressPopup, cbShowProgressPopup->isChecked());
    settings.SetBool(SettingKeys::ConfirmDelete, cbConfirmDelete->isChecked());
    settings.SetInteger(SettingKeys::SidebarTransparency, seSidebarTransparency->value());
    settings.SetBool(SettingKeys::SidebarShowIcons, cbShowIconsInSidebar->isChecked());
    settings.SetBool(SettingKeys::ConfirmExit, cbConfirmExit->isChecked());
    settings.SetString(SettingKeys::UserName, txtYourName->text());
    settings.SetBool(SettingKeys::MinimizeX, cbMinimizeX->isChecked());
    settings.SetInteger(SettingKeys::ClippedTextSize, seClippedTextSize->value());
    settings.SetBool(SettingKeys::LoadWebPages, cbLoadWebPages->isChecked());
    // Blank lines would name no program; they are left out.
    QStringList apps;
    for (const QString& line : mApps->toPlainText().split(u'\n')) {
        if (!line.trimmed().isEmpty())
            apps << line.trimmed();
    }
    settings.SetList(SettingKeys::AppsNotToStore, apps);
    settings.SetInteger(SettingKeys::WarnLimit, seWarnLimit->value());
    settings.SetList(SettingKeys::WorkingFolders, ListTexts(lbFolders));
}

// Works in a fixed order: write the values, save them, switch the zipped form, then report a
// failure or close. An exception is held back until the end, because the steps in between also
// have to happen after a failure. The remaining steps inside the try block are skipped once one of
// them has thrown.
void TfrmSettings::btnOKClick()
{
    WaitCursor wait;
    const AppFolders folders = m_context.folders ? m_context.folders() : AppFolders();
    std::exception_ptr failure;
    try {
        WriteValues();
        if (m_context.folders) {
            // A chosen folder that went away meanwhile is not kept as the choice.
            if (!QFileInfo(txtCurrentFolder->text()).isDir())
                txtCurrentFolder->setText(folders.workingFolder);
            // Row 0 is there to be read: FormCreate puts the local folder in it, and deleting
            // leaves it in place.
            StoreWorkingFolderChoice(lbFolders->item(0)->text(), txtCurrentFolder->text(), folders.workingFolder,
                                     *m_context.settings);
        }
        // Has to follow WriteValues, whose PlaySound value it may overrule. It throws when the
        // file cannot be copied into the data folder; the autostart state is then left as it was.
        StoreSoundFileChoice(beSoundFile->text(), folders.dataFolder, *m_context.settings);
        if (m_context.setAutostart)
            m_context.setAutostart(cbStartup->isChecked());
    } catch (...) {
        failure = std::current_exception();
    }
    // Whatever was written so far is kept, also after a failure.
    SaveSettings(folders.dataFolder, *m_context.settings);
    // Runs after the save, so the other settings are on disk before the files are touched. It
    // needs the folders callback, because the switch works inside the working folder.
    if (cbZip->isChecked() != m_currentlyZipped && m_context.settings && m_context.folders) {
        // ZipFolder is stored as wanted only once the switch went through.
        const auto zipSwitch = [&] {
            // Lives for the length of the switch: it shows the progress bar and blocks the buttons
            // while KeepResponsive lets the window paint.
            LongWork work(*this);
            m_currentlyZipped = ApplyZipChoice(
                cbZip->isChecked(), m_currentlyZipped, *m_context.settings,
                [&] { return SaveSettings(folders.dataFolder, *m_context.settings); }, m_context.dialogs, this,
                folders.workingFolder, QString::fromLatin1(kDataSubfolder), KeepResponsive(), work.Progress());
        };
        // The hook receives the whole switch as a function and has to call it before it returns,
        // since the function refers to local variables of this method.
        if (whileCapturesWait)
            whileCapturesWait(zipSwitch);
        else
            zipSwitch();
        // Shows the form the files really ended up in. If the switch did not go through, the box
        // goes back to its old state and a second OK can try again.
        cbZip->setChecked(m_currentlyZipped);
    }
    // Throws the held exception again just to get at its text. The dialog stays open afterwards,
    // so the user can correct the choice, for example another sound file, and press OK once more.
    if (failure) {
        QString message;
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            message = QString::fromStdString(error.what());
        } catch (...) {
            message = Translate(QStringLiteral("Failed."));
        }
        if (m_context.dialogs)
            m_context.dialogs->Information(this, message);
        return;
    }
    accept();
}

void TfrmSettings::btnCancelClick()
{
    reject();
}

QString TfrmSettings::DisplayFormat() const
{
    return StoredText(cbDateFormat) + u' ' + StoredText(cbTimeFormat);
}

// Sets the page and the category row together. Changing the row calls back into the page stack
// with the same index, which changes nothing. An index outside the stack is ignored.
void TfrmSettings::ShowPage(int page)
{
    if (page < 0 || page >= pcSettings->count())
        return;
    pcSettings->setCurrentIndex(page);
    dxNavBar1->setCurrentRow(page);
}

void TfrmSettings::HideNavigation()
{
    pnlNavigation->hide();
}

bool TfrmSettings::cbClipboardChecked() const
{
    return cbClipboard->isChecked();
}

bool TfrmSettings::cbShellChecked() const
{
    return cbShell->isChecked();
}

// The registered texts go first, then the line composed from translation and date; translateForm
// comes last and so sees the form with its new texts.
void TfrmSettings::Retranslate()
{
    for (const auto& apply : m_texts)
        apply();
    ShowTokenExpiration();
    if (translateForm)
        translateForm(this);
}

// A key needs a modifier: with both modifiers blank or unselected, a chosen A is set back to
// blank. Index 0 is the blank and -1 no selection, hence the comparison with 0. The reset runs
// cbHK3Change again, which ends there because the key is no longer above 0.
void TfrmSettings::HotKeyRule()
{
    if (cbHK1->currentIndex() <= 0 && cbHK2->currentIndex() <= 0 && cbHK3->currentIndex() > 0)
        cbHK3->setCurrentIndex(0);
}

// The two modifiers must differ. If the first is set to CTRL while the second is CTRL already, the
// second becomes blank and the new choice stands. Two blanks are allowed, which is why an empty
// text is left out of the comparison.
void TfrmSettings::cbHK1Change()
{
    HotKeyRule();
    if (!StoredText(cbHK1).isEmpty() && StoredText(cbHK1) == StoredText(cbHK2))
        cbHK2->setCurrentIndex(0);
    ChangeHotKey = true;
}

// In a clash it is again the second modifier that gives way, so here the choice just made is taken
// back to blank.
void TfrmSettings::cbHK2Change()
{
    HotKeyRule();
    if (!StoredText(cbHK2).isEmpty() && StoredText(cbHK1) == StoredText(cbHK2))
        cbHK2->setCurrentIndex(0);
    ChangeHotKey = true;
}

void TfrmSettings::cbHK3Change()
{
    HotKeyRule();
    ChangeHotKey = true;
}

// 465 is the usual port for mail submission over TLS, 25 the one for plain SMTP. A toggle
// overwrites whatever the port was, a typed 587 included, which is why FormCreate loads the port
// after this box.
void TfrmSettings::cbSSLClick()
{
    sePort->setValue(cbSSL->isChecked() ? 465 : 25);
}

// The package name is added after translation, so that the translated sentence does not depend on
// it.
QString TfrmSettings::TlsMissingText()
{
    return Translate(QStringLiteral("Secure connections need the system's TLS support: install the package"))
        + QStringLiteral(" ") + QLatin1String(kTlsPackageName);
}

void TfrmSettings::btnSSLClick()
{
    // Nothing is downloaded: libraries fetched into the data folder would be code run unchecked.
    if (LoadSslLibraries(m_context.settings->String(SettingKeys::EmailCAFile))) {
        btnDownloadSSL->setEnabled(false);
        lblSslNote->setText(Translate(QStringLiteral("Secure connections use the system's TLS support; nothing to download")));
        return;
    }
    if (m_context.dialogs)
        m_context.dialogs->Information(this, TlsMissingText());
}

// Ends in one of three ways: a note that there is no connection, a return to the dialog, or
// closing it with kClosedForUpdate. Without a connectivity object the connection test is skipped
// and the check is tried directly.
void TfrmSettings::btnCheckVersionClick()
{
    if (!m_context.checkForUpdate)
        return;
    if (m_context.connectivity && !m_context.connectivity->IsConnected()) {
        lblWait->setText(Translate(QStringLiteral("You are not connected to the internet")));
        lblWait->show();
        return;
    }
    // Declared outside the block so that wait cursor, button and label are back to normal before
    // the dialog closes.
    bool started = false;
    {
        WaitCursor wait;
        btnCheckVersion->setEnabled(false);
        lblWait->setText(Translate(QStringLiteral("Please wait...")));
        lblWait->show();
        // Lets the label and the grey button be painted before the check holds up this thread.
        // User input is left out, so a second click cannot start another check from in here.
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        started = m_context.checkForUpdate();
        btnCheckVersion->setEnabled(true);
        lblWait->hide();
    }
    // Closes without WriteValues, so changes made on the pages are not stored. The special result
    // code lets the caller tell this from OK and Cancel.
    if (started)
        done(kClosedForUpdate);
}

// The add button is missing from the list because it has a second condition, the text in the
// field. Calling beNewExtensionChange cannot make it usable while the box is off: its group is
// disabled then, and a child of a disabled widget stays disabled.
void TfrmSettings::cbShellClick()
{
    const bool on = cbShell->isChecked();
    for (QWidget* widget : std::initializer_list<QWidget*>{gbExtensions, gbFolders, beNewExtension, clbExtensions,
                                                           clbFolders, btnAddFolder, btnAllExtensions,
                                                           btnNoneExtensions, btnAllFolders, btnNoneFolders})
        widget->setEnabled(on);
    // The add button of the extension field also follows the field's text.
    beNewExtensionChange();
}

// The limit is greyed out but keeps its number, which WriteValues still stores; it is there again
// when the box is ticked later.
void TfrmSettings::cbFilesClick()
{
    seFileSize->setEnabled(cbFiles->isChecked());
}

void TfrmSettings::cbFoldersClick()
{
    seFolderSize->setEnabled(cbFolders->isChecked());
}

void TfrmSettings::cbPlaySoundClick()
{
    pnlSoundFile->setEnabled(cbPlaySound->isChecked());
}

// Asks SoundFilePath which file the text means: "ding.wav" is looked for in the data folder,
// "/music/ding.wav" is taken as it stands. The button is enabled when that file exists.
void TfrmSettings::UpdatePlayButton()
{
    const AppFolders folders = m_context.folders ? m_context.folders() : AppFolders();
    const QString path = SoundFilePath(beSoundFile->text(), folders.dataFolder);
    btnPlaySound->setEnabled(!path.isEmpty() && QFileInfo(path).isFile());
}

// Puts the full path into the field and copies nothing. The file moves into the data folder on OK,
// so a cancelled dialog leaves the present sound in place.
void TfrmSettings::beSoundFileChoose()
{
    if (!chooseSoundFile)
        return;
    const QString chosen = chooseSoundFile();
    if (chosen.isEmpty())
        return;
    beSoundFile->setText(chosen);
    UpdatePlayButton();
}

void TfrmSettings::btnChooseCAFileClick()
{
    if (!chooseCAFile)
        return;
    const QString chosen = chooseCAFile();
    if (!chosen.isEmpty())
        txtCAFile->setText(chosen);
}

void TfrmSettings::btnPlaySoundClick()
{
    const AppFolders folders = m_context.folders ? m_context.folders() : AppFolders();
    const QString path = SoundFilePath(beSoundFile->text(), folders.dataFolder);
    // Tested again at the moment of playing, since the file may have been removed after the button
    // was enabled.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !m_context.sound)
        return;
    m_context.sound->PlayToEnd(path);
}

void TfrmSettings::beNewExtensionChange()
{
    btnAddExtension->setEnabled(!beNewExtension->text().isEmpty());
}

// Brings the text into the form the list uses before looking for it: "TXT" becomes ".txt". An
// extension already listed is not added twice, and its text stays in the field; a new one starts
// ticked and empties the field, which disables the add button through its change handler.
void TfrmSettings::beNewExtensionAdd()
{
    QString extension = beNewExtension->text();
    if (extension.isEmpty())
        return;
    if (!extension.startsWith(u'.'))
        extension.prepend(u'.');
    extension = extension.toLower();
    if (ListHolds(clbExtensions, extension))
        return;
    NewCheckItem(clbExtensions, extension, true);
    beNewExtension->clear();
}

// Adds a folder to watch. A chosen folder is refused without a message when it is one of the
// program's own folders, is listed already, or does not exist.
void TfrmSettings::btnAddFolderClick()
{
    if (!chooseFolder)
        return;
    const QString chosen = chooseFolder();
    if (chosen.isEmpty())
        return;
    const QString folder = WithTrailingSlash(chosen);
    const AppFolders folders = m_context.folders ? m_context.folders() : AppFolders();
    // Both sides get a trailing slash, so the comparison does not depend on how a path was
    // written. Empty paths are skipped, as they name no folder. The test is for equality: a folder
    // inside one of these is not refused.
    for (const QString& own : {folders.workingFolder, folders.dataFolder, folders.versionsFolder, folders.tempFolder}) {
        if (!own.isEmpty() && folder == WithTrailingSlash(own))
            return;
    }
    if (ListHolds(clbFolders, folder) || !QFileInfo(folder).isDir())
        return;
    NewCheckItem(clbFolders, folder, true);
}

// Keeps the file name and drops its folder. A line break is added just when the text does not
// already end in one: "one" followed by "two" gives two lines, and an empty field gets no blank
// line in front.
void TfrmSettings::btnForbiddenAppsClick()
{
    if (!chooseApplicationFile)
        return;
    const QString chosen = chooseApplicationFile();
    if (chosen.isEmpty())
        return;
    const QString name = QFileInfo(chosen).fileName();
    QString text = mApps->toPlainText();
    if (!text.isEmpty() && !text.endsWith(u'\n'))
        text += u'\n';
    mApps->setPlainText(text + name);
}

void TfrmSettings::btnAllExtensionsClick()
{
    TickAll(clbExtensions, true);
}

void TfrmSettings::btnNoneExtensionsClick()
{
    TickAll(clbExtensions, false);
}

void TfrmSettings::btnAllFoldersClick()
{
    TickAll(clbFolders, true);
}

void TfrmSettings::btnNoneFoldersClick()
{
    TickAll(clbFolders, false);
}

void TfrmSettings::cxLabel12Click()
{
    if (m_context.createDesktopShortcut)
        m_context.createDesktopShortcut();
}

// This list is not sorted, so the new folder goes to the end and the local folder keeps row 0. A
// folder already in the list is not added again.
void TfrmSettings::btnAddWorkingFolderClick()
{
    if (!chooseFolder)
        return;
    const QString chosen = chooseFolder();
    if (chosen.isEmpty())
        return;
    const QString folder = WithTrailingSlash(chosen);
    if (!ListHolds(lbFolders, folder))
        lbFolders->addItem(folder);
}

void TfrmSettings::btnDeleteWorkingFolderClick()
{
    // The local working folder always stays first.
    if (lbFolders->count() > 0)
        lbFolders->item(0)->setSelected(false);
    // selectedItems returns a list of its own, so entries can be removed during the loop. takeItem
    // hands the entry over to the caller, which has to delete it.
    for (QListWidgetItem* item : lbFolders->selectedItems())
        delete lbFolders->takeItem(lbFolders->row(item));
}

// Selects the entry under the pointer before the menu opens, so that the menu acts on what was
// clicked and not on an earlier selection. A right click on empty space leaves the selection as it
// is.
void TfrmSettings::lbFoldersMouseDown(const QPoint& at, Qt::MouseButton button)
{
    // Only a right click: a left click keeps the list's own ways of selecting several entries.
    if (button != Qt::RightButton)
        return;
    if (QListWidgetItem* item = lbFolders->itemAt(at)) {
        lbFolders->clearSelection();
        lbFolders->setCurrentItem(item);
        item->setSelected(true);
    }
}

// Shows the whole path of the entry under the pointer, which helps when the list is too narrow for
// it. Over empty space the tooltip is cleared, so the last path does not linger.
void TfrmSettings::lbFoldersMouseMove(const QPoint& at)
{
    const QListWidgetItem* item = lbFolders->itemAt(at);
    lbFolders->setToolTip(item ? item->text() : QString());
}

// The position is in viewport coordinates and has to be mapped to the screen. popup returns at
// once without waiting for a choice; the result says whether a menu was shown.
bool TfrmSettings::pmFoldersPopup(const QPoint& at)
{
    if (!lbFolders->currentItem())
        return false;
    pmFolders->popup(lbFolders->viewport()->mapToGlobal(at));
    return true;
}

// Serves the menu and the double click. A folder that does not exist is ignored. The choice is
// held in the field and the flag until OK stores it.
void TfrmSettings::SetAsCurrentWorkingFolder1Click()
{
    const QListWidgetItem* item = lbFolders->currentItem();
    if (!item || !QFileInfo(item->text()).isDir())
        return;
    txtCurrentFolder->setText(item->text());
    ChangedWorkingFolder = true;
}

// Takes the folder without looking at the disk; btnImportDataClick makes that test when the import
// starts.
void TfrmSettings::SetAsImportFromFolder1Click()
{
    if (const QListWidgetItem* item = lbFolders->currentItem())
        txtImportFrom->setText(item->text());
}

void TfrmSettings::txtCurrentFolderPropertiesChange()
{
    txtCurrentFolder->setToolTip(txtCurrentFolder->text());
}

void TfrmSettings::txtImportFromPropertiesChange()
{
    txtImportFrom->setToolTip(txtImportFrom->text());
}

// Returns silently unless the source is an existing folder other than the current one and holds
// the data subfolder. The user then has to agree that neither folder is zipped. Without a dialogs
// object there is nobody to ask, and nothing is imported.
void TfrmSettings::btnImportDataClick()
{
    const QString from = txtImportFrom->text().trimmed();
    if (from.isEmpty() || from == txtCurrentFolder->text().trimmed() || !QFileInfo(from).isDir()
        || !QFileInfo(WithTrailingSlash(from) + QLatin1String(kDataSubfolder)).isDir())
        return;
    if (!m_context.dialogs)
        return;
    const QString question =
        Translate(QStringLiteral("WARNING: Make sure that both data folders ARE NOT zipped, continue")) + u'?';
    if (m_context.dialogs->Question(this, question, Dialogs::Buttons::YesNo) != Dialogs::Answer::Yes)
        return;
    if (!importData)
        return;
    // Kept outside the block so that cursor, progress bar and buttons are restored before a
    // message box waits for the user.
    ImportOutcome outcome;
    {
        WaitCursor wait;
        LongWork work(*this);
        outcome = importData(from, KeepResponsive(), work.Progress());
    }
    if (!outcome.error.isEmpty())
        m_context.dialogs->Information(this, outcome.error);
}

namespace {

// The data check's log on the Integrity page.
class MemoLog : public DataCheckLog {
public:
    // Holds a reference, so the text field has to outlive the log. btnCheckDataClick makes the log
    // as a local variable, and the field belongs to the dialog.
    explicit MemoLog(QPlainTextEdit& memo)
        : m_memo(memo)
    {
    }
    void Clear() override { m_memo.clear(); }
    void AddLine(const QString& line) override { m_memo.appendPlainText(line); }
    // appendPlainText would begin a new line. A cursor of its own, placed at the end of the
    // document, continues the last line and leaves the field's visible cursor where it is.
    void AppendToLastLine(const QString& text) override
    {
        QTextCursor cursor(m_memo.document());
        cursor.movePosition(QTextCursor::End);
        cursor.insertText(text);
    }

private:
    QPlainTextEdit& m_memo;
};

} // namespace

// Gives long work a function to call from time to time between its steps.
std::function<void()> TfrmSettings::KeepResponsive()
{
    // The window paints while long work runs; what the user does waits for its end.
    return [] { KeepWindowsPainting(); };
}

// Marks a stretch of long work for as long as the object exists. While the window goes on
// painting, the controls that could start more work or close the dialog through its buttons are
// disabled.
TfrmSettings::LongWork::LongWork(TfrmSettings& dialog)
    : m_dialog(dialog)
{
    for (QWidget* control : std::initializer_list<QWidget*>{dialog.btnCheckData, dialog.btnImportData, dialog.cbZip,
                                                            dialog.btnOK, dialog.btnCancel}) {
        // The former state is noted before disabling, so a control that was grey already is grey
        // again afterwards and not switched on by mistake.
        m_disabled.emplace_back(control, control->isEnabled());
        control->setEnabled(false);
    }
    // A range from 0 to 0 makes the bar show activity without a percentage, until the first
    // progress report brings a total.
    dialog.pbWork->setRange(0, 0);
    dialog.pbWork->setVisible(true);
}

// Also runs when the work throws, so the controls do not stay blocked after a failure.
TfrmSettings::LongWork::~LongWork()
{
    m_dialog.pbWork->setVisible(false);
    for (const auto& [control, enabled] : m_disabled)
        control->setEnabled(enabled);
}

// Totals above a million are scaled to about a thousand steps, since the bar counts in int: with
// 2500000000 of 5000000000 done, the scale is 5000000 and the bar stands at 500 of 1000. A count
// beyond the total is shown as full. The function holds the bar and not this object.
std::function<void(qint64, qint64)> TfrmSettings::LongWork::Progress() const
{
    QProgressBar* bar = m_dialog.pbWork;
    return [bar](qint64 done, qint64 total) {
        // Counts may pass what the bar holds; it shows thousandths then.
        const qint64 scale = total > 1000000 ? total / 1000 : 1;
        bar->setRange(0, int(total / scale));
        bar->setValue(int(std::min(done, total) / scale));
    };
}

void TfrmSettings::btnCheckDataClick()
{
    if (!checkData)
        return;
    // Writes into the page's log while the check runs, so lines can appear before the result is
    // known.
    MemoLog log(*mLog);
    DataCheckResult result;
    {
        WaitCursor wait;
        LongWork work(*this);
        result = checkData(log, KeepResponsive(), work.Progress());
    }
    // The summary is shown in either case; a message box comes up just for an error, after the
    // block above has released cursor and controls.
    lblProblems->setText(result.resultText);
    if (!result.error.isEmpty() && m_context.dialogs)
        m_context.dialogs->Information(this, result.error);
}

// Centres the dialog the first time it is shown. Later shows leave it where the user has moved it.
// The frame is used and not the client area, so the title bar counts towards the centre; without a
// screen of its own the primary one serves.
void TfrmSettings::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_centred)
        return;
    m_centred = true;
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

// Looks on without swallowing events: they go on to the base class and then to the widget, so the
// list still does its own selecting. The test of lbFolders comes first because the sound field
// gets this filter while the list does not exist yet.
bool TfrmSettings::eventFilter(QObject* watched, QEvent* event)
{
    if (lbFolders && watched == lbFolders->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            lbFoldersMouseDown(mouse->position().toPoint(), mouse->button());
        } else if (event->type() == QEvent::MouseMove) {
            lbFoldersMouseMove(static_cast<QMouseEvent*>(event)->position().toPoint());
        }
    }
    // A click anywhere on the sound field chooses a file, as its button does.
    if (watched == beSoundFile && event->type() == QEvent::MouseButtonRelease && beSoundFile->isEnabled()) {
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
            beSoundFileChoose();
    }
    return QDialog::eventFilter(watched, event);
}
