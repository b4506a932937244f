#include "app/MainWindowUi.h"

#include "common/Translation.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QToolBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

void AddLink(QVBoxLayout* group, QAction* action, const QFont& font)
{
    auto* button = new QToolButton;
    button->setDefaultAction(action);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFont(font);
    group->addWidget(button);
}

void AddSeparator(QVBoxLayout* group)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    group->addWidget(line);
}

QWidget* GroupPage(QVBoxLayout** layout)
{
    auto* page = new QWidget;
    *layout = new QVBoxLayout(page);
    (*layout)->setContentsMargins(4, 4, 4, 4);
    (*layout)->setSpacing(2);
    return page;
}

} // namespace

QAction* MainWindowUi::MakeAction(QObject* owner, const char* objectName, const char* caption, bool enabled)
{
    auto* action = new QAction(QString::fromUtf8(caption), owner);
    action->setObjectName(QString::fromLatin1(objectName));
    action->setEnabled(enabled);
    KeepText(QString::fromUtf8(caption), [action](const QString& text) { action->setText(text); });
    return action;
}

void MainWindowUi::KeepText(const QString& english, std::function<void(const QString&)> apply)
{
    apply(english);
    m_texts.push_back({english, std::move(apply)});
}

void MainWindowUi::Retranslate()
{
    for (const auto& [english, apply] : m_texts)
        apply(Translate(english));
}

void MainWindowUi::Build(QMainWindow* window)
{
    auto* central = new QWidget(window);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);

    // Top line: status text on the left, the activity switch on the right.
    auto* top = new QHBoxLayout;
    btnApplicationMenu = new QPushButton(QStringLiteral("Tuck.in"), central);
    btnApplicationMenu->setObjectName(QStringLiteral("btnApplicationMenu"));
    btnApplicationMenu->setFlat(true);
    top->addWidget(btnApplicationMenu);
    lblStatus = new QLabel(central);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    cbActive = new QCheckBox(central);
    KeepText(QStringLiteral("Active"), [this](const QString& text) { cbActive->setText(text); });
    cbActive->setObjectName(QStringLiteral("cbActive"));
    top->addWidget(lblStatus, 1);
    top->addWidget(cbActive);
    outer->addLayout(top);

    QFont navigationFont = window->font();
    navigationFont.setPointSize(10);

    // Left strip.
    pnlLeft = new QWidget;
    pnlLeft->setObjectName(QStringLiteral("pnlLeft"));
    pnlLeft->setMaximumWidth(kMaxNavigationWidth - 1);
    auto* left = new QVBoxLayout(pnlLeft);
    left->setContentsMargins(0, 0, 0, 0);
    auto* lastCopiedCaption = new QLabel(pnlLeft);
    KeepText(QStringLiteral("Last copied:"), [lastCopiedCaption](const QString& text) { lastCopiedCaption->setText(text); });
    lvLastCopied = new QListWidget(pnlLeft);
    lvLastCopied->setObjectName(QStringLiteral("lvLastCopied"));
    lvLastCopied->setMaximumHeight(48);
    lvLastCopied->setIconSize(QSize(24, 24));
    left->addWidget(lastCopiedCaption);
    left->addWidget(lvLastCopied);

    dxNavBar1 = new QToolBox(pnlLeft);
    dxNavBar1->setObjectName(QStringLiteral("dxNavBar1"));
    dxNavBar1->setFont(navigationFont);
    left->addWidget(dxNavBar1, 1);

    QVBoxLayout* group = nullptr;
    QWidget* searchPage = GroupPage(&group);
    beFilter = new QLineEdit(searchPage);
    beFilter->setObjectName(QStringLiteral("beFilter"));
    beFilter->setEnabled(false); // the browser enables the search once it is wired
    auto* searchButtons = new QHBoxLayout;
    btnSearch = new QPushButton(searchPage);
    btnClear = new QPushButton(searchPage);
    KeepText(QStringLiteral("Search"), [this](const QString& text) { btnSearch->setText(text); });
    KeepText(QStringLiteral("Clear"), [this](const QString& text) { btnClear->setText(text); });
    btnSearch->setEnabled(false);
    btnClear->setEnabled(false);
    searchButtons->addWidget(btnSearch);
    searchButtons->addWidget(btnClear);
    group->addWidget(beFilter);
    group->addLayout(searchButtons);
    group->addStretch(1);
    KeepText(QStringLiteral("Search"), [this, index = dxNavBar1->addItem(searchPage, QString())](const QString& text) {
        dxNavBar1->setItemText(index, text);
    });

    QWidget* actionsPage = GroupPage(&group);
    dxNavBar1CopyClipboard = MakeAction(window, "dxNavBar1CopyClipboard", "Copy To Clipboard", false);
    dxNavBar1Delete = MakeAction(window, "dxNavBar1Delete", "Delete Selected", false);
    dxNavBar1OpenEdit = MakeAction(window, "dxNavBar1OpenEdit", "Open/Edit", false);
    dxNavBar1AddText = MakeAction(window, "dxNavBar1AddText", "Add Text Item", false);
    dxNavBar1AddImage = MakeAction(window, "dxNavBar1AddImage", "Add Image Item", false);
    dxNavBar1SaveAs = MakeAction(window, "dxNavBar1SaveAs", "Save Item As...", false);
    dxNavBar1Detach = MakeAction(window, "dxNavBar1Detach", "Detach Preview", false);
    for (QAction* action : {dxNavBar1CopyClipboard, dxNavBar1Delete, dxNavBar1OpenEdit})
        AddLink(group, action, navigationFont);
    AddSeparator(group);
    for (QAction* action : {dxNavBar1AddText, dxNavBar1AddImage, dxNavBar1SaveAs, dxNavBar1Detach})
        AddLink(group, action, navigationFont);
    group->addStretch(1);
    KeepText(QStringLiteral("Actions"), [this, index = dxNavBar1->addItem(actionsPage, QString())](const QString& text) {
        dxNavBar1->setItemText(index, text);
    });

    QWidget* viewsPage = GroupPage(&group);
    dxNavBar1Default = MakeAction(window, "dxNavBar1Default", "Default", false);
    dxNavBar1Logbook = MakeAction(window, "dxNavBar1Logbook", "Logbook", false);
    dxNavBar1Wizard = MakeAction(window, "dxNavBar1Wizard", "Wizard", false);
    dxNavBar1Research = MakeAction(window, "dxNavBar1Research", "Research", false);
    dxNavBar1Images = MakeAction(window, "dxNavBar1Images", "Images", false);
    dxNavBar1SaveLayout = MakeAction(window, "dxNavBar1SaveLayout", "Save Layout", false);
    dxNavBar1DefaultLayout = MakeAction(window, "dxNavBar1DefaultLayout", "Default Layout", false);
    dxNavBar1ExportExcel = MakeAction(window, "dxNavBar1ExportExcel", "Export to Excel", false);
    for (QAction* action : {dxNavBar1Default, dxNavBar1Logbook, dxNavBar1Wizard, dxNavBar1Research, dxNavBar1Images})
        AddLink(group, action, navigationFont);
    AddSeparator(group);
    for (QAction* action : {dxNavBar1SaveLayout, dxNavBar1DefaultLayout, dxNavBar1ExportExcel})
        AddLink(group, action, navigationFont);
    group->addStretch(1);
    KeepText(QStringLiteral("Views"), [this, index = dxNavBar1->addItem(viewsPage, QString())](const QString& text) {
        dxNavBar1->setItemText(index, text);
    });
    dxNavBar1->setCurrentIndex(1); // "Actions" is open at start

    // Grid area and preview pane; the views and the viewers are put in by the browsing.
    cxGrid1 = new QStackedWidget;
    cxGrid1->setObjectName(QStringLiteral("cxGrid1"));
    pnlPreview = new QStackedWidget;
    pnlPreview->setObjectName(QStringLiteral("pnlPreview"));

    pnlGridArea = new QStackedWidget;
    pnlGridArea->setObjectName(QStringLiteral("pnlGridArea"));
    pnlGridArea->addWidget(cxGrid1);

    cxSplitter1 = new QSplitter(Qt::Horizontal);
    cxSplitter1->setObjectName(QStringLiteral("cxSplitter1"));
    cxSplitter1->setChildrenCollapsible(false);
    cxSplitter1->addWidget(pnlGridArea);
    cxSplitter1->addWidget(pnlPreview);

    pnlWorkArea = new QStackedWidget;
    pnlWorkArea->setObjectName(QStringLiteral("pnlWorkArea"));
    pnlWorkArea->addWidget(cxSplitter1);

    cxSplitter2 = new QSplitter(Qt::Horizontal);
    cxSplitter2->setObjectName(QStringLiteral("cxSplitter2"));
    cxSplitter2->setChildrenCollapsible(false);
    cxSplitter2->addWidget(pnlLeft);
    cxSplitter2->addWidget(pnlWorkArea);
    cxSplitter2->setStretchFactor(1, 1);
    outer->addWidget(cxSplitter2, 1);
    window->setCentralWidget(central);

    // Tray menu.
    pmMain = new QMenu(window);
    pmMain->setObjectName(QStringLiteral("pmMain"));
    Active1 = MakeAction(pmMain, "Active1", "Active", true);
    Active1->setCheckable(true);
    Showsidebar1 = MakeAction(pmMain, "Showsidebar1", "Show sidebar", true);
    Showsidebar1->setCheckable(true);
    ShowTuckInWindow1 = MakeAction(pmMain, "ShowTuckInWindow1", "Show Tuck.In window", true);
    Settings1 = MakeAction(pmMain, "Settings1", "Settings", false);
    Site1 = MakeAction(pmMain, "Site1", "Site", true);
    FAQ1 = MakeAction(pmMain, "FAQ1", "FAQ", true);
    Update1 = MakeAction(pmMain, "Update1", "Update", false);
    C1 = MakeAction(pmMain, "C1", "Comments/Suggestions", false);
    Exit1 = MakeAction(pmMain, "Exit1", "Exit", true);
    pmMain->addAction(Active1);
    pmMain->addAction(Showsidebar1);
    pmMain->addSeparator();
    for (QAction* action : {ShowTuckInWindow1, Settings1, Site1, FAQ1, Update1, C1})
        pmMain->addAction(action);
    pmMain->addSeparator();
    pmMain->addAction(Exit1);

    pmItem = new QMenu(window);
    pmItem->setObjectName(QStringLiteral("pmItem"));
    Copytoclipboard1 = MakeAction(window, "Copytoclipboard1", "Copy to clipboard", true);
    OpenEditcontent1 = MakeAction(window, "OpenEditcontent1", "Open/Edit content", false);
    DeleteSelected1 = MakeAction(window, "DeleteSelected1", "Delete Selected", true);
    SetCancelAReminder1 = MakeAction(window, "SetCancelAReminder1", "Set/Cancel A Reminder", false);
    ShareonFacebook1 = MakeAction(window, "ShareonFacebook1", "Share on Facebook", false);
    pmItem->addAction(Copytoclipboard1);
    pmItem->addAction(OpenEditcontent1);
    pmItem->addAction(DeleteSelected1);
    pmItem->addAction(SetCancelAReminder1);
    pmItem->addAction(ShareonFacebook1);
    Versions1 = pmItem->addMenu(QString());
    KeepText(QStringLiteral("Versions"), [this](const QString& text) { Versions1->setTitle(text); });
    Versions1->setObjectName(QStringLiteral("Versions1"));
    pmItem->addSeparator();
    SetGroupName1 = pmItem->addMenu(QString());
    KeepText(QStringLiteral("Set Group Name"), [this](const QString& text) { SetGroupName1->setTitle(text); });
    SetGroupName1->setObjectName(QStringLiteral("SetGroupName1"));
    NewGroup1 = MakeAction(window, "NewGroup1", "New Group", true);
    ClearGroup1 = MakeAction(window, "ClearGroup1", "Clear Group", true);
    SetGroupName1->addAction(NewGroup1);
    SetGroupName1->addAction(ClearGroup1);
    SetGroupName1->addSeparator();
    Protect1 = MakeAction(window, "Protect1", "Protect", true);
    Unprotect1 = MakeAction(window, "Unprotect1", "Unprotect", true);
    Favorite1 = MakeAction(window, "Favorite1", "Favorite", true);
    Unfavorite1 = MakeAction(window, "Unfavorite1", "Unfavorite", true);
    for (QAction* action : {Protect1, Unprotect1, Favorite1, Unfavorite1})
        pmItem->addAction(action);
}
