-- Reader authorisation file: the tool's query as it stands, each of its rows formed into a
-- record around it. Only a time-booking value of 1 allows time bookings.
SELECT printf('%-255.255s%-3.3s%-5.5s%-2.2s%-2.2s%-3.3s%-5.5s%-5.5s%sx', Terminalname, Firma,
              Berechtigungsklasse, Leser, WocheLeser, Wochenplan, Kontrollbereich, Zeitzone,
              iif(CAST(Zeitbuchung_erlaubt AS INTEGER) = 1, '1', '0')) || char(13)
FROM (SELECT DISTINCT ZLSTRM AS Terminalname, '001' AS Firma, ZBRZBK AS Berechtigungsklasse,
             CASE WHEN (ZLSLES) BETWEEN -9 AND 99 THEN printf('%02d', (ZLSLES)) WHEN (ZLSLES) IS NOT NULL THEN '**' END AS Leser,
             CASE WHEN (ZLSLES) BETWEEN -9 AND 99 THEN printf('%02d', (ZLSLES)) WHEN (ZLSLES) IS NOT NULL THEN '**' END AS WocheLeser,
             ZBRZBK AS Wochenplan, ZLSZKO AS Kontrollbereich, ZBRZZZ AS Zeitzone,
             COALESCE(ZBRZTB, 0) AS Zeitbuchung_erlaubt
      FROM "QVSYSTEM.QVS401ZLS", "QVSYSTEM.QVS402ZKO", "QVSYSTEM.QVS404ZBR"
      WHERE ZLSZKO = ZKONUM AND ZLSZKO = ZBRZKO
        AND ((ZLSSTA <> 4 AND ZLSSTA <> 8) OR ZLSSTA IS NULL)
        AND ((ZKOSTA <> 4 AND ZKOSTA <> 8) OR ZKOSTA IS NULL)
        AND ((ZBRSTA <> 4 AND ZBRSTA <> 8) OR ZBRSTA IS NULL)
      ORDER BY Firma, Berechtigungsklasse COLLATE NOCASE, Leser);
