// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where tests leave pictures and other evidence for a person to look at.

#include <QDir>
#include <QString>

namespace testsupport {

inline QString artifactPath(const QString& fileName)
{
    QString dir = qEnvironmentVariable("KELPARO_ARTIFACTS", QStringLiteral(KELPARO_ARTIFACTS));
    QDir().mkpath(dir);
    return dir + u'/' + fileName;
}

} // namespace testsupport
