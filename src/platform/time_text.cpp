// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/time_text.h"

#include <QDateTime>
#include <QLocale>

namespace forms {

QString TimeText(const QTime& time)
{
    // The long format may end in a time zone ("t"), which a time of day does not show.
    // The system locale does not change while we run, so the format is worked out once.
    static const QString kept = [] {
        const QString format = QLocale::system().timeFormat(QLocale::LongFormat);
        QString result;
        bool quoted = false;
        for (const QChar c : format) {
            if (c == u'\'')
                quoted = !quoted;
            if (!quoted && c == u't')
                continue;
            result += c;
        }
        return result.trimmed();
    }();
    return QLocale::system().toString(time, kept);
}

QString TimeText(std::chrono::system_clock::time_point moment)
{
    // TZ is left as it is: without it, every local time asked for looks at /etc/localtime
    // again (a stat, about a microsecond), which is what lets a change of zone show.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(moment.time_since_epoch());
    return TimeText(QDateTime::fromMSecsSinceEpoch(milliseconds.count(), Qt::LocalTime).time());
}

} // namespace forms
