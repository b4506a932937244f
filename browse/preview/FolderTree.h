#pragma once

#include <QIcon>
#include <QString>

#include <functional>

class QTreeWidget;

// Fills the tree with a folder: one root node named rootCaption with the folder picture; below
// every folder node first its subfolders (each with the folder picture and its own contents),
// then its files without a picture, each group in name order. Symbolic links are listed as
// files and never followed.
//
// Nodes are added in chunks; between chunks pending events are handled, so a huge folder keeps
// the window alive, and then keepGoing is asked (it may also guard against the tree having been
// deleted meanwhile). Returns false when keepGoing said stop; the tree is then left as it is.
bool FillFolderTree(QTreeWidget* tree, const QString& folder, const QString& rootCaption, const QIcon& folderIcon,
                    const std::function<bool()>& keepGoing, int chunkSize = 500);

// Replaces the target's nodes with copies of the source's, fully expanded.
void CopyFolderTree(const QTreeWidget& source, QTreeWidget* target);
