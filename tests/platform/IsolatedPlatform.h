#pragma once
// For tests that run on the real platform services: while it lives, the
// process sees no audio server of the machine or of the user's session and
// starts none. PulseAudio gets an empty runtime folder, no PULSE_SERVER and
// no autospawn; JACK gets a server name nobody uses. So "no server" means
// no server the test did not start, on a desktop as in CI.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platformtest {

class IsolatedPlatform {
public:
    IsolatedPlatform()
    {
        for (const char* n : {"XDG_RUNTIME_DIR", "PULSE_SERVER", "PULSE_CLIENTCONFIG", "JACK_DEFAULT_SERVER"}) {
            const char* v = std::getenv(n);
            saved_.push_back({n, {v != nullptr, v ? v : ""}});
        }
        QDir().mkpath(runtimeDir());
        QFile conf(dir_.path() + "/client.conf");
        if (conf.open(QIODevice::WriteOnly))
            conf.write("autospawn = no\n");
        setenv("XDG_RUNTIME_DIR", runtimeDir().toLocal8Bit().constData(), 1);
        unsetenv("PULSE_SERVER");
        setenv("PULSE_CLIENTCONFIG", (dir_.path() + "/client.conf").toLocal8Bit().constData(), 1);
        const std::string noJack = "velmora-no-server-" + std::to_string(getpid());
        setenv("JACK_DEFAULT_SERVER", noJack.c_str(), 1);
    }
    ~IsolatedPlatform()
    {
        for (const auto& [name, value] : saved_) {
            if (value.first)
                setenv(name.c_str(), value.second.c_str(), 1);
            else
                unsetenv(name.c_str());
        }
    }
    IsolatedPlatform(const IsolatedPlatform&) = delete;
    IsolatedPlatform& operator=(const IsolatedPlatform&) = delete;

    QString runtimeDir() const { return dir_.path() + "/run"; }
    QString folder() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    std::vector<std::pair<std::string, std::pair<bool, std::string>>> saved_;
};

} // namespace platformtest
