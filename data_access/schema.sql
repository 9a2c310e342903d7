-- The school database: six tables, the class report card query and the grade levels.
-- Keys are whole numbers typed by the clerk; vahed and No keep fractions.
-- Tables are STRICT so that text never lands in a number column. References are not
-- enforced: deleting a course, teacher or student leaves the rows that name it as they were.

PRAGMA journal_mode = DELETE;

CREATE TABLE Tbl_base (
  Bid      INTEGER PRIMARY KEY,
  basename TEXT
) STRICT;

CREATE TABLE Tbl_lessen (
  Cid     INTEGER PRIMARY KEY,
  booknam TEXT,
  Bid     INTEGER,
  vahed   REAL
) STRICT;
CREATE INDEX Tbl_lessen_Bid ON Tbl_lessen (Bid);

CREATE TABLE Tbl_techer (
  Tid    INTEGER PRIMARY KEY,
  name   TEXT,
  madrak TEXT,
  tel    TEXT,
  cid    INTEGER,
  addres TEXT
) STRICT;
CREATE INDEX Tbl_techer_cid ON Tbl_techer (cid);

CREATE TABLE Tbl_student (
  Sid       INTEGER PRIMARY KEY,
  lname     TEXT,
  fname     TEXT,
  fader     TEXT,
  brithdate TEXT,
  code      TEXT,
  jabfader  TEXT,
  telfader  TEXT,
  telhome   TEXT,
  adres     TEXT,
  Bid       INTEGER,
  vdate     TEXT,
  Picture   BLOB
) STRICT;

CREATE TABLE Tbl_select (
  Sid INTEGER NOT NULL,
  Cid INTEGER NOT NULL,
  Tid INTEGER,
  PRIMARY KEY (Sid, Cid)
) STRICT;
CREATE INDEX Tbl_select_Cid ON Tbl_select (Cid);

CREATE TABLE Tbl_no (
  Sid INTEGER NOT NULL,
  Cid INTEGER NOT NULL,
  No  REAL,
  PRIMARY KEY (Sid, Cid)
) STRICT;
CREATE INDEX Tbl_no_Cid ON Tbl_no (Cid);

-- One row per grade, grouped by student for the class report card.
CREATE VIEW Query1 AS
SELECT s.Sid      AS Sid,
       s.lname    AS lname,
       s.fname    AS fname,
       s.fader    AS fader,
       s.Bid      AS Bid,
       b.basename AS basename,
       l.Cid      AS Cid,
       l.booknam  AS booknam,
       l.vahed    AS vahed,
       n.No       AS No
FROM Tbl_no n
JOIN Tbl_student s ON s.Sid = n.Sid
JOIN Tbl_lessen l ON l.Cid = n.Cid
LEFT JOIN Tbl_base b ON b.Bid = s.Bid
ORDER BY s.Sid, l.Cid;

-- The twelve grades of the school system.
INSERT INTO Tbl_base (Bid, basename) VALUES
  (1,  'اول ابتدایی'),
  (2,  'دوم ابتدایی'),
  (3,  'سوم ابتدایی'),
  (4,  'چهارم ابتدایی'),
  (5,  'پنجم ابتدایی'),
  (6,  'ششم ابتدایی'),
  (7,  'هفتم'),
  (8,  'هشتم'),
  (9,  'نهم'),
  (10, 'دهم'),
  (11, 'یازدهم'),
  (12, 'دوازدهم');
