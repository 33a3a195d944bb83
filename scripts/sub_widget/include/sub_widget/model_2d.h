#pragma once
// Model_2d: an editable table of rows [signal name, group, ...] shared with
// its creator (one table, not a copy). It answers DisplayRole, accepts
// EditRole on any cell, rebuilds `my_dict` (group -> signal names) from the
// whole table after every accepted edit and then emits editevent.
#include <QAbstractTableModel>
#include <QString>
#include <QVariant>
#include <map>
#include <memory>
#include <set>
#include <vector>

class Model_2d : public QAbstractTableModel {
    Q_OBJECT
public:
    using Table = std::vector<std::vector<QVariant>>;
    // The table must have a first row; rows need two cells or more.
    explicit Model_2d(std::shared_ptr<Table> data);

    std::shared_ptr<Table> _data;
    std::map<QString, std::set<QString>> my_dict;

    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    int rowCount(const QModelIndex& index = QModelIndex()) const override;
    int columnCount(const QModelIndex& index = QModelIndex()) const override;

Q_SIGNALS:
    void editevent();

private:
    QVariant* cell(const QModelIndex& index) const;
};
