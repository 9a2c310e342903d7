-- The school database on a PostgreSQL server: the same six tables, the class report card
-- query and the grade levels as the file. Names are unquoted, so any letter case reaches them.
-- Keys are 64-bit whole numbers; vahed and No are double precision, the file's REAL, so a
-- value comes back exactly as the file gives it ("15", "18.5"). Typed columns refuse text in
-- a number column. No references are enforced, as in the file.

CREATE TABLE Tbl_base (
  Bid      bigint PRIMARY KEY,
  basename text
);

CREATE TABLE Tbl_lessen (
  Cid     bigint PRIMARY KEY,
  booknam text,
  Bid     bigint,
  vahed   double precision
);
CREATE INDEX Tbl_lessen_Bid ON Tbl_lessen (Bid);

CREATE TABLE Tbl_techer (
  Tid    bigint PRIMARY KEY,
  name   text,
  madrak text,
  tel    text,
  cid    bigint,
  addres text
);
CREATE INDEX Tbl_techer_cid ON Tbl_techer (cid);

CREATE TABLE Tbl_student (
  Sid       bigint PRIMARY KEY,
  lname     text,
  fname     text,
  fader     text,
  brithdate text,
  code      text,
  jabfader  text,
  telfader  text,
  telhome   text,
  adres     text,
  Bid       bigint,
  vdate     text,
  Picture   bytea
);

CREATE TABLE Tbl_select (
  Sid bigint NOT NULL,
  Cid bigint NOT NULL,
  Tid bigint,
  PRIMARY KEY (Sid, Cid)
);
CREATE INDEX Tbl_select_Cid ON Tbl_select (Cid);

CREATE TABLE Tbl_no (
  Sid bigint NOT NULL,
  Cid bigint NOT NULL,
  No  double precision,
  PRIMARY KEY (Sid, Cid)
);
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
