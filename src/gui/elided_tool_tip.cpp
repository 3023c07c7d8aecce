/*
 * Measures the width a cell's content asks for against the width it has, and replaces the default
 * tool tip only where the content does not fit.
 */
#include "gui/elided_tool_tip.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

namespace kontaro {

bool ElidedToolTipDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::DisplayRole).toString();
    // The size hint ignores the column's width: a hint of 180 in a column of 120 counts as cut
    // off.
    const bool cut_off = !text.isEmpty() && sizeHint(option, index).width() > option.rect.width();
    if (!cut_off)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QString tip = text;
    const QString own = index.data(Qt::ToolTipRole).toString();
    if (!own.isEmpty())
        tip += u'\n' + own;
    QToolTip::showText(event->globalPos(), tip, view->viewport(), option.rect);
    return true;
}

void show_cut_off_texts(QAbstractItemView* view)
{
    // setItemDelegate() takes no ownership, so the view is also the delegate's parent and deletes
    // it.
    view->setItemDelegate(new ElidedToolTipDelegate(view));
}

} // namespace kontaro
