#include "browse/GridTexts.h"

#include "browse/BrowseTestSupport.h"
#include "browse/GroupingModel.h"
#include "browse/ItemBrowser.h"
#include "browse/ResearchView.h"
#include "common/AppFolders.h"
#include "common/SettingsStore.h"
#include "common/Translation.h"
#include "store/TypeImageList.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>
#include <memory>

namespace {

// A browser over three items of today and yesterday, with a translator whose language file
// is written by the test.
struct GridHarness {
    QTemporaryDir home;
    AppFolders folders = AppFolders::ForHome(home.path());
    ItemTable table;
    TypeImageList typeImages;
    SettingsStore settings;
    Translator translator{settings, [this] { return folders.dataFolder; }};
    QStackedWidget grid;
    QStackedWidget preview;
    std::unique_ptr<ItemBrowser> browser;

    GridHarness()
    {
        QDir().mkpath(folders.tempFolder);
        QDir().mkpath(folders.versionsFolder);
        settings.SetDataFolderSource([this] { return folders.dataFolder; });
        SetTranslator(&translator);
        ClipboardItem first = DatedItem(QStringLiteral("alpha"), QStringLiteral("Editor"), 0, 1);
        first.ID = 1;
        ClipboardItem second = DatedItem(QStringLiteral("beta"), QStringLiteral("Editor"), Noon(kToday.addDays(-1)), 2);
        second.ID = 2;
        ClipboardItem third = DatedItem(QStringLiteral("gamma"), QStringLiteral("Shell"), 0, 3);
        third.ID = 3;
        table.Reset({first, second, third}, 4);
        browser = std::make_unique<ItemBrowser>(table, typeImages, settings, folders, nullptr, BrowserActions{}, &grid,
                                                &preview);
        browser->Research().SetToday(kToday);
        browser->ShowStartView();
    }
    ~GridHarness() { SetTranslator(nullptr); }

    void WriteLanguage(const QByteArray& text)
    {
        QFile file(folders.dataFolder + "Deutsch.clf");
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(text);
    }

    QString Caption(ItemColumn column) const
    {
        return browser->Research().Grid().model()->headerData(static_cast<int>(column), Qt::Horizontal).toString();
    }

    QStringList LastUsedChoices() const
    {
        QStringList texts;
        for (const ColumnFilters::Choice& choice : browser->Research().FilterChoices(ItemColumn::LastUsed))
            texts << choice.text;
        return texts;
    }
};

TEST(GridTexts, ANewLanguageShowsAtOnceAndASecondCallChangesNothing)
{
    LocaleScope locale{QLocale(QLocale::English, QLocale::UnitedKingdom)};
    GridHarness h;
    ASSERT_TRUE(QDir().mkpath(h.folders.dataFolder));
    EXPECT_EQ(h.browser->Research().FooterCountText(), "3 Items");
    EXPECT_EQ(h.Caption(ItemColumn::Caption), "Caption");

    h.WriteLanguage("[Strings]\nItems=Einträge\nCaption=Titel\nToday=Heute\nYesterday=Gestern\n"
                    // A text looked up twice would turn into this.
                    "Einträge=zweimal\nTitel=zweimal\nHeute=zweimal\n");
    h.settings.SetString(SettingKeys::Language, QStringLiteral("Deutsch"));
    QHeaderView* header = h.browser->Research().Grid().header();
    QSignalSpy captionsChanged(header->model(), &QAbstractItemModel::headerDataChanged);

    for (int pass = 0; pass < 2; ++pass) {
        TranslateGridTexts(*h.browser);
        EXPECT_EQ(captionsChanged.count(), pass + 1) << "the header is told to fetch its captions again";
        EXPECT_EQ(h.browser->Research().FooterCountText(), "3 Einträge") << pass;
        EXPECT_EQ(h.Caption(ItemColumn::Caption), "Titel") << pass;
        const QStringList choices = h.LastUsedChoices();
        EXPECT_TRUE(choices.contains("Heute")) << choices.join(", ").toStdString();
        EXPECT_TRUE(choices.contains("Gestern")) << choices.join(", ").toStdString();
        EXPECT_FALSE(choices.contains("zweimal"));
    }

    ASSERT_TRUE(h.browser->Research().GroupBy(ItemColumn::CopiedFrom));
    TranslateGridTexts(*h.browser);
    const QString title = h.browser->Research().Grouping().GroupTitle(0);
    EXPECT_TRUE(title.contains("Einträge)")) << title.toStdString();

    // Back to English: the grid's own texts follow at once.
    h.settings.SetString(SettingKeys::Language, QStringLiteral("English"));
    TranslateGridTexts(*h.browser);
    EXPECT_EQ(h.browser->Research().FooterCountText(), "3 Items");
    EXPECT_EQ(h.Caption(ItemColumn::Caption), "Caption");
}

} // namespace
