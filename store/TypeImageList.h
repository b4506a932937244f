#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

class ItemTable;
class ShellIcons;

// The 24 × 24 pictures that tell an item's kind; an item's ContentType is the index of its
// picture. Seven are built in (text, file, folder, picture, link, HTML, rich text); every
// captured file or picture appends one more.
//
// The list is kept in "Icons.stm" in the data folder: every picture in index order, as PNG
// records one after the other. Appending a picture appends its record to the file, so the cost
// does not grow with the list; rewriting the whole list replaces the file atomically.
class TypeImageList : public QObject {
    Q_OBJECT

public:
    static constexpr int kSize = 24;
    static constexpr int kBuiltInCount = 7;

    // Starts with the seven built-in pictures and no file.
    explicit TypeImageList(QObject* parent = nullptr);

    int Count() const { return static_cast<int>(m_images.size()); }
    // The picture of that index (24 × 24, with transparency); a null image when out of range.
    QImage Image(int index) const;

    // Appends a picture drawn stretched into 24 × 24; the new index, or -1 when the picture is
    // null. Not yet written to the file.
    int Append(const QImage& picture);
    // Drops every picture from the index on (the data check removes unused ones); never below
    // the built-in seven.
    void TruncateTo(int count);

    // The file the list is kept in.
    void SetFile(const QString& iconsFile) { m_file = iconsFile; }
    const QString& File() const { return m_file; }
    // How many pictures the file holds as far as this list knows.
    int SavedCount() const { return m_savedCount; }

    // Replaces the list with the file's pictures. A damaged record followed by whole ones keeps
    // its index with a stand-in picture (the built-in one of its index, else the document), so
    // every later picture keeps its index; a damaged tail is dropped (the pictures before it
    // stay). After damage the next write rewrites the file whole. False when the file is
    // missing or holds no picture; the list is then unchanged.
    bool LoadFromFile();
    // Writes the pictures the file lacks: appended when the file holds the list's start,
    // otherwise the whole list replaces the file atomically. False when it cannot be written.
    bool WritePending();
    // Replaces the file atomically with the whole list.
    bool Rewrite();

signals:
    // The list was replaced (loaded) or shortened: every picture may have changed.
    void imagesReset();
    // One picture was appended at this index.
    void imageAppended(int index);

private:
    friend void LoadTypeImages(TypeImageList& list, const QString& iconsFile);

    // Back to the built-in pictures only, with nothing known of the file.
    void ResetToBuiltIns();
    // True when the file is still as this list last read or wrote it.
    bool FileIsAsSaved() const;
    bool AppendUnsavedToFile();

    QList<QImage> m_images;
    QString m_file;
    int m_savedCount = 0;
    // The file's length when it held the first m_savedCount pictures.
    qint64 m_savedBytes = 0;
    bool m_fileNeedsRewrite = false;
};

// Appends the picture for the file at path and returns its index: a thumbnail for a picture
// extension written in lower case (".jpg", ".bmp", ".gif", ".jpeg", ".png", ".ico", ".wmf",
// ".emf"), else the file's icon, else the icon of its extension; 1 (a document) when none can be
// had, 3 when a picture cannot be read. An empty path appends nothing and answers 0. Pictures the
// file lacks are then written to it. Never throws.
int AddTypeImage(const QString& path, TypeImageList& list, ShellIcons* icons);

// At store opening: the list from "Icons.stm" when there is one, else the built-in pictures,
// which are written to a new "Icons.stm". A file that cannot be read is first set aside as
// "Icons-unreadable-" + date and time (+ "-N" when taken) + ".stm"; earlier ones stay.
void LoadTypeImages(TypeImageList& list, const QString& iconsFile);

// After "Icons.stm" lost pictures (a damaged tail, or a file set aside as unreadable), items can
// hold codes past the list. Each such item gets its picture made again from its stored copy in
// the working folder, plain or in its archive (a thumbnail, else the desktop's icon); without a
// copy, or when none can be made, it gets its kind's fallback: 3 for a name with a picture
// extension, 1 for any other file. No code is left past the list. The pictures the file lacks
// are written. Answers how many rows changed.
int RestoreLostTypeImages(ItemTable& table, TypeImageList& list, const QString& workingFolder, ShellIcons* icons);

inline constexpr const char kIconsFileName[] = "Icons.stm";
