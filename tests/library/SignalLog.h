// Records every emission of one signal with its arguments, and waits for
// emissions still to come by running the event loop (never longer than a
// minute, so a signal that never comes fails the test instead of hanging it).
#pragma once

#include <QEventLoop>
#include <QList>
#include <QObject>
#include <QTimer>
#include <tuple>
#include <type_traits>

namespace qrvtest {

template <typename... Args> class SignalLog {
public:
    using Entry = std::tuple<std::remove_cvref_t<Args>...>;

    template <typename Object, typename Sender> SignalLog(Object* sender, void (Sender::*signal)(Args...))
    {
        QObject::connect(sender, signal, &m_context, [this](Args... args) {
            m_entries.append(Entry(args...));
            if (m_loop && m_entries.size() >= m_waitingFor)
                m_loop->quit();
        });
    }

    int count() const { return int(m_entries.size()); }
    const Entry& at(int i) const { return m_entries.at(i); }
    void clear() { m_entries.clear(); }

    // True once `n` emissions in all have been seen.
    bool wait(int n = 1)
    {
        if (count() >= n)
            return true;
        QEventLoop loop;
        m_loop = &loop;
        m_waitingFor = n;
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
        return count() >= n;
    }

private:
    QObject m_context;
    QList<Entry> m_entries;
    QEventLoop* m_loop = nullptr;
    int m_waitingFor = 0;
};

} // namespace qrvtest
