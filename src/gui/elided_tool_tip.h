// A cell too narrow for its text shows the whole text in a tool tip: names,
// descriptions and paths are cut off at the column's edge, and widening a
// column to read one cell would spoil the others.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace kontaro {

class ElidedToolTipDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // A cell whose text fits keeps the model's own tool tip, if any; one cut
    // off shows its text, then the model's tool tip below it.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// Gives `view` the delegate (owned by the view).
void show_cut_off_texts(QAbstractItemView* view);

} // namespace kontaro
