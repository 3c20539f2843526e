#pragma once
// The bridge through which a mobile host application talks to the program:
// it hands over an audio file to import and says when it became active
// again. One instance for the whole process, made on first use.

#include <QObject>
#include <QString>

class IOSLinker : public QObject {
    Q_OBJECT

public:
    explicit IOSLinker(QObject* parent = nullptr);
    ~IOSLinker() override;

    // The instance, made (without parent) when there is none.
    static IOSLinker* getInstance();
    // Deletes the instance when there is one; the next getInstance() makes
    // a new one.
    static void destroyInstance();

    void applicationDidEnterBackGround();
    void applicationDidEnterForeGround();
    // Emits ReSendMappings().
    void applicationDidBecomeActive();
    // The host's file address as UTF-8 (null reads as empty); the first 15
    // characters, the host's "file:///private" prefix, are dropped and the
    // rest is emitted as the path.
    void importAudioFile(const char* path);

signals:
    void LoadExternalSample(QString path);
    void ReSendMappings();

private:
    static IOSLinker* m_delegate;
};
