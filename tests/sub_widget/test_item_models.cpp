// The tick list model, the editable table model and the line-edit delegate.
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyleOptionViewItem>
#include <QStandardItemModel>
#include <gtest/gtest.h>

#include "sub_widget/model_2d.h"
#include "sub_widget/normal_delegate.h"
#include "sub_widget/todo_model.h"

TEST(TodoModel, RowsTextsAndTicks) {
    TodoModel empty;
    EXPECT_EQ(empty.rowCount(), 0);
    TodoModel m({{{false, "a"}, {true, "b"}}});
    EXPECT_FALSE(m.tick.isNull());   // the shipped icon
    EXPECT_EQ(m.rowCount(), 2);
    EXPECT_EQ(m.rowCount(m.index(0)), 2);   // the parent index is ignored
    EXPECT_EQ(m.data(m.index(0), Qt::DisplayRole).toString(), "a");
    EXPECT_FALSE(m.data(m.index(0), Qt::DecorationRole).isValid());
    EXPECT_EQ(m.data(m.index(1), Qt::DecorationRole).value<QImage>(), m.tick);
    EXPECT_FALSE(m.data(m.index(1), Qt::ToolTipRole).isValid());
    m.todos = {{false, "x"}, {false, "y"}, {true, "z"}};
    Q_EMIT m.layoutChanged();
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.data(m.index(0), Qt::DisplayRole).toString(), "x");
}

namespace {

struct Table : ::testing::Test {
    std::shared_ptr<Model_2d::Table> t = std::make_shared<Model_2d::Table>(
        Model_2d::Table{{"a", ""}, {"b", "x"}, {"c", "x"}});
    Model_2d m{t};
    QSignalSpy edits{&m, &Model_2d::editevent};
    std::map<QString, std::set<QString>> dict(std::initializer_list<std::pair<QString, std::set<QString>>> l) {
        return {l.begin(), l.end()};
    }
};

}  // namespace

TEST_F(Table, EditsRebuildTheGroupIndexFromTheWholeTable) {
    EXPECT_EQ(m.rowCount(), 3);
    EXPECT_EQ(m.columnCount(), 2);
    EXPECT_EQ(m.data(m.index(1, 1), Qt::DisplayRole).toString(), "x");
    EXPECT_FALSE(m.data(m.index(1, 1), Qt::EditRole).isValid());
    EXPECT_TRUE(m.my_dict.empty());   // not built at construction

    struct Step {
        int row, col;
        QString value;
        std::map<QString, std::set<QString>> expected;
    };
    const Step steps[] = {
        {0, 1, "x", dict({{"x", {"a", "b", "c"}}})},
        {2, 1, "", dict({{"x", {"a", "b"}}})},
        {0, 0, "b", dict({{"x", {"b"}}})},              // same name twice in a group: once
        {2, 1, "y", dict({{"x", {"b"}}, {"y", {"c"}}})},
        {2, 1, "y", dict({{"x", {"b"}}, {"y", {"c"}}})},   // the same value still counts as an edit
    };
    int n = 0;
    for (const Step& s : steps) {
        EXPECT_TRUE(m.setData(m.index(s.row, s.col), s.value, Qt::EditRole));
        EXPECT_EQ(m.my_dict, s.expected) << n;
        EXPECT_EQ(edits.count(), ++n);
    }
    EXPECT_EQ((*t)[0][0].toString(), "b");   // the creator's table changed in place

    EXPECT_FALSE(m.setData(m.index(1, 1), "z", Qt::DisplayRole));
    EXPECT_EQ(edits.count(), n);
    EXPECT_EQ((*t)[1][1].toString(), "x");
}

TEST_F(Table, FlagsAndColumnCountFromTheFirstRow) {
    EXPECT_EQ(m.flags(QModelIndex()), Qt::ItemIsEnabled);
    for (int c : {0, 1}) EXPECT_TRUE(m.flags(m.index(0, c)) & Qt::ItemIsEditable);
    auto wide = std::make_shared<Model_2d::Table>(Model_2d::Table{{"a", "x"}, {"b", "y", "extra"}});
    Model_2d w(wide);
    EXPECT_EQ(w.columnCount(), 2);
    EXPECT_FALSE(w.setData(w.index(5, 1), "x", Qt::EditRole));   // outside the table: nothing written
}

TEST(NormalDelegate, EditsOnlyTheGroupColumnWithTrimmedText) {
    QStandardItemModel model(2, 3);
    model.setData(model.index(0, 1), "grp");
    NormalDelegate d;
    QWidget parent;
    QStyleOptionViewItem opt;
    opt.rect = QRect(3, 4, 50, 20);
    EXPECT_EQ(d.createEditor(&parent, opt, model.index(0, 0)), nullptr);
    EXPECT_EQ(d.createEditor(&parent, opt, model.index(0, 2)), nullptr);
    auto* e = qobject_cast<QLineEdit*>(d.createEditor(&parent, opt, model.index(0, 1)));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->parentWidget(), &parent);
    EXPECT_EQ(e->styleSheet(), NormalDelegate::kEditorStyle);
    d.updateEditorGeometry(e, opt, model.index(1, 0));
    EXPECT_EQ(e->geometry(), opt.rect);
    d.setEditorData(e, model.index(0, 1));
    EXPECT_EQ(e->text(), "grp");

    // On the table model: trimmed text; white space alone leaves the group.
    auto t = std::make_shared<Model_2d::Table>(Model_2d::Table{{"a", "x"}, {"b", "x"}});
    Model_2d m(t);
    for (const auto& [typed, stored] : std::vector<std::pair<QString, QString>>{{" \t new grp  ", "new grp"}, {"   ", ""}}) {
        e->setText(typed);
        d.setModelData(e, &m, m.index(0, 1));
        EXPECT_EQ((*t)[0][1].toString(), stored);
    }
    EXPECT_EQ(m.my_dict, (std::map<QString, std::set<QString>>{{"x", {"b"}}}));
}
