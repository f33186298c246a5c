// SPDX-License-Identifier: GPL-3.0-or-later
// The commands of vks4250. Each takes the words that follow its name, does
// its work and returns the exit code (arguments.h); its help is Russian text
// for "vks4250 <command> --help".
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "linkwire.h"

class TArguments;
class TLine;
namespace History {
class THistoryStore;
struct TLocation;
}

int RunPorts(const QStringList& words);
int RunSearch(const QStringList& words);
int RunInfo(const QStringList& words);
int RunArchive(const QStringList& words);
int RunMeasure(const QStringList& words);
int RunClock(const QStringList& words);
int RunHistory(const QStringList& words);
int RunLog(const QStringList& words);
int RunAudit(const QStringList& words);
int RunLimits(const QStringList& words);
int RunAlarms(const QStringList& words);
int RunExcursions(const QStringList& words);
int RunReport(const QStringList& words);

QString PortsHelp();
QString SearchHelp();
QString InfoHelp();
QString ArchiveHelp();
QString MeasureHelp();
QString ClockHelp();
QString HistoryHelp();
QString LogHelp();
QString AuditHelp();
QString LimitsHelp();
QString AlarmsHelp();
QString ExcursionsHelp();
QString ReportHelp();

// The names of the ports that exist (EX_SearchAvailableCOMPorts), in the
// library's order. False after a failure recorded in `line`.
bool PortList(TLine& line, QStringList* names);

// Opens the history: the PostgreSQL service `database`, or the local file
// when it is empty. False with the Russian reason in `error`.
bool OpenHistory(const QString& database, History::THistoryStore* store, QString* error);
// Where the history named so lives (Qt's database drivers made ready).
bool HistoryLocation(const QString& database, History::TLocation* location, QString* error);
// A bound of a period: "2024-03-11", "2024-03-11T08:00:00" or
// "2024-03-11 08:00:00", read as UTC; a day alone as an upper bound takes
// the whole day, a time its whole second.
bool ParseTime(const QString& text, bool upper, QDateTime* time);
// The options of a selection, --from, --to and --instrument, where given;
// false after the usage error has been told, its exit code in `code`.
bool ParseSelection(const TArguments& args, const QString& command, QDateTime* from, QDateTime* to, int* instrument,
                    int* code);
