#pragma once
// Files a player's folder may hold in place of the file a reader expects:
// a FIFO nobody writes, links to a FIFO and to an endless device, a file
// over the reader's bound (sparse, so it costs no disk), and a link to a
// good file, which must keep working. And a watchdog that ends the test
// binary with a message when a read waits instead of returning.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <csignal>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace hostile {

enum class Kind { Fifo, LinkToFifo, LinkToZero, Oversized, LinkToGood };

struct Case {
    Kind kind;
    const char* name;
    bool refused;
};

inline constexpr Case kCases[] = {
    {Kind::Fifo, "a FIFO", true},
    {Kind::LinkToFifo, "a link to a FIFO", true},
    {Kind::LinkToZero, "a link to /dev/zero", true},
    {Kind::Oversized, "a file over the bound", true},
    {Kind::LinkToGood, "a link to a good file", false},
};

// Makes `path` the given kind. `good` is a good file for the link to it;
// `maxBytes` the reader's bound. The FIFO a link points to lies beside
// path, with ".fifo" appended.
inline bool make(Kind kind, const QString& path, const QString& good, qint64 maxBytes)
{
    QFile::remove(path);
    const QByteArray native = QFile::encodeName(path);
    switch (kind) {
    case Kind::Fifo:
        return ::mkfifo(native.constData(), 0600) == 0;
    case Kind::LinkToFifo: {
        const QString fifo = path + ".fifo";
        QFile::remove(fifo);
        return ::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0 && QFile::link(fifo, path);
    }
    case Kind::LinkToZero:
        return QFile::link("/dev/zero", path);
    case Kind::Oversized: {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.resize(maxBytes + 1);
    }
    case Kind::LinkToGood:
        return QFile::link(good, path);
    }
    return false;
}

// While alive, a read that blocks for `seconds` ends the process with a
// line naming what was read (a failed test, not a hung one).
class Watchdog {
public:
    Watchdog(unsigned seconds, const char* what)
    {
        std::strncpy(what_, what, sizeof what_ - 1);
        struct sigaction sa {};
        sa.sa_handler = &Watchdog::fire;
        ::sigaction(SIGALRM, &sa, &old_);
        ::alarm(seconds);
    }
    ~Watchdog()
    {
        ::alarm(0);
        ::sigaction(SIGALRM, &old_, nullptr);
        what_[0] = '\0';
    }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    static void fire(int)
    {
        static const char head[] = "\nblocked reading ";
        (void)!::write(2, head, sizeof head - 1);
        (void)!::write(2, what_, std::strlen(what_));
        (void)!::write(2, "\n", 1);
        ::_exit(3);
    }
    struct sigaction old_ {};
    static inline char what_[128] = {};
};

} // namespace hostile
