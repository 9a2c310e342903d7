-- Version 2 of the server's schema: the history of every change to the records, written by
-- triggers that run as the tables' owner (SECURITY DEFINER), so that a clerk's role, which
-- may only read the history, can neither skip, change nor forge a row of it; and the version
-- of the schema in Tbl_version. Run in one transaction by init (after schema.sql) or by
-- vorlan-server upgrade over a version-1 database, as the tables' owner.
--
-- Clerk is the login role of the session (session_user: a SET ROLE does not hide it);
-- Workstation is the host name the program sets on its session (vorlan.workstation), else
-- the session's application name (psql, say).

CREATE TABLE Tbl_version (
  Version integer NOT NULL
);
INSERT INTO Tbl_version (Version) VALUES (2);

CREATE TABLE Tbl_history (
  Hid         bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  At          text NOT NULL,
  Clerk       text,
  Workstation text,
  Action      text NOT NULL,
  TableName   text,
  RowKey      text,
  ColumnName  text,
  OldValue    text,
  NewValue    text
);

-- The columns a student list shows.
CREATE INDEX Tbl_student_list ON Tbl_student
  (Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres, Bid, vdate);

-- The transactions of a restore or an import: their rows come in unrecorded, one by one,
-- under the one row history_bulk_begin wrote for the whole. Only the owner's functions touch it.
CREATE TABLE Tbl_history_bulk (
  Txid bigint PRIMARY KEY,
  Hid  bigint NOT NULL
);

CREATE FUNCTION history_now() RETURNS text LANGUAGE sql STABLE
SET search_path = public, pg_temp AS $$
  SELECT to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS"Z"')
$$;

CREATE FUNCTION history_workstation() RETURNS text LANGUAGE sql STABLE
SET search_path = public, pg_temp AS $$
  SELECT coalesce(nullif(current_setting('vorlan.workstation', true), ''), current_setting('application_name'))
$$;

CREATE FUNCTION history_photo(b bytea) RETURNS text LANGUAGE sql IMMUTABLE
SET search_path = public, pg_temp AS $$
  SELECT CASE WHEN b IS NULL THEN NULL ELSE length(b) || ' bytes sha256:' || encode(sha256(b), 'hex') END
$$;

CREATE FUNCTION history_quiet() RETURNS boolean LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = public, pg_temp AS $$
  SELECT EXISTS (SELECT 1 FROM Tbl_history_bulk WHERE Txid = txid_current_if_assigned())
$$;

-- A restore or an import starts: one row names the file, and the rows that follow in this
-- transaction are not recorded one by one. Whoever calls it is named in that row.
CREATE FUNCTION history_bulk_begin(action text, file text, sha256 text) RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  h bigint;
BEGIN
  IF action NOT IN ('restore', 'import') THEN
    RAISE EXCEPTION 'not a bulk action: %', action;
  END IF;
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (history_now(), session_user, history_workstation(), action, NULL, file, NULL, NULL,
          file || ' sha256:' || coalesce(sha256, ''))
  RETURNING Hid INTO h;
  INSERT INTO Tbl_history_bulk (Txid, Hid) VALUES (txid_current(), h);
END
$$;

-- The restore or import of this transaction is complete: its row gets the row counts of the
-- six tables, and the rows written after this are recorded again.
CREATE FUNCTION history_bulk_end() RETURNS void LANGUAGE plpgsql
SECURITY DEFINER SET search_path = public, pg_temp AS $$
DECLARE
  h bigint;
BEGIN
  DELETE FROM Tbl_history_bulk WHERE Txid = txid_current() RETURNING Hid INTO h;
  IF h IS NULL THEN
    RAISE EXCEPTION 'no restore or import under way';
  END IF;
  UPDATE Tbl_history SET NewValue = NewValue || ': '
    || 'Tbl_base ' || (SELECT count(*) FROM Tbl_base)
    || ', Tbl_lessen ' || (SELECT count(*) FROM Tbl_lessen)
    || ', Tbl_techer ' || (SELECT count(*) FROM Tbl_techer)
    || ', Tbl_student ' || (SELECT count(*) FROM Tbl_student)
    || ', Tbl_select ' || (SELECT count(*) FROM Tbl_select)
    || ', Tbl_no ' || (SELECT count(*) FROM Tbl_no)
  WHERE Hid = h;
END
$$;

-- One row for each column a write changes.
CREATE FUNCTION history_tbl_base() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $body$
BEGIN
  IF history_quiet() THEN RETURN NULL; END IF;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'insert', 'Tbl_base', NEW.Bid::text, c, o, n
    FROM (VALUES ('Bid', NEW.Bid::text), ('basename', NEW.basename)) AS v(c, n), LATERAL (SELECT NULL::text AS o) AS x WHERE n IS NOT NULL;
  ELSIF TG_OP = 'UPDATE' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'update', 'Tbl_base', NEW.Bid::text, c, o, n
    FROM (VALUES ('Bid', OLD.Bid::text, NEW.Bid::text), ('basename', OLD.basename, NEW.basename)) AS v(c, o, n) WHERE o IS DISTINCT FROM n;
  ELSE
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'delete', 'Tbl_base', OLD.Bid::text, c, o, n
    FROM (VALUES ('Bid', OLD.Bid::text), ('basename', OLD.basename)) AS v(c, o), LATERAL (SELECT NULL::text AS n) AS x WHERE o IS NOT NULL;
  END IF;
  RETURN NULL;
END
$body$;
CREATE TRIGGER Tbl_base_history AFTER INSERT OR UPDATE OR DELETE ON Tbl_base FOR EACH ROW EXECUTE FUNCTION history_tbl_base();

CREATE FUNCTION history_tbl_lessen() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $body$
BEGIN
  IF history_quiet() THEN RETURN NULL; END IF;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'insert', 'Tbl_lessen', NEW.Cid::text, c, o, n
    FROM (VALUES ('Cid', NEW.Cid::text), ('booknam', NEW.booknam), ('Bid', NEW.Bid::text), ('vahed', NEW.vahed::text)) AS v(c, n), LATERAL (SELECT NULL::text AS o) AS x WHERE n IS NOT NULL;
  ELSIF TG_OP = 'UPDATE' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'update', 'Tbl_lessen', NEW.Cid::text, c, o, n
    FROM (VALUES ('Cid', OLD.Cid::text, NEW.Cid::text), ('booknam', OLD.booknam, NEW.booknam), ('Bid', OLD.Bid::text, NEW.Bid::text), ('vahed', OLD.vahed::text, NEW.vahed::text)) AS v(c, o, n) WHERE o IS DISTINCT FROM n;
  ELSE
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'delete', 'Tbl_lessen', OLD.Cid::text, c, o, n
    FROM (VALUES ('Cid', OLD.Cid::text), ('booknam', OLD.booknam), ('Bid', OLD.Bid::text), ('vahed', OLD.vahed::text)) AS v(c, o), LATERAL (SELECT NULL::text AS n) AS x WHERE o IS NOT NULL;
  END IF;
  RETURN NULL;
END
$body$;
CREATE TRIGGER Tbl_lessen_history AFTER INSERT OR UPDATE OR DELETE ON Tbl_lessen FOR EACH ROW EXECUTE FUNCTION history_tbl_lessen();

CREATE FUNCTION history_tbl_techer() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $body$
BEGIN
  IF history_quiet() THEN RETURN NULL; END IF;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'insert', 'Tbl_techer', NEW.Tid::text, c, o, n
    FROM (VALUES ('Tid', NEW.Tid::text), ('name', NEW.name), ('madrak', NEW.madrak), ('tel', NEW.tel), ('cid', NEW.cid::text), ('addres', NEW.addres)) AS v(c, n), LATERAL (SELECT NULL::text AS o) AS x WHERE n IS NOT NULL;
  ELSIF TG_OP = 'UPDATE' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'update', 'Tbl_techer', NEW.Tid::text, c, o, n
    FROM (VALUES ('Tid', OLD.Tid::text, NEW.Tid::text), ('name', OLD.name, NEW.name), ('madrak', OLD.madrak, NEW.madrak), ('tel', OLD.tel, NEW.tel), ('cid', OLD.cid::text, NEW.cid::text), ('addres', OLD.addres, NEW.addres)) AS v(c, o, n) WHERE o IS DISTINCT FROM n;
  ELSE
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'delete', 'Tbl_techer', OLD.Tid::text, c, o, n
    FROM (VALUES ('Tid', OLD.Tid::text), ('name', OLD.name), ('madrak', OLD.madrak), ('tel', OLD.tel), ('cid', OLD.cid::text), ('addres', OLD.addres)) AS v(c, o), LATERAL (SELECT NULL::text AS n) AS x WHERE o IS NOT NULL;
  END IF;
  RETURN NULL;
END
$body$;
CREATE TRIGGER Tbl_techer_history AFTER INSERT OR UPDATE OR DELETE ON Tbl_techer FOR EACH ROW EXECUTE FUNCTION history_tbl_techer();

CREATE FUNCTION history_tbl_student() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $body$
BEGIN
  IF history_quiet() THEN RETURN NULL; END IF;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'insert', 'Tbl_student', NEW.Sid::text, c, o, n
    FROM (VALUES ('Sid', NEW.Sid::text), ('lname', NEW.lname), ('fname', NEW.fname), ('fader', NEW.fader), ('brithdate', NEW.brithdate), ('code', NEW.code), ('jabfader', NEW.jabfader), ('telfader', NEW.telfader), ('telhome', NEW.telhome), ('adres', NEW.adres), ('Bid', NEW.Bid::text), ('vdate', NEW.vdate), ('Picture', history_photo(NEW.Picture))) AS v(c, n), LATERAL (SELECT NULL::text AS o) AS x WHERE n IS NOT NULL;
  ELSIF TG_OP = 'UPDATE' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'update', 'Tbl_student', NEW.Sid::text, c, o, n
    FROM (VALUES ('Sid', OLD.Sid::text, NEW.Sid::text), ('lname', OLD.lname, NEW.lname), ('fname', OLD.fname, NEW.fname), ('fader', OLD.fader, NEW.fader), ('brithdate', OLD.brithdate, NEW.brithdate), ('code', OLD.code, NEW.code), ('jabfader', OLD.jabfader, NEW.jabfader), ('telfader', OLD.telfader, NEW.telfader), ('telhome', OLD.telhome, NEW.telhome), ('adres', OLD.adres, NEW.adres), ('Bid', OLD.Bid::text, NEW.Bid::text), ('vdate', OLD.vdate, NEW.vdate)) AS v(c, o, n) WHERE o IS DISTINCT FROM n;
    IF OLD.Picture IS DISTINCT FROM NEW.Picture THEN
      INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
      VALUES (history_now(), session_user, history_workstation(), 'update', 'Tbl_student', NEW.Sid::text, 'Picture', history_photo(OLD.Picture), history_photo(NEW.Picture));
    END IF;
  ELSE
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'delete', 'Tbl_student', OLD.Sid::text, c, o, n
    FROM (VALUES ('Sid', OLD.Sid::text), ('lname', OLD.lname), ('fname', OLD.fname), ('fader', OLD.fader), ('brithdate', OLD.brithdate), ('code', OLD.code), ('jabfader', OLD.jabfader), ('telfader', OLD.telfader), ('telhome', OLD.telhome), ('adres', OLD.adres), ('Bid', OLD.Bid::text), ('vdate', OLD.vdate), ('Picture', history_photo(OLD.Picture))) AS v(c, o), LATERAL (SELECT NULL::text AS n) AS x WHERE o IS NOT NULL;
  END IF;
  RETURN NULL;
END
$body$;
CREATE TRIGGER Tbl_student_history AFTER INSERT OR UPDATE OR DELETE ON Tbl_student FOR EACH ROW EXECUTE FUNCTION history_tbl_student();

CREATE FUNCTION history_tbl_select() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $body$
BEGIN
  IF history_quiet() THEN RETURN NULL; END IF;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'insert', 'Tbl_select', NEW.Sid::text || '|' || NEW.Cid::text, c, o, n
    FROM (VALUES ('Sid', NEW.Sid::text), ('Cid', NEW.Cid::text), ('Tid', NEW.Tid::text)) AS v(c, n), LATERAL (SELECT NULL::text AS o) AS x WHERE n IS NOT NULL;
  ELSIF TG_OP = 'UPDATE' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'update', 'Tbl_select', NEW.Sid::text || '|' || NEW.Cid::text, c, o, n
    FROM (VALUES ('Sid', OLD.Sid::text, NEW.Sid::text), ('Cid', OLD.Cid::text, NEW.Cid::text), ('Tid', OLD.Tid::text, NEW.Tid::text)) AS v(c, o, n) WHERE o IS DISTINCT FROM n;
  ELSE
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'delete', 'Tbl_select', OLD.Sid::text || '|' || OLD.Cid::text, c, o, n
    FROM (VALUES ('Sid', OLD.Sid::text), ('Cid', OLD.Cid::text), ('Tid', OLD.Tid::text)) AS v(c, o), LATERAL (SELECT NULL::text AS n) AS x WHERE o IS NOT NULL;
  END IF;
  RETURN NULL;
END
$body$;
CREATE TRIGGER Tbl_select_history AFTER INSERT OR UPDATE OR DELETE ON Tbl_select FOR EACH ROW EXECUTE FUNCTION history_tbl_select();

CREATE FUNCTION history_tbl_no() RETURNS trigger LANGUAGE plpgsql SECURITY DEFINER
SET search_path = public, pg_temp AS $body$
BEGIN
  IF history_quiet() THEN RETURN NULL; END IF;
  IF TG_OP = 'INSERT' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'insert', 'Tbl_no', NEW.Sid::text || '|' || NEW.Cid::text, c, o, n
    FROM (VALUES ('Sid', NEW.Sid::text), ('Cid', NEW.Cid::text), ('No', NEW.No::text)) AS v(c, n), LATERAL (SELECT NULL::text AS o) AS x WHERE n IS NOT NULL;
  ELSIF TG_OP = 'UPDATE' THEN
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'update', 'Tbl_no', NEW.Sid::text || '|' || NEW.Cid::text, c, o, n
    FROM (VALUES ('Sid', OLD.Sid::text, NEW.Sid::text), ('Cid', OLD.Cid::text, NEW.Cid::text), ('No', OLD.No::text, NEW.No::text)) AS v(c, o, n) WHERE o IS DISTINCT FROM n;
  ELSE
    INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
    SELECT history_now(), session_user, history_workstation(), 'delete', 'Tbl_no', OLD.Sid::text || '|' || OLD.Cid::text, c, o, n
    FROM (VALUES ('Sid', OLD.Sid::text), ('Cid', OLD.Cid::text), ('No', OLD.No::text)) AS v(c, o), LATERAL (SELECT NULL::text AS n) AS x WHERE o IS NOT NULL;
  END IF;
  RETURN NULL;
END
$body$;
CREATE TRIGGER Tbl_no_history AFTER INSERT OR UPDATE OR DELETE ON Tbl_no FOR EACH ROW EXECUTE FUNCTION history_tbl_no();

REVOKE ALL ON FUNCTION history_bulk_begin(text, text, text), history_bulk_end() FROM PUBLIC;
