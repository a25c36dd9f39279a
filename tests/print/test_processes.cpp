/*
 * Runs one external program synchronously and folds a missing program, a timeout and a crash into
 * exit code -1, with the reason or the tool's own text in the output.
 */
#include "tests/print/test_processes.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace korvin::printtest {

ToolResult RunTool(const std::string& name, const std::vector<std::string>& args,
                   const std::vector<std::string>& env, int timeoutMs) {
    ToolResult result;
    const std::string program = FindProgram(name);
    if (program.empty()) {
        result.output = name + " is not installed";
        return result;
    }
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const std::string& entry : env) {
        // Splits at the first '=', so "A=b=c" sets A to "b=c"; an inherited variable of that name
        // is replaced.
        const std::size_t eq = entry.find('=');
        environment.insert(QString::fromStdString(entry.substr(0, eq)),
                           QString::fromStdString(entry.substr(eq + 1)));
    }
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    QStringList arguments;
    for (const std::string& a : args) arguments << QString::fromStdString(a);
    process.start(QString::fromStdString(program), arguments);
    // Also false when the program could not be started; exitCode then keeps its initial -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
        result.output = name + " did not end: " + process.readAll().toStdString();
        return result;
    }
    result.output = process.readAll().toStdString();
    // After a crash exitCode() is not meaningful, so -1 stands in.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

}  // namespace korvin::printtest
