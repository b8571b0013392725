// Collects the program's log messages (qWarning and friends) while in scope,
// so tests can check what a failure told the user's log.
#pragma once

#include <QStringList>
#include <QtGlobal>

namespace qrvtest {

class MessageCapture {
public:
    MessageCapture() : m_previous(qInstallMessageHandler(&MessageCapture::handler)) { messages().clear(); }
    ~MessageCapture() { qInstallMessageHandler(m_previous); }
    MessageCapture(const MessageCapture&) = delete;
    MessageCapture& operator=(const MessageCapture&) = delete;

    const QStringList& all() const { return messages(); }
    bool contains(const QString& text) const { return messages().contains(text); }
    void clear() { messages().clear(); }

private:
    static QStringList& messages()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { messages() << message; }
    QtMessageHandler m_previous;
};

} // namespace qrvtest
