#include "platform/x11/QtShellIcons.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QMimeDatabase>
#include <QTemporaryDir>

namespace {

constexpr int kSide = 24;
const QRgb kTextColour = qRgb(0, 170, 0);
const QRgb kProgramColour = qRgb(220, 0, 0);
const QRgb kPdfColour = qRgb(0, 0, 220);
const QRgb kUnknownTypeColour = qRgb(120, 120, 120);

// A small icon theme in a temporary folder, current while the object lives; the machine's own
// themes differ from one installation to the next.
class TemporaryIconTheme {
public:
    explicit TemporaryIconTheme(const QList<std::pair<QString, QRgb>>& icons)
        : m_oldName(QIcon::themeName())
        , m_oldSearchPaths(QIcon::themeSearchPaths())
    {
        const QString root = m_dir.filePath(QStringLiteral("TuckinTestTheme"));
        const QString folder = root + QStringLiteral("/24x24/mimetypes");
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile index(root + QStringLiteral("/index.theme"));
        EXPECT_TRUE(index.open(QIODevice::WriteOnly));
        index.write("[Icon Theme]\nName=Test\nDirectories=24x24/mimetypes\n\n"
                    "[24x24/mimetypes]\nSize=24\nType=Fixed\n");
        index.close();
        for (const auto& [name, colour] : icons) {
            QImage image(kSide, kSide, QImage::Format_ARGB32);
            image.fill(colour);
            EXPECT_TRUE(image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
        }
        QIcon::setThemeSearchPaths({m_dir.path()});
        QIcon::setThemeName(QStringLiteral("TuckinTestTheme"));
    }
    ~TemporaryIconTheme()
    {
        QIcon::setThemeSearchPaths(m_oldSearchPaths);
        QIcon::setThemeName(m_oldName);
    }
    TemporaryIconTheme(const TemporaryIconTheme&) = delete;
    TemporaryIconTheme& operator=(const TemporaryIconTheme&) = delete;

private:
    QTemporaryDir m_dir;
    QString m_oldName;
    QStringList m_oldSearchPaths;
};

QString GenericIconOf(const char* mimeName)
{
    return QMimeDatabase().mimeTypeForName(QLatin1String(mimeName)).genericIconName();
}

void WriteFile(const QString& path, const QByteArray& bytes, QFile::Permissions permissions)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
    file.close();
    ASSERT_TRUE(file.setPermissions(permissions));
}

QRgb Middle(const QImage& image)
{
    return image.pixel(kSide / 2, kSide / 2);
}

const QFile::Permissions kReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
const QFile::Permissions kRunnable = kReadable | QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;

} // namespace

TEST(QtShellIcons, FileIconComesFromItsTypeOrIsTheProgramIcon)
{
    // Only generic names for text: the lookup must fall back from "text-plain".
    const TemporaryIconTheme theme({
        {GenericIconOf("text/plain"), kTextColour},
        {QStringLiteral("application-x-executable"), kProgramColour},
    });
    QTemporaryDir dir;
    struct FileCase {
        const char* name;
        QByteArray content;
        QFile::Permissions permissions;
        bool isProgram;
    };
    const FileCase cases[] = {
        {"notes.txt", "plain words\n", kReadable, false},
        {"todo.txt", "runnable bit alone makes no program\n", kRunnable, false},
        {"run", "#!/bin/sh\necho hello\n", kRunnable, true},
        {"run.sh", "#!/bin/sh\necho hello\n", kReadable, false},
    };
    QtShellIcons icons;
    for (const FileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        WriteFile(path, c.content, c.permissions);
        const QImage icon = icons.IconForFile(path);
        ASSERT_EQ(icon.size(), QSize(kSide, kSide));
        if (c.isProgram) {
            EXPECT_EQ(Middle(icon), kProgramColour);
        } else {
            EXPECT_NE(Middle(icon), kProgramColour);
        }
        if (QByteArray(c.name).endsWith(".txt")) {
            EXPECT_EQ(Middle(icon), kTextColour);
        }
    }

    // A compiled program, as the system has them.
    const QString program = dir.filePath(QStringLiteral("true-copy"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/true"), program));
    ASSERT_TRUE(QFile::setPermissions(program, kRunnable));
    EXPECT_EQ(Middle(icons.IconForFile(program)), kProgramColour);
}

TEST(QtShellIcons, ExtensionIconComesFromTheTypeOrItsGenericIcon)
{
    const QMimeType unknown = QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream"));
    struct ExtensionCase {
        const char* extension;
        bool themeKnowsUnknownTypes;
        QRgb expected; // 0: no icon
    };
    const ExtensionCase cases[] = {
        {".pdf", false, kPdfColour},
        {".pdf", true, kPdfColour},
        {".no-such-type", true, kUnknownTypeColour},
        {"", true, kUnknownTypeColour},
        {"", false, 0},
        {".no-such-type", false, 0},
    };
    QtShellIcons icons;
    for (const ExtensionCase& c : cases) {
        SCOPED_TRACE(std::string(c.extension) + (c.themeKnowsUnknownTypes ? " with" : " without")
                     + " an icon for unknown types");
        QList<std::pair<QString, QRgb>> themeIcons = {{QStringLiteral("application-pdf"), kPdfColour}};
        if (c.themeKnowsUnknownTypes)
            themeIcons.append({unknown.genericIconName(), kUnknownTypeColour});
        const TemporaryIconTheme theme(themeIcons);
        const QImage icon = icons.IconForExtension(QString::fromUtf8(c.extension));
        if (c.expected == 0) {
            EXPECT_TRUE(icon.isNull());
        } else {
            ASSERT_EQ(icon.size(), QSize(kSide, kSide));
            EXPECT_EQ(Middle(icon), c.expected);
        }
    }
}

TEST(QtShellIcons, MachineThemeAnswersAsItsIconsAllow)
{
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("notes.txt"));
    WriteFile(text, "plain words\n", kReadable);
    QtShellIcons icons;

    // The widget style's file icon stands in where the theme has none.
    EXPECT_EQ(icons.IconForFile(text).size(), QSize(kSide, kSide));

    const QMimeType pdf = QMimeDatabase().mimeTypeForName(QStringLiteral("application/pdf"));
    const bool themeHasPdf = QIcon::hasThemeIcon(pdf.iconName()) || QIcon::hasThemeIcon(pdf.genericIconName());
    const QImage pdfIcon = icons.IconForExtension(QStringLiteral(".pdf"));
    EXPECT_EQ(!pdfIcon.isNull(), themeHasPdf) << "theme " << QIcon::themeName().toStdString();
    if (themeHasPdf) {
        EXPECT_EQ(pdfIcon.size(), QSize(kSide, kSide));
    }
}

TEST(QtShellIcons, OddQuestionsGetNoIconOrAProperOne)
{
    QTemporaryDir dir;
    QtShellIcons icons;
    EXPECT_TRUE(icons.IconForFile(QString()).isNull());
    EXPECT_TRUE(icons.IconForFile(dir.filePath(QStringLiteral("missing.txt"))).isNull());

    const auto nullOrFullSize = [](const QImage& image) {
        return image.isNull() || image.size() == QSize(kSide, kSide);
    };
    EXPECT_TRUE(nullOrFullSize(icons.IconForFile(dir.path())));
    for (const char* extension : {"", ".", "..", "pdf", ".a/b", ".\xc3\xa9t\xc3\xa9", ".tar.gz", ". "}) {
        EXPECT_TRUE(nullOrFullSize(icons.IconForExtension(QString::fromUtf8(extension)))) << extension;
    }
}
