-- Selective run of the download job DEMOJOB0001000: the five update files written into
-- {out}, from the tool's queries run for each row of the job as the tool runs them, each
-- correlated to its row instead of bound (and its rows gathered in the order the engine
-- gives them, then taken apart again in that order).
--
-- As the tool does, the job is read first, with the schema of each row's tenant; a row
-- whose tenant is unknown ends the job. For each row with a badge number: the badge's
-- record (the badge query of the badge file for one badge, with the lookups the demo's base
-- version 05.90 asks for), its current classes, and for each class, in their order, each
-- control area of the class: the records of the weekly time-zone, reader authorisation and
-- time-plan files of that control area. The job's rows and the class and control-area
-- lists live in temporary tables, as the tool keeps them in memory.
CREATE TEMP TABLE job AS
  SELECT row_number() OVER () AS n, tenant, licence, badge,
         (SELECT rtrim(printf('%.30s', MndSch), char(32, 9)) FROM "QVSYSTEM.Qvs112Mnd"
          WHERE rtrim(MndNum) = rtrim(tenant) AND rtrim(MndLiz) = rtrim(licence)) AS schema
  FROM (SELECT rtrim(printf('%.5s', DnlMnd), char(32, 9)) AS tenant,
               rtrim(printf('%.5s', DnlLiz), char(32, 9)) AS licence,
               rtrim(printf('%.49s', DnlAsw), char(32, 9)) AS badge
        FROM "QVSYSTEM.QvsAswDnl" WHERE rtrim(DnlKey) = rtrim('DEMOJOB0001000') COLLATE NOCASE
        ORDER BY DnlLfd);
DELETE FROM job WHERE n >= (SELECT min(n) FROM job WHERE schema IS NULL);

.output "{out}/idstamm_upd.imp"
SELECT line FROM (
  SELECT NULL AS n, NULL AS i, NULL AS line WHERE 0
-- for each tenant
  UNION ALL
  SELECT job.n, r.key, r.value
  FROM job, json_each((
    SELECT json_group_array(
             printf('%-50.50s%-8.8s%-8.8s%-8.8s%-8.8s%-50.50s%-5.5s%-5.5s%-32.32s%-5.5s%-5.5s%-5.5s'
                    || '%-5.5s%-2.2s%-50.50s%-2.2s%-10.10s%-5s%-5.5s%-14.14s%-50.50s%-1s%sx',
                    aswnum, awvsto, gvo, gbi, aswpnr, pnrnam, pnrspr, aswbkl, aswpin, awvcod, aswgrp,
                    aswliz, aswmnd, aswatp, aswaan, pnrmta, pnrsal, '', aswsta,
                    strftime('%Y%m%d%H%M%S', changed), aswerf,
                    coalesce((SELECT printf('%.1s', COALESCE(BsvMap, 0))
                              FROM "{schema}.Qvs310Bsv"
                              WHERE rtrim(BsvPnr) = rtrim(printf('%.8s', aswpnr))
                                AND datetime(BsvGvo) <= datetime('now','localtime')
                                AND (datetime(BsvGbi) >= datetime('now','localtime','-1 day') OR BsvGbi IS NULL)
                              ORDER BY datetime(BsvGvo) DESC, COALESCE(BsvMap, 0) DESC LIMIT 1), '0'),
                    coalesce((SELECT printf('%-30.29s%-3s', PstZuoKst,
                                            CASE WHEN length(rtrim(PstBsvKal, char(32, 9))) <= 3
                                                  AND length(CAST(PstBsvKal AS BLOB)) <= 32
                                                 THEN rtrim(PstBsvKal, char(32, 9)) ELSE '' END)
                              FROM "{schema}.PERSONALSTAMM"
                              WHERE rtrim(PstPnrNum) = rtrim(printf('%.8s', aswpnr)) LIMIT 1),
                             printf('%33s', ''))) || char(13))
    FROM (SELECT DISTINCT aswnum, awvsto, strftime('%Y%m%d', aswgvo) AS gvo,
                 strftime('%Y%m%d', aswgbi) AS gbi, aswpnr, pnrnam, pnrspr, aswbkl, aswpin, awvcod,
                 aswgrp, aswliz, aswmnd, aswatp, aswaan, pnrmta, pnrsal, aswsta,
                 datetime(aswdat) AS changed, aswerf
          FROM "qvsystem.qvs301asw", "qvsystem.qvs113awv", "{schema}.qvs300pnr"
          WHERE aswnum = awvnum AND aswpnr = pnrnum AND rtrim(aswmnd) = rtrim(job.tenant)
            AND datetime(aswgvo) <= datetime('now','localtime')
            AND (aswgbi IS NULL OR datetime(aswgbi) >= datetime('now','localtime','-1 day'))
            AND rtrim(awvnum) = rtrim(job.badge) COLLATE NOCASE))) AS r
  WHERE job.badge <> '' AND job.schema = '{schema}'
-- end of tenants
) ORDER BY n, i;

-- The classes of each badge, in the order of the class query, as the class file writes them.
CREATE TEMP TABLE class AS
  SELECT job.n, c.key AS ci, json_extract(c.value, '$[0]') AS badge,
         json_extract(c.value, '$[1]') AS class, json_extract(c.value, '$[2]') AS licence,
         json_extract(c.value, '$[3]') AS tenant, json_extract(c.value, '$[4]') AS stm
  FROM job, json_each((
    SELECT json_group_array(json_array(rtrim(printf('%.50s', badge), char(32, 9)),
                                       rtrim(printf('%.5s', class), char(32, 9)),
                                       rtrim(printf('%.5s', licence), char(32, 9)),
                                       rtrim(printf('%.5s', tenant), char(32, 9)),
                                       printf('%d', coalesce(stm, 0))))
    FROM (SELECT DISTINCT rtrim(BKLASW) COLLATE NOCASE AS badge,
                 rtrim(BKLBKL) COLLATE NOCASE AS class, rtrim(BKLLIZ) AS licence,
                 rtrim(BKLMND) AS tenant, BKLSTM AS stm
          FROM "QVSYSTEM.QVS301BKL"
          WHERE datetime(BKLGVO) <= datetime('now','localtime','start of day')
            AND (datetime(BKLGBI) >= datetime('now','localtime','start of day') OR BKLGBI IS NULL)
            AND rtrim(BKLASW) = rtrim(job.badge) COLLATE NOCASE
          ORDER BY 1, 2))) AS c
  WHERE job.badge <> '';

.output "{out}/aswbkl_upd.imp"
SELECT printf('%-50s%-5s%-5s%-5s%-1sx', badge, class, licence, tenant, stm) || char(13)
FROM class ORDER BY n, ci;

-- The control areas of each class, in the engine's order; an empty one is passed over.
CREATE TEMP TABLE area AS
  SELECT class.n, class.ci, a.key AS ai, a.value AS area
  FROM class, json_each((
    SELECT json_group_array(rtrim(printf('%.5s', zbrzko), char(32, 9)))
    FROM (SELECT DISTINCT zbrzko FROM "qvsystem.qvs404zbr"
          WHERE rtrim(zbrzbk) = rtrim(class.class)))) AS a
  WHERE a.value <> '';

-- Weekly time-zone file of each control area: its day list, then per day the time zones
-- and their opening times, as the weekly time-zone baseline (20P.sql) forms them.
.output "{out}/mgsst20p_upd.imp"
WITH day AS (
  SELECT area.n, area.ci, area.ai, d.key AS di,
         printf('%.255s', json_extract(d.value, '$[0]')) AS terminal,
         printf('%.2s', json_extract(d.value, '$[1]')) AS leser,
         printf('%.1s', json_extract(d.value, '$[2]')) AS tag_nr
  FROM area, json_each((
    SELECT json_group_array(json_array(Terminal, Leser, TagNr))
    FROM (SELECT DISTINCT ZLSTRM AS Terminal,
                 CASE WHEN (ZLSLES) BETWEEN -9 AND 99 THEN printf('%02d', (ZLSLES)) WHEN (ZLSLES) IS NOT NULL THEN '**' END AS Leser,
                 BAKWTG AS TagNr
          FROM "QVSYSTEM.QVS401ZLS", "QVSYSTEM.QVS402ZKO", "QVSYSTEM.QVS404ZBR", "QVSYSTEM.QVS402ZUZ",
               "QVSYSTEM.QVS133KAL", "QVSYSTEM.QVS133BAK"
          WHERE rtrim(ZKONUM) = rtrim(area.area) AND ZLSZKO = ZKONUM
            AND ((ZLSTFR IS NOT NULL AND ZLSTFR = ZBRZBK) OR (ZLSTFR IS NULL AND ZKOTFS = ZBRZBK))
            AND ZKOKAL = KALNUM AND ZBRZZZ = ZUZNUM
            AND date(KALDTM) >= date('now','localtime') AND date(KALDTM) <= date('now','localtime','+6 days')
            AND BAKDTM >= date('now','localtime') AND BAKDTM < date('now','localtime','+7 days')
            AND datetime(KALDTM) = datetime(BAKDTM)
            AND ((ZLSSTA <> 4 AND ZLSSTA <> 8) OR ZLSSTA IS NULL)
            AND ((ZKOSTA <> 4 AND ZKOSTA <> 8) OR ZKOSTA IS NULL)
            AND ((ZBRSTA <> 4 AND ZBRSTA <> 8) OR ZBRSTA IS NULL)
            AND ((ZUZSTA <> 4 AND ZUZSTA <> 8) OR ZUZSTA IS NULL)
          ORDER BY Terminal COLLATE NOCASE, Leser, TagNr))) AS d),
zone_list AS (
  SELECT day.*,
         json_insert((SELECT json_group_array(ZBRZZZ)
                      FROM (SELECT DISTINCT ZBRZZZ
                            FROM "QVSYSTEM.QVS401ZLS", "QVSYSTEM.QVS402ZKO", "QVSYSTEM.QVS404ZBR",
                                 "QVSYSTEM.QVS402ZUZ", "QVSYSTEM.QVS133KAL", "QVSYSTEM.QVS133BAK"
                            WHERE ZLSTRM = day.terminal AND ZLSLES = CAST(day.leser AS INTEGER)
                              AND BAKWTG = CAST(day.tag_nr AS INTEGER)
                              AND ((ZLSTFR IS NOT NULL AND ZLSTFR = ZBRZBK) OR (ZLSTFR IS NULL AND ZKOTFS = ZBRZBK))
                              AND ZLSZKO = ZKONUM AND ZBRTTP = KALTTP AND ZKOKAL = KALNUM AND ZBRZZZ = ZUZNUM
                              AND date(KALDTM) >= date('now','localtime') AND date(KALDTM) <= date('now','localtime','+6 days')
                              AND BAKDTM >= date('now','localtime') AND BAKDTM < date('now','localtime','+7 days')
                              AND datetime(KALDTM) = datetime(BAKDTM)
                              AND ((ZLSSTA <> 4 AND ZLSSTA <> 8) OR ZLSSTA IS NULL)
                              AND ((ZKOSTA <> 4 AND ZKOSTA <> 8) OR ZKOSTA IS NULL)
                              AND ((ZBRSTA <> 4 AND ZBRSTA <> 8) OR ZBRSTA IS NULL)
                              AND ((ZUZSTA <> 4 AND ZUZSTA <> 8) OR ZUZSTA IS NULL))),
                     '$[#]', '') AS zones
  FROM day),
zone AS (
  SELECT zone_list.n, ci, ai, di, terminal, leser, tag_nr, z.key AS zi,
         printf('%.5s', z.value) AS zeitzone
  FROM zone_list, json_each(zone_list.zones) AS z
  WHERE z.key <= (SELECT min(e.key) FROM json_each(zone_list.zones) AS e
                  WHERE printf('%.5s', e.value) = '')),
times AS (
  SELECT zone.*, t.key AS ti, printf('%.4s', json_extract(t.value, '$[0]')) AS offen_vo,
         printf('%.4s', json_extract(t.value, '$[1]')) AS offen_bis
  FROM zone,
       json_each(coalesce(nullif((SELECT json_group_array(json_array(Offen_Vo, Offen_Bis))
                                  FROM (SELECT (CASE WHEN (ZUZVON / 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZVON / 60)) WHEN (ZUZVON / 60) IS NOT NULL THEN '**' END)
                                               || (CASE WHEN (ZUZVON - ZUZVON / 60 * 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZVON - ZUZVON / 60 * 60)) WHEN (ZUZVON - ZUZVON / 60 * 60) IS NOT NULL THEN '**' END) AS Offen_Vo,
                                               (CASE WHEN (ZUZBIS / 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZBIS / 60)) WHEN (ZUZBIS / 60) IS NOT NULL THEN '**' END)
                                               || (CASE WHEN (ZUZBIS - ZUZBIS / 60 * 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZBIS - ZUZBIS / 60 * 60)) WHEN (ZUZBIS - ZUZBIS / 60 * 60) IS NOT NULL THEN '**' END) AS Offen_Bis
                                        FROM "QVSYSTEM.QVS402ZUZ" WHERE ZUZNUM = CAST(zone.zeitzone AS INTEGER))),
                                 '[]'),
                          '[["",""]]')) AS t)
SELECT printf('%-255s%-2s%-1s%-5s%-4s%-4sx', terminal, leser, tag_nr, zeitzone, offen_vo,
              offen_bis) || char(13)
FROM times
WHERE offen_vo <> '' OR (zi = 0 AND zeitzone = '' AND ti = 0)
ORDER BY n, ci, ai, di, zi, ti;

-- Reader authorisation file of each control area.
.output "{out}/mgsst35p_upd.imp"
SELECT line FROM (
  SELECT area.n, area.ci, area.ai, r.key AS i, r.value AS line
  FROM area, json_each((
    SELECT json_group_array(
             printf('%-255.255s%-3.3s%-5.5s%-2.2s%-2.2s%-3.3s%-5.5s%-5.5s%sx', Terminalname, Firma,
                    Berechtigungsklasse, Leser, WocheLeser, Wochenplan, Kontrollbereich, Zeitzone,
                    iif(CAST(Zeitbuchung_erlaubt AS INTEGER) = 1, '1', '0')) || char(13))
    FROM (SELECT DISTINCT ZLSTRM AS Terminalname, '001' AS Firma, ZBRZBK AS Berechtigungsklasse,
                 CASE WHEN (ZLSLES) BETWEEN -9 AND 99 THEN printf('%02d', (ZLSLES)) WHEN (ZLSLES) IS NOT NULL THEN '**' END AS Leser,
                 CASE WHEN (ZLSLES) BETWEEN -9 AND 99 THEN printf('%02d', (ZLSLES)) WHEN (ZLSLES) IS NOT NULL THEN '**' END AS WocheLeser,
                 ZBRZBK AS Wochenplan, ZLSZKO AS Kontrollbereich, ZBRZZZ AS Zeitzone,
                 COALESCE(ZBRZTB, 0) AS Zeitbuchung_erlaubt
          FROM "QVSYSTEM.QVS401ZLS", "QVSYSTEM.QVS402ZKO", "QVSYSTEM.QVS404ZBR"
          WHERE rtrim(ZKONUM) = rtrim(area.area) AND ZLSZKO = ZKONUM AND ZLSZKO = ZBRZKO
            AND ((ZLSSTA <> 4 AND ZLSSTA <> 8) OR ZLSSTA IS NULL)
            AND ((ZKOSTA <> 4 AND ZKOSTA <> 8) OR ZKOSTA IS NULL)
            AND ((ZBRSTA <> 4 AND ZBRSTA <> 8) OR ZBRSTA IS NULL)
          ORDER BY Firma, Berechtigungsklasse COLLATE NOCASE, Leser))) AS r)
ORDER BY n, ci, ai, i;

-- Time-plan file of each control area.
.output "{out}/mgsst41p_upd.imp"
SELECT line FROM (
  SELECT area.n, area.ci, area.ai, r.key AS i, r.value AS line
  FROM area, json_each((
    SELECT json_group_array(
             printf('%-255.255s%-3.3s%-3.3s%-2.2s%-5.5s%-1.1s%-4.4s%-4.4sx', Terminalname, Firma,
                    Zeitplan, Wochennummer, Zeitzone, Tagnr, Uhrzeit_Von, Uhrzeit_Bis) || char(13))
    FROM (SELECT DISTINCT ZLSTRM AS Terminalname, '001' AS Firma, ZBRZBK AS Zeitplan,
                 CASE WHEN (ZLSLES) BETWEEN -9 AND 99 THEN printf('%02d', (ZLSLES)) WHEN (ZLSLES) IS NOT NULL THEN '**' END AS Wochennummer,
                 ZBRZZZ AS Zeitzone, BAKWTG AS Tagnr,
                 (CASE WHEN (ZUZVON / 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZVON / 60)) WHEN (ZUZVON / 60) IS NOT NULL THEN '**' END)
                 || (CASE WHEN (ZUZVON - ZUZVON / 60 * 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZVON - ZUZVON / 60 * 60)) WHEN (ZUZVON - ZUZVON / 60 * 60) IS NOT NULL THEN '**' END) AS Uhrzeit_Von,
                 (CASE WHEN (ZUZBIS / 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZBIS / 60)) WHEN (ZUZBIS / 60) IS NOT NULL THEN '**' END)
                 || (CASE WHEN (ZUZBIS - ZUZBIS / 60 * 60) BETWEEN -9 AND 99 THEN printf('%02d', (ZUZBIS - ZUZBIS / 60 * 60)) WHEN (ZUZBIS - ZUZBIS / 60 * 60) IS NOT NULL THEN '**' END) AS Uhrzeit_Bis
          FROM "QVSYSTEM.QVS401ZLS", "QVSYSTEM.QVS402ZKO", "QVSYSTEM.QVS404ZBR", "QVSYSTEM.QVS402ZUZ",
               "QVSYSTEM.QVS133KAL", "QVSYSTEM.QVS133BAK"
          WHERE rtrim(ZKONUM) = rtrim(area.area) AND ZLSZKO = ZKONUM AND ZLSZKO = ZBRZKO
            AND ZBRZZZ = ZUZNUM AND ZKOKAL = KALNUM AND ZBRTTP = KALTTP
            AND date(KALDTM) >= date('now','localtime') AND date(KALDTM) <= date('now','localtime','+6 days')
            AND BAKDTM >= date('now','localtime') AND BAKDTM < date('now','localtime','+7 days')
            AND datetime(KALDTM) = datetime(BAKDTM)
            AND ((ZLSSTA <> 4 AND ZLSSTA <> 8) OR ZLSSTA IS NULL)
            AND ((ZKOSTA <> 4 AND ZKOSTA <> 8) OR ZKOSTA IS NULL)
            AND ((ZBRSTA <> 4 AND ZBRSTA <> 8) OR ZBRSTA IS NULL)
            AND ((ZUZSTA <> 4 AND ZUZSTA <> 8) OR ZUZSTA IS NULL)
          ORDER BY Terminalname COLLATE NOCASE, Firma, Zeitplan COLLATE NOCASE, Wochennummer, Tagnr,
                   Uhrzeit_Von))) AS r)
ORDER BY n, ci, ai, i;
