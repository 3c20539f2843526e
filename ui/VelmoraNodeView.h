#pragma once
// The sensor-node editor.

#include "core/VelmoraMappingTypes.h"

#include <QDialog>
#include <QString>

class VelmoraNodeView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraNodeView(QWidget* parent = nullptr);
    ~VelmoraNodeView() override;

public slots:
    void setConfiguration(VelmoraSensorNode node, int index);
};
