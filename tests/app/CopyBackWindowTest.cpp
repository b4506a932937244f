#include "app/fMain.h"
#include "browse/ItemView.h"
#include "browse/preview/PreviewPane.h"
#include "platform/fake/FakeClipboard.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include "common/SettingKeys.h"
#include "common/SettingsStore.h"

#include "app/AppTestSupport.h"

namespace {

// A main window watching a fake clipboard, over a store of the given items.
struct WatchingWindow {
    AppTestHome test;
    FakeClipboard clipboard;
    std::unique_ptr<TfrmMain> window;

    explicit WatchingWindow(const QList<ClipboardItem>& items)
    {
        ItemTable table;
        for (const ClipboardItem& item : items)
            table.Append(item);
        EXPECT_TRUE(QDir().mkpath(test.DataFolder()));
        QString error;
        EXPECT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error)) << error.toStdString();
        PlatformServices services = test.Services();
        services.clipboard = &clipboard;
        window = std::make_unique<TfrmMain>(test.Path(), test.Executable(), services);
        EXPECT_TRUE(window->FormCreate());
    }

    PreviewPane& Preview() { return window->Browser().Preview(); }

    void Focus(const QString& caption)
    {
        ItemView& view = window->Browser().ShownView();
        for (int i = 0; i < view.RecordCount(); ++i) {
            view.FocusIndex(i);
            if (window->ItemTableRef().Row(view.FocusedTableRow()).Caption == caption)
                break;
        }
        window->Browser().ShowFocusedItem();
    }
};

ClipboardItem TextItem(const QString& caption, const QString& content, int contentType = ContentTypes::Text)
{
    ClipboardItem item;
    item.Caption = caption;
    item.TheContent = content;
    item.ContentType = contentType;
    item.LastUsed = CurrentItemTime() - 60'000;
    return item;
}

} // namespace

// After a copy back the preview shows the text that went to the clipboard: a link's or a
// folder's path rather than its page or tree.
TEST(CopyBackWindow, ThePreviewShowsTheTextThatWentOut)
{
    QTemporaryDir place;
    const QString folder = place.path() + QStringLiteral("/letters");
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("/old")));
    const QString address = QStringLiteral("mail@example.org");
    WatchingWindow w({TextItem(QStringLiteral("first line"), QStringLiteral("first line\r\nsecond line\r\n")),
                      TextItem(folder, folder + QStringLiteral("\r\n")),
                      TextItem(address, address, ContentTypes::Link)});
    const struct {
        QString caption;
        PreviewPane::Viewer before;
        QString copied;
    } cases[] = {
        {QStringLiteral("first line"), PreviewPane::Viewer::Text, QStringLiteral("first line\nsecond line")},
        {folder, PreviewPane::Viewer::Tree, folder},
        {address, PreviewPane::Viewer::Email, address},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption.toStdString());
        w.Focus(c.caption);
        ASSERT_EQ(w.Preview().CurrentViewer(), c.before);
        w.clipboard.ClearWrites();
        w.window->Ui().dxNavBar1CopyClipboard->trigger();
        ASSERT_EQ(w.clipboard.writes().size(), 1);
        EXPECT_EQ(w.clipboard.writes()[0].text, c.copied);
        EXPECT_EQ(w.Preview().CurrentViewer(), PreviewPane::Viewer::Text);
        EXPECT_EQ(w.Preview().ShownText(), c.copied);
    }
}

// A picture copied in another program shows while it is stored.
TEST(CopyBackWindow, ACopiedPictureShowsInThePreviewAtOnce)
{
    WatchingWindow w({TextItem(QStringLiteral("earlier"), QStringLiteral("earlier"))});
    w.Focus(QStringLiteral("earlier"));
    ASSERT_EQ(w.Preview().CurrentViewer(), PreviewPane::Viewer::Text);
    QImage picture(24, 12, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    PreviewPane::Viewer shownWhileStored = PreviewPane::Viewer::None;
    QSize shownSize;
    // Looked at when the picture is handed on to be stored, after the window saw it.
    QObject::connect(w.window->Watcher(), &ClipboardWatcher::pictureCopied, [&](const QImage&) {
        shownWhileStored = w.Preview().CurrentViewer();
        shownSize = w.Preview().ShownPicture().size();
    });
    FakeClipboardContent content;
    content.picture = picture;
    content.ownerName = QStringLiteral("gimp");
    w.clipboard.SetContent(content);
    EXPECT_EQ(shownWhileStored, PreviewPane::Viewer::Picture);
    EXPECT_EQ(shownSize, picture.size());
    EXPECT_EQ(w.window->ItemTableRef().RowCount(), 2);
}

// The window's keys: Ctrl+F goes to the search box; in either view Enter does what a double
// click does (here: copy back) and Ctrl+C copies the focused item back, while in the search box
// Ctrl+C copies the selected text as anywhere else.
TEST(CopyBackWindow, KeysCopyBackFromTheGridAndFindGoesToTheSearch)
{
    WatchingWindow w({TextItem(QStringLiteral("older"), QStringLiteral("older text")),
                      TextItem(QStringLiteral("newer"), QStringLiteral("newer text"))});
    TfrmMain& window = *w.window;
    ASSERT_EQ(window.Settings().Integer(SettingKeys::DoubleClickOption), 0) << "copy back on a double click";
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QLineEdit* search = window.Ui().beFilter;

    for (QAction* level : {window.Ui().dxNavBar1Default, window.Ui().dxNavBar1Research}) {
        SCOPED_TRACE(level->objectName().toStdString());
        level->trigger();
        ItemView& view = window.Browser().ShownView();
        w.Focus(QStringLiteral("older"));
        QWidget* rows = nullptr;
        for (QWidget* child : view.findChildren<QAbstractItemView*>()) {
            if (child->isVisible())
                rows = child;
        }
        ASSERT_NE(rows, nullptr);
        rows->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows->hasFocus(); }, 20000));

        QTest::keyClick(&window, Qt::Key_F, Qt::ControlModifier);
        EXPECT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 20000)) << "Ctrl+F";

        rows->setFocus();
        ASSERT_TRUE(QTest::qWaitFor([&] { return rows->hasFocus(); }, 20000));
        w.clipboard.ClearWrites();
        QTest::keyClick(rows, Qt::Key_C, Qt::ControlModifier);
        ASSERT_EQ(w.clipboard.writes().size(), 1);
        EXPECT_EQ(w.clipboard.writes()[0].text, QStringLiteral("older text"));

        w.Focus(QStringLiteral("newer"));
        w.clipboard.ClearWrites();
        QTest::keyClick(rows, Qt::Key_Return);
        ASSERT_EQ(w.clipboard.writes().size(), 1);
        EXPECT_EQ(w.clipboard.writes()[0].text, QStringLiteral("newer text"));
    }

    search->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return search->hasFocus(); }, 20000));
    search->setText(QStringLiteral("find me"));
    search->setSelection(5, 2);
    w.clipboard.ClearWrites();
    QTest::keyClick(search, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(w.clipboard.writes().isEmpty()) << "no item is copied back from the search box";
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("me"));
}
