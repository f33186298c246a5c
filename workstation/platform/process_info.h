// SPDX-License-Identifier: GPL-3.0-or-later
// What the history records of the process that writes it, beyond its id and
// the machine's name (those come from Qt): the user it runs as, and a mark
// that tells a running process from a later one given the same id, so that
// a run left open by a program that died is told from one still being
// written.
#pragma once

#include <QString>
#include <QtGlobal>

// The name of the user the process runs as (the effective user on Linux);
// the USER (Windows: USERNAME) environment variable when the system does
// not say. Each call asks the system's user database.
QString ProcessUserName();

// The mark of the running process `pid`; empty when no such process runs.
// Two processes never share a mark, even when they share an id: on Linux the
// boot's id and the process's start in clock ticks since the boot
// ("<boot id>:<ticks>"), on Windows the process's creation time.
QString ProcessStartMark(qint64 pid);
