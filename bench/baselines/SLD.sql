-- Balance file, tenant by tenant: the tool's badge query as it stands and, for each of its
-- rows, the tool's six balance reads. Each read is the tool's query text with the personnel
-- number correlated instead of bound; it picks the first row the tool's query gives (by
-- rowid, through the same index on the trimmed personnel number), which is then joined.
-- The personnel number is the one the tool holds, the first 8 characters of ASWPNR.
--
-- The number forms of the file, from the minutes or days read:
--   signed days    sign ("-" when the value rounded to two places is below 0, else "+"),
--                  the magnitude in 9 places with a decimal comma; "      0,00" for exactly 0
--                  and for a value not read; sign and "******,**" when it needs more than 9
--   signed hours   whole minutes as hours and minutes: c = round(|m| * 100 / 60) hundredths
--                  of an hour, computed exactly as (10 |m| + 3) / 6; hours c / 100, the
--                  minutes of the remaining hundredths round(0.6 (c % 100)), exactly
--                  (6 (c % 100) + 5) / 10
--   trailing sign  the flexible fields: label in 12, then the sum right-aligned in 8 with
--                  the sign behind it (hours and minutes for minutes, as above), of which at
--                  most the last 8 characters
-- Those integer forms give what the tool's decimal steps give: a hundredth of an hour is
-- never exactly halfway for whole minutes, nor is 0.6 times a whole number of hundredths.
--
-- The flexible fields follow the demo's field map (tools/demo/SaldoVKT.ini): F01 SA1+SA2,
-- F02 UVJ+ULJ, F03 SA3, F04 SVJ+SAN, F05 UGE, F10 URS; F10 shows the bonus text instead for
-- the holders the demo's bonus file (tools/demo/PraemienZUNB.txt, read for the tenants of
-- site 42381) names, the first line of a personnel number counting. Both files are given
-- here as the tool reads them.
-- for each tenant
WITH bonus(line, pnr, text) AS (
  VALUES (1, '000001', 'ZG  12,5%  ZK    98%'), (2, '000002', 'ZG  7,25%  ZK      %'),
         (3, '000003', 'ZG   0,5%  ZK   100%'), (4, '000004', 'ZG 3,456%  ZK     5%'),
         (5, '000005', 'ZG     3%  ZK   4,5%'), (6, '000001', 'ZG    99%  ZK    99%'),
         (7, '000006', 'ZG    10%  ZK    20%'), (8, '000009', 'ZG  15,5%  ZK    85%'),
         (9, '999999', 'ZG     1%  ZK     1%')),
badge AS (
  SELECT DISTINCT ASWNUM, AWVSTO, ASWLIZ, ASWMND, ASWPNR
  FROM "QVSYSTEM.QVS301ASW", "QVSYSTEM.QVS113AWV", "{schema}.QVS300PNR"
  WHERE aswnum = awvnum AND aswpnr = pnrnum AND rtrim(aswmnd) = rtrim({tenant})
    AND ((datetime(aswgvo) <= datetime('now','localtime') AND aswgbi IS NULL)
         OR (datetime(aswgbi) >= datetime('now','localtime') AND aswgvo IS NULL)
         OR (datetime('now','localtime') BETWEEN datetime(aswgvo) AND datetime(aswgbi)))),
holder AS (
  SELECT badge.*, printf('%.8s', ASWPNR) AS pnr,
         coalesce(urv.urvvjr, 0.0) AS uvj, coalesce(urv.urvgur, 0.0) AS uan,
         coalesce(urv.urvgur, 0.0) - coalesce(urv.urvvjr, 0.0) + coalesce(urv.urvvtg, 0.0) AS ulj,
         coalesce(utg.utggut, 0) AS uge, coalesce(utg.utgvtg, 0) AS uvp,
         coalesce(utg.utgrtg, 0) AS urs,
         coalesce(sfz.sfzans, 0) AS san, coalesce(sfv.sfvvtg, 0) AS svj,
         tgb.rowid IS NOT NULL AS has_tgb,
         coalesce(CAST(tgb.tgbsa1 + tgb.tgbvt1 AS INTEGER), 0) AS sa1,
         coalesce(CAST(tgb.tgbsa2 + tgb.tgbvt2 AS INTEGER), 0) AS sa2,
         coalesce(CAST(tgb.tgbsa3 + tgb.tgbvt3 AS INTEGER), 0) AS sa3,
         coalesce(CAST(tgb.tgbsa4 + tgb.tgbvt4 AS INTEGER), 0) AS sa4,
         coalesce(CAST(tgb.tgbsa5 + tgb.tgbvt5 AS INTEGER), 0) AS sa5,
         coalesce(CAST(tgb.tgbsa6 + tgb.tgbvt6 AS INTEGER), 0) AS sa6,
         coalesce(CAST(tgb.tgbsa7 + tgb.tgbvt7 AS INTEGER), 0) AS sa7,
         coalesce(CAST(tag.TagAkp AS INTEGER), -1) AS akp
  FROM badge
  LEFT JOIN "{schema}.qvs332urv" AS urv ON urv.rowid = (
    SELECT rowid FROM "{schema}.qvs332urv"
    WHERE rtrim(urvpnr) = rtrim(printf('%.8s', ASWPNR)) AND urvjhr = strftime('%Y','now','localtime')
    LIMIT 1)
  LEFT JOIN "{schema}.qvs332utg" AS utg ON utg.rowid = (
    SELECT rowid FROM "{schema}.qvs332utg"
    WHERE rtrim(UTGPNR) = rtrim(printf('%.8s', ASWPNR))
      AND datetime(utgdtm) = (SELECT MAX(datetime(utgdtm)) FROM "{schema}.qvs332utg"
                              WHERE rtrim(UTGPNR) = rtrim(printf('%.8s', ASWPNR))
                                AND datetime(utgdtm) < datetime('now','localtime'))
    LIMIT 1)
  LEFT JOIN "{schema}.qvs332sfz" AS sfz ON sfz.rowid = (
    SELECT rowid FROM "{schema}.qvs332sfz"
    WHERE rtrim(sfzpnr) = rtrim(printf('%.8s', ASWPNR)) AND date(sfzdtm) = date('now','localtime','-1 day')
    LIMIT 1)
  LEFT JOIN "{schema}.qvs332sfv" AS sfv ON sfv.rowid = (
    SELECT rowid FROM "{schema}.qvs332sfv"
    WHERE rtrim(sfvpnr) = rtrim(printf('%.8s', ASWPNR)) AND sfvjhr = strftime('%Y','now','localtime','-1 day')
    LIMIT 1)
  LEFT JOIN "{schema}.qvs320tgb" AS tgb ON tgb.rowid = (
    SELECT rowid FROM "{schema}.qvs320tgb"
    WHERE tgbztr = 1 AND rtrim(tgbpnr) = rtrim(printf('%.8s', ASWPNR))
      AND datetime(tgbdtm) = (SELECT MAX(datetime(tgbdtm)) FROM "{schema}.qvs320tgb"
                              WHERE tgbztr = 1 AND rtrim(tgbpnr) = rtrim(printf('%.8s', ASWPNR))
                                AND date(tgbdtm) < date('now','localtime'))
    LIMIT 1)
  LEFT JOIN "{schema}.Qvs327Tag" AS tag ON tag.rowid = (
    SELECT rowid FROM "{schema}.Qvs327Tag"
    WHERE rtrim(TagPnr) = rtrim(printf('%.8s', ASWPNR))
      AND datetime(TagTag) = (SELECT MAX(datetime(TagTag)) FROM "{schema}.Qvs327Tag"
                              WHERE rtrim(TagPnr) = rtrim(printf('%.8s', ASWPNR))
                                AND date(TagTag) < date('now','localtime'))
    LIMIT 1)),
-- Every signed text of a record, and the flexible sums.
forms AS (
  SELECT holder.*,
         -- hundredths of an hour of the balance accounts and of the two sums
         (abs(sa1) * 10 + 3) / 6 AS c1, (abs(sa2) * 10 + 3) / 6 AS c2,
         (abs(sa3) * 10 + 3) / 6 AS c3, (abs(sa4) * 10 + 3) / 6 AS c4,
         (abs(sa5) * 10 + 3) / 6 AS c5, (abs(sa6) * 10 + 3) / 6 AS c6,
         (abs(sa7) * 10 + 3) / 6 AS c7, (abs(sa1 + sa2) * 10 + 3) / 6 AS c12,
         (abs(sa2 + sa3) * 10 + 3) / 6 AS c23,
         uvj + ulj AS f02, svj + san AS f04
  FROM holder)
SELECT printf('%-50.50s%-8.8s%-5.5s%-5.5s%-8s' || '%s%s%s%s%s%s%s%s%s%s%s%s%s%s%s'
              || '%-20s%-20s%-20s%-20s%-20s%-20s%-20s%-20s%-20s%-20s%-5sx',
  ASWNUM, AWVSTO, ASWLIZ, ASWMND,
  CASE WHEN has_tgb THEN strftime('%Y%m%d','now','localtime') ELSE '' END,
  -- W02, then the holiday fields W03 to W08 in their order UVJ, ULJ, UGE, UVP, URS, UAN
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c1 / 100 > 999999 THEN iif(sa1 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa1 < 0, '-', '+'), c1 / 100, (c1 % 100 * 6 + 5) / 10) END,
  CASE WHEN uvj = 0 THEN '      0,00'
       WHEN length(printf('%.2f', abs(uvj))) > 9 THEN iif(CAST(printf('%.2f', uvj) AS REAL) < 0, '-', '+') || '******,**'
       ELSE iif(CAST(printf('%.2f', uvj) AS REAL) < 0, '-', '+') || replace(printf('%9.2f', abs(uvj)), '.', ',') END,
  CASE WHEN ulj = 0 THEN '      0,00'
       WHEN length(printf('%.2f', abs(ulj))) > 9 THEN iif(CAST(printf('%.2f', ulj) AS REAL) < 0, '-', '+') || '******,**'
       ELSE iif(CAST(printf('%.2f', ulj) AS REAL) < 0, '-', '+') || replace(printf('%9.2f', abs(ulj)), '.', ',') END,
  CASE WHEN uge = 0 THEN '      0,00'
       WHEN length(printf('%.2f', abs(uge))) > 9 THEN iif(CAST(printf('%.2f', uge) AS REAL) < 0, '-', '+') || '******,**'
       ELSE iif(CAST(printf('%.2f', uge) AS REAL) < 0, '-', '+') || replace(printf('%9.2f', abs(uge)), '.', ',') END,
  CASE WHEN uvp = 0 THEN '      0,00'
       WHEN length(printf('%.2f', abs(uvp))) > 9 THEN iif(CAST(printf('%.2f', uvp) AS REAL) < 0, '-', '+') || '******,**'
       ELSE iif(CAST(printf('%.2f', uvp) AS REAL) < 0, '-', '+') || replace(printf('%9.2f', abs(uvp)), '.', ',') END,
  CASE WHEN urs = 0 THEN '      0,00'
       WHEN length(printf('%.2f', abs(urs))) > 9 THEN iif(CAST(printf('%.2f', urs) AS REAL) < 0, '-', '+') || '******,**'
       ELSE iif(CAST(printf('%.2f', urs) AS REAL) < 0, '-', '+') || replace(printf('%9.2f', abs(urs)), '.', ',') END,
  CASE WHEN uan = 0 THEN '      0,00'
       WHEN length(printf('%.2f', abs(uan))) > 9 THEN iif(CAST(printf('%.2f', uan) AS REAL) < 0, '-', '+') || '******,**'
       ELSE iif(CAST(printf('%.2f', uan) AS REAL) < 0, '-', '+') || replace(printf('%9.2f', abs(uan)), '.', ',') END,
  -- W09 to W14: accounts 2 to 7; W15, W16: the sums 1 + 2 and 2 + 3
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c2 / 100 > 999999 THEN iif(sa2 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa2 < 0, '-', '+'), c2 / 100, (c2 % 100 * 6 + 5) / 10) END,
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c3 / 100 > 999999 THEN iif(sa3 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa3 < 0, '-', '+'), c3 / 100, (c3 % 100 * 6 + 5) / 10) END,
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c4 / 100 > 999999 THEN iif(sa4 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa4 < 0, '-', '+'), c4 / 100, (c4 % 100 * 6 + 5) / 10) END,
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c5 / 100 > 999999 THEN iif(sa5 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa5 < 0, '-', '+'), c5 / 100, (c5 % 100 * 6 + 5) / 10) END,
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c6 / 100 > 999999 THEN iif(sa6 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa6 < 0, '-', '+'), c6 / 100, (c6 % 100 * 6 + 5) / 10) END,
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c7 / 100 > 999999 THEN iif(sa7 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa7 < 0, '-', '+'), c7 / 100, (c7 % 100 * 6 + 5) / 10) END,
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c12 / 100 > 999999 THEN iif(sa1 + sa2 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa1 + sa2 < 0, '-', '+'), c12 / 100, (c12 % 100 * 6 + 5) / 10) END,
  CASE WHEN NOT has_tgb THEN '      0,00' WHEN c23 / 100 > 999999 THEN iif(sa2 + sa3 < 0, '-', '+') || '******,**'
       ELSE printf('%s%6d,%02d', iif(sa2 + sa3 < 0, '-', '+'), c23 / 100, (c23 % 100 * 6 + 5) / 10) END,
  -- F01 to F10
  printf('%-12s%8s', 'Gleitzeit', substr(printf('%6s%s', printf('%d,%02d', c12 / 100, (c12 % 100 * 6 + 5) / 10), iif(sa1 + sa2 < 0, '-', ' ')), -8)),
  printf('%-12s%8s', 'Urlaub', substr(replace(printf('%6.2f%s', abs(f02), iif(CAST(printf('%.2f', f02) AS REAL) < 0, '-', ' ')), '.', ','), -8)),
  printf('%-12s%8s', 'Mehrarbeit', substr(printf('%6s%s', printf('%d,%02d', c3 / 100, (c3 % 100 * 6 + 5) / 10), iif(sa3 < 0, '-', ' ')), -8)),
  printf('%-12s%8s', 'Schichtfrei', substr(replace(printf('%6.2f%s', abs(f04), iif(CAST(printf('%.2f', f04) AS REAL) < 0, '-', ' ')), '.', ','), -8)),
  printf('%-12s%8s', 'Urlaubstage', substr(replace(printf('%6.2f%s', abs(uge), iif(CAST(printf('%.2f', uge) AS REAL) < 0, '-', ' ')), '.', ','), -8)),
  '', '', '', '',
  coalesce(iif({site} = '42381', (SELECT text FROM bonus WHERE bonus.pnr = forms.pnr ORDER BY line LIMIT 1), NULL),
           printf('%-12s%8s', 'Resturlaub', substr(replace(printf('%6.2f%s', abs(urs), iif(CAST(printf('%.2f', urs) AS REAL) < 0, '-', ' ')), '.', ','), -8))),
  CASE WHEN length(printf('%5d', akp)) > 5 THEN '*****' ELSE printf('%5d', akp) END) || char(13)
FROM forms;
