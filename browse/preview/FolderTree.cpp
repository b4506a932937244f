#include "browse/preview/FolderTree.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <utility>
#include <vector>

bool FillFolderTree(QTreeWidget* tree, const QString& folder, const QString& rootCaption, const QIcon& folderIcon,
                    const std::function<bool()>& keepGoing, int chunkSize)
{
    auto* root = new QTreeWidgetItem(QStringList{rootCaption});
    root->setIcon(0, folderIcon);
    tree->addTopLevelItem(root);

    // Folders still to list, with their node. Each folder's children are added at once, so the
    // order under a node never depends on how the work is cut into chunks.
    std::vector<std::pair<QTreeWidgetItem*, QString>> pending{{root, folder}};
    int sinceBreak = 0;
    while (!pending.empty()) {
        auto [node, path] = std::move(pending.back());
        pending.pop_back();

        const QFileInfoList entries = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
        QList<QTreeWidgetItem*> folders;
        QList<QTreeWidgetItem*> files;
        std::vector<QString> subfolderPaths;
        for (const QFileInfo& entry : entries) {
            auto* child = new QTreeWidgetItem(QStringList{entry.fileName()});
            if (entry.isDir() && !entry.isSymLink()) {
                child->setIcon(0, folderIcon);
                folders << child;
                subfolderPaths.push_back(entry.absoluteFilePath());
            } else {
                files << child;
            }
        }
        node->addChildren(folders);
        node->addChildren(files);
        // Last pushed is listed first: the first subfolder goes deepest first.
        for (qsizetype i = folders.size() - 1; i >= 0; --i)
            pending.emplace_back(folders[i], subfolderPaths[static_cast<std::size_t>(i)]);

        sinceBreak += static_cast<int>(entries.size()) + 1;
        if (sinceBreak >= chunkSize) {
            sinceBreak = 0;
            QCoreApplication::processEvents();
            if (!keepGoing())
                return false;
        }
    }
    return true;
}

void CopyFolderTree(const QTreeWidget& source, QTreeWidget* target)
{
    target->clear();
    QList<QTreeWidgetItem*> copies;
    for (int i = 0; i < source.topLevelItemCount(); ++i)
        copies << source.topLevelItem(i)->clone();
    target->addTopLevelItems(copies);
    target->expandAll();
    target->scrollToTop();
}
