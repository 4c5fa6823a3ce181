// The CSV export dialog's preview as a table the view asks for the rows it shows: the name of each
// file the export writes (with the file icon, and the whole name as its tool tip) and the data
// numbers it receives.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QString>

#include "viewer/CsvPreviewRows.h"

class CsvPreviewModel : public QAbstractTableModel {
  public:
    CsvPreviewModel(QString nameCaption, QString sizeCaption, QIcon fileIcon, QObject* parent = nullptr);

    // Shows these rows instead of the ones before.
    void setRows(CsvPreviewRows rows);
    const CsvPreviewRows& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

  private:
    CsvPreviewRows rows_;
    QString captions_[2];
    QIcon fileIcon_;
};
