#include "ui/VelmoraTreeView.h"

#include <QItemSelectionModel>
#include <QMouseEvent>

VelmoraTreeView::VelmoraTreeView(QWidget* parent) : QTreeView(parent) {}

VelmoraTreeView::~VelmoraTreeView() = default;

void VelmoraTreeView::mousePressEvent(QMouseEvent* event)
{
    QItemSelectionModel* selection = selectionModel();
    if (!selection) {
        // No model yet: nothing to select or clear.
        QTreeView::mousePressEvent(event);
        return;
    }
    const QModelIndex index = indexAt(event->localPos().toPoint());
    const bool wasSelected = selection->isSelected(index);

    QTreeView::mousePressEvent(event);

    if ((index.row() == -1 && index.column() == -1) || wasSelected) {
        clearSelection();
        if (QItemSelectionModel* after = selectionModel()) // a receiver of the press may have changed the model
            after->setCurrentIndex(QModelIndex(), QItemSelectionModel::Select);
        emit RootSelected();
    }
}
