#pragma once
// TodoModel: a read-only list model over rows (done mark, text). The view
// shows each row's text and, beside a done row, the tick picture
// "data/icons/check_small.png" (loaded once; a missing file shows no tick).
// Whoever holds the model may replace `todos` and then emit layoutChanged.
#include <QAbstractListModel>
#include <QImage>
#include <QString>
#include <optional>
#include <utility>
#include <vector>

class TodoModel : public QAbstractListModel {
    Q_OBJECT
public:
    using Row = std::pair<bool, QString>;
    explicit TodoModel(std::optional<std::vector<Row>> todos = std::nullopt);

    std::vector<Row> todos;
    QImage tick;

    // Display: the row's text; decoration: the tick for a done row; other
    // roles and rows outside the list: no value.
    QVariant data(const QModelIndex& index, int role) const override;
    // The number of rows, whatever the parent index.
    int rowCount(const QModelIndex& index = QModelIndex()) const override;
};
