#include "ui/child_process.h"

#include <QProcess>

#include "core/child_environment.h"

namespace rorur {

QProcessEnvironment ChildProcessEnvironment() {
    // Qt keeps the values as the bytes they are: none is changed on the way.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string_view name : kSecretVariables)
        environment.remove(QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size())));
    return environment;
}

bool ProgramStartDetached(const QString& program, const QStringList& arguments, qint64* pid) {
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(ChildProcessEnvironment());
    return process.startDetached(pid);
}

}  // namespace rorur
