/*
 * Turns host calls into signals of one lazily made instance; the background and foreground calls
 * do nothing.
 */
#include "ui/IOSLinker.h"

IOSLinker* IOSLinker::m_delegate = nullptr;

IOSLinker::IOSLinker(QObject* parent) : QObject(parent) {}

IOSLinker::~IOSLinker() = default;

IOSLinker* IOSLinker::getInstance()
{
    if (!m_delegate)
        m_delegate = new IOSLinker(nullptr);
    return m_delegate;
}

void IOSLinker::destroyInstance()
{
    if (!m_delegate)
        return;
    delete m_delegate;
    m_delegate = nullptr;
}

void IOSLinker::applicationDidEnterBackGround() {}

void IOSLinker::applicationDidEnterForeGround() {}

void IOSLinker::applicationDidBecomeActive()
{
    emit ReSendMappings();
}

void IOSLinker::importAudioFile(const char* path)
{
    const QString text = QString::fromUtf8(path ? path : "");
    emit LoadExternalSample(text.mid(15));
}
