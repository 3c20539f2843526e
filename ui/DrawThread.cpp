/*
 * Repeats sleep and Update() on its own thread, shortening each sleep after the first by the time
 * the previous emission took.
 */
#include "ui/DrawThread.h"

#include <QDebug>

DrawThread::DrawThread() : QThread(nullptr) {}

void DrawThread::Begin(QThread::Priority priority, int intervalMs)
{
    interval = intervalMs;
    start(priority);
}

void DrawThread::run()
{
    qDebug().nospace() << "Thread id is " << QThread::currentThreadId();
    long long wait = interval;
    while (!isInterruptionRequested()) {
        QThread::usleep(static_cast<unsigned long>(wait * 1000));
        // A stop requested during the sleep ends the loop without one more Update().
        if (isInterruptionRequested())
            break;
        elapsed.restart();
        emit Update();
        // The pace shrinks by the time the emission took, never below 1 ms.
        wait = interval - elapsed.elapsed();
        if (wait < 1)
            wait = 1;
    }
}
