-- Version 2 of the school database: the history of every change to the records, kept by the
-- file's own triggers, and the index the student lists read. Run in one transaction over a
-- version-1 file (the upgrade), or after schema.sql for a fresh one.
--
-- The triggers call four functions the program registers on each of its connections:
--   history_on()       1 where writes are recorded; 0 on the connections that build a file
--                      from records (a backup, a restore), whose rows are no clerk's changes
--   history_clerk()    the login name of the operating system's user
--   history_host()     the host name of the machine
--   history_photo(b)   a photo as its byte count and SHA-256, never its bytes
-- A tool without them (the sqlite3 shell) cannot write the records at all.

CREATE TABLE Tbl_history (
  Hid         INTEGER PRIMARY KEY,
  At          TEXT NOT NULL,
  Clerk       TEXT,
  Workstation TEXT,
  Action      TEXT NOT NULL,
  TableName   TEXT,
  RowKey      TEXT,
  ColumnName  TEXT,
  OldValue    TEXT,
  NewValue    TEXT
) STRICT;

-- The columns a student list shows, so that reading it never walks the pages of the photos.
CREATE INDEX Tbl_student_list ON Tbl_student
  (Sid, lname, fname, fader, brithdate, code, jabfader, telfader, telhome, adres, Bid, vdate);

-- The program itself never changes or removes a history row.
CREATE TRIGGER Tbl_history_keep_update BEFORE UPDATE ON Tbl_history WHEN history_on() BEGIN
  SELECT RAISE(ABORT, 'the history is never changed');
END;
CREATE TRIGGER Tbl_history_keep_delete BEFORE DELETE ON Tbl_history WHEN history_on() BEGIN
  SELECT RAISE(ABORT, 'the history is never changed');
END;

-- One row for each column a write changes.
-- A change of a column: a trigger of its own, which only a write of that column runs. The
-- engine runs the triggers of a write newest first: they stand here last column first, so a
-- write of several columns records them in the table's order.
CREATE TRIGGER Tbl_base_history_insert AFTER INSERT ON Tbl_base WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'insert', 'Tbl_base', NEW.Bid, c, o, n FROM (
    SELECT 'Bid' AS c, NULL AS o, CAST(NEW.Bid AS TEXT) AS n WHERE NEW.Bid IS NOT NULL
    UNION ALL
    SELECT 'basename' AS c, NULL AS o, NEW.basename AS n WHERE NEW.basename IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_base_history_basename AFTER UPDATE OF basename ON Tbl_base WHEN history_on() AND OLD.basename IS NOT NEW.basename BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_base', NEW.Bid, 'basename', OLD.basename, NEW.basename);
END;

CREATE TRIGGER Tbl_base_history_Bid AFTER UPDATE OF Bid ON Tbl_base WHEN history_on() AND OLD.Bid IS NOT NEW.Bid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_base', NEW.Bid, 'Bid', CAST(OLD.Bid AS TEXT), CAST(NEW.Bid AS TEXT));
END;

CREATE TRIGGER Tbl_base_history_delete AFTER DELETE ON Tbl_base WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'delete', 'Tbl_base', OLD.Bid, c, o, n FROM (
    SELECT 'Bid' AS c, CAST(OLD.Bid AS TEXT) AS o, NULL AS n WHERE OLD.Bid IS NOT NULL
    UNION ALL
    SELECT 'basename' AS c, OLD.basename AS o, NULL AS n WHERE OLD.basename IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_lessen_history_insert AFTER INSERT ON Tbl_lessen WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'insert', 'Tbl_lessen', NEW.Cid, c, o, n FROM (
    SELECT 'Cid' AS c, NULL AS o, CAST(NEW.Cid AS TEXT) AS n WHERE NEW.Cid IS NOT NULL
    UNION ALL
    SELECT 'booknam' AS c, NULL AS o, NEW.booknam AS n WHERE NEW.booknam IS NOT NULL
    UNION ALL
    SELECT 'Bid' AS c, NULL AS o, CAST(NEW.Bid AS TEXT) AS n WHERE NEW.Bid IS NOT NULL
    UNION ALL
    SELECT 'vahed' AS c, NULL AS o, iif(NEW.vahed IS NULL, NULL, printf('%.15g', NEW.vahed)) AS n WHERE NEW.vahed IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_lessen_history_vahed AFTER UPDATE OF vahed ON Tbl_lessen WHEN history_on() AND OLD.vahed IS NOT NEW.vahed BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_lessen', NEW.Cid, 'vahed', iif(OLD.vahed IS NULL, NULL, printf('%.15g', OLD.vahed)), iif(NEW.vahed IS NULL, NULL, printf('%.15g', NEW.vahed)));
END;

CREATE TRIGGER Tbl_lessen_history_Bid AFTER UPDATE OF Bid ON Tbl_lessen WHEN history_on() AND OLD.Bid IS NOT NEW.Bid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_lessen', NEW.Cid, 'Bid', CAST(OLD.Bid AS TEXT), CAST(NEW.Bid AS TEXT));
END;

CREATE TRIGGER Tbl_lessen_history_booknam AFTER UPDATE OF booknam ON Tbl_lessen WHEN history_on() AND OLD.booknam IS NOT NEW.booknam BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_lessen', NEW.Cid, 'booknam', OLD.booknam, NEW.booknam);
END;

CREATE TRIGGER Tbl_lessen_history_Cid AFTER UPDATE OF Cid ON Tbl_lessen WHEN history_on() AND OLD.Cid IS NOT NEW.Cid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_lessen', NEW.Cid, 'Cid', CAST(OLD.Cid AS TEXT), CAST(NEW.Cid AS TEXT));
END;

CREATE TRIGGER Tbl_lessen_history_delete AFTER DELETE ON Tbl_lessen WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'delete', 'Tbl_lessen', OLD.Cid, c, o, n FROM (
    SELECT 'Cid' AS c, CAST(OLD.Cid AS TEXT) AS o, NULL AS n WHERE OLD.Cid IS NOT NULL
    UNION ALL
    SELECT 'booknam' AS c, OLD.booknam AS o, NULL AS n WHERE OLD.booknam IS NOT NULL
    UNION ALL
    SELECT 'Bid' AS c, CAST(OLD.Bid AS TEXT) AS o, NULL AS n WHERE OLD.Bid IS NOT NULL
    UNION ALL
    SELECT 'vahed' AS c, iif(OLD.vahed IS NULL, NULL, printf('%.15g', OLD.vahed)) AS o, NULL AS n WHERE OLD.vahed IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_techer_history_insert AFTER INSERT ON Tbl_techer WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'insert', 'Tbl_techer', NEW.Tid, c, o, n FROM (
    SELECT 'Tid' AS c, NULL AS o, CAST(NEW.Tid AS TEXT) AS n WHERE NEW.Tid IS NOT NULL
    UNION ALL
    SELECT 'name' AS c, NULL AS o, NEW.name AS n WHERE NEW.name IS NOT NULL
    UNION ALL
    SELECT 'madrak' AS c, NULL AS o, NEW.madrak AS n WHERE NEW.madrak IS NOT NULL
    UNION ALL
    SELECT 'tel' AS c, NULL AS o, NEW.tel AS n WHERE NEW.tel IS NOT NULL
    UNION ALL
    SELECT 'cid' AS c, NULL AS o, CAST(NEW.cid AS TEXT) AS n WHERE NEW.cid IS NOT NULL
    UNION ALL
    SELECT 'addres' AS c, NULL AS o, NEW.addres AS n WHERE NEW.addres IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_techer_history_addres AFTER UPDATE OF addres ON Tbl_techer WHEN history_on() AND OLD.addres IS NOT NEW.addres BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_techer', NEW.Tid, 'addres', OLD.addres, NEW.addres);
END;

CREATE TRIGGER Tbl_techer_history_cid AFTER UPDATE OF cid ON Tbl_techer WHEN history_on() AND OLD.cid IS NOT NEW.cid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_techer', NEW.Tid, 'cid', CAST(OLD.cid AS TEXT), CAST(NEW.cid AS TEXT));
END;

CREATE TRIGGER Tbl_techer_history_tel AFTER UPDATE OF tel ON Tbl_techer WHEN history_on() AND OLD.tel IS NOT NEW.tel BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_techer', NEW.Tid, 'tel', OLD.tel, NEW.tel);
END;

CREATE TRIGGER Tbl_techer_history_madrak AFTER UPDATE OF madrak ON Tbl_techer WHEN history_on() AND OLD.madrak IS NOT NEW.madrak BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_techer', NEW.Tid, 'madrak', OLD.madrak, NEW.madrak);
END;

CREATE TRIGGER Tbl_techer_history_name AFTER UPDATE OF name ON Tbl_techer WHEN history_on() AND OLD.name IS NOT NEW.name BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_techer', NEW.Tid, 'name', OLD.name, NEW.name);
END;

CREATE TRIGGER Tbl_techer_history_Tid AFTER UPDATE OF Tid ON Tbl_techer WHEN history_on() AND OLD.Tid IS NOT NEW.Tid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_techer', NEW.Tid, 'Tid', CAST(OLD.Tid AS TEXT), CAST(NEW.Tid AS TEXT));
END;

CREATE TRIGGER Tbl_techer_history_delete AFTER DELETE ON Tbl_techer WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'delete', 'Tbl_techer', OLD.Tid, c, o, n FROM (
    SELECT 'Tid' AS c, CAST(OLD.Tid AS TEXT) AS o, NULL AS n WHERE OLD.Tid IS NOT NULL
    UNION ALL
    SELECT 'name' AS c, OLD.name AS o, NULL AS n WHERE OLD.name IS NOT NULL
    UNION ALL
    SELECT 'madrak' AS c, OLD.madrak AS o, NULL AS n WHERE OLD.madrak IS NOT NULL
    UNION ALL
    SELECT 'tel' AS c, OLD.tel AS o, NULL AS n WHERE OLD.tel IS NOT NULL
    UNION ALL
    SELECT 'cid' AS c, CAST(OLD.cid AS TEXT) AS o, NULL AS n WHERE OLD.cid IS NOT NULL
    UNION ALL
    SELECT 'addres' AS c, OLD.addres AS o, NULL AS n WHERE OLD.addres IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_student_history_insert AFTER INSERT ON Tbl_student WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'insert', 'Tbl_student', NEW.Sid, c, o, n FROM (
    SELECT 'Sid' AS c, NULL AS o, CAST(NEW.Sid AS TEXT) AS n WHERE NEW.Sid IS NOT NULL
    UNION ALL
    SELECT 'lname' AS c, NULL AS o, NEW.lname AS n WHERE NEW.lname IS NOT NULL
    UNION ALL
    SELECT 'fname' AS c, NULL AS o, NEW.fname AS n WHERE NEW.fname IS NOT NULL
    UNION ALL
    SELECT 'fader' AS c, NULL AS o, NEW.fader AS n WHERE NEW.fader IS NOT NULL
    UNION ALL
    SELECT 'brithdate' AS c, NULL AS o, NEW.brithdate AS n WHERE NEW.brithdate IS NOT NULL
    UNION ALL
    SELECT 'code' AS c, NULL AS o, NEW.code AS n WHERE NEW.code IS NOT NULL
    UNION ALL
    SELECT 'jabfader' AS c, NULL AS o, NEW.jabfader AS n WHERE NEW.jabfader IS NOT NULL
    UNION ALL
    SELECT 'telfader' AS c, NULL AS o, NEW.telfader AS n WHERE NEW.telfader IS NOT NULL
    UNION ALL
    SELECT 'telhome' AS c, NULL AS o, NEW.telhome AS n WHERE NEW.telhome IS NOT NULL
    UNION ALL
    SELECT 'adres' AS c, NULL AS o, NEW.adres AS n WHERE NEW.adres IS NOT NULL
    UNION ALL
    SELECT 'Bid' AS c, NULL AS o, CAST(NEW.Bid AS TEXT) AS n WHERE NEW.Bid IS NOT NULL
    UNION ALL
    SELECT 'vdate' AS c, NULL AS o, NEW.vdate AS n WHERE NEW.vdate IS NOT NULL
    UNION ALL
    SELECT 'Picture' AS c, NULL AS o, history_photo(NEW.Picture) AS n WHERE NEW.Picture IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_student_history_Picture AFTER UPDATE OF Picture ON Tbl_student WHEN history_on() AND OLD.Picture IS NOT NEW.Picture BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'Picture', history_photo(OLD.Picture), history_photo(NEW.Picture));
END;

CREATE TRIGGER Tbl_student_history_vdate AFTER UPDATE OF vdate ON Tbl_student WHEN history_on() AND OLD.vdate IS NOT NEW.vdate BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'vdate', OLD.vdate, NEW.vdate);
END;

CREATE TRIGGER Tbl_student_history_Bid AFTER UPDATE OF Bid ON Tbl_student WHEN history_on() AND OLD.Bid IS NOT NEW.Bid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'Bid', CAST(OLD.Bid AS TEXT), CAST(NEW.Bid AS TEXT));
END;

CREATE TRIGGER Tbl_student_history_adres AFTER UPDATE OF adres ON Tbl_student WHEN history_on() AND OLD.adres IS NOT NEW.adres BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'adres', OLD.adres, NEW.adres);
END;

CREATE TRIGGER Tbl_student_history_telhome AFTER UPDATE OF telhome ON Tbl_student WHEN history_on() AND OLD.telhome IS NOT NEW.telhome BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'telhome', OLD.telhome, NEW.telhome);
END;

CREATE TRIGGER Tbl_student_history_telfader AFTER UPDATE OF telfader ON Tbl_student WHEN history_on() AND OLD.telfader IS NOT NEW.telfader BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'telfader', OLD.telfader, NEW.telfader);
END;

CREATE TRIGGER Tbl_student_history_jabfader AFTER UPDATE OF jabfader ON Tbl_student WHEN history_on() AND OLD.jabfader IS NOT NEW.jabfader BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'jabfader', OLD.jabfader, NEW.jabfader);
END;

CREATE TRIGGER Tbl_student_history_code AFTER UPDATE OF code ON Tbl_student WHEN history_on() AND OLD.code IS NOT NEW.code BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'code', OLD.code, NEW.code);
END;

CREATE TRIGGER Tbl_student_history_brithdate AFTER UPDATE OF brithdate ON Tbl_student WHEN history_on() AND OLD.brithdate IS NOT NEW.brithdate BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'brithdate', OLD.brithdate, NEW.brithdate);
END;

CREATE TRIGGER Tbl_student_history_fader AFTER UPDATE OF fader ON Tbl_student WHEN history_on() AND OLD.fader IS NOT NEW.fader BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'fader', OLD.fader, NEW.fader);
END;

CREATE TRIGGER Tbl_student_history_fname AFTER UPDATE OF fname ON Tbl_student WHEN history_on() AND OLD.fname IS NOT NEW.fname BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'fname', OLD.fname, NEW.fname);
END;

CREATE TRIGGER Tbl_student_history_lname AFTER UPDATE OF lname ON Tbl_student WHEN history_on() AND OLD.lname IS NOT NEW.lname BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'lname', OLD.lname, NEW.lname);
END;

CREATE TRIGGER Tbl_student_history_Sid AFTER UPDATE OF Sid ON Tbl_student WHEN history_on() AND OLD.Sid IS NOT NEW.Sid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_student', NEW.Sid, 'Sid', CAST(OLD.Sid AS TEXT), CAST(NEW.Sid AS TEXT));
END;

CREATE TRIGGER Tbl_student_history_delete AFTER DELETE ON Tbl_student WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'delete', 'Tbl_student', OLD.Sid, c, o, n FROM (
    SELECT 'Sid' AS c, CAST(OLD.Sid AS TEXT) AS o, NULL AS n WHERE OLD.Sid IS NOT NULL
    UNION ALL
    SELECT 'lname' AS c, OLD.lname AS o, NULL AS n WHERE OLD.lname IS NOT NULL
    UNION ALL
    SELECT 'fname' AS c, OLD.fname AS o, NULL AS n WHERE OLD.fname IS NOT NULL
    UNION ALL
    SELECT 'fader' AS c, OLD.fader AS o, NULL AS n WHERE OLD.fader IS NOT NULL
    UNION ALL
    SELECT 'brithdate' AS c, OLD.brithdate AS o, NULL AS n WHERE OLD.brithdate IS NOT NULL
    UNION ALL
    SELECT 'code' AS c, OLD.code AS o, NULL AS n WHERE OLD.code IS NOT NULL
    UNION ALL
    SELECT 'jabfader' AS c, OLD.jabfader AS o, NULL AS n WHERE OLD.jabfader IS NOT NULL
    UNION ALL
    SELECT 'telfader' AS c, OLD.telfader AS o, NULL AS n WHERE OLD.telfader IS NOT NULL
    UNION ALL
    SELECT 'telhome' AS c, OLD.telhome AS o, NULL AS n WHERE OLD.telhome IS NOT NULL
    UNION ALL
    SELECT 'adres' AS c, OLD.adres AS o, NULL AS n WHERE OLD.adres IS NOT NULL
    UNION ALL
    SELECT 'Bid' AS c, CAST(OLD.Bid AS TEXT) AS o, NULL AS n WHERE OLD.Bid IS NOT NULL
    UNION ALL
    SELECT 'vdate' AS c, OLD.vdate AS o, NULL AS n WHERE OLD.vdate IS NOT NULL
    UNION ALL
    SELECT 'Picture' AS c, history_photo(OLD.Picture) AS o, NULL AS n WHERE OLD.Picture IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_select_history_insert AFTER INSERT ON Tbl_select WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'insert', 'Tbl_select', NEW.Sid || '|' || NEW.Cid, c, o, n FROM (
    SELECT 'Sid' AS c, NULL AS o, CAST(NEW.Sid AS TEXT) AS n WHERE NEW.Sid IS NOT NULL
    UNION ALL
    SELECT 'Cid' AS c, NULL AS o, CAST(NEW.Cid AS TEXT) AS n WHERE NEW.Cid IS NOT NULL
    UNION ALL
    SELECT 'Tid' AS c, NULL AS o, CAST(NEW.Tid AS TEXT) AS n WHERE NEW.Tid IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_select_history_Tid AFTER UPDATE OF Tid ON Tbl_select WHEN history_on() AND OLD.Tid IS NOT NEW.Tid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_select', NEW.Sid || '|' || NEW.Cid, 'Tid', CAST(OLD.Tid AS TEXT), CAST(NEW.Tid AS TEXT));
END;

CREATE TRIGGER Tbl_select_history_Cid AFTER UPDATE OF Cid ON Tbl_select WHEN history_on() AND OLD.Cid IS NOT NEW.Cid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_select', NEW.Sid || '|' || NEW.Cid, 'Cid', CAST(OLD.Cid AS TEXT), CAST(NEW.Cid AS TEXT));
END;

CREATE TRIGGER Tbl_select_history_Sid AFTER UPDATE OF Sid ON Tbl_select WHEN history_on() AND OLD.Sid IS NOT NEW.Sid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_select', NEW.Sid || '|' || NEW.Cid, 'Sid', CAST(OLD.Sid AS TEXT), CAST(NEW.Sid AS TEXT));
END;

CREATE TRIGGER Tbl_select_history_delete AFTER DELETE ON Tbl_select WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'delete', 'Tbl_select', OLD.Sid || '|' || OLD.Cid, c, o, n FROM (
    SELECT 'Sid' AS c, CAST(OLD.Sid AS TEXT) AS o, NULL AS n WHERE OLD.Sid IS NOT NULL
    UNION ALL
    SELECT 'Cid' AS c, CAST(OLD.Cid AS TEXT) AS o, NULL AS n WHERE OLD.Cid IS NOT NULL
    UNION ALL
    SELECT 'Tid' AS c, CAST(OLD.Tid AS TEXT) AS o, NULL AS n WHERE OLD.Tid IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_no_history_insert AFTER INSERT ON Tbl_no WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'insert', 'Tbl_no', NEW.Sid || '|' || NEW.Cid, c, o, n FROM (
    SELECT 'Sid' AS c, NULL AS o, CAST(NEW.Sid AS TEXT) AS n WHERE NEW.Sid IS NOT NULL
    UNION ALL
    SELECT 'Cid' AS c, NULL AS o, CAST(NEW.Cid AS TEXT) AS n WHERE NEW.Cid IS NOT NULL
    UNION ALL
    SELECT 'No' AS c, NULL AS o, iif(NEW.No IS NULL, NULL, printf('%.15g', NEW.No)) AS n WHERE NEW.No IS NOT NULL
  );
END;

CREATE TRIGGER Tbl_no_history_No AFTER UPDATE OF No ON Tbl_no WHEN history_on() AND OLD.No IS NOT NEW.No BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_no', NEW.Sid || '|' || NEW.Cid, 'No', iif(OLD.No IS NULL, NULL, printf('%.15g', OLD.No)), iif(NEW.No IS NULL, NULL, printf('%.15g', NEW.No)));
END;

CREATE TRIGGER Tbl_no_history_Cid AFTER UPDATE OF Cid ON Tbl_no WHEN history_on() AND OLD.Cid IS NOT NEW.Cid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_no', NEW.Sid || '|' || NEW.Cid, 'Cid', CAST(OLD.Cid AS TEXT), CAST(NEW.Cid AS TEXT));
END;

CREATE TRIGGER Tbl_no_history_Sid AFTER UPDATE OF Sid ON Tbl_no WHEN history_on() AND OLD.Sid IS NOT NEW.Sid BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  VALUES (strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'update', 'Tbl_no', NEW.Sid || '|' || NEW.Cid, 'Sid', CAST(OLD.Sid AS TEXT), CAST(NEW.Sid AS TEXT));
END;

CREATE TRIGGER Tbl_no_history_delete AFTER DELETE ON Tbl_no WHEN history_on() BEGIN
  INSERT INTO Tbl_history (At, Clerk, Workstation, Action, TableName, RowKey, ColumnName, OldValue, NewValue)
  SELECT strftime('%Y-%m-%dT%H:%M:%SZ', 'now'), history_clerk(), history_host(), 'delete', 'Tbl_no', OLD.Sid || '|' || OLD.Cid, c, o, n FROM (
    SELECT 'Sid' AS c, CAST(OLD.Sid AS TEXT) AS o, NULL AS n WHERE OLD.Sid IS NOT NULL
    UNION ALL
    SELECT 'Cid' AS c, CAST(OLD.Cid AS TEXT) AS o, NULL AS n WHERE OLD.Cid IS NOT NULL
    UNION ALL
    SELECT 'No' AS c, iif(OLD.No IS NULL, NULL, printf('%.15g', OLD.No)) AS o, NULL AS n WHERE OLD.No IS NOT NULL
  );
END;

PRAGMA user_version = 2;
