#pragma once
// The record and stop buttons of the sound editor, drawn side by side; the
// record button blinks red while a recording is shown as running.

#include <QPainter>
#include <QRect>
#include <QWidget>

class QTimer;

class VelmoraRecordIndicator : public QWidget {
    Q_OBJECT

public:
    explicit VelmoraRecordIndicator(QWidget* parent = nullptr);
    ~VelmoraRecordIndicator() override;

    bool isRecording() const { return recording; }

    // The areas for a widget of w x h pixels, each product truncated.
    static QRect recordSymbolBox(int w, int h);
    static QRect stopSymbolBox(int w, int h);
    static QRect recordBackground(int w, int h);
    // The hit zones are narrower than the symbols: a press in the gap
    // between them does nothing.
    static QRect recordZone(int w, int h);
    static QRect stopZone(int w, int h);

signals:
    void RecPressed();
    void StopPressed();

public slots:
    // Shows recording on or off at once; the blinking goes on as it was.
    void toggle(bool on);

private slots:
    void animate();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    bool recording = false;
    QTimer* blinkTimer = nullptr;
    QPainter painter;
    // The red background shows in phase 0 only.
    int blinkPhase = 0;
};
