-- Weekly time-zone file: the tool's three nested queries in one statement. For each row of
-- its day list (terminal, reader, weekday) the tool's time-zone query runs correlated, its
-- rows gathered in the order the engine gives them, then a blank time zone as the pass
-- that ends the list; for each time zone its opening times (the tool's query, correlated,
-- in the engine's order). A time row is written when it has an opening time; a day whose
-- list ends at once (its first time zone blank) writes its first time row in any case, or a
-- blank day record when it has none. A blank time zone ends a day's list, and it is the
-- number 0 to the time query, as the tool sends it.
WITH day AS (
  SELECT row_number() OVER () AS n, Terminal, Leser, TagNr
  FROM (SELECT DISTINCT ZLSTRM AS Terminal,
               CASE WHEN (ZLSLES) BETWEEN -9 AND 99 THEN printf('%02d', (ZLSLES)) WHEN (ZLSLES) IS NOT NULL THEN '**' END AS Leser,
               BAKWTG AS TagNr
        FROM "QVSYSTEM.QVS401ZLS", "QVSYSTEM.QVS402ZKO", "QVSYSTEM.QVS404ZBR", "QVSYSTEM.QVS402ZUZ",
             "QVSYSTEM.QVS133KAL", "QVSYSTEM.QVS133BAK"
        WHERE ZLSZKO = ZKONUM
          AND ((ZLSTFR IS NOT NULL AND ZLSTFR = ZBRZBK) OR (ZLSTFR IS NULL AND ZKOTFS = ZBRZBK))
          AND ZKOKAL = KALNUM AND ZBRZZZ = ZUZNUM
          AND date(KALDTM) >= date('now','localtime') AND date(KALDTM) <= date('now','localtime','+6 days')
          AND BAKDTM >= date('now','localtime') AND BAKDTM < date('now','localtime','+7 days')
          AND datetime(KALDTM) = datetime(BAKDTM)
          AND ((ZLSSTA <> 4 AND ZLSSTA <> 8) OR ZLSSTA IS NULL)
          AND ((ZKOSTA <> 4 AND ZKOSTA <> 8) OR ZKOSTA IS NULL)
          AND ((ZBRSTA <> 4 AND ZBRSTA <> 8) OR ZBRSTA IS NULL)
          AND ((ZUZSTA <> 4 AND ZUZSTA <> 8) OR ZUZSTA IS NULL)
        ORDER BY Terminal COLLATE NOCASE, Leser, TagNr)),
-- The day's values as the tool holds and binds them: cut to 255, 2 and 1 characters.
bound AS (
  SELECT n, printf('%.255s', Terminal) AS terminal, printf('%.2s', Leser) AS leser,
         printf('%.1s', TagNr) AS tag_nr
  FROM day),
zone_list AS (
  SELECT bound.*,
         json_insert((SELECT json_group_array(ZBRZZZ)
                      FROM (SELECT DISTINCT ZBRZZZ
                            FROM "QVSYSTEM.QVS401ZLS", "QVSYSTEM.QVS402ZKO", "QVSYSTEM.QVS404ZBR",
                                 "QVSYSTEM.QVS402ZUZ", "QVSYSTEM.QVS133KAL", "QVSYSTEM.QVS133BAK"
                            WHERE ZLSTRM = bound.terminal AND ZLSLES = CAST(bound.leser AS INTEGER)
                              AND BAKWTG = CAST(bound.tag_nr AS INTEGER)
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
  FROM bound),
zone AS (
  SELECT zone_list.n, terminal, leser, tag_nr, z.key AS zi, printf('%.5s', z.value) AS zeitzone
  FROM zone_list, json_each(zone_list.zones) AS z
  WHERE z.key <= (SELECT min(e.key) FROM json_each(zone_list.zones) AS e
                  WHERE printf('%.5s', e.value) = '')),
-- A time zone without opening times still has the fetch that ends them, with empty values.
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
ORDER BY n, zi, ti;
