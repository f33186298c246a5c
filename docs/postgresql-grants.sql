-- SPDX-License-Identifier: GPL-3.0-or-later
-- A laboratory's PostgreSQL history, step 3 of 3 (docs/postgresql.md): what
-- the desks' role may do. Run by the owner in the history's database, after
-- the owner opened the history once with the program (step 2), so that the
-- tables exist:
--
--   psql "service=vks4250-owner" -f postgresql-grants.sql
--
-- Run it again after a program upgrade that adds tables, once the owner has
-- opened the history with the new program.
--
-- What the desks (the window, vks4250 archive, history and log) do, and so
-- all they may do: read everything; add downloads, archive records, the
-- hours' summaries, instruments, measurement runs and their rows, entries of
-- the audit trail; fill in a download's counts, an instrument's last
-- sighting, a run's row count and end (the end of their own run, or
-- "interrupted" for a run whose program died); make an hour's summary anew
-- from its records (every column of history_hours but its key, which is why
-- that grant is table-wide); and put a record read from the instrument in
-- the place of one rebuilt from a workbook (the only rows a desk may delete
-- or change in history_records, held to those by the policies below). They
-- never change a stored value, a run's rows, an entry of the audit trail
-- (its triggers refuse that to anyone) or the schema. The identity columns'
-- sequences need no grant: INSERT on the table is enough.

-- Only the two roles log in to the database; nobody else creates anything in it.
REVOKE ALL ON DATABASE vks4250_history FROM PUBLIC;
GRANT CONNECT ON DATABASE vks4250_history TO vks4250_desk;
REVOKE ALL ON SCHEMA public FROM PUBLIC;
GRANT USAGE ON SCHEMA public TO vks4250_desk;

GRANT SELECT ON history_schema TO vks4250_desk;

GRANT SELECT, INSERT ON history_instruments TO vks4250_desk;
GRANT UPDATE (last_seen) ON history_instruments TO vks4250_desk;

GRANT SELECT, INSERT ON history_downloads TO vks4250_desk;
GRANT UPDATE (records_new, records_known, records_blank, records_bad_crc) ON history_downloads TO vks4250_desk;

GRANT SELECT, INSERT, DELETE ON history_records TO vks4250_desk;
GRANT UPDATE (rebuilt, instrument_id) ON history_records TO vks4250_desk;
ALTER TABLE history_records ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS desk_reads ON history_records;
DROP POLICY IF EXISTS desk_adds ON history_records;
DROP POLICY IF EXISTS desk_confirms_rebuilt ON history_records;
DROP POLICY IF EXISTS desk_replaces_rebuilt ON history_records;
CREATE POLICY desk_reads ON history_records FOR SELECT TO vks4250_desk USING (true);
CREATE POLICY desk_adds ON history_records FOR INSERT TO vks4250_desk WITH CHECK (true);
CREATE POLICY desk_confirms_rebuilt ON history_records FOR UPDATE TO vks4250_desk USING (rebuilt = 1) WITH CHECK (rebuilt = 0);
CREATE POLICY desk_replaces_rebuilt ON history_records FOR DELETE TO vks4250_desk USING (rebuilt = 1);

GRANT SELECT, INSERT, UPDATE ON history_hours TO vks4250_desk;

GRANT SELECT, INSERT ON history_runs TO vks4250_desk;
GRANT UPDATE (ended, ending, row_count) ON history_runs TO vks4250_desk;

GRANT SELECT, INSERT ON history_run_rows TO vks4250_desk;

-- The audit trail: read and add only. Its numbers are given by the program
-- (no sequence); appenders take turns through an advisory lock, which needs
-- no grant.
GRANT SELECT, INSERT ON history_audit TO vks4250_desk;

-- Limit sets and their assignments: the desks make and change them (every
-- change goes into the audit trail); a set is never deleted, an assignment
-- is taken away.
GRANT SELECT, INSERT, UPDATE ON history_limit_sets TO vks4250_desk;
GRANT SELECT, INSERT, UPDATE, DELETE ON history_limit_assignments TO vks4250_desk;

-- Alarms: raised, and moved on by their events (acknowledged, shelved, ...);
-- the events themselves are only added.
GRANT SELECT, INSERT ON history_alarms TO vks4250_desk;
GRANT UPDATE (state, active, shelved_until_ms) ON history_alarms TO vks4250_desk;
GRANT SELECT, INSERT ON history_alarm_events TO vks4250_desk;
