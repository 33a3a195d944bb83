#pragma once
// NormalDelegate: edits column 1 of a table view in a styled line edit,
// filled from DisplayRole and written back trimmed with EditRole; other
// columns get no editor.
#include <QStyledItemDelegate>

class NormalDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit NormalDelegate(QObject* parent = nullptr);
    static const char* const kEditorStyle;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
};
