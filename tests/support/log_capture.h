// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The lines the program logs while the guard lives, by category; they still go on to
// stderr as well, so a failing test shows them.

#include <QMessageLogContext>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <cstring>
#include <vector>

namespace testsupport {

class LogCapture final
{
public:
    LogCapture()
        : m_previous(qInstallMessageHandler(&LogCapture::handle))
    {
        s_current = this;
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    Q_DISABLE_COPY_MOVE(LogCapture)

    // The warnings (and worse) of `category`, in the order they came.
    QStringList warnings(const char* category) const
    {
        QStringList found;
        for (const Line& line : m_lines) {
            if (line.category == QLatin1String(category) && line.type != QtDebugMsg && line.type != QtInfoMsg)
                found.append(line.text);
        }
        return found;
    }

private:
    struct Line
    {
        QString category;
        QtMsgType type;
        QString text;
    };

    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (s_current != nullptr) {
            s_current->m_lines.push_back(
                {QString::fromLatin1(context.category != nullptr ? context.category : ""), type, text});
            if (s_current->m_previous != nullptr)
                s_current->m_previous(type, context, text);
        }
    }

    inline static LogCapture* s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    std::vector<Line> m_lines;
};

} // namespace testsupport
