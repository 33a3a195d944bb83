// The tick list model, the editable table model and the line-edit delegate.
#include <QLineEdit>

#include "sub_widget/model_2d.h"
#include "common/regular_file_qt.h"
#include "sub_widget/normal_delegate.h"
#include "sub_widget/todo_model.h"

// ---------------------------------------------------------------- TodoModel

TodoModel::TodoModel(std::optional<std::vector<Row>> rows) : QAbstractListModel(nullptr) {
    tick = regular_file::image("data/icons/check_small.png");
    if (rows) todos = std::move(*rows);
}

QVariant TodoModel::data(const QModelIndex& index, int role) const {
    const int r = index.row();
    if (r < 0 || static_cast<size_t>(r) >= todos.size()) return {};
    const auto& [status, text] = todos[static_cast<size_t>(r)];
    if (role == Qt::DisplayRole) return text;
    if (role == Qt::DecorationRole && status) return tick;
    return {};
}

int TodoModel::rowCount(const QModelIndex&) const { return static_cast<int>(todos.size()); }

// ---------------------------------------------------------------- Model_2d

Model_2d::Model_2d(std::shared_ptr<Table> data) : QAbstractTableModel(nullptr), _data(std::move(data)) {}

QVariant* Model_2d::cell(const QModelIndex& index) const {
    if (!_data || index.row() < 0 || index.column() < 0) return nullptr;
    const auto r = static_cast<size_t>(index.row());
    const auto c = static_cast<size_t>(index.column());
    if (r >= _data->size() || c >= (*_data)[r].size()) return nullptr;
    return &(*_data)[r][c];
}

QVariant Model_2d::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole) return {};
    const QVariant* v = cell(index);
    return v ? *v : QVariant();
}

bool Model_2d::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole) return false;
    QVariant* v = cell(index);
    if (!v) return false;   // outside the table: nothing is written
    *v = value;
    my_dict.clear();
    for (const auto& row : *_data) {
        if (row.size() < 2) continue;
        const QString group = row[1].toString();
        if (group.isEmpty()) continue;
        my_dict[group].insert(row[0].toString());
    }
    Q_EMIT editevent();
    return true;
}

Qt::ItemFlags Model_2d::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsEnabled;
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

int Model_2d::rowCount(const QModelIndex&) const { return _data ? static_cast<int>(_data->size()) : 0; }

int Model_2d::columnCount(const QModelIndex&) const {
    return _data && !_data->empty() ? static_cast<int>(_data->front().size()) : 0;
}

// ---------------------------------------------------------------- NormalDelegate

const char* const NormalDelegate::kEditorStyle =
    "QLineEdit { background-color: rgb(33, 37, 43); border-radius: 5px; border: 2px solid rgb(95, 98, 107);"
    " padding-left: 1px; selection-color: rgb(255, 255, 255); selection-background-color: rgb(125, 128, 137); }\n"
    "QLineEdit:hover { border: 2px solid rgb(125, 128, 137); }\n"
    "QLineEdit:focus { border: 2px solid rgb(145, 148, 157); }\n"
    "QLineEdit:disabled { border: 2px solid rgb(60, 65, 75); color: rgb(130, 130, 130); }\n";

NormalDelegate::NormalDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QWidget* NormalDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const {
    if (index.column() != 1) return nullptr;
    auto* editor = new QLineEdit(parent);
    editor->setStyleSheet(kEditorStyle);
    return editor;
}

void NormalDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* line = qobject_cast<QLineEdit*>(editor))
        line->setText(index.model() ? index.model()->data(index, Qt::DisplayRole).toString() : QString());
}

void NormalDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const {
    if (auto* line = qobject_cast<QLineEdit*>(editor)) model->setData(index, line->text().trimmed(), Qt::EditRole);
}

void NormalDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                          const QModelIndex&) const {
    editor->setGeometry(option.rect);
}
