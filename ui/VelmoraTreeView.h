#pragma once
// A tree view in which a click on empty space, or on a row that is already
// selected, clears the selection and reports that the root is selected.

#include <QTreeView>

class QMouseEvent;

class VelmoraTreeView : public QTreeView {
    Q_OBJECT

public:
    explicit VelmoraTreeView(QWidget* parent = nullptr);
    ~VelmoraTreeView() override;

signals:
    void RootSelected();

protected:
    void mousePressEvent(QMouseEvent* event) override;
};
