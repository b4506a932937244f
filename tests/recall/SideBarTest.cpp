#include "recall/RecallRows.h"
#include "recall/TfrmSideBar.h"

#include "common/AppFolders.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "recall/SidebarGeometry.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QStringList>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <memory>
#include <optional>
#include <vector>

namespace {

namespace G = SidebarGeometry;

int ScreenWidth()
{
    return QGuiApplication::primaryScreen()->geometry().width();
}

struct ItemSpec {
    const char* caption;
    ItemTime lastUsed;
    std::int64_t timesUsed;
    bool favorite;
};

// A sidebar over a real item table and settings whose file goes to a temporary folder.
struct SidebarHarness {
    QTemporaryDir dataFolder;
    SettingsStore settings;
    ItemTable table;
    TypeImageList typeImages;
    TfrmSideBar::Callbacks callbacks;
    QPointer<TfrmSideBar> sidebar;

    SidebarHarness()
    {
        settings.SetDataFolderSource([this] { return dataFolder.path() + QLatin1Char('/'); });
    }
    ~SidebarHarness() { delete sidebar.data(); }

    void Add(const std::vector<ItemSpec>& specs)
    {
        for (const ItemSpec& spec : specs) {
            ClipboardItem item;
            item.Caption = QString::fromUtf8(spec.caption);
            item.TheContent = item.Caption;
            item.LastUsed = spec.lastUsed;
            item.TimesUsed = spec.timesUsed;
            item.Favorite = spec.favorite;
            table.Append(item);
        }
    }

    TfrmSideBar& Create()
    {
        sidebar = new TfrmSideBar(table, settings, &typeImages, callbacks);
        sidebar->RefreshSidebarLists();
        return *sidebar;
    }

    TfrmSideBar& CreateShown()
    {
        Create();
        sidebar->show();
        return *sidebar;
    }
};

QStringList Texts(const QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// The centre of an entry once the list has laid it out.
QPoint EntryCentre(QListWidget* list, int index)
{
    QRect rect;
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        rect = list->visualItemRect(list->item(index));
        if (rect.isValid())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return rect.center();
}

class SideBarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Windows want the widgets application object that the test program makes when built
        // for window tests.
        ASSERT_NE(qobject_cast<QApplication*>(QCoreApplication::instance()), nullptr)
            << "the recall test program must be built with a widgets application";
    }
};

TEST(SidebarGeometryTest, DragMovesOnlyWithinTheMarginsAndWhenThePointerMoved)
{
    constexpr int screen = 1000;
    constexpr int width = 270;
    struct Case {
        const char* name;
        int pointerX;
        int currentX;
        std::optional<int> left;
    };
    const Case cases[] = {
        {"ordinary move", 400, 300, 400},
        {"pointer at the current left", 300, 300, std::nullopt},
        {"right edge exactly 30 from the screen edge", screen - 30 - width, 300, screen - 30 - width},
        {"right edge 29 from the screen edge", screen - 29 - width, 300, std::nullopt},
        {"left edge at 31", 31, 300, 31},
        {"left edge at 30", 30, 300, std::nullopt},
        {"left edge beyond the screen", -5, 300, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::DragLeft(c.pointerX, c.currentX, width, screen), c.left) << c.name;
}

TEST(SidebarGeometryTest, SlidesOpenInStepsOfEightAndClosePixelByPixel)
{
    std::vector<int> opening;
    for (int step = 0; step <= 40; ++step)
        opening.push_back(-320 + 8 * step);
    EXPECT_EQ(G::SlideTops(-320), opening);

    struct Case {
        int from;
    };
    for (const Case c : {Case{0}, Case{-100}, Case{-319}, Case{5}}) {
        std::vector<int> closing;
        for (int top = c.from; top >= -320; --top)
            closing.push_back(top);
        EXPECT_EQ(G::SlideTops(c.from), closing) << c.from;
    }
    // Below the closed top nothing is left to close.
    EXPECT_TRUE(G::SlideTops(-330).empty());
}

TEST(SidebarGeometryTest, ShapeIsTheBodyWithTheTabAtTheLowerLeft)
{
    const QRegion shape(G::Shape(270, 345));
    struct Case {
        QPoint point;
        bool inside;
    };
    const Case cases[] = {
        {{5, 5}, true},      {{265, 300}, true},   {{10, 330}, true},  {{28, 343}, true},
        {{100, 330}, false}, {{265, 340}, false}, {{35, 320}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shape.contains(c.point), c.inside) << c.point.x() << "," << c.point.y();
}

TEST_F(SideBarTest, NewSidebarIsClosedNearTheRightEdgeWithTheStoredLooks)
{
    SidebarHarness h;
    TfrmSideBar& bar = h.Create();
    EXPECT_EQ(bar.x(), ScreenWidth() - 370);
    EXPECT_EQ(bar.y(), -320);
    EXPECT_EQ(bar.width(), 270);
    EXPECT_EQ(bar.height(), 345);
    EXPECT_EQ(bar.minimumWidth(), 270);
    EXPECT_EQ(bar.maximumWidth(), 270);
    EXPECT_NEAR(bar.windowOpacity(), 200.0 / 255.0, 0.01);
    const Qt::WindowFlags flags = bar.windowFlags();
    EXPECT_TRUE(flags.testFlag(Qt::FramelessWindowHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(bar.windowType(), Qt::Tool);
    EXPECT_TRUE(bar.mask().contains(QPoint(10, 330)));
    EXPECT_FALSE(bar.mask().contains(QPoint(100, 330)));
    EXPECT_EQ(bar.btnOpenClose()->geometry(), QRect(2, 318, 25, 25));
    EXPECT_EQ(bar.Pages()->currentWidget(), bar.lvFavs());
    EXPECT_EQ(bar.lvFavs()->viewMode(), QListView::IconMode);
}

TEST_F(SideBarTest, StoredLocationTransparencyAndTextListAreUsed)
{
    SidebarHarness h;
    h.settings.SetInteger(SettingKeys::SidebarLocation, 123);
    h.settings.SetInteger(SettingKeys::SidebarTransparency, 51);
    h.settings.SetBool(SettingKeys::SidebarShowIcons, false);
    TfrmSideBar& bar = h.Create();
    EXPECT_EQ(bar.pos(), QPoint(123, -320));
    EXPECT_NEAR(bar.windowOpacity(), 0.2, 0.01);
    for (const QListWidget* list : {bar.lvFavs(), bar.lvLastUsed(), bar.lvMostUsed()})
        EXPECT_EQ(list->viewMode(), QListView::ListMode);
}

TEST_F(SideBarTest, ButtonSlidesOpenThenClosedStepByStep)
{
    SidebarHarness h;
    TfrmSideBar& bar = h.CreateShown();
    std::vector<int> seen;
    QObject::connect(&bar, &TfrmSideBar::slideStep, &bar, [&] { seen.push_back(bar.y()); });

    QTest::mouseClick(bar.btnOpenClose(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!bar.IsSliding(), 10000);
    std::vector<int> opening;
    for (int top = -320; top <= 0; top += 8)
        opening.push_back(top);
    EXPECT_EQ(seen, opening);
    EXPECT_EQ(bar.y(), 0);

    seen.clear();
    QTest::mouseClick(bar.btnOpenClose(), Qt::LeftButton);
    // A second click while sliding does not start another slide.
    QTest::mouseClick(bar.btnOpenClose(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!bar.IsSliding(), 10000);
    std::vector<int> closing;
    for (int top = 0; top >= -320; --top)
        closing.push_back(top);
    EXPECT_EQ(seen, closing);
    EXPECT_EQ(bar.y(), -320);
}

// Just after a window manager framed the sidebar, the window system may report the frame's
// corner as its place for a moment; a click then still opens it where it hangs.
TEST_F(SideBarTest, AReportedPlaceItWasNotPutAtChangesNeitherItsStateNorItsEdge)
{
    SidebarHarness h;
    h.settings.SetInteger(SettingKeys::SidebarLocation, 200);
    TfrmSideBar& bar = h.CreateShown();
    ASSERT_NE(bar.windowHandle(), nullptr);
    bar.windowHandle()->setPosition(0, 0);
    QTRY_COMPARE_WITH_TIMEOUT(bar.pos(), QPoint(0, 0), 10000);

    QTest::mouseClick(bar.btnOpenClose(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!bar.IsSliding(), 10000);
    EXPECT_EQ(bar.pos(), QPoint(200, 0)) << "opened at its own edge";

    bar.windowHandle()->setPosition(0, -320);
    QTRY_COMPARE_WITH_TIMEOUT(bar.pos(), QPoint(0, -320), 10000);
    QTest::mouseClick(bar.btnOpenClose(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!bar.IsSliding(), 10000);
    EXPECT_EQ(bar.pos(), QPoint(200, -320)) << "closed again";

    // A release after a click on the sidebar itself keeps the saved place.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 330), QPointF(205, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    bar.windowHandle()->setPosition(0, -320);
    QTRY_COMPARE_WITH_TIMEOUT(bar.pos(), QPoint(0, -320), 10000);
    QApplication::sendEvent(&bar, &release);
    EXPECT_EQ(h.settings.Integer(SettingKeys::SidebarLocation), 200);
}

TEST_F(SideBarTest, DraggingKeepsTheLimitsAndReleaseSavesTheLocation)
{
    SidebarHarness h;
    h.settings.SetInteger(SettingKeys::SidebarLocation, 200);
    TfrmSideBar& bar = h.CreateShown();
    const int screen = ScreenWidth();
    struct Case {
        const char* name;
        int pointerX;
        int expectedLeft;
    };
    const Case cases[] = {
        {"moves", 250, 250},
        {"too close to the right", screen - 29 - 270, 250},
        {"right limit", screen - 30 - 270, screen - 30 - 270},
        {"too close to the left", 30, screen - 30 - 270},
        {"left limit", 31, 31},
    };
    for (const Case& c : cases) {
        bar.FormMouseMove(c.pointerX);
        EXPECT_EQ(bar.pos(), QPoint(c.expectedLeft, -320)) << c.name;
    }

    // The real mouse events: a move with the left button held, then the release.
    const QPointF local(5, 330);
    QMouseEvent move(QEvent::MouseMove, local, QPointF(300, 10), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&bar, &move);
    EXPECT_EQ(bar.x(), 300);
    QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(300, 10), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(&bar, &release);

    EXPECT_EQ(h.settings.Integer(SettingKeys::SidebarLocation, 0), 300);
    const QStringList saved = LoadSettingsText(h.dataFolder.path() + QLatin1Char('/') + kSettingsFileName);
    EXPECT_TRUE(saved.contains(QStringLiteral("SidebarLocation=300"))) << saved.join(QLatin1Char('|')).toStdString();
}

TEST_F(SideBarTest, ListsFollowTheTableAfterAChange)
{
    SidebarHarness h;
    h.settings.SetInteger(SettingKeys::LastUsedCount, 5);
    h.settings.SetInteger(SettingKeys::MostUsedCount, 3);
    h.Add({
        {"a", 100, 1, false},
        {"b", 700, 5, true},
        {"c", 300, 9, false},
        {"d", 700, 5, false}, // ties with b in both orders: after b
        {"e", 200, 0, true},
        {"f", 900, 2, false},
        {"g", 50, 9, false}, // ties with c in use count: after c
        {"h", 400, 0, false},
    });
    TfrmSideBar& bar = h.Create();
    EXPECT_EQ(Texts(bar.lvLastUsed()), (QStringList{"f", "b", "d", "h", "c"}));
    EXPECT_EQ(Texts(bar.lvMostUsed()), (QStringList{"c", "g", "b"}));
    EXPECT_EQ(Texts(bar.lvFavs()), (QStringList{"b", "e"}));

    // "a" is used again and becomes a favourite, "c" is deleted.
    h.table.Edit(0, [](ClipboardItem& item) {
        item.LastUsed = 1000;
        item.TimesUsed = 20;
        item.Favorite = true;
    });
    h.table.Delete(2);
    bar.RefreshSidebarLists();
    EXPECT_EQ(Texts(bar.lvLastUsed()), (QStringList{"a", "f", "b", "d", "h"}));
    EXPECT_EQ(Texts(bar.lvMostUsed()), (QStringList{"a", "g", "b"}));
    EXPECT_EQ(Texts(bar.lvFavs()), (QStringList{"a", "b", "e"}));

    // The same items in the same places, one of them renamed: the entry shows the new caption.
    h.table.Edit(h.table.RowOfId(5), [](ClipboardItem& item) { item.Caption = QStringLiteral("e renamed"); });
    bar.RefreshSidebarLists();
    EXPECT_EQ(Texts(bar.lvFavs()), (QStringList{"a", "b", "e renamed"}));
    // Nothing changed at all: the entries stay the ones there were.
    const QListWidgetItem* before = bar.lvFavs()->item(0);
    bar.RefreshSidebarLists();
    EXPECT_EQ(bar.lvFavs()->item(0), before);
}

TEST(RecallRowsTest, CountsLimitTheListsAndTiesKeepTableOrder)
{
    ItemTable table;
    const struct {
        ItemTime lastUsed;
        std::int64_t timesUsed;
        bool favorite;
    } items[] = {{5, 2, true}, {9, 2, false}, {5, 7, false}, {9, 0, true}, {1, 7, false}};
    for (const auto& spec : items) {
        ClipboardItem item;
        item.LastUsed = spec.lastUsed;
        item.TimesUsed = spec.timesUsed;
        item.Favorite = spec.favorite;
        table.Append(item);
    }
    struct Case {
        int lastCount;
        int mostCount;
        std::vector<int> lastUsed;
        std::vector<int> mostUsed;
    };
    const Case cases[] = {
        {0, 0, {}, {}},
        {-3, 1, {}, {2}},
        {2, 3, {1, 3}, {2, 4, 0}},
        {25, 25, {1, 3, 0, 2, 4}, {2, 4, 0, 1, 3}},
    };
    for (const Case& c : cases) {
        const RecallRows rows = SelectRecallRows(table, c.lastCount, c.mostCount);
        EXPECT_EQ(rows.lastUsed, c.lastUsed) << c.lastCount;
        EXPECT_EQ(rows.mostUsed, c.mostUsed) << c.mostCount;
        EXPECT_EQ(rows.favorites, (std::vector<int>{0, 3}));
    }
}

TEST_F(SideBarTest, EntriesCarryTheCutCaptionTheIdAndThePicture)
{
    SidebarHarness h;
    const QString longCaption = QString(80, QLatin1Char('x'));
    ClipboardItem item;
    item.Caption = longCaption;
    item.ContentType = ContentTypes::Link;
    item.Favorite = true;
    h.table.Append(item);
    TfrmSideBar& bar = h.Create();
    ASSERT_EQ(bar.lvFavs()->count(), 1);
    const QListWidgetItem* entry = bar.lvFavs()->item(0);
    EXPECT_EQ(entry->text(), longCaption.left(50));
    EXPECT_EQ(entry->data(static_cast<int>(TfrmSideBar::EntryRole::ItemId)).toInt(), h.table.Row(0).ID);
    EXPECT_EQ(entry->data(static_cast<int>(TfrmSideBar::EntryRole::ContentType)).toInt(), ContentTypes::Link);
    EXPECT_FALSE(entry->icon().isNull());
    EXPECT_FALSE(entry->flags().testFlag(Qt::ItemIsEditable));
}

TEST_F(SideBarTest, DoubleClickFollowsDoubleClickOption)
{
    struct Case {
        int option;
        int copies;
        int opens;
    };
    for (const Case c : {Case{0, 1, 0}, Case{1, 0, 1}, Case{2, 0, 0}}) {
        SCOPED_TRACE(c.option);
        SidebarHarness h;
        h.settings.SetInteger(SettingKeys::DoubleClickOption, c.option);
        h.Add({{"first", 1, 0, true}, {"second", 2, 0, true}});
        int prepared = 0;
        std::vector<int> copied;
        std::vector<int> opened;
        // What was asked, in order: the row is focused after the preparation, before the action.
        QStringList steps;
        h.callbacks.prepareRecall = [&] { ++prepared; steps << QStringLiteral("prepare"); };
        h.callbacks.focusRow = [&](int row) { steps << QStringLiteral("focus %1").arg(row); };
        h.callbacks.copyBack = [&](int row) { copied.push_back(row); steps << QStringLiteral("act"); };
        h.callbacks.openItem = [&](int row) { opened.push_back(row); steps << QStringLiteral("act"); };
        TfrmSideBar& bar = h.CreateShown();

        // The first click selects the entry, as the first half of a real double click does.
        const QPoint entry = EntryCentre(bar.lvFavs(), 1);
        QTest::mouseClick(bar.lvFavs()->viewport(), Qt::LeftButton, {}, entry);
        QTest::mouseDClick(bar.lvFavs()->viewport(), Qt::LeftButton, {}, entry);
        EXPECT_EQ(prepared, 1);
        EXPECT_EQ(copied, std::vector<int>(static_cast<std::size_t>(c.copies), 1));
        EXPECT_EQ(opened, std::vector<int>(static_cast<std::size_t>(c.opens), 1));
        QStringList expected{QStringLiteral("prepare"), QStringLiteral("focus 1")};
        if (c.copies + c.opens > 0)
            expected << QStringLiteral("act");
        EXPECT_EQ(steps, expected);
    }
}

TEST_F(SideBarTest, DoubleClickOnADeletedItemOrWithoutSelectionDoesNothing)
{
    SidebarHarness h;
    h.Add({{"kept", 1, 0, true}, {"deleted", 2, 0, true}});
    int prepared = 0;
    int recalled = 0;
    h.callbacks.prepareRecall = [&] { ++prepared; };
    h.callbacks.copyBack = [&](int) { ++recalled; };
    TfrmSideBar& bar = h.CreateShown();

    bar.lvFavsDblClick(bar.lvFavs());
    EXPECT_EQ(prepared, 0);

    h.table.Delete(1);
    bar.lvFavs()->setCurrentRow(1);
    bar.lvFavsDblClick(bar.lvFavs());
    EXPECT_EQ(prepared, 1);
    EXPECT_EQ(recalled, 0);
}

TEST_F(SideBarTest, TwoPressesOnOneEntryLeaveOnePreviewBroughtToTheFront)
{
    SidebarHarness h;
    h.Add({{"picture.png", 1, 0, true}, {"other", 2, 0, true}});
    std::vector<QPointer<QWidget>> previews;
    std::vector<int> modes;
    h.callbacks.createPreview = [&](const ClipboardItem& item, int mode) {
        auto* window = new QWidget;
        window->setWindowTitle(item.Caption + QStringLiteral(" (own title)"));
        previews.emplace_back(window);
        modes.push_back(mode);
        return window;
    };
    TfrmSideBar& bar = h.CreateShown();
    QListWidget* list = bar.lvFavs();

    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, EntryCentre(list, 0));
    QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, EntryCentre(list, 0));
    ASSERT_EQ(previews.size(), 1u);
    QWidget* preview = previews.front();
    EXPECT_EQ(preview->windowTitle(), QStringLiteral("picture.png"));
    EXPECT_EQ(preview->property(kSidebarPreviewTagProperty).toInt(), 99);
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(modes.front(), h.table.Row(0).ContentType);

    preview->showMinimized();
    QTest::mousePress(list->viewport(), Qt::RightButton, {}, EntryCentre(list, 0));
    EXPECT_EQ(previews.size(), 1u);
    EXPECT_FALSE(preview->isMinimized());
    EXPECT_TRUE(preview->isVisible());

    // Another entry gets a preview of its own; a press beside the entries opens none.
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, EntryCentre(list, 1));
    EXPECT_EQ(previews.size(), 2u);
    QTest::mousePress(list->viewport(), Qt::LeftButton, {}, QPoint(list->viewport()->width() - 2,
                                                                   list->viewport()->height() - 2));
    EXPECT_EQ(previews.size(), 2u);
    for (const QPointer<QWidget>& window : previews)
        delete window.data();
}

TEST_F(SideBarTest, PressOnAnAddressOpensNoPreview)
{
    SidebarHarness h;
    h.Add({{"someone@example.com", 1, 0, true}});
    int created = 0;
    h.callbacks.createPreview = [&](const ClipboardItem&, int) {
        ++created;
        return new QWidget;
    };
    TfrmSideBar& bar = h.CreateShown();
    QTest::mousePress(bar.lvFavs()->viewport(), Qt::LeftButton, {}, EntryCentre(bar.lvFavs(), 0));
    EXPECT_EQ(created, 0);
}

TEST_F(SideBarTest, ClosingReleasesTheSidebar)
{
    SidebarHarness h;
    TfrmSideBar& bar = h.CreateShown();
    QPointer<TfrmSideBar> watch(&bar);
    bar.close();
    QTRY_VERIFY_WITH_TIMEOUT(watch.isNull(), 10000);
}

} // namespace
