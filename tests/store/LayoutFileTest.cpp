/*
 * Saves a grid layout, reads the raw file and restores it, showing that the bytes on disk differ
 * from the layout yet keep its length and decipher to it.
 */
#include "common/AppFolders.h"
#include "common/FileUtils.h"
#include "common/StmCipher.h"
#include "store/LayoutFile.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

TEST(LayoutFile, LayoutBytesComeBackAndAreEncipheredOnDisk)
{
    QTemporaryDir dir;
    EXPECT_FALSE(RestoreGridLayout(dir.path()).has_value()) << "no file: the designed layout stays";

    const QByteArray layout("columns=Caption,LastUsed;widths=200,120;sort=LastUsed desc");
    ASSERT_TRUE(SaveGridLayout(dir.path(), layout));
    QByteArray onDisk;
    ASSERT_TRUE(ReadWholeFile(dir.filePath(QLatin1String(kLayoutFileName)), &onDisk));
    EXPECT_EQ(onDisk.size(), layout.size());
    EXPECT_NE(onDisk, layout);
    EXPECT_EQ(DecipherBytes(onDisk), layout);
    EXPECT_EQ(RestoreGridLayout(dir.path()), layout);

    QString error;
    // Saving does not create the folder "missing", so it must fail and give a reason.
    EXPECT_FALSE(SaveGridLayout(dir.filePath(QStringLiteral("missing")), layout, &error));
    EXPECT_FALSE(error.isEmpty());
}
