#include "recall/QuickMenu.h"

#include "common/SettingKeys.h"
#include "common/SettingsStore.h"
#include "platform/fake/FakeKeyInjector.h"
#include "store/ItemTable.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Menus need the widgets' application object; a program built without it skips these tests.
bool HaveWidgets()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
}

#define REQUIRE_WIDGETS()                                              \
    do {                                                               \
        if (!HaveWidgets())                                            \
            GTEST_SKIP() << "needs a QApplication (widgets test main)"; \
    } while (false)

struct MenuHarness {
    ItemTable table;
    SettingsStore settings;
    TypeImageList images;
    QuickMenu menu{table, settings, &images};

    // Appends an item; LastUsed grows with the caption number unless given.
    std::int32_t Add(const QString& caption, ItemTime lastUsed, std::int64_t timesUsed = 0, bool favorite = false,
                     int contentType = ContentTypes::Text)
    {
        ClipboardItem item;
        item.Caption = caption;
        item.TheContent = caption;
        item.LastUsed = lastUsed;
        item.TimesUsed = timesUsed;
        item.Favorite = favorite;
        item.ContentType = contentType;
        const int row = table.Append(item);
        return table.Row(row).ID;
    }

    void Open()
    {
        menu.SetUpdateHKMenu(true);
        menu.pmHKPopup();
    }
};

std::vector<int> Ids(const QMenu* menu)
{
    std::vector<int> ids;
    for (const QAction* action : menu->actions())
        ids.push_back(action->data().toInt());
    return ids;
}

TEST(QuickMenuTest, TopLevelEntries)
{
    REQUIRE_WIDGETS();
    MenuHarness h;
    const QList<QAction*> actions = h.menu.pmHK()->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->menu(), h.menu.LastUsed1());
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Last Used"));
    EXPECT_EQ(actions[1]->menu(), h.menu.MostUsed1());
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Most Used"));
    EXPECT_EQ(actions[2]->menu(), h.menu.Favorites1());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("Favorites"));
    EXPECT_TRUE(actions[3]->isSeparator());
    EXPECT_EQ(actions[4], h.menu.Cancel1());
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Cancel"));

    // Cancel only closes the menu.
    QSignalSpy chosen(&h.menu, &QuickMenu::entryChosen);
    h.menu.Cancel1()->trigger();
    EXPECT_EQ(chosen.count(), 0);
}

TEST(QuickMenuTest, LastUsedListsTheNewestUpToTheCount)
{
    REQUIRE_WIDGETS();
    struct Case {
        int items;
        int count;
    };
    for (const Case c : {Case{30, 10}, Case{3, 10}, Case{30, 25}, Case{5, 1}}) {
        SCOPED_TRACE(std::to_string(c.items) + " items, count " + std::to_string(c.count));
        MenuHarness h;
        h.settings.SetInteger(SettingKeys::LastUsedCount, c.count);
        std::vector<std::pair<ItemTime, int>> expected; // (LastUsed, ID)
        for (int i = 0; i < c.items; ++i) {
            // Use times out of append order, so that table order alone would be wrong.
            const ItemTime used = 1000 + (i * 7919) % 1009;
            expected.emplace_back(used, h.Add(QStringLiteral("item %1").arg(i), used));
        }
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        expected.resize(static_cast<std::size_t>(std::min(c.items, c.count)));
        std::vector<int> expectedIds;
        for (const auto& e : expected)
            expectedIds.push_back(e.second);
        h.Open();
        EXPECT_EQ(Ids(h.menu.LastUsed1()), expectedIds);
    }
}

TEST(QuickMenuTest, TiesFollowTableOrder)
{
    REQUIRE_WIDGETS();
    MenuHarness h;
    h.settings.SetInteger(SettingKeys::MostUsedCount, 3);
    h.settings.SetInteger(SettingKeys::LastUsedCount, 3);
    const int a = h.Add(QStringLiteral("a"), 500, 2);
    const int b = h.Add(QStringLiteral("b"), 500, 5);
    const int c = h.Add(QStringLiteral("c"), 500, 2);
    const int d = h.Add(QStringLiteral("d"), 100, 2);
    h.Open();
    EXPECT_EQ(Ids(h.menu.MostUsed1()), (std::vector<int>{b, a, c}));
    EXPECT_EQ(Ids(h.menu.LastUsed1()), (std::vector<int>{a, b, c}));
    (void)d;
}

TEST(QuickMenuTest, EntryShowsCaptionStartWithWholeCaptionAsTooltip)
{
    REQUIRE_WIDGETS();
    MenuHarness h;
    const QString longCaption = QString(80, QLatin1Char('x')).replace(0, 10, QStringLiteral("0123456789"));
    const int id = h.Add(longCaption, 10, 1, true, ContentTypes::Link);
    const int shortId = h.Add(QStringLiteral("Fish & chips"), 5, 0, false, ContentTypes::Html);
    h.Open();
    const QList<QAction*> entries = h.menu.LastUsed1()->actions();
    ASSERT_EQ(entries.size(), 2);
    EXPECT_EQ(entries[0]->text(), longCaption.left(50));
    EXPECT_EQ(entries[0]->text().size(), 50);
    EXPECT_EQ(entries[0]->toolTip(), longCaption);
    EXPECT_EQ(entries[0]->data().toInt(), id);
    EXPECT_EQ(entries[0]->icon().pixmap(TypeImageList::kSize).toImage().convertToFormat(QImage::Format_ARGB32),
              h.images.Image(ContentTypes::Link).convertToFormat(QImage::Format_ARGB32));
    // A "&" is shown, not taken for a mnemonic.
    EXPECT_EQ(entries[1]->text(), QStringLiteral("Fish && chips"));
    EXPECT_EQ(entries[1]->toolTip(), QStringLiteral("Fish & chips"));
    EXPECT_EQ(entries[1]->data().toInt(), shortId);
    EXPECT_EQ(entries[1]->icon().pixmap(TypeImageList::kSize).toImage().convertToFormat(QImage::Format_ARGB32),
              h.images.Image(ContentTypes::Html).convertToFormat(QImage::Format_ARGB32));
}

TEST(QuickMenuTest, FavoritesFollowTheTableAfterUpdate)
{
    REQUIRE_WIDGETS();
    MenuHarness h;
    const int first = h.Add(QStringLiteral("first"), 3, 0, true);
    h.Add(QStringLiteral("plain"), 2);
    const int second = h.Add(QStringLiteral("second"), 1, 0, true);
    h.Open();
    EXPECT_EQ(Ids(h.menu.Favorites1()), (std::vector<int>{first, second}));
    EXPECT_FALSE(h.menu.UpdateHKMenu());

    h.table.Edit(h.table.RowOfId(first), [](ClipboardItem& item) { item.Favorite = false; });
    // Without the flag the menu is kept as it was built.
    h.menu.pmHKPopup();
    EXPECT_EQ(Ids(h.menu.Favorites1()), (std::vector<int>{first, second}));
    h.Open();
    EXPECT_EQ(Ids(h.menu.Favorites1()), (std::vector<int>{second}));
    EXPECT_FALSE(h.menu.UpdateHKMenu());
}

TEST(QuickMenuTest, OpeningRebuildsOnlyWhenFlagged)
{
    REQUIRE_WIDGETS();
    MenuHarness h;
    const int a = h.Add(QStringLiteral("a"), 1);
    h.menu.pmHKPopup(); // never flagged: nothing built
    EXPECT_TRUE(h.menu.LastUsed1()->actions().isEmpty());
    h.Open();
    EXPECT_EQ(Ids(h.menu.LastUsed1()), (std::vector<int>{a}));
    const int b = h.Add(QStringLiteral("b"), 2);
    h.menu.pmHKPopup();
    EXPECT_EQ(Ids(h.menu.LastUsed1()), (std::vector<int>{a}));
    // The menu's own opening handler rebuilds it.
    h.menu.SetUpdateHKMenu(true);
    emit h.menu.pmHK()->aboutToShow();
    EXPECT_EQ(Ids(h.menu.LastUsed1()), (std::vector<int>{b, a}));
    EXPECT_FALSE(h.menu.UpdateHKMenu());

    // Opening the menu at a point runs the same handler.
    const int c = h.Add(QStringLiteral("c"), 3);
    h.menu.SetUpdateHKMenu(true);
    h.menu.Popup(QPoint(40, 30));
    EXPECT_TRUE(h.menu.pmHK()->isVisible());
    EXPECT_EQ(Ids(h.menu.LastUsed1()), (std::vector<int>{c, b, a}));
    h.menu.pmHK()->close();
}

TEST(QuickMenuTest, SwitchedOffListIsHidden)
{
    REQUIRE_WIDGETS();
    const SettingKey* switches[] = {&SettingKeys::LastUsed, &SettingKeys::MostUsed, &SettingKeys::Favorites};
    for (int off = 0; off < 3; ++off) {
        SCOPED_TRACE(off);
        MenuHarness h;
        h.Add(QStringLiteral("a"), 1, 1, true);
        h.settings.SetBool(*switches[off], false);
        h.Open();
        const QMenu* lists[] = {h.menu.LastUsed1(), h.menu.MostUsed1(), h.menu.Favorites1()};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(lists[i]->menuAction()->isVisible(), i != off) << i;
        h.settings.SetBool(*switches[off], true);
        h.menu.pmHKPopup();
        EXPECT_TRUE(lists[off]->menuAction()->isVisible());
    }
}

TEST(QuickMenuTest, ChoosingAnEntryReportsItsId)
{
    REQUIRE_WIDGETS();
    MenuHarness h;
    h.Add(QStringLiteral("a"), 1, 0, true);
    const int b = h.Add(QStringLiteral("b"), 2, 0, true);
    h.Open();
    QSignalSpy chosen(&h.menu, &QuickMenu::entryChosen);
    h.menu.Favorites1()->actions().at(1)->trigger();
    ASSERT_EQ(chosen.count(), 1);
    EXPECT_EQ(chosen.at(0).at(0).toInt(), b);
}

// The quick paste with every step logged.
struct PasteHarness {
    ItemTable table;
    FakeKeyInjector keys;
    bool recall = false;
    std::vector<std::string> log;
    bool throwOnCopy = false;
    QuickPasteSteps steps;

    PasteHarness()
    {
        steps.clearSearch = [this] { log.push_back("clear"); };
        steps.copyBack = [this](int row) {
            log.push_back("copy " + std::to_string(table.Row(row).ID) + (recall ? " recall" : ""));
            if (throwOnCopy)
                throw std::runtime_error("unreadable");
        };
        steps.processEvents = [this] { log.push_back("events"); };
        steps.showFocusedItem = [this] { log.push_back("show"); };
        steps.keys = &keys;
        steps.recallFlag = &recall;
        keys.onPaste = [this] { log.push_back("paste"); };
    }

    int Add(const QString& caption)
    {
        ClipboardItem item;
        item.Caption = caption;
        return table.Row(table.Append(item)).ID;
    }
};

TEST(QuickMenuTest, PasteClearsSearchCopiesThenPastesOnce)
{
    PasteHarness h;
    h.Add(QStringLiteral("a"));
    const int b = h.Add(QStringLiteral("b"));
    EXPECT_TRUE(PasteQuickMenuItem(h.table, b, h.steps));
    const std::vector<std::string> expected = {"clear", "copy " + std::to_string(b) + " recall", "events", "paste", "show"};
    EXPECT_EQ(h.log, expected);
    EXPECT_EQ(h.keys.pastes, 1);
    EXPECT_FALSE(h.recall);
}

TEST(QuickMenuTest, PasteOfDeletedItemDoesNothing)
{
    PasteHarness h;
    const int a = h.Add(QStringLiteral("a"));
    h.Add(QStringLiteral("b"));
    h.table.Delete(h.table.RowOfId(a));
    EXPECT_FALSE(PasteQuickMenuItem(h.table, a, h.steps));
    EXPECT_EQ(h.log, (std::vector<std::string>{"clear"}));
    EXPECT_EQ(h.keys.pastes, 0);
}

TEST(QuickMenuTest, FailedCopyLowersRecallAndSendsNoPaste)
{
    PasteHarness h;
    const int a = h.Add(QStringLiteral("a"));
    h.throwOnCopy = true;
    EXPECT_THROW(PasteQuickMenuItem(h.table, a, h.steps), std::runtime_error);
    EXPECT_FALSE(h.recall);
    EXPECT_EQ(h.keys.pastes, 0);
    EXPECT_EQ(h.log, (std::vector<std::string>{"clear", "copy " + std::to_string(a) + " recall"}));
}

} // namespace
