/*
 * Checks how texts are translated through a file named after the language, with the ending .clf,
 * in the data folder. The fixture gives one Translator a settings store and a callback for the
 * folder; a test changes the language, the file or the folder and then expects the next Translate
 * call to follow. A text without a usable entry comes back as itself. The free Translate function
 * goes through a translator installed for the whole program, which the fixture takes out again
 * after each test.
 */
#include "common/Translation.h"

#include "common/FileUtils.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

namespace {

QByteArray Encoded(QStringConverter::Encoding encoding, const QString& text)
{
    // The encoder writes no byte order mark unless it is asked to, so the cases that need one put
    // it in front themselves.
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

class TranslationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        // The slash at the end is needed, since file names are appended to this string directly.
        m_dataFolder = m_dir.path() + "/data/";
        ASSERT_TRUE(QDir().mkpath(m_dataFolder));
    }
    // Runs even when an ASSERT ended the test early. Without it the program-wide translator could
    // still point at m_translator after the fixture is destroyed.
    void TearDown() override { SetTranslator(nullptr); }

    void UseLanguage(const QString& language) { m_settings.SetString(SettingKeys::Language, language); }

    // Rewrites the file in place, as an editor would.
    void WriteLanguageText(const QString& language, const QString& text)
    {
        const QByteArray bytes = text.toUtf8();
        QFile file(m_dataFolder + language + ".clf");
        // An ASSERT in a helper returns only from the helper: the calling test is marked as failed
        // but runs on.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    QTemporaryDir m_dir;
    QString m_dataFolder;
    SettingsStore m_settings;
    // The callback reads m_dataFolder at the time of the call. It has to, because the member is
    // still empty when the translator is built, SetUp fills it later, and one test switches it
    // halfway. Being declared last, the translator is also destroyed before the settings and the
    // folder name.
    Translator m_translator{m_settings, [this] { return m_dataFolder; }};
};

TEST_F(TranslationTest, EnglishNeverReadsALanguageFile)
{
    WriteLanguageText("English", "[Strings]\nHello=Hi there\n");
    const QString longText(3000, u'x');
    for (const char* language : {"", "English"}) {
        // For the empty name the setting is not written at all, so that pass covers a store in
        // which no language was ever chosen.
        if (*language)
            UseLanguage(language);
        EXPECT_EQ(m_translator.Translate("Hello"), "Hello") << language;
        // A language file in use would cut this.
        EXPECT_EQ(m_translator.Translate(longText), longText) << language;
    }
    // The comparison is exact: "english" is just another language.
    WriteLanguageText("english", "[Strings]\nHello=Hi there\n");
    UseLanguage("english");
    EXPECT_EQ(m_translator.Translate("Hello"), "Hi there");
}

struct LookupCase {
    const char* name;
    QString text;
    QString expected;
};

// One file holds all the traps, so each case also shows that the lines around its entry did no
// harm. The section name matches despite its blanks and lower case, and reading stops at the next
// section: Save stands under [More] and under a second [Strings], yet comes back untranslated.
TEST_F(TranslationTest, LooksUpTheStringsSection)
{
    WriteLanguageText("Deutsch",
                      "; comment=Kommentar\n"
                      "[Other]\nOpen=Falsch\n"
                      "[ strings ]\n"
                      "  Open File  =   Datei öffnen  \n"
                      "Double=\"In Anführungszeichen\"\n"
                      "Single='Einfach'\n"
                      "Mixed=\"Gemischt'\n"
                      "Lone=\"\n"
                      "Close=Schließen\n"
                      "close=Zweiter Eintrag\n"
                      "; Delete=Löschen\n"
                      "Empty=\n"
                      "no equals sign here\n"
                      "[More]\nSave=Falsch\n"
                      "[Strings]\nSave=Also wrong: only the first Strings section counts\n");
    UseLanguage("Deutsch");
    // Keys are compared without regard to case and the first match counts, so "CLOSE" finds
    // Close=Schließen and never reaches close=Zweiter Eintrag. Blanks are trimmed in the file but
    // line ends are not trimmed from the text asked for: "Open File\n" must not find the entry for
    // "Open File". Quotes go only as a matching pair.
    const LookupCase cases[] = {
        {"blanks around key and value", "Open File", "Datei öffnen"},
        {"double quotes removed", "Double", "In Anführungszeichen"},
        {"single quotes removed", "Single", "Einfach"},
        {"unmatched quotes kept", "Mixed", "\"Gemischt'"},
        {"a lone quote is kept", "Lone", "\""},
        {"key ignores case, first entry wins", "CLOSE", "Schließen"},
        {"same entry for other case", "close", "Schließen"},
        {"commented entry", "Delete", "Delete"},
        {"empty translation", "Empty", ""},
        {"other section", "Open", "Open"},
        {"later sections", "Save", "Save"},
        {"no entry", "Unknown text", "Unknown text"},
        {"text with equals sign", "Open File=Datei öffnen", "Open File=Datei öffnen"},
        {"text with line feed", "Open File\n", "Open File\n"},
        {"text with carriage return", "\rOpen File", "\rOpen File"},
    };
    for (const LookupCase& c : cases)
        EXPECT_EQ(m_translator.Translate(c.text), c.expected) << c.name;
}

struct EncodingCase {
    const char* name;
    QByteArray bytes;
};

TEST_F(TranslationTest, ReadsTheFileByItsByteOrderMark)
{
    // Greek letters lie outside Latin-1, so a file decoded in the wrong way cannot give the
    // expected word by luck.
    const QString text = QStringLiteral("[Strings]\r\nYes=Ναι\r\n");
    const EncodingCase cases[] = {
        {"UTF-16 LE", QByteArray("\xFF\xFE", 2) + Encoded(QStringConverter::Utf16LE, text)},
        {"UTF-16 BE", QByteArray("\xFE\xFF", 2) + Encoded(QStringConverter::Utf16BE, text)},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-8 without mark", text.toUtf8()},
    };
    UseLanguage("Greek");
    for (const EncodingCase& c : cases) {
        // A new file each time, so the change is seen even within one clock tick.
        ASSERT_TRUE(WriteFileAtomically(m_dataFolder + "Greek.clf", c.bytes));
        EXPECT_EQ(m_translator.Translate("Yes"), QStringLiteral("Ναι")) << c.name;
    }
}

TEST_F(TranslationTest, MissingOrUnreadableFileLeavesTextsAlone)
{
    const QString longText(3000, u'x');
    UseLanguage("Klingon");
    EXPECT_EQ(m_translator.Translate("Hello"), "Hello");
    EXPECT_EQ(m_translator.Translate(longText), longText);

    // A folder in the place of the file: the path exists but cannot be read as a language file.
    // The long text must come back uncut, which shows that a failed load does not count as a file
    // in use.
    ASSERT_TRUE(QDir().mkpath(m_dataFolder + "Folder.clf"));
    UseLanguage("Folder");
    EXPECT_EQ(m_translator.Translate(longText), longText);
}

TEST_F(TranslationTest, OnlyAPlainLanguageNamePicksAFile)
{
    // A language file outside the data folder must not be reachable through the name.
    QFile outside(m_dir.path() + "/Outside.clf");
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("[Strings]\nHello=Hacked\n");
    outside.close();
    // Simply joined to the data folder, the first name would give data/../Outside.clf, which is
    // exactly the file written above.
    for (const char* language : {"../Outside", "..", "sub/../../Outside"}) {
        UseLanguage(language);
        EXPECT_EQ(m_translator.Translate("Hello"), "Hello") << language;
    }
}

// The cut applies to a translation found in the file as well as to a text that has no entry. The
// limit itself is allowed: 2047 characters pass whole, while 3000 are cut to the first 2047.
TEST_F(TranslationTest, TextsAreAtMost2047CharactersWhileAFileIsInUse)
{
    const QString longValue(3000, u'v');
    const QString longText(3000, u't');
    WriteLanguageText("Long", "[Strings]\nKey=" + longValue + "\n");
    UseLanguage("Long");
    EXPECT_EQ(m_translator.Translate("Key"), longValue.left(2047));
    EXPECT_EQ(m_translator.Translate(longText), longText.left(2047));
    EXPECT_EQ(m_translator.Translate(QString(2047, u't')), QString(2047, u't'));
    // Never a key, so never touched.
    EXPECT_EQ(m_translator.Translate(longText + "="), longText + "=");
}

TEST_F(TranslationTest, NextLookupSeesChangedFileLanguageAndFolder)
{
    UseLanguage("Dansk");
    // Asked before the file exists, so the translator must not remember for good that there was
    // none.
    EXPECT_EQ(m_translator.Translate("Yes"), "Yes");

    WriteLanguageText("Dansk", "[Strings]\nYes=Ja\n");
    EXPECT_EQ(m_translator.Translate("Yes"), "Ja") << "file appeared";

    // Rewritten in place with a different size, then replaced with the same size.
    WriteLanguageText("Dansk", "[Strings]\nYes=Jo da\n");
    EXPECT_EQ(m_translator.Translate("Yes"), "Jo da") << "rewritten in place";
    // "Jo da" and "Ja ja" are equally long, so the size of the file cannot give the change away;
    // the replacement must be noticed by something else.
    ASSERT_TRUE(WriteFileAtomically(m_dataFolder + "Dansk.clf", "[Strings]\nYes=Ja ja\n"));
    EXPECT_EQ(m_translator.Translate("Yes"), "Ja ja") << "replaced";

    WriteLanguageText("Svenska", "[Strings]\nYes=Javisst\n");
    UseLanguage("Svenska");
    EXPECT_EQ(m_translator.Translate("Yes"), "Javisst") << "language changed";

    const QString otherFolder = m_dir.path() + "/other/";
    ASSERT_TRUE(QDir().mkpath(otherFolder));
    ASSERT_TRUE(WriteFileAtomically(otherFolder + "Svenska.clf", "[Strings]\nYes=Ja, absolut\n"));
    // Language and file name stay the same here, so the folder has to be part of what the
    // translator compares.
    m_dataFolder = otherFolder;
    EXPECT_EQ(m_translator.Translate("Yes"), "Ja, absolut") << "data folder changed";

    ASSERT_TRUE(QFile::remove(otherFolder + "Svenska.clf"));
    EXPECT_EQ(m_translator.Translate("Yes"), "Yes") << "file removed";
}

struct RewordedCase {
    const char* name;
    // The content of the language file, not its name.
    const char* file;
    const char* text;
    const char* expected;
};

// A text that was reworded is looked up under its new wording first and then under its former one,
// so language files written earlier keep working. The wording decides, not the place in the file:
// with Shell changes=Alt above file CHANGES=Neu, "File changes" gives Neu. When both are missing,
// the new text is shown, not the former one.
TEST_F(TranslationTest, RewordedTextsFallBackToTheFormerWording)
{
    const RewordedCase cases[] = {
        {"older file, former wording", "[Strings]\nShell changes=Shell-Änderungen\n", "File changes",
         "Shell-Änderungen"},
        {"newer file, new wording", "[Strings]\nFile changes=Dateiänderungen\n", "File changes", "Dateiänderungen"},
        {"both: the new wording wins", "[Strings]\nShell changes=Alt\nfile CHANGES=Neu\n", "File changes", "Neu"},
        {"autostart, former wording", "[Strings]\nI want the application to start with Windows=Autostart\n",
         "Start Tuck.in when I log in", "Autostart"},
        {"taskbar, former wording", "[Strings]\nShow Taskbar entry=In der Taskleiste\n", "Show in the taskbar",
         "In der Taskleiste"},
        {"neither wording", "[Strings]\nYes=Ja\n", "File changes", "File changes"},
        // Only the new text falls back: the former one is translated as itself.
        {"the former text asks for itself only", "[Strings]\nFile changes=Neu\n", "Shell changes", "Shell changes"},
    };
    int file = 0;
    for (const RewordedCase& c : cases) {
        // A file of its own per case: a rewrite within the clock's resolution could go unseen.
        const QString language = QStringLiteral("Deutsch%1").arg(++file);
        WriteLanguageText(language, QString::fromUtf8(c.file));
        UseLanguage(language);
        EXPECT_EQ(m_translator.Translate(QString::fromUtf8(c.text)), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(TranslationTest, FreeFunctionUsesTheInstalledTranslator)
{
    WriteLanguageText("Dansk", "[Strings]\nYes=Ja\n");
    UseLanguage("Dansk");
    EXPECT_EQ(Translate("Yes"), "Yes");
    // Only the address is handed over; the fixture still owns the translator and must uninstall it
    // before it goes.
    SetTranslator(&m_translator);
    EXPECT_EQ(Translate("Yes"), "Ja");
    SetTranslator(nullptr);
    EXPECT_EQ(Translate("Yes"), "Yes");
}

} // namespace
