/*
 * Runs TranslateForm over a window of many Qt controls and checks which texts change and which
 * stay. Each test names a language in the settings store, builds a fresh sample window, translates
 * it and reads the widgets back. The fixture writes a small language file to a temporary data
 * folder and registers a translator built on that store and folder. The language has to be set
 * before TranslateForm is called.
 */
#include "settings/FormTranslation.h"

#include "common/SettingsStore.h"
#include "common/Translation.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeWidget>

namespace {

// A dialog of every kind of control that carries fixed texts, plus the user's own texts.
struct SampleWindow {
    // Declared first because members are initialised in this order and the widgets below take its
    // address as parent. The window owns them, so they need no delete of their own.
    QDialog window;
    QGroupBox* group = new QGroupBox(QStringLiteral("Limits"), &window);
    QCheckBox* check = new QCheckBox(QStringLiteral("Show icons in Sidebar"), group);
    QLabel* label = new QLabel(QStringLiteral("My name is:"), &window);
    QLabel* greeting = new QLabel(QStringLiteral("Limits"), &window); // the user's own words
    QLineEdit* name = new QLineEdit(&window);
    QComboBox* modifiers = new QComboBox(&window);
    QComboBox* history = new QComboBox(&window);
    QSpinBox* size = new QSpinBox(&window);
    QListWidget* list = new QListWidget(&window);
    QTreeWidget* tree = new QTreeWidget(&window);
    QTableView* table = new QTableView(&window);
    QStandardItemModel* tableModel = new QStandardItemModel(0, 2, &window);
    QTabWidget* tabs = new QTabWidget(&window);
    QMenu* menu = new QMenu(QStringLiteral("Views"), &window);
    QAction* action = menu->addAction(QStringLiteral("Limits"));

    SampleWindow()
    {
        window.setWindowTitle(QStringLiteral("Settings"));
        check->setToolTip(QStringLiteral("Limits"));
        // The label holds the same word as the group title, which has an entry in the language
        // file, so only this property keeps it from becoming "Boundaries".
        greeting->setProperty(kUserTextProperty, true);
        name->setText(QStringLiteral("Limits"));
        name->setPlaceholderText(QStringLiteral("My name is:"));
        // Three cases in one list: an empty entry, one with a translation and one without.
        modifiers->addItems({QString(), QStringLiteral("CTRL"), QStringLiteral("ALT")});
        history->setEditable(true);
        history->addItem(QStringLiteral("CTRL"));
        size->setSuffix(QStringLiteral("px"));
        size->setValue(10);
        list->addItems({QStringLiteral("CTRL"), QStringLiteral("Elsewhere")});
        tree->setHeaderLabels({QStringLiteral("Limits"), QStringLiteral("Views")});
        // The tree takes ownership of the item.
        tree->addTopLevelItem(new QTreeWidgetItem(QStringList{QStringLiteral("CTRL"), QStringLiteral("x")}));
        tableModel->setHorizontalHeaderLabels({QStringLiteral("Views"), QString()});
        table->setModel(tableModel);
        tabs->addTab(new QWidget, QStringLiteral("Views"));
        tabs->setTabToolTip(0, QStringLiteral("Limits"));
    }
};

class FormTranslationTest : public ::testing::Test {
protected:
    // A failed ASSERT here makes googletest skip the test body, but TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_dataFolder = m_dir.path() + "/data/";
        ASSERT_TRUE(QDir().mkpath(m_dataFolder));
        QFile file(m_dataFolder + "Pirate.clf");
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Keys are the exact English texts, so "My name is:" keeps its colon. "Limits" gives
        // "Boundaries"; looking that up again would give "Twice" and fail the checks. "ALT" and
        // "Elsewhere" have no entry and must come back unchanged.
        file.write("[Strings]\n"
                   "Settings=Riggin'\n"
                   "Limits=Boundaries\n"
                   "Show icons in Sidebar=Show pictures aside\n"
                   "My name is:=They call me:\n"
                   "CTRL=STRG\n"
                   "Views=Spyglass\n"
                   "px=pt\n"
                   // A second lookup of a translated text must not reach this.
                   "Boundaries=Twice\n"
                   "Spyglass=Twice\n");
        // Closing flushes the buffered text to disk, where the translator can read it.
        file.close();
        SetTranslator(&m_translator);
    }
    // The registered translator is a member of the fixture, so the pointer is cleared before the
    // fixture is destroyed.
    void TearDown() override { SetTranslator(nullptr); }

    // The name goes in without its extension: "Pirate" stands for Pirate.clf.
    void UseLanguage(const QString& language) { m_settings.SetString(SettingKeys::Language, language); }

    QTemporaryDir m_dir;
    QString m_dataFolder;
    SettingsStore m_settings;
    // Declared after m_settings, which its constructor takes. The lambda reads m_dataFolder when
    // it is called, so it sees the path that SetUp fills in later.
    Translator m_translator{m_settings, [this] { return m_dataFolder; }};
};

TEST_F(FormTranslationTest, EveryFixedTextOfTheWindowIsTranslatedOnce)
{
    UseLanguage("Pirate");
    SampleWindow sample;
    TranslateForm(&sample.window, &m_settings);

    EXPECT_EQ(sample.window.windowTitle(), "Riggin'");
    EXPECT_EQ(sample.group->title(), "Boundaries");
    EXPECT_EQ(sample.check->text(), "Show pictures aside");
    EXPECT_EQ(sample.check->toolTip(), "Boundaries");
    EXPECT_EQ(sample.label->text(), "They call me:");
    EXPECT_EQ(sample.name->placeholderText(), "They call me:");
    EXPECT_EQ(sample.size->suffix(), "pt");
    EXPECT_EQ(sample.menu->title(), "Spyglass");
    // Each text is looked up once: the menu's own action is not translated a second time.
    EXPECT_EQ(sample.menu->menuAction()->text(), "Spyglass");
    EXPECT_EQ(sample.action->text(), "Boundaries");
    EXPECT_EQ(sample.tabs->tabText(0), "Spyglass");
    EXPECT_EQ(sample.tabs->tabToolTip(0), "Boundaries");
    EXPECT_EQ(sample.list->item(0)->text(), "STRG");
    EXPECT_EQ(sample.list->item(1)->text(), "Elsewhere");
    EXPECT_EQ(sample.tree->headerItem()->text(0), "Boundaries");
    EXPECT_EQ(sample.tree->headerItem()->text(1), "Spyglass");
    EXPECT_EQ(sample.tree->topLevelItem(0)->text(0), "STRG");
    EXPECT_EQ(sample.tableModel->horizontalHeaderItem(0)->text(), "Spyglass");
    // An empty caption stays empty.
    EXPECT_EQ(sample.tableModel->horizontalHeaderItem(1)->text(), "");
}

TEST_F(FormTranslationTest, AFixedListShowsTranslationsButKeepsItsEnglishValues)
{
    UseLanguage("Pirate");
    SampleWindow sample;
    // Index 1 is "CTRL", picked before the pass, so currentData below must still give the English
    // value although "STRG" is shown.
    sample.modifiers->setCurrentIndex(1);
    TranslateForm(&sample.window, &m_settings);

    const struct {
        int index;
        const char* shown;
        const char* value;
    } entries[] = {{0, "", ""}, {1, "STRG", "CTRL"}, {2, "ALT", "ALT"}};
    for (const auto& entry : entries) {
        EXPECT_EQ(sample.modifiers->itemText(entry.index), entry.shown) << entry.index;
        EXPECT_EQ(sample.modifiers->itemData(entry.index, Qt::UserRole).toString(), entry.value) << entry.index;
    }
    EXPECT_EQ(sample.modifiers->currentData(Qt::UserRole).toString(), "CTRL");

    // Data the window set itself is left alone.
    QComboBox formats(&sample.window);
    // The box sits on the stack with the window as parent. Being declared after sample, it is
    // destroyed first and leaves the window's children, so it is not deleted twice.
    formats.addItem(QStringLiteral("CTRL"), QStringLiteral("stored-value"));
    // On this second pass the first box already shows "STRG". Storing the shown text as the value
    // now would lose "CTRL".
    TranslateForm(&sample.window, &m_settings);
    EXPECT_EQ(formats.itemText(0), "STRG");
    EXPECT_EQ(formats.itemData(0, Qt::UserRole).toString(), "stored-value");
    // After a second pass the value is still the English one.
    EXPECT_EQ(sample.modifiers->itemData(1, Qt::UserRole).toString(), "CTRL");
}

TEST_F(FormTranslationTest, TheUsersOwnTextsStayAsTyped)
{
    UseLanguage("Pirate");
    SampleWindow sample;
    // Typed into the edit field without adding an item, so the typed text and the item "CTRL" are
    // checked separately below.
    sample.history->setEditText(QStringLiteral("Limits"));
    for (int pass = 0; pass < 2; ++pass) {
        TranslateForm(&sample.window, &m_settings);
        EXPECT_EQ(sample.name->text(), "Limits") << pass;
        EXPECT_EQ(sample.greeting->text(), "Limits") << pass;
        EXPECT_EQ(sample.history->currentText(), "Limits") << pass;
        EXPECT_EQ(sample.history->itemText(0), "CTRL") << pass;
        // QSpinBox::text() includes the suffix. The first pass turns "px" into "pt", and the
        // second finds no entry for "pt", so both give "10pt".
        EXPECT_EQ(sample.size->text(), "10pt") << pass;
    }
}

TEST_F(FormTranslationTest, EnglishOrNoFileLeavesEveryTextAsItIs)
{
    // Only Pirate.clf exists, so "Klingon" covers a chosen language whose file is absent.
    for (const char* language : {"English", "Klingon"}) {
        UseLanguage(language);
        SampleWindow sample;
        TranslateForm(&sample.window, &m_settings);
        EXPECT_EQ(sample.window.windowTitle(), "Settings") << language;
        EXPECT_EQ(sample.group->title(), "Limits") << language;
        EXPECT_EQ(sample.modifiers->itemText(1), "CTRL") << language;
        EXPECT_EQ(sample.list->item(0)->text(), "CTRL") << language;
    }
}

} // namespace
