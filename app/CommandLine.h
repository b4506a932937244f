#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// What the command line asks for: `tuckin [--home DIR] [COMMAND ARGS...]`.
struct CommandLine {
    QString home;          // --home DIR; empty when not given
    QString command;       // empty: start the program
    QStringList arguments; // the command's own arguments
    QString error;         // set when the command line cannot be understood
    // --replace PID PATH: the updater's job (app/Updater.h); 0 and empty otherwise.
    qint64 replacePid = 0;
    QString replacePath;
};

CommandLine ParseCommandLine(const QStringList& arguments);

// True for commands that run without a display and without starting the program.
bool IsConsoleCommand(const CommandLine& commandLine);

// Runs a console command; returns the process exit code. Output goes to out, messages to err.
int RunConsoleCommand(const CommandLine& commandLine, std::FILE* out, std::FILE* err);

// A start without a command while the program already runs for the app home: asks it to show
// itself; 0 when it did, else 1 with a message on err.
int AskRunningToShow(const QString& appHome, std::FILE* err);

// The usage text printed for a command line that cannot be understood.
QString UsageText();
