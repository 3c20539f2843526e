#pragma once
// The sound editor.

#include "sound/VelmoraSamplerTypes.h"

#include <QDialog>
#include <QString>

class VelmoraSoundEditView : public QDialog {
    Q_OBJECT

public:
    explicit VelmoraSoundEditView(QWidget* parent = nullptr);
    ~VelmoraSoundEditView() override;

public slots:
    void resetScrollIndex();
    void RecordEnded();
    void getLayerView(VelmoraLayerView view);
    void setReverb(float amount);
    void setEnvelope(VelmoraEnvelope envelope);
};
