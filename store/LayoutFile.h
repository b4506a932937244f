#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The grid layout file "DataLayout.stm" of the data folder: the table view's layout bytes,
// enciphered. A failed write is reported to the caller and not retried.
bool SaveGridLayout(const QString& dataFolder, const QByteArray& layout, QString* error = nullptr);

// The stored layout bytes; empty when there is no layout file (the designed layout stays).
std::optional<QByteArray> RestoreGridLayout(const QString& dataFolder);
