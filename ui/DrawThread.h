#pragma once
// The learn tick: a thread of its own that emits Update() at a fixed pace,
// so the window can follow the song position with the learn notes. It only
// sleeps, measures and emits; it ends when an interruption is requested.

#include <QElapsedTimer>
#include <QThread>

class DrawThread : public QThread {
    Q_OBJECT

public:
    DrawThread();

    // Stores the period in milliseconds, then starts the thread.
    void Begin(QThread::Priority priority, int intervalMs);

signals:
    void Update();

protected:
    void run() override;

private:
    // Written by Begin before the thread starts, only read afterwards.
    int interval = 0;
    QElapsedTimer elapsed;
};
