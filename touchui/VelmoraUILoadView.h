#pragma once
// The page that manages stored mapping states by name: a list of sixteen
// visible rows with a selection and a scroll bar beside it, and the buttons
// Rename, Delete, Save, Load and Close. It holds only names; what the names
// stand for is asked of whoever listens to its signals.

#include "touchui/VelmoraUIColors.h"
#include "touchui/VelmoraUIView.h"

#include <QString>
#include <QStringList>

class VelmoraUILoadView : public VelmoraUIView {
    Q_OBJECT
public:
    explicit VelmoraUILoadView(VelmoraUIColors colors);
    ~VelmoraUILoadView() override;

    void Draw(QPainter* painter, QPaintEvent* event, VelmoraUIGeometry geometry) override;
    void Edit(VelmoraPoint point, VelmoraTouchInfo info) override;
    void Resize(int width, int height);

    // The selected entry (-1 for none) and the entry shown in the top row.
    int getSelected() const { return selected; }
    int getFirstRow() const { return firstRow; }

signals:
    void LoadState(QString name);
    void SaveState(QString name);
    void DeleteState(QString name);
    void RenameState(QString name);
    void NewState();
    void Close();

public slots:
    void Receive(VelmoraParameter parameter) override;
    // Shows a new list; the selected name stays selected where it now
    // stands, and is no longer selected when the list lacks it.
    void setFileList(QStringList list);
    void PrevState();
    void NextState();
    void Deselect();

private:
    // The list's place in pixels under the latest geometry.
    struct ListLayout {
        int top;
        int height;
        float rowHeight;
        int right;
        int barWidth;
    };
    ListLayout layout() const;
    void select(int index);
    void logSelection() const;
    // firstRow brought back within the list.
    void clampFirstRow();
    void scrollTo(double y);

    VelmoraUIColors colors;
    VelmoraUIGeometry geometry;
    ElementList elements;
    QStringList fileList;
    QString selectedName;
    int32_t selected = -1;
    int32_t firstRow = 0;
    bool scrolling = false;
};
