-- SPDX-License-Identifier: GPL-3.0-or-later
-- A laboratory's PostgreSQL history, step 1 of 3 (docs/postgresql.md): the
-- two roles and the database. Run by a superuser (or a role with CREATEROLE
-- and CREATEDB) in any database of the server:
--
--   sudo -u postgres psql -f postgresql-roles.sql
--
-- then give each role its password with psql's \password (it never reaches
-- the server's log as text):
--
--   sudo -u postgres psql -c '\password vks4250_owner' -c '\password vks4250_desk'
--
-- vks4250_owner owns the database and the history's tables: the program
-- creates them (and brings them up to date after an upgrade) when the owner
-- opens the history. vks4250_desk is what the desks and the loggers log in
-- as; step 3 (postgresql-grants.sql) gives it what they do and nothing more.
-- Other names: change them here and in postgresql-grants.sql alike.

CREATE ROLE vks4250_owner LOGIN;
CREATE ROLE vks4250_desk LOGIN;
CREATE DATABASE vks4250_history OWNER vks4250_owner ENCODING 'UTF8' TEMPLATE template0;
