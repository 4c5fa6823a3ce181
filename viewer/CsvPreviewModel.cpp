/*
 * Serves CsvPreviewRows to a Qt view as two columns, the file name and its data numbers, making
 * each cell's text only when the view asks for it through data. setRows replaces the whole set
 * inside a model reset, so views drop what they held of the old rows. headerData returns the two
 * captions given at construction.
 */
#include "viewer/CsvPreviewModel.h"

#include <limits>
#include <utility>

CsvPreviewModel::CsvPreviewModel(QString nameCaption, QString sizeCaption, QIcon fileIcon, QObject* parent)
    : QAbstractTableModel(parent),
      captions_{std::move(nameCaption), std::move(sizeCaption)},
      fileIcon_(std::move(fileIcon)) {}

void CsvPreviewModel::setRows(CsvPreviewRows rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int CsvPreviewModel::rowCount(const QModelIndex& parent) const {
    // At most 2^31 / 5000 files: far below what a view can count.
    if (parent.isValid()) return 0;
    // Qt counts rows as int, so a larger count is clamped.
    return static_cast<int>(std::min<int64_t>(rows_.count(), std::numeric_limits<int>::max()));
}

int CsvPreviewModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : 2;
}

QVariant CsvPreviewModel::data(const QModelIndex& index, int role) const {
    // Comparing with rowCount keeps a row past the clamp from reaching rows_.
    if (!index.isValid() || index.row() >= rowCount()) return {};
    const int64_t row = index.row();
    if (index.column() == 0) {
        switch (role) {
            case Qt::DisplayRole:
            case Qt::ToolTipRole:
                return QString::fromStdString(rows_.name(row));
            case Qt::DecorationRole:
                return fileIcon_;
            default:
                return {};
        }
    }
    // Column 1 gives only its display text: no icon and no tool tip.
    if (role == Qt::DisplayRole) return QString::fromStdString(rows_.size(row));
    return {};
}

QVariant CsvPreviewModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section > 1) return {};
    return captions_[section];
}
