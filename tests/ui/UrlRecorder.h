#pragma once
// Stands in for the desktop's URL handlers: set it for some schemes and it
// records every URL the program asks to open, in order.

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

class UrlRecorder : public QObject {
    Q_OBJECT
public:
    explicit UrlRecorder(const QStringList& schemes) : schemes_(schemes)
    {
        for (const QString& s : schemes_)
            QDesktopServices::setUrlHandler(s, this, "open");
    }
    ~UrlRecorder() override
    {
        for (const QString& s : schemes_)
            QDesktopServices::unsetUrlHandler(s);
    }

    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened << url; }

private:
    QStringList schemes_;
};
