#include "app/fMain.h"
#include "browse/CardView.h"
#include "browse/GroupingModel.h"
#include "browse/ItemView.h"
#include "browse/ResearchView.h"
#include "browse/preview/PreviewPane.h"
#include "common/FileUtils.h"
#include "common/SettingsFile.h"
#include "common/SettingsStore.h"
#include "store/ItemStore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QTest>
#include <QTreeView>

#include "app/AppTestSupport.h"

namespace {

// A store of items copied a minute apart, the first one oldest, from two programs in turn.
void WriteStore(const AppTestHome& test, const QStringList& captions)
{
    ItemTable table;
    const ItemTime start = CurrentItemTime() - 3'600'000;
    for (qsizetype i = 0; i < captions.size(); ++i) {
        ClipboardItem item;
        item.Caption = captions[i];
        item.TheContent = captions[i] + QStringLiteral("\r\n");
        item.CopiedFrom = i % 2 == 0 ? QStringLiteral("Editor") : QStringLiteral("Terminal");
        item.LastUsed = start + i * 60'000;
        table.Append(item);
    }
    ASSERT_TRUE(QDir().mkpath(test.DataFolder()));
    QString error;
    ASSERT_TRUE(WriteItemStoreFile(table, test.DataFolder(), &error)) << error.toStdString();
}

std::unique_ptr<TfrmMain> OpenWindow(AppTestHome& test)
{
    auto window = std::make_unique<TfrmMain>(test.Path(), test.Executable(), test.Services());
    EXPECT_TRUE(window->FormCreate());
    window->resize(1200, 800);
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

// The caption of the record the shown view focuses; "" when none.
QString FocusedCaption(TfrmMain& window)
{
    const int row = window.Browser().ShownView().FocusedTableRow();
    return row < 0 ? QString() : window.ItemTableRef().Row(row).Caption;
}

// Focuses the record with that caption in the shown view.
bool Focus(TfrmMain& window, const QString& caption)
{
    ItemView& view = window.Browser().ShownView();
    for (int i = 0; i < view.RecordCount(); ++i) {
        view.FocusIndex(i);
        if (FocusedCaption(window) == caption) {
            window.Browser().ShowFocusedItem();
            return true;
        }
    }
    return false;
}


} // namespace

TEST(MainWindowEdits, TextTypedIntoAnOpenCellEditorIsKeptWhenTheWindowCloses)
{
    struct Case {
        const char* name;
        bool tableView;
        ItemColumn field;
    };
    const Case cases[] = {
        {"card Notes", false, ItemColumn::Notes},
        {"card Group", false, ItemColumn::Group},
        {"table Notes", true, ItemColumn::Notes},
        {"table Group", true, ItemColumn::Group},
    };
    for (const Case& c : cases) {
        AppTestHome test;
        WriteStore(test, {QStringLiteral("older"), QStringLiteral("newest")});
        auto window = OpenWindow(test);
        if (c.tableView)
            window->Browser().dxNavBar1ResearchClick(true);
        ASSERT_TRUE(Focus(*window, QStringLiteral("newest"))) << c.name;
        const std::int32_t id = window->ItemTableRef().Row(window->Browser().ShownView().FocusedTableRow()).ID;
        const QString typed = QStringLiteral("typed %1").arg(QString::fromUtf8(c.name));

        QWidget* editorHost = nullptr;
        if (c.tableView) {
            QTreeView& grid = window->Browser().Research().Grid();
            grid.edit(grid.currentIndex().siblingAtColumn(static_cast<int>(c.field)));
            editorHost = grid.viewport();
        } else {
            ASSERT_TRUE(window->Browser().Cards().EditField(window->Browser().Cards().FocusedIndex(), c.field));
            editorHost = window->Browser().Cards().List().viewport();
        }
        // The editor is typed into and left open: the window closes with it.
        QLineEdit* line = nullptr;
        if (c.field == ItemColumn::Group) {
            auto* combo = editorHost->findChild<QComboBox*>();
            ASSERT_NE(combo, nullptr) << c.name;
            line = combo->lineEdit();
        } else {
            line = editorHost->findChild<QLineEdit*>();
        }
        ASSERT_NE(line, nullptr) << c.name;
        line->selectAll();
        QTest::keyClicks(line, typed);
        window->Ui().Exit1->trigger();
        ASSERT_TRUE(window->FormCloseDone()) << c.name;
        window.reset();

        ItemTable saved;
        LoadItemStore(saved, test.DataFolder());
        const int row = saved.RowOfId(id);
        ASSERT_GE(row, 0) << c.name;
        const ClipboardItem& item = saved.Row(row);
        EXPECT_EQ((c.field == ItemColumn::Group ? item.Group : item.Notes).toStdString(), typed.toStdString())
            << c.name;
        if (c.field == ItemColumn::Group) {
            SettingsStore settings;
            settings.SetFromFileLines(LoadSettingsText(test.DataFolder() + QLatin1String(kSettingsFileName)));
            EXPECT_EQ(settings.List(SettingKeys::Groups).value(0).toStdString(), typed.toStdString())
                << c.name << ": the group list knows it";
        }
    }
}

TEST(MainWindowEdits, GroupsOfASavedGroupedLayoutStartClosed)
{
    AppTestHome test;
    WriteStore(test, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    {
        auto window = OpenWindow(test);
        window->Browser().dxNavBar1ResearchClick(true);
        ASSERT_TRUE(window->Browser().Research().GroupBy(ItemColumn::CopiedFrom));
        window->Ui().dxNavBar1SaveLayout->trigger();
        window->Ui().Exit1->trigger();
        ASSERT_TRUE(window->FormCloseDone());
    }

    auto window = OpenWindow(test);
    ASSERT_EQ(window->Browser().ShownLevel(), ItemBrowser::Level::Research);
    ResearchView& view = window->Browser().Research();
    ASSERT_EQ(view.GroupColumn(), ItemColumn::CopiedFrom);
    GroupingModel& grouping = view.Grouping();
    grouping.Flush();
    ASSERT_EQ(grouping.GroupCount(), 2);
    for (int group = 0; group < grouping.GroupCount(); ++group) {
        EXPECT_FALSE(view.Grid().isExpanded(grouping.index(group, 0))) << grouping.GroupTitle(group).toStdString();
    }
    EXPECT_TRUE(view.FocusedIsGroupRow()) << "the first row, a group row, has the focus";
    EXPECT_EQ(view.Grid().currentIndex().row(), 0);
    EXPECT_FALSE(view.Grid().currentIndex().parent().isValid());
    EXPECT_EQ(window->Browser().Preview().CurrentViewer(), PreviewPane::Viewer::None);

    // Opening a group by hand still works, and its records show.
    view.Grid().expand(grouping.index(1, 0));
    EXPECT_TRUE(view.Grid().isExpanded(grouping.index(1, 0)));
}

TEST(MainWindowEdits, CaptureKeepsTheTableViewOnItsItemAndTakesTheCardViewToTheNewest)
{
    AppTestHome test;
    WriteStore(test, {QStringLiteral("a first"), QStringLiteral("b second"), QStringLiteral("c third"),
                      QStringLiteral("d fourth")});
    auto window = OpenWindow(test);
    ItemTable& table = window->ItemTableRef();
    ClipboardWatcher* watcher = window->Watcher();
    ASSERT_NE(watcher, nullptr);

    // The table view, sorted by caption; the user works on the third row.
    window->Browser().dxNavBar1ResearchClick(true);
    window->Browser().Research().Grid().sortByColumn(static_cast<int>(ItemColumn::Caption), Qt::AscendingOrder);
    ASSERT_TRUE(Focus(*window, QStringLiteral("c third")));
    ASSERT_EQ(window->Browser().ShownView().FocusedIndex(), 2);
    const std::int32_t focusedId = table.Row(window->Browser().ShownView().FocusedTableRow()).ID;

    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const Step steps[] = {
        // The program's own copy back of the focused item, seen again by the watcher.
        {"own copy back", [&] {
             table.SetCurrentRow(table.RowOfId(focusedId));
             watcher->TouchCurrentItem(true);
         }},
        // A new copy from another program lands before the focused row in this order.
        {"new item", [&] {
             ClipboardItem item;
             item.Caption = item.TheContent = QStringLiteral("a new one");
             item.LastUsed = CurrentItemTime();
             table.Append(item);
         }},
    };
    for (const Step& step : steps) {
        step.change();
        emit watcher->captureFinished();
        ItemView& view = window->Browser().ShownView();
        ASSERT_GE(view.FocusedTableRow(), 0) << step.name;
        EXPECT_EQ(table.Row(view.FocusedTableRow()).ID, focusedId) << step.name;
        EXPECT_EQ(view.SelectedTableRows(), (QList<int>{table.RowOfId(focusedId)})) << step.name;
        EXPECT_EQ(window->Browser().Preview().ShownItem().ID, focusedId) << step.name;
    }

    // The card view, newest first, goes to its first card.
    window->Browser().dxNavBar1DefaultClick(true);
    ASSERT_TRUE(Focus(*window, QStringLiteral("b second")));
    ClipboardItem newest;
    newest.Caption = newest.TheContent = QStringLiteral("newest of all");
    newest.LastUsed = CurrentItemTime() + 60'000;
    table.Append(newest);
    emit watcher->captureFinished();
    EXPECT_EQ(window->Browser().ShownView().FocusedIndex(), 0);
    EXPECT_EQ(FocusedCaption(*window), QStringLiteral("newest of all"));
    EXPECT_EQ(window->Browser().Preview().ShownItem().Caption, QStringLiteral("newest of all"));
}

TEST(MainWindowEdits, ItemMenuLooksAtEverySelectedRowForGroupRows)
{
    AppTestHome test;
    WriteStore(test, {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")});
    auto window = OpenWindow(test);
    window->Browser().dxNavBar1ResearchClick(true);
    ResearchView& view = window->Browser().Research();
    ASSERT_TRUE(view.GroupBy(ItemColumn::CopiedFrom));
    QMenu* menu = window->Ui().pmItem;

    struct Case {
        const char* name;
        bool withGroupRow;
    };
    for (const Case& c : {Case{"records only", false}, Case{"a group row besides the focused record", true}}) {
        view.FocusIndex(1);
        ASSERT_FALSE(view.FocusedIsGroupRow());
        if (c.withGroupRow) {
            view.Grid().selectionModel()->select(view.Grouping().index(0, 0),
                                                 QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
        emit menu->aboutToShow();
        EXPECT_EQ(window->Ui().SetGroupName1->isEnabled(), !c.withGroupRow) << c.name;
        EXPECT_EQ(window->Ui().Protect1->isEnabled(), !c.withGroupRow) << c.name;
        EXPECT_EQ(window->Ui().Unprotect1->isEnabled(), !c.withGroupRow) << c.name;
    }
}
