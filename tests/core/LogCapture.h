/*
 * Swaps Qt's process-wide message handler for its own and puts the earlier one back on
 * destruction, so that one gets no messages in between. The static handler finds the object
 * through a single static slot, so captures must not nest or overlap.
 */
#pragma once
// Collects the debug log while it is alive, so tests can check the lines a
// component writes.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class LogCapture {
public:
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handler); active() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(previous_);
        active() = nullptr;
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return lines_; }
    bool contains(const QString& line) const { return lines_.contains(line); }
    void clear() { lines_.clear(); }

private:
    static LogCapture*& active()
    {
        static LogCapture* current = nullptr;
        return current;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& msg)
    {
        if (active())
            active()->lines_ << msg;
    }

    QtMessageHandler previous_ = nullptr;
    QStringList lines_;
};
