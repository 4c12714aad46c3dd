// Programs the windows start (the external editor and viewer, the URL
// program): an argument list, never a shell line, and the process
// environment without the secret variables (kSecretVariables).
#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace rorur {

QProcessEnvironment ChildProcessEnvironment();
// Starts `program` detached from Rorur; its process id in `pid` when given.
bool ProgramStartDetached(const QString& program, const QStringList& arguments, qint64* pid = nullptr);

}  // namespace rorur
