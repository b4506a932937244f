#include "app/fMain.h"
#include "browse/ItemView.h"
#include "common/FileUtils.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeDesktopOpener.h"
#include "store/AttachmentArchives.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QPushButton>
#include <QTextEdit>

#include "app/AppTestSupport.h"

namespace {

// A main window over a store of a text item, a protected text item and a file item with one
// kept version, newest last.
struct WindowWithItems {
    AppTestHome test;
    std::unique_ptr<TfrmMain> window;

    WindowWithItems()
    {
        ItemTable table;
        for (const char* caption : {"plain note", "keep me"}) {
            ClipboardItem item;
            item.Caption = QString::fromUtf8(caption);
            item.TheContent = item.Caption + QStringLiteral("\r\n");
            item.Protected = item.Caption == QLatin1String("keep me");
            item.LastUsed = CurrentItemTime() - 60'000;
            table.Append(item);
        }
        ClipboardItem file;
        file.Caption = QStringLiteral("report.txt");
        file.TheContent = QStringLiteral("/home/a/report.txt");
        file.ContentType = ContentTypes::File;
        file.LastUsed = CurrentItemTime();
        table.Append(file);
        const QString working = test.Path() + QStringLiteral("data/");
        QDir().mkpath(test.DataFolder() + QStringLiteral("Versions"));
        EXPECT_TRUE(WriteFileAtomically(working + QStringLiteral("report.txt"), "now"));
        EXPECT_TRUE(WriteFileAtomically(test.DataFolder() + QStringLiteral("Versions/0;report.txt"), "before"));
        QString error;
        EXPECT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error)) << error.toStdString();
        window = std::make_unique<TfrmMain>(test.Path(), test.Executable(), test.Services());
        EXPECT_TRUE(window->FormCreate());
    }

    ItemView& View() { return window->Browser().ShownView(); }

    // Focuses the record showing that caption.
    void Focus(const QString& caption)
    {
        for (int i = 0; i < View().RecordCount(); ++i) {
            View().FocusIndex(i);
            if (window->ItemTableRef().Row(View().FocusedTableRow()).Caption == caption)
                break;
        }
        window->Browser().ShowFocusedItem();
    }
};

} // namespace

TEST(ItemCommandsWindow, DeleteKeyKeepsProtectedItemsAndFocusesTheFirst)
{
    WindowWithItems w;
    ASSERT_EQ(w.window->ItemTableRef().RowCount(), 3);
    w.Focus(QStringLiteral("keep me"));
    emit w.View().deletePressed();
    EXPECT_EQ(w.window->ItemTableRef().RowCount(), 3) << "a protected item stays";
    EXPECT_EQ(w.test.dialogs.questions.size(), 1) << "ConfirmDelete asks first";

    w.Focus(QStringLiteral("plain note"));
    ASSERT_TRUE(w.window->Ui().dxNavBar1Delete->isEnabled());
    w.window->Ui().dxNavBar1Delete->trigger();
    ASSERT_EQ(w.window->ItemTableRef().RowCount(), 2);
    EXPECT_EQ(w.View().FocusedIndex(), 0) << "the first record is focused again";
    w.window->Store()->WaitForSaves();
    ItemTable reloaded;
    LoadItemStore(reloaded, w.test.DataFolder());
    EXPECT_EQ(reloaded.RowCount(), 2) << "the deletion is saved";
}

TEST(ItemCommandsWindow, ItemMenuFollowsTheSelection)
{
    WindowWithItems w;
    QMenu* menu = w.window->Ui().pmItem;
    w.Focus(QStringLiteral("plain note"));
    emit menu->aboutToShow();
    EXPECT_FALSE(w.window->Ui().Versions1->isEnabled()) << "no versions for a text item";

    w.Focus(QStringLiteral("report.txt"));
    emit menu->aboutToShow();
    ASSERT_TRUE(w.window->Ui().Versions1->isEnabled());
    ASSERT_EQ(w.window->Ui().Versions1->actions().size(), 1);
    EXPECT_EQ(w.window->Ui().Versions1->actions().first()->text(), QStringLiteral("0;report.txt"));

    // Groups chosen from the menu land on the selection and in the menu's list.
    w.window->Settings().SetList(SettingKeys::Groups, {QStringLiteral("Work, old"), QStringLiteral("Home")});
    emit menu->aboutToShow();
    const QList<QAction*> entries = w.window->Ui().SetGroupName1->actions();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[3]->text(), QStringLiteral("Work, old"));
    entries[3]->trigger();
    EXPECT_EQ(w.window->ItemTableRef().Row(w.View().FocusedTableRow()).Group, QStringLiteral("Work, old"));

    w.window->Ui().Favorite1->trigger();
    EXPECT_TRUE(w.window->ItemTableRef().Row(w.View().FocusedTableRow()).Favorite);
}

TEST(ItemCommandsWindow, EditingATextItemChangesItsCaptionOnlyWhenChanged)
{
    WindowWithItems w;
    w.Focus(QStringLiteral("plain note"));
    ASSERT_TRUE(w.window->Ui().dxNavBar1OpenEdit->isEnabled());
    w.window->Ui().dxNavBar1OpenEdit->trigger();
    auto* viewer = w.window->findChild<QTextEdit*>(QStringLiteral("mClipboardItemContent"));
    auto* save = w.window->findChild<QPushButton*>(QStringLiteral("btnSaveChanges"));
    ASSERT_NE(viewer, nullptr);
    ASSERT_NE(save, nullptr);
    EXPECT_FALSE(viewer->isReadOnly());
    EXPECT_FALSE(save->isHidden());

    // A capture meanwhile does not throw the typed text away.
    viewer->setPlainText(QStringLiteral("  new first line\nsecond line  "));
    w.window->Browser().fCurrentSelectedRow = -1;
    w.window->Browser().FocusFirstRecord();
    EXPECT_EQ(viewer->toPlainText(), QStringLiteral("  new first line\nsecond line  "));

    save->click();
    EXPECT_TRUE(viewer->isReadOnly());
    EXPECT_TRUE(save->isHidden());
    bool found = false;
    for (const ClipboardItem& item : w.window->ItemTableRef().Rows()) {
        if (item.Caption == QLatin1String("new first line")) {
            found = true;
            EXPECT_EQ(item.TheContent, QStringLiteral("new first line\r\nsecond line\r\n"));
        }
    }
    EXPECT_TRUE(found);
}

TEST(ItemCommandsWindow, OpenContentHandsFilesToTheDesktop)
{
    WindowWithItems w;
    FakeDesktopOpener opener;
    // A second window on the same home, with an opener to watch.
    w.window.reset();
    PlatformServices services = w.test.Services();
    services.opener = &opener;
    TfrmMain window(w.test.Path(), w.test.Executable(), services);
    ASSERT_TRUE(window.FormCreate());
    ItemView& view = window.Browser().ShownView();
    for (int i = 0; i < view.RecordCount(); ++i) {
        view.FocusIndex(i);
        if (window.ItemTableRef().Row(view.FocusedTableRow()).Caption == QLatin1String("report.txt"))
            break;
    }
    window.Browser().ShowFocusedItem();
    const QString stored = w.test.Path() + QStringLiteral("data/report.txt");

    window.Ui().dxNavBar1OpenEdit->trigger();
    EXPECT_EQ(opener.openedAsText, QStringList{stored}) << "a text file nothing opens goes to the editor";

    opener.pathsWithOpenCommand.insert(stored);
    window.Ui().dxNavBar1OpenEdit->trigger();
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl::fromLocalFile(stored));
}

TEST(ItemCommandsWindow, DeletingOnlyProtectedItemsLeavesThemUnselected)
{
    WindowWithItems w;
    w.Focus(QStringLiteral("keep me"));
    ASSERT_FALSE(w.View().SelectedTableRows().isEmpty());
    w.window->Ui().dxNavBar1Delete->trigger();
    EXPECT_EQ(w.window->ItemTableRef().RowCount(), 3) << "a protected item stays";
    EXPECT_TRUE(w.View().SelectedTableRows().isEmpty()) << "the item that stayed is no longer selected";
}

TEST(ItemCommandsWindow, AZippedFileOpensFromAFolderTheNextPreviewLeavesAlone)
{
    WindowWithItems w;
    w.window.reset();
    // The file item's stored copy is kept as its archive.
    const QString working = w.test.Path() + QStringLiteral("data/");
    ASSERT_TRUE(ZipFileAs(working + QStringLiteral("report.txt"), QStringLiteral("report.txt"),
                          working + QStringLiteral("report.txt-File.zip")));
    ASSERT_TRUE(QFile::remove(working + QStringLiteral("report.txt")));
    FakeDesktopOpener opener;
    PlatformServices services = w.test.Services();
    services.opener = &opener;
    TfrmMain window(w.test.Path(), w.test.Executable(), services);
    ASSERT_TRUE(window.FormCreate());
    window.Settings().SetBool(SettingKeys::ZipFolder, true);
    ItemView& view = window.Browser().ShownView();
    const auto focus = [&](const QString& caption) {
        for (int i = 0; i < view.RecordCount(); ++i) {
            view.FocusIndex(i);
            if (window.ItemTableRef().Row(view.FocusedTableRow()).Caption == caption)
                break;
        }
        window.Browser().ShowFocusedItem();
    };
    focus(QStringLiteral("report.txt"));
    window.Ui().dxNavBar1OpenEdit->trigger();
    ASSERT_EQ(opener.openedAsText.size(), 1);
    const QString opened = opener.openedAsText.first();
    EXPECT_TRUE(opened.endsWith(QStringLiteral("/report.txt"))) << opened.toStdString();
    EXPECT_FALSE(opened.startsWith(window.Folders().tempFolder)) << "the preview's folder is emptied by reloads";

    // The preview moves on to another item and back: the editor's file is still there.
    focus(QStringLiteral("plain note"));
    focus(QStringLiteral("report.txt"));
    QFile file(opened);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << opened.toStdString();
    EXPECT_EQ(file.readAll(), QByteArray("now"));
}
